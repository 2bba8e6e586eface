#pragma once
// What every tool-chain family's personality has without a window: its
// flows (a compile or transfer of the user's, run in the background of the
// event loop), a new project started from a template, the source pages of
// an opened project. What the window adds (images, actions, tool bars,
// dialogs, the progress window) is the personality's view, which a run
// without a window never creates.

#include "Core/Personalities.h"
#include "Core/ProjectIntf.h"
#include "Process/Task.h"

#include <QPoint>
#include <QString>
#include <functional>
#include <memory>

class IToolProgress;
struct TNewProjectRequest;

class IPersonalityView {
public:
    virtual ~IPersonalityView() = default;
    // Images and the "Neu" entry, once.
    virtual void InstallUI() = 0;
    // The personality's own actions, entries and tool bars while it is active.
    virtual void Activate() = 0;
    virtual void Deactivate() = 0;
    // Enables the actions; runs after user input too.
    virtual void UpdateActions() = 0;
    virtual bool ShowProjectOptions(IProject* project) = 0;
    // The caller owns the page; none when the personality has no page.
    virtual TTreePage* CreateEnvironmentPage() = 0;
    // Shows the flows' progress when no other progress is installed.
    virtual IToolProgress* FlowProgress() = 0;
    // What the view shows of the personality (its board set) has changed.
    virtual void StateChanged() {}
};

class TToolPersonality : public TPersonality {
public:
    using TPersonality::TPersonality;
    ~TToolPersonality() override;

    // Before registration; the personality owns the view.
    void SetView(std::unique_ptr<IPersonalityView> view);
    IPersonalityView* View() const { return m_view.get(); }

    void InstallUI() override;
    void Activate() override;
    void Deactivate() override;
    bool ShowProjectOptions(IProject* project) override;
    TTreePage* CreateEnvironmentPage() override;
    // The view's actions (nothing without a view).
    void UpdateActions();

    // Whether a flow of the user's (compile, transfer) is under way.
    bool FlowRunning() const { return m_flow.Running(); }
    // The view's progress, or a progress that shows nothing.
    IToolProgress* ViewProgress() const;

    // What the new-project dialog offers beyond name and folder (board
    // sets), and what the project takes from the answer.
    virtual void OfferNewProjectChoices(TNewProjectRequest& request) { Q_UNUSED(request); }
    virtual void TakeNewProjectChoices(IProject* project, const TNewProjectRequest& request)
    {
        Q_UNUSED(project);
        Q_UNUSED(request);
    }

protected:
    // Runs a flow of the user's in the background of the event loop; its
    // errors are shown when it ends. False (nothing started) while another
    // one runs.
    bool StartFlow(TTask<void> flow);
    // Stops a running flow where it waits. A personality whose flows use
    // its own members calls this in its destructor.
    void StopFlow() { m_flow.Stop(); }
    // A view was set.
    virtual void ViewAttached() {}

    // A new project whose main file (its name with ext) shows text:
    // prepare runs once the file is added, before its page opens; caret
    // (column, line) is where the caret goes ((-1, -1): unmoved).
    void NewProjectFromTemplate(const QString& ext, const QString& text, const std::function<void(IProject*)>& prepare,
                                QPoint caret = QPoint(-1, -1));
    // Opens a page for every file of project with one of the extensions
    // (lower case, with dot).
    static void OpenSourcePages(IProject* project, const QStringList& exts);

private:
    TTaskJob<void> m_flow;
    std::unique_ptr<IPersonalityView> m_view;
};
