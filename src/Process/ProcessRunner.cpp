/*
 * Runs one tool per Start through a QProcess in its own process group and turns its output into
 * lines. Each read chunk is cut by that channel's TLineCutter, decoded into one reused QString and
 * passed to OnLine, with the unfinished tail going to OnPartial. A single-shot timer serves as run
 * timeout and as the grace period after Ctrl+C. Finish drains the last output, flushes the
 * cutters, fills m_result, releases the QProcess and resumes a waiting coroutine through a posted
 * call. Callers either co_await Run or drive the run with WaitForOutput or WaitForFinished.
 */
#include "Process/ProcessRunner.h"
#include "Process/ProcessSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <utility>

// Suspends a coroutine until the runner's run has ended. The resumption is
// posted, so the coroutine never goes on inside a signal of the QProcess;
// a coroutine destroyed while it waits stops the tool.
struct TProcessRunner::TAwaiter {
    QPointer<TProcessRunner> runner;
    std::shared_ptr<std::coroutine_handle<>> slot;

    // No suspension when the runner is gone or has no run, so a run that ended before the co_await
    // continues at once.
    bool await_ready() const noexcept { return !runner || !runner->Running(); }
    void await_suspend(std::coroutine_handle<> h)
    {
        // The handle is shared by awaiter and runner; whoever takes it first, Finish's posted call
        // or this destructor, empties it, so the coroutine is resumed or abandoned at most once.
        slot = std::make_shared<std::coroutine_handle<>>(h);
        runner->m_waiter = slot;
    }
    void await_resume() noexcept {}
    ~TAwaiter()
    {
        // Still waiting: the coroutine is being destroyed.
        if (slot && std::exchange(*slot, {}) && runner && runner->m_waiter == slot) {
            runner->m_waiter.reset();
            runner->Kill();
        }
    }
};

TProcessRunner::TProcessRunner(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    // One timer, two roles: after Cancel it ends the grace period, otherwise it is the run's
    // TimeoutMs.
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (!m_process)
            return;
        if (m_cancelled) {
            // Ctrl+C was not enough.
            KillGroup();
            return;
        }
        // Marks the outcome as TimedOut for Finish.
        m_timedOut = true;
        KillGroup();
    });
}

TProcessRunner::~TProcessRunner()
{
    // Dropping the waiter first means no waiting coroutine is resumed by a run this destructor
    // ends.
    m_waiter.reset();
    if (QProcess* process = std::exchange(m_process, nullptr)) {
        // Disconnected so the waits below cannot call back into this half-destroyed runner.
        QObject::disconnect(process, nullptr, this, nullptr);
        if (process->state() != QProcess::NotRunning) {
            // A moment to clean up, as on Cancel, then the kill.
            if (!CaptureDetail::InterruptProcessGroup(*process) || !process->waitForFinished(qMax(0, m_spec.CancelGraceMs))) {
                CaptureDetail::KillProcessGroup(*process);
                process->waitForFinished(5000);
            }
        }
        delete process;
    }
}

QString TProcessRunner::Resolve(const TRunSpec& spec, QString* error)
{
    // The list is built only when SearchPath is given: SearchPath [/opt/t] with PATH /usr/bin:/bin
    // gives [/opt/t, /usr/bin, /bin]; PATH comes from the spec's environment, or ours when that is
    // empty.
    QStringList search = spec.SearchPath;
    if (!search.isEmpty()) {
        const QProcessEnvironment env =
            spec.Environment.isEmpty() ? QProcessEnvironment::systemEnvironment() : spec.Environment;
        search += env.value(QStringLiteral("PATH")).split(QDir::listSeparator(), Qt::SkipEmptyParts);
    }
    return CaptureDetail::ResolveStartable(CaptureDetail::StripOneQuotePair(spec.Program.trimmed()), spec.WorkDir,
                                           error, search);
}

