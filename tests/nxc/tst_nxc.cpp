// The nbc output as messages and error marks (indentation correction,
// duplicate marks), and the NXC driver's command lines, port rule and
// integer results.

#include "../common/FakeTool.h"
#include "../common/MessageDump.h"
#include "../common/ScriptedPrompt.h"

#include "Core/BaseClasses.h"
#include "Utils/Exceptions.h"
#include "Personalities/Brick/Core/BrickMsgHelper.h"
#include "Personalities/nxc/Core/NxcCompiler.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
// Folder with the recorded nbc output files and their source files; its prefix comes from a
// compile-time define.
const QString Fixtures = QStringLiteral(VELTORA_TEST_DATA "/fixtures/");
}

// Each test gets a fresh temporary folder, a fake nbc, a scripted prompt and an option list in
// init(), and cleanup() drops them again, so no test sees another's calls or option values.
class TestNxc : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void postCompilerOutput();
    void errorMarks_data();
    void errorMarks();

    void arguments_data();
    void arguments();
    void unknownPort_data();
    void unknownPort();
    void transferCompilesInOneRun();
    void namesStartingWithMinusStayFiles();
    void runToolResults();

private:
    QString Source(const QString& name);

    // Lives for the whole test case, because initTestCase points the settings variable at it once.
    QTemporaryDir m_settings;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TFakeTool> m_tool;
    std::unique_ptr<TScriptedPrompt> m_prompt;
    // Owner of m_options; cleanup() resets the options before their owner.
    std::unique_ptr<TModifyObject> m_owner;
    std::unique_ptr<TOptionList> m_options;
};

void TestNxc::initTestCase()
{
    // Must run before any option list exists, so that every test builds its options against this
    // temporary settings folder.
    qputenv("VELTORA_SETTINGS_DIR", m_settings.path().toUtf8());
}

void TestNxc::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // The fake nbc lives in <tmp>/bin and records every call; each recorded argument list starts
    // with the working directory it ran in.
    m_tool = std::make_unique<TFakeTool>(m_dir->path() + QStringLiteral("/bin"), QStringLiteral("nbc"));
    m_prompt = std::make_unique<TScriptedPrompt>();
    m_owner = std::make_unique<TModifyObject>();
    m_options = std::make_unique<TOptionList>(m_owner.get());
    // These values make the "defaults" row: fake nbc folder, USB port and one include folder.
    m_options->SetValue(QStringLiteral("CompilerDirectory"), m_tool->Dir());
    m_options->SetValue(QStringLiteral("Port"), QStringLiteral("USB"));
    m_options->SetValue(QStringLiteral("IncludeDirectories"), QStringLiteral("/opt/nxc"));
    // Source() writes here, so "<tmp>/src" is the working directory of every recorded call.
    QDir().mkpath(m_dir->path() + QStringLiteral("/src"));
}

void TestNxc::cleanup()
{
    // Options go before their owner and the fake tool before the folder that holds it.
    m_options.reset();
    m_owner.reset();
    m_prompt.reset();
    m_tool.reset();
    m_dir.reset();
}

QString TestNxc::Source(const QString& name)
{
    const QString path = m_dir->path() + QStringLiteral("/src/") + name;
    // A minimal program; the fake nbc never reads it, so only the name matters.
    WriteText(path, "task main() {}\n");
    return path;
}

void TestNxc::postCompilerOutput()
{
    const IntfRef<IMessageList> list = NewWindowlessList(QStringLiteral("NXC Compiler"));
    PostCompilerOutput(list.get(), ReadLines(Fixtures + "undefined.nxc.out"), "/tmp/fx/undefined.nxc", false);
    QCOMPARE(DumpItems(list.get()),
             (QStringList{"2|/tmp/fx/undefined.nxc|5|undefined.nxc (Zeile 5): Error: Undefined Identifier y",
                          "2|/tmp/fx/undefined.nxc|6|undefined.nxc (Zeile 6): Error: Undefined Identifier y",
                          "2|/tmp/fx/undefined.nxc|7|undefined.nxc (Zeile 7): Error: Undefined Identifier y",
                          "0||-1|*** Es traten Fehler auf. (undefined.nxc)"}));
}

