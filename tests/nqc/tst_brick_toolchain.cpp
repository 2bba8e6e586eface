// The real nqc and nbc: correct programs compile to .rcx/.nxt, broken ones
// give parse-error items and error marks at the right line and column, and
// a user's round trip in the main window works for both targets: new
// project, a broken line, "Projekt kompilieren", a double click on the
// error item lands on the line with the mark under the token.

#include "../common/BrickTestEnv.h"
#include "../common/FakeTool.h"
#include "../common/MessageDump.h"

#include "Personalities/nqc/Core/NqcCompiler.h"
#include "Personalities/Brick/Core/BrickMsgHelper.h"
#include "Personalities/Brick/Core/BrickLink.h"
#include "Personalities/nxc/Core/NxcCompiler.h"
#include "Utils/Utils.h"

#include <QStatusBar>
#include <QTreeWidget>
#include "../common/FlowWait.h"
#include <QtTest>

// Drives the installed nqc and nbc through the compiler classes and through the main window. Each
// test gets a fresh TBrickTestEnv from init, and initTestCase fails the whole run when either tool
// is missing from PATH.
class TestBrickToolchain : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void nqcCompiles();
    void nbcCompiles();
    void namesStartingWithMinusAreFiles_data();
    void namesStartingWithMinusAreFiles();
    void roundTrip_data();
    void roundTrip();
    void checkFindsHeaderBesideSource_data();
    void checkFindsHeaderBesideSource();
    void transferWithoutBrickSaysWhy_data();
    void transferWithoutBrickSaysWhy();

private:
    // Settings folder for the whole run. Its path goes into VELTORA_SETTINGS_DIR in initTestCase,
    // so nothing the tests change lands in the user's own settings.
    QTemporaryDir m_settings;
    // Built again before every test function and every data row, and dropped after it, so
    // projects, options and windows never carry over between cases.
    std::unique_ptr<TBrickTestEnv> m_env;
};

void TestBrickToolchain::initTestCase()
{
    // Set before any environment exists, so every TBrickTestEnv built in init reads and writes its
    // settings in the temporary folder.
    qputenv("VELTORA_SETTINGS_DIR", m_settings.path().toUtf8());
    // The tests call the real tools, so a missing one fails the run here instead of causing
    // unclear failures later.
    if (QStandardPaths::findExecutable(QStringLiteral("nqc")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("nbc")).isEmpty())
        QFAIL("nqc and nbc must be installed (Debian packages nqc, nbc)");
}

void TestBrickToolchain::init()
{
    m_env = std::make_unique<TBrickTestEnv>();
}

void TestBrickToolchain::cleanup()
{
    m_env.reset();
}

void TestBrickToolchain::nqcCompiles()
{
    TNQCc& nqc = m_env->Nqc()->Compiler();
    const QString dir = m_env->Dir();
    // Headers in two include folders are both found.
    QDir().mkpath(dir + "/inc one");
    QDir().mkpath(dir + "/inc2");
    WriteText(dir + "/inc one/a.nqh", "#define FOO 1\n");
    WriteText(dir + "/inc2/b.nqh", "#define BAR 2\n");
    // The folders are joined by ';', and "inc one" contains a space. The program below compiles
    // only if both -I paths reach nqc intact, since FOO comes from one folder and BAR from the
    // other.
    m_env->Nqc()->Options().SetValue("IncludeDirectories", dir + "/inc one;" + dir + "/inc2");
    const QString good = dir + "/good.nqc";
    WriteText(good, "#include \"a.nqh\"\n#include \"b.nqh\"\ntask main()\n{\n  int x = FOO + BAR;\n  Wait(x);\n}\n");
    QVERIFY2(nqc.CompileFile(good, true), qPrintable(nqc.OutputLines().join('\n')));
    QVERIFY(QFileInfo(dir + "/good.rcx").size() > 0);
    // A clean compile leaves no output lines, so it posts no items to a message list.
    QVERIFY(nqc.OutputLines().isEmpty());

    const QString bad = dir + "/bad.nqc";
    WriteText(bad, "task main()\n{\n  int x;\n  x = 3\n  Wait(100);\n}\n");
    QVERIFY(!nqc.CompileFile(bad, true));
    const IntfRef<IMessageList> list = NewWindowlessList();
    PostCompilerOutput(list.get(), nqc.OutputLines(), bad, false);
    QCOMPARE(DumpItems(list.get()),
             (QStringList{"2|" + bad + "|5|bad.nqc (Zeile 5): Error: syntax error", "0||-1|1 error during compilation",
                          "0||-1|*** Es traten Fehler auf. (bad.nqc)"}));
    const QList<TErrorMarkSpec> marks = ErrorMarks(nqc.OutputLines(), bad, TEchoStyle::Nqc);
    QCOMPARE(marks.size(), 1);
    QCOMPARE(marks.first(), (TErrorMarkSpec{4, 2, 4, QStringLiteral("syntax error")})); // "Wait"
}

