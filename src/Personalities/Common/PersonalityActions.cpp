/*
 * Builds a personality's actions, taking each icon from the menu services' image list. Also
 * retires objects so that they vanish at once but are freed later.
 */
#include "Personalities/Common/PersonalityActions.h"
#include "Core/IDEServices.h"
#include "Core/MenuIntf.h"
#include "Core/Personalities.h"
#include "Utils/GuiUtils.h"

#include <QAction>
#include <QIcon>
#include <QPixmap>
#include <QWidget>

QAction* CreatePersonalityAction(TPersonality* p, const QString& name, const QString& caption, const QString& hint,
                                 int imageIndex)
{
    auto* action = new QAction(caption, p->OwnerComponent());
    action->setObjectName(name);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    IIDEServices* s = IDEServices();
    IMenuServices* ms = s ? s->GetMenuServices() : nullptr;
    // The icon is set only when the index falls inside the image list. A negative index, missing
    // services, a missing list or an index at or past Count() leaves the action without one.
    if (imageIndex >= 0 && ms && ms->GetImageList() && imageIndex < ms->GetImageList()->Count()) {
        action->setIcon(QIcon(QPixmap::fromImage(ms->GetImageList()->Image(imageIndex))));
        action->setProperty("imageIndex", imageIndex);
    }
    return action;
}

void DisposeLater(QObject* object)
{
    if (!object)
        return;
    // Clearing the name means a lookup by object name no longer finds the object while it waits to
    // be deleted.
    object->setObjectName(QString());
    if (auto* action = qobject_cast<QAction*>(object))
        action->setVisible(false);
    else if (auto* widget = qobject_cast<QWidget*>(object))
        widget->hide();
    // deleteLater hands destruction to the event loop, so a handler still on the stack keeps
    // working on a live object.
    object->deleteLater();
}
