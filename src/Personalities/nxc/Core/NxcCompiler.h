#pragma once
// The driver of nbc for the NXT: compiling a file, and compiling and
// transferring it in one run.

#include "Personalities/Brick/Core/BrickCompiler.h"

class TNXCc : public TBrickCompiler {
public:
    explicit TNXCc(TOptionList* options);
    ~TNXCc() override;

    void PrepareOptions() override;
    static constexpr const char* OutputExt = ".nxt";
    static QString OutputFileName(const QString& source);
    static bool NeedsCompile(const QString& source, bool force);
    // Raises EPersonalityError for a port other than USB or Bluetooth.
    void BuildArguments(bool withCompilerOptions);

    void PrepareCompile(const QString& source) override;
    QString DiagnoseTransfer() const override;
    // Compiles source and transfers it (nbc does both in one run).
    TTask<bool> DownloadFileAsync(QString source);
    bool DownloadFile(const QString& source) { return WaitHere(DownloadFileAsync(source), false); }
    // The tool's exit code; ToolBusyOrMissing or ToolLoneMinus when not run.
    int RunTool(const QStringList& arguments) { return RunCompiler(arguments); }
    int LastResult() const { return LastExitCode(); }

    TTask<bool> CompileActiveFileAsync(bool build);
    bool CompileActiveFile(bool build) { return WaitHere(CompileActiveFileAsync(build), false); }
    // Shows its own error boxes.
    TTask<bool> DownloadProjectAsync();
    bool DownloadProject() { return WaitHere(DownloadProjectAsync(), false); }

    static constexpr int ToolBusyOrMissing = RunBusy;
    static constexpr int ToolLoneMinus = RunLoneMinus;
    static QString MessageListName() { return QStringLiteral("NXC Compiler"); }
};
