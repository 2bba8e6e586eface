/*
 * Keeps menus, tool bars, images and hidden action names in step with a list of named actions. A
 * TMenuItem is a QAction that copies the look and state of a linked action and passes clicks on to
 * it, or to OnClick when it has none; it may carry a submenu of further items. TMainMenu treats
 * the menu bar's entries as top-level items and searches all of them by name. TActionList holds
 * actions through QPointer, so destroyed ones drop out of its results. TMenuServices places new
 * items next to a named target, keeps tool bars and their buttons in order, and defers menu
 * rebuilds while BeginUpdate/EndUpdate calls are nested.
 */
#include "Main/MenuServices.h"
#include "Core/Prompt.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QRandomGenerator>
#include <QToolBar>
#include <QToolButton>

// ------------------------------------------------------------------ TMenuItem

TMenuItem::TMenuItem(const QString& name, QObject* owner, bool copyShortcuts)
    : QAction(owner), m_copyShortcuts(copyShortcuts)
{
    setObjectName(name);
    // A click runs Clicked, which passes it on to the linked action or to OnClick.
    connect(this, &QAction::triggered, this, &TMenuItem::Clicked);
}

TMenuItem::~TMenuItem()
{
    // SubMenu makes the menu without a parent, so the item deletes it itself.
    delete m_menu;
}

void TMenuItem::SetAction(QAction* action)
{
    // Drops every connection from the previous action to this item, so its later changes no longer
    // overwrite this item.
    if (m_action)
        disconnect(m_action, nullptr, this, nullptr);
    m_action = action;
    if (action) {
        connect(action, &QAction::changed, this, &TMenuItem::Sync);
        // Copies the current state at once; later changes come through the changed signal.
        Sync();
    }
}

void TMenuItem::Sync()
{
    if (!m_action)
        return;
    setText(m_action->text());
    setIcon(m_action->icon());
    setToolTip(m_action->toolTip());
    setStatusTip(m_action->statusTip());
    setEnabled(m_action->isEnabled());
    setVisible(m_action->isVisible());
    setCheckable(m_action->isCheckable());
    setChecked(m_action->isChecked());
    // Tool buttons are made with copyShortcuts false (see AddToolButton), so they don't take the
    // action's shortcuts.
    if (m_copyShortcuts)
        setShortcuts(m_action->shortcuts());
}

void TMenuItem::Clicked()
{
    // A linked action comes first; OnClick runs only for an item without one.
    if (m_action)
        m_action->trigger();
    else if (OnClick)
        OnClick();
}

QMenu* TMenuItem::SubMenu(bool create)
{
    // With create false this only asks: the result is null when no submenu was made yet.
    if (!m_menu && create) {
        m_menu = new QMenu;
        m_menu->setObjectName(objectName() + QStringLiteral("Menu"));
        m_menu->setTitle(text());
        // Keeps the submenu's title equal to the item's text after later renames; the connection
        // ends when the menu is deleted.
        connect(this, &QAction::changed, m_menu, [this] { m_menu->setTitle(text()); });
        setMenu(m_menu);
    }
    return m_menu;
}

QList<TMenuItem*> TMenuItem::Items() const
{
    QList<TMenuItem*> result;
    // Only TMenuItem entries count: separators or plain actions in the submenu are skipped.
    if (m_menu)
        for (QAction* a : m_menu->actions())
            if (auto* item = qobject_cast<TMenuItem*>(a))
                result << item;
    return result;
}

int TMenuItem::IndexOf(TMenuItem* item) const
{
    // The index counts only TMenuItem entries, whereas Insert takes an index into all of the
    // submenu's actions.
    return Items().indexOf(item);
}

void TMenuItem::Insert(int index, TMenuItem* item)
{
    QMenu* menu = SubMenu(true);
    const QList<QAction*> actions = menu->actions();
    // An index outside the list, such as -1 or the count, appends at the end. With three actions,
    // index 1 inserts before the second one.
    QAction* before = index >= 0 && index < actions.size() ? actions.at(index) : nullptr;
    menu->insertAction(before, item);
    // AddMenuItem reads this through ParentItem to place an item next to its target.
    item->m_parent = this;
}

// ------------------------------------------------------------------ TMainMenu

TMainMenu::TMainMenu(QMenuBar* bar, QObject* parent) : QObject(parent), m_bar(bar)
{
    setObjectName(QStringLiteral("MainMenu"));
}

QList<TMenuItem*> TMainMenu::Items() const
{
    QList<TMenuItem*> result;
    for (QAction* a : m_bar->actions())
        if (auto* item = qobject_cast<TMenuItem*>(a))
            result << item;
    return result;
}

int TMainMenu::IndexOf(TMenuItem* item) const
{
    // Unlike Items, the index here counts every action of the bar.
    return m_bar->actions().indexOf(item);
}

