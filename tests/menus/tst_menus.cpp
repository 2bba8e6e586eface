/*
 * Tests the menu services against a small main window: images keyed by case-sensitive idents with
 * a transparent colour, hiding actions by name regardless of case, inserting menu items relative
 * to a target item, rebuilds held back during bulk updates, and tool bars with their buttons. Each
 * test builds its own TFixture, whose members must be initialised in declaration order because the
 * services receive the addresses of the image list, action list and main menu declared before
 * them. Menu items and actions are children of the fixture's window, so they go with it. Several
 * tests delete an action to check that its menu entry or tool button goes too.
 */
#include "Main/MenuServices.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QtTest>

namespace {

// A main window with the menu "&Datei" (MenuFile) holding MenuFileNew
// (with MenuFileNewProject) and MenuFileOpen.
struct TFixture {
    // Declared first so it is built before, and destroyed after, every member that holds its
    // address or its menu bar; the items and actions parented to it are freed with it.
    QMainWindow window;
    TImageList images{QSize(16, 16)};
    TActionList actions{&window};
    TMainMenu menu{window.menuBar(), &window};
    // Members initialise in declaration order, so the image list, action list and main menu above
    // already exist when the services receive their addresses.
    TMenuServices services{&window, &menu, &actions, &images};
    // Non-owning pointers into the window's children, set by the constructor and used by tests to
    // reach the tree without lookups.
    TMenuItem* file;
    TMenuItem* fileNew;
    TMenuItem* fileNewProject;
    TMenuItem* fileOpen;
    QAction* actionOpen;

    // In these InsertItem calls a null parent puts the item on the menu bar and -1 appends it, so
    // MenuFile's children end up as MenuFileNew then MenuFileOpen, the order tests compare
    // against.
    TFixture()
    {
        file = new TMenuItem(QStringLiteral("MenuFile"), &window);
        file->setText(QStringLiteral("&Datei"));
        menu.InsertItem(nullptr, -1, file);
        fileNew = new TMenuItem(QStringLiteral("MenuFileNew"), &window);
        fileNew->setText(QStringLiteral("&Neu"));
        menu.InsertItem(file, -1, fileNew);
        fileNewProject = Item(QStringLiteral("MenuFileNewProject"), QStringLiteral("ActionFileNewProject"));
        menu.InsertItem(fileNew, -1, fileNewProject);
        fileOpen = Item(QStringLiteral("MenuFileOpen"), QStringLiteral("ActionFileOpen"));
        // Kept so tests can toggle the action's visibility directly and check that the menu entry
        // and tool button follow.
        actionOpen = fileOpen->Action();
        menu.InsertItem(file, -1, fileOpen);
    }

    // Registers the action in the fixture's action list, which is what lets the services find it
    // by name. Because the QAction constructor takes the name as its text, the item's caption
    // equals the action name.
    TMenuItem* Item(const QString& name, const QString& actionName)
    {
        auto* action = new QAction(actionName, &window);
        action->setObjectName(actionName);
        actions.Add(action);
        auto* item = new TMenuItem(name, &window);
        item->SetAction(action);
        return item;
    }

    // Object names in menu order, so a child list can be compared with an expected QStringList in
    // one QCOMPARE.
    static QStringList Names(const QList<TMenuItem*>& items)
    {
        QStringList names;
        for (TMenuItem* i : items)
            names << i->objectName();
        return names;
    }
};

// Unlike Item, this does not register the action in the list; addMenuItem shows
// AddMenuItemForAction registering it.
QAction* NewAction(QObject* owner, const QString& name)
{
    auto* a = new QAction(name, owner);
    a->setObjectName(name);
    return a;
}

} // namespace

