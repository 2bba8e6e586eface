/*
 * A text editor frame: a QScintilla-based editor control and a history page on a stacked widget,
 * with a file-changed bar above and a status row below. It implements the IDE's text-editor
 * interface by passing calls to the control. It adds key handling of its own: auto-closing
 * brackets, brace-aware Enter and Home, comment toggling and re-indenting. Compiler errors are
 * shown as indicator ranges with hover texts, and the page is checked again 500 ms after the last
 * edit. The shared search bar is attached whenever the editor gains focus and is released when the
 * frame is destroyed.
 */
#include "Editor/FrmeEditor.h"
#include "Core/BaseClasses.h"
#include "Core/IDEServices.h"
#include "Core/MenuIntf.h"
#include "Core/PageIntf.h"
#include "Core/ParserServices.h"
#include "Core/Prompt.h"
#include "Editor/EditorControl.h"
#include "Editor/EditorReindent.h"
#include "Editor/EditorUtils.h"
#include "Editor/FrmEditorGoto.h"
#include "Editor/FrmEditorReplace.h"
#include "Editor/FrmeSearch.h"
#include "Editor/FrmeEditorHistory.h"
#include "Editor/FrmeFileChanged.h"
#include "Editor/ProjectLinks.h"
#include "Editor/TextSearch.h"
#include "Utils/Utils.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace {
bool IsBlankChar(QChar c)
{
    // Every code unit up to 32 counts as blank, so tabs, line breaks and other control characters
    // do too.
    return c.unicode() <= 32;
}
bool IsBlankText(const QString& t)
{
    return std::all_of(t.begin(), t.end(), IsBlankChar);
}
int FirstNonBlank(const QString& t)
{
    for (int i = 0; i < t.size(); ++i)
        if (!IsBlankChar(t.at(i)))
            return i;
    // An empty or all-blank line gives its length, a position just past its last character.
    return t.size();
}
} // namespace

TFrameEditor::TFrameEditor(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("PageListEditor"));
    auto* pageEditor = new QWidget(m_pages);
    pageEditor->setObjectName(QStringLiteral("PageEditor"));
    auto* pel = new QVBoxLayout(pageEditor);
    pel->setContentsMargins(0, 0, 0, 0);
    m_editor = new TEditorControl(pageEditor);
    m_editor->setObjectName(QStringLiteral("Editor"));
    // Beside the line numbers: the sign of the error line.
    m_editor->setMarginType(TEditorControl::SignMargin, QsciScintilla::SymbolMargin);
    m_editor->setMarginWidth(TEditorControl::SignMargin, 12);
    // The sign margin shows only the error gutter marker, and margin 0, the line numbers, shows no
    // marker at all.
    m_editor->setMarginMarkerMask(TEditorControl::SignMargin, 1 << TEditorControl::ErrorGutterMarker);
    m_editor->setMarginMarkerMask(0, 0);
    pel->addWidget(m_editor);
    m_pageHistory = new QWidget(m_pages);
    m_pageHistory->setObjectName(QStringLiteral("PageHistory"));
    auto* phl = new QVBoxLayout(m_pageHistory);
    phl->setContentsMargins(0, 0, 0, 0);
    m_history = new TFrameEditorHistory(m_pageHistory);
    phl->addWidget(m_history);
    m_pages->addWidget(pageEditor);
    m_pages->addWidget(m_pageHistory);
    m_fileChanged = new TFrameFileChanged(this);
    layout->addWidget(m_fileChanged);
    layout->addWidget(m_pages, 1);

    auto* status = new QWidget(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    auto* sl = new QHBoxLayout(status);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(2);
    // Three panels, filled by UpdateStatus: the caret position, insert or overwrite mode, and the
    // modified flag.
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(status);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_panels[i]->setFixedWidth(100);
        m_panels[i]->setAlignment(Qt::AlignCenter);
        m_panels[i]->setFrameShape(QFrame::Panel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        sl->addWidget(m_panels[i]);
    }
    m_tabSetMode = new QTabBar(status);
    m_tabSetMode->setObjectName(QStringLiteral("TabSetMode"));
    m_tabSetMode->setShape(QTabBar::RoundedSouth);
    m_tabSetMode->setDrawBase(false);
    m_tabSetMode->addTab(tr("Code"));
    m_tabSetMode->addTab(tr("Historie"));
    sl->addWidget(m_tabSetMode, 1, Qt::AlignLeft);
    layout->addWidget(status);
    connect(m_tabSetMode, &QTabBar::currentChanged, this, [this](int index) {
        // Tab 1 shows the history page and attaches the history to this frame; any other index
        // shows the editor and detaches the history.
        m_pages->setCurrentIndex(index == 1 ? 1 : 0);
        m_history->Attach(index == 1 ? this : nullptr);
    });

    m_timerReParse = new QTimer(this);
    m_timerReParse->setObjectName(QStringLiteral("TimerReParse"));
    // Single-shot and restarted on every edit, so ReParse runs once, 500 ms after the last change,
    // rather than after each keystroke.
    m_timerReParse->setInterval(500);
    m_timerReParse->setSingleShot(true);
    connect(m_timerReParse, &QTimer::timeout, this, &TFrameEditor::ReParse);

    m_actOpenFileAtCursor = new QAction(tr("&Datei an Cursor öffnen"), this);
    m_actOpenFileAtCursor->setObjectName(QStringLiteral("ActionEditOpenFileAtCursor"));
    m_actOpenFileAtCursor->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    m_actOpenFileAtCursor->setShortcutContext(Qt::WidgetShortcut);
    connect(m_actOpenFileAtCursor, &QAction::triggered, this, [this] { Guarded([this] { OpenFileAtCursor(); }); });
    m_actSwitch = new QAction(tr("Zu Source-/Header-Datei wechseln"), this);
    m_actSwitch->setObjectName(QStringLiteral("ActionEditSwitchToSourceHeader"));
    m_actSwitch->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F6));
    m_actSwitch->setShortcutContext(Qt::WidgetShortcut);
    connect(m_actSwitch, &QAction::triggered, this, [this] { Guarded([this] { SwitchToSourceHeader(); }); });

    // The hook's result tells the control whether the key was consumed; see EditorKeyDown.
    m_editor->KeyDownHook = [this](QKeyEvent* e) { return EditorKeyDown(e); };
    m_editor->installEventFilter(this);
    connect(m_editor, &TEditorControl::StatusChanged, this, &TFrameEditor::UpdateStatus);
    connect(m_editor, &TEditorControl::TextChanged, this, &TFrameEditor::TextChanged);
    connect(m_editor, &QsciScintilla::linesChanged, this, [this] {
        // Room for the largest line number, at least the form's 30 pixels.
        const QString digits(QString::number(m_editor->lines()).size() + 1, QLatin1Char('9'));
        m_editor->setMarginWidth(0, qMax(30, m_editor->fontMetrics().horizontalAdvance(digits)));
    });
    connect(m_editor, &QsciScintillaBase::SCN_DWELLSTART, this, &TFrameEditor::ShowErrorHint);
    connect(m_editor, &QsciScintillaBase::SCN_DWELLEND, this, [this](int, int, int) {
        // The tooltip is hidden only if this frame showed one.
        if (!m_hint.isEmpty())
            QToolTip::hideText();
        m_hint.clear();
    });
    connect(m_editor, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu* menu = CreateContextMenu();
        // The menu deletes itself once it is closed, so each request builds a fresh one.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_editor->mapToGlobal(pos));
    });
    ApplySettings();
    UpdateStatus();
    // The creation hook runs last, on a fully built frame.
    if (Created())
        Created()(this);
}

