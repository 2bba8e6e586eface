/*
 * TPipe wraps one standard channel of a QProcess and points the process's single read channel at
 * its own before each read. TCaptureCmd builds a TRunSpec from its settings, starts a
 * TProcessRunner and routes the runner's line, partial and byte callbacks into its Do* virtuals,
 * string lists and streams. Start must come first: Poll, WaitFor, Terminate and WriteStdIn need a
 * running tool, and CheckRunning throws otherwise. Each Poll runs DoIdle and then waits for
 * output. The runner's end reaches Finish, which stores the exit code and fires OnTerminate, and
 * the shared m_alive flag lets a poll notice that a handler destroyed the object.
 */
#include "Process/CaptureProcess.h"
#include "Process/ProcessRunner.h"

#include <QIODevice>

// -------------------------------------------------------------------- TPipe

TPipe::TPipe(QProcess* process, TPipeKind kind) : m_process(process), m_kind(kind)
{
    // Inside the constructor this reaches TPipe's own Open and InitSecurity, never a subclass
    // override; a null process throws from here.
    Open();
}

TPipe::~TPipe()
{
    // Exceptions are caught so that none leaves the destructor.
    try {
        Close();
    } catch (...) {
    }
}

QProcess::ProcessChannel TPipe::Channel() const
{
    return m_kind == pkStdErr ? QProcess::StandardError : QProcess::StandardOutput;
}

void TPipe::Open()
{
    // Opening twice throws; the two flags only record which ends may still be used.
    if (m_readOpen && m_writeOpen)
        throw ECaptureError(QStringLiteral("Pipe allready open"));
    InitSecurity();
    if (!m_process)
        throw ECaptureError(QStringLiteral("Error opening pipe"));
    // The child holds the other end of each pipe.
    m_readOpen = m_writeOpen = true;
}

void TPipe::CloseRead()
{
    if (!m_readOpen)
        return;
    m_readOpen = false;
    // An input pipe has no read side in the QProcess, so only the flag changes for it.
    if (m_kind != pkStdIn && m_process)
        m_process->closeReadChannel(Channel());
}

void TPipe::CloseWrite()
{
    if (!m_writeOpen)
        return;
    m_writeOpen = false;
    // Output pipes have no write side to close, so only the flag changes for them.
    if (m_kind == pkStdIn && m_process)
        m_process->closeWriteChannel();
}

void TPipe::Close()
{
    CloseWrite();
    CloseRead();
}

qint64 TPipe::Available() const
{
    if (m_kind == pkStdIn || !m_readOpen || !m_process)
        return 0;
    // QProcess reads from one channel at a time, so the current one is saved and restored around
    // the count.
    const QProcess::ProcessChannel current = m_process->readChannel();
    m_process->setReadChannel(Channel());
    const qint64 n = m_process->bytesAvailable();
    m_process->setReadChannel(current);
    return n;
}

bool TPipe::Peek(char* buffer, qint64 size, qint64* bytesLeftInMessage, qint64* bytesCopied)
{
    if (m_kind == pkStdIn || !m_readOpen || !m_process)
        return false;
    // Unlike Available, the read channel stays switched to this pipe afterwards.
    m_process->setReadChannel(Channel());
    const qint64 n = m_process->peek(buffer, size);
    if (bytesCopied)
        *bytesCopied = qMax<qint64>(0, n);
    if (bytesLeftInMessage)
        *bytesLeftInMessage = qMax<qint64>(0, m_process->bytesAvailable() - qMax<qint64>(0, n));
    return n >= 0;
}

bool TPipe::Read(char* buffer, qint64 count, qint64* bytesRead)
{
    if (m_kind == pkStdIn || !m_readOpen || !m_process)
        return false;
    m_process->setReadChannel(Channel());
    const qint64 n = m_process->read(buffer, count);
    if (bytesRead)
        *bytesRead = qMax<qint64>(0, n);
    return n >= 0;
}

QByteArray TPipe::ReadAll()
{
    if (m_kind == pkStdIn || !m_readOpen || !m_process)
        return QByteArray();
    m_process->setReadChannel(Channel());
    return m_process->readAll();
}

