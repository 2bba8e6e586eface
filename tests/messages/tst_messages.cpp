// Message lists, their items and services, and the compiler services that
// close empty lists' windows. The window is a recording stand-in.

#include "../common/FakeMainWindow.h"

#include "Core/CompilerServices.h"
#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Core/MessageLists.h"
#include "Core/PageIntf.h"

#include <QTemporaryDir>
#include <QtTest>

// Registers TMessageColor as a metatype so it can be a test data column and be compared by
// QCOMPARE.
Q_DECLARE_METATYPE(TMessageColor)

namespace QTest {
template <>
char* toString(const TMessageColor& c)
{
    // QTest frees the returned string, so the text is copied with qstrdup; the qPrintable buffer
    // lives only as long as the temporary QString.
    return qstrdup(c.WindowText ? "window text" : qPrintable(QStringLiteral("(%1, %2, %3)").arg(c.Red).arg(c.Green).arg(c.Blue)));
}
} // namespace QTest

namespace {

// Records what a list asks of its window. Like the real one it renders an
// added item with its children as they are at that moment.
class TRecordingWindow : public IMessageWindow {
public:
    // With countedReference the window also holds a counted reference to its list, which keeps the
    // list alive while the window lives; otherwise it keeps only the raw pointer.
    explicit TRecordingWindow(QStringList* log, bool countedReference = false)
        : m_log(log), m_counted(countedReference) {}
    ~TRecordingWindow() override
    {
        // Destroyed by its own means: tell the list first.
        if (m_list) {
            if (auto* destroyed = dynamic_cast<IFormDestroyed*>(m_list))
                destroyed->FormDestroyed();
        }
        // The counted reference is dropped only after FormDestroyed, so the list is told while it
        // is still guaranteed to exist.
        m_ref = nullptr;
    }

    // The log prefix is the list's name only while a list is attached. A detach line therefore has
    // no prefix, as listDestroyedWhileItHasItsWindow expects.
    void SetMessageList(IMessageList* list) override
    {
        m_list = list;
        if (m_counted)
            m_ref = list;
        Log(list ? QStringLiteral("attach") : QStringLiteral("detach"));
    }
    void ShowMessages() override { visible = true; Log(QStringLiteral("show")); }
    void HideMessages() override { visible = false; Log(QStringLiteral("hide")); }
    // Adding an item makes the window visible as ShowMessages does, which
    // childrenShownAsTheyAreWhenAdded checks.
    void AddMessage(IMessageItem* item) override
    {
        visible = true;
        Log(QStringLiteral("add ") + Render(item));
    }
    void RemoveMessage(IMessageItem* item) override
    {
        // Logs the index the list reports at the moment of the call, or -2 with no list attached.
        // In removeAndClear, "at 0" shows the window is told before the item leaves.
        Log(QStringLiteral("remove %1 at %2").arg(item->Text()).arg(m_list ? m_list->IndexOf(item) : -2));
    }
    // Logs the list's count at the call, or -1 with no list. "clear 2" thus shows the window is
    // emptied while the list still holds both items.
    void ClearMessages() override { Log(QStringLiteral("clear %1").arg(m_list ? m_list->Count() : -1)); }
    void RepaintMessages() override { Log(QStringLiteral("repaint")); }
    void ReleaseWindow() override
    {
        Log(QStringLiteral("release"));
        released = true;
    }

    IMessageList* List() const { return m_list; }
    bool visible = false;
    bool released = false;

private:
    // Renders children recursively inside parentheses, for example top(sub(subsub)); a childless
    // item is just its text.
    static QString Render(IMessageItem* item)
    {
        QStringList children;
        for (int i = 0; i < item->Count(); ++i)
            children << Render(item->GetItem(i).get());
        return children.isEmpty() ? item->Text() : item->Text() + QLatin1Char('(') + children.join(',') + ')';
    }
    // A null log disables recording.
    void Log(const QString& s) { if (m_log) m_log->append(Name() + s); }
    QString Name() const { return m_list ? m_list->Name() + QLatin1String(": ") : QString(); }