std::function<void(TFrameEditor*)>& TFrameEditor::Created()
{
    // One hook shared by every frame; it stays empty until a caller assigns it.
    static std::function<void(TFrameEditor*)> created;
    return created;
}

TFrameEditor::~TFrameEditor()
{
    m_timerReParse->stop();
    m_editor->KeyDownHook = nullptr;
    m_editor->removeEventFilter(this);
    m_page = nullptr;
    // The search bar is detached only when one exists and is attached to this frame.
    if (TFrameSearch* bar = TFrameSearch::Existing(); bar && bar->Client() == this)
        bar->Attach(nullptr);
}

bool TFrameEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Entering the frame brings the search bar along.
    if (watched == m_editor && event->type() == QEvent::FocusIn)
        if (TFrameSearch* bar = TFrameSearch::Existing())
            bar->Attach(this);
    return QWidget::eventFilter(watched, event);
}

IPageManager* TFrameEditor::PageManager() const
{
    // The page's own manager wins; without a page the service object's manager is used, and
    // without either the result is nullptr.
    if (m_page)
        return m_page->GetPageManager();
    return IDEServices() ? IDEServices()->GetPageManager() : nullptr;
}

// ------------------------------------------------------------ ITextEditor

void TFrameEditor::SetLines(const QStringList& lines)
{
    QString text;
    // Every line, the last one included, is followed by the control's current line ending:
    // {"a","b"} in Unix mode gives "a\nb\n".
    const QString eol = m_editor->eolMode() == QsciScintilla::EolUnix ? QStringLiteral("\n")
                      : m_editor->eolMode() == QsciScintilla::EolMac ? QStringLiteral("\r")
                                                                     : QStringLiteral("\r\n");
    for (const QString& l : lines)
        text += l + eol;
    // Selecting all, deleting and adding the bytes happen inside one undo action, so the whole
    // exchange is undone in one step.
    m_editor->beginUndoAction();
    m_editor->selectAll();
    const QByteArray bytes = text.toUtf8();
    m_editor->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, "");
    m_editor->SendScintilla(QsciScintillaBase::SCI_ADDTEXT, bytes.size(), bytes.constData());
    m_editor->endUndoAction();
    // The caret goes to the start of the text afterwards.
    m_editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0L);
}

QStringList TFrameEditor::GetLines()
{
    return m_editor->Lines();
}

int TFrameEditor::GetLineCount()
{
    return m_editor->LineCount();
}

