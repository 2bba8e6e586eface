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
    // Transfers the compiled output of source; programNumber 0: none.
    bool DownloadFile(const QString& source, int programNumber);
    bool DownloadFirmware(const QString& firmware, bool fast);
    // Runs the tool with arguments and waits for it; true when it succeeded.
    bool RunTool(const QStringList& arguments) { return RunCompiler(arguments) == 0; }
    bool LastResult() const { return LastExitCode() == 0; }

    // "Projekt kompilieren"/"Projekt erzeugen" on the active .nqc file.
    bool CompileActiveFile(bool build);
    // Compiles and transfers the active .nqc file.
    bool DownloadProject();
    // Transfers the configured firmware.
    void InitializeRcx(bool fast);

    static QString MessageListName() { return QStringLiteral("NQC Compiler"); }

private:
    QString m_target;
};
