#include "Personalities/nqc/NqcPersonality.h"
#include "Personalities/Common/StatusMessage.h"
#include "Personalities/Brick/Core/BrickOptionKeys.h"
#include "Personalities/nqc/FrmNqcFirmwareDownload.h"
#include "Personalities/nqc/FrmeNqcEnvironmentOptions.h"
#include "Core/MenuIntf.h"
#include "Core/Prompt.h"
#include "Core/BaseClasses.h"

#include <QAction>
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
      m_progress([] { return new TFormNqcDownload; }),
      m_driver(&Options())
{
    m_driver.SetProgress(&m_progress);
}

TPersonalityNqc::~TPersonalityNqc()
{
    // The flows use the driver.
    StopFlow();
}

void TPersonalityNqc::SettingsLoaded()
{
    const QString firmware = Options().ReadString(BrickKeys::Firmware, QString());
    if (firmware == QLatin1String("$(NQC)\\FIRM0309.LGO") || firmware == QLatin1String("$(NQC)/FIRM0309.LGO")) {
        Options().SetValue(BrickKeys::Firmware, QStringLiteral("$(NQC)/FIRM0328.LGO"));
        Options().SetValue(BrickKeys::FastFirm, true);
    }
}

TTreePage* TPersonalityNqc::CreateEnvironmentPage()
{
    return new TTreePage(QStringLiteral("NQC"), this,
                         TreePageClassOf<TFrameNqcEnvironmentOptions>(QStringLiteral("TFrameNqcEnvironmentOptions")));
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

void TPersonalityNqc::FirmwareCommand()
{
    if (FlowRunning())
        return;
    // Told before the user aligns the tower and switches the robot on.
    const QString firmware = TToolDriver::ExpandedPath(Options(), BrickKeys::Firmware, QStringLiteral("$(NQC)/FIRM0328.LGO"));
    if (!QFileInfo(firmware).isFile()) {
        ShowErrorBox(QCoreApplication::applicationName(),
                     QCoreApplication::translate("NqcCompiler", "Firmware Datei \"%1\" ist nicht vorhanden.").arg(firmware));
        CheckAfterRun();
        return;
    }
    if (!TFormNqcFirmwareDownload::Execute(Options(), MainWindowWidget())) {
        CheckAfterRun();
        return;
    }
    StartFlow([](TPersonalityNqc* self) -> TTask<void> {
        const TCheckAfterRun check{self};
        co_await self->m_driver.InitializeRcxAsync(self->Options().ReadBool(BrickKeys::FastFirm, true));
    }(this));
}

void TPersonalityNqc::AddActiveActions(TActivationScope& scope)
{
    IMenuServices* ms = scope.Menus();
    m_firmware = scope.Keep(CreateAction(QStringLiteral("ActionProjectDownloadFirmware"), Tr("&Firmware übertragen"),
                                         Tr("Firmware übertragen"), 2));
    QObject::connect(m_firmware, &QAction::triggered, OwnerComponent(), [this] { Guarded([this] { FirmwareCommand(); }); });
    ms->AddMenuItemForAction(QStringLiteral("MenuProjectDownloadNqcProject"), m_firmware, false, true,
                             QStringLiteral("MenuProjectDownloadNqcFirmware"));
    ms->AddToolButton(QStringLiteral("ToolBarNqc"), QStringLiteral("ToolButtonProjectOptionvizoMasterSlave"), false,
                      QString(), false, m_firmware);
}

void TPersonalityNqc::UpdateOwnActions(bool portSet)
{
    if (m_firmware)
        m_firmware->setEnabled(portSet);
}