quint64 TFrameEditor::GetRevision()
{
    return m_editor->Revision();
}

QString TFrameEditor::GetLine(int index)
{
    // An index past the last line gives an empty string instead of being passed to the control.
    return index < m_editor->LineCount() ? m_editor->LineText(index) : QString();
}

bool TFrameEditor::IsEmpty()
{
    return m_editor->length() == 0;
}

int TFrameEditor::GetCaretX()
{
    return m_editor->CaretX();
}

int TFrameEditor::GetCaretY()
{
    return m_editor->CaretY();
}

bool TFrameEditor::CanCut()
{
    return !m_editor->isReadOnly() && m_editor->hasSelectedText();
}

bool TFrameEditor::CanCopy()
{
    return m_editor->hasSelectedText();
}

bool TFrameEditor::CanPaste()
{
    return !m_editor->isReadOnly() && m_editor->SendScintilla(QsciScintillaBase::SCI_CANPASTE);
}

bool TFrameEditor::CanUndo()
{
    return m_editor->isUndoAvailable();
}

bool TFrameEditor::CanRedo()
{
    return m_editor->isRedoAvailable();
}

bool TFrameEditor::CanSelectAll()
{
    return m_editor->length() > 0;
}

void TFrameEditor::Cut()
{
    m_editor->cut();
}

void TFrameEditor::Copy()
{
    m_editor->copy();
}

void TFrameEditor::Paste()
{
    m_editor->paste();
}

void TFrameEditor::Undo()
{
    m_editor->undo();
}

void TFrameEditor::Redo()
{
    m_editor->redo();
}

void TFrameEditor::SelectAll()
{
    m_editor->selectAll();
}

QString TFrameEditor::GetFileName()
{
    return ::ShownFileName(m_page);
}

bool TFrameEditor::IsFocused()
{
    return m_editor->hasFocus();
}

bool TFrameEditor::FocusEditor(bool repaint)
{
    if (repaint)
        m_editor->viewport()->update();
    // A hidden, disabled or unfocusable control is not focused and the caller gets false; the
    // repaint still happens.
    if (!m_editor->isVisible() || !m_editor->isEnabled() || m_editor->focusPolicy() == Qt::NoFocus)
        return false;
    m_editor->setFocus();
    return true;
}

void TFrameEditor::ShowSearch()
{
    // The bar is attached before it is shown, so it searches this frame's text.
    TFrameSearch* bar = TFrameSearch::Instance();
    bar->Attach(this);
    bar->Show();
}

QPoint TFrameEditor::SearchAgain()
{
    TFrameSearch* bar = TFrameSearch::Instance();
    bar->Attach(this);
    return bar->SearchAgain();
}

QPoint TFrameEditor::Search(const QString& text, QPoint start, unsigned options)
{
    return SearchText(text, start, options).Start;
}

TSearchResult TFrameEditor::SearchText(const QString& text, QPoint start, unsigned options)
{
    return TTextSearch(m_editor, text, options).FindPoint(start);
}

void TFrameEditor::Replace()
{
    if (m_editor->isReadOnly())
        return;
    if (const std::optional<TReplaceRequest> request = TFormEditorReplace::Execute(this))
        ReplaceText(m_editor, this, *request);
}

void TFrameEditor::GotoLine()
{
    const int line = TFormEditorGoto::Execute(this, qMax(1, m_editor->LineCount()));
    if (line < 0)
        return;
    SetCaret(0, line);
    FocusEditor(false);
}

void TFrameEditor::SetSearchHit(const TSearchHit& hit)
{
    // The previous mark is removed first, and the new hit is stored even if it covers nothing.
    ClearSearchHit();
    m_searchHit = hit;
    if (hit.IsNone())
        return;
    const long from = m_editor->positionFromLineIndex(hit.Top, qMax(0, hit.Left));
    // Right is inclusive, hence the +1, clipped to the bottom line's length: a hit from column 2
    // to column 4 marks three characters.
    const long to = m_editor->positionFromLineIndex(
        hit.Bottom, qMin(hit.Right + 1, int(m_editor->LineText(hit.Bottom).size())));
    if (to > from) {
        m_editor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, TEditorControl::SearchHitIndicator);
        m_editor->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, from, to - from);
    }
}

void TFrameEditor::ClearSearchHit()
{
    if (m_searchHit.IsNone())
        return;
    m_searchHit = TSearchHit();
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, TEditorControl::SearchHitIndicator);
    // The indicator is cleared over the whole text, since only one search hit is marked at a time.
    m_editor->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, 0L,
                            m_editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
}

void TFrameEditor::SetCaretPoint(QPoint point)
{
    // A point with a negative line leaves the caret where it is.
    if (point.y() >= 0)
        SetCaret(point.x(), point.y());
}

QString TFrameEditor::GetWordAtCaret()
{
    int line = 0, index = 0;
    m_editor->getCursorPosition(&line, &index);
    return m_editor->wordAtLineIndex(line, index);
}

QString TFrameEditor::GetSelText()
{
    return m_editor->selectedText();
}

