/*
 * Builds AVR programs for a project and, when asked, sends them to the board found on the serial
 * port. SetUpCompiler turns the project's and the personality's options and the chosen board set
 * into a configured TAvrCompiler, which CompileProject, DownloadSlaveProgram, SimulationTarget,
 * CompletionSetup and CheckPageSyntax each start from. The shared CompileAndDownload coroutine
 * runs the build under a TFlowWindow that shows progress, while a TMessageFeed posts compiler
 * lines into the "CompilerMessages" list. It then identifies the board, compares it with the
 * compiler's board and transfers the binary. A progress installed through SetFlowProgress, kept in
 * g_progress, replaces the window progress of every flow made afterwards.
 */
#include "Personalities/Avr/Core/AvrCompileAndDownload.h"
#include "Serial/Core/SerialHandOver.h"
#include "Personalities/Avr/Core/AvrPersonality.h"
#include "Personalities/Avr/Core/AvrOptionKeys.h"
#include "Personalities/Common/Core/BackgroundCheck.h"
#include "Personalities/Avr/Core/AvrCompiler.h"
#include "Personalities/Avr/Core/AvrDownloader.h"
#include "Personalities/Avr/Core/AvrOutputParser.h"
#include "Personalities/Avr/Core/AvrPorts.h"
#include "Personalities/Common/Core/StatusMessage.h"
#include "Core/CompilerServices.h"
#include "Core/EditorIntf.h"
#include "Core/IDEServices.h"
#include "Core/MessageLists.h"
#include "Core/PageIntf.h"
#include "Core/Prompt.h"
#include "Utils/Exceptions.h"
#include "Utils/Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// Uses the same translation context that TFlowWindow::Identifying passes directly.
QString Tr(const char* text)
{
    return QCoreApplication::translate("AvrCompileAndDownload", text);
}

QString AppName()
{
    return QCoreApplication::applicationName();
}

// Null by default. When set, each TFlowWindow constructed afterwards reports to it instead of the
// personality's view progress.
IToolProgress* g_progress = nullptr;

// The feed, the size report and the download error all find or create the list under this one
// name, so later steps append to the list the build filled.
const QString CompilerMessages = QStringLiteral("CompilerMessages");

// Null when there are no IDE services; every caller then skips its messages.
IMessageServices* Messages()
{
    IIDEServices* s = IDEServices();
    return s ? s->GetMessageServices() : nullptr;
}

IntfRef<IMessageList> FindMessages()
{
    IMessageServices* ms = Messages();
    return ms ? ms->FindList(CompilerMessages) : IntfRef<IMessageList>();
}

// The downloader's own reason is preferred; the general text is used only when it gave none.
QString NoBoardText(const TAvrDownloader& d)
{
    return d.ErrorText().isEmpty() ? Tr("Es ist kein Board angeschlossen oder das Board ist unbekannt.")
                                   : d.ErrorText();
}

// A path option of p: macros expanded as p's folders name them; a relative
// name is taken from the project's folder.
QString ResolvePath(TAvrPersonality* p, IProject* project, const QString& text)
{
    const QString expanded = p->Expand(text, project);
    // An empty result stays empty so SetUpCompiler can fall back to the work folder. An absolute
    // path, or no project at all, needs no base folder.
    if (expanded.isEmpty() || IsAbsolutePath(expanded) || !project)
        return expanded;
    // A project never saved has no folder: its outputs go where its work
    // folder is, the program's private temporary folder, not the shared one.
    if (project->ProjectDir().isEmpty())
        return QDir::cleanPath(IncludeTrailingPathDelimiter(PrivateTempDir()) + expanded);
    return project->ExpandPath(expanded);
}

QStringList ResolvedList(TAvrPersonality* p, IProject* project, const QString& text)
{
    QStringList result;
    // Entries are separated by semicolons and trimmed before each is resolved on its own; "inc;
    // lib" gives two paths, each taken from the project's folder.
    for (const QString& entry : SplitString(text, QLatin1Char(';'), true))
        result << ResolvePath(p, project, entry.trimmed());
    return result;
}

// Whether path is folder or lies below it (by name: the folders need not exist yet).
bool IsInsideFolder(const QString& path, const QString& folder)
{
    // Both sides are cleaned absolute names. With folder "/p", "obj" gives "/p/obj" (inside),
    // "../out" gives "/out" (outside), and "/pq" fails because the comparison adds the slash. A
    // folder of "/" contains everything.
    const QString inner = QDir::cleanPath(QDir(folder).absoluteFilePath(path));
    const QString outer = QDir::cleanPath(QDir(folder).absolutePath());
    return inner == outer || inner.startsWith(outer + QLatin1Char('/')) || outer == QLatin1String("/");
}

