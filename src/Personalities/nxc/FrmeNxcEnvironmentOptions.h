#pragma once

#include "Personalities/Brick/FrmeBrickEnvironmentOptions.h"

// The page "NXC": interface (USB or Bluetooth), compiler and include folders.
class TFrameNxcEnvironmentOptions : public TFrameBrickEnvironmentOptions {
    Q_OBJECT
public:
    explicit TFrameNxcEnvironmentOptions(QWidget* parent = nullptr);
};
