#pragma once
// ExecuteCaptured runs a console tool hidden, hands every line of its output
// (standard output and standard error together) to an event and returns the
// tool's exit code. The calling thread stays in the call, processing the
// program's events, until the tool ends or a line or idle event aborts it.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>

// Setting abort stops the run: the tool gets eight Ctrl+C bytes on its input
// pipe (when it has one) and is killed when it still runs after 500 ms.
using TCapLineEvent = std::function<void(const QString& line, bool& abort)>;
using TCapIdleEvent = std::function<void(bool& abort)>;

enum TProgramKind : int {
    pkNotExecutable = -1,
    pkDosProgram = 0,
    pkConsoleProgram = 1,
    pkWindowedProgram = 2,
};

// Results besides the tool's own exit code.
inline constexpr int CapExecStartFailed = -1; // the tool could not be started
inline constexpr int CapExecNotRun = -2;      // nothing was run (no line event)

// command: the program (one pair of surrounding quotes is removed); a name
// without folder is looked up in pathPrefix first, then in PATH.
// pathPrefix: folders (separated by ";" or ":") put in front of PATH in the
// tool's environment only. useStdInPipe: the tool's input is a pipe kept by
// the runner; otherwise it reads from the null device.
// A tool killed by a signal gives 128 + the signal number; an aborted run
// that had to be killed gives 1. On CapExecStartFailed, errorString (when
// given) receives the system's reason.
int ExecuteCaptured(const QString& command, const QStringList& parameters, const QString& workDir,
                    bool injectHelper, const QString& pathPrefix, bool useStdInPipe,
                    const TCapIdleEvent& onIdle, const TCapLineEvent& onLine,
                    QString* errorString = nullptr);

// Whether an ExecuteCaptured call is under way (events are processed while
// a tool runs, so a command can find itself called again meanwhile).
bool ExecuteCapturedActive();

// Every program counts as a console program here; ".pif" files as DOS programs.
int GetProgramKind(const QString& path);

// The line cutting of ExecuteCaptured, without any process. A line ends at
// CR LF CR, CR LF, CR or LF (the longest that is in the text already); an
// empty line between two ends is a line too.
class TConsoleLineCutter {
public:
    using TLineFn = std::function<void(QByteArrayView line, bool& abort)>;

    void Append(const QByteArray& chunk);
    // Delivers the complete lines that are pending, in order, until abort is set.
    void Cut(const TLineFn& onLine, bool& abort);
    // What is pending without a line end.
    QByteArray TakeRest();
    bool HasRest() const { return m_start < m_pending.size(); }

private:
    QByteArray m_pending;
    qsizetype m_start = 0;   // consumed bytes at the front of m_pending
    qsizetype m_scanned = 0; // bytes after m_start known to hold no line end
};
