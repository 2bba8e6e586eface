#pragma once
// ExecuteCaptured runs a console tool hidden, hands every line of its output
// (standard output and standard error together; progress lines drawn with
// CR as lines of their own) to an event and returns the tool's exit code.
// It is the synchronous face of TProcessRunner for the command line and
// tests: the calling thread stays in the call, processing the program's
// events, until the tool ends or a line or idle event aborts it. The
// window's flows await TProcessRunner::Run instead.

#include <QString>
#include <QStringList>
#include <functional>

// Setting abort stops the run: the tool gets Ctrl+C (eight Ctrl+C bytes on
// its input pipe, when it has one, else SIGINT) and is killed when it still
// runs after 500 ms.
// The line's text is reused for the next line: keep a copy, not a reference.
using TCapLineEvent = std::function<void(const QString& line, bool& abort)>;
using TCapIdleEvent = std::function<void(bool& abort)>;
// The unfinished last line, each time it has grown: a progress bar drawn
// without line ends. The finished line still arrives as a line.
using TCapPartialEvent = std::function<void(const QString& line, bool& abort)>;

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
// that ended by a signal gives 1. On CapExecStartFailed, errorString (when
// given) receives the system's reason.
int ExecuteCaptured(const QString& command, const QStringList& parameters, const QString& workDir,
                    bool injectHelper, const QString& pathPrefix, bool useStdInPipe,
                    const TCapIdleEvent& onIdle, const TCapLineEvent& onLine,
                    QString* errorString = nullptr, const TCapPartialEvent& onPartial = {});

// Whether an ExecuteCaptured call is under way (events are processed while
// a tool runs, so a command can find itself called again meanwhile).
bool ExecuteCapturedActive();

// Every program counts as a console program here; ".pif" files as DOS programs.
int GetProgramKind(const QString& path);
