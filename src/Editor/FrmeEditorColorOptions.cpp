/*
 * Builds an options page for choosing the colours and font styles of the editor elements. The
 * element list, sixteen colour cells, check boxes and a read-only sample editor all work on one
 * TEditorSettings held by the sample. SelectElement copies one element's values into the controls,
 * and ElementChange reads the controls back into the settings and redraws the sample. The cell
 * captions hold the chosen foreground and background, so ElementChange reads its colours from
 * them. The m_updating flag stops the toggled and currentIndexChanged signals raised by these
 * updates from feeding back into the settings. LoadOptions fills the sample from the current
 * editor settings, and SaveOptions writes its colours into the page's option list.
 */
#include "Editor/FrmeEditorColorOptions.h"
#include "Core/EditorOptions.h"
#include "Utils/Exceptions.h"
#include "Editor/EditorLexers.h"
#include "Editor/EditorOptionPages.h"
#include "Editor/EditorUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// Text of the sample editor, with both comment kinds, a preprocessor line, reserved words,
// identifiers, symbols, a string and numbers. It contains non-ASCII characters, so its UTF-8 byte
// offsets differ from its QString indices.
const char* const SampleText =
    "/* Veltora: Beispiel für die Farben\n"
    "   des Editors */\n"
    "#include <avr/io.h>\n"
    "#define MOTOR_PORT PORTB\n"
    "\n"
    "char *text = \"Hallo Welt\";\n"
    "int zaehler = 42;\n"
    "\n"
    "/* Mittelwert der Messwerte bilden */\n"
    "long Mittelwert(int werte[], int anzahl)\n"
    "{\n"
    "  static const long faktor[4] = { 1L, 2L, 4L, 8L };\n"
    "  long summe = 0;\n"
    "  int i, j;\n"
    "\n"
    "  // alle Werte gewichtet aufsummieren\n"
    "  for (i = 0; i < anzahl; i++)\n"
    "  {\n"
    "    for (j = 0; j < 4; j++)\n"
    "    {\n"
    "      summe += (long)werte[i] * faktor[j];\n"
    "      summe = (summe << 2) >> 1;\n"
    "    }\n"
    "  }\n"
    "  if (anzahl == 0)\n"
    "    return 0L;\n"
    "  return summe / (anzahl * 0x0FL);\n"
    "}\n";

// The bracket pair the sample highlights: the parameter list of the function.
const char* const SampleBracketAfter = "long Mittelwert";

using namespace ColorValues;

// The cells in grid order, four per row. Index i sits at row i / 4, column i % 4, so cell 6 (Teal)
// is at row 1, column 2. SelectElement and ElementChange map a marked cell back to its colour
// through this index.
const TColorValue CellColors[16] = {Black, Maroon, Green, Olive,  Navy, Purple,  Teal, Silver,
                                    Gray,  Red,    Lime,  Yellow, Blue, Fuchsia, Aqua, White};

// Shared by both presets, and also the selection's default background.
const TColorValue SelectionBack = Rgb(83, 109, 165);

// The token class each element 1 to 8 edits.
const TTokenClass ElementClass[] = {tcPlainText, tcComment, tcReserved, tcIdentifier, tcSymbol,
                                    tcStrings,   tcNumber,  tcPreproc,  tcPlainText};

// Maps a lexer token class back to the element that edits it by searching elements 1 to 8, and the
// first match wins. Entry 0 also holds tcPlainText, but the search skips it, so tcPlainText yields
// elPlainText. A class that no element edits yields elWhiteSpace.
int ElementOfClass(int tokenClass)
{
    for (int e = TFrameEditorColorOptions::elComment; e <= TFrameEditorColorOptions::elPlainText; ++e)
        if (ElementClass[e] == tokenClass)
            return e;
    return TFrameEditorColorOptions::elWhiteSpace;
}

// The colour that a checked default foreground box stands for: White for the selection, WindowText
// for every other element. Only elements up to elSelection offer the box.
TColorValue DefaultForeground(int element)
{
    return element == TFrameEditorColorOptions::elSelection ? White : WindowText;
}

// The background counterpart: SelectionBack for the selection, Window for the others.
TColorValue DefaultBackground(int element)
{
    return element == TFrameEditorColorOptions::elSelection ? SelectionBack : Window;
}

