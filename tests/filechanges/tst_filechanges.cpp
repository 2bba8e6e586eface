// Files of open pages changed by another program: a real child process
// writes, renames over or deletes them while the pages are open, and the
// pages must follow or tell, never overwrite the other version unasked.
#include "Editor/EditorControl.h"
#include "Editor/FrmeEditor.h"
#include "Editor/FrmeFileChanged.h"
#include "Main/Core/DocumentFlows.h"
#include "Main/Core/ProgramWiring.h"
#include "Pages/PageMan.h"
#include "ScriptedPrompt.h"
#include "TestHelpers.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using TMode = TFrameFileChanged::TMode;
// Upper bound in milliseconds for each wait on the file watcher and on a child shell. The QTRY
// macros poll until the value comes true or this time runs out, so a slow machine makes a test
// slower but does not fail it early.
constexpr int Patience = 20000;

// Every page starts with this text. Outside changes the second line and adds a fifth, so a reload
// shows in the editor text itself and not only in the modified flag.
const QByteArray Original = "one\ntwo\nthree\nfour\n";
const QByteArray Outside = "one\nTWO\nthree\nfour\nfive\n";

// Per-test setup: a temporary folder, a scripted prompt whose asked, answers and errors lists the
// tests read and fill, wiring rooted in that folder, a shown host widget holding the page manager,
// and flows bound to that manager. Members are built in declaration order, so dir exists before
// wiring asks it for paths.
struct TFixture {
    QTemporaryDir dir;
    TScriptedPrompt prompt;
    TProgramWiring wiring;
    QWidget host;
    TPageManager* pages;
    TDocumentFlows flows;

    // The bin and settings paths both lie inside the temporary folder, so the test reads and
    // writes nothing outside it.
    TFixture() : wiring(dir.filePath(QStringLiteral("root/bin")), dir.filePath(QStringLiteral("settings")))
    {
        host.resize(800, 400);
        host.show();
        pages = new TPageManager(&host);
        // The manager is reference counted here; this reference is paired with the Release and
        // Unref in the destructor.
        pages->AddRef();
        flows.SetPageManager(pages);
    }
    ~TFixture()
    {
        // The flows are unbound before the manager is released, so they keep no pointer to a
        // manager being torn down.
        flows.SetPageManager(nullptr);
        pages->Release();
        pages->Unref();
        // Objects queued with deleteLater are deleted now, while the fixture's other members still
        // exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString Path(const QString& name) const { return dir.filePath(name); }
    TFilePage* Open(const QString& name, const QByteArray& text = Original)
    {
        // The file is written before it is opened, so the page loads real contents and the watcher
        // has a file to watch. The dynamic_cast assumes that OpenFile yields a file page.
        WriteText(Path(name), text);
        auto* page = dynamic_cast<TFilePage*>(pages->OpenFile(Path(name)).get());
        page->Frame(); // shown, as the user opening it sees it
        return page;
    }
    QByteArray Disk(const QString& name) const
    {
        QFile f(Path(name));
        // A file that cannot be opened gives a marker text instead of an empty array, so a failed
        // comparison after a deletion shows a readable value.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<fehlt>");
    }
    // Runs script in a shell of its own in the temporary folder.
    void Shell(const QString& script)
    {
        // The shell runs in the temporary folder, so scripts can use bare file names. A failed
        // start, a timeout or a non-zero exit code fails the current test, although QVERIFY and
        // QCOMPARE only return from Shell here.
        QProcess sh;
        sh.setWorkingDirectory(dir.path());
        sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
        QVERIFY(sh.waitForFinished(Patience));
        QCOMPARE(sh.exitCode(), 0);
    }
    // Another program writes text to name: in place, or into a new file
    // renamed over it, as most editors save.
    void Write(const QString& name, const QByteArray& text, bool byRename)
    {
        // Newlines become the two characters backslash and n, which printf turns back into
        // newlines. The text must not contain a single quote or a percent sign, because the shell
        // quoting and printf would take those as syntax.
        const QString quoted = QString::fromUtf8(text).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        // In the rename variant the other program writes name.tmp and moves it over name, so the
        // watched file is replaced by a new file rather than changed in place.
        Shell(byRename ? QStringLiteral("printf '%1' > '%2.tmp' && mv '%2.tmp' '%2'").arg(quoted, name)
                       : QStringLiteral("printf '%1' > '%2'").arg(quoted, name));
    }

    // Text returns the editor contents as UTF-8 bytes so they can be compared with Disk. Type
    // inserts at the caret, as the user would, which makes the page modified.
    static TFrameFileChanged* Bar(TFilePage* page) { return page->Frame()->FileChangedBar(); }
    static TMode Mode(TFilePage* page) { return Bar(page)->Mode(); }
    static QByteArray Text(TFilePage* page) { return page->Frame()->Editor()->Text().toUtf8(); }
    static void Type(TFilePage* page, const QString& text) { page->Frame()->Editor()->insert(text); }
};

} // namespace

