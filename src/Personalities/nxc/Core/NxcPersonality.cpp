#include "Personalities/nxc/Core/NxcPersonality.h"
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