const TFontStyle NoStyle;
const TFontStyle Bold{true, false, false, false};
const TFontStyle Italic{false, true, false, false};

// Writes the standard scheme into the eight token entries and the seven other colour fields that
// SameColors compares. Token backgrounds are Window, comments are italic and reserved words are
// bold.
void SetStandardColors(TEditorSettings& s)
{
    s.Tokens[tcComment] = {Green, Window, Italic};
    s.Tokens[tcPreproc] = {Teal, Window, NoStyle};
    s.Tokens[tcNumber] = {Blue, Window, NoStyle};
    s.Tokens[tcStrings] = {Blue, Window, NoStyle};
    s.Tokens[tcSymbol] = {Black, Window, NoStyle};
    s.Tokens[tcReserved] = {Navy, Window, Bold};
    s.Tokens[tcIdentifier] = {Black, Window, NoStyle};
    s.Tokens[tcPlainText] = {WindowText, Window, NoStyle};
    s.TextColor = WindowText;
    s.Background = Window;
    s.SelectionForeground = White;
    s.SelectionBackground = SelectionBack;
    s.RightMarginColor = Silver;
    s.BracketFrame = Silver;
    s.BracketFill = Aqua;
}

// The dark scheme uses black backgrounds and light text. It shares the selection, right margin and
// bracket frame colours with the standard scheme and uses an Olive bracket fill.
void SetDarkColors(TEditorSettings& s)
{
    s.Tokens[tcComment] = {Green, Black, Italic};
    s.Tokens[tcNumber] = {Yellow, Black, NoStyle};
    s.Tokens[tcStrings] = {Yellow, Black, NoStyle};
    s.Tokens[tcSymbol] = {White, Black, NoStyle};
    s.Tokens[tcReserved] = {Yellow, Black, Bold};
    s.Tokens[tcIdentifier] = {Silver, Black, NoStyle};
    s.Tokens[tcPreproc] = {Teal, Black, NoStyle};
    s.Tokens[tcPlainText] = {White, Black, NoStyle};
    s.TextColor = White;
    s.Background = Black;
    s.SelectionForeground = White;
    s.SelectionBackground = SelectionBack;
    s.RightMarginColor = Silver;
    s.BracketFrame = Silver;
    s.BracketFill = Olive;
}

// True when the token colours and styles of all tcCount classes and the seven other colour fields
// match. No other setting is compared, so a copy with only its colours overwritten can be compared
// with the original.
bool SameColors(const TEditorSettings& a, const TEditorSettings& b)
{
    for (int c = 0; c < tcCount; ++c)
        if (!(a.Tokens[c] == b.Tokens[c]))
            return false;
    return a.TextColor == b.TextColor && a.Background == b.Background
           && a.SelectionForeground == b.SelectionForeground && a.SelectionBackground == b.SelectionBackground
           && a.RightMarginColor == b.RightMarginColor && a.BracketFrame == b.BracketFrame
           && a.BracketFill == b.BracketFill;
}

// Cell captions: the foreground mark, the background mark, both.
const QString MarkFore = QStringLiteral("VG");
const QString MarkBack = QStringLiteral("HG");
const QString MarkBoth = QStringLiteral("FB");

// A caption holds at most one mark string, and MarkBoth counts for both roles.
bool HasForeMark(const QString& caption)
{
    return caption == MarkFore || caption == MarkBoth;
}

bool HasBackMark(const QString& caption)
{
    return caption == MarkBack || caption == MarkBoth;
}

// Caption for a cell from its two roles. With neither role it returns an empty string, which
// clears the cell. With both it returns MarkBoth.
QString Mark(bool fore, bool back)
{
    return fore && back ? MarkBoth : fore ? MarkFore : back ? MarkBack : QString();
}

} // namespace

// ------------------------------------------------------------ colour cell

TColorCell::TColorCell(int index, TColorValue color, QWidget* parent) : QLabel(parent), m_color(color)
{
    // The index in the object name lets FindCell look the cell up; the page keeps no other pointer
    // to it.
    setObjectName(QStringLiteral("Cell%1").arg(index));
    setFixedSize(30, 24);
    setAlignment(Qt::AlignCenter);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAutoFillBackground(true);
    const QColor c = ToQColor(color);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, c);
    // Caption colour by brightness: a qGray below 128 gives white marks, otherwise black, so marks
    // stay readable on dark and light cells.
    pal.setColor(QPalette::WindowText, qGray(c.rgb()) < 128 ? Qt::white : Qt::black);
    setPalette(pal);
    QFont f = font();
    f.setBold(true);
    setFont(f);
}

