// The window reopens what the last close left: the group, its pages in
// their order with their carets, the page in front, the window's size;
// pages the group opens by itself that were closed stay closed. A start
// naming files, or with the option off, opens only what it is told.

#include "../common/BrickTestEnv.h"
#include "../common/TestHelpers.h"

#include "DockTools/FrmeGeneralOptions.h"
#include "Main/Core/Session.h"
#include "Utils/Utils.h"

#include <QtTest>

// Qt Test runs these slots in order; the files that initTestCase writes into m_dir, and the group
// path kept in m_group, are shared by every later case.
class TestSession : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readWrite_data();
    void readWrite();
    void reopensWhereLeft_data();
    void reopensWhereLeft();
    void savedGroupEntersRecentList();

private:
    // Runs a window on folder's class group as the user leaves it: the
    // group open, motor.nxc closed, a loose note in front, a caret placed.
    void LeaveWindow(const QString& settingsCopy);
    QTemporaryDir m_dir;
    QString m_group;
};

void TestSession::initTestCase()
{
    const QString dir = m_dir.path();
    WriteText(dir + "/licht.nqc", "task main()\n{\n  OnFwd(OUT_A);\n}\n");
    WriteText(dir + "/motor.nxc", "task main() {}\n");
    WriteText(dir + "/notiz.txt", "Material: 2 Motoren\n");
    m_group = dir + "/klasse.tpr";
    // The group names two projects, licht and motor, with one file each, and makes licht the
    // active one; the file names are relative to the group's folder.
    WriteText(m_group, QStringLiteral("<ProjectGroup xmlns=\"http://www.tamberlo.de/xml/projectgroup\" "
                                      "ActiveProject=\"licht\"><Projects><Project Name=\"licht\" Personality=\"%1\">"
                                      "<Files><File Name=\"licht.nqc\"/></Files></Project><Project Name=\"motor\" "
                                      "Personality=\"%2\"><Files><File Name=\"motor.nxc\"/></Files></Project>"
                                      "</Projects></ProjectGroup>")
                           .arg(TPersonalityNqc::Id(), TPersonalityNxc::Id())
                           .toUtf8());
}

void TestSession::readWrite_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("empty");
    QTest::newRow("missing") << QByteArray() << true;
    QTest::newRow("not XML") << QByteArray("\x01\x02garbage") << true;
    QTest::newRow("other document") << QByteArray("<IDEOptions/>") << true;
    // This row breaks off inside an attribute, so the XML is not well formed; the read must give
    // an empty session even though a Group element came first.
    QTest::newRow("cut off") << QByteArray("<Session><Group file=\"/a.tpr\"/><Page file=\"/b.c\" li") << true;
    QTest::newRow("active beyond the pages")
        << QByteArray("<Session><Page file=\"/b.c\" line=\"-4\"/><Page file=\"\" active=\"1\"/></Session>") << false;
}

// Round trip of what is written, and what a damaged file gives: nothing
// (never a half-read session).
void TestSession::readWrite()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, empty);
    const QTemporaryDir dir;
    const QString name = dir.path() + "/Session.xml";
    // For the "missing" row nothing is written, so ReadSession finds no file at all.
    if (!file.isEmpty())
        WriteText(name, file);
    const TSession read = ReadSession(name);
    QCOMPARE(read.IsEmpty(), empty);
    if (!empty) {
        QCOMPARE(read.Pages, (QList<TSessionPage>{{"/b.c", 0, 0}}));
        QCOMPARE(read.Active, -1);
    }

    TSession s;
    s.Group = QStringLiteral("/schule/Klasse 7b & 8a/klasse.tpr");
    // These names hold umlauts, angle brackets, an ampersand and quotes, so the round trip shows
    // that writing escapes them and reading gives them back unchanged.
    s.Pages = {{"/schule/ä ö/<x>.nqc", 12, 3}, {"/tmp/\"quoted\".txt", 0, 0}};
    s.Active = 1;
    // The explicit length of 12 keeps the leading zero byte; without it the array would stop at
    // that first NUL and come out empty.
    s.Geometry = QByteArray("\x00\x01\xff geometry", 12);
    s.DockState = QByteArray("docks");
    WriteSession(s, name);
    QCOMPARE(ReadSession(name), s);
}