// Asks once per run and folder whether a project may write outside its
// folder; a run without a window answers no.
bool ConfirmOutsideFolder(IProject* project, const QString& folder)
{
    // Lives for the whole program run. The key joins the project folder and the cleaned output
    // folder with a newline, so the same folder used by another project is asked about again.
    static QSet<QString> allowed;
    const QString key = project->ProjectDir() + QLatin1Char('\n') + QDir::cleanPath(folder);
    if (allowed.contains(key))
        return true;
    const bool yes =
        Prompt().Ask(TPromptKind::Confirmation, AppName(),
                     Tr("Das Projekt \"%1\" legt seine Ausgaben im Ordner \"%2\" ab, außerhalb seines "
                        "Projektordners \"%3\". Dort Dateien anlegen und überschreiben?")
                         .arg(project->DisplayName(), QDir::toNativeSeparators(folder),
                              QDir::toNativeSeparators(project->ProjectDir())),
                     pbYes | pbNo)
        == TPromptAnswer::Yes;
    // Only a yes is remembered; after a no the next build asks again.
    if (yes)
        allowed.insert(key);
    return yes;
}

// Only the compile flow passes withStk500; the slave and LCD flows leave the STK500 folder unset.
// An empty port option falls back to DefaultSerialPort(), and the programmer defaults to "avr910".
void DownloaderSetUp(TAvrPersonality* p, TAvrDownloader& d, bool withStk500)
{
    if (withStk500)
        d.SetStk500Dir(p->Expand(QStringLiteral("$(STK500)"), nullptr));
    d.SetAvrdudeDir(p->Expand(QStringLiteral("$(AVR)/bin"), nullptr));
    const QString port = p->Options().ReadString(AvrKeys::Port, QString());
    d.SetPort(port.isEmpty() ? DefaultSerialPort() : port);
    d.SetProgrammer(p->Options().ReadString(AvrKeys::Programmer, QStringLiteral("avr910")));
}

void AddLibraries(TAvrPersonality* p, IProject* project, TAvrCompiler& compiler)
{
    // The project's libraries come first, each resolved like any path option. The personality's
    // archive is added only when the file exists.
    for (const QString& lib : project->Libraries())
        compiler.Libraries << ResolvePath(p, project, lib);
    const QString archive = p->LibraryArchive();
    if (QFileInfo::exists(archive))
        compiler.Libraries << archive;
}

// The progress of one flow (the window, or the installed progress) and its
// message list, put back in every case.
class TFlowWindow {
public:
    // The progress is chosen once, here; a later SetFlowProgress does not move a flow that already
    // exists.
    explicit TFlowWindow(TAvrPersonality* p) : m_progress(g_progress ? g_progress : p->ViewProgress()) {}
    // End is paired only with a Begin that happened, so a flow that returns before Show ends
    // nothing. An empty message list is closed, so a clean run leaves no empty window open.
    ~TFlowWindow()
    {
        if (m_begun)
            m_progress->End();
        if (const IntfRef<IMessageList> list = FindMessages(); list && list->Count() == 0)
            list->CloseWindow();
    }
    // Show passes m_cancel to Begin, so every flow here sets the handler before calling Show.
    void SetOnCancel(const std::function<void()>& cancel) { m_cancel = cancel; }
    void Show()
    {
        // Begin runs at most once per flow, however often Show is called.
        if (!m_begun) {
            m_begun = true;
            m_progress->Begin(m_cancel);
        }
    }
    void Status(const QString& text) { m_progress->Status(text); }
    void CompileProgress(int position, int maximum, const QString& text)
    {
        // The maximum is at least 1 and the position is clamped into 0..maximum. For example, (7,
        // 5) becomes (5, 5) and (3, 0) becomes (1, 1).
        m_progress->CompileProgress(qBound(0, position, qMax(1, maximum)), qMax(1, maximum));
        Status(text);
    }
    void TransferProgress(const QString& text, int percent)
    {
        // The percentage is clamped into 0..100, so 130 shows as 100.
        m_progress->TransferProgress(text, qBound(0, percent, 100));
    }
    // How long the board takes to answer is unknown: the bar only shows
    // that something goes on.
    void Identifying()
    {
        // This calls the progress directly, bypassing CompileProgress's clamp, which would turn
        // the maximum 0 into 1.
        m_progress->CompileProgress(0, 0);
        Status(QCoreApplication::translate("AvrCompileAndDownload", "Board wird erkannt..."));
    }
    // The downloader's progress and status go to the window.
    void Watch(TAvrDownloader& downloader)
    {
        // Both handlers capture this, so the flow must outlive every progress or status report the
        // downloader sends.
        downloader.SetOnProgress(
            [this](TAvrDownloader*, const QString& text, int percent) { TransferProgress(text, percent); });
        downloader.SetOnStatus([this](TAvrDownloader*, const QString& text) { Status(text); });
    }

private:
    IToolProgress* m_progress;
    bool m_begun = false;
    std::function<void()> m_cancel;
};

