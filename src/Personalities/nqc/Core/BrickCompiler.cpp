/*
 * Runs the brick tool chain for the NQC and NXC drivers. It locates the tool, runs it with its
 * output captured while the event loop keeps going, and wraps compile and transfer commands around
 * the active editor file. RunToolCode guards a single run and checks the tool and arguments;
 * Execute then starts the process and polls it until it exits, times out or is cancelled.
 * CompileActiveFileAs and DownloadProjectAs both go through RunOnActiveFile, which begins the
 * compile, clears the message list and ends everything through a scope object. A shared alive
 * flag, cleared by the destructor, lets each loop and guard notice that event processing destroyed
 * the driver and stop without touching it.
 */
#include "Personalities/nqc/Core/BrickCompiler.h"
#include "Common/CaptureProcess.h"
#include "Core/BaseClasses.h"
#include "Core/CompilerServices.h"
#include "Core/MessageLists.h"
#include "Utils/Exceptions.h"
#include "Core/IDEServices.h"
#include "Core/PageIntf.h"
#include "Core/ProjectIntf.h"
#include "Core/Prompt.h"
#include "Personalities/nqc/Core/NqcMsgHelper.h"
#include "Utils/Utils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("BrickCompiler", text);
}

} // namespace

TBrickCompiler::TBrickCompiler(TOptionList* options, const QString& toolName, const QString& objectName)
    : m_options(options), m_toolName(toolName), m_objectName(objectName)
{
}

TBrickCompiler::~TBrickCompiler()
{
    *m_alive = false;
    if (m_running) {
        try {
            // Throws while running; the exception is shown here because it must not escape a
            // destructor.
            CheckNotRunning();
        } catch (...) {
            ShowCurrentException();
        }
        // The capture object lives on Execute's stack; terminating it lets that run's loop finish.
        if (m_capture && m_capture->Running())
            m_capture->Terminate();
    }
}

QString TBrickCompiler::ToolFileName() const
{
#ifdef Q_OS_WIN
    return m_toolName + QStringLiteral(".exe");
#else
    return m_toolName;
#endif
}

void TBrickCompiler::CheckNotRunning() const
{
    if (m_running)
        throw EAssertionFailed(QStringLiteral("Can't destory object %1 while %2 is running").arg(m_objectName, m_toolName),
                               __FILE__, __LINE__);
}

IProject* TBrickCompiler::MacroProject()
{
    IIDEServices* services = IDEServices();
    // Null when there are no services or no active project.
    return services ? services->GetActiveProject().get() : nullptr;
}

QString TBrickCompiler::ExpandedPath(const TOptionList& list, const QString& name, const QString& def)
{
    QString value = list.ReadString(name, def);
    if (IIDEServices* services = IDEServices())
        value = services->ExpandMacros(value, MacroProject());
#ifndef Q_OS_WIN
    value = ToForwardSlashes(value);
#endif
    return value;
}

void TBrickCompiler::FindExecutable(const QString& directory)
{
    // Cleared first so that a failed search leaves Executable() empty, which RunToolCode reports
    // as a missing tool.
    m_executable.clear();
    if (!directory.isEmpty()) {
        const QFileInfo configured(IncludeTrailingPathDelimiter(directory) + ToolFileName());
        // The configured folder wins only if the file there exists and is executable; otherwise
        // PATH is searched.
        if (configured.isFile() && configured.isExecutable()) {
            m_executable = configured.absoluteFilePath();
            return;
        }
    }
    // findExecutable answers an empty string when no directory on PATH has the program.
    m_executable = QStandardPaths::findExecutable(ToolFileName());
}

void TBrickCompiler::Cancel()
{
    // Execute's loop also reads the flag, terminates the tool if needed and appends the
    // cancellation note.
    m_cancel = true;
    if (m_capture && m_capture->Running())
        m_capture->Terminate();
}

void TBrickCompiler::PrepareRun(const QString& workDir, const QStringList& argumentLine)
{
    // Nothing is started here; only the place and arguments of the next run are recorded.
    m_outputLines.clear();
    m_workingDirectory = workDir;
    m_argumentLine = argumentLine;
}

int TBrickCompiler::RunToolCode(const QStringList& args)
{
    // A second call during a run, for example from an event handled in Execute's loop, is refused
    // without touching the first run's state.
    if (m_running)
        return RunBusy;
    m_running = true;
    // Copied into the guard so that the guard can still read the flag after the driver is
    // destroyed.
    const std::shared_ptr<bool> alive = m_alive;
    struct Finally {
        TBrickCompiler* self;
        std::shared_ptr<bool> alive;
        ~Finally()
        {
            // Resets state on every return path, including the refusals below, but only when the
            // driver survived.
            if (*alive) {
                self->m_running = false;
                self->m_argumentLine.clear();
            }
        }
    } finally{this, alive};

    if (m_executable.isEmpty() || !QFileInfo(m_executable).isFile()) {
        ShowErrorBox(QCoreApplication::applicationName(),
                     Tr("%1 wurde nicht gefunden. Stellen Sie den BIN-Ordner ein.").arg(m_toolName));
        return RunMissing;
    }
    // The tool would read its source from standard input.
    if ((QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QLatin1Char(' ')).contains(QLatin1String(" - "))) {
        ShowErrorBox(QCoreApplication::applicationName(),
                     Tr("Minus ist in der Kommandozeile von %1 nicht erlaubt.").arg(m_toolName));
        return RunLoneMinus;
    }
    return Execute(args);
}