void TColorCell::mousePressEvent(QMouseEvent* e)
{
    // Reports every button; CellPressed decides which ones count.
    emit Pressed(e->button());
}

// ----------------------------------------------------------- sample viewer

TJvSampleViewer::TJvSampleViewer(QWidget* parent) : TEditorControl(parent)
{
    setObjectName(QStringLiteral("JvSampleViewer"));
    // The sample never takes focus, so the caret and keyboard stay with the page's controls.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    // Brace matching is off so that only the pair set up below is highlighted, not one that
    // follows the caret.
    setBraceMatching(NoBraceMatch);
    SetHighlighter(THighlighter::Cpp);
    const QString text = QString::fromUtf8(SampleText);
    SetText(text);
    setReadOnly(true);
    // No horizontal scroll bar beyond the longest line.
    SendScintilla(SCI_SETSCROLLWIDTH, 1L);
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1L);
    const QString anchor = QLatin1String(SampleBracketAfter);
    // Scintilla positions count UTF-8 bytes, so the offset just after the anchor is measured on
    // the encoded prefix. A QString index would be short by one for each extra byte of a non-ASCII
    // character before it. The position found is the opening parenthesis after the function name.
    m_bracketOpen = text.left(text.indexOf(anchor) + anchor.size()).toUtf8().size();
    // SCI_BRACEMATCH returns the position of the matching closing parenthesis, or -1 if there is
    // none.
    m_bracketClose = SendScintilla(SCI_BRACEMATCH, m_bracketOpen, 0L);
    // Refresh highlights the bracket pair, so it runs only after both positions are known.
    Refresh();
}

void TJvSampleViewer::Refresh()
{
    // These settings are the page's working copy. The three fields forced here affect only the
    // display, and SaveOptions does not write them.
    TEditorSettings& s = Settings();
    s.SyntaxHighlighting = true;
    s.CurrentLineHighlight = false;
    s.RightMargin = SampleRightMargin;
    ApplySettings();
    // The caret at the start keeps the first line in view.
    setSelection(1, 0, 0, 0);
    SendScintilla(SCI_SETFIRSTVISIBLELINE, 0L);
    // Highlights the fixed pair found in the constructor again after the settings are applied.
    SendScintilla(SCI_BRACEHIGHLIGHT, m_bracketOpen, m_bracketClose);
}

int TJvSampleViewer::ElementAt(QPoint point)
{
    using E = TFrameEditorColorOptions;
    // A line height of 0 would divide by zero below.
    const int lineHeight = int(SendScintilla(SCI_TEXTHEIGHT, 0L));
    if (point.y() < 0 || lineHeight <= 0)
        return -1;
    // The sample neither wraps nor folds: screen lines are text lines.
    const int line = int(SendScintilla(SCI_GETFIRSTVISIBLELINE)) + point.y() / lineHeight;
    // A point below the last line hits nothing.
    if (line >= LineCount())
        return -1;
    const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, line);
    // x0 is the x of the line's first character; anything to its left is the gutter.
    const int x0 = int(SendScintilla(SCI_POINTXFROMPOSITION, 0L, lineStart));
    if (point.x() < x0)
        return -1;
    // Cells are fractions of a pixel wide; the margin line is drawn at the
    // column times the default style's blank width.
    const double cellWidth = SendScintilla(SCI_TEXTWIDTH, STYLE_DEFAULT, QByteArray(100, ' ').constData()) / 100.0;
    // Example: if 100 blanks measure 725 pixels, a cell is 7.25 wide. A point 440 pixels right of
    // x0 then falls in column 60, which is the sample's margin column.
    const int column = cellWidth > 0 ? int((point.x() - x0) / cellWidth) : 0;
    // The column of the margin and the one after it both count, because the line falls on a cell
    // boundary. A RightMargin of 0 skips the check.
    if (Settings().RightMargin > 0 && (column == Settings().RightMargin || column == Settings().RightMargin + 1))
        return E::elRightMargin;

    // -1 means no character is near the point. That case, and any position at or past the line
    // end, count as empty space.
    const long pos = SendScintilla(SCI_CHARPOSITIONFROMPOINTCLOSE, point.x(), point.y());
    if (pos < 0 || pos >= SendScintilla(SCI_GETLINEENDPOSITION, line))
        return E::elWhiteSpace;
    // The selection is tested first, so a click inside it picks the selection element even over a
    // bracket or a token.
    if (pos >= SendScintilla(SCI_GETSELECTIONSTART) && pos < SendScintilla(SCI_GETSELECTIONEND))
        return E::elSelection;
    if (pos == m_bracketOpen || pos == m_bracketClose)
        return E::elBrackets;
    // Styles the whole text first so that the style read at pos is current.
    SendScintilla(SCI_COLOURISE, 0L, -1L);
    const int style = int(SendScintilla(SCI_GETSTYLEAT, pos));
    // A style with no token class, or the absence of a lexer, counts as empty space.
    const int tokenClass = lexer() ? TokenClassOfStyle(lexer(), style) : -1;
    return tokenClass < 0 ? E::elWhiteSpace : ElementOfClass(tokenClass);
}

