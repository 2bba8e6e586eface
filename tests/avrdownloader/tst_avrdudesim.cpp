// The downloader driving the real avrdude against the simulated programmer:
// identify, download and verify a program built with the real avr-gcc, the
// failures each with its German text and a log, cancelling and the time
// limit, and never a process left behind.

#include "ProgSim.h"
#include "../common/TestHelpers.h"

#include "Personalities/Avr/Core/AvrBoardSets.h"
#include "Personalities/Avr/Core/AvrDownloader.h"
#include "Utils/Utils.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>

namespace {

// The board list the downloader identifies against. It is written to lib/sets.xml and loaded into
// m_sets in initTestCase. The atmega32 id is written in capitals while avrdude reports it in lower
// case. Only atmega32 has a fuse argument, and the one set, m32, points at it.
const QByteArray SetsXml = R"(<?xml version="1.0"?>
<sets>
  <boards>
    <board name="atmega8" id="0x1e9307"/>
    <board name="atmega32" id="0x1E9502" fuse="-U lfuse:w:0xff:m"/>
    <board name="atmega128" id="0x1e9702"/>
  </boards>
  <set name="m32" board="atmega32" default="true"/>
</sets>
)";

// Expected error when the programmer never answers. %1 is replaced by the port in failures()
// before comparing.
const QString NotResponding = QStringLiteral(
    "Der Programmer an der Schnittstelle \"%1\" antwortet nicht. Ist er angeschlossen und eingeschaltet?");
// Expected error when the programmer falls silent once the transfer has begun. Used by the "stop"
// rows of failures() and by every row of programmerVanishes.
const QString Stopped = QStringLiteral("Die Übertragung ist abgebrochen: Der Programmer antwortet nicht mehr.");

// Keeps what the downloader reports through its callbacks, so a test can check the whole sequence
// after the call returns.
struct TRecorder {
    QStringList progress; // "P 50" writing, "V 100" verifying
    QStringList statuses;
    void Attach(TAvrDownloader& dl)
    {
        // The two known progress texts are shortened to one letter, so entries read like "P 37" or
        // "V 100". Any other text is kept whole, followed by the percent.
        dl.SetOnProgress([this](TAvrDownloader*, const QString& text, int percent) {
            progress << QStringLiteral("%1 %2")
                            .arg(text == QStringLiteral("Programm übertragen...") ? QStringLiteral("P")
                                 : text == QStringLiteral("Verifizieren...")      ? QStringLiteral("V")
                                                                                  : text)
                            .arg(percent);
        });
        dl.SetOnStatus([this](TAvrDownloader*, const QString& text) { statuses << text; });
    }
    // True when a write entry lies strictly between 0 and 100, meaning the bar was seen moving.
    // mid(2) skips the letter and the space, so "P 37" gives 37; "P 0" and "P 100" do not count.
    bool HasIntermediate() const
    {
        for (const QString& p : progress) {
            const int percent = p.mid(2).toInt();
            if (p.startsWith(QLatin1Char('P')) && percent > 0 && percent < 100)
                return true;
        }
        return false;
    }
};

} // namespace

// Each slot is a QtTest case. initTestCase builds the program once with the real toolchain, init
// removes the log, and cleanup checks that no child process is left.
class TestAvrdudeSim : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void download_data();
    void download();
    void failures_data();
    void failures();
    void otherBoardAfterIdentification();
    void cancelAndTimeLimit_data();
    void cancelAndTimeLimit();
    void programmerVanishes_data();
    void programmerVanishes();

