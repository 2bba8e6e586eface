#pragma once
// What every tool-chain family's personality has around its own commands:
// its images in the main window's image list, its actions, the "Neu" entry
// of its project kind, a new project started from a template, and an
// activation scope that removes exactly what activation added.

#include "Core/Personalities.h"
#include "Core/ProjectIntf.h"
#include "Process/Task.h"

#include <QAction>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>

class IMenuServices;
class QToolBar;
class TImageList;

// What activation added to the main window: actions (their menu entries and
// tool buttons belong to them), tool bars, widgets, and the main window's
// actions it hid. Undo takes it all back, last first.
class TActivationScope {
public:
    void Begin(IMenuServices* ms) { m_ms = ms; }
    IMenuServices* Menus() const { return m_ms; }

    // Keeps an action, a tool bar or a widget until Undo.
    template <class T>
    T* Keep(T* object)
    {
        m_entries.append({object, QString()});
        return object;
    }
    QToolBar* AddToolBar(const QString& name, const QString& caption);
    // Hides one of the main window's actions until Undo.
    void HideAction(const QString& name);
    // Hidden actions show again; everything kept goes once its handlers
    // have returned (a command of it may be running).
    void Undo();

private:
    struct TEntry {
        QPointer<QObject> Object;
        QString Hidden;
    };
    IMenuServices* m_ms = nullptr;
    QList<TEntry> m_entries;
};

struct TNewProjectRequest;

class TPersonalityShell : public TPersonality {
public:
    using TPersonality::TPersonality;
    ~TPersonalityShell() override;

    // With the main window's menus: the personality's own actions, entries
    // and tool bars (ActivateUI), then the actions' states.
    void Activate() override;
    // Removes what Activate added.
    void Deactivate() override;
    // Enables the personality's actions; runs after user input too.
    virtual void UpdateActions() = 0;

    QAction* ActionNewProject() const { return m_newProject; }
    // Where the personality's images begin in the main window's image list (-1: none).
    int ImageBase() const { return m_imageBase; }

    // Whether a flow of the user's (compile, transfer) is under way.
    bool FlowRunning() const { return m_flow.Running(); }

protected:
    // Runs a flow of the user's in the background of the event loop; its
    // errors are shown when it ends. False (nothing started) while another
    // one runs.
    bool StartFlow(TTask<void> flow);
    // Stops a running flow where it waits. A personality whose flows use
    // its own members calls this in its destructor.
    void StopFlow() { m_flow.Stop(); }

    virtual void ActivateUI(TActivationScope& scope) = 0;

    IMenuServices* MenuServices() const;
    // Adds the personality's images to the main window's image list; done
    // once, when the user interface is installed.
    void InstallImages(const TImageList& images);
    // An action owned by the owner component, with the image at ImageBase()
    // + imageOffset (none when there is no such image).
    QAction* CreateAction(const QString& name, const QString& caption, const QString& hint, int imageOffset);
    // "ActionFileNew<tag>Project" in the "Neu" menu, running command, and
    // UpdateActions as the personality's update handler.
    void InstallNewProjectAction(const QString& tag, const QString& caption, const QString& hint,
                                 std::function<void()> command);
    // A new project whose main file (its name with ext) shows text:
    // prepare runs once the file is added, before its page opens; caret
    // (column, line) is where the caret goes ((-1, -1): unmoved).
    void NewProjectFromTemplate(const QString& ext, const QString& text, const std::function<void(IProject*)>& prepare,
                                QPoint caret = QPoint(-1, -1));
    // What the new-project dialog offers beyond name and folder (board
    // sets), and what the project takes from the answer.
    virtual void OfferNewProjectChoices(TNewProjectRequest& request) { Q_UNUSED(request); }
    virtual void TakeNewProjectChoices(IProject* project, const TNewProjectRequest& request)
    {
        Q_UNUSED(project);
        Q_UNUSED(request);
    }
    // Opens a page for every file of project with one of the extensions
    // (lower case, with dot).
    static void OpenSourcePages(IProject* project, const QStringList& exts);

private:
    TTaskJob<void> m_flow;
    TActivationScope m_scope;
    QPointer<QAction> m_newProject;
    int m_imageBase = -1;
};