void TestNxc::errorMarks_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("output");
    // Line and column are 0-based, and length counts characters of the editor text.
    QTest::addColumn<QStringList>("marks"); // "line:column:length:text", 0-based

    // nbc echoes "#", three blanks and the line with its indentation squeezed to one blank.
    QTest::newRow("real: tab-indented line") << "syntax.nxc" << ReadLines(Fixtures + "syntax.nxc.out")
                                             << QStringList{"4:1:5:';' expected"};
    QTest::newRow("real: eight blanks") << "spaces.nxc" << ReadLines(Fixtures + "spaces.nxc.out")
                                        << QStringList{"3:8:8:';' expected"};
    QTest::newRow("real: three blocks")
        << "undefined.nxc" << ReadLines(Fixtures + "undefined.nxc.out")
        << QStringList{"4:2:3:Undefined Identifier y", "5:2:1:Undefined Identifier y", "6:0:1:Undefined Identifier y"};
    const QStringList twice{"# Error: bad", "File \"/x/spaces.nxc\" ; line 4", "#    x = 3 y;", "#------",
                            "# Error: bad", "File \"/x/spaces.nxc\" ; line 4", "#    x = 3 y;", "#------"};
    // Two identical error blocks for one file and line give one mark, not two.
    QTest::newRow("same place twice: one mark") << "spaces.nxc" << twice << QStringList{"3:8:8:bad"};
    QTest::newRow("missing include: whole echo")
        << "spaces.nxc"
        << QStringList{"# Error: Unable to find include file: \"missing.h\"", "File \"/x/spaces.nxc\" ; line 1",
                       "#   ", "#------"}
        << QStringList{"0:0:4:Unable to find include file: \"missing.h\""};
}

void TestNxc::errorMarks()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, output);
    QFETCH(QStringList, marks);
    const QStringList editor = ReadLines(Fixtures + fixture);
    QStringList got;
    // The editor text is passed so that each column is taken from the real line, not from the
    // squeezed echo.
    for (const TErrorMarkSpec& m : ErrorMarks(output, "/tmp/" + fixture, TEchoStyle::Nxc, editor))
        got << QStringLiteral("%1:%2:%3:%4").arg(m.Line).arg(m.Column).arg(m.Length).arg(m.Text);
    QCOMPARE(got, marks);
    // Every mark lies on the token's line in the editor text.
    for (const TErrorMarkSpec& m : ErrorMarks(output, "/tmp/" + fixture, TEchoStyle::Nxc, editor))
        QVERIFY(m.Line < editor.size());
}

void TestNxc::arguments_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("includes");
    QTest::addColumn<QStringList>("expected");
    // Every compile call ends with the output file (source base name with .nxt) and then the
    // source name, both relative to the working directory.
    const QStringList tail{"-O=prog.nxt", "prog.nxc"};
    QTest::newRow("defaults") << "USB" << "/opt/nxc"
                              << QStringList{"-ve", "-sm-", "-S=usb", "-I=/opt/nxc", "-D=NXC"} + tail;
    // The port compares case-insensitively, and Bluetooth gives "-BT" in place of "-S=usb".
    QTest::newRow("bluetooth in any case") << "bLUEtooth" << "/opt/nxc"
                                           << QStringList{"-ve", "-sm-", "-BT", "-I=/opt/nxc", "-D=NXC"} + tail;
    // nbc splits the list itself: one option.
    QTest::newRow("two include folders") << "usb" << "/a b;/c"
                                         << QStringList{"-ve", "-sm-", "-S=usb", "-I=/a b;/c", "-D=NXC"} + tail;
    // An empty include setting drops the -I option altogether instead of passing "-I=".
    QTest::newRow("no include folder") << "USB" << "" << QStringList{"-ve", "-sm-", "-S=usb", "-D=NXC"} + tail;
}

void TestNxc::arguments()
{
    QFETCH(QString, port);
    QFETCH(QString, includes);
    QFETCH(QStringList, expected);
    // These override the defaults set in init() before the driver is built, so the driver reads
    // the row's values.
    m_options->SetValue(QStringLiteral("Port"), port);
    m_options->SetValue(QStringLiteral("IncludeDirectories"), includes);
    TNXCc nbc(m_options.get());
    QVERIFY(nbc.CompileFile(Source(QStringLiteral("prog.nxc")), true));
    // Exactly one call, run in the source's folder: the expected options follow the working
    // directory.
    QCOMPARE(m_tool->Calls(), QList<QStringList>{QStringList{m_dir->path() + "/src"} + expected});
    QCOMPARE(nbc.LastResult(), 0);
}

void TestNxc::unknownPort_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("shown");
    // The message repeats the rejected port in lower case ("COM1" is shown as "com1"); an empty
    // port gives empty quotes.
    QTest::newRow("left from the RCX") << "COM1" << "com1";
    QTest::newRow("empty") << "" << "";
}

void TestNxc::unknownPort()
{
    QFETCH(QString, port);
    QFETCH(QString, shown);
    m_options->SetValue(QStringLiteral("Port"), port);
    TNXCc nbc(m_options.get());
    try {
        nbc.CompileFile(Source(QStringLiteral("prog.nxc")), true);
        QFAIL("no error");
    } catch (const EPersonalityError& e) {
        QCOMPARE(e.Message(),
                 QStringLiteral("Unbekannter Port \"%1\". Mögliche Werte sind \"USB\" und \"Bluetooth\"").arg(shown));
    }
    // The port is refused before nbc starts: no call, no argument line, and nothing left running.
    QVERIFY(m_tool->Calls().isEmpty());
    QVERIFY(nbc.ArgumentLine().isEmpty());
    QVERIFY(!nbc.Running());
    // The driver stays usable.
    m_options->SetValue(QStringLiteral("Port"), QStringLiteral("USB"));
    QVERIFY(nbc.CompileFile(Source(QStringLiteral("prog.nxc")), true));
    // mid(1, 3) skips the working directory and checks the first three options.
    QCOMPARE(m_tool->Calls().first().mid(1, 3), (QStringList{"-ve", "-sm-", "-S=usb"}));
}