    QStringList* m_log;
    bool m_counted;
    IMessageList* m_list = nullptr;
    // Set only for counted windows; holding it is what keeps the list alive after its services are
    // gone.
    IntfRef<IMessageList> m_ref;
};

// An item that tells when it is destroyed.
class TTrackedItem : public TMessageItem {
public:
    // A plain text item with no file and line -1. The flag lets a test see exactly when the last
    // reference went.
    TTrackedItem(const QString& text, bool* destroyed) : TMessageItem(mkText, QString(), -1, text), m_destroyed(destroyed) {}
protected:
    // Protected, so outside code cannot delete it directly; in removeAndClear it goes when the
    // list drops the last reference.
    ~TTrackedItem() override { *m_destroyed = true; }
private:
    bool* m_destroyed;
};

// Every window the services create writes to one shared log and is owned by the windows vector.
struct TFixture {
    QStringList log;
    std::vector<std::unique_ptr<TRecordingWindow>> windows;
    TMessageServices services;
    explicit TFixture(bool counted = false)
    {
        // The services get a raw pointer, while the fixture keeps ownership; counted chooses
        // whether each window holds its list.
        services.SetWindowFactory([this, counted] {
            windows.push_back(std::make_unique<TRecordingWindow>(&log, counted));
            return windows.back().get();
        });
    }
    ~TFixture()
    {
        // Windows go first, as when the program closes.
        windows.clear();
    }
};

} // namespace

