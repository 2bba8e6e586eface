// The nqc output parser, the error marks of a syntax check, and the driver's
// command lines and run rules (against a fake nqc where a real one cannot
// show the case).

#include "../common/FakeTool.h"
#include "../common/MessageDump.h"
#include "../common/ScriptedPrompt.h"

#include "Core/BaseClasses.h"
#include "Personalities/nqc/Core/NqcCompiler.h"
#include "Personalities/Brick/Core/BrickMsgHelper.h"
#include "Personalities/Brick/Core/BrickLink.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
// Folder holding the recorded real-tool outputs (the *.out files read by the "real:" rows) and
// their sources. The expected item paths are built from it.
const QString Fixtures = QStringLiteral(VELTORA_TEST_DATA "/fixtures/");
}

// Tests the parsing of nqc output, the error marks, and the command lines and run rules of TNQCc.
// Most driver tests run against a fake nqc whose replies the test sets and whose calls it records.
class TestNqc : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void postCompilerOutput_data();
    void postCompilerOutput();
    void errorMarks_data();
    void errorMarks();

    void compileArguments_data();
    void compileArguments();
    void transferArguments();
    void firmwareArguments();
    void windowsPortNames_data();
    void windowsPortNames();
    void transferReasons_data();
    void transferReasons();
    void namesStartingWithMinusStayFiles();
    void upToDateOutputIsNotCompiled();
    void failedRunKeepsBothStreams();
    void loneMinusRefusesToRun();
    void toolLookup();
    void secondRunIsRefused();
    void destroyingWhileRunningIsReported();
    void hangingToolIsStopped();
    void floodIsCapped();

private:
    void SetOptions(const QString& port, const QString& rcx, const QString& includes);
    QString Source(const QString& name);

    // Settings folder for the whole run, pointed to by VELTORA_SETTINGS_DIR.
    QTemporaryDir m_settings;
    // Made fresh for each test. It holds bin for the fake tool, src for the sources, and whatever
    // else a test adds.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TFakeTool> m_tool;
    // Records the boxes (asked) and the error reports (errors) the driver produces, so a test can
    // check what the user would see.
    std::unique_ptr<TScriptedPrompt> m_prompt;
    std::unique_ptr<TModifyObject> m_owner;
    // Options the driver reads: CompilerDirectory, Port, RCX and IncludeDirectories. It is built
    // with m_owner, and cleanup resets it before m_owner.
    std::unique_ptr<TOptionList> m_options;
    // PATH as it was at the start. cleanup restores it after toolLookup has rewritten it.
    QByteArray m_path;
};

void TestNqc::initTestCase()
{
    qputenv("VELTORA_SETTINGS_DIR", m_settings.path().toUtf8());
    m_path = qgetenv("PATH");
}

void TestNqc::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // The fake nqc lives in <tmp>/bin. CompilerDirectory points there, so TNQCc finds it ahead of
    // any nqc on PATH.
    m_tool = std::make_unique<TFakeTool>(m_dir->path() + QStringLiteral("/bin"), QStringLiteral("nqc"));
    m_prompt = std::make_unique<TScriptedPrompt>();
    m_owner = std::make_unique<TModifyObject>();
    m_options = std::make_unique<TOptionList>(m_owner.get());
    m_options->SetValue(QStringLiteral("CompilerDirectory"), m_tool->Dir());
    // Defaults every command-line test starts from: port USB, target RCX2 and one include folder.
    SetOptions(QStringLiteral("USB"), QStringLiteral("RCX2"), QStringLiteral("/opt/nqc"));
    QDir().mkpath(m_dir->path() + QStringLiteral("/src"));
}

void TestNqc::cleanup()
{
    qputenv("PATH", m_path);
    // m_options goes before m_owner, the object it was built with.
    m_options.reset();
    m_owner.reset();
    m_prompt.reset();
    m_tool.reset();
    m_dir.reset();
}

void TestNqc::SetOptions(const QString& port, const QString& rcx, const QString& includes)
{
    m_options->SetValue(QStringLiteral("Port"), port);
    m_options->SetValue(QStringLiteral("RCX"), rcx);
    m_options->SetValue(QStringLiteral("IncludeDirectories"), includes);
}