void TBrickCompiler::AddOutputLine(const QString& line)
{
    // Past MaxOutputLines, lines are only counted: 5001 lines keep 5000 and add one to the dropped
    // count.
    if (m_outputLines.size() < MaxOutputLines)
        m_outputLines.append(line);
    else
        ++m_droppedLines;
}

int TBrickCompiler::Execute(const QStringList& args)
{
    // Resets output and counters for each run and records the start for LastProgram, LastArguments
    // and LastWorkDir.
    m_outputLines.clear();
    m_droppedLines = 0;
    m_cancel = false;
    m_lastProgram = m_executable;
    m_lastArguments = args;
    m_lastWorkDir = m_workingDirectory;

    const std::shared_ptr<bool> alive = m_alive;
    TCaptureCmd cmd;
    cmd.NoStdIn = true;
    // Two pipes, so that a line of one stream never cuts into a line of the other.
    const auto collect = [this, alive](TCaptureCmd*, const QString& line) {
        if (*alive)
            AddOutputLine(line);
    };
    cmd.OnStdOut = collect;
    cmd.OnStdErr = collect;
    // Exposes the stack object so that Cancel and the destructor can terminate it. Release,
    // declared after cmd, clears the pointer before cmd is destroyed.
    m_capture = &cmd;
    struct Release {
        TBrickCompiler* self;
        std::shared_ptr<bool> alive;
        ~Release()
        {
            if (*alive)
                self->m_capture = nullptr;
        }
    } release{this, alive};

    if (!cmd.Start(m_executable, args, m_workingDirectory)) {
        AddOutputLine(Tr("%1 konnte nicht gestartet werden: %2").arg(m_toolName, cmd.ErrorString()));
        // The start failure goes into the output lines, and the caller gets RunNotStarted instead
        // of an exit code.
        return RunNotStarted;
    }
    QElapsedTimer clock;
    clock.start();
    bool timedOut = false;
    while (cmd.Running()) {
        // alive is checked after Poll and again after processEvents, since code run by either can
        // destroy the driver.
        cmd.Poll();
        if (!*alive)
            return RunNotStarted;
        QCoreApplication::processEvents();
        if (!*alive)
            return RunNotStarted;
        // The timeout fires once: with a limit of 3000 ms the tool is terminated on the first pass
        // after three seconds, and a limit of 0 disables it.
        if (cmd.Running() && !timedOut && m_timeoutMs > 0 && clock.elapsed() > m_timeoutMs) {
            timedOut = true;
            cmd.Terminate();
        } else if (cmd.Running() && m_cancel) {
            cmd.Terminate();
        }
    }
    // The notes are added after the run, so the kept lines can exceed MaxOutputLines by up to two.
    if (m_droppedLines > 0)
        m_outputLines.append(Tr("... %1 weitere Zeilen ausgelassen").arg(m_droppedLines));
    if (timedOut)
        m_outputLines.append(Tr("*** %1 wurde nach %2 Sekunden abgebrochen.").arg(m_toolName).arg(m_timeoutMs / 1000));
    else if (m_cancel)
        m_outputLines.append(Tr("*** %1 wurde abgebrochen.").arg(m_toolName));
    // A killed run answers RunNotStarted although the tool did start, so callers treat it as a
    // failure.
    if (timedOut || m_cancel)
        return RunNotStarted;
    return int(cmd.ExitCode());
}

// ------------------------------------------------------------ helpers

QString ActivePageFileName()
{
    IIDEServices* services = IDEServices();
    IPageManager* pages = services ? services->GetPageManager() : nullptr;
    // Only file pages count; any other kind of active page yields an empty name.
    auto* page = pages ? dynamic_cast<IFilePage*>(pages->GetActivePage()) : nullptr;
    return page ? page->GetFileName() : QString();
}

QString ActiveSourceFile(const QString& ext)
{
    IIDEServices* services = IDEServices();
    IPageManager* pages = services ? services->GetPageManager() : nullptr;
    auto* page = pages ? dynamic_cast<IFilePage*>(pages->GetActivePage()) : nullptr;
    if (!page)
        return QString();
    QString name = page->GetFileName();
    // A page with no stored name falls back to the name of its underlying file for the extension
    // check.
    if (name.isEmpty() && page->GetFile())
        name = page->GetFile()->FileName();
    // With ext .nqc, a file test.NQC passes and test.nxc gives an empty string.
    if (ExtractFileExt(name).compare(ext, Qt::CaseInsensitive) != 0)
        return QString();
    return name;
}