class TestFileChanges : public QObject {
    Q_OBJECT
private slots:
    void unmodifiedPageReloads_data();
    void unmodifiedPageReloads();
    void modifiedPageAsks_data();
    void modifiedPageAsks();
    void deletedFileIsWrittenAgain_data();
    void deletedFileIsWrittenAgain();
    void ownSaveIsNoOutsideChange();
    void manyFilesGiveOneBarEach();
};

void TestFileChanges::unmodifiedPageReloads_data()
{
    QTest::addColumn<bool>("byRename");
    QTest::addColumn<QString>("restoreBy");
    QTest::addColumn<QByteArray>("restored");
    // Two changes in a row: the watcher must still watch after the first
    // (a rename leaves a new file behind). The bar's undo goes back before
    // both reloads, Strg+Z one reload.
    QTest::newRow("in place, Rückgängig") << false << "Rückgängig" << Original;
    QTest::newRow("by rename, Rückgängig") << true << "Rückgängig" << Original;
    QTest::newRow("in place, Strg+Z") << false << "Strg+Z" << Outside;
    QTest::newRow("by rename, Strg+Z") << true << "Strg+Z" << Outside;
}

// An unmodified page follows each outside change on its own, keeps its caret and asks nothing.
// Both kinds of undo change only the editor and never the file.
void TestFileChanges::unmodifiedPageReloads()
{
    QFETCH(bool, byRename);
    QFETCH(QString, restoreBy);
    QFETCH(QByteArray, restored);
    TFixture fx;
    TFilePage* page = fx.Open(QStringLiteral("a.cpp"));
    page->GetEditor()->SetCaret(2, 2);

    fx.Write(QStringLiteral("a.cpp"), Outside, byRename);
    // The test waits until the watcher has reported and the page has reloaded, and only then looks
    // at the bar.
    QTRY_COMPARE_WITH_TIMEOUT(fx.Text(page), Outside, Patience);
    QCOMPARE(fx.Mode(page), TMode::Reloaded);
    QCOMPARE(fx.Bar(page)->Message()->text(),
             QStringLiteral("Die Datei wurde außerhalb von Veltora geändert und neu geladen."));
    QVERIFY(!fx.Bar(page)->ButtonUndoReload()->isHidden());
    // After a reload the editor matches the disk, so the page is not modified.
    QVERIFY(!page->GetModified());
    QCOMPARE(page->GetEditor()->GetCaretY(), 2);
    QCOMPARE(page->GetEditor()->GetCaretX(), 2);

    // A second change that shrinks the text to one line. In the rename rows the watcher has to be
    // watching the new file to notice it.
    const QByteArray second = "one\n";
    fx.Write(QStringLiteral("a.cpp"), second, byRename);
    QTRY_COMPARE_WITH_TIMEOUT(fx.Text(page), second, Patience);
    // The caret stays within the shorter text.
    QCOMPARE(page->GetEditor()->GetCaretY(), 1);

    if (restoreBy == QStringLiteral("Rückgängig"))
        fx.Bar(page)->ButtonUndoReload()->click();
    else
        page->GetEditor()->Undo();
    QCOMPARE(fx.Text(page), restored);
    // After either kind of undo the editor differs from the disk, so the page is modified again.
    // No question was asked, and the file still holds the second outside text.
    QVERIFY(page->GetModified());
    QVERIFY(fx.prompt.asked.isEmpty());
    QCOMPARE(fx.Disk(QStringLiteral("a.cpp")), second);
}

