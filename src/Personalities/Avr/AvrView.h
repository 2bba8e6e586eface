#pragma once
// The window's side of an AVR personality: its images, "Neu" entry and
// help, and while it is active "Projekt übertragen", the slave program, the
// LCD firmware and a tool bar with the board-set selector; the project
// options, the environment page and the progress window of its flows.

#include "Personalities/Common/PersonalityShell.h"

#include <QComboBox>
#include <QPointer>
#include <QToolBar>
#include <functional>

class TAvrPersonality;
class TFormAvrDownload;
struct TAvrTraits;

class TAvrView : public TPersonalityShell {
public:
    // page: the personality's environment page (none: no page of its own).
    using TPageFactory = std::function<TTreePage*(TAvrPersonality*)>;
    TAvrView(TAvrPersonality* personality, TPageFactory page);
    ~TAvrView() override;

    // The view of p, if p is an AVR personality with one.
    static TAvrView* Of(TPersonality* p);

    void InstallUI() override;
    void UpdateActions() override;
    bool ShowProjectOptions(IProject* project) override;
    TTreePage* CreateEnvironmentPage() override;
    IToolProgress* FlowProgress() override;
    void StateChanged() override;

    // The commands with their questions.
    void DownloadSlaveCommand();
    void DownloadLcdCommand();

    QAction* ActionDownload() const { return m_download; }
    QAction* ActionDownloadSlave() const { return m_downloadSlave; }
    QAction* ActionDownloadLcd() const { return m_downloadLcd; }
    QAction* ActionHelp() const { return m_help; }
    QAction* ActionSimulate() const { return m_simulate; }
    QToolBar* ToolBar() const { return m_toolBar; }
    QComboBox* BoardSetSelector() const { return m_selector; }
    // The progress window of the running flow, if any (tests watch it; none
    // while another progress is installed).
    static TFormAvrDownload* ProgressWindow();

protected:
    void ActivateUI(TActivationScope& scope) override;

private:
    const TAvrTraits& Traits() const;
    void FillSelector();
    void SelectCurrentSet();

    TAvrPersonality* m_p;
    TPageFactory m_page;
    QPointer<QAction> m_help;
    QPointer<QAction> m_download;
    QPointer<QAction> m_simulate;
    QPointer<QAction> m_downloadSlave;
    QPointer<QAction> m_downloadLcd;
    QPointer<QToolBar> m_toolBar;
    QPointer<QComboBox> m_selector;
};
