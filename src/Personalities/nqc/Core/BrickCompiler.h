#pragma once
// What the NQC and NXC drivers share: the tool looked up in the configured
// folder and then on PATH, one run at a time with the user interface kept
// alive, the output collected line by line, and the progress window reached
// through an interface so that the drivers work without widgets.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TCaptureCmd;
class TOptionList;
class IProject;
class IMessageList;
class ICompilerServices;

// The progress window of a compile or transfer. Every operation but
// ShowProgress does nothing while the window is not shown.
class IBrickProgress {
public:
    virtual ~IBrickProgress() = default;
    // Creates the window if needed (disabling the main window), shows it
    // and sets the status label.
    virtual void ShowProgress(const QString& status) = 0;
    // Caption and "Kompilieren: " with the file's name.
    virtual void Compiling(const QString& fileName, const QString& caption) = 0;
    // Caption and "Übertragen: " with the file's name.
    virtual void Transferring(const QString& fileName, const QString& caption) = 0;
    virtual void Step(int position, int maximum) = 0;
    // Re-enables the main window and destroys the window.
    virtual void HideProgress() = 0;
};

class TBrickCompiler {
public:
    // toolName: the program's name without extension ("nqc"); objectName:
    // how the driver names itself in its assertion ("NQC-Compiler").
    TBrickCompiler(TOptionList* options, const QString& toolName, const QString& objectName);
    virtual ~TBrickCompiler();
    TBrickCompiler(const TBrickCompiler&) = delete;
    TBrickCompiler& operator=(const TBrickCompiler&) = delete;

    // The name messages use for the tool.
    const QString& ToolName() const { return m_toolName; }
    // The file name of the tool on this platform.
    QString ToolFileName() const;

    // Reads port, executable and compiler options from the options.
    virtual void PrepareOptions() = 0;
    // Set by PrepareOptions.
    const QString& Port() const { return m_port; }
    const QStringList& CompilerOptions() const { return m_compilerOptions; }
    // The tool found in the configured folder or on PATH ("" when neither has it).
    const QString& Executable() const { return m_executable; }

    const QString& WorkingDirectory() const { return m_workingDirectory; }
    // The arguments of the next run; emptied after every run.
    const QStringList& ArgumentLine() const { return m_argumentLine; }
    // Output of the last run, standard output and standard error in the
    // order their lines arrived.
    const QStringList& OutputLines() const { return m_outputLines; }
    bool Running() const { return m_running; }

    void SetProgress(IBrickProgress* progress) { m_progress = progress; }
    IBrickProgress* ProgressWindow() const { return m_progress; }

    // Kills the running tool; the run then fails.
    void Cancel();
    // A run taking longer is killed (0: no limit).
    void SetTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    int Timeout() const { return m_timeoutMs; }

    // A folder searched before the configured include folders ("": none).
    void SetLeadingIncludeDir(const QString& dir) { m_leadingIncludeDir = dir; }
    const QString& LeadingIncludeDir() const { return m_leadingIncludeDir; }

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

protected:
    // "Projekt kompilieren" of the active file with extension ext: begins
    // the compile (saving), clears listName, compiles and posts the output;
    // the progress window is hidden and the compile ended in every case.
    using TCompileFn = std::function<bool(const QString& file, bool force)>;
    using TDownloadFn = std::function<bool(const QString& file)>;
    using TPostFn = std::function<void(IMessageList* list, const QStringList& lines, const QString& file, bool ok)>;
    bool CompileActiveFileAs(const QString& ext, const QString& listName, bool build, const TCompileFn& compile,
                             const TPostFn& post);
    // "Projekt übertragen": every file compiled, then, if all compiled,
    // each transferred until the first failure; the output of each step posted.
    enum class TTransferResult { NotRun, Ok, CompileFailed, TransferFailed };
    TTransferResult DownloadProjectAs(const QString& ext, const QString& listName, const QString& caption,
                                      const TCompileFn& compile, const TDownloadFn& download, const TPostFn& post);

    // What both commands share: refuses while running or without an active
    // file with extension ext, begins the compile (saving), clears listName
    // and runs body on the file; the progress window is hidden and the
    // compile ended afterwards, also when an error passes.
    using TActiveFileFn = std::function<bool(const QString& file, IMessageList* list)>;
    bool RunOnActiveFile(const QString& ext, const QString& listName, const TActiveFileFn& body);

    // Refusals of RunToolCode.
    static constexpr int RunBusy = 2147483646;
    static constexpr int RunMissing = 2147483646;
    static constexpr int RunLoneMinus = 2147483645;
    static constexpr int RunNotStarted = -1;

    TOptionList& Options() const { return *m_options; }
    // Finds the tool in directory, else on PATH.
    void FindExecutable(const QString& directory);
    // The common part of every run: refuses while running, without the
    // tool and with a lone minus (each with its error box); otherwise runs
    // the tool with args and answers its exit code (RunNotStarted when it
    // could not be started). Clears the argument line in every case.
    int RunToolCode(const QStringList& args);
    // Clears the output; shows caption and file in the progress window.
    void PrepareRun(const QString& workDir, const QStringList& argumentLine);

    QString m_port;
    QStringList m_compilerOptions;
    QString m_executable;
    QString m_workingDirectory;
    QStringList m_argumentLine;
    QStringList m_outputLines;
    QString m_leadingIncludeDir;
    bool m_running = false;
    // Cleared when the driver is destroyed, so that a run whose event
    // processing destroyed it returns without touching it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

private:
    int Execute(const QStringList& args);
    void AddOutputLine(const QString& line);

    TOptionList* m_options;
    QString m_toolName;
    QString m_objectName;
    IBrickProgress* m_progress = nullptr;
    TCaptureCmd* m_capture = nullptr;
    bool m_cancel = false;
    int m_timeoutMs = 0;
    int m_droppedLines = 0;
    QString m_lastProgram;
    QStringList m_lastArguments;
    QString m_lastWorkDir;
};

// The compiler services of the running program (none without one).
ICompilerServices* BrickCompilerServices();

// Hides the progress window and ends the compile, also when an error passes.
struct TBrickCompileScope {
    IBrickProgress* progress;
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
