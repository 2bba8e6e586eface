// Recovery copies: the store on its own (round trip, broken copies, owner-only
// files, which sessions are offered), and the whole thing with a window in a
// child process that is killed while it holds unsaved edits.
#include "Core/EditorIntf.h"
#include "Editor/EditorControl.h"
#include "Editor/FrmeEditor.h"
#include "Main/Core/Recovery.h"
#include "Main/Core/RecoveryWatcher.h"
#include "Main/FormMain.h"
#include "Main/Core/ProgramWiring.h"
#include "Pages/PageMan.h"
#include "Utils/Utils.h"
#include "ScriptedPrompt.h"
#include "TestHelpers.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

namespace {

// Returns the names, not the paths, of the files in dir that match pattern; by default these are
// the recovery copies, which end in .vrc.
QStringList CopyFiles(const QString& dir, const QString& pattern = QStringLiteral("*.vrc"))
{
    return QDir(dir).entryList({pattern}, QDir::Files);
}

// The session folders below root (one per window that left something).
QStringList Sessions(const QString& root)
{
    // Only folder names are listed, without the . and .. entries.
    return QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// Gives the nine rwx permission bits of path, so file type bits drop out; when stat fails the
// result is 0, which no expected mode equals.
unsigned Mode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777u) : 0u;
}

// Builds a copy stamped with the current UTC time; when no caption is given, the caption is
// ExtractFileName of the file name.
TRecoveryCopy Copy(const QString& fileName, const QStringList& lines, const QString& caption = QString())
{
    TRecoveryCopy c;
    c.FileName = fileName;
    c.Caption = caption.isEmpty() ? ExtractFileName(fileName) : caption;
    c.Time = QDateTime::currentDateTimeUtc();
    c.Lines = lines;
    return c;
}

// A session whose program ended without cleaning up: the copies stay, the lock goes.
QString LeaveDeadSession(const QString& root, const QList<TRecoveryCopy>& copies)
{
    // Each copy is written under the key page0, page1 and so on, in list order; the store is
    // destroyed on return without EndSession, and the session folder is returned so callers can
    // add files to it.
    TRecoveryStore store(root);
    store.BeginSession();
    for (int i = 0; i < copies.size(); ++i)
        store.Write(QStringLiteral("page%1").arg(i), copies.at(i));
    return store.SessionDir();
}

// The main window on temporary folders, keeping recovery copies.
struct TWindow {
    // Declared first, so it is constructed before wiring, which takes paths inside it, and
    // destroyed after everything else.
    QTemporaryDir dir;
    TScriptedPrompt prompt;
    TProgramWiring wiring;
    // Created in the constructor and deleted in the destructor after FormDestroy and DetachWindow.
    TFormMain* window;

    // The set-up follows the same order as the program's start: attach the window, FormCreate,
    // StartRecovery, show, then FormShow.
    TWindow() : wiring(dir.filePath(QStringLiteral("root/bin")), dir.filePath(QStringLiteral("settings")))
    {
        window = new TFormMain;
        wiring.AttachWindow(window, window->MenuServices());
        window->FormCreate(&wiring.Options());
        // The recovery root lies under the temporary settings folder, so sessions from different
        // tests never meet.
        window->StartRecovery(TRecoveryStore::DefaultRoot(dir.filePath(QStringLiteral("settings"))));
        window->show();
        window->FormShow({QStringLiteral("veltora")});
    }
    ~TWindow()
    {
        // Queued answers are cleared and the default is No, so any question about unsaved pages
        // while closing is answered No and nothing gets saved.
        prompt.answers.clear();
        prompt.defaultAnswer = TPromptAnswer::No;
        window->close();
        window->FormDestroy(&wiring.Options());
        wiring.DetachWindow();
        delete window;
    }
    // The folder that this window's own running session writes its copies into.
    QString Session() const { return window->Recovery()->Store().SessionDir(); }
};

} // namespace

