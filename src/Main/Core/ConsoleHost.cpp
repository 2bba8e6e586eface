/*
 * Stands in for the window while a build runs on the command line, keeping standard output and a
 * progress bar on a terminal's standard error from garbling each other. TConsole is the one
 * writer: each line first wipes the bar, is written and flushed, and then the bar is drawn again.
 * Message windows hold back the newest item until the next one arrives or a flush, then hand it
 * and its children to TConsoleMessages, which formats and counts them. TConsoleProgress forwards
 * tool progress to the bar. Pages read their file from disk lazily, and their editor reads its
 * text through the page.
 */
#include "Main/Core/ConsoleHost.h"
#include "Core/ProjectIntf.h"
#include "Core/TextFiles.h"
#include "Utils/Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("ConsoleHost", text);
}

// Falls back to 80 columns when the stream is not a terminal or reports 20 columns or fewer.
int TerminalWidth(FILE* f)
{
    winsize size{};
    if (ioctl(fileno(f), TIOCGWINSZ, &size) == 0 && size.ws_col > 20)
        return size.ws_col;
    return 80;
}

// The word the tools start a message with, which our kind word replaces.
QString WithoutKindWord(const QString& text)
{
    // Anchored and case-insensitive, so only a leading word is removed: "Error : x undefined"
    // becomes "x undefined", while a word later in the text stays.
    static const QRegularExpression word(QStringLiteral("^\\s*(fatal error|error|warning|note|hint)\\s*:\\s*"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = word.match(text);
    return m.hasMatch() ? text.mid(m.capturedLength()) : text;
}

QString KindWord(int kind)
{
    switch (kind) {
    case mkWarning: return Tr("Warnung");
    case mkHint: return Tr("Hinweis");
    // Every kind other than warning and hint, errors and parse errors included, gets the error
    // word.
    default: return Tr("Fehler");
    }
}

} // namespace

// ------------------------------------------------------------ TConsole

TConsole::TConsole(FILE* out, FILE* err, bool bar) : m_out(out), m_err(err), m_bar(bar && isatty(fileno(err))) {}

TConsole::~TConsole()
{
    EndProgress();
}

void TConsole::Write(FILE* f, const QString& line)
{
    // Wiping the bar first stops the line from landing behind the bar's text on the same row;
    // DrawBar then puts the bar back below the line.
    ClearBar();
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
    fflush(f);
    DrawBar();
}

void TConsole::Out(const QString& line)
{
    Write(m_out, line);
}

void TConsole::Err(const QString& line)
{
    Write(m_err, line);
}

QString TConsole::BarText(const QString& status, int position, int maximum, int width)
{
    constexpr int cells = 20;
    // The product is taken in 64 bits so a large position cannot overflow. For example, position 3
    // of 8 gives 37 %, and 37 * 20 / 100 fills 7 of the 20 cells. Maximum 0 gives 0 %, and a
    // position past the maximum is clamped to 100.
    const int percent = maximum > 0 ? qBound(0, int(qint64(position) * 100 / maximum), 100) : 0;
    const int filled = percent * cells / 100;
    QString text = QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(cells - filled, QLatin1Char('.'))
        + QStringLiteral("] ") + QStringLiteral("%1 % ").arg(percent, 3) + status;
    // Never wider than the terminal: a wrapped line could not be taken back.
    if (text.size() > width - 1)
        text = text.left(width - 1);
    return text;
}

void TConsole::Progress(const QString& status, int position, int maximum)
{
    // Without a bar nothing is stored, so m_shown stays false and Write never draws one.
    if (!m_bar)
        return;
    m_status = status;
    m_position = position;
    m_maximum = maximum;
    m_shown = true;
    DrawBar();
}

void TConsole::EndProgress()
{
    ClearBar();
    m_shown = false;
}

void TConsole::ClearBar()
{
    if (!m_bar || !m_shown)
        return;
    // The carriage return goes back to column 0 and ESC[K erases to the end of the line, leaving
    // the cursor where the next line starts.
    fputs("\r\x1b[K", m_err);
    fflush(m_err);
}

void TConsole::DrawBar()
{
    if (!m_bar || !m_shown)
        return;
    // The width is read again on every draw, so a resized terminal is followed.
    const QByteArray bytes =
        ("\r" + BarText(m_status, m_position, m_maximum, TerminalWidth(m_err))).toUtf8() + "\x1b[K";
    fwrite(bytes.constData(), 1, size_t(bytes.size()), m_err);
    fflush(m_err);
}

// ------------------------------------------------------------ messages

QString FormatMessageItem(TMessageItem* item, const QString& baseDir)
{
    // The tool's own line is preferred over the item's text.
    const QString text = item->ToolText().isEmpty() ? item->Text() : item->ToolText();
    if (item->Kind() == mkText)
        return text;
    QString place;
    QString file = ToForwardSlashes(item->FileName());
    if (!file.isEmpty()) {
        if (!IsAbsolutePath(file))
            file = QDir(baseDir.isEmpty() ? QDir::currentPath() : baseDir).absoluteFilePath(file);
        place = QDir::cleanPath(file) + QLatin1Char(':');
        if (item->Line() > 0) {
            place += QString::number(item->Line()) + QLatin1Char(':');
            if (item->ToolColumn() > 0)
                place += QString::number(item->ToolColumn()) + QLatin1Char(':');
        }
        place += QLatin1Char(' ');
    }
    return place + KindWord(item->Kind()) + QStringLiteral(": ") + WithoutKindWord(text);
}

TPromptAnswer TConsolePrompt::Ask(TPromptKind kind, const QString& title, const QString& text, unsigned buttons)
{
    Q_UNUSED(title);
    QString word;
    switch (kind) {
    case TPromptKind::Information: word = Tr("Hinweis"); break;
    case TPromptKind::Warning: word = Tr("Warnung"); break;
    case TPromptKind::Error: word = Tr("Fehler"); break;
    case TPromptKind::Confirmation: word = Tr("Frage"); break;
    }
    // Only error boxes are counted here; ErrorCount reads this count.
    if (kind == TPromptKind::Error)
        ++m_errors;
    TPromptAnswer answer = TPromptAnswer::OK;
    if (buttons & pbCancel)
        answer = TPromptAnswer::Cancel;
    else if (buttons & pbNo)
        answer = TPromptAnswer::No;
    QString line = QStringLiteral("veltora: ") + word + QStringLiteral(": ") + text.trimmed();
    // A question also prints the answer it got automatically, so the log shows what was decided.
    if (kind == TPromptKind::Confirmation)
        line += QLatin1Char(' ') + (answer == TPromptAnswer::Cancel ? Tr("(ohne Fenster: abgebrochen)")
                                                                  : Tr("(ohne Fenster: nein)"));
    m_console.Err(line);
    return answer;
}

void TConsolePrompt::ShowError(const QString& className, const QString& message)
{
    ++m_errors;
    // An empty message falls back to the class name.
    m_console.Err(QStringLiteral("veltora: ") + Tr("Fehler") + QStringLiteral(": ")
                  + (message.isEmpty() ? className : message.trimmed()));
}

class TConsoleMessageWindow : public IMessageWindow {
public:
    // Registering with the owner lets its Flush reach this window and lets its destructor detach
    // this window.
    explicit TConsoleMessageWindow(TConsoleMessages* owner) : m_owner(owner) { m_owner->m_windows.insert(this); }
    ~TConsoleMessageWindow() override
    {
        if (m_owner)
            m_owner->m_windows.remove(this);
    }

    void SetMessageList(IMessageList*) override {}
    void ShowMessages() override {}
    void HideMessages() override {}
    // An item is printed once the next one arrives (or at a flush): the
    // flows complete it (column, tool text, child lines) after adding it.
    void AddMessage(IMessageItem* item) override
    {
        Flush();
        m_last = item;
        m_lastPrinted = false;
        m_printed = 0;
    }
    void RemoveMessage(IMessageItem* item) override
    {
        // If the removed item was still held back, it is dropped without being printed.
        if (m_last.get() == item)
            m_last = nullptr;
    }
    void ClearMessages() override
    {
        Flush();
        m_last = nullptr;
    }
    void RepaintMessages() override {}
    void ReleaseWindow() override { delete this; }

    // The last item, if not printed yet, and the children added to it since.
    void Flush()
    {
        // Items that are not TMessageItem are ignored.
        auto* item = dynamic_cast<TMessageItem*>(m_last.get());
        if (!item || !m_owner)
            return;
        if (!m_lastPrinted) {
            m_lastPrinted = true;
            m_owner->Print(item);
        }
        // m_printed counts the children already printed, so repeated flushes print only children
        // added since; AddMessage resets it for the new item.
        for (; m_printed < item->Count(); ++m_printed)
            if (auto* child = dynamic_cast<TMessageItem*>(item->GetItem(m_printed).get()))
                m_owner->Print(child);
    }
    // After the owner is gone, Flush does nothing and the destructor leaves the freed set alone.
    void Detach() { m_owner = nullptr; }

private:
    TConsoleMessages* m_owner;
    IntfRef<IMessageItem> m_last;
    bool m_lastPrinted = false;
    int m_printed = 0;
};

TConsoleMessages::~TConsoleMessages()
{
    // Windows can outlive the owner, so each is cut loose here.
    for (TConsoleMessageWindow* w : std::as_const(m_windows))
        w->Detach();
}

IMessageWindow* TConsoleMessages::NewWindow()
{
    return new TConsoleMessageWindow(this);
}

void TConsoleMessages::Flush()
{
    for (TConsoleMessageWindow* w : std::as_const(m_windows))
        w->Flush();
}

void TConsoleMessages::Print(TMessageItem* item)
{
    // Only errors and parse errors count; warnings, hints and text do not.
    if (item->Kind() == mkError || item->Kind() == mkParseError)
        ++m_errors;
    m_console.Out(FormatMessageItem(item, m_baseDir));
}

// ------------------------------------------------------------ progress

void TConsoleProgress::Draw()
{
    m_console.Progress(m_status, m_position, m_maximum);
}

void TConsoleProgress::Begin(const std::function<void()>& cancel)
{
    m_cancel = cancel;
    // Position and maximum are reset, so the bar starts at 0 % until the tool reports a figure.
    m_status = Tr("Initialisieren...");
    m_position = 0;
    m_maximum = 0;
    Draw();
}

void TConsoleProgress::Status(const QString& text)
{
    m_status = text;
    Draw();
}

void TConsoleProgress::CompileProgress(int position, int maximum)
{
    m_position = position;
    m_maximum = maximum;
    Draw();
}

void TConsoleProgress::TransferProgress(const QString& text, int percent)
{
    // The percent becomes a position out of 100, so the bar shows it unchanged.
    m_status = Tr("Übertragen: ") + text;
    CompileProgress(percent, 100);
}

void TConsoleProgress::End()
{
    // Dropping the callback makes a Cancel after the end do nothing.
    m_cancel = nullptr;
    m_console.EndProgress();
}

void TConsoleProgress::Cancel()
{
    if (m_cancel)
        m_cancel();
}

// ------------------------------------------------------------ pages

TConsoleFilePage::TConsoleFilePage(IPageManager* manager, const QString& fileName, IFile* file)
    : m_manager(manager), m_fileName(fileName), m_file(file), m_editor([this] { return GetLines(); })
{
}

int TConsoleFilePage::Unref()
{
    // The page deletes itself when the count reaches zero.
    const int count = --m_refCount;
    if (count == 0)
        delete this;
    return count;
}

QString TConsoleFilePage::GetCaption()
{
    return ExtractFileName(GetFileName());
}

QString TConsoleFilePage::GetFileName()
{
    // A project file's page has no name of its own and follows the file's current name.
    if (m_fileName.isEmpty() && m_file)
        return m_file->FileName();
    return m_fileName;
}

QStringList TConsoleFilePage::GetLines()
{
    // Read only on first use; later calls return the same lines even if the file changes on disk.
    if (!m_read) {
        LoadFromFile(GetFileName());
        m_read = true;
    }
    return m_lines;
}

void TConsoleFilePage::LoadFromFile(const QString& fileName)
{
    m_read = true;
    m_lines.clear();
    // A missing path or a non-regular file leaves the page with no lines.
    if (!QFileInfo(fileName).isFile())
        return;
    const QString text = ReadTextFile(fileName, nullptr);
    // Any of CRLF, LF or CR ends a line. For example, "a\nb\n" splits into "a", "b", "" and ends
    // with two lines, and an empty file ends with none.
    m_lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // A final line break adds no line.
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
}

IntfRef<IFilePage> TConsolePageManager::OpenFile(const QString& fileName)
{
    // An already open page is reused and made active rather than opened twice.
    if (IntfRef<IFilePage> found = FindFile(fileName)) {
        m_active = found;
        return found;
    }
    // The page keeps the absolute path, so a later look-up by a relative name that SameFileName
    // does not match opens a second page.
    IntfRef<IFilePage> page(new TConsoleFilePage(this, QFileInfo(fileName).absoluteFilePath(), nullptr));
    m_pages.append(page);
    m_active = page;
    return page;
}

IntfRef<IFilePage> TConsolePageManager::OpenProjectFile(IFile* file)
{
    if (!file)
        return {};
    if (IntfRef<IFilePage> found = FindProjectFile(file)) {
        m_active = found;
        return found;
    }
    IntfRef<IFilePage> page(new TConsoleFilePage(this, QString(), file));
    m_pages.append(page);
    m_active = page;
    return page;
}

IntfRef<IFilePage> TConsolePageManager::FindFile(const QString& fileName)
{
    for (const IntfRef<IFilePage>& page : std::as_const(m_pages))
        if (SameFileName(page->GetFileName(), fileName))
            return page;
    return {};
}

IntfRef<IFilePage> TConsolePageManager::FindProjectFile(IFile* file)
{
    for (const IntfRef<IFilePage>& page : std::as_const(m_pages))
        if (page->GetFile() == file)
            return page;
    return {};
}

void TConsolePageManager::OpenFiles(const QStringList& fileNames)
{
    for (const QString& name : fileNames)
        OpenFile(name);
}

void TConsolePageManager::Clear()
{
    // The active page is released before the list is emptied.
    m_active = nullptr;
    m_pages.clear();
}
