#pragma once
// What a compile or transfer of a personality shows while it runs: the
// window's progress window, or the terminal's bar of a run without a window.

#include <QString>
#include <functional>

class IToolProgress {
public:
    virtual ~IToolProgress() = default;
    // The run starts; cancel stops its tool.
    virtual void Begin(const std::function<void()>& cancel) = 0;
    // What the run is called now ("Kompilieren..."); a window shows it as its title.
    virtual void Caption(const QString& caption) {}
    virtual void Status(const QString& text) = 0;
    virtual void CompileProgress(int position, int maximum) = 0;
    // percent: 0..100 of the transfer named by text.
    virtual void TransferProgress(const QString& text, int percent) = 0;
    virtual void End() = 0;
};