void TestSession::LeaveWindow(const QString& settingsCopy)
{
    TBrickTestEnv env;
    const QString dir = m_dir.path();
    QVERIFY(env.window->OpenProjectGroup(m_group));
    QCOMPARE(env.Pages()->GetPageCount(), 2);
    IntfRef<IFilePage> licht = env.Pages()->FindFile(dir + "/licht.nqc");
    QVERIFY(licht);
    licht->GetEditor()->SetCaret(2, 2);
    const IntfRef<IFilePage> motor = env.Pages()->FindFile(dir + "/motor.nxc");
    QVERIFY(motor);
    // The closed motor.nxc is what the "start without files" row checks: a group page that the
    // user closed must not come back.
    QVERIFY(motor->Close());
    env.window->OpenFilePage(dir + "/notiz.txt");
    env.window->resize(900, 650);
    // Closing the window is what writes the session file, which is copied out while env still
    // exists.
    env.window->close();
    QVERIFY(!env.window->isVisible());
    // QVERIFY here only returns from this helper, so the caller has to check
    // QTest::currentTestFailed itself.
    QVERIFY(QFile::copy(SessionFileName(env.services->GetSettingsDir()), settingsCopy));
}

void TestSession::reopensWhereLeft_data()
{
    QTest::addColumn<bool>("option");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("pages");
    const QString dir = m_dir.path();
    // The expected order is the group's licht.nqc first, then the loose notiz.txt; motor.nxc stays
    // closed.
    QTest::newRow("start without files") << true << QStringList{"veltora"}
                                         << QStringList{dir + "/licht.nqc", dir + "/notiz.txt"};
    // When a file is named on the command line, only that file opens, even though it belongs to
    // the group.
    QTest::newRow("start naming a file") << true << QStringList{"veltora", dir + "/motor.nxc"}
                                         << QStringList{dir + "/motor.nxc"};
    QTest::newRow("option off") << false << QStringList{"veltora"} << QStringList();
}

void TestSession::reopensWhereLeft()
{
    QFETCH(bool, option);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, pages);
    const QTemporaryDir keep;
    const QString session = keep.path() + "/Session.xml";
    LeaveWindow(session);
    if (QTest::currentTestFailed())
        return;

    // The callback copies the kept session into the new environment's settings folder, so the
    // window finds it when it reads its session.
    TBrickTestEnv env({QStringLiteral("nqc"), QStringLiteral("nxc")}, [&](const QString&, const QString& settings) {
        QVERIFY(QFile::copy(session, SessionFileName(settings)));
    });
    env.options.Options().SetValue(GeneralKeys::OpenLastGroup, option);
    env.window->hide();
    // RestoreWindowLayout answers true only when the option allows restoring; in that case the 900
    // by 650 size from LeaveWindow must come back.
    QCOMPARE(env.window->RestoreWindowLayout(), option);
    if (option)
        QCOMPARE(env.window->size(), QSize(900, 650));
    env.window->show();
    env.window->FormShow(arguments);

    QStringList open;
    for (int i = 0; i < env.Pages()->GetPageCount(); ++i)
        if (auto* page = dynamic_cast<IFilePage*>(env.Pages()->GetPage(i)))
            open << page->GetFileName();
    QCOMPARE(open, pages);
    // Only the row that restores the whole session goes on to check the group, the caret and the
    // page in front.
    if (pages.size() != 2)
        return;
    QCOMPARE(env.group->FileName(), m_group);
    const IntfRef<IFilePage> licht = env.Pages()->FindFile(m_dir.path() + "/licht.nqc");
    QVERIFY(licht->GetFile()); // its project's file, not a loose page
    QCOMPARE(licht->GetEditor()->GetCaretY(), 2);
    QCOMPARE(licht->GetEditor()->GetCaretX(), 2);
    // notiz.txt was opened last before the close, so it must be the active page again.
    QCOMPARE(dynamic_cast<IFilePage*>(env.Pages()->GetActivePage())->GetFileName(), m_dir.path() + "/notiz.txt");
}

// A group saved under a name is on "Zuletzt geöffnet" at once.
void TestSession::savedGroupEntersRecentList()
{
    TBrickTestEnv env;
    const QString source = env.Dir() + "/greifer.nqc";
    WriteText(source, "task main() {}\n");
    // The group is opened from a bare source file, not a .tpr, and so has no group file name until
    // Save As gives it one.
    QVERIFY(env.window->OpenProjectGroup(source));
    const QString tpr = env.Dir() + "/greifer-gruppe.tpr";
    // The queued path answers the file name prompt that Save As raises, so no user input is
    // needed.
    env.prompt.saveAnswers.enqueue(tpr);
    env.window->UpdateActions();
    env.Action(QStringLiteral("ActionFileSaveProjectAs"))->trigger();
    QVERIFY(QFile::exists(tpr));
    QCOMPARE(env.window->RecentFiles().first(), tpr);
}

QTEST_MAIN(TestSession)
#include "tst_session.moc"