void TJvSampleViewer::mousePressEvent(QMouseEvent* e)
{
    // Only the left button picks an element. The base handler is never called, so the caret does
    // not move.
    if (e->button() != Qt::LeftButton)
        return;
    const int element = ElementAt(e->position().toPoint());
    if (element >= 0)
        emit ElementClicked(element);
}

// These empty handlers keep drags, double clicks and the context menu from selecting text or
// moving the caret in the sample.
void TJvSampleViewer::mouseReleaseEvent(QMouseEvent*) {}
void TJvSampleViewer::mouseMoveEvent(QMouseEvent*) {}
void TJvSampleViewer::mouseDoubleClickEvent(QMouseEvent*) {}
void TJvSampleViewer::contextMenuEvent(QContextMenuEvent*) {}

// ------------------------------------------------------------------- page

TFrameEditorColorOptions::TFrameEditorColorOptions(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrameEditorColorOptions"));
    auto* layout = new QVBoxLayout(this);

    auto* presetRow = new QHBoxLayout;
    auto* presetLabel = new QLabel(tr("Vo&rgabe:"), this);
    m_presets = new QComboBox(this);
    m_presets->setObjectName(QStringLiteral("cbxPresetColor"));
    // The item order must match TPreset: custom, standard, dark.
    m_presets->addItems({tr("Benutzerdefinierte Farben"), tr("Standardfarben"), tr("Dunkle Farben")});
    presetLabel->setBuddy(m_presets);
    presetRow->addWidget(presetLabel);
    presetRow->addWidget(m_presets);
    presetRow->addStretch(1);
    layout->addLayout(presetRow);

    auto* row = new QHBoxLayout;
    auto* elementColumn = new QVBoxLayout;
    auto* elementLabel = new QLabel(tr("&Element:"), this);
    m_elements = new QListWidget(this);
    m_elements->setObjectName(QStringLiteral("lbElements"));
    // The row order must match TElement, because a row index is used directly as an element.
    m_elements->addItems({tr("Leerzeichen"), tr("Kommentare"), tr("Reservierte Wörter"), tr("Bezeichner"),
                          tr("Symbole"), tr("Zeichenketten"), tr("Zahlen"), tr("Präprozessor"), tr("Normaler Text"),
                          tr("Markierter Block"), tr("Rechter Rand"), tr("Klammern-Highlighting")});
    elementLabel->setBuddy(m_elements);
    elementColumn->addWidget(elementLabel);
    elementColumn->addWidget(m_elements);
    m_elements->setMaximumWidth(220);
    row->addLayout(elementColumn, 1);

    auto* colorColumn = new QVBoxLayout;
    auto* colorLabel = new QLabel(tr("&Farbe:"), this);
    colorColumn->addWidget(colorLabel);
    auto* cells = new QGridLayout;
    cells->setSpacing(2);
    for (int i = 0; i < 16; ++i) {
        auto* cell = new TColorCell(i, CellColors[i], this);
        cells->addWidget(cell, i / 4, i % 4);
        // Each cell reports its own index, captured by value.
        connect(cell, &TColorCell::Pressed, this, [this, i](Qt::MouseButton b) { CellPressed(i, b); });
    }
    // The label's shortcut moves to the first cell.
    colorLabel->setBuddy(FindCell(0));
    colorColumn->addLayout(cells);
    colorColumn->addStretch(1);
    row->addLayout(colorColumn);
    row->addSpacing(8);

    auto* boxColumn = new QVBoxLayout;
    auto* attributes = new QGroupBox(tr(" Textattribute "), this);
    attributes->setObjectName(QStringLiteral("GroupBoxTextAttributes"));
    auto* attributesLayout = new QVBoxLayout(attributes);
    // Every box, whether a style or a default box, calls ElementChange with itself as sender. This
    // lets ElementChange tell a newly checked default box from other changes.
    auto addBox = [this](QWidget* parent, QVBoxLayout* to, const char* name, const QString& caption) {
        auto* box = new QCheckBox(caption, parent);
        box->setObjectName(QLatin1String(name));
        to->addWidget(box);
        connect(box, &QCheckBox::toggled, this, [this, box] { ElementChange(box); });
        return box;
    };
    m_bold = addBox(attributes, attributesLayout, "cbBold", tr("&Fett"));
    m_italic = addBox(attributes, attributesLayout, "cbItalic", tr("&Kursiv"));
    m_underline = addBox(attributes, attributesLayout, "cbUnderline", tr("&Unterstrichen"));
    boxColumn->addWidget(attributes);
    auto* defaults = new QGroupBox(tr(" Standardwert für "), this);
    defaults->setObjectName(QStringLiteral("GroupBoxDefaults"));
    auto* defaultsLayout = new QVBoxLayout(defaults);
    m_defForeground = addBox(defaults, defaultsLayout, "cbDefForeground", tr("&Vordergrund"));
    m_defBackground = addBox(defaults, defaultsLayout, "cbDefBackground", tr("&Hintergrund"));
    boxColumn->addWidget(defaults);
    boxColumn->addStretch(1);
    row->addLayout(boxColumn);
    layout->addLayout(row);

    m_sample = new TJvSampleViewer(this);
    m_sample->setMinimumSize(400, 180);
    layout->addWidget(m_sample, 1);

    // Row -1 arrives while the list is reset, as LoadOptions does, and is ignored.
    connect(m_elements, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            SelectElement(row);
    });
    // Selecting the row fires currentRowChanged, which then calls SelectElement.
    connect(m_sample, &TJvSampleViewer::ElementClicked, this, [this](int element) { m_elements->setCurrentRow(element); });
    // Index changes made by UpdatePresetList happen under m_updating, so they do not reapply a
    // preset.
    connect(m_presets, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_updating)
            ChoosePreset(index);
    });
}

