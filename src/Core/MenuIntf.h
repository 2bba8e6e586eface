#pragma once
// How personalities and the main window extend the menus, tool bars and
// images at run time. The widgets behind it belong to the main window.

#include "Core/Intf.h"

#include <QString>
#include <functional>

class QObject;

class QAction;
class QImage;
class QToolBar;
class TActionList;
class TImageList;
class TMainMenu;
class TMenuItem;

class IMenuServices : public virtual IInterface {
public:
    virtual TImageList* GetImageList() = 0;
    virtual TMainMenu* GetMainMenu() = 0;
    virtual TActionList* GetActionList() = 0;
    virtual QAction* FindAction(const QString& name) = 0;
    virtual void SetActionHidden(const QString& name, bool hide) = 0;
    virtual bool IsActionHidden(const QString& name) = 0;
    // maskColor: an RGB value whose pixels become transparent.
    virtual int AddImage(const QImage& image, unsigned maskColor, const QString& ident) = 0;
    virtual int AddImages(const TImageList& images) = 0;
    virtual void AddMenuItem(const QString& targetName, QAction* action, bool asChild, bool after,
                             TMenuItem* item) = 0;
    virtual void AddMenuItemForAction(const QString& targetName, QAction* action, bool asChild, bool after,
                                      const QString& itemName) = 0;
    virtual QToolBar* AddToolBar(const QString& name, const QString& caption, bool before,
                                 const QString& refName) = 0;
    virtual TMenuItem* AddToolButton(const QString& toolBarName, const QString& buttonName, bool before,
                                     const QString& refButtonName, bool separator, QAction* action) = 0;
    virtual QToolBar* FindToolBar(const QString& name) = 0;
    virtual TMenuItem* FindToolButton(const QString& toolBarName, const QString& buttonName) = 0;
    virtual void UpdateToolBarWidth(QToolBar* toolBar) = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // handler runs whenever the main window recomputes its actions' states
    // (after user input), until owner is destroyed.
    virtual void AddActionUpdateHandler(QObject* owner, std::function<void()> handler) = 0;
};