void TestFileChanges::modifiedPageAsks_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("overwritten");
    QTest::addColumn<bool>("modifiedAfter");
    QTest::newRow("Neu laden") << "Neu laden" << 0 << false << false;
    QTest::newRow("Meine Fassung behalten, speichern") << "Meine Fassung behalten" << 0 << true << false;
    QTest::newRow("speichern, Nein") << "Nein" << 1 << false << true;
    QTest::newRow("speichern, Ja") << "Ja" << 1 << true << false;
    QTest::newRow("Unterschiede ansehen") << "Unterschiede ansehen" << 0 << false << true;
}

void TestFileChanges::modifiedPageAsks()
{
    QFETCH(QString, choice);
    QFETCH(int, questions);
    QFETCH(bool, overwritten);
    QFETCH(bool, modifiedAfter);
    TFixture fx;
    TFilePage* page = fx.Open(QStringLiteral("m.cpp"));
    // Typed text makes the page modified before the outside write, so no row may reload it
    // silently.
    fx.Type(page, QStringLiteral("// mine\n"));
    const QByteArray mine = fx.Text(page);
    fx.Write(QStringLiteral("m.cpp"), Outside, false);

    if (choice == QLatin1String("Ja") || choice == QLatin1String("Nein")) {
        // Saving at once, before the watcher reported: the save looks itself.
        fx.prompt.answers.enqueue(choice == QLatin1String("Ja") ? TPromptAnswer::Yes : TPromptAnswer::No);
        // SaveFilePage returns true only when the save went ahead. With Nein it returns false, the
        // page stays modified and the file keeps Outside.
        QCOMPARE(fx.flows.SaveFilePage(page, false), choice == QLatin1String("Ja"));
        QCOMPARE(fx.prompt.asked.size(), 1);
        QCOMPARE(fx.prompt.asked.at(0).text,
                 QStringLiteral("Die Datei „%1“ wurde außerhalb von Veltora geändert. Trotzdem speichern und die "
                                "andere Fassung überschreiben?")
                     .arg(fx.Path(QStringLiteral("m.cpp"))));
        QCOMPARE(fx.prompt.asked.at(0).buttons, unsigned(pbYes | pbNo));
    } else {
        // If nothing is saved at once, the test waits for the watcher. A modified page is not
        // reloaded; instead it shows the Changed bar with three choices and keeps the typed text,
        // and the undo-reload button stays hidden.
        QTRY_COMPARE_WITH_TIMEOUT(fx.Mode(page), TMode::Changed, Patience);
        QCOMPARE(fx.Bar(page)->Message()->text(), QStringLiteral("Die Datei wurde außerhalb von Veltora geändert."));
        QCOMPARE(fx.Bar(page)->ButtonReload()->text(), QStringLiteral("Neu laden (eigene Änderungen verwerfen)"));
        QCOMPARE(fx.Bar(page)->ButtonDifferences()->text(), QStringLiteral("Unterschiede ansehen"));
        QCOMPARE(fx.Bar(page)->ButtonKeepMine()->text(), QStringLiteral("Meine Fassung behalten"));
        QVERIFY(fx.Bar(page)->ButtonUndoReload()->isHidden());
        QCOMPARE(fx.Text(page), mine);
        if (choice == QLatin1String("Neu laden")) {
            fx.Bar(page)->ButtonReload()->click();
            QCOMPARE(fx.Text(page), Outside);
        } else if (choice == QLatin1String("Meine Fassung behalten")) {
            // After Meine Fassung behalten the save writes the typed text over the other version
            // without asking, as the row expects no question.
            fx.Bar(page)->ButtonKeepMine()->click();
            QVERIFY(fx.flows.SaveFilePage(page, false));
        } else {
            // Unterschiede ansehen switches the frame's tab set to index 1 and leaves the bar in
            // Changed mode, with the page still modified and the file untouched.
            fx.Bar(page)->ButtonDifferences()->click();
            QCOMPARE(page->Frame()->TabSetMode()->currentIndex(), 1);
            QCOMPARE(fx.Mode(page), TMode::Changed);
        }
    }
    // These checks are common to every row. Wherever the page ends unmodified, the bar must also
    // be hidden.
    QCOMPARE(fx.prompt.asked.size(), questions);
    QCOMPARE(fx.Disk(QStringLiteral("m.cpp")), overwritten ? mine : Outside);
    QCOMPARE(page->GetModified(), modifiedAfter);
    if (!modifiedAfter)
        QCOMPARE(fx.Mode(page), TMode::Hidden);
}

