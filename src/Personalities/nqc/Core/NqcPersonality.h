#pragma once
// The personality of the LEGO RCX, programmed in NQC with nqc.

#include "Personalities/Brick/Core/BrickPersonality.h"
#include "Personalities/nqc/Core/NqcCompiler.h"

#include <functional>

class TPersonalityNqc : public TBrickPersonality {
public:
    TPersonalityNqc();
    ~TPersonalityNqc() override;

    void SettingsLoaded() override;

    TBrickCompiler& Driver() override { return m_driver; }
    std::shared_ptr<const TApiCatalog> CompletionApi() override;
    TNQCc& Compiler() { return m_driver; }

    // The firmware command: confirm (the view's dialog), then the transfer.
    void FirmwareCommand(const std::function<bool()>& confirm);

    static QString Id() { return QStringLiteral("{F7331E15-2132-401C-AD09-12AC34101611}"); }

protected:
    void AddFileKinds() override;
    void SetDefaultOptions() override;
    TTask<bool> CompileActiveFile(bool build) override { return m_driver.CompileActiveFileAsync(build); }
    TTask<bool> TransferProject() override;

private:
    TNQCc m_driver;
};
