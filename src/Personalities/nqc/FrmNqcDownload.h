#pragma once

#include "Personalities/Brick/FrmBrickDownload.h"

// The progress window of the RCX.
class TFormNqcDownload : public TFormBrickDownload {
    Q_OBJECT
public:
    explicit TFormNqcDownload(QWidget* parent = nullptr);
};
