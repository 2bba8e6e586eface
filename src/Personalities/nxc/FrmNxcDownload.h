#pragma once

#include "Personalities/Brick/FrmBrickDownload.h"

// The progress window of the NXT, the same as the RCX one.
class TFormNxcDownload : public TFormBrickDownload {
    Q_OBJECT
public:
    explicit TFormNxcDownload(QWidget* parent = nullptr);
};
