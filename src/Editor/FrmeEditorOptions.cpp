/*
 * Builds the editor options page from a table of twelve switches, plus fields for tab stops,
 * indentation, font and size, and moves values between these widgets and the editor settings. The
 * constructor creates one check box per table entry. LoadOptions and SaveOptions walk the same
 * table by index, so box i always belongs to entry i. LoadOptions reads the current editor
 * settings through each entry's member pointer, while SaveOptions writes each entry's key into the
 * editor page's options list.
 */
#include "Editor/FrmeEditorOptions.h"
#include "Core/EditorOptions.h"
#include "Editor/EditorOptionPages.h"

#include <QCheckBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// One switch: its object name, its caption (left untranslated here and passed through tr when the
// box is made), the option key SaveOptions writes, and the settings member LoadOptions reads.
struct TSwitch {
    const char* name;
    const char* caption;
    const QString& key;
    bool TEditorSettings::*value;
};

// The order of the entries fixes each box's place in the grid and its index in m_boxes, which both
// loading and saving rely on.
const TSwitch Switches[] = {
    {"cbAutoIndent", QT_TRANSLATE_NOOP("TFrameEditorOptions", "Automatischer &Zeileneinzug"), EditorKeys::AutoIndent,
     &TEditorSettings::AutoIndent},
    {"cbSmartTab", QT_TRANSLATE_NOOP("TFrameEditorOptions", "Automatische &Tabs"), EditorKeys::SmartTab,
     &TEditorSettings::SmartTab},
    {"cbBackspaceUnindents", QT_TRANSLATE_NOOP("TFrameEditorOptions", "Rü&cktaste löscht Einzug"),
     EditorKeys::BackspaceUnindents, &TEditorSettings::BackspaceUnindents},
    {"cbGroupUndo", QT_TRANSLATE_NOOP("TFrameEditorOptions", "&Gruppe rückgängig"), EditorKeys::GroupUndo,
     &TEditorSettings::GroupUndo},
    {"cbCursorBeyondEOF", QT_TRANSLATE_NOOP("TFrameEditorOptions", "Cursor hinter &EOF"), EditorKeys::CursorBeyondEOF,
     &TEditorSettings::CursorBeyondEOF},
    {"cbCurrentLineHighlight", QT_TRANSLATE_NOOP("TFrameEditorOptions", "Aktuelle Zeile &markieren"),
     EditorKeys::CurrentLineHighlight, &TEditorSettings::CurrentLineHighlight},
    {"cbUndoAfterSave", QT_TRANSLATE_NOOP("TFrameEditorOptions", "&Rückgängig nach Speichern"),
     EditorKeys::UndoAfterSave, &TEditorSettings::UndoAfterSave},
    {"cbKeepTrailingBlanks", QT_TRANSLATE_NOOP("TFrameEditorOptions", "&Leerzeichen beibehalten"),
     EditorKeys::KeepTrailingBlanks, &TEditorSettings::KeepTrailingBlanks},
    {"cbDoubleClickLine", QT_TRANSLATE_NOOP("TFrameEditorOptions", "&Doppelklick markiert Zeile"),
     EditorKeys::DoubleClickLine, &TEditorSettings::DoubleClickLine},
    {"cbPersistentBlocks", QT_TRANSLATE_NOOP("TFrameEditorOptions", "&Persistente Blöcke"),
     EditorKeys::PersistentBlocks, &TEditorSettings::PersistentBlocks},
    {"cbBlockOverwrite", QT_TRANSLATE_NOOP("TFrameEditorOptions", "&Blöcke überschreiben"), EditorKeys::BlockOverwrite,
     &TEditorSettings::BlockOverwrite},
    {"cbSytaxHighlighting", QT_TRANSLATE_NOOP("TFrameEditorOptions", "&Syntaxhighlighting nutzen"),
     EditorKeys::SyntaxHighlighting, &TEditorSettings::SyntaxHighlighting},
};
constexpr int SwitchCount = int(std::size(Switches));
} // namespace