QString TFrameEditor::FileNameAtCursor()
{
    const int y = m_editor->CaretY();
    if (y >= m_editor->LineCount())
        return QString();
    const QString line = m_editor->LineText(y);
    // Blanks, quotes and operator characters end a file name, while letters, digits, '.', '/',
    // '\\' and ':' do not; '-' does, so "my-file.h" is split.
    static const QString delimiters = QStringLiteral(" \"%&()*+,-;<=>?[]|~");
    // Only code points 32 to 127 can be delimiters, so a non-ASCII character always belongs to the
    // name.
    auto isDelimiter = [](QChar c) { return c.unicode() >= 32 && c.unicode() <= 127 && delimiters.contains(c); };
    int x = qMin(int(m_editor->CaretX()), int(line.size()));
    // On a delimiter the run before it counts.
    int end = x;
    if (x < line.size() && !isDelimiter(line.at(x))) {
        while (end < line.size() && !isDelimiter(line.at(end)))
            ++end;
    }
    int begin = x;
    // In #include "sub\a.h" with the caret on 'a', the run grows right up to the closing quote and
    // left up to the opening one, giving "sub\a.h" and then "sub/a.h".
    while (begin > 0 && !isDelimiter(line.at(begin - 1)))
        --begin;
    QString run = line.mid(begin, end - begin);
    run.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (run.isEmpty())
        return QString();
    // FindFile looks the name up in this file's directory, among other places.
    return FindFile(run, ExtractFileDir(GetFileName()));
}

void TFrameEditor::OpenFileAtCursor()
{
    IPageManager* pm = PageManager();
    if (!pm)
        return;
    QString name = FileNameAtCursor();
    if (!name.isEmpty()) {
        // A name known to the page's project opens as a project file, without any prompt.
        if (IFile* file = FindProjectFileNamed(ProjectOfPage(m_page).get(), name)) {
            pm->OpenProjectFile(file);
            return;
        }
    }
    // An empty or relative name lets the user choose, with the dialog preset to this file's
    // directory joined with the name.
    if (name.isEmpty() || !IsAbsolutePath(name)) {
        const QString dir = ExtractFileDir(GetFileName());
        const QString preset = name.isEmpty() ? dir : (dir.isEmpty() ? name : dir + QLatin1Char('/') + name);
        const QStringList chosen = Prompt().OpenFileNames(tr("Datei öffnen"), QString(), preset, false);
        if (chosen.isEmpty())
            return;
        name = chosen.first();
    }
    // A name that does not exist is opened only after the user agrees to create it.
    if (!QFileInfo::exists(name)
        && Confirm(tr("Soll die Datei %1 erstellt werden?").arg(ExtractFileName(name)), pbYes | pbNo)
               != TPromptAnswer::Yes)
        return;
    pm->OpenFile(name);
}

void TFrameEditor::ClearErrorMarks()
{
    if (m_errorTexts.isEmpty())
        return;
    // Clearing the texts makes every stored indicator value meaningless, so the indicator is
    // removed from the whole text as well.
    m_errorTexts.clear();
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, TEditorControl::ErrorIndicator);
    m_editor->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, 0L,
                            m_editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    m_editor->viewport()->update();
}

void TFrameEditor::AddErrorMark(int line, int column, int length, const QString& text)
{
    if (line < 0 || line >= m_editor->lines())
        return;
    const int lineLength = m_editor->LineText(line).size();
    column = qBound(0, column, lineLength);
    // A length of 0 or less marks one character.
    int end = qMin(column + qMax(1, length), lineLength);
    // On "abc", column 5 with length 2 becomes column 3 and end 3, so the mark moves to column 2
    // and covers 'c'. On an empty line the range is widened below to one position.
    if (end <= column) {
        // A mark at the line end still shows: it covers the last character.
        if (column == 0)
            end = 0;
        else
            column = end - 1;
    }
    m_errorTexts.append(text);
    const long from = m_editor->positionFromLineIndex(line, column);
    long to = m_editor->positionFromLineIndex(line, end);
    if (to <= from)
        to = from + 1;
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, TEditorControl::ErrorIndicator);
    // The indicator value is the 1-based index of the mark's text in m_errorTexts, and ErrorTextAt
    // reads it back: the third mark gets 3 and shows m_errorTexts[2].
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORVALUE, long(m_errorTexts.size()));
    m_editor->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, from, to - from);
}

QString TFrameEditor::ErrorTextAt(long position) const
{
    if (position < 0)
        return QString();
    auto* ed = m_editor;
    const long onFor = ed->SendScintilla(QsciScintillaBase::SCI_INDICATORALLONFOR, position);
    // A position without the error indicator has no text, and a value outside 1..size gives an
    // empty text too.
    if (!(onFor & (1L << TEditorControl::ErrorIndicator)))
        return QString();
    const long v = ed->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, TEditorControl::ErrorIndicator,
                                     position);
    return v >= 1 && v <= m_errorTexts.size() ? m_errorTexts.at(v - 1) : QString();
}