// The compiler's lines as items of the message list, as they arrive.
class TMessageFeed {
public:
    void Feed(const QString& line)
    {
        // Each line is parsed and any message it completes is posted at once, while the build is
        // still running.
        m_parser.Feed(line);
        Post();
    }
    void Finish()
    {
        m_parser.Finish();
        Post();
    }

private:
    // m_posted counts the messages already sent, so only the tail is posted and each message goes
    // out once. If 3 were posted and the parser now holds 5, mid(3) posts 2 and m_posted becomes
    // 5. The list is created only when the first message exists.
    void Post()
    {
        const QList<TToolMessage>& all = m_parser.Messages();
        if (m_posted >= all.size())
            return;
        if (!m_list)
            if (IMessageServices* ms = Messages())
                m_list = ms->NewList(CompilerMessages);
        PostToolMessages(m_list.get(), all.mid(m_posted));
        m_posted = all.size();
    }
    TAvrGccOutputParser m_parser;
    IntfRef<IMessageList> m_list;
    int m_posted = 0;
};

// The built program's size against the controller's memory; a program
// that does not fit is a warning the user sees before any transfer.
void ReportProgramSize(const TAvrCompiler& compiler)
{
    // An empty size line means there is nothing to report.
    const QString line = TAvrCompiler::SizeLine(compiler.ProgramFlash, compiler.ProgramRam, compiler.TargetMmcu());
    if (line.isEmpty())
        return;
    // The list the build filled is reused, or created when the build produced no messages.
    IntfRef<IMessageList> list = FindMessages();
    if (!list)
        if (IMessageServices* ms = Messages())
            list = ms->NewList(CompilerMessages);
    if (!list)
        return;
    // A program that is too large becomes a warning and the window is shown; a program that fits
    // only adds the size line as text.
    if (TAvrCompiler::TooLarge(compiler.ProgramFlash, compiler.ProgramRam, compiler.TargetMmcu())) {
        list->AddWarning(QString(), -1,
                         Tr("Das Programm passt nicht in den Speicher des %1. %2").arg(compiler.TargetMmcu(), line));
        list->ShowWindow();
    } else {
        list->AddText(line);
    }
}

void ErrorBox(const QString& text)
{
    ShowErrorBox(AppName(), text);
}

// Tells that board answers where the compiler's board was expected. With
// switchTo the box names the board set that fits and offers to change to
// it; switchTo is then that set when the user wants it.
void BoardMismatch(const TAvrCompiler& compiler, TBoard* board, TBoardSet** switchTo)
{
    // Requires compiler.BoardSet and its Board to be non-null; CompileAndDownload checks both
    // before calling.
    const QString text = Tr("Es ist ein %1 Board angeschlossen, aber das Programm wurde für ein %2 kompiliert.")
                             .arg(board->Name, compiler.BoardSet->Board()->Name);
    // The fitting set is looked up only when the caller accepts a switch, using SetForBoard's
    // order of default set, then first active set, then first inactive set.
    TBoardSet* fitting = switchTo ? compiler.BoardSet->Owner()->SetForBoard(board) : nullptr;
    if (!fitting) {
        ErrorBox(text);
        return;
    }
    const QString fix = Tr("Zu diesem Board passt das Board-Set \"%1\".").arg(fitting->Caption());
    const QList<TPromptCaption> captions{{pbYes, Tr("Board-Set wechseln und neu übertragen")},
                                         {pbCancel, Tr("Schließen")}};
    // Only Yes writes *switchTo; Close leaves the caller's value untouched (null when coming from
    // CompileProject).
    if (Prompt().AskWithCaptions(TPromptKind::Error, AppName(), text + QStringLiteral("\n\n") + fix, pbYes | pbCancel,
                                 captions)
        == TPromptAnswer::Yes)
        *switchTo = fitting;
}