void TestFileChanges::deletedFileIsWrittenAgain_data()
{
    QTest::addColumn<bool>("modified");
    QTest::newRow("unmodified page") << false;
    QTest::newRow("modified page") << true;
}

// For both an unmodified and a modified page, a deletion never discards the editor text. A later
// save recreates the file without a question and hides the bar.
void TestFileChanges::deletedFileIsWrittenAgain()
{
    QFETCH(bool, modified);
    TFixture fx;
    TFilePage* page = fx.Open(QStringLiteral("d.cpp"));
    if (modified)
        fx.Type(page, QStringLiteral("// mine\n"));
    const QByteArray text = fx.Text(page);
    fx.Shell(QStringLiteral("rm d.cpp"));
    QTRY_COMPARE_WITH_TIMEOUT(fx.Mode(page), TMode::Deleted, Patience);
    QCOMPARE(fx.Bar(page)->Message()->text(), QStringLiteral("Die Datei wurde gelöscht."));
    QCOMPARE(fx.Text(page), text);

    QVERIFY(fx.flows.SaveFilePage(page, false));
    QCOMPARE(fx.Disk(QStringLiteral("d.cpp")), text);
    QCOMPARE(fx.Mode(page), TMode::Hidden);
    QVERIFY(fx.prompt.asked.isEmpty());
}

void TestFileChanges::ownSaveIsNoOutsideChange()
{
    TFixture fx;
    TFilePage* page = fx.Open(QStringLiteral("own.cpp"));
    // A second page serves only as a marker for when the watcher's events have been handled.
    TFilePage* witness = fx.Open(QStringLiteral("witness.cpp"));
    fx.Type(page, QStringLiteral("// saved\n"));
    QVERIFY(fx.flows.SaveFilePage(page, false));
    // Typing on at once: a page taking our own write for another program's
    // would now tell of a conflict.
    fx.Type(page, QStringLiteral("// typed\n"));
    // The witness changes after our save: once its bar shows, the
    // watcher's events of our save have been handled too.
    fx.Write(QStringLiteral("witness.cpp"), Outside, false);
    QTRY_COMPARE_WITH_TIMEOUT(fx.Mode(witness), TMode::Reloaded, Patience);
    // CheckFiles is also called directly, so the page's file gets checked before its mode is read.
    fx.pages->CheckFiles();
    QCOMPARE(fx.Mode(page), TMode::Hidden);
    QVERIFY(page->GetModified());
    // A second save asks nothing and writes exactly what the editor holds, because the first save
    // was not taken for an outside change.
    QVERIFY(fx.flows.SaveFilePage(page, false));
    QVERIFY(fx.prompt.asked.isEmpty());
    QCOMPARE(fx.Disk(QStringLiteral("own.cpp")), fx.Text(page));
}

void TestFileChanges::manyFilesGiveOneBarEach()
{
    TFixture fx;
    QList<TFilePage*> pages;
    QStringList names;
    for (int i = 0; i < 10; ++i) {
        names << QStringLiteral("f%1.cpp").arg(i);
        pages << fx.Open(names.last());
        // Odd-numbered pages get typed text, so f1, f3 and so on must show Changed, while the even
        // ones reload to the new text.
        if (i % 2)
            fx.Type(pages.last(), QStringLiteral("// mine\n"));
    }
    // One command, as a checkout of the class folder.
    fx.Shell(QStringLiteral("for f in %1; do printf 'new\\n' > \"$f\"; done").arg(names.join(QLatin1Char(' '))));
    for (int i = 0; i < 10; ++i) {
        const TMode expected = i % 2 ? TMode::Changed : TMode::Reloaded;
        QTRY_COMPARE_WITH_TIMEOUT(fx.Mode(pages.at(i)), expected, Patience);
        if (!(i % 2))
            QCOMPARE(fx.Text(pages.at(i)), QByteArray("new\n"));
    }
    // Ten changes arriving together must neither prompt nor report an error; each page only gets
    // its own bar.
    QVERIFY(fx.prompt.asked.isEmpty());
    QVERIFY(fx.prompt.errors.isEmpty());
}

QTEST_MAIN(TestFileChanges)
#include "tst_filechanges.moc"