QString TestNqc::Source(const QString& name)
{
    const QString path = m_dir->path() + QStringLiteral("/src/") + name;
    // Writes a minimal program under src and returns its full path. The tool then runs in src,
    // which is the first entry of every recorded call.
    WriteText(path, "task main() {}\n");
    return path;
}

// ------------------------------------------------------------ output

void TestNqc::postCompilerOutput_data()
{
    QTest::addColumn<QStringList>("output");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QStringList>("items");
    const QString syntax = Fixtures + QStringLiteral("syntax.nqc");
    const QString include = Fixtures + QStringLiteral("include.nqc");

    // A clean nqc run gives no items, and a successful run adds no summary line.
    QTest::newRow("real: correct program") << ReadLines(Fixtures + "ok.nqc.out") << true << QStringList();
    QTest::newRow("real: syntax error")
        << ReadLines(Fixtures + "syntax.nqc.out") << false
        << QStringList{"2|" + syntax + "|5|syntax.nqc (Zeile 5): Error: syntax error",
                       "0||-1|1 error during compilation", "0||-1|*** Es traten Fehler auf. (syntax.nqc)"};
    // The summary names syntax.nqc, the file passed to PostCompilerOutput, whichever file the
    // output came from.
    QTest::newRow("real: three errors")
        << ReadLines(Fixtures + "include.nqc.out") << false
        << QStringList{"2|" + include + "|1|include.nqc (Zeile 1): Error: could not open file missing.nqh",
                       "2|" + include + "|4|include.nqc (Zeile 4): Error: undefined variable 'FOO'",
                       "2|" + include + "|4|include.nqc (Zeile 4): Error: undefined variable 'BAR'",
                       "0||-1|3 errors during compilation", "0||-1|*** Es traten Fehler auf. (syntax.nqc)"};
    // Transfer output has no File lines, so every line becomes a plain item with no file.
    QTest::newRow("real: transfer without tower")
        << ReadLines(Fixtures + "download.nqc.out") << false
        << QStringList{"0||-1|Downloading Program:error", "0||-1|Could not open serial port or USB device",
                       "0||-1|*** Es traten Fehler auf. (syntax.nqc)"};
    QTest::newRow("warning block, any letter case")
        << QStringList{"# WARNING: unused variable", "File \"syntax.nqc\" ; line 3", "#  int x;", "#      ^",
                       "#-----", "# error: late"}
        << true
        << QStringList{"3|" + syntax + "|3|syntax.nqc (Zeile 3): WARNING: unused variable",
                       "2||0|: error: late"};
    // Only a "# " at the start of the line is stripped. The indented line and the plain one pass
    // through unchanged.
    QTest::newRow("hash and word; indented stays")
        << QStringList{"# done", "   # done", "plain"} << true
        << QStringList{"0||-1|done", "0||-1|   # done", "0||-1|plain"};
    QTest::newRow("included header keeps its name; bad line number")
        << QStringList{"# Error: x", "File \"robot.nqh\" ; line 12", "#--", "# Error: y", "File \"b.nqc\" ; line z",
                       "#--"}
        << true
        << QStringList{"2|robot.nqh|12|robot.nqh (Zeile 12): Error: x", "2|b.nqc|0|b.nqc: Error: y"};
}

void TestNqc::postCompilerOutput()
{
    QFETCH(QStringList, output);
    QFETCH(bool, success);
    QFETCH(QStringList, items);
    const IntfRef<IMessageList> list = NewWindowlessList();
    // The checked file is always syntax.nqc, which is why every summary names it.
    PostCompilerOutput(list.get(), output, Fixtures + QStringLiteral("syntax.nqc"), success);
    QCOMPARE(DumpItems(list.get()), items);
}

