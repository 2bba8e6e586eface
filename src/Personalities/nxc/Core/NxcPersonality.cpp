#include "Personalities/nxc/Core/NxcPersonality.h"
#include "Completion/Core/ApiSource.h"
#include "Core/IDEServices.h"
#include "Utils/Utils.h"
#include "Personalities/Brick/Core/BrickOptionKeys.h"
#include "Core/BaseClasses.h"

#include <QCoreApplication>

namespace {

TBrickTraits NxcTraits()
{
    TBrickTraits t;
    t.Tag = QStringLiteral("Nxc");
    t.Title = QStringLiteral("NXC");
    t.Ext = QStringLiteral("nxc");
    t.OutputExt = QStringLiteral(".nxt");
    t.Id = TPersonalityNxc::Id();
    t.Echo = TEchoStyle::Nxc;
    // The start of the comment inside the loop.
    t.TemplateCaret = QPoint(4, 4);
    return t;
}

} // namespace

TPersonalityNxc::TPersonalityNxc()
    : TBrickPersonality(QStringLiteral("NXC"), NxcTraits()),
      m_driver(&Options())
{
    m_driver.SetProgress(ViewProgress());
}

TPersonalityNxc::~TPersonalityNxc()
{
    // The flows use the driver.
    StopFlow();
}

void TPersonalityNxc::AddFileKinds()
{
    AddSupportedFileExt(QCoreApplication::translate("NxcPersonality", "NXC-Quelldatei"), QStringLiteral("nxc"));
}

void TPersonalityNxc::SetDefaultOptions()
{
    TOptionList& o = Options();
    o.SetValue(BrickKeys::Port, QStringLiteral("USB"));
    o.SetValue(BrickKeys::IncludeDirectories, QStringLiteral("$(NXC)"));
    o.SetValue(BrickKeys::CompilerDirectory, QStringLiteral("$(NXC)"));
}

std::shared_ptr<const TApiCatalog> TPersonalityNxc::CompletionApi()
{
    IIDEServices* services = IDEServices();
    const QString file = services ? services->ExpandMacros(QStringLiteral("$(NXC)/nxc-api.nxh"), nullptr) : QString();
    if (!m_api || file != m_apiFile) {
        m_apiFile = file;
        m_api = std::make_shared<TApiCatalog>();
        m_api->AddHeader(ReadFileBytes(file), file);
        m_api->AddKeywords(NqcKeywords());
    }
    return m_api;
}