void TestBrickToolchain::nbcCompiles()
{
    TNXCc& nbc = m_env->Nxc()->Compiler();
    const QString dir = m_env->Dir();
    QDir().mkpath(dir + "/inc one");
    QDir().mkpath(dir + "/inc2");
    WriteText(dir + "/inc one/a.h", "#define FOO 1\n");
    WriteText(dir + "/inc2/b.h", "#define BAR 2\n");
    m_env->Nxc()->Options().SetValue("IncludeDirectories", dir + "/inc one;" + dir + "/inc2");
    const QString good = dir + "/good.nxc";
    WriteText(good, "#include \"a.h\"\n#include \"b.h\"\ntask main()\n{\n  int x = FOO + BAR;\n  Wait(x);\n}\n");
    QVERIFY2(nbc.CompileFile(good, true), qPrintable(nbc.OutputLines().join('\n')));
    QVERIFY(QFileInfo(dir + "/good.nxt").size() > 0);
    QVERIFY(nbc.OutputLines().isEmpty()); // no status chatter

    const QString bad = dir + "/bad.nxc";
    // The lines are tab-indented and kept as a list, because the NXC mark needs the source text to
    // place its column.
    const QStringList source{"task main()", "{", "\tint x;", "\tx = 3", "\tWait(100);", "}"};
    WriteText(bad, source.join('\n').toUtf8() + '\n');
    QVERIFY(!nbc.CompileFile(bad, true));
    QCOMPARE(nbc.LastResult(), 1);
    // The list is named "NXC Compiler", the same name the main window is searched for in the NXC
    // round trip.
    const IntfRef<IMessageList> list = NewWindowlessList(QStringLiteral("NXC Compiler"));
    PostCompilerOutput(list.get(), nbc.OutputLines(), bad, false);
    // Unlike nqc, nbc prints no error-count line, so only the error and the summary appear.
    QCOMPARE(DumpItems(list.get()), (QStringList{"2|" + bad + "|5|bad.nxc (Zeile 5): Error: ';' expected",
                                                 "0||-1|*** Es traten Fehler auf. (bad.nxc)"}));
    // The tab counts as one column. The mark starts at column 1 of line index 4 and covers five
    // characters, "Wait(".
    QCOMPARE(ErrorMarks(nbc.OutputLines(), bad, TEchoStyle::Nxc, source),
             QList<TErrorMarkSpec>{(TErrorMarkSpec{4, 1, 5, QStringLiteral("';' expected")})}); // "Wait("
}

void TestBrickToolchain::namesStartingWithMinusAreFiles_data()
{
    QTest::addColumn<bool>("nxc");
    QTest::newRow("NQC") << false;
    QTest::newRow("NXC") << true;
}

// Read as the option -E, "-Evictim.nqc" would send the tool's errors into
// the user's victim.nqc (nqc emptied it).
void TestBrickToolchain::namesStartingWithMinusAreFiles()
{
    QFETCH(bool, nxc);
    const QString ext = nxc ? QStringLiteral(".nxc") : QStringLiteral(".nqc");
    // The `compiler` reference is used only for OutputLines. The compile itself goes through the
    // lambda to the row's concrete compiler.
    TBrickCompiler& compiler = nxc ? static_cast<TBrickCompiler&>(m_env->Nxc()->Compiler())
                                   : static_cast<TBrickCompiler&>(m_env->Nqc()->Compiler());
    const auto compile = [&](const QString& file) {
        return nxc ? m_env->Nxc()->Compiler().CompileFile(file, true) : m_env->Nqc()->Compiler().CompileFile(file, true);
    };
    const QString dir = m_env->Dir();
    WriteText(dir + "/victim" + ext, "keep me\n");
    WriteText(dir + "/bad" + ext, "keep me too\n");
    // The file name itself begins with "-E". Compiling it must produce -Evictim.rcx or
    // -Evictim.nxt beside it and leave the victim file untouched.
    const QString good = dir + "/-Evictim" + ext;
    WriteText(good, "task main()\n{\n  Wait(10);\n}\n");
    QVERIFY2(compile(good), qPrintable(compiler.OutputLines().join('\n')));
    QVERIFY(QFileInfo(dir + (nxc ? "/-Evictim.nxt" : "/-Evictim.rcx")).size() > 0);

    // Its errors point at the file itself.
    const QString bad = dir + "/-Ebad" + ext;
    WriteText(bad, "task main()\n{\n  x = 3;\n}\n");
    QVERIFY(!compile(bad));
    const IntfRef<IMessageList> list = NewWindowlessList();
    PostCompilerOutput(list.get(), compiler.OutputLines(), bad, false);
    const IntfRef<IMessageItem> item = list->GetItem(0);
    QVERIFY(item);
    QCOMPARE(item->FileName(), bad);
    QCOMPARE(item->Line(), 3);

    // Both decoy files keep their bytes, which shows that neither tool read the names as options.
    QCOMPARE(ReadFileBytes(dir + "/victim" + ext), QByteArray("keep me\n"));
    QCOMPARE(ReadFileBytes(dir + "/bad" + ext), QByteArray("keep me too\n"));
}