void TestNqc::errorMarks_data()
{
    QTest::addColumn<QStringList>("output");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QStringList>("marks"); // "line:column:length:text", 0-based

    // "/tmp/syntax.nqc" matches the block for File "syntax.nqc" by file name, so the folder plays
    // no part.
    QTest::newRow("real: token under the carets")
        << ReadLines(Fixtures + "syntax.nqc.out") << "/tmp/syntax.nqc" << QStringList{"4:2:4:syntax error"};
    // A tab counts as one column, so the token starts at column 1 and not at a tab stop.
    QTest::newRow("real: tab-indented line")
        << ReadLines(Fixtures + "tabs.nqc.out") << "tabs.nqc" << QStringList{"4:1:4:syntax error"};
    // The row expects all three marks for "INCLUDE.NQC", so the name match ignores letter case.
    QTest::newRow("real: three blocks")
        << ReadLines(Fixtures + "include.nqc.out") << "INCLUDE.NQC"
        << QStringList{"0:22:1:could not open file missing.nqh", "3:10:3:undefined variable 'FOO'",
                       "3:16:3:undefined variable 'BAR'"};
    // Blocks that belong to a different file give no marks.
    QTest::newRow("another file checked") << ReadLines(Fixtures + "syntax.nqc.out") << "other.nqc" << QStringList();
    // The first caret is at index 6 of "#     abc". Dropping the two-character "# " prefix gives
    // column 4, and three carets give length 3.
    QTest::newRow("carets at positions 7 to 9")
        << QStringList{"# Error: bad", "File \"a.nqc\" ; line 2", "#     abc", "#     ^^^", "#--"} << "a.nqc"
        << QStringList{"1:4:3:bad"};
    QTest::newRow("included header skipped, next block marked")
        << QStringList{"# Error: in header", "File \"a.nqh\" ; line 2", "# x", "# ^", "#--", "# Error: here",
                       "File \"a.nqc\" ; line 9", "#   foo();", "#   ^^^", "#--"}
        << "a.nqc" << QStringList{"8:2:3:here"};
    // Without a caret line, the echoed "  foo bar  " is trimmed: the mark starts at column 2, and
    // "foo bar" gives length 7.
    QTest::newRow("no caret line: the echoed text")
        << QStringList{"# Error: odd", "File \"a.nqc\" ; line 1", "#   foo bar  ", "#--"} << "a.nqc"
        << QStringList{"0:2:7:odd"};
    // A block cut off before its "#--" end gives no mark.
    QTest::newRow("output ends inside a block")
        << QStringList{"# Error: cut", "File \"a.nqc\" ; line 3", "# x"} << "a.nqc" << QStringList();
    // Only errors are marked.
    QTest::newRow("warnings give no marks")
        << QStringList{"# Warning: w", "File \"a.nqc\" ; line 3", "# x", "# ^", "#--"} << "a.nqc" << QStringList();
}

void TestNqc::errorMarks()
{
    QFETCH(QStringList, output);
    QFETCH(QString, checked);
    QFETCH(QStringList, marks);
    QStringList got;
    for (const TErrorMarkSpec& m : ErrorMarks(output, checked, TEchoStyle::Nqc))
        got << QStringLiteral("%1:%2:%3:%4").arg(m.Line).arg(m.Column).arg(m.Length).arg(m.Text);
    QCOMPARE(got, marks);
}

// ------------------------------------------------------------ driver

void TestNqc::compileArguments_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("rcx");
    QTest::addColumn<QString>("includes");
    QTest::addColumn<QStringList>("expected");
    // Every row ends with the output and then the source, both named relative to the src folder
    // the tool runs in.
    const QStringList tail{"-Oprog.rcx", "prog.nqc"};
    QTest::newRow("defaults") << "USB" << "RCX2" << "/opt/nqc"
                              << QStringList{"-E", "-Susb", "-TRCX2", "-I/opt/nqc", "-DNQC"} + tail;
    // Lower-case "rcx" also drops -T, so the target comparison ignores letter case.
    QTest::newRow("target rcx in any case: no -T") << "USB" << "rcx" << "/opt/nqc"
                                                   << QStringList{"-E", "-Susb", "-I/opt/nqc", "-DNQC"} + tail;
    // " Scout " is trimmed to -TScout, COM1 becomes /dev/ttyS0, and an empty include list adds no
    // -I.
    QTest::newRow("target trimmed, Windows port mapped") << "COM1" << " Scout " << ""
                                                         << QStringList{"-E", "-S/dev/ttyS0", "-TScout", "-DNQC"} + tail;
    // An empty port adds no -S at all.
    QTest::newRow("no port") << "" << "RCX2" << "" << QStringList{"-E", "-TRCX2", "-DNQC"} + tail;
    // nqc on this platform takes one folder per -I.
    QTest::newRow("two include folders") << "USB" << "RCX2" << "/a b;/c\\d"
                                         << QStringList{"-E", "-Susb", "-TRCX2", "-I/a b", "-I/c/d", "-DNQC"} + tail;
}

