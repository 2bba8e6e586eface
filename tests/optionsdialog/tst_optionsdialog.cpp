/*
 * Tests the options dialog that shows settings pages in a tree and creates each page's frame only
 * when the page is first selected. TTestPages builds a fixed tree: an "Editor" group with two
 * frame pages, a null entry, an empty "Leer" node and, if broken is set before Prepare(), a page
 * whose save throws. The frames write every callback into g_log, and the form writes its
 * BeforeSave, AfterSave and AfterClose hooks into calls, so each test compares the exact order of
 * events. The tests cover the first selection, lazy creation, group and empty-node selection, save
 * order on OK, Cancel, show and hide order, a failing save and the modal run.
 */
#include "Utils/Exceptions.h"
#include "DockTools/FormTreePages.h"

#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Shared by every frame; init() clears it before each test.
QStringList g_log;

class TFrameA : public QWidget, public ITreePageComponent, public ITreePageComponentUserData {
public:
    // The constructor sets a name, but openingSelectsFirstPage expects the created frame to end up
    // with an empty one.
    explicit TFrameA(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("TFrameA")); }
    // Both counting calls return the constant -1 and keep no count.
    int AddRef() override { return -1; }
    int Unref() override { return -1; }
    QString Tag() const { return property("tag").toString(); }
    // "Farben" is given g_data and logs "data:yes"; "Optionen" is given no data and logs
    // "data:no".
    void SetUserData(TNonIntfObject* data) override { g_log << QStringLiteral("data:%1").arg(data ? "yes" : "no"); }
    void LoadOptions() override { g_log << "load"; }
    // With an empty object name and a non-null this, this logs "save:" + "" + "1" = "save:1".
    void SaveOptions() override { g_log << "save:" + objectName() + QString::number(reinterpret_cast<quintptr>(this) != 0); }
    void PageShown() override { g_log << "shown"; }
    void PageHidden() override { g_log << "hidden"; }
};

class TFrameB : public TFrameA {
public:
    using TFrameA::TFrameA;
    // Its own load and save tags show in the log which of the two frames ran; show and hide stay
    // inherited.
    void SaveOptions() override { g_log << "saveB"; }
    void LoadOptions() override { g_log << "loadB"; }
};

class TFrameBroken : public TFrameA {
public:
    using TFrameA::TFrameA;
    // Lets saveErrorReachesCaller check that the exception reaches the caller of Complete(true).
    void SaveOptions() override { throw EVeltoraError(QStringLiteral("kaputt")); }
};

class TData : public TNonIntfObject {};
// The data object handed to the "Farben" page.
TData g_data;

class TTestPages : public TFormTreePages {
public:
    using TFormTreePages::TFormTreePages;
    QStringList calls;
    bool broken = false;
protected:
    // Gives two top-level items, "Editor" and "Leer" (the null entry shows no item), plus "Kaputt"
    // when broken is set.
    void AddPages(TTreePage* root) override
    {
        auto* editor = new TTreePage(QStringLiteral("Editor"));
        editor->AddChild(new TTreePage(QStringLiteral("Optionen"), nullptr, TreePageClassOf<TFrameA>("TFrameA")));
        editor->AddChild(new TTreePage(QStringLiteral("Farben"), &g_data, TreePageClassOf<TFrameB>("TFrameB")));
        root->AddChild(editor);
        // Test data: a null entry the tree has to skip.
        root->AddChild(nullptr); // a personality without pages
        root->AddChild(new TTreePage(QStringLiteral("Leer")));
        if (broken)
            root->AddChild(new TTreePage(QStringLiteral("Kaputt"), nullptr, TreePageClassOf<TFrameBroken>("X")));
    }
    void BeforeSave() override { calls << "before"; }
    void AfterSave() override { calls << "after"; }
    void AfterClose() override { calls << "close"; }
};

} // namespace

class TestOptionsDialog : public QObject {
    Q_OBJECT
private slots:
    // Every test starts with an empty event log.
    void init() { g_log.clear(); }

    void openingSelectsFirstPage()
    {
        TTestPages form;
        form.Prepare();
        // The null entry makes no item, and opening selects the first leaf and expands its group.
        QCOMPARE(form.TreeView()->topLevelItemCount(), 2);
        QCOMPARE(form.TreeView()->currentItem()->text(0), QStringLiteral("Optionen"));
        QVERIFY(form.TreeView()->topLevelItem(0)->isExpanded());
        // Only the selected page's frame is created, receiving data, then load, then shown.
        QCOMPARE(g_log, QStringList({"data:no", "load", "shown"}));
        QCOMPARE(form.CreatedFrames().size(), 1);
        QVERIFY(form.CreatedFrames().first()->objectName().isEmpty()); // several frames of one class may coexist
        QCOMPARE(form.CurrentPage(), form.CreatedFrames().first());
    }

