// The real avrdude against the simulated programmer: identify, download
// and verify a program built with the real avr-gcc, and the failures a
// downloader has to recognise (wrong signature, silent programmer, a
// programmer that stops in the middle of a write, a missing port), each
// with the lines avrdude 7.1 prints and without a process left behind.

#include "../common/ChildProcesses.h"
#include "ProgSim.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds one program per device with avr-gcc and avr-objcopy into a temporary directory, plus a
// random whole-flash image, and then runs avrdude as a child process against a TProgSim started
// for each test row. RunAvrdude collects avrdude's merged output as lines and records whether it
// ended by itself. Missing turns a list of expected lines into a failure message that names the
// absent ones. download checks identification, the write and verify messages, and the simulator's
// flash afterwards; failures sets the simulator up to misbehave and checks the error lines and how
// much reached the flash; progressArrivesInPieces reads the progress bar while it grows. After
// every test function and row, cleanup fails if ChildPids reports any pid.
struct TAvrdudeRun {
    bool finished = false; // ended by itself
    // Stays -1 unless finished, including when avrdude could not be started.
    int exitCode = -1;
    // All output, split only at '\n': a final line end leaves a trailing empty string, and text
    // separated only by carriage returns stays in one element.
    QStringList lines;
};

// Runs avrdude with args. It is stopped once a line equal to stopAt has
// appeared, or when timeoutMs have passed: on a port where nothing answers
// avrdude 7.1 retries for ever.
TAvrdudeRun RunAvrdude(const QStringList& args, int timeoutMs, const QString& stopAt = QString())
{
    TAvrdudeRun run;
    QProcess p;
    // Both channels go into one stream, so whatever avrdude prints on either is read in order.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("avrdude"), args);
    // If avrdude does not start within 5 s, the default run is returned: not finished, exit code
    // -1 and no lines, so the callers' finished checks fail.
    if (!p.waitForStarted(5000))
        return run;
    QByteArray out;
    // One deadline covers the whole run, and each poll waits at most 100 ms, so the stop line, the
    // process ending or the deadline are noticed within about that time.
    const QDeadlineTimer deadline(timeoutMs);
    while (p.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        p.waitForReadyRead(100);
        out += p.readAll();
        // All output so far is split again on each poll, so a stop line that arrived over several
        // reads is still found; the text after the last '\n' is compared too, so the line need not
        // have its line end yet.
        if (!stopAt.isEmpty() && QString::fromLocal8Bit(out).split(QLatin1Char('\n')).contains(stopAt))
            break;
    }
    // If the process is still running, the stop line or the deadline ended the loop; it is killed
    // and waited for, so no child is left for cleanup's check.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
    } else {
        run.finished = true;
        run.exitCode = p.exitCode();
    }
    // Picks up output still buffered after the loop or the kill, so the last lines are not lost.
    out += p.readAll();
    run.lines = QString::fromLocal8Bit(out).split(QLatin1Char('\n'));
    return run;
}

// Returns an empty string when every expected string occurs as a whole element of lines; otherwise
// it returns a message with the missing ones and the full output, for QVERIFY2. For expected {a,
// b} and lines {a, c}, it names b and then prints a and c.
QString Missing(const QStringList& expected, const QStringList& lines)
{
    QStringList missing;
    for (const QString& e : expected)
        if (!lines.contains(e))
            missing << e;
    if (missing.isEmpty())
        return QString();
    return QStringLiteral("missing lines:\n  %1\navrdude printed:\n  %2")
        .arg(missing.join(QStringLiteral("\n  ")), lines.join(QStringLiteral("\n  ")));
}

struct TDevice {
    const char* mcu;  // avr-gcc's name, and the simulator's
    const char* part; // avrdude's name
    // The hex digits avrdude prints after 0x for this part.
    const char* signature;
    // In bytes; after a download the simulator's flash must be exactly this size.
    int flashSize;
};

// The devices built in initTestCase, from 8 KiB to 128 KiB of flash; only the last has addresses
// above 64 KiB.
const TDevice Devices[] = {
    {"atmega8", "m8", "1e9307", 8 * 1024},
    {"atmega32", "m32", "1e9502", 32 * 1024},
    {"atmega644", "m644", "1e9609", 64 * 1024},
    {"atmega128", "m128", "1e9702", 128 * 1024},
};