TFrameEditorOptions::TFrameEditorOptions(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrameEditorOptions"));
    auto* layout = new QVBoxLayout(this);

    auto* group = new QGroupBox(tr(" Editoroptionen "), this);
    group->setObjectName(QStringLiteral("GroupBoxEditorOptions"));
    auto* grid = new QGridLayout(group);
    // Two columns, filled top to bottom.
    const int rows = (SwitchCount + 1) / 2;
    // With twelve entries, rows is 6, so box i sits at row i % 6, column i / 6; entry 7 lands in
    // row 1 of the second column. An odd count would leave the second column one box short.
    for (int i = 0; i < SwitchCount; ++i) {
        auto* box = new QCheckBox(tr(Switches[i].caption), group);
        box->setObjectName(QLatin1String(Switches[i].name));
        grid->addWidget(box, i % rows, i / rows);
        m_boxes.append(box);
    }
    layout->addWidget(group);

    // Two label and field pairs per row in columns 0 to 3. Column 4 takes the spare width so the
    // pairs stay at the left, and column 1 is widened for the font list.
    auto* fields = new QGridLayout;
    fields->setColumnStretch(4, 1);
    fields->setColumnMinimumWidth(1, 220);
    fields->setHorizontalSpacing(12);
    // Making the field the label's buddy lets the mnemonic in the caption move focus to the field.
    auto addField = [&](int row, int column, const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(field);
        fields->addWidget(label, row, column);
        fields->addWidget(field, row, column + 1);
    };
    m_tabStops = new QLineEdit(this);
    m_tabStops->setObjectName(QStringLiteral("eTabStops"));
    addField(0, 0, tr("&Tabulatorabstand:"), m_tabStops);
    m_indentSize = new QSpinBox(this);
    m_indentSize->setObjectName(QStringLiteral("eIndentSize"));
    m_indentSize->setRange(2, 8);
    m_indentSize->setFixedWidth(60);
    addField(0, 2, tr("Einrückung:"), m_indentSize);
    m_fontName = new QFontComboBox(this);
    m_fontName->setObjectName(QStringLiteral("eFontName"));
    m_fontName->setFontFilters(QFontComboBox::MonospacedFonts | QFontComboBox::ScalableFonts);
    addField(1, 0, tr("S&chriftart:"), m_fontName);
    m_fontSize = new QSpinBox(this);
    m_fontSize->setObjectName(QStringLiteral("eFontSize"));
    m_fontSize->setRange(8, 19);
    m_fontSize->setFixedWidth(60);
    addField(1, 2, tr("Größe:"), m_fontSize);
    layout->addLayout(fields);
    layout->addStretch(1);
}

void TFrameEditorOptions::LoadOptions()
{
    // Works on a copy of the settings; each switch's value is read through its entry's member
    // pointer.
    const TEditorSettings s = CurrentEditorSettings();
    for (int i = 0; i < SwitchCount; ++i)
        m_boxes.at(i)->setChecked(s.*Switches[i].value);
    m_tabStops->setText(s.TabStops);
    m_indentSize->setValue(s.IndentSize);
    // A font this system lacks stays chosen by name: the editor falls back
    // on its own and the stored name survives.
    m_fontName->setCurrentFont(QFont(s.FontName));
    m_fontName->setEditText(s.FontName);
    // As with the indentation, a stored value outside the spin box's range is clamped to the
    // nearest bound, and SaveOptions then writes the clamped value.
    m_fontSize->setValue(s.FontSize);
}

void TFrameEditorOptions::SaveOptions()
{
    TOptionList& o = EditorPageOptions();
    for (int i = 0; i < SwitchCount; ++i)
        SetPageOption(o, Switches[i].key, m_boxes.at(i)->isChecked());
    SetPageOption(o, EditorKeys::TabStops, m_tabStops->text());
    SetPageOption(o, EditorKeys::IndentSize, m_indentSize->value());
    // A blank font field writes no key, so a font already stored in the options list is left
    // untouched.
    const QString font = m_fontName->currentText().trimmed();
    if (!font.isEmpty())
        SetPageOption(o, EditorKeys::FontName, font);
    SetPageOption(o, EditorKeys::FontSize, m_fontSize->value());
}