void TFrameEditor::ShowErrorHint(int position, int x, int y)
{
    const QString text = ErrorTextAt(position);
    if (text.isEmpty()) {
        if (!m_hint.isEmpty())
            QToolTip::hideText();
        m_hint.clear();
        return;
    }
    // Dwelling again on the same mark leaves the shown tooltip as it is.
    if (text == m_hint)
        return;
    m_hint = text;
    QToolTip::showText(m_editor->viewport()->mapToGlobal(QPoint(x, y)), text, m_editor);
}

void TFrameEditor::SetCaret(int column, int line)
{
    m_editor->SetCaretXY(column, line);
    m_editor->UpdateCaretLineAlpha();
}

void TFrameEditor::ApplySettings()
{
    // The highlighter is chosen from the file name before the options are applied.
    ApplyHighlighter(m_editor, GetFileName());
    ApplyEditorOptions(m_editor);
    // Saving, loading and new options all come this way: the history shown
    // follows them.
    if (m_history && m_history->Frame() == this)
        m_history->FileChanged();
}

IntfRef<IFilePage> TFrameEditor::SwitchToSourceHeader()
{
    const QString partner = PartnerFile(GetFileName());
    IPageManager* pm = PageManager();
    if (partner.isEmpty() || !pm)
        return {};
    // A partner that belongs to the active project opens as that project's file; any other partner
    // opens as a plain file.
    if (IFile* file = FindProjectFileNamed(ActiveProjectOf().get(), partner))
        return pm->OpenProjectFile(file);
    return pm->OpenFile(partner);
}

void TFrameEditor::SetErrorLine(int line)
{
    // Setting the line that is already marked does nothing.
    if (m_errorLine == line)
        return;
    m_editor->markerDeleteAll(TEditorControl::ErrorLineMarker);
    m_editor->markerDeleteAll(TEditorControl::ErrorGutterMarker);
    m_errorLine = -1;
    // Both markers are removed from every line; a line outside the text leaves no marker and
    // records -1.
    if (line >= 0 && line < m_editor->lines()) {
        m_editor->markerAdd(line, TEditorControl::ErrorLineMarker);
        m_editor->markerAdd(line, TEditorControl::ErrorGutterMarker);
        m_errorLine = line;
    }
    m_editor->UpdateCaretLineAlpha();
}

// ----------------------------------------------------------- file helpers

QString TFrameEditor::PartnerFile(const QString& fileName)
{
    if (fileName.isEmpty())
        return QString();
    const QString ext = ExtractFileExt(fileName).toLower();
    const QString dir = ExtractFileDir(fileName);
    const QString base = ChangeFileExt(ExtractFileName(fileName), QString());
    // Only .cpp, .cc and .c count as sources; every other name, headers and unknown kinds alike,
    // looks for a source partner.
    const bool source = ext == QLatin1String(".cpp") || ext == QLatin1String(".cc") || ext == QLatin1String(".c");
    // "." stands for the base name without any extension.
    const QStringList exts = source ? QStringList{QStringLiteral(".h"), QStringLiteral(".hpp"), QString()}
                                    : QStringList{QStringLiteral(".cpp"), QStringLiteral(".cc"), QStringLiteral(".c")};
    for (const QString& e : exts) {
        // "src/foo.cpp" tries foo.h, foo.hpp and then foo, in "src" and FindFile's other places;
        // the first existing file wins, returned as an absolute path with forward slashes.
        const QString found = FindFile(base + e, dir);
        // FindFile can hand back the bare name when it finds nothing, so the result is joined to
        // the directory and checked with isFile.
        const QFileInfo fi(IsAbsolutePath(found) ? found : (dir.isEmpty() ? found : dir + QLatin1Char('/') + found));
        if (fi.isFile())
            return ToForwardSlashes(fi.absoluteFilePath());
    }
    return QString();
}

