#pragma once
// The window's side of the personalities: what activation adds to the main
// window, and the base of every personality's view.

#include "Personalities/Common/Core/ToolPersonality.h"

#include <QAction>
#include <QList>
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

// The window's side of a tool-chain personality: its images in the main
// window's image list, its actions, the "Neu" entry of its project kind, and
// an activation scope that removes exactly what activation added.
class TPersonalityShell : public IPersonalityView {
public:
    explicit TPersonalityShell(TToolPersonality* personality) : m_personality(personality) {}

    // With the main window's menus: the personality's own actions, entries
    // and tool bars (ActivateUI), then the actions' states.
    void Activate() override;
    // Removes what Activate added.
    void Deactivate() override;
    bool ShowProjectOptions(IProject* project) override
    {
        Q_UNUSED(project);
        return false;
    }

    TToolPersonality* Personality() const { return m_personality; }
    QAction* ActionNewProject() const { return m_newProject; }
    // Where the personality's images begin in the main window's image list (-1: none).
    int ImageBase() const { return m_imageBase; }

protected:
    virtual void ActivateUI(TActivationScope& scope) = 0;

    IMenuServices* MenuServices() const;
    // Adds the personality's images to the main window's image list; done
    // once, when the user interface is installed.
    void InstallImages(const TImageList& images);
    // An action owned by the personality's owner component, with the image
    // at ImageBase() + imageOffset (none when there is no such image).
    QAction* CreateAction(const QString& name, const QString& caption, const QString& hint, int imageOffset);
    // "ActionFileNew<tag>Project" in the "Neu" menu, running command, and
    // UpdateActions as the personality's update handler.
    void InstallNewProjectAction(const QString& tag, const QString& caption, const QString& hint,
                                 std::function<void()> command);

private:
    TToolPersonality* m_personality;
    TActivationScope m_scope;
    QPointer<QAction> m_newProject;
    int m_imageBase = -1;
};