private:
    // Settings folder handed to the code under test through VELTORA_SETTINGS_DIR; the download log
    // is written below it.
    QTemporaryDir m_settings;
    // Holds the compiled program in both formats, lib/sets.xml and the STK500 folder.
    QTemporaryDir m_dir;
    // Loaded once; tests compare boards by the pointers FindBoard returns.
    TBoardSetList m_sets;
    QByteArray m_bin; // the program for the atmega32
    QString Bin() const { return m_dir.filePath(QStringLiteral("prog.bin")); }
    QString Hex() const { return m_dir.filePath(QStringLiteral("prog.hex")); }
    // Removed before each test by init, so Log() sees only the current test's avrdude output.
    QString LogFile() const { return m_settings.filePath(QStringLiteral("DuriVedov/Download.log")); }
    QStringList Log() const
    {
        // Split into lines so tests can look for a whole line with contains().
        return QString::fromUtf8(ReadFileBytes(LogFile())).split(QLatin1Char('\n'));
    }
    // A downloader as the flows set it up: $(AVR)/bin does not exist here.
    void SetUp(TAvrDownloader& dl, const QString& port, const QString& programmer) const
    {
        // avr/bin is never created below m_dir, so the downloader runs with this folder absent.
        dl.SetAvrdudeDir(m_dir.filePath(QStringLiteral("avr/bin")));
        // This folder is created empty in initTestCase.
        dl.SetStk500Dir(m_dir.filePath(QStringLiteral("STK500")));
        dl.SetPort(port);
        dl.SetProgrammer(programmer);
    }
};

