#include "Personalities/nqc/NqcView.h"
#include "Core/BaseClasses.h"
#include "Core/MenuIntf.h"
#include "Core/Prompt.h"
#include "Personalities/Common/MainWindowWidget.h"
#include "Personalities/nqc/Core/NqcPersonality.h"
#include "Personalities/nqc/FrmNqcDownload.h"
#include "Personalities/nqc/FrmNqcFirmwareDownload.h"
#include "Personalities/nqc/FrmeNqcEnvironmentOptions.h"
#include "Utils/Exceptions.h"

#include <QAction>
#include <QCoreApplication>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("NqcPersonality", text);
}

} // namespace

TNqcView::TNqcView(TPersonalityNqc* personality)
    : TBrickView(
          personality,
          [](TBrickPersonality* p) {
              return new TTreePage(
                  QStringLiteral("NQC"), p,
                  TreePageClassOf<TFrameNqcEnvironmentOptions>(QStringLiteral("TFrameNqcEnvironmentOptions")));
          },
          [] { return new TFormNqcDownload; }),
      m_nqc(personality)
{
}

TNqcView* TNqcView::Of(TPersonality* p)
{
    auto* nqc = dynamic_cast<TPersonalityNqc*>(p);
    return nqc ? dynamic_cast<TNqcView*>(nqc->View()) : nullptr;
}

void TNqcView::FirmwareCommand()
{
    m_nqc->FirmwareCommand([this] { return TFormNqcFirmwareDownload::Execute(m_nqc->Options(), MainWindowWidget()); });
}

void TNqcView::AddActiveActions(TActivationScope& scope)
{
    IMenuServices* ms = scope.Menus();
    m_firmware = scope.Keep(CreateAction(QStringLiteral("ActionProjectDownloadFirmware"), Tr("&Firmware übertragen"),
                                         Tr("Firmware übertragen"), 2));
    QObject::connect(m_firmware, &QAction::triggered, m_nqc->OwnerComponent(),
                     [this] { Guarded([this] { FirmwareCommand(); }); });
    ms->AddMenuItemForAction(QStringLiteral("MenuProjectDownloadNqcProject"), m_firmware, false, true,
                             QStringLiteral("MenuProjectDownloadNqcFirmware"));
    ms->AddToolButton(QStringLiteral("ToolBarNqc"), QStringLiteral("ToolButtonProjectOptionvizoMasterSlave"), false,
                      QString(), false, m_firmware);
}

void TNqcView::UpdateOwnActions(bool portSet)
{
    if (m_firmware)
        m_firmware->setEnabled(portSet);
}