// Compiles, links and converts; with download also identifies the board and
// transfers the program. Answers the build result. With switchTo, a board
// that does not fit the program may be answered by the set to build for.
TTask<bool> CompileAndDownload(TAvrPersonality* p, TAvrCompiler& compiler, bool download, QString targetName,
                               bool force, bool notify, bool* downloaded, TBoardSet** switchTo)
{
    // This is reset first, so every early return reports that nothing was downloaded.
    if (downloaded)
        *downloaded = false;
    // The flow is declared before the downloader, so it is destroyed after it, which keeps the
    // downloader's handlers pointing at a live flow.
    TFlowWindow flow(p);
    // The downloader identifies boards from the same list the compiler's set comes from; that is
    // why the pointer comparison further down is meaningful.
    TAvrDownloader downloader(compiler.BoardSet ? compiler.BoardSet->Owner() : &p->BoardSets());
    bool cancelled = false;
    // The handler captures locals of this coroutine frame by reference, and the flow holding it
    // ends together with the frame.
    flow.SetOnCancel([&] {
        cancelled = true;
        compiler.Cancel();
        downloader.Cancel();
    });
    IIDEServices* s = IDEServices();
    ICompilerServices* cs = s ? s->GetCompilerServices() : nullptr;
    // A refused BeginCompile ends the flow before any folder is made or progress is shown; no
    // EndCompile is owed.
    if (notify && cs && !cs->BeginCompile())
        co_return false;
    // Both output folders are created before the build; existing folders stay as they are.
    QDir().mkpath(compiler.ObjOutDir);
    QDir().mkpath(compiler.BinOutDir);
    flow.Show();

    TMessageFeed feed;
    compiler.OnCompileFile = [&](TAvrCompiler*, const QString& file) {
        flow.Status(Tr("Kompilieren: ") + ExtractFileName(file));
    };
    compiler.OnLink = [&](TAvrCompiler*, const QString& file) { flow.Status(Tr("Linken: ") + ExtractFileName(file)); };
    compiler.OnConvert = [&](TAvrCompiler*, const QString& file) {
        flow.Status(Tr("Konvertieren: ") + ExtractFileName(file));
    };
    compiler.OnProgress = [&](TAvrCompiler*, int position, const QString& text, int maximum) {
        flow.CompileProgress(position, maximum, text);
    };
    compiler.OnMessage = [&](TAvrCompiler*, const QString& line) { feed.Feed(line); };
    // Messages from an earlier run are cleared so they do not mix with this build's messages.
    if (const IntfRef<IMessageList> list = FindMessages())
        list->Clear();

    const bool built = co_await compiler.BuildAsync(targetName, force);
    // Lines the parser still holds are flushed whether the build succeeded or failed.
    feed.Finish();
    if (!built) {
        if (!cancelled)
            ShowErrorBox(AppName(), Tr("Es sind Fehler aufgetreten. Die Kompilierung schlug fehl."));
        else
            ShowStatusMessage(download ? Tr("Übertragung abgebrochen.") : Tr("Kompilierung abgebrochen."));
        // EndCompile is paired with the BeginCompile above on this path and after a successful
        // build.
        if (notify && cs)
            cs->EndCompile();
        co_return false;
    }
    ReportProgramSize(compiler);
    if (notify && cs)
        cs->EndCompile();
    // The answer is the build result. A cancelled flow, or one without a binary, ends here as a
    // success with nothing sent.
    if (!download || cancelled || !QFileInfo::exists(compiler.BinFileName()))
        co_return true;

    DownloaderSetUp(p, downloader, true);
    // The serial monitor lets go of the port until the flow has ended.
    const TSerialPortHandOver handOver(downloader.Port());
    flow.Watch(downloader);
    flow.Identifying();
    TBoard* board = co_await downloader.IdentifyAsync();
    if (cancelled) {
        ShowStatusMessage(Tr("Übertragung abgebrochen."));
        // Even after a cancel the answer is true, because the answer reports the build, not the
        // transfer.
        co_return true;
    }
    if (!board) {
        ErrorBox(NoBoardText(downloader));
        co_return true;
    }
    // These internal checks run only after a board has answered, since a build alone does not need
    // a board.
    if (!compiler.BoardSet)
        throw EVeltoraError(Tr("Interner Fehler: Dem %1-Compiler wurde kein BoardSet zugewiesen").arg(p->Traits().Family));
    if (!compiler.BoardSet->Board())
        throw EVeltoraError(Tr("Interner Fehler: Dem %1-Compiler wurde kein Board zugewiesen").arg(p->Traits().Family));
    // The pointers are comparable because both come from the same TBoardSetList.
    if (board != compiler.BoardSet->Board()) {
        BoardMismatch(compiler, board, switchTo);
        co_return true;
    }
    const bool sent =
        co_await downloader.DownloadAsync(compiler.BinFileName(), p->Options().ReadBool(AvrKeys::AlwaysSetFUSE, false));
    if (!sent) {
        if (cancelled) {
            ShowStatusMessage(Tr("Übertragung abgebrochen."));
            co_return true;
        }
        ErrorBox(Tr("Das Programm konnte aus folgendem Grund nicht übertragen werden:") + QStringLiteral("\n\n")
                 + downloader.ErrorText());
        // The reason is also recorded in the message list, so it remains visible after the box is
        // closed.
        IntfRef<IMessageList> list = FindMessages();
        if (!list)
            if (IMessageServices* ms = Messages())
                list = ms->NewList(CompilerMessages);
        if (list) {
            list->AddError(QString(), -1, downloader.ErrorText());
            list->ShowWindow();
        }
        co_return true;
    }
    if (downloaded)
        *downloaded = true;
    ShowStatusMessage(Tr("Übertragung beendet"));
    co_return true;
}

} // namespace