TColorCell* TFrameEditorColorOptions::FindCell(int index) const
{
    auto* cell = findChild<TColorCell*>(QStringLiteral("Cell%1").arg(index));
    VASSERT_MSG(cell, "Zelle nicht gefunden");
    return cell;
}

int TFrameEditorColorOptions::CurrentElement() const
{
    // With no current row (-1), the first element, elWhiteSpace, is used.
    return qMax(0, m_elements->currentRow());
}

// Collects an element's values from where the settings keep them. Four elements have their own
// fields, and the token elements map through ElementClass to a token entry that includes a style.
// The right margin has no background, which HasBackground false signals to SelectElement.
TFrameEditorColorOptions::TElementColors TFrameEditorColorOptions::ReadElement(int element) const
{
    const TEditorSettings& s = m_sample->Settings();
    switch (element) {
    case elWhiteSpace: return {s.TextColor, s.Background, true, {}};
    case elSelection: return {s.SelectionForeground, s.SelectionBackground, true, {}};
    case elRightMargin: return {s.RightMarginColor, 0, false, {}};
    case elBrackets: return {s.BracketFrame, s.BracketFill, true, {}};
    default: {
        const TTokenColors& t = s.Tokens[ElementClass[element]];
        return {t.Foreground, t.Background, true, t.Style};
    }
    }
}

