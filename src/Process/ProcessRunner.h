#pragma once
// TProcessRunner is the one way the program runs a console tool: started
// from an argument list (never through a shell) in a process group of its
// own, its output cut into lines by TLineCutter and handed to callbacks as
// it arrives, its end reported by a callback, a signal and to a coroutine
// that awaits Run. Nothing here waits: the event loop drives every run.

#include "Process/LineCutter.h"
#include "Process/ProcessSupport.h"
#include "Process/Task.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <coroutine>
#include <functional>
#include <memory>

class QProcess;
class QTimer;

enum class TRunOutcome {
    Exited,      // the tool ended by itself (or by a signal); ExitCode tells how
    StartFailed, // it could not be started; Error tells why
    Cancelled,   // Cancel stopped it
    TimedOut,    // it ran past TimeoutMs and was killed
};

struct TRunSpec {
    QString Program;       // a name without folder is looked up in SearchPath, then in PATH
    QStringList Arguments;
    QString WorkDir;       // "": the program's current folder
    QStringList SearchPath; // put in front of PATH, for the lookup and in the tool's environment
    QProcessEnvironment Environment; // empty: the program's own
    bool SeparateChannels = false;  // standard error apart; otherwise merged into standard output
    bool StdInPipe = false;         // otherwise the tool reads from the null device
    QByteArray StdIn;               // written right after the start (with StdInPipe)
    bool CloseStdIn = false;        // close the pipe after StdIn
    int TimeoutMs = 0;              // 0: no limit
    int CancelGraceMs = 500;        // how long Ctrl+C is given before the kill
};

struct TRunResult {
    TRunOutcome Outcome = TRunOutcome::StartFailed;
    int ExitCode = -1; // a tool ended by a signal gives 128 + its number
    bool Killed = false; // the runner had to kill the tool
    bool Crashed = false; // ended by a signal
    QString Error;     // the system's reason when the start failed
    bool Ok() const { return Outcome == TRunOutcome::Exited && ExitCode == 0; }
};

enum class TOutputChannel { Out, Err };

class TProcessRunner : public QObject {
    Q_OBJECT
public:
    // The text is reused for the next line: keep a copy, not a reference.
    using TLineHandler = std::function<void(const QString& line, TLineKind kind, TOutputChannel channel)>;
    // The unfinished last line each time it has grown (a bar drawn without line ends).
    using TPartialHandler = std::function<void(const QString& line, TOutputChannel channel)>;
    using TBytesHandler = std::function<void(const QByteArray& bytes, TOutputChannel channel)>;
    using TFinishHandler = std::function<void(const TRunResult& result)>;

    explicit TProcessRunner(QObject* parent = nullptr);
    // A tool still running is killed; no handler is called any more.
    ~TProcessRunner() override;

    TLineHandler OnLine;
    TPartialHandler OnPartial;
    TBytesHandler OnBytes;
    TFinishHandler OnFinished;

    // Starts the tool. False when it could not be started (Result tells
    // why; no handler is called). Refused while a run is going.
    bool Start(const TRunSpec& spec);
    // Start, then suspends the awaiting coroutine until the run has ended.
    // Destroying the awaiting coroutine stops the tool.
    TTask<TRunResult> Run(TRunSpec spec);
    // Stops the tool: it first gets Ctrl+C (eight Ctrl+C bytes on its input
    // pipe, or SIGINT with its process group) and the run's grace period;
    // then it is killed with its process group. No line is delivered after
    // the call. The run ends as Cancelled.
    void Cancel();
    // Kills the tool at once (the run ends as Cancelled).
    void Kill();
    // Blocks until the run has ended, without processing the program's
    // events (the runner's own handlers are called meanwhile): for short
    // queries and the synchronous façades. False when msecs passed first.
    bool WaitForFinished(int msecs);
    // Blocks until output arrives or the run ends, as WaitForFinished.
    void WaitForOutput(int msecs);
    void WriteStdIn(const QByteArray& bytes);

    bool Running() const { return m_process != nullptr; }
    qint64 ProcessId() const { return m_processId; }
    // How the last run ended.
    const TRunResult& Result() const { return m_result; }
    // The last program with its arguments, quoted for display.
    const QString& CommandLine() const { return m_commandLine; }

    // The program a spec starts: its path, or "" with the reason in *error.
    static QString Resolve(const TRunSpec& spec, QString* error);

signals:
    void Finished();

private:
    struct TAwaiter;
    void Read(TOutputChannel channel);
    void Deliver(TOutputChannel channel, QByteArrayView line, TLineKind kind);
    void Finish();
    void KillGroup();

    QProcess* m_process = nullptr;
    QTimer* m_timer;
    TRunSpec m_spec;
    TRunResult m_result;
    QString m_commandLine;
    qint64 m_processId = 0;
    bool m_cancelled = false;
    bool m_timedOut = false;
    bool m_killed = false;
    TLineCutter m_cutters[2];
    CaptureDetail::TLineDecoder m_decoder;
    QString m_text;
    QByteArray m_chunk;
    std::shared_ptr<std::coroutine_handle<>> m_waiter;
};