bool TProcessRunner::Start(const TRunSpec& spec)
{
    // One run at a time: a second Start while a process is held answers false and leaves the
    // current result untouched.
    if (m_process)
        return false;
    m_spec = spec;
    m_result = TRunResult();
    m_cancelled = m_timedOut = m_killed = false;
    m_processId = 0;
    for (TLineCutter& cutter : m_cutters)
        cutter.Reset();
    // Set before resolving, so the command line is available even when the start fails.
    m_commandLine =
        CaptureDetail::DisplayCommandLine(CaptureDetail::StripOneQuotePair(spec.Program.trimmed()), spec.Arguments);
    const QString program = Resolve(spec, &m_result.Error);
    // An unresolvable program returns false with the reason already in m_result.Error.
    if (program.isEmpty())
        return false;

    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(spec.Arguments);
    if (!spec.WorkDir.isEmpty())
        process->setWorkingDirectory(spec.WorkDir);
    QProcessEnvironment env = spec.Environment;
    if (!spec.SearchPath.isEmpty()) {
        // The folders go into the tool's environment only; ours never changes.
        if (env.isEmpty())
            env = QProcessEnvironment::systemEnvironment();
        QStringList path = spec.SearchPath;
        const QString old = env.value(QStringLiteral("PATH"));
        if (!old.isEmpty())
            path << old;
        env.insert(QStringLiteral("PATH"), path.join(QDir::listSeparator()));
    }
    // An empty environment means the child inherits ours unchanged.
    if (!env.isEmpty())
        process->setProcessEnvironment(env);
    if (!spec.StdInPipe)
        process->setStandardInputFile(QProcess::nullDevice());
    // Merged mode sends standard error into the standard-output reads, so only the Out cutter sees
    // data then.
    process->setProcessChannelMode(spec.SeparateChannels ? QProcess::SeparateChannels : QProcess::MergedChannels);
    CaptureDetail::UseOwnProcessGroup(*process);
    process->start(QIODevice::ReadWrite);
    // Only the fork and exec are waited for, no event is processed.
    if (!process->waitForStarted(-1)) {
        m_result.Error = process->errorString();
        return false;
    }
    m_processId = process->processId();
    m_process = process.release();
    // Connected only after a successful start, so a failed start never reaches Read or Finish.
    connect(m_process, &QProcess::readyReadStandardOutput, this, [this] { Read(TOutputChannel::Out); });
    connect(m_process, &QProcess::readyReadStandardError, this, [this] { Read(TOutputChannel::Err); });
    connect(m_process, &QProcess::finished, this, &TProcessRunner::Finish);
    // StdIn goes into QProcess's write buffer; closing the write channel after it gives the tool
    // end of input once the data is out.
    if (spec.StdInPipe) {
        if (!spec.StdIn.isEmpty())
            m_process->write(spec.StdIn);
        if (spec.CloseStdIn)
            m_process->closeWriteChannel();
    }
    if (spec.TimeoutMs > 0)
        m_timer->start(spec.TimeoutMs);
    return true;
}

TTask<TRunResult> TProcessRunner::Run(TRunSpec spec)
{
    // A failed start returns at once with the error in the result, without suspending.
    if (!Start(spec))
        co_return m_result;
    QPointer<TProcessRunner> self(this);
    // A named awaiter: a temporary one with a destructor is not handled
    // reliably by every compiler in a co_await expression.
    TAwaiter awaiter{self, {}};
    co_await awaiter;
    // If the runner was deleted during the wait its result is gone, so a Cancelled result is built
    // here.
    co_return self ? self->m_result : TRunResult{TRunOutcome::Cancelled, -1, true, true, QString()};
}

void TProcessRunner::Cancel()
{
    // Repeated Cancel calls are ignored; Kill also sets m_cancelled, so Cancel after Kill does
    // nothing.
    if (!m_process || m_cancelled)
        return;
    m_cancelled = true;
    // With an input pipe, eight Ctrl+C bytes are written; otherwise the group gets an interrupt,
    // and when that cannot be sent it is killed at once.
    if (m_spec.StdInPipe && m_process->state() == QProcess::Running)
        m_process->write(QByteArray(8, '\x03'));
    else if (!CaptureDetail::InterruptProcessGroup(*m_process)) {
        KillGroup();
        return;
    }
    // The grace timer then kills the group if the tool still runs; starting it replaces any
    // pending timeout.
    m_timer->start(qMax(0, m_spec.CancelGraceMs));
}

void TProcessRunner::Kill()
{
    if (!m_process)
        return;
    // Marking it cancelled stops further output delivery and makes the outcome Cancelled unless a
    // timeout already fired.
    m_cancelled = true;
    KillGroup();
}

void TProcessRunner::KillGroup()
{
    // m_killed is set only when the kill call succeeded.
    m_timer->stop();
    if (m_process && CaptureDetail::KillProcessGroup(*m_process))
        m_killed = true;
}

bool TProcessRunner::WaitForFinished(int msecs)
{
    QElapsedTimer clock;
    clock.start();
    while (m_process) {
        const QPointer<QProcess> process(m_process);
        // Example: msecs 300 with 120 ms gone waits 180 more; a negative msecs waits without
        // limit.
        const qint64 left = msecs < 0 ? -1 : msecs - clock.elapsed();
        if (msecs >= 0 && left <= 0)
            return false;
        process->waitForFinished(int(left));
        // The finished signal has normally ended the run inside the wait.
        if (process && process == m_process && process->state() == QProcess::NotRunning)
            Finish();
    }
    return true;
}