class TestMenus : public QObject {
    Q_OBJECT
private slots:
    // The same ident returns the same index, and an ident differing only in case gets a new one.
    // An empty ident always adds: c, then c + 1. AddImages returns the index of the first image it
    // adds, c + 2. The count c + 4 confirms that both images were appended at c + 2 and c + 3.
    void images()
    {
        TFixture f;
        QImage img(16, 16, QImage::Format_RGB32);
        img.fill(qRgb(255, 0, 255));
        img.setPixel(3, 3, qRgb(1, 2, 3));
        // The key 0xff00ff equals the fill colour, so filled pixels become transparent (alpha 0 at
        // 0,0), while the marked pixel at 3,3 keeps its colour.
        const int a = f.services.AddImage(img, 0xff00ff, QStringLiteral("Nqc.Download"));
        QCOMPARE(f.services.AddImage(img, 0xff00ff, QStringLiteral("Nqc.Download")), a);
        QVERIFY(f.services.AddImage(img, 0xff00ff, QStringLiteral("nqc.download")) != a); // idents are case-sensitive
        const int c = f.services.AddImage(img, 0xff00ff, QString());
        QCOMPARE(f.services.AddImage(img, 0xff00ff, QString()), c + 1);
        QCOMPARE(qAlpha(f.images.Image(a).pixel(0, 0)), 0);
        QCOMPARE(f.images.Image(a).pixel(3, 3), qRgb(1, 2, 3));
        TImageList more;
        more.Add(img);
        more.Add(img);
        QCOMPARE(f.services.AddImages(more), c + 2);
        QCOMPARE(f.images.Count(), c + 4);
    }

    // Hiding matches names regardless of case, but FindAction is case-sensitive. After hiding
    // twice under two spellings, a single unhide restores visibility, so the hidden state is a
    // flag per name rather than a count.
    void hiddenActions()
    {
        TFixture f;
        f.services.SetActionHidden(QStringLiteral("ActionFileOpen"), false); // never hidden: nothing
        QVERIFY(f.actionOpen->isVisible());
        f.services.SetActionHidden(QStringLiteral("ActionFileOpen"), true);
        f.services.SetActionHidden(QStringLiteral("ACTIONFILEOPEN"), true);
        QVERIFY(!f.actionOpen->isVisible());
        QVERIFY(!f.fileOpen->isVisible()); // the menu entry follows its action
        QVERIFY(f.services.IsActionHidden(QStringLiteral("actionfileopen")));
        f.services.SetActionHidden(QStringLiteral("actionFileOpen"), false);
        QVERIFY(f.actionOpen->isVisible());
        QVERIFY(!f.services.IsActionHidden(QStringLiteral("ActionFileOpen")));
        QVERIFY(!f.services.FindAction(QString()));
        QVERIFY(!f.services.FindAction(QStringLiteral("actionfileopen"))); // case-sensitive
    }

