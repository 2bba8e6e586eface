/*
 * Records everything a personality's activation adds to the main window and takes it back in
 * reverse order. It also supplies the shared setup for a personality's images, actions and
 * new-project entry. Activate opens a menu update, points the scope at the menu services, lets the
 * subclass fill the scope through ActivateUI and then refreshes the action states; Deactivate
 * undoes the scope. The scope keeps one list in which kept objects carry a guarded pointer and
 * hidden main-window actions carry a name. CreateAction offsets into the image block that
 * InstallImages obtained, so InstallImages must run first for actions to get icons.
 */
#include "Personalities/Common/PersonalityShell.h"
#include "Core/IDEServices.h"
#include "Core/MenuIntf.h"
#include "Core/Prompt.h"
#include "Utils/GuiUtils.h"
#include "Utils/Utils.h"

#include <QAction>
#include <QIcon>
#include <QMainWindow>
#include <QPixmap>
#include <QToolBar>
#include <QWidget>

namespace {

// Hides it at once and destroys it once its handlers have returned (a
// command of the action may still be running).
void DisposeLater(QObject* object)
{
    if (!object)
        return;
    object->setObjectName(QString());
    if (auto* action = qobject_cast<QAction*>(object))
        action->setVisible(false);
    else if (auto* bar = qobject_cast<QToolBar*>(object); bar && qobject_cast<QMainWindow*>(bar->parentWidget()))
        // Out of the window's layout now: its saved state never names a bar
        // that is going.
        static_cast<QMainWindow*>(bar->parentWidget())->removeToolBar(bar);
    else if (auto* widget = qobject_cast<QWidget*>(object))
        widget->hide();
    object->deleteLater();
}

} // namespace

// ------------------------------------------------------------ TActivationScope

QToolBar* TActivationScope::AddToolBar(const QString& name, const QString& caption)
{
    // Without menu services no tool bar is made and null is returned; otherwise the new bar is
    // kept so that Undo removes it.
    return m_ms ? Keep(m_ms->AddToolBar(name, caption, false, QString())) : nullptr;
}

void TActivationScope::HideAction(const QString& name)
{
    if (!m_ms)
        return;
    // The entry is recorded with a null object; Undo tells the two kinds of entry apart by whether
    // the name is empty.
    m_ms->SetActionHidden(name, true);
    m_entries.append({nullptr, name});
}

void TActivationScope::Undo()
{
    while (!m_entries.isEmpty()) {
        // Taking from the end undoes the latest addition first, so the main window goes back
        // through its states in reverse.
        const TEntry entry = m_entries.takeLast();
        if (!entry.Hidden.isEmpty()) {
            if (m_ms)
                m_ms->SetActionHidden(entry.Hidden, false);
        } else {
            // The QPointer is null when the object was already destroyed elsewhere, and
            // DisposeLater then does nothing.
            DisposeLater(entry.Object);
        }
    }
    // Clearing the services makes later HideAction and AddToolBar calls do nothing until Begin
    // runs again.
    m_ms = nullptr;
}

// ------------------------------------------------------------ TPersonalityShell

IMenuServices* TPersonalityShell::MenuServices() const
{
    IIDEServices* s = IDEServices();
    return s ? s->GetMenuServices() : nullptr;
}

void TPersonalityShell::InstallImages(const TImageList& images)
{
    IMenuServices* ms = MenuServices();
    if (ms && ms->GetImageList())
        m_imageBase = ms->AddImages(images);
}

QAction* TPersonalityShell::CreateAction(const QString& name, const QString& caption, const QString& hint,
                                         int imageOffset)
{
    auto* action = new QAction(caption, m_personality->OwnerComponent());
    action->setObjectName(name);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    // With base 40 and offset 2 the action asks for image 42; with no base the image is -1 and no
    // icon is set.
    const int image = m_imageBase >= 0 ? m_imageBase + imageOffset : -1;
    IMenuServices* ms = MenuServices();
    if (image >= 0 && ms && ms->GetImageList() && image < ms->GetImageList()->Count()) {
        action->setIcon(QIcon(QPixmap::fromImage(ms->GetImageList()->Image(image))));
        action->setProperty("imageIndex", image);
    }
    return action;
}

void TPersonalityShell::InstallNewProjectAction(const QString& tag, const QString& caption, const QString& hint,
                                                std::function<void()> command)
{
    IMenuServices* ms = MenuServices();
    // With tag Nqc the action is named ActionFileNewNqcProject and asks for the first of the
    // installed images.
    m_newProject = CreateAction(QStringLiteral("ActionFileNew%1Project").arg(tag), caption, hint, 0);
    QObject::connect(m_newProject, &QAction::triggered, m_personality->OwnerComponent(),
                     [command = std::move(command)] { Guarded(command); });
    // Without menu services the action still exists, but it gets no menu entry and no update
    // handler.
    if (!ms)
        return;
    ms->AddMenuItemForAction(QStringLiteral("MenuFileNewProject"), m_newProject, false, true,
                             QStringLiteral("MenuFileNew%1Project").arg(tag));
    // The lambda holds a raw this, and the registration is tied to the owner component, not to the
    // shell.
    ms->AddActionUpdateHandler(m_personality->OwnerComponent(), [this] { UpdateActions(); });
}

void TPersonalityShell::Activate()
{
    IMenuServices* ms = MenuServices();
    if (!ms)
        return;
    ms->BeginUpdate();
    // The guard ends the menu update however the function leaves, including when ActivateUI
    // throws.
    struct EndUpdate {
        IMenuServices* ms;
        ~EndUpdate() { ms->EndUpdate(); }
    } end{ms};
    // Begin must come before ActivateUI so that the scope's Menus() and AddToolBar have services
    // to use.
    m_scope.Begin(ms);
    ActivateUI(m_scope);
    UpdateActions();
}

void TPersonalityShell::Deactivate()
{
    m_scope.Undo();
}