bool TPipe::Write(const char* buffer, qint64 count, qint64* bytesWritten)
{
    if (m_kind != pkStdIn || !m_writeOpen || !m_process)
        return false;
    const qint64 n = m_process->write(buffer, count);
    if (bytesWritten)
        *bytesWritten = qMax<qint64>(0, n);
    // True only when every byte was accepted; a shorter write still reports its count.
    return n == count;
}

// -------------------------------------------------------------- TCaptureCmd

TCaptureCmd::TCaptureCmd() = default;

// Clearing the flag first tells a Poll or WaitFor further up the stack, whose handler destroyed
// this object, to stop touching it.
TCaptureCmd::~TCaptureCmd()
{
    *m_alive = false;
    // The runner kills a child still running.
    m_runner.reset();
}

void TCaptureCmd::CheckRunning(bool expected)
{
    if (m_running == expected)
        return;
    if (expected)
        throw ECaptureError(QStringLiteral("No process running."));
    throw ECaptureError(QStringLiteral("Process still running."));
}

bool TCaptureCmd::StartCmd(const QString& program, const QStringList& parameters, const QString& workDir)
{
    return Start(program, parameters, workDir);
}

bool TCaptureCmd::Execute(const QString& program, const QStringList& arguments, const QString& workDir)
{
    const bool started = Start(program, arguments, workDir);
    if (started)
        WaitFor();
    return started;
}

bool TCaptureCmd::Start(const QString& program, const QStringList& arguments, const QString& workDir)
{
    // A second Start while a tool runs throws; every result field is reset so nothing from the
    // last run leaks into this one.
    CheckRunning(false);
    m_exitCode = 0;
    m_aborted = false;
    m_terminated = false;
    m_processId = 0;
    m_errorString.clear();
    m_hasCurrentLine = false;
    m_stdOutPartial = false;
    m_stdErrPartial = false;

    TRunSpec spec;
    spec.Program = program;
    spec.Arguments = arguments;
    spec.WorkDir = workDir;
    spec.Environment = Environment;
    // Standard error is kept apart only when something consumes it; otherwise it is merged into
    // the standard-output lines.
    spec.SeparateChannels = StdErrLines || OnStdErr || StdErrStream;
    spec.StdInPipe = !NoStdIn;
    spec.StdIn = StdInText.toLocal8Bit();
    spec.CloseStdIn = CloseStdIn;

    m_runner = std::make_unique<TProcessRunner>();
    TProcessRunner& runner = *m_runner;
    runner.OnLine = [this](const QString& line, TLineKind kind, TOutputChannel channel) {
        Deliver(channel, line, kind);
    };
    runner.OnPartial = [this](const QString& line, TOutputChannel channel) { DeliverPartial(channel, line); };
    // Raw bytes are forwarded only when a stream is set; the channel picks the stream, and a null
    // one drops the bytes.
    if (StdOutStream || StdErrStream)
        runner.OnBytes = [this](const QByteArray& bytes, TOutputChannel channel) {
            if (QIODevice* stream = channel == TOutputChannel::Err ? StdErrStream : StdOutStream)
                stream->write(bytes);
        };
    runner.OnFinished = [this](const TRunResult&) { Finish(); };
    const bool started = runner.Start(spec);
    m_commandLine = runner.CommandLine();
    // A failed start still fires OnTerminate, with ErrorString holding the reason and Running
    // false.
    if (!started) {
        m_errorString = runner.Result().Error;
        DoTerminate();
        return false;
    }
    m_processId = runner.ProcessId();
    m_running = true;
    // One poll right away, so DoIdle runs and early output is collected before the caller's first
    // poll.
    Poll();
    return true;
}

void TCaptureCmd::Poll()
{
    if (!m_running || !m_runner)
        return;
    // Kept as a local copy because DoIdle may destroy this object; the copy outlives it.
    const std::shared_ptr<bool> alive = m_alive;
    DoIdle();
    if (!*alive || !m_running)
        return;
    // On application shutdown the tool is killed once, and the wait grows to 5000 ms so its end
    // can be seen.
    if (ApplicationShuttingDown() && !m_aborted) {
        m_aborted = true;
        m_runner->Kill();
    }
    m_runner->WaitForOutput(m_aborted ? 5000 : WaitTimeout);
}