QString TFrameEditor::FindFile(const QString& name, const QString& directory)
{
    if (name.isEmpty())
        return name;
    if (IsAbsolutePath(name))
        return name;
    IIDEServices* services = IDEServices();
    IntfRef<IProject> project = services ? services->GetActiveProject() : IntfRef<IProject>();
    // A name the active project knows comes back unchanged, so the caller can look it up in the
    // project.
    if (FindProjectFileNamed(project.get(), name))
        return name;
    QStringList search;
    if (!directory.isEmpty())
        search << directory;
    // The search order is the given directory, then the current directory, then the project's
    // include directories, each with macros expanded.
    search << QDir::currentPath();
    search << IncludeDirsOf(project.get());
    for (QString entry : std::as_const(search)) {
        if (services)
            entry = services->ExpandMacros(entry, project.get());
        entry = ExcludeTrailingPathDelimiter(ToForwardSlashes(entry));
        if (entry.isEmpty())
            continue;
        const QString candidate = entry + QLatin1Char('/') + name;
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    // When nothing is found the name comes back as given, so callers test whether the file exists
    // rather than whether the result is empty.
    return name;
}

// ----------------------------------------------------------- context menu

QMenu* TFrameEditor::CreateContextMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupActionBarEditor"));
    // The enabled state is set again for each menu, because the frame's two actions are reused
    // from menu to menu.
    m_actOpenFileAtCursor->setEnabled(m_editor->LineCount() > 0);
    m_actSwitch->setEnabled(!PartnerFile(GetFileName()).isEmpty());
    menu->addAction(m_actOpenFileAtCursor);
    menu->addAction(m_actSwitch);
    IIDEServices* services = IDEServices();
    IMenuServices* menus = services ? services->GetMenuServices() : nullptr;
    // Main-window actions are found by object name, and a name without an action is left out.
    auto mainAction = [menus](const char* name) { return menus ? menus->FindAction(QLatin1String(name)) : nullptr; };
    auto addGroup = [&](std::initializer_list<const char*> names) {
        QList<QAction*> found;
        for (const char* n : names)
            if (QAction* a = mainAction(n))
                found << a;
        // A group in which no action was found adds nothing, not even a separator.
        if (found.isEmpty())
            return false;
        menu->addSeparator();
        menu->addActions(found);
        return true;
    };
    if (!addGroup({"ActionEditCut", "ActionEditCopy", "ActionEditPaste", "ActionEditSelectAll"})) {
        // Without a main window the editor's own clipboard commands stand in.
        menu->addSeparator();
        menu->addAction(tr("&Ausschneiden"), this, &TFrameEditor::Cut)->setEnabled(CanCut());
        menu->addAction(tr("&Kopieren"), this, &TFrameEditor::Copy)->setEnabled(CanCopy());
        menu->addAction(tr("&Einfügen"), this, &TFrameEditor::Paste)->setEnabled(CanPaste());
        menu->addAction(tr("Alles &markieren"), this, &TFrameEditor::SelectAll);
    }
    addGroup({"ActionEditSearch", "ActionEditGoto", "ActionViewCompilerMessages"});
    addGroup({"ActionFileClose"});
    return menu;
}

// ------------------------------------------------------------ status, timer

void TFrameEditor::UpdateStatus()
{
    // The error line's marker goes once the caret leaves that line.
    if (m_errorLine >= 0 && m_editor->CaretY() != m_errorLine)
        SetErrorLine(-1);
    // Line and column are shown 1-based, as "line: column".
    m_panels[0]->setText(QStringLiteral("%1: %2").arg(m_editor->CaretY() + 1).arg(m_editor->CaretX() + 1));
    m_panels[1]->setText(m_editor->overwriteMode() ? tr("Überschreiben") : tr("Einfügen"));
    const bool modified = m_editor->IsModified();
    m_panels[2]->setText(modified ? tr("Geändert") : QString());
    // ModifiedChanged is emitted only when the flag differs from the one last shown.
    if (modified != m_lastModifiedShown) {
        m_lastModifiedShown = modified;
        emit ModifiedChanged(modified);
    }
}

void TFrameEditor::TextChanged()
{
    EditorChange();
}

void TFrameEditor::EditorChange()
{
    // Any edit removes the error marks unless it comes from ReindentText.
    if (!m_errorTexts.isEmpty() && !m_reindenting)
        ClearErrorMarks();
    m_timerReParse->start();
}

void TFrameEditor::ReParse()
{
    // Stopped here too, so a direct call also cancels a pending run.
    m_timerReParse->stop();
    IIDEServices* services = IDEServices();
    // Without a page, a service object or parser services, no check runs.
    if (!m_page || !services || !services->GetParserServices())
        return;
    services->GetParserServices()->CheckPage(m_page, false);
}

