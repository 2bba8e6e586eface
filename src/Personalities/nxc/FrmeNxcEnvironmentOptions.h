#pragma once

#include "Personalities/nqc/FrmeNqcEnvironmentOptions.h"

// The page "NXC": interface (USB or Bluetooth), compiler and include folders.
class TFrameNxcEnvironmentOptions : public TFrameBrickEnvironmentOptions {
    Q_OBJECT
public:
    explicit TFrameNxcEnvironmentOptions(QWidget* parent = nullptr);
};