class TestRecovery : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void brokenCopies_data();
    void brokenCopies();
    void ownerOnly();
    void onlyEndedSessionsAreOffered();
    void cleanEndLeavesNothing();
    void copyFollowsThePage_data();
    void copyFollowsThePage();
    void killedWindow_data();
    void killedWindow();
};

void TestRecovery::roundTrip_data()
{
    // Rows cover non-ASCII paths and text, an emoji, tabs, quotes and a backslash, no lines
    // against one empty line, a never-saved page with an empty file name, and a bare name without
    // a folder.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("plain") << "/home/pupil/robot/main.nqc" << "main.nqc" << QStringList{"task main()", "{", "}"};
    QTest::newRow("umlauts") << QString::fromUtf8("/home/pupil/Übung/Größe ä.cc") << QString::fromUtf8("Größe ä.cc")
                             << QStringList{QString::fromUtf8("// Motor läuft, Tür öffnet 😀"), "\t x = 1; \"q\" \\"};
    QTest::newRow("no text") << "/home/pupil/a.cc" << "a.cc" << QStringList{};
    QTest::newRow("one empty line") << "/home/pupil/a.cc" << "a.cc" << QStringList{""};
    QTest::newRow("never saved") << "" << "File1.cc" << QStringList{"int x;", ""};
    QTest::newRow("bare name") << "File2.h" << "File2.h" << QStringList{"#pragma once"};
}

// Writes one copy through a session that never ends, then reads it back as an orphan through a
// fresh store; every field must come back the same, the time to the millisecond.
void TestRecovery::roundTrip()
{
    QFETCH(QString, fileName);
    QFETCH(QString, caption);
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Recovery"));
    const TRecoveryCopy written = Copy(fileName, lines, caption);
    LeaveDeadSession(root, {written});

    TRecoveryStore store(root);
    QStringList problems;
    const QList<TRecoveryCopy> copies = store.TakeOrphans(&problems);
    QCOMPARE(problems, QStringList());
    QCOMPARE(copies.size(), 1);
    QCOMPARE(copies.at(0).FileName, fileName);
    QCOMPARE(copies.at(0).Caption, caption);
    QCOMPARE(copies.at(0).Lines, lines);
    QCOMPARE(copies.at(0).Time.toMSecsSinceEpoch(), written.Time.toMSecsSinceEpoch());
}

void TestRecovery::brokenCopies_data()
{
    // Each row holds the bytes of a copy file that must be refused: a good copy cut in half or
    // three bytes short, nothing at all, binary bytes, JSON of another kind, and a recovery record
    // without lines or with a line that is not text.
    const QByteArray good = TRecoveryStore::Format(Copy(QStringLiteral("/x/a.cc"), {"int a;", "int b;"}));
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("truncated") << good.left(good.size() / 2);
    QTest::newRow("cut before the end") << good.left(good.size() - 3);
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe garbage", 12);
    QTest::newRow("other JSON") << QByteArray(R"({"kind":"something","version":1})");
    QTest::newRow("no lines") << QByteArray(
        R"({"kind":"veltora-recovery","version":1,"fileName":"/x","time":"2024-01-01T10:00:00.000Z"})");
    QTest::newRow("line not text") << QByteArray(
        R"({"kind":"veltora-recovery","version":1,"fileName":"/x","time":"2024-01-01T10:00:00.000Z","lines":[1]})");
}

