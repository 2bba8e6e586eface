#include "Personalities/Common/Core/ToolDriver.h"
#include "Process/CaptureProcess.h"
#include "Core/BaseClasses.h"
#include "Core/IDEServices.h"
#include "Core/ProjectIntf.h"
#include "Core/Prompt.h"
#include "Utils/Exceptions.h"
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

TToolDriver::TToolDriver(TOptionList* options, const QString& toolName, const QString& objectName)
    : m_options(options), m_toolName(toolName), m_objectName(objectName)
{
}

TToolDriver::~TToolDriver()
{
    *m_alive = false;
    if (m_running) {
        try {
            CheckNotRunning();
        } catch (...) {
            ShowCurrentException();
        }
        if (m_capture && m_capture->Running())
            m_capture->Terminate();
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
        const QFileInfo configured(IncludeTrailingPathDelimiter(directory) + ToolFileName());
        if (configured.isFile() && configured.isExecutable()) {
            m_executable = configured.absoluteFilePath();
            return;
        }
    }
    m_executable = QStandardPaths::findExecutable(ToolFileName());
}

void TToolDriver::Cancel()
{
    m_cancel = true;
    if (m_capture && m_capture->Running())
        m_capture->Terminate();
}

void TToolDriver::PrepareRun(const QString& workDir, const QStringList& argumentLine)
{
    m_outputLines.clear();
    m_workingDirectory = workDir;
    m_argumentLine = argumentLine;
}

int TToolDriver::RunToolCode(const QStringList& args)
{
    if (m_running) {
        m_lastOutcome = TToolOutcome::Busy;
        return RunBusy;
    }
    m_running = true;
    m_lastOutcome = TToolOutcome::NotStarted;
    const std::shared_ptr<bool> alive = m_alive;
    struct Finally {
        TToolDriver* self;
        std::shared_ptr<bool> alive;
        ~Finally()
        {
            if (*alive) {
                self->m_running = false;
                self->m_argumentLine.clear();
            }
        }
    } finally{this, alive};

    if (m_executable.isEmpty() || !QFileInfo(m_executable).isFile()) {
        ShowErrorBox(QCoreApplication::applicationName(),
                     Tr("%1 wurde nicht gefunden. Stellen Sie den BIN-Ordner ein.").arg(m_toolName));
        m_lastOutcome = TToolOutcome::Missing;
        return RunMissing;
    }
    // The tool would read its source from standard input.
    if ((QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QLatin1Char(' ')).contains(QLatin1String(" - "))) {
        ShowErrorBox(QCoreApplication::applicationName(),
                     Tr("Minus ist in der Kommandozeile von %1 nicht erlaubt.").arg(m_toolName));
        m_lastOutcome = TToolOutcome::LoneMinus;
        return RunLoneMinus;
    }
    const int code = Execute(args);
    if (*alive && code != RunNotStarted)
        m_lastOutcome = TToolOutcome::Exited;
    return code;
}

void TToolDriver::AddOutputLine(const QString& line)
{
    if (m_outputLines.size() < MaxOutputLines)
        m_outputLines.append(line);
    else
        ++m_droppedLines;
}

int TToolDriver::Execute(const QStringList& args)
{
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
    m_capture = &cmd;
    struct Release {
        TToolDriver* self;
        std::shared_ptr<bool> alive;
        ~Release()
        {
            if (*alive)
                self->m_capture = nullptr;
        }
    } release{this, alive};

    if (!cmd.Start(m_executable, args, m_workingDirectory)) {
        AddOutputLine(Tr("%1 konnte nicht gestartet werden: %2").arg(m_toolName, cmd.ErrorString()));
        return RunNotStarted;
    }
    QElapsedTimer clock;
    clock.start();
    bool timedOut = false;
    while (cmd.Running()) {
        cmd.Poll();
        if (!*alive)
            return RunNotStarted;
        QCoreApplication::processEvents();
        if (!*alive)
            return RunNotStarted;
        if (cmd.Running() && !timedOut && m_timeoutMs > 0 && clock.elapsed() > m_timeoutMs) {
            timedOut = true;
            cmd.Terminate();
        } else if (cmd.Running() && m_cancel) {
            cmd.Terminate();
        }
    }
    if (m_droppedLines > 0)
        m_outputLines.append(Tr("... %1 weitere Zeilen ausgelassen").arg(m_droppedLines));
    if (timedOut)
        m_outputLines.append(Tr("*** %1 wurde nach %2 Sekunden abgebrochen.").arg(m_toolName).arg(m_timeoutMs / 1000));
    else if (m_cancel)
        m_outputLines.append(Tr("*** %1 wurde abgebrochen.").arg(m_toolName));
    if (timedOut || m_cancel)
        return RunNotStarted;
    return int(cmd.ExitCode());
}
