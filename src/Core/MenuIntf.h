#pragma once
// How personalities and the main window extend the menus, tool bars and
// images at run time. The widgets behind it belong to the main window, and
// actions are found only through this interface.

#include "Core/Intf.h"

#include <QString>
#include <functional>

class QObject;

class QAction;
class QImage;
class QToolBar;
class TImageList;

class IMenuServices : public virtual IInterface {
public:
    virtual TImageList* GetImageList() = 0;
    // The action of that name (case-sensitive); none for an empty name.
    virtual QAction* FindAction(const QString& name) = 0;
    // The same, but a name differing only in case is found too.
    virtual QAction* FindActionIgnoringCase(const QString& name) = 0;
    virtual void SetActionHidden(const QString& name, bool hide) = 0;
    virtual bool IsActionHidden(const QString& name) = 0;
    // maskColor: an RGB value whose pixels become transparent.
    virtual int AddImage(const QImage& image, unsigned maskColor, const QString& ident) = 0;
    virtual int AddImages(const TImageList& images) = 0;
    virtual void AddMenuItemForAction(const QString& targetName, QAction* action, bool asChild, bool after,
                                      const QString& itemName) = 0;
    virtual QToolBar* AddToolBar(const QString& name, const QString& caption, bool before,
                                 const QString& refName) = 0;
    // The button (an action of the tool bar), or none.
    virtual QAction* AddToolButton(const QString& toolBarName, const QString& buttonName, bool before,
                                     const QString& refButtonName, bool separator, QAction* action) = 0;
    virtual QToolBar* FindToolBar(const QString& name) = 0;
    virtual QAction* FindToolButton(const QString& toolBarName, const QString& buttonName) = 0;
    virtual void UpdateToolBarWidth(QToolBar* toolBar) = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // handler runs whenever the main window recomputes its actions' states
    // (after user input), until owner is destroyed.
    virtual void AddActionUpdateHandler(QObject* owner, std::function<void()> handler) = 0;
};
