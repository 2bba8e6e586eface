/*
 * Implements the run cycle shared by the tool drivers. FindExecutable fills m_executable and
 * PrepareRun sets the folder and arguments. RunToolCodeAsync turns away a busy driver, a missing
 * tool and a lone minus, then Execute hands a TRunSpec to the TProcessRunner and collects its
 * output lines. WaitHere and the destructor share m_syncWait, so a synchronous wait ends when the
 * driver is destroyed.
 */
#include "Personalities/Common/Core/ToolDriver.h"
#include "Process/ProcessRunner.h"
#include "Core/BaseClasses.h"
#include "Core/IDEServices.h"
#include "Core/ProjectIntf.h"
#include "Core/Prompt.h"
#include "Utils/Exceptions.h"
#include "Utils/Utils.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("BrickCompiler", text);
}

} // namespace

TToolDriver::TToolDriver(TOptionList* options, const QString& toolName, const QString& objectName)
    : m_options(options), m_toolName(toolName), m_objectName(objectName),
      m_runner(std::make_unique<TProcessRunner>())
{
}

TToolDriver::~TToolDriver()
{
    // CheckNotRunning throws during a run, and a destructor must not let that escape, so the
    // exception is shown instead.
    if (m_running) {
        try {
            CheckNotRunning();
        } catch (...) {
            ShowCurrentException();
        }
    }
    // A synchronous caller waiting for a run gets its answer; the run stops
    // where it waits, its tool is killed.
    if (TSyncWait* wait = std::exchange(m_syncWait, nullptr)) {
        // Destroyed tells WaitHere not to touch the driver again, Drop destroys the awaited task
        // and Quit ends its loop.
        wait->Destroyed = true;
        wait->Drop();
        wait->Loop->Quit();
    }
}

QString TToolDriver::ToolFileName() const
{
    return ToolExecutableName(m_toolName);
}

void TToolDriver::CheckNotRunning() const
{
    if (m_running)
        throw EAssertionFailed(QStringLiteral("Can't destory object %1 while %2 is running").arg(m_objectName, m_toolName),
                               __FILE__, __LINE__);
}

IProject* TToolDriver::MacroProject()
{
    IIDEServices* services = IDEServices();
    return services ? services->GetActiveProject().get() : nullptr;
}

QString TToolDriver::ExpandedPath(const TOptionList& list, const QString& name, const QString& def)
{
    QString value = list.ReadString(name, def);
    if (IIDEServices* services = IDEServices())
        value = services->ExpandMacros(value, MacroProject());
#ifndef Q_OS_WIN
    value = ToForwardSlashes(value);
#endif
    return value;
}

void TToolDriver::FindExecutable(const QString& directory)
{
    m_executable.clear();
    if (!directory.isEmpty()) {
        // For directory "/opt/nqc" without a trailing slash, this tests "/opt/nqc/" followed by
        // the tool's file name.
        const QFileInfo configured(IncludeTrailingPathDelimiter(directory) + ToolFileName());
        if (configured.isFile() && configured.isExecutable()) {
            m_executable = configured.absoluteFilePath();
            return;
        }
    }
    // findExecutable returns an empty string when PATH has no match, which RunToolCodeAsync
    // reports as missing.
    m_executable = QStandardPaths::findExecutable(ToolFileName());
}

void TToolDriver::Cancel()
{
    m_cancel = true;
    // Ctrl+C first: the compiler removes its temporary files.
    m_runner->Cancel();
}

void TToolDriver::PrepareRun(const QString& workDir, const QStringList& argumentLine)
{
    m_outputLines.clear();
    m_workingDirectory = workDir;
    m_argumentLine = argumentLine;
}

TTask<int> TToolDriver::RunToolCodeAsync(QStringList args)
{
    // Returns before the Finally guard exists, so m_running stays true and the first run keeps its
    // state.
    if (m_running) {
        m_lastOutcome = TToolOutcome::Busy;
        co_return RunBusy;
    }
    m_running = true;
    m_lastOutcome = TToolOutcome::NotStarted;
    // Also when the awaiting flow is stopped half-way.
    struct Finally {
        TToolDriver* self;
        ~Finally()
        {
            self->m_running = false;
            self->m_argumentLine.clear();
        }
    } finally{this};

    // Tested again here because the file found earlier may have gone since.
    if (m_executable.isEmpty() || !QFileInfo(m_executable).isFile()) {
        ShowErrorBox(QCoreApplication::applicationName(),
                     Tr("%1 wurde nicht gefunden. Stellen Sie den BIN-Ordner ein.").arg(m_toolName));
        m_lastOutcome = TToolOutcome::Missing;
        co_return RunMissing;
    }
    // The tool would read its source from standard input.
    if ((QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QLatin1Char(' ')).contains(QLatin1String(" - "))) {
        // The padding also catches "-" as the first or last argument: args {"-", "x"} give " - x
        // ".
        ShowErrorBox(QCoreApplication::applicationName(),
                     Tr("Minus ist in der Kommandozeile von %1 nicht erlaubt.").arg(m_toolName));
        m_lastOutcome = TToolOutcome::LoneMinus;
        co_return RunLoneMinus;
    }
    const int code = co_await Execute(std::move(args));
    // Only a run that started and was neither cancelled nor timed out counts as Exited; otherwise
    // NotStarted stays.
    if (code != RunNotStarted)
        m_lastOutcome = TToolOutcome::Exited;
    co_return code;
}

void TToolDriver::AddOutputLine(const QString& line)
{
    if (m_outputLines.size() < MaxOutputLines)
        m_outputLines.append(line);
    else
        ++m_droppedLines;
}

TTask<int> TToolDriver::Execute(QStringList args)
{
    // Per-run state is reset first, so Cancelled() and the Last* accessors describe this run.
    m_outputLines.clear();
    m_droppedLines = 0;
    m_cancel = false;
    m_lastProgram = m_executable;
    m_lastArguments = args;
    m_lastWorkDir = m_workingDirectory;

    TRunSpec spec;
    spec.Program = m_executable;
    spec.Arguments = args;
    spec.WorkDir = m_workingDirectory;
    // Two pipes, so that a line of one stream never cuts into a line of the other.
    spec.SeparateChannels = true;
    spec.TimeoutMs = m_timeoutMs;
    // A bar the tool redraws in place ends as its last drawing.
    m_runner->OnLine = [this](const QString& line, TLineKind kind, TOutputChannel) {
        if (kind == TLineKind::Line)
            AddOutputLine(line);
    };
    const TRunResult result = co_await m_runner->Run(spec);
    m_runner->OnLine = nullptr;
    if (result.Outcome == TRunOutcome::StartFailed) {
        AddOutputLine(Tr("%1 konnte nicht gestartet werden: %2").arg(m_toolName, result.Error));
        co_return RunNotStarted;
    }
    const bool timedOut = result.Outcome == TRunOutcome::TimedOut;
    if (m_droppedLines > 0)
        m_outputLines.append(Tr("... %1 weitere Zeilen ausgelassen").arg(m_droppedLines));
    if (timedOut)
        m_outputLines.append(Tr("*** %1 wurde nach %2 Sekunden abgebrochen.").arg(m_toolName).arg(m_timeoutMs / 1000));
    else if (m_cancel)
        m_outputLines.append(Tr("*** %1 wurde abgebrochen.").arg(m_toolName));
    // A timed-out or cancelled run answers RunNotStarted, whatever exit code the tool gave.
    if (timedOut || m_cancel)
        co_return RunNotStarted;
    co_return result.ExitCode;
}
