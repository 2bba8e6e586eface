/*
 * Sets up the RCX personality: its traits, file kinds, default options and an owned TNQCc driver
 * built on the personality's option list. Compiling and project transfer are forwarded to the
 * driver. The firmware command checks the firmware file and asks for confirmation before it starts
 * a flow that runs the driver's RCX initialisation. For that reason the destructor stops any flow
 * still using the driver.
 */
#include "Personalities/nqc/Core/NqcPersonality.h"
#include "Completion/Core/ApiSource.h"
#include "Personalities/Common/Core/StatusMessage.h"
#include "Personalities/Brick/Core/BrickOptionKeys.h"
#include "Core/Prompt.h"
#include "Core/BaseClasses.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

TBrickTraits NqcTraits()
{
    TBrickTraits t;
    t.Tag = QStringLiteral("Nqc");
    t.Title = QStringLiteral("NQC");
    t.Ext = QStringLiteral("nqc");
    t.OutputExt = QStringLiteral(".rcx");
    t.Id = TPersonalityNqc::Id();
    t.Echo = TEchoStyle::Nqc;
    return t;
}

QString Tr(const char* text)
{
    return QCoreApplication::translate("NqcPersonality", text);
}

} // namespace

TPersonalityNqc::TPersonalityNqc()
    : TBrickPersonality(QStringLiteral("Nqc"), NqcTraits()),
      m_driver(&Options())
{
    // The driver reports its tool runs through the view's progress object.
    m_driver.SetProgress(ViewProgress());
}

std::shared_ptr<const TApiCatalog> TPersonalityNqc::CompletionApi()
{
    // The compiler's own API, read once per compiler.
    m_driver.PrepareOptions();
    return NqcApi(m_driver.Executable(), nullptr, {});
}

TPersonalityNqc::~TPersonalityNqc()
{
    // The flows use the driver.
    StopFlow();
}

void TPersonalityNqc::SettingsLoaded()
{
    const QString firmware = Options().ReadString(BrickKeys::Firmware, QString());
    // Either spelling of the older default firmware path is moved to the current default, and fast
    // transfer is switched on. Any other value is left as it is.
    if (firmware == QLatin1String("$(NQC)\\FIRM0309.LGO") || firmware == QLatin1String("$(NQC)/FIRM0309.LGO")) {
        Options().SetValue(BrickKeys::Firmware, QStringLiteral("$(NQC)/FIRM0328.LGO"));
        Options().SetValue(BrickKeys::FastFirm, true);
    }
}

void TPersonalityNqc::AddFileKinds()
{
    AddSupportedFileExt(Tr("NQC-Quelldatei"), QStringLiteral("nqc"));
    AddSupportedFileExt(Tr("NQC-Headerdatei"), QStringLiteral("nqh"));
}

void TPersonalityNqc::SetDefaultOptions()
{
    TOptionList& o = Options();
    o.SetValue(BrickKeys::Port, QStringLiteral("USB"));
    o.SetValue(BrickKeys::IncludeDirectories, QStringLiteral("$(NQC)"));
    o.SetValue(BrickKeys::CompilerDirectory, QStringLiteral("$(NQC)"));
    o.SetValue(BrickKeys::Firmware, QStringLiteral("$(NQC)/FIRM0328.LGO"));
    o.SetValue(BrickKeys::Rcx, QStringLiteral("RCX2"));
    o.SetValue(BrickKeys::FastFirm, true);
    o.SetValue(BrickKeys::CodeParser, false);
}

TTask<bool> TPersonalityNqc::TransferProject()
{
    const bool sent = co_await m_driver.DownloadProjectAsync();
    // Stopped by the user: nothing to explain.
    if (sent || m_driver.Cancelled())
        co_return sent;
    const QString reason = m_driver.TransferFailureReason();
    ShowErrorBox(QCoreApplication::applicationName(),
                 reason.isEmpty() ? Tr("Die Übertragung schlug fehl.")
                                  : Tr("Die Übertragung schlug fehl:") + QStringLiteral("\n\n") + reason);
    co_return false;
}

void TPersonalityNqc::FirmwareCommand(const std::function<bool()>& confirm)
{
    if (FlowRunning())
        return;
    // Told before the user aligns the tower and switches the robot on.
    const QString firmware = TToolDriver::ExpandedPath(Options(), BrickKeys::Firmware, QStringLiteral("$(NQC)/FIRM0328.LGO"));
    // Checked before asking for confirmation, so the user is never asked to prepare the tower for
    // a missing file. Each early exit still calls CheckAfterRun.
    if (!QFileInfo(firmware).isFile()) {
        ShowErrorBox(QCoreApplication::applicationName(),
                     QCoreApplication::translate("NqcCompiler", "Firmware Datei \"%1\" ist nicht vorhanden.").arg(firmware));
        CheckAfterRun();
        return;
    }
    if (confirm && !confirm()) {
        CheckAfterRun();
        return;
    }
    // The lambda is invoked at once with this; the flow receives the coroutine. The fast flag is
    // read only when the flow runs, and TCheckAfterRun is held for the whole run.
    StartFlow([](TPersonalityNqc* self) -> TTask<void> {
        const TCheckAfterRun check{self};
        co_await self->m_driver.InitializeRcxAsync(self->Options().ReadBool(BrickKeys::FastFirm, true));
    }(this));
}