class TestMessages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The settings directory variable points at a temporary directory that lives as long as
        // the test object.
        qputenv("VELTORA_SETTINGS_DIR", QFile::encodeName(m_settings.path()));
    }

    void itemKindsColoursAndColumns_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("line");
        QTest::addColumn<TMessageColor>("colour");
        QTest::addColumn<QStringList>("columns");
        // kind selects the branch of the switch in the test. Only the file's base name is shown,
        // whether separated by / or \. A line of 0 or -1 leaves the line column empty.
        QTest::newRow("text") << 0 << QString() << -1 << TMessageColor::WindowTextColor()
                              << QStringList{"", "", "msg"};
        QTest::newRow("error") << 1 << "/home/p/src/main.cc" << 12 << TMessageColor::Rgb(128, 0, 0)
                               << QStringList{"main.cc", "12", "msg"};
        QTest::newRow("parse error, backslashes") << 2 << "C:\\p\\a.nqc" << 3 << TMessageColor::Rgb(255, 0, 0)
                                                  << QStringList{"a.nqc", "3", "msg"};
        QTest::newRow("warning, line 0") << 3 << "b.h" << 0 << TMessageColor::Rgb(128, 128, 128)
                                         << QStringList{"b.h", "", "msg"};
        QTest::newRow("hint") << 4 << "c.cc" << 7 << TMessageColor::Rgb(0, 0, 255) << QStringList{"c.cc", "7", "msg"};
    }

    void itemKindsColoursAndColumns()
    {
        QFETCH(int, kind);
        QFETCH(QString, file);
        QFETCH(int, line);
        QFETCH(TMessageColor, colour);
        QFETCH(QStringList, columns);
        TFixture f;
        IntfRef<IMessageList> list = f.services.NewList(QStringLiteral("CompilerMessages"));
        const QString text = QStringLiteral("msg");
        IntfRef<IMessageItem> item;
        switch (kind) {
        case 0: item = list->AddText(text); break;
        case 1: item = list->AddError(file, line, text); break;
        case 2: item = list->AddParseError(file, line, text); break;
        case 3: item = list->AddWarning(file, line, text); break;
        default: item = list->AddHint(file, line, text); break;
        }
        QCOMPARE(item->Color(), colour);
        QCOMPARE(item->FileName(), file);
        QCOMPARE(item->Line(), line);
        QCOMPARE(item->Text(), text);
        QCOMPARE(item->Reserved(), 0);
        QVERIFY(!item->Bold());
        QCOMPARE(item->ColumnCount(), 3);
        QStringList got;
        for (int i = 0; i < item->ColumnCount(); ++i)
            got << item->Column(i);
        QCOMPARE(got, columns);
        QCOMPARE(list->Count(), 1);
        QCOMPARE(list->GetItem(0), item);
        // Creating the list attaches a window, and the first item is added to it.
        QCOMPARE(f.log, (QStringList{"CompilerMessages: attach", "CompilerMessages: add msg"}));
    }

    void colourAndBoldRepaintOnlyOnChange()
    {
        TFixture f;
        IntfRef<IMessageList> list = f.services.NewList(QStringLiteral("L"));
        IntfRef<IMessageItem> parent = list->AddText(QStringLiteral("p"));
        IntfRef<IMessageItem> item = list->AddError(QStringLiteral("a.cc"), 1, QStringLiteral("e"));
        f.log.clear();

        // Setting the current colour or boldness again logs nothing, so a repaint is logged only
        // for a real change.
        item->SetColor(TMessageColor::Rgb(128, 0, 0)); // its colour already
        item->SetBold(false);
        QVERIFY(f.log.isEmpty());

        item->SetColor(TMessageColor::Rgb(1, 2, 3));
        QCOMPARE(item->Color(), TMessageColor::Rgb(1, 2, 3));
        item->SetColor(TMessageColor::Rgb(1, 2, 3));
        item->SetBold(true);
        QVERIFY(item->Bold());
        // The second SetColor with the same colour logged nothing, so the two repaints come from
        // the first SetColor and from SetBold.
        QCOMPARE(f.log, (QStringList{"L: repaint", "L: repaint"}));

        // A child item repaints the window of the list its parent is in.
        IntfRef<IMessageItem> child = parent->AddHint(QString(), -1, QStringLiteral("c"));
        f.log.clear();
        child->SetBold(true);
        QCOMPARE(f.log, QStringList{"L: repaint"});

        // Once removed, the item no longer reaches the window.
        list->RemoveItem(item.get());
        f.log.clear();
        item->SetBold(false);
        QVERIFY(f.log.isEmpty());
    }

    void childrenShownAsTheyAreWhenAdded()
    {
        TFixture f;
        IntfRef<IMessageList> list = f.services.NewList(QStringLiteral("L"));
        // Built free, outside any list, so its children can be added before it is shown.
        IntfRef<IMessageItem> item(new TMessageItem(mkError, QStringLiteral("a.cc"), 5, QStringLiteral("top")));
        IntfRef<IMessageItem> sub = item->AddText(QStringLiteral("sub"));
        sub->AddText(QStringLiteral("subsub"));
        // The single line is the attach from NewList.
        QVERIFY(f.log.size() == 1); // adding to a free item calls no window
        list->AddItem(item.get());
        // Added after AddItem, so it logs nothing and the rendered text stays as it was, though
        // the item now has two children.
        item->AddText(QStringLiteral("late"));
        QCOMPARE(f.log, (QStringList{"L: attach", "L: add top(sub(subsub))"}));
        QCOMPARE(item->Count(), 2);
        QVERIFY(f.windows.front()->visible);
    }

    void newListReturnsTheSameListEmptied()
    {
        TFixture f;
        IntfRef<IMessageList> first = f.services.NewList(QStringLiteral("CompilerMessages"));
        first->AddText(QStringLiteral("a"));
        first->AddText(QStringLiteral("b"));
        // Lookup ignores case, but the list keeps its first spelling; the same list and window are
        // reused.
        IntfRef<IMessageList> again = f.services.NewList(QStringLiteral("compilermessages"));
        QCOMPARE(again, first);
        QCOMPARE(again->Count(), 0);
        QCOMPARE(again->Name(), QStringLiteral("CompilerMessages"));
        QCOMPARE(f.services.Count(), 1);
        QCOMPARE(f.windows.size(), size_t(1)); // the window is kept
        // The window is emptied while the list still holds its items.
        QCOMPARE(f.log.last(), QStringLiteral("CompilerMessages: clear 2"));
    }

    void findListIgnoresCase()
    {
        TFixture f;
        IntfRef<IMessageList> compiler = f.services.NewList(QStringLiteral("CompilerMessages"));
        IntfRef<IMessageList> nqc = f.services.NewList(QStringLiteral("NQC Compiler"));
        QCOMPARE(f.services.FindList(QStringLiteral("compilermessages")), compiler);
        QCOMPARE(f.services.FindList(QStringLiteral("nqc compiler")), nqc);
        QVERIFY(!f.services.FindList(QStringLiteral("NXC Compiler")));
        // Lists are indexed in creation order.
        QCOMPARE(f.services.GetList(1), nqc);
    }

    void removeAndClear()
    {
        TFixture f;
        IntfRef<IMessageList> list = f.services.NewList(QStringLiteral("L"));
        bool destroyed = false;
        IntfRef<IMessageItem> a = list->AddText(QStringLiteral("a"));
        // The temporary reference dies at the end of the statement, leaving the list's reference
        // as the only one.
        list->AddItem(IntfRef<IMessageItem>(new TTrackedItem(QStringLiteral("b"), &destroyed)).get());
        IntfRef<IMessageItem> c = list->AddText(QStringLiteral("c"));
        f.log.clear();

        list->RemoveItem(a.get());
        QCOMPARE(f.log, QStringList{"L: remove a at 0"}); // asked before the item leaves
        QCOMPARE(list->IndexOf(a.get()), -1);
        QCOMPARE(list->IndexOf(c.get()), 1);
        // A second remove of the same item logs nothing.
        list->RemoveItem(a.get()); // not in the list: nothing happens
        QCOMPARE(f.log.size(), 1);

        list->Clear();
        QCOMPARE(f.log.last(), QStringLiteral("L: clear 2"));
        QCOMPARE(list->Count(), 0);
        QVERIFY(destroyed);     // the list held the only reference
        QCOMPARE(c->Text(), QStringLiteral("c")); // still held here
    }

    void closeAllWindowsFromLastToFirst()
    {
        TFixture f;
        f.services.NewList(QStringLiteral("A"))->ShowWindow();
        f.services.NewList(QStringLiteral("B"))->ShowWindow();
        f.log.clear();
        // Windows are hidden from the last created to the first.
        f.services.CloseAllWindows();
        QCOMPARE(f.log, (QStringList{"B: hide", "A: hide"}));
    }

    // Counted windows: clearing the fixture's windows runs their destructors, which call
    // FormDestroyed and drop their references. Afterwards the list makes no call to any window, so
    // the log stays empty.
    void windowDestroyedByItsOwnMeans()
    {
        TFixture f(true);
        IntfRef<IMessageList> list = f.services.NewList(QStringLiteral("L"));
        list->AddText(QStringLiteral("a"));
        f.windows.clear(); // tells the list, drops its reference
        f.log.clear();
        list->ShowWindow();
        list->CloseWindow();
        list->AddText(QStringLiteral("b"));
        list->Clear();
        QVERIFY(f.log.isEmpty());
    }

    void listDestroyedWhileItHasItsWindow()
    {
        QStringList log;
        auto window = std::make_unique<TRecordingWindow>(&log);
        {
            // The list is made directly with its window. Leaving the scope drops its only
            // reference, and the log shows it detaching itself and then releasing the window.
            IntfRef<IMessageList> list(new TMessageList(QStringLiteral("L"), window.get()));
            window->SetMessageList(list.get());
            list->AddText(QStringLiteral("a"));
        }
        QVERIFY(window->released);
        QVERIFY(!window->List());
        QCOMPARE(log, (QStringList{"L: attach", "L: add a", "detach", "release"}));
    }

    // The window is not owned by any fixture. After the services are destroyed, its counted
    // reference still keeps the list and its item alive, and it is not released.
    void countedWindowKeepsItsListAlive()
    {
        QStringList log;
        auto services = std::make_unique<TMessageServices>();
        TRecordingWindow* window = nullptr;
        services->SetWindowFactory([&] { return window = new TRecordingWindow(&log, true); });
        services->NewList(QStringLiteral("L"))->AddText(QStringLiteral("a"));
        services.reset();
        // The window still shows its list.
        QCOMPARE(window->List()->Count(), 1);
        QVERIFY(!window->released);
        delete window; // FormDestroyed, then the last reference goes
    }

    // Without a window factory, showing, adding and closing still work on the list itself.
    void servicesWithoutWindows()
    {
        TMessageServices services;
        IntfRef<IMessageList> list = services.NewList(QStringLiteral("L"));
        list->ShowWindow();
        list->AddError(QStringLiteral("a.cc"), 3, QStringLiteral("e"));
        services.CloseAllWindows();
        QCOMPARE(list->Count(), 1);
    }

    // EndCompile hides, last to first, the windows of lists with no items. NQC Compiler holds an
    // item, so its window is left alone.
    void endCompileClosesWindowsOfEmptyLists()
    {
        TFixture f;
        f.services.NewList(QStringLiteral("CompilerMessages"))->ShowWindow();
        f.services.NewList(QStringLiteral("NQC Compiler"))->AddText(QStringLiteral("x"));
        f.services.NewList(QStringLiteral("NXC Compiler"))->ShowWindow();
        f.log.clear();
        TCompilerServices compiler(nullptr, &f.services);
        compiler.EndCompile();
        QCOMPARE(f.log, (QStringList{"NXC Compiler: hide", "CompilerMessages: hide"}));
    }

    void serviceObjectOwnsMessageAndCompilerServices()
    {
        QTemporaryDir dir;
        TIDEOptions options;
        // The global message services pointer is null before any TIDEServices exists.
        QVERIFY(!MessageServices());
        {
            TIDEServices ide(dir.path() + QStringLiteral("/bin"), &options, dir.path());
            QVERIFY(ide.GetMessageServices());
            QCOMPARE(MessageServices(), ide.GetMessageServices());
            QVERIFY(ide.GetCompilerServices());

            TFakeMainWindow main;
            ide.SetMainWindow(&main);
            ICompilerServices* compiler = ide.GetCompilerServices();
            // Each BeginCompile asks the main window to save all and fails when that answer is
            // false, hence two calls.
            QVERIFY(compiler->BeginCompile());
            main.answer = false; // the user cancelled a save
            QVERIFY(!compiler->BeginCompile());
            QCOMPARE(main.saveAllCalls, 2);

            IntfRef<IMessageList> list = ide.GetMessageServices()->NewList(QStringLiteral("CompilerMessages"));
            compiler->EndCompile(); // no windows here: nothing to do, nothing breaks
            QCOMPARE(list->Count(), 0);
        }
        // The global pointer set by the service object is cleared when it is destroyed.
        QVERIFY(!MessageServices());

        // Tests may keep their own message services beside the global ones.
        TMessageServices own;
        SetMessageServices(&own);
        {
            TIDEServices ide(dir.path() + QStringLiteral("/bin"), &options, dir.path());
            // When a global is already set, the service object leaves it untouched and keeps its
            // own message services; the global stays set after it is destroyed.
            QCOMPARE(MessageServices(), static_cast<IMessageServices*>(&own));
            QVERIFY(ide.GetMessageServices() != &own);
        }
        QCOMPARE(MessageServices(), static_cast<IMessageServices*>(&own));
    }

private:
    QTemporaryDir m_settings;
};

// No widget-based application object is created; the message windows here only record calls.
QTEST_GUILESS_MAIN(TestMessages)
#include "tst_messages.moc"