int TFrameEditor::BraceLevel() const
{
    return m_editor->BraceLevelAt(m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
}

// ------------------------------------------------------------ editing rules

void TFrameEditor::SetCaretVirtual(int line, int column)
{
    const int len = m_editor->LineText(line).size();
    m_editor->setCursorPosition(line, qMin(column, len));
    // Columns beyond the line end become virtual space: a line of length 4 and column 8 put the
    // caret at 4 plus 4 virtual columns.
    m_editor->SetVirtualSpace(qMax(0, column - len));
}

// Returns true when the key is consumed and the control must not handle it. False lets the control
// insert or move as usual, and the commands posted here run after that.
bool TFrameEditor::EditorKeyDown(QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const int key = e->key();
    // Every key press removes the error line's markers and the search-hit mark.
    SetErrorLine(-1);
    ClearSearchHit();
    TEditorControl* ed = m_editor;
    const bool onLine = ed->CaretY() < ed->LineCount();

    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && ed->hasSelectedText()
        && !(mods & (Qt::AltModifier | Qt::ControlModifier))) {
        // Tab with a selection indents the selected lines; Shift+Tab or Backtab unindents them.
        ed->BlockIndent(key == Qt::Key_Backtab || (mods & Qt::ShiftModifier));
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (mods == Qt::NoModifier) {
            if (onLine && ed->Settings().AutoIndentAfterBrace && ed->IsCLikeHighlighter() && !ed->isReadOnly())
                HandleEnter();
            // The control still inserts the line break itself; HandleEnter only posts the commands
            // that follow it.
            return false;
        }
        if (mods == Qt::ShiftModifier) {
            // Shift+Enter opens a new line below without splitting the current one.
            ed->Post(TEditorCommand::LineEnd);
            ed->Post(TEditorCommand::LineBreak);
            return true;
        }
        if (mods == Qt::ControlModifier) {
            // The enabled state is refreshed here just as the context menu does it, so an empty
            // text does nothing.
            m_actOpenFileAtCursor->setEnabled(ed->LineCount() > 0);
            if (m_actOpenFileAtCursor->isEnabled())
                m_actOpenFileAtCursor->trigger();
            return true;
        }
        return false;
    }
    if (key == Qt::Key_Home && mods == Qt::NoModifier && onLine)
        return HandleHome();
    if (key == Qt::Key_F && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        // Queued like the other posted commands: it runs after the key's
        // own handling, and its changes do not count as typed lines.
        if (ed->IsCLikeHighlighter() && !ed->isReadOnly())
            QMetaObject::invokeMethod(this, &TFrameEditor::ReindentText, Qt::QueuedConnection);
        return true;
    }
    if (key == Qt::Key_F1 && mods == Qt::NoModifier) {
        ReservedQueryAt(m_page, GetWordAtCaret());
        return true;
    }
    if (key == Qt::Key_F6 && mods == Qt::ControlModifier) {
        if (!PartnerFile(GetFileName()).isEmpty())
            m_actSwitch->trigger();
        return true;
    }
    if (key == Qt::Key_Slash && (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier)) {
        // Ctrl+/ moves to the next line afterwards, while with Shift the caret stays on its line.
        if (onLine && !ed->isReadOnly())
            ToggleComment(!(mods & Qt::ShiftModifier));
        return true;
    }
    // Character typed.
    const QString text = e->text();
    // Typing a closing bracket over one that was inserted automatically just steps over it.
    if ((text == QLatin1String(")") || text == QLatin1String("]")) && ed->StepOverAutoClosed(text.at(0)))
        return true;
    if (text == QLatin1String("}") && !ed->isReadOnly() && ed->StepOverBlockEnd())
        return true;
    if (ed->Settings().AutoCompleteBrackets && onLine && !ed->isReadOnly()
        && (text == QLatin1String("(") || text == QLatin1String("["))
        && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        const QString rest = ed->LineText(ed->CaretY()).mid(ed->CaretX());
        // Brackets are closed only when nothing but blanks follows the caret. After the control
        // inserts "(", the posted ")" and Left leave the caret between the two.
        if (IsBlankText(rest)) {
            ed->PostChar(text == QLatin1String("(") ? QLatin1Char(')') : QLatin1Char(']'));
            ed->Post(TEditorCommand::Left);
            ed->Post(TEditorCommand::MarkAutoClosed);
        }
    }
    return false;
}

void TFrameEditor::ToggleLineComment()
{
    if (m_editor->CaretY() < m_editor->LineCount() && !m_editor->isReadOnly())
        ToggleComment(true);
}

void TFrameEditor::ReindentText()
{
    TEditorControl* ed = m_editor;
    if (!ed->IsCLikeHighlighter() || ed->isReadOnly())
        return;
    // The caret is kept by column and line, because byte offsets change with the indentation.
    const int x = ed->CaretX();
    const int y = ed->CaretY();
    // Only indentation moves: the error marks still sit on their code.
    m_reindenting = true;
    ReindentEditor(ed, ed->Settings().IndentSize);
    m_reindenting = false;
    SetCaret(x, y);
}

void TFrameEditor::HandleEnter()
{
    TEditorControl* ed = m_editor;
    const int indent = ed->Settings().IndentSize;
    const int y = ed->CaretY();
    const int x = ed->CaretX();
    const QString line = ed->LineText(y);
    const int level = BraceLevel();
    const int total = ed->BraceLevelTotal();

    // At the end of a non-empty line with a positive BraceLevelTotal, a "}" is posted two lines
    // down. It is moved right indent*(level-1) times and marked auto-closed, and the caret goes
    // back up to the new line.
    if (x > 0 && x >= line.size() && total > 0) {
        ed->Post(TEditorCommand::LineBreak);
        ed->Post(TEditorCommand::LineStart);
        for (int i = 0; i < indent * (level - 1); ++i)
            ed->Post(TEditorCommand::Right);
        ed->PostChar(QLatin1Char('}'));
        ed->Post(TEditorCommand::Left);
        ed->Post(TEditorCommand::MarkAutoClosed);
        ed->Post(TEditorCommand::Up);
    }

    int r = y;
    // The reference line is the nearest non-blank line at or above the caret's line.
    while (r > 1 && IsBlankText(ed->LineText(r)))
        --r;
    QString ref = ed->LineText(r);
    while (!ref.isEmpty() && IsBlankChar(ref.back()))
        ref.chop(1);
    // One trailing "}" is ignored, so a line such as "if (a) {}" still counts as opening a block.
    if (ref.endsWith(QLatin1Char('}')))
        ref.chop(1);
    while (!ref.isEmpty() && IsBlankChar(ref.back()))
        ref.chop(1);
    if (ref.endsWith(QLatin1Char('{'))) {
        // Enter between "{" and "}": the "}" gets a line of its own below
        // the new one instead of the caret landing behind it.
        const QString after = line.mid(x).trimmed();
        if (after.startsWith(QLatin1Char('}'))) {
            ed->Post(TEditorCommand::LineBreak);
            ed->Post(TEditorCommand::Up);
        }
        ed->Post(TEditorCommand::LineStart);
        // The new line is indented by IndentSize times the brace level: level 2 with IndentSize 4
        // moves eight columns to the right.
        for (int i = 0; i < indent * level; ++i)
            ed->Post(TEditorCommand::Right);
    }
}