void TProcessRunner::WaitForOutput(int msecs)
{
    if (!m_process)
        return;
    const QPointer<QProcess> process(m_process);
    // One wait of up to msecs for output or the end, whose signals deliver lines during the call.
    process->waitForReadyRead(msecs);
    if (process && process == m_process && process->state() == QProcess::NotRunning)
        Finish();
}

void TProcessRunner::WriteStdIn(const QByteArray& bytes)
{
    if (m_process && m_spec.StdInPipe && !bytes.isEmpty())
        m_process->write(bytes);
}

void TProcessRunner::Deliver(TOutputChannel channel, QByteArrayView line, TLineKind kind)
{
    // Decoded into the same m_text each time, which is why listeners must copy the line.
    m_decoder.DecodeInto(m_text, line);
    if (OnLine)
        OnLine(m_text, kind, channel);
}

void TProcessRunner::Read(TOutputChannel channel)
{
    // After Cancel or Kill, further output is left unread and undelivered.
    if (!m_process || m_cancelled)
        return;
    const QPointer<TProcessRunner> self(this);
    TLineCutter& cutter = m_cutters[int(channel)];
    m_process->setReadChannel(channel == TOutputChannel::Err ? QProcess::StandardError : QProcess::StandardOutput);
    // The chunk is kept until the next read: freeing it at once lets the
    // allocator hand the memory back and fault it in again.
    m_chunk = m_process->readAll();
    if (m_chunk.isEmpty())
        return;
    // OnBytes may delete or cancel the runner, so both are checked before lines are cut.
    if (OnBytes) {
        OnBytes(m_chunk, channel);
        if (!self || m_cancelled)
            return;
    }
    const bool go = cutter.Feed(m_chunk, [&](QByteArrayView line, TLineKind kind) {
        Deliver(channel, line, kind);
        // Stops the cutter when a handler deleted or cancelled the runner.
        return self && !m_cancelled;
    });
    if (!go || !self)
        return;
    // Reported only when the tail grew and is not empty, cut at a UTF-8 boundary so a character
    // split across reads is never half decoded.
    if (OnPartial && cutter.TakeChanged() && !cutter.Pending().isEmpty()) {
        const QByteArray& pending = cutter.Pending();
        m_decoder.DecodeInto(m_text, QByteArrayView(pending).first(CaptureDetail::CharBoundary(pending, pending.size())));
        OnPartial(m_text, channel);
    }
}

void TProcessRunner::Finish()
{
    // Finish can be reached from the signal, WaitForFinished or WaitForOutput; only the first call
    // while a process is held does the work.
    if (!m_process)
        return;
    const QPointer<TProcessRunner> self(this);
    m_timer->stop();
    // What the tool wrote last, and the line it left unfinished.
    Read(TOutputChannel::Out);
    if (self && m_process && m_spec.SeparateChannels)
        Read(TOutputChannel::Err);
    // A cancelled run drops the unfinished lines; otherwise each channel's pending text becomes a
    // last line.
    for (int channel = 0; self && !m_cancelled && channel < 2; ++channel)
        m_cutters[channel].Finish([&](QByteArrayView line, TLineKind kind) {
            Deliver(TOutputChannel(channel), line, kind);
            return self && !m_cancelled;
        });
    if (!self || !m_process)
        return;
    // Cleared before any callback so that a nested Finish returns at once.
    QProcess* process = std::exchange(m_process, nullptr);
    m_result.ExitCode = CaptureDetail::ChildExitCode(*process);
    m_result.Killed = m_killed;
    m_result.Crashed = process->exitStatus() == QProcess::CrashExit;
    m_result.Outcome = m_timedOut ? TRunOutcome::TimedOut
        : m_cancelled             ? TRunOutcome::Cancelled
                                  : TRunOutcome::Exited;
    m_chunk = QByteArray();
    QObject::disconnect(process, nullptr, this, nullptr);
    // Deleted later because this may run inside one of the QProcess's own signals.
    process->deleteLater();
    // The resumption is posted, so the coroutine continues from the event loop after OnFinished
    // and Finished below.
    if (std::shared_ptr<std::coroutine_handle<>> slot = std::exchange(m_waiter, {}))
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [slot] {
                if (std::coroutine_handle<> waiter = std::exchange(*slot, {}))
                    waiter.resume();
            },
            Qt::QueuedConnection);
    if (OnFinished)
        OnFinished(m_result);
    // OnFinished may delete the runner, so the signal is emitted only when it still exists.
    if (self)
        emit Finished();
}
