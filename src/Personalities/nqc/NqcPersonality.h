#pragma once
// The personality of the LEGO RCX, programmed in NQC with nqc.

#include "Personalities/Brick/BrickPersonality.h"
#include "Personalities/nqc/Core/NqcCompiler.h"
#include "Personalities/nqc/FrmNqcDownload.h"

class TPersonalityNqc : public TBrickPersonality {
public:
    TPersonalityNqc();
    ~TPersonalityNqc() override;

    void SettingsLoaded() override;
    TTreePage* CreateEnvironmentPage() override;

    TBrickCompiler& Driver() override { return m_driver; }
    TNQCc& Compiler() { return m_driver; }
    TBrickProgressWindow& Progress() { return m_progress; }
    QAction* ActionFirmware() const { return m_firmware; }

    // The firmware command: the dialog, then the transfer.
    void FirmwareCommand();

    static QString Id() { return QStringLiteral("{F7331E15-2132-401C-AD09-12AC34101611}"); }

protected:
    void AddFileKinds() override;
    void SetDefaultOptions() override;
    TTask<bool> CompileActiveFile(bool build) override { return m_driver.CompileActiveFileAsync(build); }
    TTask<bool> TransferProject() override;
    void AddActiveActions(TActivationScope& scope) override;
    void UpdateOwnActions(bool portSet) override;
    int ImageCount() const override { return 3; }

private:
    TBrickProgressWindow m_progress;
    TNQCc m_driver;
    QPointer<QAction> m_firmware;
};