const TDevice& Device(const QString& mcu)
{
    // Looks up by avr-gcc name; an unknown name aborts the whole test run through qFatal instead
    // of failing one row.
    for (const TDevice& d : Devices)
        if (mcu == QLatin1String(d.mcu))
            return d;
    qFatal("unknown device");
}

} // namespace

class TestProgSim : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void download_data();
    void download();
    void failures_data();
    void failures();
    void progressArrivesInPieces();

private:
    // Holds the settings directory named in initTestCase and keeps its path valid for as long as
    // the test object lives.
    QTemporaryDir m_settings;
    // Holds the source, the built programs and the whole-flash image that all tests share.
    QTemporaryDir m_dir;
    // The program built for an mcu: its .hex and .bin.
    QString Program(const QString& mcu, const QString& ext) const
    {
        // For mcu atmega32 and ext bin this gives prog-atmega32.bin; the whole-flash image is
        // prog-full.bin.
        return m_dir.filePath(QStringLiteral("prog-%1.%2").arg(mcu, ext));
    }
    static QByteArray ReadAll(const QString& fileName)
    {
        QFile f(fileName);
        // A file that is missing or cannot be opened gives an empty array, which the callers
        // check.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

void TestProgSim::initTestCase()
{
    // Set in this process's environment before any test runs, so every child started later
    // inherits the temporary settings directory.
    qputenv("VELTORA_SETTINGS_DIR", m_settings.path().toUtf8());
    // Fails the whole test case early when any of the three tools cannot be found on PATH.
    for (const char* tool : {"avr-gcc", "avr-objcopy", "avrdude"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QFAIL("avr-gcc, avr-objcopy and avrdude must be installed (Debian packages gcc-avr, binutils-avr, "
                  "avr-libc, avrdude)");

    // A program with a table in flash, so that it spans many pages.
    const QByteArray source = FlashTableSource(37, 11);
    const QString c = m_dir.filePath(QStringLiteral("prog.c"));
    {
        // Scoped so the file is closed and flushed before avr-gcc reads it.
        QFile f(c);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(source);
    }
    const auto run = RunToolChain;
    for (const TDevice& d : Devices) {
        const QString mcu = QLatin1String(d.mcu);
        const QString elf = Program(mcu, QStringLiteral("elf"));
        // Each tool run must succeed, or the test case fails at that device.
        QVERIFY(run(QStringLiteral("avr-gcc"), {QStringLiteral("-mmcu=") + mcu, QStringLiteral("-Os"),
                                                 QStringLiteral("-o"), elf, c}));
        // Intel hex without the .eeprom section, used by the rows with format i.
        QVERIFY(run(QStringLiteral("avr-objcopy"), {QStringLiteral("-O"), QStringLiteral("ihex"),
                                                     QStringLiteral("-R"), QStringLiteral(".eeprom"), elf,
                                                     Program(mcu, QStringLiteral("hex"))}));
        // Raw binary of the same sections. It is downloaded by the bin rows and is also the
        // expected flash content after a hex download.
        QVERIFY(run(QStringLiteral("avr-objcopy"), {QStringLiteral("-O"), QStringLiteral("binary"),
                                                     QStringLiteral("-R"), QStringLiteral(".eeprom"), elf,
                                                     Program(mcu, QStringLiteral("bin"))}));
        // Checks that the flash table made the program large.
        QVERIFY(QFileInfo(Program(mcu, QStringLiteral("bin"))).size() > 3000);
    }

    // The whole flash of the largest device, to reach the addresses above 64 KiB.
    QByteArray full(128 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same image on every run, so any failure repeats.
    QRandomGenerator gen(13);
    for (char& b : full)
        b = char(gen.generate() & 0xff);
    // Program names this prog-full.bin, the path that download uses for the full rows.
    QFile f(Program(QStringLiteral("full"), QStringLiteral("bin")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(full);
}

void TestProgSim::cleanup()
{
    // Every process that a test started must be gone after each function and row; the kills on
    // timeout in this file serve this check.
    QCOMPARE(ChildPids(), QList<int>());
}

void TestProgSim::download_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("mcu");
    QTest::addColumn<QString>("file"); // the program's .hex or .bin, or "full"
    QTest::addColumn<bool>("viaLink"); // avrdude opens a symbolic link to the port

    QTest::newRow("avr910 atmega32 hex") << "avr910" << "atmega32" << "hex" << false;
    // This row makes avrdude open the port through dir/ttyUSB0 instead of the simulator's own port
    // name.
    QTest::newRow("avr910 atmega32 bin, port via link") << "avr910" << "atmega32" << "bin" << true;
    QTest::newRow("stk500v2 atmega32 bin") << "stk500v2" << "atmega32" << "bin" << false;
    QTest::newRow("avr910 atmega8 hex") << "avr910" << "atmega8" << "hex" << false;
    QTest::newRow("stk500v2 atmega644 hex") << "stk500v2" << "atmega644" << "hex" << false;
    // The full rows write all 131072 bytes of prog-full.bin, so the atmega128 flash is filled
    // completely.
    QTest::newRow("avr910 atmega128 whole flash") << "avr910" << "atmega128" << "full" << false;
    QTest::newRow("stk500v2 atmega128 whole flash") << "stk500v2" << "atmega128" << "full" << false;
}

void TestProgSim::download()
{
    QFETCH(QString, protocol);
    QFETCH(QString, mcu);
    QFETCH(QString, file);
    QFETCH(bool, viaLink);
    const TDevice& dev = Device(mcu);
    // Full rows read prog-full.bin; the others read prog-<mcu>.hex or prog-<mcu>.bin.
    const QString fileName = file == QLatin1String("full") ? Program(file, QStringLiteral("bin")) : Program(mcu, file);
    // The expected bytes: for a hex row, the .bin built from the same elf; for bin and full rows,
    // the file itself.
    const QByteArray bin = ReadAll(file == QLatin1String("hex") ? Program(mcu, QStringLiteral("bin")) : fileName);
    QVERIFY(!bin.isEmpty());

    QTemporaryDir dir;
    TProgSim::TOptions options;
    options.protocol = protocol;
    options.device = mcu;
    // link is only set for link rows, and then avrdude is given the link path instead of
    // sim.Port().
    if (viaLink)
        options.link = dir.filePath(QStringLiteral("ttyUSB0"));
    TProgSim sim(options, dir.path());
    QString error;
    QVERIFY2(sim.Start(&error), qPrintable(error));
    const QString port = viaLink ? options.link : sim.Port();
    // Options that both sessions share; without -U the first session only identifies the device.
    const QStringList common = {QStringLiteral("-p"), QLatin1String(dev.part), QStringLiteral("-c"), protocol,
                                QStringLiteral("-P"), port};

    // Identification as the downloader runs it first, then a second session on the same port.
    TAvrdudeRun identify = RunAvrdude(common, 30000);
    QVERIFY(identify.finished);
    QCOMPARE(identify.exitCode, 0);
    const QString sigLine = QStringLiteral("avrdude: device signature = 0x%1 (probably %2)")
                                .arg(QLatin1String(dev.signature), QLatin1String(dev.part));
    QVERIFY2(Missing({sigLine}, identify.lines).isEmpty(), qPrintable(Missing({sigLine}, identify.lines)));

    // avrdude's format letter: i for Intel hex, r for raw binary.
    const QString format = file == QLatin1String("hex") ? QStringLiteral("i") : QStringLiteral("r");
    TAvrdudeRun write = RunAvrdude(common + QStringList{QStringLiteral("-U"),
                                                        QStringLiteral("flash:w:%1:%2").arg(fileName, format)},
                                   60000);
    QVERIFY(write.finished);
    // The counts come from the .bin size, so for the full rows each of them reads 131072.
    const QStringList expected = {
        sigLine,
        QStringLiteral("avrdude: erasing chip"),
        QStringLiteral("avrdude: writing %1 bytes flash ...").arg(bin.size()),
        QStringLiteral("avrdude: %1 bytes of flash written").arg(bin.size()),
        QStringLiteral("avrdude: verifying flash memory against %1").arg(fileName),
        QStringLiteral("avrdude: %1 bytes of flash verified").arg(bin.size()),
        QStringLiteral("avrdude done.  Thank you."),
    };
    QVERIFY2(Missing(expected, write.lines).isEmpty(), qPrintable(Missing(expected, write.lines)));
    QCOMPARE(write.exitCode, 0);

    const QByteArray flash = sim.Flash();
    QCOMPARE(flash.size(), dev.flashSize);
    // The program must sit at address 0.
    QVERIFY(flash.left(bin.size()) == bin);
    // Every byte after the program must still be 0xff; for the full rows bin.size() equals
    // flashSize, so both sides are empty.
    QCOMPARE(flash.mid(bin.size()), QByteArray(dev.flashSize - bin.size(), char(0xff)));
}

void TestProgSim::failures_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("simulator"); // wrong-signature, silent, stop, none
    QTest::addColumn<bool>("ends");         // avrdude ends by itself
    QTest::addColumn<QStringList>("lines"); // %1 the port, %2 the protocol, %3 the program's size

    // The simulator answers with 1e9307 while avrdude is told m32, so avrdude names m8 and then
    // refuses to continue.
    const QStringList wrongSignature = {
        QStringLiteral("avrdude: device signature = 0x1e9307 (probably m8)"),
        QStringLiteral("avrdude error: expected signature for ATmega32 is 1E 95 02"),
        QStringLiteral("        double check chip or use -F to override this check"),
    };
    QTest::newRow("avr910 wrong signature") << "avr910" << "wrong-signature" << true << wrongSignature;
    QTest::newRow("stk500v2 wrong signature") << "stk500v2" << "wrong-signature" << true << wrongSignature;
    // A silent programmer never lets avrdude end; RunAvrdude kills it once the last listed line
    // appears.
    QTest::newRow("avr910 silent") << "avr910" << "silent" << false
                                   << QStringList{QStringLiteral("avrdude error: programmer is not responding")};
    QTest::newRow("stk500v2 silent") << "stk500v2" << "silent" << false
                                     << QStringList{QStringLiteral("avrdude error: timeout")};
    // The simulator stops answering after 1024 bytes of the write, so the writing line appears
    // before the errors.
    QTest::newRow("avr910 stops in the write")
        << "avr910" << "stop" << false
        << QStringList{QStringLiteral("avrdude: writing %3 bytes flash ..."),
                       QStringLiteral("avrdude error: programmer is not responding"),
                       QStringLiteral("avrdude error: programmer did not respond to command: write block")};
    QTest::newRow("stk500v2 stops in the write")
        << "stk500v2" << "stop" << false
        << QStringList{QStringLiteral("avrdude: writing %3 bytes flash ..."),
                       QStringLiteral("avrdude error: timeout")};
    // For the none rows no simulator is started, and avrdude is given a path in the temporary
    // directory that was never created.
    const QStringList noPort = {
        QStringLiteral("avrdude OS error: cannot open port %1: No such file or directory"),
        QStringLiteral("avrdude error: unable to open programmer %2 on port %1"),
    };
    QTest::newRow("avr910 no such port") << "avr910" << "none" << true << noPort;
    QTest::newRow("stk500v2 no such port") << "stk500v2" << "none" << true << noPort;
}

void TestProgSim::failures()
{
    QFETCH(QString, protocol);
    QFETCH(QString, simulator);
    QFETCH(bool, ends);
    QFETCH(QStringList, lines);
    const QString bin = Program(QStringLiteral("atmega32"), QStringLiteral("bin"));
    const QByteArray program = ReadAll(bin);

    QTemporaryDir dir;
    TProgSim::TOptions options;
    options.protocol = protocol;
    options.device = QStringLiteral("atmega32");
    options.silent = simulator == QLatin1String("silent");
    if (simulator == QLatin1String("wrong-signature"))
        options.signature = QStringLiteral("1e9307");
    if (simulator == QLatin1String("stop"))
        options.stopAfterBytes = 1024;
    TProgSim sim(options, dir.path());
    // Default port for the none rows; the other rows replace it with the simulator's port once it
    // has started.
    QString port = dir.filePath(QStringLiteral("ttyNone"));
    if (simulator != QLatin1String("none")) {
        QString error;
        QVERIFY2(sim.Start(&error), qPrintable(error));
        port = sim.Port();
    }
    // Fills in the placeholders; %3 becomes the atmega32 program's byte count, which the stop
    // rows' writing line needs.
    for (QString& l : lines)
        l.replace(QLatin1String("%1"), port)
            .replace(QLatin1String("%2"), protocol)
            .replace(QLatin1String("%3"), QString::number(program.size()));

    // Stopped at the last expected line when it does not end by itself.
    const TAvrdudeRun run = RunAvrdude({QStringLiteral("-p"), QStringLiteral("m32"), QStringLiteral("-c"), protocol,
                                        QStringLiteral("-P"), port, QStringLiteral("-U"),
                                        QStringLiteral("flash:w:%1:r").arg(bin)},
                                       20000, ends ? QString() : lines.last());
    QVERIFY2(Missing(lines, run.lines).isEmpty(), qPrintable(Missing(lines, run.lines)));
    // For the silent and stop rows, not finished means the kill happened; finishing would mean
    // avrdude gave up on its own.
    QCOMPARE(run.finished, ends);
    if (ends)
        QCOMPARE(run.exitCode, 1);

    // No simulator ran, so there is no flash to inspect.
    if (simulator == QLatin1String("none"))
        return;
    const QByteArray flash = sim.Flash();
    QCOMPARE(flash.size(), 32 * 1024);
    // Only what was answered is in the flash: nothing, or the blocks before the stop.
    const int written = simulator == QLatin1String("stop") ? 1024 : 0;
    QVERIFY(flash.left(written) == program.left(written));
    QCOMPARE(flash.mid(written), QByteArray(flash.size() - written, char(0xff)));
}

// Into a pipe avrdude draws its bar without line ends, one "#" after the
// other; a slow programmer lets a reader see it grow.
void TestProgSim::progressArrivesInPieces()
{
    QTemporaryDir dir;
    TProgSim::TOptions options;
    // Only the delay is set; the command line below uses avr910 and m32.
    options.delayMs = 30;
    TProgSim sim(options, dir.path());
    QString error;
    QVERIFY2(sim.Start(&error), qPrintable(error));
    const QString bin = Program(QStringLiteral("atmega32"), QStringLiteral("bin"));

    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("avrdude"), {QStringLiteral("-p"), QStringLiteral("m32"), QStringLiteral("-c"),
                                        QStringLiteral("avr910"), QStringLiteral("-P"), sim.Port(),
                                        QStringLiteral("-U"), QStringLiteral("flash:w:%1:r").arg(bin)});
    QByteArray out;
    QList<int> hashesSeen; // the bar's length at each read during the write
    const QDeadlineTimer deadline(60000);
    while (p.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        // A wait that times out goes straight back to the state and deadline check.
        if (!p.waitForReadyRead(200))
            continue;
        out += p.readAll();
        // 10 is the length of "Writing | "; the '#' after it are counted only while no '\n'
        // follows, that is, while the bar is still being drawn.
        const int bar = out.indexOf("Writing | ");
        if (bar >= 0 && out.indexOf('\n', bar) < 0)
            hashesSeen << int(out.mid(bar + 10).count('#'));
    }
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
        // The kill comes before QFAIL, so no process is left for cleanup.
        QFAIL("avrdude did not finish");
    }
    // Picks up output still buffered after the process ended.
    out += p.readAll();
    QCOMPARE(p.exitCode(), 0);
    // The finished bar has 50 '#' at the start of a line.
    QVERIFY2(out.contains("\nWriting | " + QByteArray(50, '#') + " | 100% "), out.constData());
    // The write's own time, as avrdude prints it: each of its 27 blocks waited 30 ms.
    const QRegularExpression took(QStringLiteral("Writing \\| #+ \\| 100% (\\d+\\.\\d+)s"));
    const QRegularExpressionMatch m = took.match(QString::fromLatin1(out));
    QVERIFY(m.hasMatch());
    // 27 blocks of 30 ms each make 0.81 s, so at least 0.5 s leaves room for timing differences.
    QVERIFY2(m.captured(1).toDouble() >= 0.5, qPrintable(m.captured(0)));
    // Reads made before the first '#' give length 0 and are dropped, which leaves only reads of a
    // growing bar.
    hashesSeen.removeAll(0);
    // At least three reads must have found the bar unfinished, which shows it arrived in pieces.
    QVERIFY2(hashesSeen.size() >= 3, qPrintable(QStringLiteral("bar lengths seen: %1").arg(hashesSeen.size())));
    // A bar not yet complete was read; the full bar may arrive before its line end under load.
    QVERIFY(hashesSeen.first() < 50);
}

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestProgSim)
#include "tst_progsim.moc"
