#include "DockTools/FrmeGeneralOptions.h"
#include "Editor/EditorOptionPages.h"

#include <QCheckBox>
#include <QVBoxLayout>

TFrameGeneralOptions::TFrameGeneralOptions(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrameGeneralOptions"));
    auto* layout = new QVBoxLayout(this);
    m_openLastGroup = new QCheckBox(tr("Beim Start die &letzte Projektgruppe öffnen"), this);
    m_openLastGroup->setObjectName(QStringLiteral("CheckBoxOpenLastGroup"));
    m_openLastGroup->setToolTip(tr("Öffnet die Projektgruppe, ihre Seiten und die Fenstereinteilung so, wie sie beim "
                                   "Beenden waren, wenn Veltora ohne Dateien gestartet wird."));
    layout->addWidget(m_openLastGroup);
    layout->addStretch(1);
}

void TFrameGeneralOptions::LoadOptions()
{
    m_openLastGroup->setChecked(EditorPageOptions().ReadBool(GeneralKeys::OpenLastGroup, true));
}

void TFrameGeneralOptions::SaveOptions()
{
    SetPageOption(EditorPageOptions(), GeneralKeys::OpenLastGroup, m_openLastGroup->isChecked());
}
