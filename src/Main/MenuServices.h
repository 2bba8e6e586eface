#pragma once
// Menus, actions, images and tool bars of the main window, and the service
// through which the rest of the program extends them.

#include "Core/MenuIntf.h"
#include "Utils/GuiUtils.h"

#include <QAction>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>

class QMainWindow;
class QMenu;
class QMenuBar;
class QToolBar;

// One entry of a menu or tool bar. It is bound to an action whose caption,
// icon, hint, state and (for menu entries) shortcuts it shows, and whose
// trigger it forwards. An entry without action runs its OnClick.
class TMenuItem : public QAction {
    Q_OBJECT
public:
    TMenuItem(const QString& name, QObject* owner, bool copyShortcuts = true);
    ~TMenuItem() override;

    void SetAction(QAction* action);
    QAction* Action() const { return m_action; }
    std::function<void()> OnClick;

    TMenuItem* ParentItem() const { return m_parent; }
    QMenu* SubMenu(bool create);
    QList<TMenuItem*> Items() const;
    int IndexOf(TMenuItem* item) const;
    // Inserts item as child at index (-1: at the end).
    void Insert(int index, TMenuItem* item);

private:
    friend class TMainMenu;
    void Sync();
    void Clicked();
    QPointer<QAction> m_action;
    QPointer<TMenuItem> m_parent;
    QMenu* m_menu = nullptr;
    bool m_copyShortcuts;
};

// The main menu: top-level items shown in the window's menu bar.
class TMainMenu : public QObject {
    Q_OBJECT
public:
    TMainMenu(QMenuBar* bar, QObject* parent);
    QMenuBar* MenuBar() const { return m_bar; }
    QList<TMenuItem*> Items() const;
    int IndexOf(TMenuItem* item) const;
    void Insert(int index, TMenuItem* item);
    // Depth-first search by name ignoring case.
    TMenuItem* FindItem(const QString& name) const;
    // Inserts item into parent (none: top level) at index (-1: end).
    void InsertItem(TMenuItem* parent, int index, TMenuItem* item);

private:
    QMenuBar* m_bar;
};

// All actions of the main window, personalities' included.
class TActionList : public QObject {
    Q_OBJECT
public:
    explicit TActionList(QObject* parent = nullptr) : QObject(parent) {}
    void Add(QAction* action);
    QList<QAction*> Actions() const;
    // First action of that name (case-sensitive); none for an empty name.
    QAction* Find(const QString& name) const;

private:
    QList<QPointer<QAction>> m_actions;
};

class TMenuServices : public QObject, public IMenuServices {
    Q_OBJECT
public:
    TMenuServices(QMainWindow* window, TMainMenu* mainMenu, TActionList* actions, TImageList* images,
                  QObject* parent = nullptr);

    int AddRef() override { return -1; }
    int Unref() override { return -1; }

    TImageList* GetImageList() override { return m_images; }
    TMainMenu* GetMainMenu() { return m_mainMenu; }
    TActionList* GetActionList() { return m_actions; }
    QAction* FindAction(const QString& name) override;
    QAction* FindActionIgnoringCase(const QString& name) override;
    void SetActionHidden(const QString& name, bool hide) override;
    bool IsActionHidden(const QString& name) override;
    int AddImage(const QImage& image, unsigned maskColor, const QString& ident) override;
    int AddImages(const TImageList& images) override;
    // Inserts item (made for action when none is given) before, after or as
    // the last child of the menu item targetName.
    void AddMenuItem(const QString& targetName, QAction* action, bool asChild, bool after, TMenuItem* item);
    void AddMenuItemForAction(const QString& targetName, QAction* action, bool asChild, bool after,
                              const QString& itemName) override;
    QToolBar* AddToolBar(const QString& name, const QString& caption, bool before,
                         const QString& refName) override;
    TMenuItem* AddToolButton(const QString& toolBarName, const QString& buttonName, bool before,
                             const QString& refButtonName, bool separator, QAction* action) override;
    QToolBar* FindToolBar(const QString& name) override;
    TMenuItem* FindToolButton(const QString& toolBarName, const QString& buttonName) override;
    void UpdateToolBarWidth(QToolBar* toolBar) override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void AddActionUpdateHandler(QObject* owner, std::function<void()> handler) override;
    // Runs the handlers of the owners still alive.
    void RunActionUpdateHandlers();

    // The icon of an image index (empty for an index out of range).
    QIcon Icon(int imageIndex) const;
    // How often the menu bar was brought in step with the main menu.
    int RebuildCount() const { return m_rebuildCount; }
    QList<QToolBar*> ToolBars() const;
    // The sum of the widths of a tool bar's visible buttons.
    static int VisibleButtonsWidth(QToolBar* toolBar);

private:
    void RebuildMenuBar();
    QString UniqueContainedActionName();

    QMainWindow* m_window;
    TMainMenu* m_mainMenu;
    TActionList* m_actions;
    TImageList* m_images;
    QList<QPair<QString, int>> m_imageIdents;
    int m_updateCount = 0;
    QStringList m_hidden; // sorted, lower case
    QList<QPointer<QToolBar>> m_toolBars; // creation order
    QList<QPointer<QToolBar>> m_order;    // left-to-right order
    int m_rebuildCount = 0;
    unsigned m_containedCounter = 0;
    QList<QPair<QPointer<QObject>, std::function<void()>>> m_updateHandlers;
};