void TestNxc::transferCompilesInOneRun()
{
    // No .nxt is needed: nbc compiles and transfers.
    TNXCc nbc(m_options.get());
    // The fake nbc now exits with 2, so DownloadFile returns false and LastResult reports 2; its
    // single call has "-d" and no "-O" output file.
    m_tool->Configure(QStringLiteral("CODE=2"));
    QVERIFY(!nbc.DownloadFile(Source(QStringLiteral("prog.nxc"))));
    QCOMPARE(nbc.LastResult(), 2);
    QCOMPARE(m_tool->Calls(),
             (QList<QStringList>{{m_dir->path() + "/src", "-ve", "-sm-", "-S=usb", "-I=/opt/nxc", "-D=NXC", "-d",
                                  "prog.nxc"}}));
}

// nbc reads "-Evictim.nxc" as its option -E (errors into victim.nxc):
// every name built from a file reaches it as a file.
void TestNxc::namesStartingWithMinusStayFiles()
{
    // An include entry starting with "-" sits in front of an absolute one.
    m_options->SetValue(QStringLiteral("IncludeDirectories"), QStringLiteral("-inc;/opt/nxc"));
    const QString source = Source(QStringLiteral("-Evictim.nxc"));
    TNXCc nbc(m_options.get());
    nbc.SetLeadingIncludeDir(QStringLiteral("-lead"));
    QVERIFY(nbc.CompileFile(source, true));
    QVERIFY(nbc.DownloadFile(source));
    // Example: the leading folder "-lead" and the entry "-inc" become "./-lead" and "./-inc",
    // while "/opt/nxc" stays as it is; the source and the .nxt name get the same "./" prefix.
    const QStringList head{m_dir->path() + "/src", "-ve", "-sm-", "-S=usb", "-I=./-lead;./-inc;/opt/nxc", "-D=NXC"};
    QCOMPARE(m_tool->Calls(), (QList<QStringList>{head + QStringList{"-O=./-Evictim.nxt", "./-Evictim.nxc"},
                                                  head + QStringList{"-d", "./-Evictim.nxc"}}));
}

void TestNxc::runToolResults()
{
    TNXCc nbc(m_options.get());
    // RunTool uses the tool location read here; the test calls PrepareOptions again after changing
    // the compiler folder.
    nbc.PrepareOptions();
    m_tool->Configure(QStringLiteral("CODE=3"));
    QCOMPARE(nbc.RunTool({QStringLiteral("x")}), 3);
    // A lone "-" is refused with ToolLoneMinus and a prompt, instead of the fake tool's exit code
    // 3.
    QCOMPARE(nbc.RunTool({QStringLiteral("a"), QStringLiteral("-"), QStringLiteral("b")}), TNXCc::ToolLoneMinus);
    QCOMPARE(TNXCc::ToolLoneMinus, 2147483645);
    QCOMPARE(m_prompt->asked.last().text, QStringLiteral("Minus ist in der Kommandozeile von nbc nicht erlaubt."));

    // The fake nbc now sleeps half a second, so the 200 ms timer fires while the outer RunTool is
    // still waiting and starts a nested run.
    m_tool->Configure(QStringLiteral("SLEEP=0.5"));
    int nested = 0;
    QTimer::singleShot(200, [&] { nested = nbc.RunTool({QStringLiteral("y")}); });
    QCOMPARE(nbc.RunTool({QStringLiteral("x")}), 0);
    // The nested run returns 2147483646 while the outer one finishes normally with 0.
    QCOMPARE(nested, 2147483646);

    m_options->SetValue(QStringLiteral("CompilerDirectory"), m_dir->path() + QStringLiteral("/none"));
    const QByteArray path = qgetenv("PATH");
    // With no compiler folder and an empty PATH there is no nbc to find; PATH is restored right
    // after the call.
    qputenv("PATH", QByteArray("/nonexistent"));
    nbc.PrepareOptions();
    QCOMPARE(nbc.RunTool({QStringLiteral("x")}), 2147483646);
    qputenv("PATH", path);
    QCOMPARE(m_prompt->asked.last().text, QStringLiteral("nbc wurde nicht gefunden. Stellen Sie den BIN-Ordner ein."));
}

QTEST_MAIN(TestNxc)
#include "tst_nxc.moc"