void TestAvrdudeSim::initTestCase()
{
    // Set before any downloader exists, so its log lands in m_settings rather than in the user's
    // settings.
    qputenv("VELTORA_SETTINGS_DIR", m_settings.path().toUtf8());
    // The tests drive the real tools, so a missing one fails the whole run at once instead of each
    // test separately.
    for (const char* tool : {"avr-gcc", "avr-objcopy", "avrdude"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QFAIL("avr-gcc, avr-objcopy and avrdude must be installed (Debian packages gcc-avr, binutils-avr, "
                  "avr-libc, avrdude)");

    // A table in flash makes the program span many pages.
    const QByteArray source = FlashTableSource(53, 7);
    // The source is compiled below for atmega32, the device every simulator in this file pretends
    // to be.
    WriteText(m_dir.filePath(QStringLiteral("prog.c")), source);
    const auto run = RunToolChain;
    const QString elf = m_dir.filePath(QStringLiteral("prog.elf"));
    QVERIFY(run(QStringLiteral("avr-gcc"), {QStringLiteral("-mmcu=atmega32"), QStringLiteral("-Os"), QStringLiteral("-o"),
                                             elf, m_dir.filePath(QStringLiteral("prog.c"))}));
    // Raw image without the .eeprom section; byte for byte what the simulator's flash must start
    // with after a download.
    QVERIFY(run(QStringLiteral("avr-objcopy"), {QStringLiteral("-O"), QStringLiteral("binary"), QStringLiteral("-R"),
                                                 QStringLiteral(".eeprom"), elf, Bin()}));
    // The same program as Intel hex, for the download row whose target ends in .hex.
    QVERIFY(run(QStringLiteral("avr-objcopy"), {QStringLiteral("-O"), QStringLiteral("ihex"), QStringLiteral("-R"),
                                                 QStringLiteral(".eeprom"), elf, Hex()}));
    m_bin = ReadFileBytes(Bin());
    // Over 3000 bytes, so a write spans many pages and reports steps between 0 and 100. It also
    // puts the 512- and 1024-byte stop points inside the write.
    QVERIFY(m_bin.size() > 3000);

    WriteText(m_dir.filePath(QStringLiteral("lib/sets.xml")), SetsXml);
    m_sets.LoadFromFile(m_dir.filePath(QStringLiteral("lib/sets.xml")));
    QDir().mkpath(m_dir.filePath(QStringLiteral("STK500"))); // without Atmel's program
}

void TestAvrdudeSim::init()
{
    // QFile::remove simply returns false when there is no log yet.
    QFile::remove(LogFile());
}

void TestAvrdudeSim::cleanup()
{
    // Runs after every test, failed ones included: any avrdude or simulator still alive shows up
    // here.
    QCOMPARE(ChildPids(), QList<int>());
}

void TestAvrdudeSim::download_data()
{
    QTest::addColumn<QString>("protocol");   // the simulator's
    QTest::addColumn<QString>("programmer"); // as the options hold it
    QTest::addColumn<QString>("file");       // where the program is copied to, below the test folder
    QTest::addColumn<bool>("identifyFirst"); // as the flows do; else Download identifies
    QTest::addColumn<bool>("viaLink");       // the port typed as a device path with capitals

    // Rows: avr910 after an explicit Identify; a programmer name in capitals with a target path
    // holding colons, the separator of avrdude's -U argument; a file name starting with a dash,
    // reached through a link named like a serial device.
    QTest::newRow("avr910, identified first") << "avr910" << "avr910" << "out/prog.bin" << true << false;
    QTest::newRow("AVR910 identifies itself, hex in a folder with a colon")
        << "avr910" << "AVR910" << "a:b/x:y.hex" << false << false;
    QTest::newRow("stk500 as stk500v2, file named -prog.bin, port /dev-like link")
        << "stk500v2" << "stk500" << "c/-prog.bin" << true << true;
}

void TestAvrdudeSim::download()
{
    QFETCH(QString, protocol);
    QFETCH(QString, programmer);
    QFETCH(QString, file);
    QFETCH(bool, identifyFirst);
    QFETCH(bool, viaLink);

    // A fresh folder per row, holding the copied program, the simulator's files and the optional
    // link.
    QTemporaryDir dir;
    const QString target = dir.filePath(file);
    QDir().mkpath(QFileInfo(target).absolutePath());
    // .hex targets get the Intel hex image and all others the raw binary. Both come from the same
    // elf, so the flash must equal m_bin either way.
    QVERIFY(QFile::copy(file.endsWith(QLatin1String(".hex")) ? Hex() : Bin(), target));

    TProgSim::TOptions options;
    options.protocol = protocol;
    options.device = QStringLiteral("atmega32");
    options.delayMs = 20; // slow enough for the bar to be seen growing
    if (viaLink)
        options.link = dir.filePath(QStringLiteral("ttyUSB0"));
    TProgSim sim(options, dir.path());
    QString error;
    QVERIFY2(sim.Start(&error), qPrintable(error));

    TAvrDownloader dl(&m_sets);
    // The viaLink row hands the link path to the downloader; the others use the simulator's port.
    SetUp(dl, viaLink ? options.link : sim.Port(), programmer);
    TRecorder rec;
    rec.Attach(dl);
    TBoard* const atmega32 = m_sets.FindBoard(QStringLiteral("atmega32"));
    if (identifyFirst) {
        // Identify returns the matching TBoard from m_sets, so pointer equality checks the lookup.
        QCOMPARE(dl.Identify(), atmega32);
        QCOMPARE(dl.ErrorText(), QString());
    }
    const bool ok = dl.Download(target, false);
    QVERIFY2(ok, qPrintable(dl.ErrorText()));
    QCOMPARE(dl.ErrorText(), QString());
    QCOMPARE(dl.Board(), atmega32);
    // Exactly these two status texts, in this order, and nothing else.
    QCOMPARE(rec.statuses, (QStringList{"Controller-Board initialisieren...", "Übertragung beendet."}));
    // Progress starts at write 0, reaches write 100 with at least one step between, and ends at
    // verify 100. On failure the whole sequence is printed.
    QVERIFY2(rec.progress.first() == QLatin1String("P 0") && rec.progress.contains(QLatin1String("P 100")) &&
                 rec.HasIntermediate() && rec.progress.last() == QLatin1String("V 100"),
             qPrintable(rec.progress.join(QLatin1Char(','))));

    const QStringList log = Log();
    // The simulator answers with the signature SetsXml lists for atmega32.
    QVERIFY(log.contains(QStringLiteral("avrdude: device signature = 0x1e9502 (probably m32)")));
    QVERIFY(log.contains(QStringLiteral("avrdude: %1 bytes of flash verified").arg(m_bin.size())));
    // The log holds a single line for avrdude's write bar, and that line reaches 100%.
    QCOMPARE(log.filter(QStringLiteral("Writing |")).size(), 1);
    QVERIFY(log.filter(QStringLiteral("Writing |")).first().contains(QLatin1String("| 100%")));

    const QByteArray flash = sim.Flash();
    // 32 * 1024 = 32768 bytes, the flash size the simulator gives an atmega32.
    QCOMPARE(flash.size(), 32 * 1024);
    QVERIFY(flash.left(m_bin.size()) == m_bin);
    // Everything past the program is still 0xff, so nothing was written beyond the image.
    QCOMPARE(flash.mid(m_bin.size()), QByteArray(flash.size() - m_bin.size(), char(0xff)));
}

void TestAvrdudeSim::failures_data()
{
    QTest::addColumn<QString>("simulator"); // silent, stop, signature, none
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("programmer");
    QTest::addColumn<QString>("error");   // %1: the port
    QTest::addColumn<QString>("logLine"); // a line the log must hold; %1: the port

    // The silent rows show that avr910 and stk500v2 log different complaints but give the same
    // error text.
    QTest::newRow("avr910 silent") << "silent" << "avr910" << "avr910" << NotResponding
                                   << "avrdude error: programmer is not responding";
    QTest::newRow("stk500 silent") << "silent" << "stk500v2" << "stk500" << NotResponding << "avrdude error: timeout";
    // The stop rows fail in the middle of the write, so the error is Stopped rather than
    // NotResponding.
    QTest::newRow("avr910 stops in the write") << "stop" << "avr910" << "avr910" << Stopped
                                               << "avrdude error: programmer is not responding";
    QTest::newRow("stk500 stops in the write") << "stop" << "stk500v2" << "stk500" << Stopped
                                               << "avrdude error: timeout";
    // 1e9609 is in no board of SetsXml. The error takes the device name and signature from
    // avrdude's log line.
    QTest::newRow("signature of no board in sets.xml")
        << "signature" << "avr910" << "avr910"
        << "Es ist ein atmega644 Board angeschlossen (Signatur 0x1e9609), für das es kein Board-Set gibt."
        << "avrdude: device signature = 0x1e9609 (probably m644)";
    // No simulator is started, and the port is a path that is never created.
    QTest::newRow("no such port") << "none" << "avr910" << "avr910"
                                  << "Die Schnittstelle \"%1\" gibt es nicht. Ist der Programmer angeschlossen und die "
                                     "richtige Schnittstelle eingestellt?"
                                  << "avrdude OS error: cannot open port %1: No such file or directory";
    // No protocol is set and no simulator is started; SetUp gives this row the port lpt1.
    QTest::newRow("stk200") << "none" << "" << "stk200"
                            << "Der Parallelport-Programmer \"stk200\" steht hier nicht zur Verfügung: avrdude kann "
                               "auf diesem System keine Programmer am Parallelport ansprechen. Bitte einen USB- oder "
                               "seriellen Programmer einstellen, zum Beispiel avr910."
                            << "avrdude error: cannot find programmer id stk200";
}

void TestAvrdudeSim::failures()
{
    QFETCH(QString, simulator);
    QFETCH(QString, protocol);
    QFETCH(QString, programmer);
    QFETCH(QString, error);
    QFETCH(QString, logLine);

    QTemporaryDir dir;
    TProgSim::TOptions options;
    options.protocol = protocol;
    options.device = QStringLiteral("atmega32");
    options.silent = simulator == QLatin1String("silent");
    if (simulator == QLatin1String("stop"))
        options.stopAfterBytes = 1024;
    if (simulator == QLatin1String("signature"))
        options.signature = QStringLiteral("1e9609");
    TProgSim sim(options, dir.path());
    QString port = dir.filePath(QStringLiteral("ttyNone"));
    if (simulator != QLatin1String("none")) {
        QString why;
        QVERIFY2(sim.Start(&why), qPrintable(why));
        // Every row but "none" downloads through the running simulator.
        port = sim.Port();
    }
    // Fill in the actual port so the texts compare exactly.
    error.replace(QLatin1String("%1"), port);
    logLine.replace(QLatin1String("%1"), port);

    TAvrDownloader dl(&m_sets);
    SetUp(dl, programmer == QLatin1String("stk200") ? QStringLiteral("lpt1") : port, programmer);
    TRecorder rec;
    rec.Attach(dl);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!dl.Download(Bin(), false));
    // avrdude is stopped at its first complaint (it would retry every 5 s for ever).
    QVERIFY2(clock.elapsed() < 12000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(dl.ErrorText(), error);
    const QStringList log = Log();
    QVERIFY2(log.contains(logLine), qPrintable(log.join(QLatin1Char('\n'))));
    // The stop rows must have shown progress without reaching write 100, and the first 1024 bytes
    // in flash must match the program.
    if (simulator == QLatin1String("stop")) {
        QVERIFY(rec.HasIntermediate());
        QVERIFY(!rec.progress.contains(QLatin1String("P 100")));
        QCOMPARE(sim.Flash().left(1024), m_bin.left(1024));
    }
}

// The board was identified, then another one answers the download.
void TestAvrdudeSim::otherBoardAfterIdentification()
{
    QTemporaryDir dir1;
    TProgSim::TOptions options;
    options.device = QStringLiteral("atmega32");
    TProgSim first(options, dir1.path());
    QString error;
    QVERIFY2(first.Start(&error), qPrintable(error));
    TAvrDownloader dl(&m_sets);
    SetUp(dl, first.Port(), QStringLiteral("avr910"));
    // The downloader now holds atmega32 as its board.
    QCOMPARE(dl.Identify(), m_sets.FindBoard(QStringLiteral("atmega32")));
    first.Stop();

    QTemporaryDir dir2;
    // The second simulator keeps device atmega32 but reports the signature SetsXml lists for
    // atmega8.
    options.signature = QStringLiteral("1e9307");
    TProgSim second(options, dir2.path());
    QVERIFY2(second.Start(&error), qPrintable(error));
    // The same downloader, so the board from Identify is still atmega32 when the download meets
    // the other signature.
    dl.SetPort(second.Port());
    QVERIFY(!dl.Download(Bin(), false));
    QCOMPARE(dl.ErrorText(),
             QStringLiteral("Es ist ein atmega8 Board angeschlossen, aber das Programm wurde für ein atmega32 kompiliert."));
    // avrdude's own signature check against the atmega32 fails as well, and that line is in the
    // log.
    QVERIFY(Log().contains(QStringLiteral("avrdude error: expected signature for ATmega32 is 1E 95 02")));
    // The flash is still all 0xff: nothing was written to the wrong board.
    QCOMPARE(second.Flash(), QByteArray(32 * 1024, char(0xff)));
}

void TestAvrdudeSim::cancelAndTimeLimit_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("error");

    QTest::newRow("identification cancelled") << "cancel identify" << "Die Erkennung des Boards wurde abgebrochen.";
    QTest::newRow("download cancelled in the write") << "cancel download" << "Die Übertragung wurde abgebrochen.";
    QTest::newRow("identification time limit")
        << "time limit" << "avrdude hat nach 2 Sekunden noch kein Board erkannt und wurde abgebrochen.";
}

void TestAvrdudeSim::cancelAndTimeLimit()
{
    QFETCH(QString, how);
    QFETCH(QString, error);

    QTemporaryDir dir;
    TProgSim::TOptions options;
    options.device = QStringLiteral("atmega32");
    // Only the download row needs an answering programmer. The identification rows use a silent
    // one, so Identify waits until the cancel or the time limit.
    const bool inWrite = how == QLatin1String("cancel download");
    options.silent = !inWrite;
    // 100 ms per step keeps the write slow enough for the cancel to land inside it.
    options.delayMs = inWrite ? 100 : 0;
    TProgSim sim(options, dir.path());
    QString why;
    QVERIFY2(sim.Start(&why), qPrintable(why));
    TAvrDownloader dl(&m_sets);
    SetUp(dl, sim.Port(), QStringLiteral("avr910"));

    QElapsedTimer clock;
    clock.start();
    qint64 stoppedAt = -1; // when the cancel or the time limit came
    // Only the first call records the time and cancels, so later progress calls do not move
    // stoppedAt.
    const auto cancel = [&] {
        if (stoppedAt < 0) {
            stoppedAt = clock.elapsed();
            dl.Cancel();
        }
    };
    if (how == QLatin1String("time limit")) {
        dl.SetIdentifyTimeout(2000);
        // Nothing reports the time limit as it happens, so its moment is set in advance.
        stoppedAt = 2000;
    }
    if (how == QLatin1String("cancel identify"))
        QTimer::singleShot(700, cancel);
    // As the "Abbrechen" of the progress window does, once the bar moves.
    dl.SetOnProgress([&](TAvrDownloader*, const QString&, int percent) {
        if (percent > 0)
            cancel();
    });

    if (inWrite) {
        QVERIFY(!dl.Download(Bin(), false));
        // The log shows avrdude had started writing, so the cancel came inside the write.
        QVERIFY(Log().contains(QStringLiteral("avrdude: writing %1 bytes flash ...").arg(m_bin.size())));
    } else {
        QVERIFY(!dl.Identify());
    }
    QVERIFY(stoppedAt >= 0);
    // The call must return within 1500 ms of the cancel or time limit. For the time limit this
    // means under 3500 ms in total.
    QVERIFY2(clock.elapsed() - stoppedAt < 1500, qPrintable(QString::number(clock.elapsed() - stoppedAt)));
    QCOMPARE(dl.ErrorText(), error);
    QVERIFY(!dl.Running());
}

// The programmer goes away in the middle of the write: its line hangs up
// (a USB-serial adapter pulled out: avrdude then spins without a word), the
// programmer freezes, or it falls silent. The transfer ends within the
// watchdog's bound with the message, and no avrdude is left running.
void TestAvrdudeSim::programmerVanishes_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("line hung up") << "hang-up";
    QTest::newRow("programmer frozen") << "freeze";
    QTest::newRow("silence mid-write") << "silence";
}