    // Targets are matched regardless of case. With asChild the new entry goes into the target's
    // own items, first or last depending on after; otherwise it goes just before or after the
    // target among its siblings.
    void addMenuItem_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("asChild");
        QTest::addColumn<bool>("after");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("after sibling") << "MenuFileNewProject" << false << true << "MenuFileNew"
                                       << QStringList{"MenuFileNewProject", "MenuNqcNew"};
        QTest::newRow("before sibling") << "menufilenewproject" << false << false << "MenuFileNew"
                                        << QStringList{"MenuNqcNew", "MenuFileNewProject"};
        QTest::newRow("last child") << "MenuFileNew" << true << true << "MenuFileNew"
                                    << QStringList{"MenuFileNewProject", "MenuNqcNew"};
        QTest::newRow("first child") << "MenuFileNew" << true << false << "MenuFileNew"
                                     << QStringList{"MenuNqcNew", "MenuFileNewProject"};
        // A top-level target is the exception: even without asChild, the entry lands among
        // MenuFile's children, appended or prepended by after.
        QTest::newRow("top level appends") << "MenuFile" << false << true << "MenuFile"
                                           << QStringList{"MenuFileNew", "MenuFileOpen", "MenuNqcNew"};
        QTest::newRow("top level prepends") << "MenuFile" << false << false << "MenuFile"
                                            << QStringList{"MenuNqcNew", "MenuFileNew", "MenuFileOpen"};
    }

    void addMenuItem()
    {
        QFETCH(QString, target);
        QFETCH(bool, asChild);
        QFETCH(bool, after);
        QFETCH(QString, parent);
        QFETCH(QStringList, names);
        TFixture f;
        QAction* action = NewAction(&f.window, QStringLiteral("ActionNqcNew"));
        f.services.AddMenuItemForAction(target, action, asChild, after, QStringLiteral("MenuNqcNew"));
        QCOMPARE(TFixture::Names(f.menu.FindItem(parent)->Items()), names);
        QCOMPARE(f.services.FindAction(QStringLiteral("ActionNqcNew")), action);

        // The entry forwards clicks, and disappears with its owning action.
        QSignalSpy spy(action, &QAction::triggered);
        f.menu.FindItem(QStringLiteral("MenuNqcNew"))->trigger();
        QCOMPARE(spy.size(), 1);
        delete action;
        QVERIFY(!f.menu.FindItem(QStringLiteral("MenuNqcNew")));
        QVERIFY(!f.services.FindAction(QStringLiteral("ActionNqcNew")));
    }

    // Each call lacks one piece: an unknown target, an empty target, neither action nor item, and
    // an action's name given as the target. None of them rebuilds the menu or changes MenuFile's
    // children.
    void addMenuItemIgnoresMissingParts()
    {
        TFixture f;
        QAction* action = NewAction(&f.window, QStringLiteral("ActionX"));
        const int before = f.services.RebuildCount();
        f.services.AddMenuItem(QStringLiteral("NoSuchItem"), action, false, true, nullptr);
        f.services.AddMenuItem(QString(), action, false, true, nullptr);
        f.services.AddMenuItem(QStringLiteral("MenuFile"), nullptr, false, true, nullptr);
        f.services.AddMenuItem(QStringLiteral("ActionFileOpen"), action, false, true, nullptr); // not a menu item
        QCOMPARE(f.services.RebuildCount(), before);
        QCOMPARE(TFixture::Names(f.file->Items()), QStringList({"MenuFileNew", "MenuFileOpen"}));
    }

    // An item without an action gets a new one, registered in the action list. Its name is the
    // 26-character prefix MainMenuBarContainedAction followed by eight more characters. Its
    // category is the target's caption, which here is the text Item gave the action. The item's
    // OnClick runs when it is triggered.
    void itemWithoutActionGetsContainedAction()
    {
        TFixture f;
        auto* item = new TMenuItem(QStringLiteral("MenuExtra"), &f.window);
        item->setText(QStringLiteral("Extra"));
        bool clicked = false;
        item->OnClick = [&] { clicked = true; };
        f.services.AddMenuItem(QStringLiteral("MenuFileOpen"), nullptr, false, true, item);
        QAction* contained = item->Action();
        QVERIFY(contained);
        QVERIFY(contained->objectName().startsWith(QStringLiteral("MainMenuBarContainedAction")));
        QCOMPARE(contained->objectName().size(), 26 + 8);
        QCOMPARE(contained->property("category").toString(), QStringLiteral("ActionFileOpen")); // the target's caption
        QVERIFY(f.actions.Actions().contains(contained));
        // With asChild false and after true, the entry is placed right after MenuFileOpen among
        // its siblings, which makes it last.
        QCOMPARE(TFixture::Names(f.file->Items()), QStringList({"MenuFileNew", "MenuFileOpen", "MenuExtra"}));
        item->trigger();
        QVERIFY(clicked);
    }

    // Between BeginUpdate and EndUpdate, adds do not rebuild the menu; EndUpdate rebuilds once for
    // all three. Outside a bulk update, each add rebuilds once.
    void bulkChangesRebuildOnce()
    {
        TFixture f;
        const int before = f.services.RebuildCount();
        f.services.BeginUpdate();
        for (int i = 0; i < 3; ++i)
            f.services.AddMenuItemForAction(QStringLiteral("MenuFile"), NewAction(&f.window, QStringLiteral("A%1").arg(i)),
                                            true, true, QStringLiteral("M%1").arg(i));
        QCOMPARE(f.services.RebuildCount(), before);
        f.services.EndUpdate();
        QCOMPARE(f.services.RebuildCount(), before + 1);
        f.services.AddMenuItemForAction(QStringLiteral("MenuFile"), NewAction(&f.window, QStringLiteral("B")), true,
                                        true, QStringLiteral("MB"));
        QCOMPARE(f.services.RebuildCount(), before + 2);
    }

    void toolBars()
    {
        TFixture f;
        // A name differing only in case returns the existing bar rather than a second one, and an
        // empty name is refused.
        QToolBar* file = f.services.AddToolBar(QStringLiteral("ToolBarFile"), QStringLiteral("Datei"), false, QString());
        QVERIFY(file);
        QCOMPARE(f.services.AddToolBar(QStringLiteral("toolbarfile"), QStringLiteral("x"), false, QString()), file);
        QCOMPARE(f.services.ToolBars().size(), 1);
        QVERIFY(!f.services.AddToolBar(QString(), QStringLiteral("x"), false, QString()));
        QToolBar* compile = f.services.AddToolBar(QStringLiteral("ToolBarCompile"), QStringLiteral("Kompilierung"),
                                                  false, QString());
        // Given ToolBarCompile as its reference with true, the edit bar is later laid out between
        // file and compile.
        QToolBar* edit = f.services.AddToolBar(QStringLiteral("ToolBarEdit"), QStringLiteral("Bearbeiten"), true,
                                               QStringLiteral("ToolBarCompile"));
        QCOMPARE(edit->windowTitle(), QStringLiteral("Bearbeiten"));
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // A bar without buttons stays hidden even though the window is shown.
        QVERIFY(!file->isVisible()); // until its first button

        QAction* save = NewAction(&f.window, QStringLiteral("ActionFileSave"));
        // A null action and an unknown bar are both refused with null.
        QVERIFY(!f.services.AddToolButton(QStringLiteral("ToolBarFile"), QStringLiteral("B"), false, QString(), false,
                                          nullptr));
        QVERIFY(!f.services.AddToolButton(QStringLiteral("NoBar"), QStringLiteral("B"), false, QString(), false, save));
        TMenuItem* bSave = f.services.AddToolButton(QStringLiteral("ToolBarFile"), QStringLiteral("ToolBarButtonFileSave"),
                                                    false, QString(), false, save);
        // In these calls, true puts the new button before the named one and false after it. This
        // gives the order bOpen, bSave, div; a repeated name in another case returns the existing
        // button.
        TMenuItem* bOpen = f.services.AddToolButton(QStringLiteral("ToolBarFile"), QStringLiteral("ToolBarButtonFileOpen"),
                                                    true, QStringLiteral("ToolBarButtonFileSave"), false, f.actionOpen);
        TMenuItem* div = f.services.AddToolButton(QStringLiteral("ToolBarFile"), QStringLiteral("Divider1"), false,
                                                  QStringLiteral("ToolBarButtonFileSave"), true, nullptr);
        QCOMPARE(f.services.AddToolButton(QStringLiteral("ToolBarFile"), QStringLiteral("toolbarbuttonfilesave"), false,
                                          QString(), false, save), bSave);
        QCOMPARE(file->actions(), QList<QAction*>({bOpen, bSave, div}));
        QVERIFY(div->isSeparator());
        QVERIFY(file->isVisible());
        QCOMPARE(f.services.FindToolButton(QStringLiteral("ToolBarFile"), QStringLiteral("TOOLBARBUTTONFILEOPEN")), bOpen);

        // Left to right: file, edit, compile.
        edit->setVisible(true);
        compile->setVisible(true);
        // QTRY polls because the tool bar layout settles only while events are processed after
        // showing.
        QTRY_VERIFY(file->x() < edit->x());
        QTRY_VERIFY(edit->x() < compile->x());

        // A hidden button takes no room.
        const int all = TMenuServices::VisibleButtonsWidth(file);
        const int openWidth = file->widgetForAction(bOpen)->sizeHint().width();
        const int hintBefore = file->sizeHint().width();
        f.actionOpen->setVisible(false);
        QCOMPARE(TMenuServices::VisibleButtonsWidth(file), all - openWidth);
        QVERIFY(file->sizeHint().width() <= hintBefore - openWidth);

        // Buttons go with their action.
        delete save;
        QVERIFY(!f.services.FindToolButton(QStringLiteral("ToolBarFile"), QStringLiteral("ToolBarButtonFileSave")));
    }
};

QTEST_MAIN(TestMenus)
#include "tst_menus.moc"