void TFrameEditorColorOptions::WriteElement(int element, const TElementColors& c)
{
    TEditorSettings& s = m_sample->Settings();
    switch (element) {
    case elWhiteSpace:
        // The text colour is shown here but only presets change it.
        s.Background = c.Background;
        break;
    case elSelection:
        s.SelectionForeground = c.Foreground;
        s.SelectionBackground = c.Background;
        break;
    case elRightMargin:
        s.RightMarginColor = c.Foreground;
        break;
    case elBrackets:
        s.BracketFrame = c.Foreground;
        s.BracketFill = c.Background;
        break;
    default:
        s.Tokens[ElementClass[element]] = {c.Foreground, c.Background, c.Style};
        break;
    }
}

// Pushes one element's values into the controls under m_updating, so the toggles this causes write
// nothing back. A cell gets a mark only when the colour is not the default and equals that cell's
// colour, and the first match wins. Example: the standard selection background is not among the
// cells, but it equals the default, so the default background box is checked instead.
void TFrameEditorColorOptions::SelectElement(int element)
{
    const TElementColors c = ReadElement(element);
    // Elements 0 to 9, white space through selection, offer the default boxes; the right margin
    // and brackets do not.
    const bool withDefaults = element <= elSelection;
    // Font style applies only to the token elements 1 to 8.
    const bool withStyle = element >= elComment && element <= elPlainText;
    const bool defFore = withDefaults && c.Foreground == DefaultForeground(element);
    const bool defBack = withDefaults && c.HasBackground && c.Background == DefaultBackground(element);

    m_updating = true;
    m_defForeground->setEnabled(withDefaults);
    m_defBackground->setEnabled(withDefaults);
    m_defForeground->setChecked(defFore);
    m_defBackground->setChecked(defBack);
    int foreCell = -1, backCell = -1;
    for (int i = 0; i < 16; ++i) {
        if (foreCell < 0 && !defFore && CellColors[i] == c.Foreground)
            foreCell = i;
        if (backCell < 0 && !defBack && c.HasBackground && CellColors[i] == c.Background)
            backCell = i;
    }
    // Every cell is rewritten, so marks left from the previous element disappear.
    for (int i = 0; i < 16; ++i)
        FindCell(i)->setText(Mark(i == foreCell, i == backCell));
    // Disabled boxes still show the stored style, which is empty for elements that are not tokens.
    for (QCheckBox* box : {m_bold, m_italic, m_underline})
        box->setEnabled(withStyle);
    m_bold->setChecked(c.Style.Bold);
    m_italic->setChecked(c.Style.Italic);
    m_underline->setChecked(c.Style.Underline);
    m_updating = false;
}

// Left marks the foreground and right marks the background. The loop moves that one mark to the
// pressed cell and leaves the other role's mark in place. Example: cell 2 shows both marks and
// cell 9 is right-clicked; cell 2 keeps only the foreground mark, and cell 9 gets the background
// mark.
void TFrameEditorColorOptions::CellPressed(int index, Qt::MouseButton button)
{
    if (button != Qt::LeftButton && button != Qt::RightButton)
        return;
    const bool asFore = button == Qt::LeftButton;
    for (int i = 0; i < 16; ++i) {
        TColorCell* cell = FindCell(i);
        bool fore = HasForeMark(cell->text()), back = HasBackMark(cell->text());
        (asFore ? fore : back) = i == index;
        cell->setText(Mark(fore, back));
    }
    // A cell as sender means neither default box gets cleared.
    ElementChange(FindCell(index));
}