void TestAvrdudeSim::programmerVanishes()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    TProgSim::TOptions options;
    options.device = QStringLiteral("atmega32");
    options.delayMs = 20;
    if (how == QLatin1String("hang-up"))
        options.hangupAfterBytes = 512;
    else if (how == QLatin1String("silence"))
        options.stopAfterBytes = 512;
    TProgSim sim(options, dir.path());
    QString why;
    QVERIFY2(sim.Start(&why), qPrintable(why));
    TAvrDownloader dl(&m_sets);
    SetUp(dl, sim.Port(), QStringLiteral("avr910"));
    const int bound = 1500;
    // Ends the transfer when progress stalls for 1500 ms.
    dl.SetNoProgressTimeout(bound);
    bool frozen = false;
    dl.SetOnProgress([&](TAvrDownloader*, const QString&, int percent) {
        // Freezes the simulator at the first progress above 0, and only once. frozen records
        // whether the kill succeeded, so the process is resumed later.
        if (how == QLatin1String("freeze") && percent > 0 && !frozen) {
            frozen = ::kill(pid_t(sim.ProcessId()), SIGSTOP) == 0;
        }
    });

    QElapsedTimer clock;
    clock.start();
    QVERIFY(!dl.Download(Bin(), false));
    if (frozen)
        ::kill(pid_t(sim.ProcessId()), SIGCONT);
    // avrdude's own time-out (5 s) may come first for a silent programmer.
    QVERIFY2(clock.elapsed() < bound + 8000, qPrintable(QString::number(clock.elapsed())));
    // All three ways of vanishing give the same error text.
    QCOMPARE(dl.ErrorText(), Stopped);
    QVERIFY(!dl.Running());
    sim.Stop();
    // Checked here after stopping the simulator, to confirm avrdude itself is gone.
    QCOMPARE(ChildPids(), QList<int>());
}

// GUI-less main: this test needs no widgets.
QTEST_GUILESS_MAIN(TestAvrdudeSim)
#include "tst_avrdudesim.moc"