// A good and a broken copy lie in the same dead session; only the good one is returned, and the
// broken one gives exactly one problem that names the file and calls it damaged.
void TestRecovery::brokenCopies()
{
    QFETCH(QByteArray, data);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Recovery"));
    const QString session = LeaveDeadSession(root, {Copy(QStringLiteral("/x/good.cc"), {"ok"})});
    // The key page9 cannot clash with page0, which LeaveDeadSession used for the good copy.
    const QString broken = session + QStringLiteral("/page9.vrc");
    WriteText(broken, data);

    TRecoveryStore store(root);
    QStringList problems;
    const QList<TRecoveryCopy> copies = store.TakeOrphans(&problems);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(copies.at(0).FileName, QStringLiteral("/x/good.cc"));
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems.at(0).contains(QStringLiteral("page9.vrc")) && problems.at(0).contains(QStringLiteral("beschädigt")),
             qPrintable(problems.at(0)));
    // Kept for inspection, with its bytes, but not offered again.
    QCOMPARE(ReadFileBytes(broken + QStringLiteral(".defekt")), data);
    // Removing the taken copies and releasing the session ends it; a later store then finds
    // neither copies nor problems, so the renamed .defekt file is not read again.
    store.RemoveCopies(copies);
    store.ReleaseOrphans();
    TRecoveryStore later(root);
    problems.clear();
    QVERIFY(later.TakeOrphans(&problems).isEmpty());
    QCOMPARE(problems, QStringList());
}

void TestRecovery::ownerOnly()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Recovery"));
    TRecoveryStore store(root);
    store.BeginSession();
    store.Write(QStringLiteral("page1"), Copy(QStringLiteral("/x/a.cc"), {"secret"}));
    // The root and session folders must be 0700 and each copy file 0600, so only the owner can
    // read them.
    QCOMPARE(Mode(root), 0700u);
    QCOMPARE(Mode(store.SessionDir()), 0700u);
    QCOMPARE(Mode(store.SessionDir() + QStringLiteral("/page1.vrc")), 0600u);
    // Rewriting replaces the copy whole and keeps it owner-only.
    store.Write(QStringLiteral("page1"), Copy(QStringLiteral("/x/a.cc"), {"secret", "more"}));
    QCOMPARE(Mode(store.SessionDir() + QStringLiteral("/page1.vrc")), 0600u);
    // After the rewrite exactly one file is left, with no second file beside it.
    QCOMPARE(CopyFiles(store.SessionDir()), QStringList{QStringLiteral("page1.vrc")});
}

// A running store's session is never taken by another store; once it is destroyed without
// EndSession its copies go to one taker only, and ReleaseOrphans makes them available again.
void TestRecovery::onlyEndedSessionsAreOffered()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Recovery"));
    // Held in a unique_ptr so the store can be destroyed in the middle of the test without
    // EndSession.
    auto running = std::make_unique<TRecoveryStore>(root);
    running->BeginSession();
    running->Write(QStringLiteral("page1"), Copy(QStringLiteral("/x/a.cc"), {"a"}));

    // Another window on the same folder never takes a running one's copies.
    TRecoveryStore other(root);
    other.BeginSession();
    // Null is passed where the problem texts are not wanted.
    QVERIFY(other.TakeOrphans(nullptr).isEmpty());

    // Gone without a clean end: now they are offered, to one start only.
    running.reset();
    const QList<TRecoveryCopy> copies = other.TakeOrphans(nullptr);
    QCOMPARE(copies.size(), 1);
    TRecoveryStore third(root);
    // The third store gets nothing while other still holds the orphans.
    QVERIFY(third.TakeOrphans(nullptr).isEmpty());

    // Given back unanswered: offered again next time.
    other.ReleaseOrphans();
    QCOMPARE(third.TakeOrphans(nullptr).size(), 1);
    // Removing the copies also removes their dead session, so only other's own session folder
    // remains.
    third.RemoveCopies(copies);
    QCOMPARE(Sessions(root), QStringList{QFileInfo(other.SessionDir()).fileName()});
}