void TestNqc::compileArguments()
{
    QFETCH(QString, port);
    QFETCH(QString, rcx);
    QFETCH(QString, includes);
    QFETCH(QStringList, expected);
    SetOptions(port, rcx, includes);
    const QString source = Source(QStringLiteral("prog.nqc"));
    TNQCc nqc(m_options.get());
    QVERIFY(nqc.CompileFile(source, true));
    // A recorded call starts with the working folder, followed by the arguments. There is exactly
    // one call here.
    QCOMPARE(m_tool->Calls(), QList<QStringList>{QStringList{m_dir->path() + "/src"} + expected});
    // Once the run is over, ArgumentLine is empty again and Running is false.
    QVERIFY(nqc.ArgumentLine().isEmpty());
    QVERIFY(!nqc.Running());
    QVERIFY(nqc.LastResult());
}

void TestNqc::transferArguments()
{
    const QString source = Source(QStringLiteral("prog.nqc"));
    TNQCc nqc(m_options.get());
    // Without a compiled program nothing runs.
    QVERIFY(!nqc.DownloadFile(source, 0));
    QVERIFY(m_tool->Calls().isEmpty());

    WriteText(m_dir->path() + "/src/prog.rcx", "x");
    // Configure gives the fake tool its script. Here it prints this line and exits normally.
    m_tool->Configure(QStringLiteral("OUT='Downloading Program:......complete'"));
    // Slot 0 adds no -pgm. Slot 3 adds "-pgm 3" before the file name.
    QVERIFY(nqc.DownloadFile(source, 0));
    QVERIFY(nqc.DownloadFile(source, 3));
    const QString dir = m_dir->path() + "/src";
    QCOMPARE(m_tool->Calls(), (QList<QStringList>{{dir, "-E", "-Susb", "-TRCX2", "-d", "prog.rcx"},
                                                  {dir, "-E", "-Susb", "-TRCX2", "-d", "-pgm", "3", "prog.rcx"}}));
    // OutputLines holds only the last run's output, not the output of both downloads.
    QCOMPARE(nqc.OutputLines(), QStringList{"Downloading Program:......complete"});

    // The nonzero exit code fails the transfer, and the stderr line is kept as output.
    m_tool->Configure(QStringLiteral("ERR='Could not open serial port or USB device'\nCODE=255"));
    QVERIFY(!nqc.DownloadFile(source, 0));
    QCOMPARE(nqc.OutputLines(), QStringList{"Could not open serial port or USB device"});
}

void TestNqc::windowsPortNames_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("device");
    QTest::newRow("usb") << "usb" << "usb";
    // COMn maps to /dev/ttyS(n-1), in any letter case: COM1 gives ttyS0 and com4 gives ttyS3.
    QTest::newRow("COM1") << "COM1" << "/dev/ttyS0";
    QTest::newRow("com4") << "com4" << "/dev/ttyS3";
    // Device paths and "usb" pass through unchanged. "comx", which has no number, is left alone.
    QTest::newRow("device path") << "/dev/ttyUSB0" << "/dev/ttyUSB0";
    QTest::newRow("com without number") << "comx" << "comx";
}

// nqc opens what it is given: "com1" would be a file in the working folder.
void TestNqc::windowsPortNames()
{
    QFETCH(QString, port);
    QFETCH(QString, device);
    QCOMPARE(NqcPortDevice(port), device);
}