void TestBrickToolchain::roundTrip_data()
{
    QTest::addColumn<bool>("nxc");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("token");
    QTest::newRow("NQC") << false << "syntax error" << "Off";
    QTest::newRow("NXC") << true << "';' expected" << "Off(";
}

void TestBrickToolchain::roundTrip()
{
    QFETCH(bool, nxc);
    QFETCH(QString, message);
    QFETCH(QString, token);
    const QString ext = nxc ? QStringLiteral("nxc") : QStringLiteral("nqc");
    // Either personality through the common base. It is used below only for its syntax-check file.
    TBrickPersonality* p = nxc ? static_cast<TBrickPersonality*>(m_env->Nxc()) : m_env->Nqc();

    // Datei > Neu > NQC Projekt, named "robot".
    TBrickTestEnv::AnswerNewProjectDialog(QStringLiteral("robot"));
    // The dialog answer "robot" was queued before the trigger, because the action asks for the
    // name as soon as it runs.
    m_env->Action(nxc ? "ActionFileNewNxcProject" : "ActionFileNewNqcProject")->trigger();
    TFilePage* page = m_env->ActivePage();
    QVERIFY(page);
    TFrameEditor* frame = page->Frame();
    // The mark count is taken before any edit, so the single mark found later belongs to the typed
    // error.
    QCOMPARE(frame->ErrorMarkCount(), 0); // the template compiles

    // A statement without its semicolon, typed into the loop.
    frame->SetCaret(0, 4);
    QTest::keyClick(frame->Editor(), Qt::Key_End);
    QTest::keyClick(frame->Editor(), Qt::Key_Return);
    QTest::keyClicks(frame->Editor(), QStringLiteral("Wait(100"));
    QCoreApplication::processEvents(); // the closing bracket comes after the key
    // End steps past the ")" the editor inserted, so Return starts the next line after it.
    QTest::keyClick(frame->Editor(), Qt::Key_End);
    QTest::keyClick(frame->Editor(), Qt::Key_Return);
    QTest::keyClicks(frame->Editor(), QStringLiteral("Off(OUT_A"));
    QCoreApplication::processEvents();
    QTest::keyClick(frame->Editor(), Qt::Key_End);
    QTest::keyClicks(frame->Editor(), QStringLiteral(";"));
    const QStringList lines = frame->GetLines();
    QCOMPARE(lines.at(5).trimmed(), QStringLiteral("Wait(100)"));
    QCOMPARE(lines.at(6).trimmed(), QStringLiteral("Off(OUT_A);"));
    const int tokenColumn = lines.at(6).indexOf(QStringLiteral("Off"));

    // The background check marks the token while typing pauses.
    QTRY_COMPARE_WITH_TIMEOUT(frame->ErrorMarkCount(), 1, 5000);
    const long tokenPos = frame->Editor()->positionFromLineIndex(6, tokenColumn);
    QCOMPARE(frame->ErrorTextAt(tokenPos), message);
    // The background check compiles a temporary copy, which must be gone by the time the mark is
    // shown.
    QVERIFY(!QFile::exists(p->SyntaxCheckFile()));

    // Projekt kompilieren: the file is saved first (the user names it).
    const QString file = m_env->Dir() + "/robot." + ext;
    // The compile action saves the unnamed page first, and this queued answer gives it its name.
    m_env->prompt.saveAnswers.enqueue(file);
    m_env->window->UpdateActions();
    m_env->Action("ActionProjectCompileProject")->trigger();
    // WaitForFlows returns false if the started compile does not finish.
    QVERIFY(WaitForFlows());
    QVERIFY(QFile::exists(file));
    // A failed compile shows exactly one box with the failure text and leaves the status bar
    // empty.
    QCOMPARE(m_env->prompt.asked.size(), 1);
    QCOMPARE(m_env->prompt.asked.first().text, QStringLiteral("Es traten Fehler beim Kompilieren auf."));
    QVERIFY(m_env->window->statusBar()->currentMessage().isEmpty());
    const IntfRef<IMessageList> list =
        m_env->services->GetMessageServices()->FindList(nxc ? QStringLiteral("NXC Compiler") : QStringLiteral("NQC Compiler"));
    QVERIFY(list);
    const IntfRef<IMessageItem> item = list->GetItem(0);
    QCOMPARE(item->FileName(), file);
    QCOMPARE(item->Line(), 7);
    QCOMPARE(item->Text(), QStringLiteral("robot.%1 (Zeile 7): Error: %2").arg(ext, message));

    // The caret goes elsewhere; a double click on the item leads back.
    frame->SetCaret(0, 0);
    // The list's window is reached through TMessageList, so the message tree can be clicked the
    // way a user would.
    auto* window = dynamic_cast<TFormMessages*>(dynamic_cast<TMessageList*>(list.get())->Window());
    QVERIFY(window);
    QTreeWidget* tree = window->MsgTreeView();
    QTreeWidgetItem* node = window->NodeOf(item.get());
    QVERIFY(node);
    // Scrolling first makes the item's rectangle visible, so the click point lands on it.
    tree->scrollToItem(node);
    const QPoint at = tree->visualItemRect(node).center();
    // A single click selects the item before the double click opens it.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(m_env->ActivePage(), page);
    QCOMPARE(frame->GetCaretY(), 6);
    QCOMPARE(frame->ErrorLine(), 6);
    QTRY_COMPARE_WITH_TIMEOUT(frame->ErrorMarkCount(), 1, 5000);
    // The mark covers the token exactly: its last character, tokenColumn+size-1, has the message
    // and the next one has none. That is "Off" (3 characters) for NQC and "Off(" (4) for NXC.
    QCOMPARE(frame->ErrorTextAt(frame->Editor()->positionFromLineIndex(6, tokenColumn + token.size() - 1)), message);
    QVERIFY(frame->ErrorTextAt(frame->Editor()->positionFromLineIndex(6, tokenColumn + token.size())).isEmpty());

    // Mended, it compiles to the program file.
    frame->SetCaret(lines.at(5).size(), 5);
    QTest::keyClicks(frame->Editor(), QStringLiteral(";"));
    m_env->Action("ActionProjectCompileProject")->trigger();
    QVERIFY(WaitForFlows());
    // A successful compile adds no box, so the count stays at the one from the failed compile.
    QCOMPARE(m_env->prompt.asked.size(), 1);
    QVERIFY(QFileInfo(ChangeFileExt(file, nxc ? ".nxt" : ".rcx")).size() > 0);
    QCOMPARE(m_env->window->statusBar()->currentMessage(), QStringLiteral("Kompilierung erfolgreich"));
    // A later check clears the old mark once the source is correct.
    QTRY_COMPARE_WITH_TIMEOUT(frame->ErrorMarkCount(), 0, 5000);
}