void TestRecovery::cleanEndLeavesNothing()
{
    // Neither a session ended with EndSession nor one whose only copy was removed may leave
    // anything under root.
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Recovery"));
    {
        TRecoveryStore store(root);
        store.BeginSession();
        store.Write(QStringLiteral("page1"), Copy(QStringLiteral("/x/a.cc"), {"a"}));
        store.EndSession();
    }
    {
        // A session that wrote nothing (or whose copies all went) leaves nothing either.
        TRecoveryStore store(root);
        store.BeginSession();
        store.Write(QStringLiteral("page1"), Copy(QStringLiteral("/x/a.cc"), {"a"}));
        // This store is destroyed without EndSession, yet its now empty session must still leave
        // nothing.
        store.Remove(QStringLiteral("page1"));
    }
    QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// ------------------------------------------------------------ the window's pages

void TestRecovery::copyFollowsThePage_data()
{
    // newPage picks a never-saved page over an opened file; then says how the unsaved state ends:
    // saved, closed with the changes dropped, or undone back to unmodified.
    QTest::addColumn<bool>("newPage");
    QTest::addColumn<QString>("then");
    QTest::newRow("saved") << false << "save";
    QTest::newRow("closed, changes dropped") << false << "drop";
    QTest::newRow("typing undone") << false << "undo";
    QTest::newRow("never saved, dropped") << true << "drop";
    QTest::newRow("never saved, saved") << true << "save";
}

void TestRecovery::copyFollowsThePage()
{
    QFETCH(bool, newPage);
    QFETCH(QString, then);
    TWindow w;
    const QString pupil = w.dir.filePath(QStringLiteral("pupil"));
    QDir().mkpath(pupil);
    const QString file = pupil + QStringLiteral("/a.nqc");
    WriteText(file, "task main()\n{\n}\n");
    TPageManager* pages = w.window->PageManager();
    // A never-saved page's file name is the bare File1.nqc, which is also its caption.
    IntfRef<IFilePage> page = newPage ? pages->NewFile(QStringLiteral("File1.nqc")) : pages->OpenFile(file);
    TEditorControl* editor = dynamic_cast<TFilePage*>(page.get())->Frame()->Editor();
    editor->insert(QStringLiteral("// Motor an\n"));

    // Polled for up to 30 seconds because the copy is written some time after the edit, not at
    // once.
    QTRY_COMPARE_WITH_TIMEOUT(CopyFiles(w.Session()).size(), 1, 30000);
    TRecoveryCopy copy;
    // A false result from Parse fails the test; no error text is wanted here.
    QVERIFY(TRecoveryStore::Parse(ReadFileBytes(w.Session() + QLatin1Char('/') + CopyFiles(w.Session()).first()), copy,
                                  nullptr));
    QCOMPARE(copy.FileName, newPage ? QStringLiteral("File1.nqc") : file);
    QCOMPARE(copy.Caption, newPage ? QStringLiteral("File1.nqc") : QStringLiteral("a.nqc"));
    // The text was inserted at the start, so the first line of the copy is the typed comment
    // alone.
    QCOMPARE(copy.Lines.first(), QStringLiteral("// Motor an"));
    // Nothing beside the pupil's file, and the file as it was.
    QCOMPARE(QDir(pupil).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("a.nqc")});
    QCOMPARE(ReadFileBytes(file), QByteArray("task main()\n{\n}\n"));

    if (then == QLatin1String("save")) {
        // A never-saved page needs a name to save under, which the prompt answers with b.nqc.
        if (newPage)
            w.prompt.saveAnswers.enqueue(pupil + QStringLiteral("/b.nqc"));
        // SaveActiveFile works on the active page, so the page is made active first.
        pages->SetActivePage(page.get());
        QVERIFY(w.window->SaveActiveFile(false));
        QCOMPARE(CopyFiles(w.Session()), QStringList());
    } else if (then == QLatin1String("drop")) {
        // No to the question about saving changes when closing, so the changes are dropped.
        w.prompt.answers.enqueue(TPromptAnswer::No);
        QVERIFY(page->Close());
        // The reference is dropped so the closed page is not kept alive by the test.
        page = nullptr;
        QCOMPARE(CopyFiles(w.Session()), QStringList());
    } else {
        // Undo brings the page back to unmodified; its copy goes only some time later, so the
        // empty list is polled for.
        editor->undo();
        QVERIFY(!page->GetModified());
        QTRY_COMPARE_WITH_TIMEOUT(CopyFiles(w.Session()), QStringList(), 30000);
    }
}