void TestNqc::transferReasons_data()
{
    QTest::addColumn<bool>("nxc");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("output");
    // Devices in the fake sysfs: "vendor:product" each.
    QTest::addColumn<QStringList>("usb");
    QTest::addColumn<bool>("tower");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("reason");

    const QString cannotOpen = QStringLiteral("Could not open serial port or USB device");
    // In the rcx rows the same "cannot open" line leads to different reasons depending on what is
    // present: nothing, a USB device without the tower node, or a tower node that may not be
    // written.
    QTest::newRow("rcx: no tower") << false << "usb" << cannotOpen << QStringList() << false << true
                                   << "Der USB-IR-Tower wurde nicht gefunden.";
    QTest::newRow("rcx: tower without driver") << false << "usb" << cannotOpen << QStringList{"0694:0001"} << false
                                               << true << "der Kerneltreiber \"legousbtower\" ist nicht geladen";
    QTest::newRow("rcx: tower not allowed") << false << "usb" << cannotOpen << QStringList{"0694:0001"} << true
                                            << false << "darf das Gerät nicht öffnen";
    QTest::newRow("rcx: no such serial port") << false << "/dev/ttyS97" << cannotOpen << QStringList() << false << true
                                              << "Die serielle Schnittstelle /dev/ttyS97 gibt es auf diesem Rechner nicht.";
    // With the tower node present, this different output line gives the "no answer" reason.
    QTest::newRow("rcx: tower silent") << false << "usb" << "Problem talking to IR device" << QStringList() << true
                                       << true << "Der IR-Tower antwortet nicht.";
    // Output that the function does not recognise yields an empty reason.
    QTest::newRow("rcx: unknown output") << false << "usb" << "something else" << QStringList() << true << true << "";
    // The nxt rows give no tool output. Their reason rests only on the USB devices found and on
    // whether the node may be written.
    QTest::newRow("nxt: none") << true << "usb" << "" << QStringList{"0694:0001"} << false << true
                               << "Es wurde kein NXT am USB gefunden.";
    QTest::newRow("nxt: ticking") << true << "usb" << "" << QStringList{"03eb:6124"} << false << true
                                  << "wartet auf eine neue Firmware";
    QTest::newRow("nxt: not allowed") << true << "usb" << "" << QStringList{"0694:0002"} << false << false
                                      << "darf das Gerät nicht öffnen";
    QTest::newRow("nxt: silent") << true << "usb" << "" << QStringList{"0694:0002"} << false << true
                                 << "Der NXT am USB antwortet nicht.";
    // A bluetooth port needs no USB devices for its reason.
    QTest::newRow("nxt: bluetooth") << true << "bluetooth" << "" << QStringList() << false << true
                                    << "über Bluetooth nicht erreicht";
}

// What the user is told after a failed transfer, from the tool's output and
// the devices present (a fake sysfs and /dev).
void TestNqc::transferReasons()
{
    QFETCH(bool, nxc);
    QFETCH(QString, port);
    QFETCH(QString, output);
    QFETCH(QStringList, usb);
    QFETCH(bool, tower);
    QFETCH(bool, writable);
    QFETCH(QString, reason);

    // TDeviceRoots points the device lookup at the sys and dev folders under this temporary root.
    const QTemporaryDir root;
    TDeviceRoots roots;
    roots.Sys = root.path() + "/sys";
    roots.Dev = root.path() + "/dev";
    QStringList asked;
    // Records every node the reason function asks about, and answers with the row's writable flag.
    roots.Writable = [&](const QString& node) {
        asked << node;
        return writable;
    };
    for (int i = 0; i < usb.size(); ++i) {
        // Device i gets folder 1-(i+1) with its vendor and product files. busnum 1 and devnum i+2
        // make the first device's node dev/bus/usb/001/002, the node the check at the end expects.
        const QString dir = QStringLiteral("%1/bus/usb/devices/1-%2").arg(roots.Sys).arg(i + 1);
        QDir().mkpath(dir);
        const QStringList ids = usb.at(i).split(':');
        WriteText(dir + "/idVendor", ids.at(0).toLatin1() + "\n");
        WriteText(dir + "/idProduct", ids.at(1).toLatin1() + "\n");
        WriteText(dir + "/busnum", "1\n");
        WriteText(dir + "/devnum", QByteArray::number(i + 2) + "\n");
    }
    // The tower node is an empty file at dev/usb/legousbtower0. Its presence is all the row
    // provides.
    if (tower) {
        QDir().mkpath(roots.Dev + "/usb");
        WriteText(roots.Dev + "/usb/legousbtower0", "");
    }
    // An empty output string means no lines at all, rather than one empty line.
    const QStringList lines = output.isEmpty() ? QStringList() : QStringList{output};
    const QString said = nxc ? NxcTransferReason(port, lines, roots) : NqcTransferReason(port, lines, roots);
    if (reason.isEmpty())
        QVERIFY2(said.isEmpty(), qPrintable(said));
    else
        QVERIFY2(said.contains(reason), qPrintable(said));
    // The node asked about is the one of the device found.
    if (nxc && usb == QStringList{"0694:0002"})
        QCOMPARE(asked, QStringList{roots.Dev + "/bus/usb/001/002"});
}

