/*
 * Builds the programming help options page: one check box per table entry, read from and written
 * to the editor page's options list under that entry's key, with box i tied to entry i.
 */
#include "Editor/FrmeEditorProgrammerHelp.h"
#include "Core/EditorOptions.h"
#include "Core/IDEServices.h"
#include "Editor/EditorOptionPages.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace {
struct THelpSwitch {
    const char* name;
    const char* caption;
    const QString& key;
};

// The backups entry must stay last, because LoadOptions fills the placeholder in the last box's
// caption from the last entry.
const THelpSwitch Switches[] = {
    {"CheckBoxAutoCompleteBrackets",
     QT_TRANSLATE_NOOP("TFrameEditorProgrammerHelp", "&Automatische Klammernvervollständigung am Zeilenende"),
     EditorKeys::AutoCompleteBrackets},
    {"CheckBoxAutoIndentAfterBrace",
     QT_TRANSLATE_NOOP("TFrameEditorProgrammerHelp", "A&utomatisches Einrücken nach geschweifter Klammer"),
     EditorKeys::AutoIndentAfterBrace},
    {"CheckBoxShowBetweenHighlight",
     QT_TRANSLATE_NOOP("TFrameEditorProgrammerHelp", "Klammern hervorheben wenn Cursor dazwischen"),
     EditorKeys::ShowBetweenHighlight},
    {"CheckBoxErrorInsight",
     QT_TRANSLATE_NOOP("TFrameEditorProgrammerHelp", "Programmfehler während des Bearbeitens anzeigen"),
     EditorKeys::ErrorInsight},
    {"CheckBoxHistoryBackups", QT_TRANSLATE_NOOP("TFrameEditorProgrammerHelp", "Bis zu %d Backupdateien anlegen"),
     EditorKeys::HistoryBackups},
};
} // namespace

TFrameEditorProgrammerHelp::TFrameEditorProgrammerHelp(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrameEditorProgrammerHelp"));
    auto* layout = new QVBoxLayout(this);
    for (const THelpSwitch& s : Switches) {
        auto* box = new QCheckBox(tr(s.caption), this);
        box->setObjectName(QLatin1String(s.name));
        layout->addWidget(box);
        m_boxes.append(box);
    }
    layout->addStretch(1);
}

void TFrameEditorProgrammerHelp::LoadOptions()
{
    const TOptionList& o = EditorPageOptions();
    for (int i = 0; i < m_boxes.size(); ++i)
        m_boxes.at(i)->setChecked(o.ReadBool(Switches[i].key, true));
    const int limit = IDEServices()->GetMaxHistoryBackups();
    // The caption is taken afresh from the table on each load, not from the box's current text, so
    // the placeholder is still there to replace. With a limit of 5, the caption shows 5 in place
    // of %d.
    m_boxes.last()->setText(tr(Switches[m_boxes.size() - 1].caption).replace(QLatin1String("%d"),
                                                                             QString::number(limit)));
}

void TFrameEditorProgrammerHelp::SaveOptions()
{
    TOptionList& o = EditorPageOptions();
    for (int i = 0; i < m_boxes.size(); ++i)
        SetPageOption(o, Switches[i].key, m_boxes.at(i)->isChecked());
}