// Rebuilds the current element from the marks and boxes and writes it into the sample's settings.
// A checked default box wins over a marked cell; with neither, the colour becomes Black. Example:
// when the default foreground box has just been checked, clearFore strips every foreground mark,
// and Foreground becomes DefaultForeground(element).
void TFrameEditorColorOptions::ElementChange(QObject* sender)
{
    // The flag is set in SelectElement and here, so toggles raised while the controls are being
    // filled or corrected are ignored.
    if (m_updating)
        return;
    m_updating = true;
    const bool clearFore = sender == m_defForeground && m_defForeground->isChecked();
    const bool clearBack = sender == m_defBackground && m_defBackground->isChecked();
    int foreCell = -1, backCell = -1;
    for (int i = 0; i < 16; ++i) {
        TColorCell* cell = FindCell(i);
        bool fore = HasForeMark(cell->text()) && !clearFore, back = HasBackMark(cell->text()) && !clearBack;
        cell->setText(Mark(fore, back));
        if (fore && foreCell < 0)
            foreCell = i;
        if (back && backCell < 0)
            backCell = i;
    }
    // A marked cell unchecks the matching default box, and m_updating keeps that toggle from
    // re-entering.
    if (foreCell >= 0)
        m_defForeground->setChecked(false);
    if (backCell >= 0)
        m_defBackground->setChecked(false);

    // ReadElement supplies what the controls do not show: HasBackground and the stored style's
    // other flags.
    const int element = CurrentElement();
    TElementColors c = ReadElement(element);
    c.Foreground = m_defForeground->isChecked() ? DefaultForeground(element)
                   : foreCell >= 0             ? CellColors[foreCell]
                                               : Black;
    c.Background = m_defBackground->isChecked() ? DefaultBackground(element)
                   : backCell >= 0             ? CellColors[backCell]
                                               : Black;
    // Strike-out has no box here; a stored one stays.
    c.Style.Bold = m_bold->isChecked();
    c.Style.Italic = m_italic->isChecked();
    c.Style.Underline = m_underline->isChecked();
    WriteElement(element, c);
    m_sample->Refresh();
    m_updating = false;
    // Called after the flag is cleared, because UpdatePresetList sets the flag itself around the
    // combo box change.
    UpdatePresetList();
}

// Choosing custom changes nothing. After a preset, the controls are refilled from the new settings
// for the element being edited.
void TFrameEditorColorOptions::ChoosePreset(int preset)
{
    if (preset == psStandard)
        SetStandardColors(m_sample->Settings());
    else if (preset == psDark)
        SetDarkColors(m_sample->Settings());
    else
        return;
    m_sample->Refresh();
    SelectElement(CurrentElement());
}

void TFrameEditorColorOptions::UpdatePresetList()
{
    // Overwrites only the colours of a copy with the standard scheme; if the copy still equals the
    // live settings, the live colours are the standard ones. Only the standard scheme is detected,
    // so any other scheme, the dark one included, shows as custom.
    TEditorSettings standard = m_sample->Settings();
    SetStandardColors(standard);
    m_updating = true;
    m_presets->setCurrentIndex(SameColors(standard, m_sample->Settings()) ? psStandard : psCustom);
    m_updating = false;
}

// Replaces the whole working copy with the editor's current settings.
void TFrameEditorColorOptions::LoadOptions()
{
    m_sample->Settings() = CurrentEditorSettings();
    m_sample->Refresh();
    UpdatePresetList();
    // Passing through -1 forces currentRowChanged even when row 0 was already current, so the
    // controls are refilled from the loaded settings.
    m_elements->setCurrentRow(-1);
    m_elements->setCurrentRow(elWhiteSpace);
}

void TFrameEditorColorOptions::SaveOptions()
{
    using namespace EditorKeys;
    // Keys are ColorPrefix plus the element name, and token classes use TokenClassKey. TextColor
    // is saved under the white space element, although on this page only presets change it.
    TOptionList& o = EditorPageOptions();
    const TEditorSettings& s = m_sample->Settings();
    WriteColor(o, ColorPrefix + QStringLiteral("WhiteSpace.Foreground"), s.TextColor);
    WriteColor(o, ColorPrefix + QStringLiteral("WhiteSpace.Background"), s.Background);
    for (int c = 0; c < tcCount; ++c) {
        const QString key = TokenClassKey(TTokenClass(c));
        WriteColor(o, key + QStringLiteral(".Foreground"), s.Tokens[c].Foreground);
        WriteColor(o, key + QStringLiteral(".Background"), s.Tokens[c].Background);
        WriteFontStyle(o, key + QStringLiteral(".Style"), s.Tokens[c].Style);
    }
    WriteColor(o, ColorPrefix + QStringLiteral("Selection.Foreground"), s.SelectionForeground);
    WriteColor(o, ColorPrefix + QStringLiteral("Selection.Background"), s.SelectionBackground);
    WriteColor(o, ColorPrefix + QStringLiteral("RightMargin"), s.RightMarginColor);
    WriteColor(o, ColorPrefix + QStringLiteral("BracketHighlighting.Foreground"), s.BracketFrame);
    WriteColor(o, ColorPrefix + QStringLiteral("BracketHighlighting.Background"), s.BracketFill);
    o.SetValue(NewColorSettings, 1);
}