bool NeedsCompileFile(const QString& source, const QString& output, bool force)
{
    if (force)
        return true;
    const QFileInfo out(output);
    if (!out.exists())
        return true;
    // Equal timestamps mean no compile; only a strictly newer source triggers one.
    return QFileInfo(source).lastModified() > out.lastModified();
}

ICompilerServices* BrickCompilerServices()
{
    IIDEServices* services = IDEServices();
    return services ? services->GetCompilerServices() : nullptr;
}

void TBrickCompileScope::End()
{
    // End may be called explicitly and again from the destructor; the flag makes the second call
    // do nothing.
    if (ended)
        return;
    ended = true;
    if (progress)
        progress->HideProgress();
    if (ICompilerServices* cs = BrickCompilerServices())
        cs->EndCompile();
}

bool TBrickCompiler::RunOnActiveFile(const QString& ext, const QString& listName, const TActiveFileFn& body)
{
    // This check may use the underlying file's name; the stored name is checked again after
    // BeginCompile.
    if (m_running || ActiveSourceFile(ext).isEmpty())
        return false;
    ICompilerServices* cs = BrickCompilerServices();
    // Without compiler services the command still runs; only a refusing BeginCompile stops it.
    if (cs && !cs->BeginCompile())
        return false;
    // Created right after BeginCompile succeeds, so every later return, including an exception
    // from body, ends the compile and hides the progress window taken here.
    TBrickCompileScope scope{ProgressWindow()};
    // Saving may have given the page its name.
    const QString file = ActivePageFileName();
    // Fails if the page still has no stored name or was saved under another extension; the scope
    // still ends the compile.
    if (file.isEmpty() || ExtractFileExt(file).compare(ext, Qt::CaseInsensitive) != 0)
        return false;
    const IntfRef<IMessageList> list = CompilerMessageList(listName);
    // The list may be missing, in which case body receives null.
    if (list)
        list->Clear();
    return body(file, list.get());
}

bool TBrickCompiler::CompileActiveFileAs(const QString& ext, const QString& listName, bool build,
                                         const TCompileFn& compile, const TPostFn& post)
{
    // Copied so that the check after compile still works if compile destroyed the driver; the
    // lambda then returns without reading the output lines.
    const std::shared_ptr<bool> alive = m_alive;
    return RunOnActiveFile(ext, listName, [&](const QString& file, IMessageList* list) {
        if (IBrickProgress* p = ProgressWindow()) {
            p->ShowProgress(Tr("Kompiliere %1").arg(file));
            p->Step(0, 1);
        }
        const bool ok = compile(file, build);
        if (!*alive)
            return false;
        // post receives the output lines left by the tool runs inside compile.
        post(list, m_outputLines, file, ok);
        if (IBrickProgress* p = ProgressWindow())
            p->Step(1, 1);
        return ok;
    });
}

TBrickCompiler::TTransferResult TBrickCompiler::DownloadProjectAs(const QString& ext, const QString& listName,
                                                                  const QString& caption, const TCompileFn& compile,
                                                                  const TDownloadFn& download, const TPostFn& post)
{
    const std::shared_ptr<bool> alive = m_alive;
    TTransferResult result = TTransferResult::NotRun;
    RunOnActiveFile(ext, listName, [&](const QString& file, IMessageList* list) {
        // The project is its one active file.
        const QStringList files{file};
        const int n = files.size();
        if (IBrickProgress* p = ProgressWindow()) {
            p->ShowProgress(caption);
            // Each file counts two steps, one compile and one transfer, so with one file the bar
            // goes 0, 1, 2 out of 2.
            p->Step(0, 2 * n);
        }
        bool ok = true;
        for (int j = 0; j < n; ++j) {
            const bool compiled = compile(files.at(j), false);
            if (!*alive)
                return false;
            post(list, m_outputLines, files.at(j), compiled);
            // Every file is compiled and posted even after a failure, so each file's messages
            // appear before the command gives up.
            ok = ok && compiled;
            if (IBrickProgress* p = ProgressWindow())
                p->Step(j + 1, 2 * n);
        }
        // Nothing is transferred unless every file compiled.
        if (!ok) {
            result = TTransferResult::CompileFailed;
            return false;
        }
        for (int j = 0; j < n; ++j) {
            const bool sent = download(files.at(j));
            if (!*alive)
                return false;
            post(list, m_outputLines, files.at(j), sent);
            if (IBrickProgress* p = ProgressWindow())
                p->Step(n + j + 1, 2 * n);
            // Transfer stops at the first failed file; files after it are not sent.
            if (!sent) {
                result = TTransferResult::TransferFailed;
                return false;
            }
        }
        result = TTransferResult::Ok;
        return true;
    });
    // NotRun remains when RunOnActiveFile refused or the driver was destroyed during the command.
    return result;
}