void TestBrickToolchain::checkFindsHeaderBesideSource_data()
{
    QTest::addColumn<bool>("nxc");
    QTest::newRow("NQC") << false;
    QTest::newRow("NXC") << true;
}

// The background check compiles a copy elsewhere; a header beside the
// source is found all the same, so only the real error is marked.
void TestBrickToolchain::checkFindsHeaderBesideSource()
{
    QFETCH(bool, nxc);
    const QString ext = nxc ? QStringLiteral("nxc") : QStringLiteral("nqc");
    // The folder name contains a space, so the check's include path has to survive it.
    const QString dir = m_env->Dir() + "/mein programm";
    QDir().mkpath(dir);
    // ext.left(2) + "h" gives "nqh" or "nxh", the header extension of the row.
    WriteText(dir + "/sensoren." + ext.left(2) + "h", "#define SPEED 50\n");
    const QString source = dir + "/robot." + ext;
    const QStringList broken{"#include \"sensoren." + ext.left(2) + "h\"", "task main()", "{", "  int x = SPEED;",
                             "  x = 3", "  Wait(x);", "}"};
    WriteText(source, broken.join('\n').toUtf8() + '\n');
    QVERIFY(m_env->window->OpenProjectGroup(source));
    TFilePage* page = m_env->ActivePage();
    QVERIFY(page);
    TFrameEditor* frame = page->Frame();
    TParserServices* parser = m_env->Parser();
    TBrickPersonality* p = nxc ? static_cast<TBrickPersonality*>(m_env->Nxc()) : m_env->Nqc();
    // The check the page started when it opened is superseded by ours; the
    // checks a pause in typing starts are not counted here.
    frame->TimerReParse()->stop();
    // Baseline count. Each explicit CheckPage below must add exactly one.
    const int checks = parser->CheckCount();
    parser->CheckPage(page, false);
    // CheckRunning stays true while the personality's check runs. The test waits up to ten seconds
    // for it.
    QTRY_VERIFY_WITH_TIMEOUT(!p->CheckRunning(), 10000);
    QCOMPARE(parser->CheckCount(), checks + 1);
    // Exactly one mark. A header that could not be found would add a second error on the #include
    // line.
    QCOMPARE(frame->ErrorMarkCount(), 1);
    QVERIFY(!frame->ErrorTextAt(frame->Editor()->positionFromLineIndex(5, 2)).isEmpty()); // "Wait"

    QStringList mended = broken;
    // mended[4] is "  x = 3", the line missing its semicolon.
    mended[4] += QLatin1Char(';');
    frame->SetLines(mended);
    // The timer is stopped again after SetLines, so only the explicit check below is counted.
    frame->TimerReParse()->stop();
    parser->CheckPage(page, false);
    QTRY_VERIFY_WITH_TIMEOUT(!p->CheckRunning(), 10000);
    QCOMPARE(parser->CheckCount(), checks + 2);
    QCOMPARE(frame->ErrorMarkCount(), 0);
    // Neither personality leaves its temporary check copy behind.
    QVERIFY(!QFile::exists(m_env->Nqc()->SyntaxCheckFile()));
    QVERIFY(!QFile::exists(m_env->Nxc()->SyntaxCheckFile()));
}

