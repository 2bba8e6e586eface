#pragma once
// The progress window of nqc's and nbc's runs: the tool progress window
// behind the drivers' progress interface, shown only when the work takes
// longer than ShowDelayMs.

#include "Personalities/Brick/Core/BrickCompiler.h"
#include "Personalities/Common/FrmToolProgress.h"

using TFormBrickDownload = TFormToolProgress;

class TBrickProgressWindow : public TBrickToolProgress {
public:
    TBrickProgressWindow(TToolProgressWindow::TFactory factory, TBrickCompiler* driver)
        : TBrickToolProgress(&m_window, driver), m_window(std::move(factory), ShowDelayMs)
    {
    }
    TToolProgressWindow& Window() { return m_window; }

    static constexpr int ShowDelayMs = 200;

private:
    TToolProgressWindow m_window;
};