namespace AvrFlows {


// Passing null restores the window progress for flows made afterwards.
void SetFlowProgress(IToolProgress* progress)
{
    g_progress = progress;
}

QString SyntaxCheckFile()
{
    // Every syntax check writes to this same fixed file in the private temporary folder.
    return IncludeTrailingPathDelimiter(PrivateTempDir()) + QStringLiteral("rbtmp.cc");
}

QString LcdFirmwareFile(TAvrPersonality* p)
{
    return p->RootFolder() + QStringLiteral("/firmware/firmware-lcddisplay-4x20-small.bin");
}

std::unique_ptr<TAvrCompiler> SetUpCompiler(TAvrPersonality* p, IProject* project)
{
    TBoardSetList& sets = p->BoardSets();
    // The default set is passed to the constructor; the lines below replace it with the project's
    // own set when it names one.
    auto compiler = std::make_unique<TAvrCompiler>(sets.DefaultSet());
    const QString controller = project->Options().ReadString(AvrKeys::Controller, QString());
    // A project naming no set gets the default set, as activating it does.
    compiler->BoardSet = sets.FindSet(controller);
    if (!compiler->BoardSet)
        compiler->BoardSet = sets.DefaultSet();
    // The errors are checked in order: an unread sets file, then no set named, then a named set
    // that is missing. A project naming "X" that is absent, with no default set, reaches the last
    // message.
    if (!compiler->BoardSet) {
        // The cause was shown when the file was read: it is named again,
        // not a choice the user did not fail to make.
        if (p->BoardSetsUnread())
            throw EVeltoraError(Tr("Das Projekt \"%1\" kann nicht kompiliert werden, weil die Datei \"%2\" nicht "
                                   "gelesen werden konnte.")
                                    .arg(project->DisplayName(), QDir::toNativeSeparators(p->SetsFileName())));
        if (controller.isEmpty())
            throw EVeltoraError(
                Tr("Für das Projekt \"%1\" ist kein Board-Set gewählt, und die Datei \"%2\" legt kein "
                   "Standard-Set fest. Bitte wählen Sie das Board-Set in der Werkzeugleiste.")
                    .arg(project->DisplayName(), QDir::toNativeSeparators(p->SetsFileName())));
        throw EVeltoraError(Tr("Das Board-Set \"%1\" des Projekts \"%2\" ist in der Datei \"%3\" nicht vorhanden, "
                               "und sie legt kein Standard-Set fest. Bitte wählen Sie das Board-Set in der "
                               "Werkzeugleiste.")
                                .arg(controller, project->DisplayName(),
                                     QDir::toNativeSeparators(p->SetsFileName())));
    }
    // The project's include folders come before the personality's, which fixes the compiler's
    // search order.
    compiler->IncludeDirs = ResolvedList(p, project, project->Options().ReadString(AvrKeys::IncludeDirectories, QString()))
        + ResolvedList(p, project, p->Options().ReadString(AvrKeys::IncludeDirectories, QString()));
    // The compiler folder is macro-expanded only; it is not resolved against the project folder.
    compiler->CompilerDir = p->Expand(p->Options().ReadString(AvrKeys::CompilerDirectory, QString()), project);
    compiler->ObjOutDir = ResolvePath(p, project, project->Options().ReadString(AvrKeys::ObjOutDir, QString()));
    compiler->BinOutDir = ResolvePath(p, project, project->Options().ReadString(AvrKeys::BinOutDir, QString()));
    const QString dir = project->ProjectDir();
    // An unsaved project works in the private temporary folder, and empty output options fall back
    // to the work folder.
    compiler->WorkDir = dir.isEmpty() ? PrivateTempDir() : dir;
    if (compiler->ObjOutDir.isEmpty())
        compiler->ObjOutDir = compiler->WorkDir;
    if (compiler->BinOutDir.isEmpty())
        compiler->BinOutDir = compiler->WorkDir;
    // A group file from elsewhere (a pupil's, a download) must not make the
    // build create, overwrite or delete files outside the project.
    if (!dir.isEmpty())
        for (const QString& out : {compiler->ObjOutDir, compiler->BinOutDir})
            if (!IsInsideFolder(out, dir) && !ConfirmOutsideFolder(project, out))
                throw EVeltoraError(Tr("Der Ausgabeordner \"%1\" des Projekts \"%2\" liegt außerhalb des "
                                       "Projektordners \"%3\"; das Projekt wird nicht kompiliert. Wählen Sie in "
                                       "den Projektoptionen einen Ordner im Projektordner.")
                                        .arg(QDir::toNativeSeparators(out), project->DisplayName(),
                                             QDir::toNativeSeparators(dir)));
    // The defines are replaced as a whole here. A board clock of 16000000 gives
    // "F_CPU=16000000UL".
    compiler->OptimizeLevel = 2;
    // The board's clock for the libraries and for <util/delay.h>.
    compiler->Defines = QStringList{p->Traits().Define,
                                    QStringLiteral("F_CPU=%1UL").arg(compiler->BoardSet->Board()->Clock)};
    return compiler;
}

TSimulationTarget SimulationTarget(TAvrPersonality* p, IProject* project)
{
    std::unique_ptr<TAvrCompiler> compiler = SetUpCompiler(p, project);
    // The target name comes from the project's display name; the ELF file name below is derived
    // from it.
    compiler->TargetName = OutputBaseName(project->DisplayName());
    TSimulationTarget target;
    target.Elf = compiler->SimulationElfFileName();
    target.Mmcu = compiler->TargetMmcu();
    target.Frequency = compiler->BoardSet->Board()->Clock;
    QStringList files;
    compiler->BoardSet->AddSourceFiles(p->LibraryFolder(), files);
    // The library's pin table of the set: its one source of which pin is what.
    for (const QString& file : files)
        if (ExtractFileName(file).contains(QLatin1String("Pins"), Qt::CaseInsensitive)) {
            // Only the first matching file in the set's order counts, so a set listing two pin
            // tables uses the earlier one.
            target.PinsFile = file;
            break;
        }
    // Without a pin table no target is returned; the error names the set's caption.
    if (target.PinsFile.isEmpty())
        throw EVeltoraError(Tr("Das Board-Set \"%1\" nennt keine Pin-Tabelle; das virtuelle Board kennt seine Teile "
                               "nicht.")
                                .arg(compiler->BoardSet->Caption()));
    return target;
}

// The project's files the compiler translates.
static QStringList CompiledSources(IProject* project)
{
    QStringList sources;
    for (int i = 0; i < project->FileCount(); ++i) {
        const QString name = project->GetFile(i)->FileName();
        // The extension is compared in lower case, so "main.CPP" counts as a source. Headers and
        // other files are left out.
        const QString ext = ExtractFileExt(name).toLower();
        if (ext == QLatin1String(".c") || ext == QLatin1String(".cc") || ext == QLatin1String(".cpp")
            || ext == QLatin1String(".cxx"))
            sources << name;
    }
    return sources;
}

TCompletionSetup CompletionSetup(TAvrPersonality* p, IProject* project)
{
    std::unique_ptr<TAvrCompiler> compiler = SetUpCompiler(p, project);
    QStringList sources = CompiledSources(project);
    QStringList library;
    // This starts from the set's own listed sources, in the set's order.
    compiler->BoardSet->AddSourceFiles(p->LibraryFolder(), library);
    // The rest of the library's sources (built into its archive) too, so
    // that a definition leads into them.
    QStringList folders;
    // Each folder of those sources is collected once, in the order first seen.
    for (const QString& file : library)
        if (!folders.contains(ExtractFileDir(file)))
            folders << ExtractFileDir(file);
    // Sources in those folders that the set does not list are appended in name order; ".cxx" is
    // not scanned here. The exact-string check relies on AddSourceFiles giving "/" paths.
    for (const QString& folder : folders)
        for (const QString& name : QDir(folder).entryList({QStringLiteral("*.c"), QStringLiteral("*.cc"),
                                                           QStringLiteral("*.cpp")},
                                                          QDir::Files, QDir::Name))
            if (!library.contains(folder + QLatin1Char('/') + name))
                library << folder + QLatin1Char('/') + name;
    sources << library;
    TCompletionSetup setup;
    setup.Compiler = compiler->ToolPath(QStringLiteral("avr-c++"));
    for (const QString& source : sources) {
        const QStringList arguments = QStringList{setup.Compiler} + compiler->CompileArguments(source);
        // Each command names its file as an absolute path taken from the work folder, and runs in
        // the work folder.
        setup.Commands.append({QDir::cleanPath(QDir(compiler->WorkDir).absoluteFilePath(source)), compiler->WorkDir,
                               arguments});
    }
    // The flags of a file the list does not hold: those of any source, without it.
    const QStringList other = ClangdArguments(QStringList{setup.Compiler}
                                              + compiler->CompileArguments(QStringLiteral("completion.cc")));
    setup.FallbackFlags = other.mid(1, other.size() - 2);
    const QStringList pre = compiler->PreprocessorArguments();
    // "-Ifoo" carries its folder in the same argument, while "-iquote" takes the next one, which
    // ++i consumes. Relative folders are taken from the work folder.
    for (int i = 0; i < pre.size(); ++i) {
        if (pre.at(i).startsWith(QLatin1String("-I")))
            setup.HeaderFolders << QDir(compiler->WorkDir).absoluteFilePath(pre.at(i).mid(2));
        else if (pre.at(i) == QLatin1String("-iquote") && i + 1 < pre.size())
            setup.HeaderFolders << QDir(compiler->WorkDir).absoluteFilePath(pre.at(++i));
    }
    return setup;
}

TTask<bool> CompileProject(TAvrPersonality* p, IntfRef<IProject> project, bool download, bool force,
                           bool* downloaded)
{
    std::unique_ptr<TAvrCompiler> compiler = SetUpCompiler(p, project.get());
    AddLibraries(p, project.get(), *compiler);
    compiler->SourceFiles << CompiledSources(project.get());
    const QString bcc32 = p->Expand(p->Options().ReadString(AvrKeys::Bcc32Bin, QString()), project.get())
        + QStringLiteral("/bcc32.exe");
    // bcc32 is used only for a build without download, with the option on and the executable
    // present. The library sources are then left out; otherwise they follow the project's sources.
    if (!download && p->Options().ReadBool(AvrKeys::UseBcc32, false) && QFileInfo::exists(bcc32)) {
        compiler->Bcc32Exe = bcc32;
        compiler->UseBcc32 = true;
    } else {
        compiler->BoardSet->AddSourceFiles(p->LibraryFolder(), compiler->SourceFiles);
    }
    TBoardSet* switchTo = nullptr;
    // A board-set switch is offered only when downloading.
    TBoardSet** offerSwitch = download ? &switchTo : nullptr;
    const QString target = OutputBaseName(project->DisplayName());
    const bool built =
        co_await CompileAndDownload(p, *compiler, download, target, force, true, downloaded, offerSwitch);
    if (!switchTo)
        co_return built;
    // The board that answered has a set of its own: the project now builds
    // for it, as when it is chosen in the tool bar.
    compiler.reset();
    // Storing the set's name makes SetUpCompiler's FindSet pick it on the next run.
    project->Options().SetValue(AvrKeys::Controller, switchTo->Name());
    IIDEServices* s = IDEServices();
    // The tool bar's current set follows only for the active project, and only when the set
    // belongs to the personality's list; SetCurrentSet fires OnChange.
    if (s && s->GetActiveProject().get() == project.get() && switchTo->Owner() == &p->BoardSets())
        p->BoardSets().SetCurrentSet(switchTo);
    // The second run downloads without forcing a rebuild and reports into the same downloaded
    // flag. A further mismatch would ask the user again.
    const bool again = co_await CompileProject(p, project, true, false, downloaded);
    co_return again;
}

TTask<bool> DownloadSlaveProgram(TAvrPersonality* p, IntfRef<IProject> project, int slaveId)
{
    {
        // This scope releases the check downloader and its port hand-over before the build takes
        // the port for itself.
        TAvrDownloader check(&p->BoardSets());
        DownloaderSetUp(p, check, false);
        const TSerialPortHandOver handOver(check.Port());
        TBoard* board = nullptr;
        {
            // The inner scope ends this flow's progress before any box is shown.
            TFlowWindow flow(p);
            flow.SetOnCancel([&] { check.Cancel(); });
            flow.Watch(check);
            flow.Show();
            flow.Identifying();
            board = co_await check.IdentifyAsync();
        }
        if (!board) {
            // With no board found, Ignore goes on to build and download anyway; OK ends the flow.
            if (Prompt().Ask(TPromptKind::Error, AppName(), NoBoardText(check), pbOK | pbIgnore)
                != TPromptAnswer::Ignore)
                co_return false;
        } else if (!board->SlaveBoard) {
            ErrorBox(Tr("Es wurde ein %1 Board gefunden. Das Slave-Programm kann nicht auf diesen Boardtyp "
                        "übertragen werden.")
                         .arg(board->Name));
            co_return false;
        }
    }
    std::unique_ptr<TAvrCompiler> compiler = SetUpCompiler(p, project.get());
    // This replaces the defines SetUpCompiler set; slaveId 3 gives "SLAVE_ID=3".
    compiler->Defines = QStringList{p->Traits().Define, QStringLiteral("SLAVE_ID=") + QString::number(slaveId)};
    AddLibraries(p, project.get(), *compiler);
    // Objects made with SLAVE_ID must not be linked into the next program.
    compiler->ObjOutDir += QLatin1Char('/') + p->Traits().SlaveTarget;
    // The project's sources are dropped; only the set's library sources and the slave source are
    // built.
    compiler->SourceFiles.clear();
    compiler->BoardSet->AddSourceFiles(p->LibraryFolder(), compiler->SourceFiles);
    p->AddSlaveSource(compiler->SourceFiles);
    // A forced rebuild that does not notify compiler services and offers no board-set switch.
    const bool built =
        co_await CompileAndDownload(p, *compiler, true, p->Traits().SlaveTarget, true, false, nullptr, nullptr);
    co_return built;
}

TTask<void> DownloadLcdFirmware(TAvrPersonality* p)
{
    const QString file = LcdFirmwareFile(p);
    if (!QFileInfo::exists(file)) {
        ErrorBox(Tr("Die LCD-Firmware wurde nicht gefunden"));
        co_return;
    }
    TFlowWindow flow(p);
    TAvrDownloader downloader(&p->BoardSets());
    bool cancelled = false;
    flow.SetOnCancel([&] {
        cancelled = true;
        downloader.Cancel();
    });
    flow.Show();
    DownloaderSetUp(p, downloader, false);
    const TSerialPortHandOver handOver(downloader.Port());
    flow.Watch(downloader);
    flow.Identifying();
    TBoard* board = co_await downloader.IdentifyAsync();
    if (cancelled) {
        ShowStatusMessage(Tr("Übertragung abgebrochen."));
        co_return;
    }
    // The firmware expects this controller, compared ignoring case.
    const QString lcd = QStringLiteral("atmega8");
    if (!board) {
        ErrorBox(Tr("Es ist kein LCD angeschlossen."));
        co_return;
    }
    if (board->Name.compare(lcd, Qt::CaseInsensitive) != 0) {
        ErrorBox(Tr("Es ist ein %1 Board angeschlossen, aber es wird ein %2 erwartet.").arg(board->Name, lcd));
        co_return;
    }
    // The same fuse option as for programs applies to the firmware.
    const bool sent = co_await downloader.DownloadAsync(file, p->Options().ReadBool(AvrKeys::AlwaysSetFUSE, false));
    if (sent)
        ShowStatusMessage(Tr("Übertragung beendet"));
    else if (cancelled)
        ShowStatusMessage(Tr("Übertragung abgebrochen."));
    else
        ErrorBox(Tr("Die LCD-Firmware konnte aus folgendem Grund nicht übertragen werden:") + QStringLiteral("\n\n")
                 + downloader.ErrorText());
}

void CheckPageSyntax(TAvrPersonality* p, IFilePage* filePage)
{
    if (!filePage)
        return;
    // The reference holds the page for the rest of the call.
    const IntfRef<IFilePage> page(filePage);
    IIDEServices* s = IDEServices();
    IntfRef<IProject> project;
    const QString fileName = page->GetFileName();
    // The project of the page's file is preferred; a file without one falls back to the active
    // project.
    if (IFile* file = page->GetFile(); file && file->Project())
        project = file->Project();
    else if (s)
        project = s->GetActiveProject();
    TAvrPersonality* owner = TAvrPersonality::OfProject(project.get());
    // Only a project this personality serves is checked.
    if (!project || !owner || !p->ServesProject(project.get()))
        return;
    // A newer text supersedes a check still running.
    TBackgroundCheck& check = owner->SyntaxCheckRun();
    // The earlier run is cancelled even when the new text turns out to be empty.
    check.Cancel();
    const QStringList lines = TBackgroundCheck::TextToCheck(page.get());
    if (lines.isEmpty())
        return;
    std::unique_ptr<TAvrCompiler> compiler;
    try {
        // A project that cannot be set up is simply not checked.
        compiler = SetUpCompiler(owner, project.get());
    } catch (const EVeltoraError&) {
        // Compiling says why; a box at every pause in typing would be a nuisance.
        return;
    }
    const QString temp = SyntaxCheckFile();
    const QString tempDir = ExtractFileDir(temp);
    // All output goes to the temporary folder, away from the project's real outputs.
    compiler->ObjOutDir = tempDir;
    compiler->BinOutDir = tempDir;
    compiler->WorkDir = tempDir;
    // The copy lies elsewhere: headers beside the page's file must still be found.
    if (!fileName.isEmpty() && IsAbsolutePath(fileName))
        compiler->QuoteIncludeDirs << ExtractFileDir(fileName);
    const QString program = compiler->ToolPath(QStringLiteral("avr-c++"));
    // Without an executable compiler the check silently does nothing.
    if (!QFileInfo(program).isExecutable())
        return;
    const QStringList arguments = compiler->CompileArguments(temp);
    // The callback turns the compiler's output for the temporary file into error marks on the
    // page.
    check.Start(page.get(), lines,
                {program, arguments, tempDir, temp, {compiler->ObjectFileName(temp)},
                 [temp](IFilePage* p, const QStringList& output) { TAvrCompiler::AddErrorMarks(p, output, temp); }});
}

} // namespace AvrFlows
