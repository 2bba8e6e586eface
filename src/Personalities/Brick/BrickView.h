#pragma once
// The window's side of an NQC or NXC personality: its images and "Neu"
// entry, and while it is active "Projekt übertragen" in place of "Projekt
// erzeugen" with a tool bar; the environment page and the progress window
// of the tool's runs.

#include "Personalities/Brick/FrmBrickDownload.h"
#include "Personalities/Common/PersonalityShell.h"

#include <QPointer>
#include <QToolBar>
#include <functional>

class TBrickPersonality;
struct TBrickTraits;

class TBrickView : public TPersonalityShell {
public:
    using TPageFactory = std::function<TTreePage*(TBrickPersonality*)>;
    TBrickView(TBrickPersonality* personality, TPageFactory page, TToolProgressWindow::TFactory progressForm);
    ~TBrickView() override;

    // The view of p, if p is an NQC or NXC personality with one.
    static TBrickView* Of(TPersonality* p);

    void InstallUI() override;
    void UpdateActions() override;
    TTreePage* CreateEnvironmentPage() override;
    IToolProgress* FlowProgress() override { return &m_progress; }

    QAction* ActionDownload() const { return m_download; }
    QToolBar* ToolBar() const { return m_toolBar; }
    int FirstImage() const { return ImageBase(); }
    TBrickProgressWindow& Progress() { return m_progress; }

protected:
    void ActivateUI(TActivationScope& scope) override;
    // Actions, menu entries and buttons beyond the transfer command.
    virtual void AddActiveActions(TActivationScope& scope) { Q_UNUSED(scope); }
    virtual void UpdateOwnActions(bool portSet) { Q_UNUSED(portSet); }
    // The images of the data module: new project, transfer, and any further.
    virtual int ImageCount() const { return 2; }
    TBrickPersonality* BrickPersonality() const { return m_p; }

private:
    TBrickPersonality* m_p;
    TPageFactory m_page;
    TBrickProgressWindow m_progress;
    QPointer<QAction> m_download;
    QPointer<QToolBar> m_toolBar;
};