void TestBrickToolchain::transferWithoutBrickSaysWhy_data()
{
    QTest::addColumn<bool>("nxc");
    QTest::addColumn<QString>("reason");
    QTest::newRow("NQC") << false << "Der USB-IR-Tower wurde nicht gefunden.";
    QTest::newRow("NXC") << true << "Es wurde kein NXT am USB gefunden.";
}

// The real tools on a machine without tower or brick: the program size,
// then the reason of the failure in the list and in the box.
void TestBrickToolchain::transferWithoutBrickSaysWhy()
{
    QFETCH(bool, nxc);
    QFETCH(QString, reason);
    // The test expects the failure path. A machine with the tower node, or with a USB device of
    // vendor 0x0694 and product 0x0002, skips it.
    if (QFileInfo::exists(QStringLiteral("/dev/usb/legousbtower0"))
        || !FindUsbDevices(TDeviceRoots(), 0x0694, 0x0002).isEmpty())
        QSKIP("a tower or a brick is attached");
    const QString ext = nxc ? QStringLiteral("nxc") : QStringLiteral("nqc");
    const QString source = m_env->Dir() + "/robot." + ext;
    // Each source compiles, so the action reaches the transfer, and only the transfer can fail.
    WriteText(source, nxc ? "task main()\n{\n  OnFwd(OUT_A, 50);\n}\n" : "task main()\n{\n  OnFwd(OUT_A);\n}\n");
    QVERIFY(m_env->window->OpenProjectGroup(source));
    m_env->Action("ActionProjectDownloadvizoProject")->trigger();
    QVERIFY(WaitForFlows());
    // One box, whose text must contain the row's reason.
    QCOMPARE(m_env->prompt.asked.size(), 1);
    QVERIFY2(m_env->prompt.asked.first().text.contains(reason), qPrintable(m_env->prompt.asked.first().text));
    const IntfRef<IMessageList> list = m_env->services->GetMessageServices()->FindList(
        nxc ? QStringLiteral("NXC Compiler") : QStringLiteral("NQC Compiler"));
    const QStringList items = DumpItems(list.get());
    // The first item is the program-size line, with kind 0 and no file. The last one starts with
    // the reason and has kind 1.
    QVERIFY2(items.first().startsWith(QStringLiteral("0||-1|Programm: ")), qPrintable(items.join('\n')));
    QVERIFY2(items.last().startsWith(QStringLiteral("1||-1|") + reason), qPrintable(items.join('\n')));
}

QTEST_MAIN(TestBrickToolchain)
#include "tst_brick_toolchain.moc"