    void framesAreCreatedOnce()
    {
        TTestPages form;
        form.Prepare();
        // Going back and forth builds each frame once and loads it once.
        form.TreeView()->setCurrentItem(form.FindNode(QStringLiteral("Farben")));
        form.TreeView()->setCurrentItem(form.FindNode(QStringLiteral("Optionen")));
        form.TreeView()->setCurrentItem(form.FindNode(QStringLiteral("Farben")));
        QCOMPARE(form.CreatedFrames().size(), 2);
        QCOMPARE(g_log.count("load"), 1);
        QCOMPARE(g_log.count("loadB"), 1);
        QVERIFY(g_log.contains("data:yes"));
        // A grouping node without children shows nothing and keeps the page.
        QObject* current = form.CurrentPage();
        // The empty node has no frame, so the page in front stays.
        form.TreeView()->setCurrentItem(form.FindNode(QStringLiteral("Leer")));
        QCOMPARE(form.CurrentPage(), current);
        // Selecting the group selects its first child.
        form.TreeView()->setCurrentItem(form.FindNode(QStringLiteral("Editor")));
        QCOMPARE(form.TreeView()->currentItem()->text(0), QStringLiteral("Optionen"));
        QCOMPARE(form.CurrentPage(), form.FrameOf(form.FindNode(QStringLiteral("Optionen"))));
    }

    void okSavesVisitedPagesInCreationOrder()
    {
        TTestPages form;
        form.Prepare();
        form.TreeView()->setCurrentItem(form.FindNode(QStringLiteral("Farben")));
        g_log.clear();
        form.Complete(true);
        // OK first hides the current page, then saves every created frame in creation order:
        // "Optionen" (save:1) before "Farben" (saveB).
        QCOMPARE(g_log, QStringList({"hidden", "save:1", "saveB"}));
        QCOMPARE(form.calls, QStringList({"before", "after", "close"}));
        // After completion no page is current.
        QVERIFY(!form.CurrentPage());
    }

    void cancelSavesNothing()
    {
        TTestPages form;
        form.Prepare();
        form.TreeView()->setCurrentItem(form.FindNode(QStringLiteral("Farben")));
        g_log.clear();
        // Cancel neither hides nor saves anything and runs only the close hook.
        form.Complete(false);
        QVERIFY(g_log.isEmpty());
        QCOMPARE(form.calls, QStringList({"close"}));
    }

    void showHideOrder()
    {
        TTestPages form;
        form.Prepare();
        g_log.clear();
        form.TreeView()->setCurrentItem(form.FindNode(QStringLiteral("Farben")));
        // The new frame is set up and shown before the old one is hidden.
        QCOMPARE(g_log, QStringList({"data:yes", "loadB", "shown", "hidden"}));
        auto* a = qobject_cast<QWidget*>(form.FrameOf(form.FindNode(QStringLiteral("Optionen"))));
        auto* b = qobject_cast<QWidget*>(form.FrameOf(form.FindNode(QStringLiteral("Farben"))));
        // Only the selected frame becomes visible once the form is shown.
        form.show();
        QVERIFY(b->isVisible());
        QVERIFY(!a->isVisible());
    }

    void saveErrorReachesCaller()
    {
        TTestPages form;
        form.broken = true;
        form.Prepare();
        form.TreeView()->setCurrentItem(form.FindNode(QStringLiteral("Kaputt")));
        // The save exception reaches the caller: AfterSave is skipped, but the close hook still
        // runs.
        QVERIFY_THROWS_EXCEPTION(EVeltoraError, form.Complete(true));
        QCOMPARE(form.calls, QStringList({"before", "close"}));
    }

    void executeModally()
    {
        // A zero timer fires once the modal loop is running and clicks the OK button of the active
        // modal dialog.
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("BtnOk")), Qt::LeftButton);
        });
        QVERIFY(ExecuteTreePages<TTestPages>());
        // OK makes ExecuteTreePages return true after the first page was hidden and saved.
        QCOMPARE(g_log, QStringList({"data:no", "load", "shown", "hidden", "save:1"}));
        g_log.clear();
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("BtnCancel")), Qt::LeftButton);
        });
        // Cancel returns false and saves nothing.
        QVERIFY(!ExecuteTreePages<TTestPages>());
        QVERIFY(!g_log.contains("save:1"));
    }
};

QTEST_MAIN(TestOptionsDialog)
#include "tst_optionsdialog.moc"
