#pragma once
// The driver of nqc for the RCX: command lines for compiling a file and for
// transferring a program or a firmware, and the three procedures built on
// them (compile the active file, transfer the project, initialise the RCX).

#include "Personalities/Brick/Core/BrickCompiler.h"

class TNQCc : public TBrickCompiler {
public:
    // options: the personality's options, read afresh before every run.
    explicit TNQCc(TOptionList* options);
    ~TNQCc() override;

    // Port, target, executable and compiler options from the options.
    void PrepareOptions() override;
    // "" or the compiler target ("-T" option).
    const QString& Target() const { return m_target; }

    static constexpr const char* OutputExt = ".rcx";
    static QString OutputFileName(const QString& source);
    static bool NeedsCompile(const QString& source, bool force);
    // Rewrites the argument line: the common options, the compiler options
    // when asked for, then the previous argument line.
    void BuildArguments(bool withCompilerOptions);

    void PrepareCompile(const QString& source) override;
    QString DiagnoseTransfer() const override;
    // Transfers the compiled output of source; programNumber 0: none.
    TTask<bool> DownloadFileAsync(QString source, int programNumber);
    bool DownloadFile(const QString& source, int programNumber)
    {
        return WaitHere(DownloadFileAsync(source, programNumber), false);
    }
    TTask<bool> DownloadFirmwareAsync(QString firmware, bool fast);
    bool DownloadFirmware(const QString& firmware, bool fast) { return WaitHere(DownloadFirmwareAsync(firmware, fast), false); }
    // Runs the tool with arguments; true when it succeeded.
    TTask<bool> RunToolAsync(QStringList arguments) { co_return co_await RunCompilerAsync(std::move(arguments)) == 0; }
    bool RunTool(const QStringList& arguments) { return RunCompiler(arguments) == 0; }
    bool LastResult() const { return LastExitCode() == 0; }

    // "Projekt kompilieren"/"Projekt erzeugen" on the active .nqc file.
    TTask<bool> CompileActiveFileAsync(bool build);
    bool CompileActiveFile(bool build) { return WaitHere(CompileActiveFileAsync(build), false); }
    // Compiles and transfers the active .nqc file.
    TTask<bool> DownloadProjectAsync();
    bool DownloadProject() { return WaitHere(DownloadProjectAsync(), false); }
    // Transfers the configured firmware.
    TTask<void> InitializeRcxAsync(bool fast);
    void InitializeRcx(bool fast) { WaitForTask(InitializeRcxAsync(fast)); }

    static QString MessageListName() { return QStringLiteral("NQC Compiler"); }

private:
    QString m_target;
};