void TestNqc::firmwareArguments()
{
    const QString firmware = m_dir->path() + QStringLiteral("/fw/FIRM0328.LGO");
    QDir().mkpath(m_dir->path() + QStringLiteral("/fw"));
    // Only the file's presence matters, so two bytes are enough.
    WriteText(firmware, "S0");
    TNQCc nqc(m_options.get());
    // false selects -firmware and true selects -firmfast. The tool runs in the firmware's folder
    // and gets the bare file name.
    QVERIFY(nqc.DownloadFirmware(firmware, false));
    QVERIFY(nqc.DownloadFirmware(firmware, true));
    const QString dir = m_dir->path() + "/fw";
    QCOMPARE(m_tool->Calls(),
             (QList<QStringList>{{dir, "-E", "-Susb", "-TRCX2", "-firmware", "FIRM0328.LGO"},
                                 {dir, "-E", "-Susb", "-TRCX2", "-firmfast", "FIRM0328.LGO"}}));
}

// nqc reads "-Evictim.nqc" as its option -E and empties victim.nqc: every
// name built from a file reaches it as a file.
void TestNqc::namesStartingWithMinusStayFiles()
{
    // A relative include "-inc" next to an absolute one, to show which of them gets a "./" prefix.
    SetOptions(QStringLiteral("USB"), QStringLiteral("RCX2"), QStringLiteral("-inc;/opt/nqc"));
    const QString source = Source(QStringLiteral("-Evictim.nqc"));
    WriteText(m_dir->path() + "/src/-Evictim.rcx", "x");
    const QString firmware = m_dir->path() + QStringLiteral("/fw/-firm.lgo");
    QDir().mkpath(m_dir->path() + QStringLiteral("/fw"));
    WriteText(firmware, "S0");
    TNQCc nqc(m_options.get());
    // The leading include folder comes before the option folders on the command line.
    nqc.SetLeadingIncludeDir(QStringLiteral("-lead"));
    QVERIFY(nqc.CompileFile(source, true));
    QVERIFY(nqc.DownloadFile(source, 0));
    QVERIFY(nqc.DownloadFirmware(firmware, false));
    const QString dir = m_dir->path() + "/src";
    // Every relative name gets "./", so none of them starts with '-': the include folders, the -O
    // output, the source, the .rcx and the firmware. /opt/nqc stays as it is.
    QCOMPARE(m_tool->Calls(),
             (QList<QStringList>{{dir, "-E", "-Susb", "-TRCX2", "-I./-lead", "-I./-inc", "-I/opt/nqc", "-DNQC",
                                  "-O./-Evictim.rcx", "./-Evictim.nqc"},
                                 {dir, "-E", "-Susb", "-TRCX2", "-d", "./-Evictim.rcx"},
                                 {m_dir->path() + "/fw", "-E", "-Susb", "-TRCX2", "-firmware", "./-firm.lgo"}}));
}