void TMainMenu::Insert(int index, TMenuItem* item)
{
    const QList<QAction*> actions = m_bar->actions();
    QAction* before = index >= 0 && index < actions.size() ? actions.at(index) : nullptr;
    m_bar->insertAction(before, item);
    // Top-level items have no parent item, so AddMenuItem puts new items into their submenu.
    item->m_parent = nullptr;
}

void TMainMenu::InsertItem(TMenuItem* parent, int index, TMenuItem* item)
{
    if (parent)
        parent->Insert(index, item);
    else
        Insert(index, item);
}

// Searches depth first and ignores case; an item is checked before its children, and the first
// match in menu order wins.
static TMenuItem* FindIn(const QList<TMenuItem*>& items, const QString& name)
{
    for (TMenuItem* item : items) {
        if (item->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return item;
        if (TMenuItem* found = FindIn(item->Items(), name))
            return found;
    }
    return nullptr;
}

TMenuItem* TMainMenu::FindItem(const QString& name) const
{
    // An empty name never matches.
    return name.isEmpty() ? nullptr : FindIn(Items(), name);
}

// ---------------------------------------------------------------- TActionList

void TActionList::Add(QAction* action)
{
    // Null and already listed actions are ignored; the order of adding is kept.
    if (action && !m_actions.contains(action))
        m_actions.append(action);
}

QList<QAction*> TActionList::Actions() const
{
    QList<QAction*> result;
    // A destroyed action leaves a null QPointer in the list; it is skipped here and in Find.
    for (const QPointer<QAction>& a : m_actions)
        if (a)
            result << a.data();
    return result;
}

QAction* TActionList::Find(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    for (const QPointer<QAction>& a : m_actions)
        if (a && a->objectName() == name)
            return a.data();
    return nullptr;
}

// -------------------------------------------------------------- TMenuServices

TMenuServices::TMenuServices(QMainWindow* window, TMainMenu* mainMenu, TActionList* actions, TImageList* images,
                             QObject* parent)
    : QObject(parent), m_window(window), m_mainMenu(mainMenu), m_actions(actions), m_images(images)
{
    setObjectName(QStringLiteral("MenuServices"));
}

QAction* TMenuServices::FindAction(const QString& name)
{
    return m_actions->Find(name);
}

QAction* TMenuServices::FindActionIgnoringCase(const QString& name)
{
    if (QAction* exact = m_actions->Find(name))
        return exact;
    for (QAction* a : m_actions->Actions())
        if (!name.isEmpty() && a->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return a;
    return nullptr;
}

void TMenuServices::SetActionHidden(const QString& name, bool hide)
{
    const int index = [&] {
        for (int i = 0; i < m_hidden.size(); ++i)
            if (m_hidden.at(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }();
    if (hide) {
        if (index < 0) {
            m_hidden.append(name);
            // The list is kept sorted without regard to case.
            std::sort(m_hidden.begin(), m_hidden.end(),
                      [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        }
        // The name is recorded even when no such action exists yet; only an existing action is
        // hidden here.
        if (QAction* a = FindActionIgnoringCase(name))
            a->setVisible(false);
    } else {
        // Showing a name that was never hidden does nothing, and the action's visibility stays as
        // it is.
        if (index < 0)
            return;
        m_hidden.removeAt(index);
        if (QAction* a = FindActionIgnoringCase(name))
            a->setVisible(true);
    }
}

bool TMenuServices::IsActionHidden(const QString& name)
{
    for (const QString& h : m_hidden)
        if (h.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

int TMenuServices::AddImage(const QImage& image, unsigned maskColor, const QString& ident)
{
    // An ident already given returns the earlier index without adding the image again; an empty
    // ident always adds.
    if (!ident.isEmpty()) {
        for (const auto& p : m_imageIdents)
            if (p.first == ident)
                return p.second;
    }
    QImage img = image.convertToFormat(QImage::Format_ARGB32);
    // Both sides get full alpha, so only the RGB part is compared: with mask 0x00ff00ff, a pixel
    // 0x80ff00ff becomes 0xffff00ff, matches, and turns fully transparent.
    const QRgb mask = QRgb(maskColor) | 0xff000000u;
    for (int y = 0; y < img.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] | 0xff000000u) == mask)
                line[x] = qRgba(0, 0, 0, 0);
    }
    const int index = m_images->Add(img);
    if (!ident.isEmpty())
        m_imageIdents.append({ident, index});
    return index;
}

int TMenuServices::AddImages(const TImageList& images)
{
    // Images are appended in order, so image i of images ends up at first + i.
    const int first = m_images->Count();
    for (int i = 0; i < images.Count(); ++i)
        m_images->Add(images.Image(i));
    return first;
}

QIcon TMenuServices::Icon(int imageIndex) const
{
    // An index out of range gives an empty icon.
    if (imageIndex < 0 || imageIndex >= m_images->Count())
        return QIcon();
    return QIcon(QPixmap::fromImage(m_images->Image(imageIndex)));
}

QString TMenuServices::UniqueContainedActionName()
{
    for (;;) {
        // Tries again until the name is used neither by a child of the window nor in the action
        // list; n = 0x1A2B gives "MainMenuBarContainedAction00001A2B".
        const quint32 n = QRandomGenerator::global()->generate() ^ ++m_containedCounter;
        const QString name = QStringLiteral("MainMenuBarContainedAction")
                             + QString::number(n, 16).toUpper().rightJustified(8, QLatin1Char('0'));
        if (!m_window->findChild<QObject*>(name) && !m_actions->Find(name))
            return name;
    }
}

void TMenuServices::AddMenuItem(const QString& targetName, QAction* action, bool asChild, bool after,
                                TMenuItem* item)
{
    // Needs a target name and at least an action or an item.
    if (targetName.isEmpty() || (!action && !item))
        return;
    TMenuItem* target = nullptr;
    // A child of the window with that name takes precedence; if it is not a TMenuItem, target
    // stays null and nothing is added, without searching the main menu.
    if (QObject* named = m_window->findChild<QObject*>(targetName))
        target = qobject_cast<TMenuItem*>(named);
    else
        target = m_mainMenu->FindItem(targetName);
    if (!target)
        return;

    // With only an action, a new unnamed item owned by that action is made. With only an item, an
    // action owned by the item is made for it. With both, they are used as given and not linked
    // here.
    if (!item) {
        item = new TMenuItem(QString(), action);
        item->SetAction(action);
    } else if (!action) {
        action = new QAction(item);
        action->setObjectName(UniqueContainedActionName());
        // The category is the target's caption without ampersands, so "&Datei" gives "Datei".
        action->setProperty("category", QString(target->text()).remove(QLatin1Char('&')));
        action->setText(item->text());
        // The contained action runs the item's own click handler.
        connect(action, &QAction::triggered, item, [item] {
            if (item->OnClick)
                item->OnClick();
        });
        item->SetAction(action);
    }
    // Add ignores an action already in the list.
    m_actions->Add(action);

    // As child, or when the target is top-level, the item goes first or last in the target's
    // submenu. Otherwise it becomes a sibling: target at index 2 gives 3 for after and 2 for
    // before.
    if (asChild || !target->ParentItem()) {
        target->Insert(after ? -1 : 0, item);
    } else {
        TMenuItem* parent = target->ParentItem();
        const QList<QAction*> actions = parent->SubMenu(true)->actions();
        const int at = actions.indexOf(target);
        parent->Insert(after ? at + 1 : at, item);
    }

    // Between BeginUpdate and EndUpdate the rebuild waits for the outermost EndUpdate.
    if (m_updateCount == 0)
        RebuildMenuBar();
}

void TMenuServices::AddMenuItemForAction(const QString& targetName, QAction* action, bool asChild, bool after,
                                         const QString& itemName)
{
    TMenuItem* item = nullptr;
    // Only with an item name is a named item made here; otherwise AddMenuItem makes an unnamed
    // one.
    if (!targetName.isEmpty() && action && !itemName.isEmpty()) {
        item = new TMenuItem(itemName, action);
        item->SetAction(action);
    }
    AddMenuItem(targetName, action, asChild, after, item);
}

QList<QToolBar*> TMenuServices::ToolBars() const
{
    QList<QToolBar*> result;
    for (const QPointer<QToolBar>& t : m_toolBars)
        if (t)
            result << t.data();
    return result;
}

QToolBar* TMenuServices::FindToolBar(const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    // Searches from the newest bar back, so with equal names the latest wins; destroyed bars are
    // skipped.
    for (int i = m_toolBars.size() - 1; i >= 0; --i)
        if (m_toolBars.at(i) && m_toolBars.at(i)->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return m_toolBars.at(i);
    return nullptr;
}

QToolBar* TMenuServices::AddToolBar(const QString& name, const QString& caption, bool before,
                                    const QString& refName)
{
    if (name.isEmpty())
        return nullptr;
    // A name already used returns that bar unchanged; caption and position are ignored.
    if (QToolBar* existing = FindToolBar(name))
        return existing;
    UpdateToolBarWidth(nullptr);
    // Purges destroyed bars, so positions in m_order (display order) count only live bars;
    // m_toolBars keeps creation order.
    m_toolBars.removeAll(nullptr);
    m_order.removeAll(nullptr);

    QToolBar* ref = FindToolBar(refName);
    // Without a usable reference the new bar goes after the most recently made one.
    if (!ref && !m_toolBars.isEmpty())
        ref = m_toolBars.last();

    auto* bar = new QToolBar(caption, m_window);
    bar->setObjectName(name);
    bar->setMovable(true);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->setIconSize(m_images->ImageSize());

    int at = 0;
    // With order [A, B] and reference B, after gives 2: no next bar, so it is added to the top
    // area; before gives 1 and inserts before B.
    if (ref)
        at = m_order.indexOf(ref) + (before ? 0 : 1);
    QToolBar* next = at < m_order.size() ? m_order.at(at).data() : nullptr;
    if (next)
        m_window->insertToolBar(next, bar);
    else
        m_window->addToolBar(Qt::TopToolBarArea, bar);
    m_order.insert(at, bar);
    m_toolBars.append(bar);
    // The bar stays hidden until AddToolButton puts its first button on it.
    bar->setVisible(false);
    return bar;
}

TMenuItem* TMenuServices::FindToolButton(const QString& toolBarName, const QString& buttonName)
{
    QToolBar* bar = FindToolBar(toolBarName);
    if (!bar || buttonName.isEmpty())
        return nullptr;
    const QList<QAction*> actions = bar->actions();
    // Searches from the last button back, ignoring case.
    for (int i = actions.size() - 1; i >= 0; --i) {
        auto* item = qobject_cast<TMenuItem*>(actions.at(i));
        if (item && item->objectName().compare(buttonName, Qt::CaseInsensitive) == 0)
            return item;
    }
    return nullptr;
}

TMenuItem* TMenuServices::AddToolButton(const QString& toolBarName, const QString& buttonName, bool before,
                                        const QString& refButtonName, bool separator, QAction* action)
{
    if (toolBarName.isEmpty() || buttonName.isEmpty() || (!separator && !action))
        return nullptr;
    QToolBar* bar = FindToolBar(toolBarName);
    if (!bar)
        return nullptr;
    if (TMenuItem* existing = FindToolButton(toolBarName, buttonName))
        return existing;

    // Owned by its action, or by the bar for a separator without one; shortcuts are not copied.
    auto* button = new TMenuItem(buttonName, action ? static_cast<QObject*>(action) : bar, false);
    if (separator)
        button->setSeparator(true);
    else
        button->SetAction(action);

    TMenuItem* ref = FindToolButton(toolBarName, refButtonName);
    QAction* beforeAction = nullptr;
    // Without a found reference, beforeAction stays null and the button is appended at the end.
    if (ref) {
        const QList<QAction*> actions = bar->actions();
        const int at = actions.indexOf(ref) + (before ? 0 : 1);
        beforeAction = at < actions.size() ? actions.at(at) : nullptr;
    }
    bar->insertAction(beforeAction, button);
    // The button's widget gets the same name, so findChild reaches it by name.
    if (QWidget* w = bar->widgetForAction(button))
        w->setObjectName(buttonName);
    bar->setVisible(true);
    UpdateToolBarWidth(bar);
    return button;
}

int TMenuServices::VisibleButtonsWidth(QToolBar* toolBar)
{
    int width = 0;
    for (QAction* a : toolBar->actions()) {
        // Hidden actions add nothing; the width is the sum of the visible widgets' size hints.
        if (!a->isVisible())
            continue;
        if (QWidget* w = toolBar->widgetForAction(a))
            width += w->sizeHint().width();
    }
    return width;
}

void TMenuServices::UpdateToolBarWidth(QToolBar* toolBar)
{
    // The tool bar's layout leaves hidden buttons out; asking it to lay out
    // again keeps it exactly as wide as its visible buttons.
    if (toolBar) {
        toolBar->updateGeometry();
        return;
    }
    for (QToolBar* t : ToolBars())
        t->updateGeometry();
}

void TMenuServices::BeginUpdate()
{
    ++m_updateCount;
}

void TMenuServices::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored, so the counter never goes below
    // zero.
    if (m_updateCount <= 0)
        return;
    if (--m_updateCount == 0)
        RebuildMenuBar();
}

void TMenuServices::RebuildMenuBar()
{
    // The menu bar shows the main menu directly; it only needs a repaint.
    ++m_rebuildCount;
    m_mainMenu->MenuBar()->update();
}

void TMenuServices::AddActionUpdateHandler(QObject* owner, std::function<void()> handler)
{
    // The owner is held through QPointer; its handler is dropped once the owner is destroyed.
    m_updateHandlers.append({QPointer<QObject>(owner), std::move(handler)});
}

void TMenuServices::RunActionUpdateHandlers()
{
    // Handlers whose owner is gone are removed before the run.
    m_updateHandlers.removeIf([](const auto& h) { return h.first.isNull(); });
    // A handler may add another; those run next time.
    const auto handlers = m_updateHandlers;
    for (const auto& h : handlers)
        if (!h.first.isNull())
            Guarded(h.second);
}