// ------------------------------------------------------------ the real thing

void TestRecovery::killedWindow_data()
{
    // answers are the replies of the next start in order: the first to the restore question, the
    // second to the confirmation asked after No; restored and copiesLeft are the expected outcome.
    QTest::addColumn<QList<TPromptAnswer>>("answers");
    QTest::addColumn<bool>("alsoOnCommandLine");
    QTest::addColumn<bool>("restored");
    QTest::addColumn<bool>("copiesLeft");
    QTest::addColumn<int>("signal"); // how the window ends
    using A = TPromptAnswer;
    // SIGKILL gives the child no chance to do anything on the way out.
    QTest::newRow("restore") << QList<A>{A::Yes} << false << true << false << int(SIGKILL);
    QTest::newRow("restore, file also on the command line") << QList<A>{A::Yes} << true << true << false << int(SIGKILL);
    QTest::newRow("discard") << QList<A>{A::No, A::Yes} << false << false << false << int(SIGKILL);
    QTest::newRow("discard, then not sure") << QList<A>{A::No, A::No} << false << false << true << int(SIGKILL);
    QTest::newRow("later") << QList<A>{A::Cancel} << false << false << true << int(SIGKILL);
    // Logout and shutdown: the window ends in order, without a question.
    QTest::newRow("SIGTERM, then restore") << QList<A>{A::Yes} << false << true << false << int(SIGTERM);
    QTest::newRow("SIGHUP, then restore") << QList<A>{A::Yes} << false << true << false << int(SIGHUP);
}

