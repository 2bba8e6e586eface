#include "Personalities/nxc/FrmeNxcEnvironmentOptions.h"

TFrameNxcEnvironmentOptions::TFrameNxcEnvironmentOptions(QWidget* parent)
    : TFrameBrickEnvironmentOptions({QStringLiteral("USB"), QStringLiteral("Bluetooth")}, parent)
{
    setObjectName(QStringLiteral("FrameNxcEnvironmentOptions"));
}
