#pragma once
// The progress window of nqc's and nbc's runs, shown only when the work
// takes longer than ShowDelayMs.

#include "Personalities/Common/FrmToolProgress.h"

using TFormBrickDownload = TFormToolProgress;

class TBrickProgressWindow : public TToolProgressWindow {
public:
    explicit TBrickProgressWindow(TFactory factory) : TToolProgressWindow(std::move(factory), ShowDelayMs) {}

    static constexpr int ShowDelayMs = 200;
};
