#pragma once
// The personality of the LEGO NXT, programmed in NXC with nbc.

#include "Personalities/Brick/Core/BrickPersonality.h"
#include "Personalities/nxc/Core/NxcCompiler.h"

class TPersonalityNxc : public TBrickPersonality {
public:
    TPersonalityNxc();
    ~TPersonalityNxc() override;

    TBrickCompiler& Driver() override { return m_driver; }
    // Our list of the NXC API in the personality's folder ("nxc-api.nxh").
    std::shared_ptr<const TApiCatalog> CompletionApi() override;
    TNXCc& Compiler() { return m_driver; }

    static QString Id() { return QStringLiteral("{95450DBD-AEAE-4A3D-BA35-9C7F016D3297}"); }

protected:
    void AddFileKinds() override;
    void SetDefaultOptions() override;
    TTask<bool> CompileActiveFile(bool build) override { return m_driver.CompileActiveFileAsync(build); }
    TTask<bool> TransferProject() override { return m_driver.DownloadProjectAsync(); }

private:
    TNXCc m_driver;
    std::shared_ptr<TApiCatalog> m_api;
    QString m_apiFile;
};
