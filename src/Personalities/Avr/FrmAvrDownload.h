#pragma once
// The window shown while an AVR program is compiled and transferred: what
// is being done, the compile progress and the transfer progress.

#include "Personalities/Common/FrmToolProgress.h"

class TFormAvrDownload : public TFormToolProgress {
    Q_OBJECT
public:
    explicit TFormAvrDownload(QWidget* parent = nullptr);
};