quint32 TCaptureCmd::WaitFor()
{
    const std::shared_ptr<bool> alive = m_alive;
    while (*alive && m_running)
        Poll();
    // 0xFFFFFFFF when the object was destroyed during the wait, since its exit code is gone then.
    return *alive ? m_exitCode : 0xFFFFFFFFu;
}

bool TCaptureCmd::Terminate()
{
    CheckRunning(true);
    m_aborted = true;
    // A child that has ended already keeps its own exit code.
    const bool wasRunning = m_runner->Running();
    m_runner->Kill();
    // True only when the runner reported a run both before and after Kill; Finish then replaces
    // the exit code with 0xFFFFFFFF.
    const bool killed = wasRunning && m_runner->Running();
    m_terminated = m_terminated || killed;
    return killed;
}

void TCaptureCmd::WriteStdIn(const QString& text)
{
    CheckRunning(true);
    VASSERT_MSG(!NoStdIn && !CloseStdIn, "No StdIn defined. Set NoStdIn to FALSE");
    m_runner->WriteStdIn(text.toLocal8Bit());
}

void TCaptureCmd::Deliver(TOutputChannel channel, const QString& line, TLineKind kind)
{
    // Progress lines, ended by a lone CR, are redrawn in place, so they take the partial-line
    // path.
    if (kind == TLineKind::Progress) {
        DeliverPartial(channel, line);
        return;
    }
    m_currentLine = line;
    // CurrentLine answers this line only while the handlers run; it is cleared right after.
    m_hasCurrentLine = true;
    if (channel == TOutputChannel::Err)
        DoStdErr(line);
    else
        DoStdOut(line);
    m_hasCurrentLine = false;
}

void TCaptureCmd::DeliverPartial(TOutputChannel channel, const QString& line)
{
    // Not cleared after the handler, so CurrentLine keeps showing the partial line until the next
    // full line ends.
    m_currentLine = line;
    m_hasCurrentLine = true;
    if (channel == TOutputChannel::Err)
        DoStdErrPartial(line);
    else
        DoStdOutPartial(line);
}

void TCaptureCmd::PutLine(QStringList* list, bool& partialFlag, const QString& line)
{
    if (!list)
        return;
    // A partial line already in the list is overwritten. Example: partial "40%" is appended,
    // partial "60%" replaces it, and the finished "done" replaces that and clears the flag.
    if (partialFlag && !list->isEmpty())
        list->last() = line;
    else
        list->append(line);
}

void TCaptureCmd::DoStdOut(const QString& line)
{
    PutLine(StdOutLines, m_stdOutPartial, line);
    // Cleared after PutLine, so the next line is appended rather than replacing this finished one.
    m_stdOutPartial = false;
    if (OnStdOut)
        OnStdOut(this, line);
}

void TCaptureCmd::DoStdErr(const QString& line)
{
    PutLine(StdErrLines, m_stdErrPartial, line);
    m_stdErrPartial = false;
    if (OnStdErr)
        OnStdErr(this, line);
}

void TCaptureCmd::DoStdOutPartial(const QString& line)
{
    PutLine(StdOutLines, m_stdOutPartial, line);
    // Set after PutLine: the first partial is appended, later ones replace it.
    m_stdOutPartial = true;
    if (OnPartialLine)
        OnPartialLine(this, line);
}

void TCaptureCmd::DoStdErrPartial(const QString& line)
{
    PutLine(StdErrLines, m_stdErrPartial, line);
    m_stdErrPartial = true;
    if (OnPartialLine)
        OnPartialLine(this, line);
}

void TCaptureCmd::DoTerminate()
{
    if (OnTerminate)
        OnTerminate(this);
}

void TCaptureCmd::Finish()
{
    const TRunResult& result = m_runner->Result();
    // A run killed through Terminate reports 0xFFFFFFFF instead of the tool's code.
    if (m_terminated)
        m_exitCode = 0xFFFFFFFFu;
    else
        m_exitCode = quint32(result.ExitCode);
    // Running is already false when OnTerminate fires, and WaitFor's loop ends after this poll.
    m_running = false;
    m_processId = 0;
    DoTerminate();
}
