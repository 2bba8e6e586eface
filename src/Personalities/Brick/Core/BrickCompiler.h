#pragma once
// What the NQC and NXC drivers share: one source file as the project, and
// the progress window reached through an interface so that the drivers work
// without widgets.

#include "Core/ToolProgress.h"
#include "Personalities/Common/Core/ToolDriver.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TOptionList;
class IMessageList;
class ICompilerServices;

// The RCX and NXT drivers: one source file is the project; compile and
// transfer of the active file with the progress window.
class TBrickCompiler : public TToolDriver {
public:
    // outputExt: the compiled program's extension, with dot (".rcx").
    TBrickCompiler(TOptionList* options, const QString& toolName, const QString& objectName,
                   const QString& outputExt);

    // Reads port, executable and compiler options from the options.
    virtual void PrepareOptions() = 0;
    // Set by PrepareOptions.
    const QString& Port() const { return m_port; }
    const QStringList& CompilerOptions() const { return m_compilerOptions; }

    // The folder and arguments of compiling source, for a run elsewhere
    // (the background check); the driver's own state stays as it was.
    struct TCommand {
        QString Program;
        QStringList Arguments;
        QString WorkDir;
    };
    TCommand CompileCommand(const QString& source);

    // Compiles source into the program beside it unless that is newer (or
    // forced). True on success or when nothing had to be done.
    TTask<bool> CompileFileAsync(QString source, bool force);
    bool CompileFile(const QString& source, bool force) { return WaitHere(CompileFileAsync(source, force), false); }
    // The exit code of the last run of the tool (-1 before the first).
    int LastExitCode() const { return m_lastExitCode; }
    // Why the last transfer failed, in the user's words ("" when it did
    // not fail or nothing more is known than the tool's output).
    const QString& TransferFailureReason() const { return m_transferReason; }

    void SetProgress(IToolProgress* progress) { m_progress = progress; }
    IToolProgress* ProgressWindow() const { return m_progress; }

    // A folder searched before the configured include folders ("": none).
    void SetLeadingIncludeDir(const QString& dir) { m_leadingIncludeDir = dir; }
    const QString& LeadingIncludeDir() const { return m_leadingIncludeDir; }

protected:
    // "Programm: n Bytes" of source's compiled program in list.
    void ReportProgramSize(IMessageList* list, const QString& source) const;
    // Looks at the output of a failed transfer and the devices for its reason.
    virtual QString DiagnoseTransfer() const { return QString(); }
    // Sets folder and arguments of compiling source with the compiler options.
    virtual void PrepareCompile(const QString& source) = 0;
    // The progress of a run: it begins showing status (its cancel stops the
    // tool), the file being compiled or transferred under caption, a step.
    void ShowProgress(const QString& status);
    void ShowFile(const QString& what, const QString& fileName, const QString& caption);
    void ShowStep(int position, int maximum);
    // Runs the tool with arguments; its exit code, kept for LastExitCode,
    // or RunBusy / RunLoneMinus when it did not run.
    TTask<int> RunCompilerAsync(QStringList arguments);
    int RunCompiler(const QStringList& arguments) { return WaitHere(RunCompilerAsync(arguments), int(RunNotStarted)); }

    // "Projekt kompilieren" of the active file with extension ext: begins
    // the compile (saving), clears listName, compiles and posts the output;
    // the progress window is hidden and the compile ended in every case.
    using TCompileFn = std::function<TTask<bool>(const QString& file, bool force)>;
    using TDownloadFn = std::function<TTask<bool>(const QString& file)>;
    using TPostFn = std::function<void(IMessageList* list, const QStringList& lines, const QString& file, bool ok)>;
    TTask<bool> CompileActiveFileAs(QString ext, QString listName, bool build, TCompileFn compile, TPostFn post);
    // "Projekt übertragen": every file compiled, then, if all compiled,
    // each transferred until the first failure; the output of each step posted.
    enum class TTransferResult { NotRun, Ok, CompileFailed, TransferFailed };
    TTask<TTransferResult> DownloadProjectAs(QString ext, QString listName, QString caption, TCompileFn compile,
                                             TDownloadFn download, TPostFn post);

    // What both commands share: refuses while running or without an active
    // file with extension ext, begins the compile (saving), clears listName
    // and runs body on the file; the progress window is hidden and the
    // compile ended afterwards, also when an error passes.
    using TActiveFileFn = std::function<TTask<bool>(QString file, IMessageList* list)>;
    TTask<bool> RunOnActiveFile(QString ext, QString listName, TActiveFileFn body);

    QString m_port;
    QStringList m_compilerOptions;
    QString m_leadingIncludeDir;

private:
    IToolProgress* m_progress = nullptr;
    QString m_outputExt;
    QString m_transferReason;
    int m_lastExitCode = -1;
};

// The compiler services of the running program (none without one).
ICompilerServices* BrickCompilerServices();

// Hides the progress window and ends the compile, also when an error passes.
struct TBrickCompileScope {
    IToolProgress* progress;
    bool ended = false;
    void End();
    ~TBrickCompileScope() { End(); }
};

// The file of the active page when that is a file page whose name has the
// extension ext (with dot, any letter case); "" otherwise. A project file
// not saved yet answers its project name.
QString ActiveSourceFile(const QString& ext);
// The stored file name of the active file page ("" when none or not saved).
QString ActivePageFileName();

// True when forced, when output does not exist, or when source is newer.
bool NeedsCompileFile(const QString& source, const QString& output, bool force);