void TestNqc::upToDateOutputIsNotCompiled()
{
    const QString source = Source(QStringLiteral("prog.nqc"));
    // The output is the source name with .rcx, in the same folder.
    const QString output = TNQCc::OutputFileName(source);
    QCOMPARE(output, m_dir->path() + "/src/prog.rcx");
    WriteText(output, "x");
    QFile out(output);
    QVERIFY(out.open(QIODevice::ReadWrite));
    // An output 60 seconds newer than its source counts as up to date.
    QVERIFY(out.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    out.close();
    TNQCc nqc(m_options.get());
    QVERIFY(!TNQCc::NeedsCompile(source, false));
    // Without forcing, an up-to-date file is a success with no run and no output.
    QVERIFY(nqc.CompileFile(source, false));
    QVERIFY(m_tool->Calls().isEmpty());
    QVERIFY(nqc.OutputLines().isEmpty());
    QVERIFY(nqc.CompileFile(source, true)); // "Projekt erzeugen" forces it
    QCOMPARE(m_tool->Calls().size(), 1);

    QVERIFY(out.open(QIODevice::ReadWrite));
    QVERIFY(out.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    out.close();
    // An output older than its source needs compiling again.
    QVERIFY(TNQCc::NeedsCompile(source, false));
}

void TestNqc::failedRunKeepsBothStreams()
{
    // Exit code 243, with one line on each stream.
    m_tool->Configure(QStringLiteral("OUT='# Error: syntax error'\nERR='on stderr'\nCODE=243"));
    TNQCc nqc(m_options.get());
    QVERIFY(!nqc.CompileFile(Source(QStringLiteral("prog.nqc")), true));
    QVERIFY(!nqc.LastResult());
    // Both streams end up in OutputLines, two lines in all.
    QCOMPARE(nqc.OutputLines().size(), 2);
    QVERIFY(nqc.OutputLines().contains(QStringLiteral("# Error: syntax error")));
    QVERIFY(nqc.OutputLines().contains(QStringLiteral("on stderr")));
    // A compile failure shows no box, since its output goes to the message list.
    QVERIFY(m_prompt->asked.isEmpty());
}

void TestNqc::loneMinusRefusesToRun()
{
    TNQCc nqc(m_options.get());
    // The spaces make "-" a word of its own on the command line. The driver refuses with an error
    // box before the tool is called.
    QVERIFY(!nqc.CompileFile(Source(QStringLiteral("my - prog.nqc")), true));
    QVERIFY(m_tool->Calls().isEmpty());
    QCOMPARE(m_prompt->asked.size(), 1);
    QCOMPARE(m_prompt->asked.first().kind, TPromptKind::Error);
    QCOMPARE(m_prompt->asked.first().text, QStringLiteral("Minus ist in der Kommandozeile von nqc nicht erlaubt."));
    QVERIFY(!nqc.Running());
    // A refused run leaves no running state and no argument line behind.
    QVERIFY(nqc.ArgumentLine().isEmpty());
    // A minus inside a word is fine.
    QVERIFY(nqc.CompileFile(Source(QStringLiteral("my-prog.nqc")), true));
}

void TestNqc::toolLookup()
{
    // The configured folder first, then PATH.
    TFakeTool onPath(m_dir->path() + QStringLiteral("/path"), QStringLiteral("nqc"));
    // A second fake nqc is placed first on PATH, to show which of the two wins.
    qputenv("PATH", onPath.Dir().toUtf8() + ':' + m_path);
    TNQCc nqc(m_options.get());
    // PrepareOptions reads CompilerDirectory again. Executable reflects the folder only after this
    // call.
    nqc.PrepareOptions();
    QCOMPARE(nqc.Executable(), m_tool->Path());

    // This folder holds no nqc, so the lookup falls back to PATH.
    m_options->SetValue(QStringLiteral("CompilerDirectory"), m_dir->path() + QStringLiteral("/empty"));
    nqc.PrepareOptions();
    QCOMPARE(nqc.Executable(), onPath.Path());
    QVERIFY(nqc.CompileFile(Source(QStringLiteral("prog.nqc")), true));
    // The run went to the copy found on PATH.
    QCOMPARE(onPath.Calls().size(), 1);

    // Now neither the configured folder nor PATH has nqc. CompileFile looks the tool up again
    // without PrepareOptions and fails with the box checked below.
    qputenv("PATH", QByteArray("/nonexistent"));
    QVERIFY(!nqc.CompileFile(Source(QStringLiteral("prog.nqc")), true));
    QCOMPARE(m_prompt->asked.size(), 1);
    QCOMPARE(m_prompt->asked.first().text, QStringLiteral("nqc wurde nicht gefunden. Stellen Sie den BIN-Ordner ein."));
    QVERIFY(!nqc.Running());
}

void TestNqc::secondRunIsRefused()
{
    // The fake tool prints "first" and then sleeps half a second, so the 200 ms timer fires while
    // it runs.
    m_tool->Configure(QStringLiteral("OUT=first\nSLEEP=0.5"));
    TNQCc nqc(m_options.get());
    const QString source = Source(QStringLiteral("prog.nqc"));
    bool nested = true, nestedRun = true;
    QStringList outputDuringRun;
    // Fires from the event loop that CompileFile runs while it waits, so these calls are nested
    // inside the first run.
    QTimer::singleShot(200, [&] {
        QVERIFY(nqc.Running());
        nested = nqc.CompileFile(source, true);
        nestedRun = nqc.RunTool({QStringLiteral("-help")});
        outputDuringRun = nqc.OutputLines();
    });
    QVERIFY(nqc.CompileFile(source, true));
    // Both nested requests fail and start nothing. There is one call in all, and the output is the
    // first run's.
    QVERIFY(!nested);
    QVERIFY(!nestedRun);
    QCOMPARE(nqc.OutputLines(), QStringList{"first"});
    QCOMPARE(m_tool->Calls().size(), 1);
}

void TestNqc::destroyingWhileRunningIsReported()
{
    // The tool sleeps 10 s. The object is deleted after 200 ms, while CompileFile is still waiting
    // in its event loop.
    m_tool->Configure(QStringLiteral("SLEEP=10"));
    auto* nqc = new TNQCc(m_options.get());
    QTimer::singleShot(200, [&] { delete nqc; });
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!nqc->CompileFile(Source(QStringLiteral("prog.nqc")), true));
    QVERIFY(clock.elapsed() < 5000); // the tool was stopped
    // The deletion is reported exactly once, through the prompt's errors.
    QCOMPARE(m_prompt->errors.size(), 1);
    QVERIFY2(m_prompt->errors.first().startsWith(
                 QStringLiteral("EAssertionFailed: Can't destory object NQC-Compiler while nqc is running")),
             qPrintable(m_prompt->errors.first()));
}

void TestNqc::hangingToolIsStopped()
{
    m_tool->Configure(QStringLiteral("OUT=begun\nSLEEP=20"));
    TNQCc nqc(m_options.get());
    // The timeout is in milliseconds, so the tool's 20 s sleep far exceeds it.
    nqc.SetTimeout(1000);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!nqc.CompileFile(Source(QStringLiteral("prog.nqc")), true));
    QVERIFY(clock.elapsed() < 10000);
    // Output printed before the stop is kept, followed by a notice that gives the timeout in
    // seconds.
    QCOMPARE(nqc.OutputLines(), (QStringList{"begun", "*** nqc wurde nach 1 Sekunden abgebrochen."}));
    QVERIFY(!nqc.Running());
}

void TestNqc::floodIsCapped()
{
    // The fake tool prints the numbers 1 to 20000, one per line.
    m_tool->Configure(QStringLiteral("RUN='seq 1 20000'"));
    TNQCc nqc(m_options.get());
    QVERIFY(nqc.CompileFile(Source(QStringLiteral("prog.nqc")), true));
    // The result is the kept lines plus one notice. With these numbers the first 5000 lines stay
    // (index 4999 holds "5000"), and the notice counts the 15000 that were dropped.
    QCOMPARE(nqc.OutputLines().size(), TBrickCompiler::MaxOutputLines + 1);
    QCOMPARE(nqc.OutputLines().at(4999), QStringLiteral("5000"));
    QCOMPARE(nqc.OutputLines().last(), QStringLiteral("... 15000 weitere Zeilen ausgelassen"));
}

QTEST_MAIN(TestNqc)
#include "tst_nqc.moc"
