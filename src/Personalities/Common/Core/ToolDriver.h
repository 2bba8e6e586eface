#pragma once
// What every tool driver shares: the tool looked up in the configured folder
// and then on PATH, one run at a time (awaited by the flows, so the window
// stays alive), the output collected line by line, a time limit and
// cancelling.

#include "Process/Task.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TProcessRunner;
class TOptionList;
class IProject;

// How the last run of a driver's tool ended.
enum class TToolOutcome {
    Exited,     // the tool ran; its exit code tells the rest
    Busy,       // another run of this driver was still going
    Missing,    // the tool was found neither in its folder nor on PATH
    LoneMinus,  // an argument "-" would make the tool read standard input
    NotStarted, // the tool could not be started, was cancelled or timed out
};

class TToolDriver {
public:
    // toolName: the program's name without extension ("nqc"); objectName:
    // how the driver names itself in its assertion ("NQC-Compiler").
    TToolDriver(TOptionList* options, const QString& toolName, const QString& objectName);
    virtual ~TToolDriver();
    TToolDriver(const TToolDriver&) = delete;
    TToolDriver& operator=(const TToolDriver&) = delete;

    // The name messages use for the tool.
    const QString& ToolName() const { return m_toolName; }
    // The file name of the tool on this platform.
    QString ToolFileName() const;
    // The tool found in the configured folder or on PATH ("" when neither has it).
    const QString& Executable() const { return m_executable; }

    const QString& WorkingDirectory() const { return m_workingDirectory; }
    // The arguments of the next run; emptied after every run.
    const QStringList& ArgumentLine() const { return m_argumentLine; }
    // Output of the last run, standard output and standard error in the
    // order their lines arrived.
    const QStringList& OutputLines() const { return m_outputLines; }
    bool Running() const { return m_running; }
    TToolOutcome LastOutcome() const { return m_lastOutcome; }

    // Kills the running tool; the run then fails.
    void Cancel();
    // The last run was cancelled (until the next one starts).
    bool Cancelled() const { return m_cancel; }
    // A run taking longer is killed (0: no limit).
    void SetTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    int Timeout() const { return m_timeoutMs; }

    // The last start: program, arguments, folder.
    const QString& LastProgram() const { return m_lastProgram; }
    const QStringList& LastArguments() const { return m_lastArguments; }
    const QString& LastWorkDir() const { return m_lastWorkDir; }

    // Raises "Can't destory object <name> while <tool> is running" during a run.
    void CheckNotRunning() const;

    // The project whose folder $(PROJECT) names: the active project.
    static IProject* MacroProject();
    // An option of list with its macros expanded ("/" inside paths).
    static QString ExpandedPath(const TOptionList& list, const QString& name, const QString& def);

    // Lines kept of one run's output; the rest is counted.
    static constexpr int MaxOutputLines = 5000;

    // The exit-code form of the refusals of RunToolCode (busy and missing
    // share theirs; LastOutcome tells them apart).
    static constexpr int RunBusy = 2147483646;
    static constexpr int RunMissing = 2147483646;
    static constexpr int RunLoneMinus = 2147483645;
    static constexpr int RunNotStarted = -1;

protected:
    TOptionList& Options() const { return *m_options; }
    // Finds the tool in directory, else on PATH.
    void FindExecutable(const QString& directory);
    // The common part of every run: refuses while running, without the
    // tool and with a lone minus (each with its error box); otherwise runs
    // the tool with args and answers its exit code (RunNotStarted when it
    // could not be started). Clears the argument line in every case.
    TTask<int> RunToolCodeAsync(QStringList args);
    // The same, waited for (command line and tests).
    int RunToolCode(const QStringList& args) { return WaitHere(RunToolCodeAsync(args), int(RunNotStarted)); }
    // Runs task to its end for a synchronous caller (command line, tests),
    // processing events meanwhile. When the driver is destroyed during the
    // wait, the task is stopped there and ifDestroyed is the answer.
    template <class T>
    T WaitHere(TTask<T> task, T ifDestroyed);
    // Clears the output and sets the folder and arguments of the next run.
    void PrepareRun(const QString& workDir, const QStringList& argumentLine);

    QString m_executable;
    QString m_workingDirectory;
    QStringList m_argumentLine;
    QStringList m_outputLines;
    bool m_running = false;

private:
    TTask<int> Execute(QStringList args);
    void AddOutputLine(const QString& line);

    TOptionList* m_options;
    QString m_toolName;
    QString m_objectName;
    std::unique_ptr<TProcessRunner> m_runner;
    struct TSyncWait {
        TaskDetail::TWaitLoop* Loop;
        std::function<void()> Drop;
        bool Destroyed = false;
    };
    TSyncWait* m_syncWait = nullptr;
    bool m_cancel = false;
    int m_timeoutMs = 0;
    int m_droppedLines = 0;
    TToolOutcome m_lastOutcome = TToolOutcome::Exited;
    QString m_lastProgram;
    QStringList m_lastArguments;
    QString m_lastWorkDir;
};

template <class T>
T TToolDriver::WaitHere(TTask<T> task, T ifDestroyed)
{
    TaskDetail::TWaitLoop loop;
    TSyncWait wait{&loop, [&task] { task = TTask<T>(); }};
    TSyncWait* const outer = std::exchange(m_syncWait, &wait);
    task.Launch([&loop] { loop.Quit(); });
    loop.Exec();
    if (wait.Destroyed)
        return ifDestroyed;
    m_syncWait = outer;
    return task.Result();
}