// Runs the window in a child process, ends it with the row's signal once its copy is on disk, then
// starts a window here on the same settings and checks the question asked, the pages restored and
// what is left of the dead session.
void TestRecovery::killedWindow()
{
    QFETCH(QList<TPromptAnswer>, answers);
    QFETCH(bool, alsoOnCommandLine);
    QFETCH(bool, restored);
    QFETCH(bool, copiesLeft);
    QFETCH(int, signal);

    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("settings"));
    const QString root = TRecoveryStore::DefaultRoot(settings);
    const QString file = dir.filePath(QString::fromUtf8("Übung.nqc"));
    // Written with CRLF line endings, so later byte comparisons show the file was never touched.
    const QByteArray original = "task main()\r\n{\r\n}\r\n";
    WriteText(file, original);
    const QString typed = QStringLiteral("// Motor an");

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the child run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VELTORA_SETTINGS_DIR"), settings);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setReadChannel(QProcess::StandardOutput);
    // RECOVERY_CHILD is a string macro naming the child program; the child gets the file to open
    // and the text to type.
    child.start(QStringLiteral(RECOVERY_CHILD), {file, typed});
    QVERIFY(child.waitForStarted());
    QByteArray out;
    // Standard output is collected on each poll until COPY appears or the child has ended, for up
    // to 60 seconds.
    QTRY_VERIFY_WITH_TIMEOUT((out += child.readAllStandardOutput()).contains("COPY") || child.state() == QProcess::NotRunning,
                             60000);
    // On failure the child's error output is shown.
    QVERIFY2(out.contains("COPY"), child.readAllStandardError().constData());

    // While the window runs, nobody else offers its copy.
    {
        // While the child runs, its session is held, so a fresh store must find no orphans.
        TRecoveryStore store(root);
        QVERIFY(store.TakeOrphans(nullptr).isEmpty());
    }
    ::kill(pid_t(child.processId()), signal);
    QVERIFY(child.waitForFinished(30000));
    // After SIGTERM or SIGHUP the child must end normally with exit code 0.
    if (signal != SIGKILL) {
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // The settings were written on the way out.
        QVERIFY(QFileInfo::exists(settings + QStringLiteral("/Config.xml")));
    }
    // Exactly one session, the child's, is left under the root.
    QCOMPARE(Sessions(root).size(), 1);
    const QString deadSession = Sessions(root).first();

    // The next start.
    TScriptedPrompt prompt;
    for (TPromptAnswer a : answers)
        prompt.answers.enqueue(a);
    // Any question beyond the queued answers gets Cancel.
    prompt.defaultAnswer = TPromptAnswer::Cancel;
    TProgramWiring wiring(dir.filePath(QStringLiteral("root/bin")), settings);
    auto* window = new TFormMain;
    wiring.AttachWindow(window, window->MenuServices());
    window->FormCreate(&wiring.Options());
    // Recovery starts on the same root the child used, so the dead session is found.
    window->StartRecovery(root);
    window->show();
    QStringList arguments{QStringLiteral("veltora")};
    if (alsoOnCommandLine)
        arguments << file;
    window->FormShow(arguments);

    // The first question must count one file and name it by its native path.
    QVERIFY(!prompt.asked.isEmpty());
    const QString question = prompt.asked.first().text;
    QVERIFY2(question.startsWith(QStringLiteral("Veltora wurde nicht ordnungsgemäß beendet. Ungespeicherte Änderungen "
                                                "an 1 Datei(en) wiederherstellen?")),
             qPrintable(question));
    QVERIFY2(question.contains(QDir::toNativeSeparators(file)), qPrintable(question));
    // Exactly one question is asked per queued answer.
    QCOMPARE(prompt.asked.size(), answers.size());
    if (answers.first() == TPromptAnswer::No)
        QCOMPARE(prompt.asked.at(1).text,
                 QStringLiteral("Die wiederhergestellten Änderungen werden endgültig verworfen. Fortfahren?"));

    TPageManager* pages = window->PageManager();
    QList<TFilePage*> filePages;
    for (int i = 0; i < pages->GetPageCount(); ++i)
        if (auto* p = dynamic_cast<TFilePage*>(pages->GetPage(i)))
            filePages << p;
    if (restored) {
        QCOMPARE(filePages.size(), 1);
        TFilePage* page = filePages.first();
        QVERIFY(SameFileName(page->GetFileName(), file));
        QVERIFY(page->GetModified());
        // The typed text had no line break, so it joins the first line of the original text.
        QCOMPARE(page->GetLines(), (QStringList{typed + QStringLiteral("task main()"), "{", "}"}));
    } else {
        QCOMPARE(filePages.size(), alsoOnCommandLine ? 1 : 0);
    }
    // The file stays as it was until the user saves.
    QCOMPARE(ReadFileBytes(file), original);
    // The dead session stays only when the rows expect copies to be left.
    QCOMPARE(Sessions(root).contains(deadSession), copiesLeft);
    if (restored) {
        // The restored page is watched like any modified page.
        const QString own = window->Recovery()->Store().SessionDir();
        // A restored page is modified, so this window's own session gets a copy of it.
        QTRY_COMPARE_WITH_TIMEOUT(CopyFiles(own).size(), 1, 30000);
    }
    if (copiesLeft) {
        // Offered again at the start after this one.
        TRecoveryStore later(root);
        // The copies given back by this start are offered again to a later store.
        QCOMPARE(later.TakeOrphans(nullptr).size(), 1);
    }

    // A clean end: nothing left of this session; modified pages are dropped unsaved.
    prompt.answers.clear();
    // No answers the closing questions, so the restored page is dropped unsaved; afterwards the
    // file must be unchanged and at most the dead session may remain.
    prompt.defaultAnswer = TPromptAnswer::No;
    window->close();
    window->FormDestroy(&wiring.Options());
    wiring.DetachWindow();
    delete window;
    QCOMPARE(ReadFileBytes(file), original);
    QCOMPARE(Sessions(root), copiesLeft ? QStringList{deadSession} : QStringList());
}

QTEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
