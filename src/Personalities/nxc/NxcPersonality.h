#pragma once
// The personality of the LEGO NXT, programmed in NXC with nbc.

#include "Personalities/Brick/BrickPersonality.h"
#include "Personalities/Brick/FrmBrickDownload.h"
#include "Personalities/nxc/Core/NxcCompiler.h"

class TPersonalityNxc : public TBrickPersonality {
public:
    TPersonalityNxc();
    ~TPersonalityNxc() override;

    TTreePage* CreateEnvironmentPage() override;

    TBrickCompiler& Driver() override { return m_driver; }
    TNXCc& Compiler() { return m_driver; }
    TBrickProgressWindow& Progress() { return m_progress; }

    static QString Id() { return QStringLiteral("{95450DBD-AEAE-4A3D-BA35-9C7F016D3297}"); }

protected:
    void AddFileKinds() override;
    void SetDefaultOptions() override;
    TTask<bool> CompileActiveFile(bool build) override { return m_driver.CompileActiveFileAsync(build); }
    TTask<bool> TransferProject() override { return m_driver.DownloadProjectAsync(); }

private:
    TBrickProgressWindow m_progress;
    TNXCc m_driver;
};