bool TFrameEditor::HandleHome()
{
    TEditorControl* ed = m_editor;
    const int y = ed->CaretY();
    const int x = ed->CaretX();
    const QString line = ed->LineText(y);
    const int f = FirstNonBlank(line);
    const bool clike = ed->IsCLikeHighlighter();
    // a is the column that the brace level asks for; outside C-like highlighting it is 0.
    const int a = clike ? BraceLevel() * ed->Settings().IndentSize : 0;
    int target = -1;
    // Home moves among column 0, the first non-blank column f and a: from column 0 it goes to f on
    // an indented line and to a otherwise.
    if (x == 0) {
        target = f;
        if (line.isEmpty() || !IsBlankChar(line.at(0)))
            target = a;
    } else if (clike) {
        // With IndentSize 4 and level 2 (a = 8) on the line "  x", the caret goes from column 5 to
        // 2 and from column 8 to 0.
        if (x == a)
            target = 0;
        else if (f + 1 < a && f != x)
            target = f;
        else if (f == 0 || f + 1 >= a)
            target = a;
    }
    // Without a target, Home is left to the control.
    if (target < 0)
        return false;
    SetCaretVirtual(y, qMax(0, target));
    return true;
}

void TFrameEditor::ToggleComment(bool moveDown)
{
    TEditorControl* ed = m_editor;
    const int y = ed->CaretY();
    const QString line = ed->LineText(y);
    const int f = FirstNonBlank(line);
    ed->beginUndoAction();
    // A "//" at the first non-blank column is removed; otherwise "//" is inserted at column 0,
    // either way as one undo step.
    if (line.mid(f, 2) == QLatin1String("//")) {
        ed->setSelection(y, f, y, f + 2);
        ed->removeSelectedText();
    } else {
        ed->insertAt(QStringLiteral("//"), y, 0);
    }
    ed->endUndoAction();
    if (moveDown)
        ed->SendScintilla(QsciScintillaBase::SCI_LINEDOWN);
}

void TFrameEditor::ReplaceWholeText(const QString& text)
{
    TEditorControl* ed = m_editor;
    const long length = ed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const char* p = reinterpret_cast<const char*>(ed->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    const QByteArray now(p, length);
    const QByteArray next = text.toUtf8();
    if (now == next)
        return;
    const int line = ed->CaretY(), column = ed->CaretX();
    // Only the differing middle is replaced, so markers and indicators outside it stay in place:
    // "abcXdef" to "abcYYdef" has head 3 and tail 3 and replaces "X" by "YY".
    const qsizetype shorter = qMin(now.size(), next.size());
    qsizetype head = 0;
    while (head < shorter && now.at(head) == next.at(head))
        ++head;
    qsizetype tail = 0;
    // The tail stops where the head ends, so the two never overlap: "aa" to "aaa" gives head 2 and
    // tail 0 and inserts one "a".
    while (tail < shorter - head && now.at(now.size() - 1 - tail) == next.at(next.size() - 1 - tail))
        ++tail;
    // Never cut a character in two.
    auto inside = [](const QByteArray& b, qsizetype i) { return i < b.size() && (uchar(b.at(i)) & 0xC0) == 0x80; };
    // A UTF-8 continuation byte (10xxxxxx) at either boundary moves it outward to the start of its
    // character.
    while (head > 0 && (inside(now, head) || inside(next, head)))
        --head;
    while (tail > 0 && (inside(now, now.size() - tail) || inside(next, next.size() - tail)))
        --tail;
    ed->SendScintilla(QsciScintillaBase::SCI_BEGINUNDOACTION);
    ed->SendScintilla(QsciScintillaBase::SCI_SETTARGETSTART, long(head));
    ed->SendScintilla(QsciScintillaBase::SCI_SETTARGETEND, long(now.size() - tail));
    ed->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, long(next.size() - head - tail),
                      next.constData() + head);
    ed->SendScintilla(QsciScintillaBase::SCI_ENDUNDOACTION);
    // The caret returns to its old line and column, which may now hold different text.
    ed->SetCaretXY(column, line);
}

void TFrameEditor::ShowDiskDifferences()
{
    // Attaching chooses the file on the left and the buffer on the right.
    if (m_tabSetMode->currentIndex() == 1)
        m_history->Attach(this);
    else
        m_tabSetMode->setCurrentIndex(1);
}
