// The AVR downloader without avrdude: the line watch on the lines avrdude 7
// prints (and the older forms), the command lines, and the runs that need
// no programmer (a missing avrdude, one that cannot start, and Atmel's
// STK500 program, which does not exist here and is played by a script).

#include "../common/TestHelpers.h"

#include "Personalities/Avr/Core/AvrBoardSets.h"
#include "Personalities/Avr/Core/AvrDownloader.h"
#include "Personalities/Avr/Core/AvrdudeOutput.h"
#include "Utils/Exceptions.h"
#include "Utils/Utils.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QByteArray SetsXml = R"(<?xml version="1.0"?>
<sets>
  <boards>
    <board name="atmega8" id="0x1e9307"/>
    <board name="atmega32" id="0x1E9502" fuse="-U lfuse:w:0xff:m -U hfuse:w:0xc9:m" extra="-V -i 10"/>
    <board name="atmega128" id="0x1e9702" fuse="-U efuse:w:0xff:m"
           avrdudeoverwrite="  -p %NAME% -P %Port% -c %programmer% %FUSE% -D  "/>
  </boards>
  <set name="m32" board="atmega32" default="true"/>
</sets>
)";

// Progress calls as "P 50" (writing) and "V 100" (verifying).
QString Short(const QString& text, int percent)
{
    // Only the two German progress texts are shortened, so Short("Verifizieren...", 48) gives "V
    // 48". Any other text passes through whole and shows up in full when a comparison fails.
    const QString kind = text == QStringLiteral("Programm übertragen...") ? QStringLiteral("P")
                         : text == QStringLiteral("Verifizieren...")      ? QStringLiteral("V")
                                                                          : text;
    return QStringLiteral("%1 %2").arg(kind).arg(percent);
}

// Records what one run of Watch saw. Progress holds each progress call, shortened by Short.
struct TWatched {
    QStringList progress;
    int stopsAt = -1; // the first line that asked to stop avrdude
};

// Feeds lines to the watch; a line starting with "~" is one avrdude is
// still drawing (no line end yet).
TWatched Watch(TAvrDownloader& dl, const QStringList& lines, bool download)
{
    TWatched w;
    // The handler appends to the local w through a reference, so it must not outlive this call.
    dl.SetOnProgress([&](TAvrDownloader*, const QString& text, int percent) { w.progress << Short(text, percent); });
    // BeginWatch comes before the first line. Its flag tells a download from an identification,
    // and only a download keeps an output log.
    dl.BeginWatch(download);
    // i counts every line, unfinished ones included, so stopsAt is an index into the row's list.
    // Only the first line for which AvrdudeLine returns true is recorded. Later stop requests
    // leave it unchanged.
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QLatin1Char('~')))
            dl.AvrdudeUnfinishedLine(lines[i].mid(1));
        else if (dl.AvrdudeLine(lines[i]) && w.stopsAt < 0)
            w.stopsAt = i;
    }
    // The handler is cleared before returning because it refers to w. dl can be used after Watch
    // returns, and a later progress call would then write into a gone object.
    dl.SetOnProgress({});
    return w;
}

// These are finished bars at 100%. In the watch rows they appear in the download log, while bars
// that stop short of 100% are left out of it.
const QString Bar100 = QStringLiteral("Writing | ################################################## | 100% 0.01s");
const QString Read100 = QStringLiteral("Reading | ################################################## | 100% 0.01s");
// %1 is the port as the user set it. For com and lpt names the mapped device follows in brackets,
// for example "com1 (/dev/ttyS0)".
const QString NotResponding = QStringLiteral(
    "Der Programmer an der Schnittstelle \"%1\" antwortet nicht. Ist er angeschlossen und eingeschaltet?");
const QString Stopped = QStringLiteral("Die Übertragung ist abgebrochen: Der Programmer antwortet nicht mehr.");
const QString NotReady = QStringLiteral("Controller-Board ist nicht bereit.");
const QString NoPort = QStringLiteral(
    "Die Schnittstelle \"%1\" gibt es nicht. Ist der Programmer angeschlossen und die richtige Schnittstelle "
    "eingestellt?");
const QString Stk200 = QStringLiteral(
    "Der Parallelport-Programmer \"stk200\" steht hier nicht zur Verfügung: avrdude kann auf diesem System keine "
    "Programmer am Parallelport ansprechen. Bitte einen USB- oder seriellen Programmer einstellen, zum Beispiel "
    "avr910.");

// Makes a shell script that the downloader can start in place of a real program. The shebang line
// is put before the body, and the owner gets the execute bit that starting the file by its path
// needs.
void WriteScript(const QString& fileName, const QByteArray& body)
{
    WriteText(fileName, "#!/bin/sh\n" + body);
    QFile::setPermissions(fileName, QFile::permissions(fileName) | QFile::ExeOwner);
}

} // namespace

// Tests run in declaration order. initTestCase runs first and points the settings folder, where
// the download log goes, at m_settings.
class TestAvrDownloader : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void parseLine_data();
    void parseLine();
    void signatureRead_data();
    void signatureRead();
    void watch_data();
    void watch();
    void stk500SignatureLine();
    void settings();
    void identifyArguments_data();
    void identifyArguments();
    void downloadArguments_data();
    void downloadArguments();
    void missingAvrdude();
    void avrdudeThatCannotStart();
    void stk500Program();
    void stk500ProgramFails();
    void stk500ProgramFailsBriefly_data();
    void stk500ProgramFailsBriefly();

private:
    // This is the settings folder for the whole run. It is deleted with the test object.
    QTemporaryDir m_settings;
    // These board sets come from SetsXml and are loaded once. Most tests hand them to their
    // downloader.
    TBoardSetList m_sets;
    // The log path under the settings folder. initTestCase checks that the downloader derives the
    // same path, and the failing-program tests read and remove the log through this path.
    QString LogFile() const { return m_settings.filePath(QStringLiteral("DuriVedov/Download.log")); }
};

void TestAvrDownloader::initTestCase()
{
    // This has to happen before LogFileName is asked, because the log path is compared against
    // this folder on the next lines. Tests that switch the variable set it back to this path
    // afterwards.
    qputenv("VELTORA_SETTINGS_DIR", m_settings.path().toUtf8());
    m_sets.LoadFromData(SetsXml, QStringLiteral("sets.xml"));
    QCOMPARE(TAvrDownloader::LogFileName(), LogFile());
}

// One line of avrdude's output, as avrdude 7 and older versions print it.
void TestAvrDownloader::parseLine_data()
{
    // Each row gives the expected kind and the fields the parser fills for it. Text holds the
    // signature, parallel port, programmer or chip, depending on the kind. A percent of -1 means
    // none was read.
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("percent");
    using L = TAvrdudeLine;
    // The same bar form serves writing and reading. Only the number before "%" becomes Percent,
    // and the time after it is ignored.
    QTest::newRow("bar written") << "Writing | ################################################## | 100% 0.52s" << int(L::Bar)
                                 << "" << "" << "" << 100;
    QTest::newRow("bar read") << "Reading | ################################################## | 100% 0.33s" << int(L::Bar)
                              << "" << "" << "" << 100;
    // A bar without its "| N%" end is still a bar, but it carries no percentage.
    QTest::newRow("bar without its end") << "Writing | #####" << int(L::Bar) << "" << "" << "" << -1;
    // Percentages above 100 are clamped, so 250% becomes 100.
    QTest::newRow("bar past its end") << "Writing | #### | 250% 0.1s" << int(L::Bar) << "" << "" << "" << 100;
    QTest::newRow("plain text") << "avrdude done.  Thank you." << int(L::Other) << "" << "" << "" << -1;
    // The signature is taken from both the avrdude 7 and the older lines. The "(probably …)" part
    // does not go into Text.
    QTest::newRow("signature 7") << "avrdude: device signature = 0x1e9502 (probably m32)" << int(L::Signature)
                                 << "0x1e9502" << "" << "" << -1;
    QTest::newRow("signature old") << "avrdude.exe: Device signature = 0x1e950f" << int(L::Signature) << "0x1e950f"
                                   << "" << "" << -1;
    // Parsing does not judge the value: 0xffffff is a signature here. The signatureRead rows show
    // that the downloader treats it as no answer.
    QTest::newRow("signature garbled") << "avrdude: Device signature = 0xffffff" << int(L::Signature) << "0xffffff"
                                       << "" << "" << -1;
    QTest::newRow("not ready") << "avrdude: AVR device not responding" << int(L::NotReady) << "" << "" << "" << -1;
    QTest::newRow("enter prog mode")
        << "avrdude error: programmer did not respond to command: enter prog mode" << int(L::NotReady) << ""
        << "" << "" << -1;
    QTest::newRow("writing flash 7") << "avrdude: writing 1536 bytes flash ..." << int(L::WritingFlash) << "" << ""
                                     << "" << -1;
    QTest::newRow("writing flash old") << "avrdude: writing flash (1536 bytes):" << int(L::WritingFlash) << "" << ""
                                       << "" << -1;
    QTest::newRow("giveio") << "avrdude.exe: can't open device \"giveio\"" << int(L::Giveio) << "" << "" << ""
                            << -1;
    QTest::newRow("parallel port") << "avrdude: failed to open parallel port \"lpt1\"" << int(L::ParallelPort)
                                   << "lpt1" << "" << "" << -1;
    QTest::newRow("silent avr910") << "avrdude error: programmer is not responding" << int(L::Silent) << "" << ""
                                   << "" << -1;
    // Different programmer types report silence with different lines. All three forms map to
    // Silent.
    QTest::newRow("silent stk500v2") << "avrdude error: timeout" << int(L::Silent) << "" << "" << "" << -1;
    QTest::newRow("silent with function") << "avrdude: stk500v2_ReceiveMessage(): timeout" << int(L::Silent) << ""
                                          << "" << "" << -1;
    // For a port that cannot be opened, the system's reason is kept apart from the port. That lets
    // the watch pick a message by reason.
    QTest::newRow("no such port 7")
        << "avrdude OS error: cannot open port /dev/ttyUSB0: No such file or directory" << int(L::CannotOpenPort) << ""
        << "/dev/ttyUSB0" << "No such file or directory" << -1;
    QTest::newRow("no permission old")
        << "avrdude: ser_open(): can't open device \"/dev/ttyS0\": Permission denied" << int(L::CannotOpenPort) << ""
        << "/dev/ttyS0" << "Permission denied" << -1;
    // Here Text is the programmer and Port the port it was to be opened on.
    QTest::newRow("programmer") << "avrdude error: unable to open programmer avr910 on port /dev/ttyUSB0"
                                << int(L::CannotOpenProgrammer) << "avr910" << "/dev/ttyUSB0" << "" << -1;
    QTest::newRow("unknown programmer 7") << "avrdude error: cannot find programmer id stk200" << int(L::UnknownProgrammer)
                                          << "stk200" << "" << "" << -1;
    QTest::newRow("unknown programmer old") << "avrdude: Can't find programmer id \"xyz\"" << int(L::UnknownProgrammer)
                                            << "xyz" << "" << "" << -1;
    // The chip avrdude expected is kept as written, "ATmega32", not lower-cased.
    QTest::newRow("other signature") << "avrdude error: expected signature for ATmega32 is 1E 95 02"
                                     << int(L::OtherSignature) << "ATmega32" << "" << "" << -1;
    // The "avrdude" prefix only counts at the start of the line. A message quoted later in a line
    // stays Other.
    QTest::newRow("prefix only in the middle") << "note: avrdude: AVR device not responding" << int(L::Other) << ""
                                               << "" << "" << -1;
}

void TestAvrDownloader::parseLine()
{
    QFETCH(QString, line);
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, port);
    QFETCH(QString, reason);
    QFETCH(int, percent);
    const TAvrdudeLine said = ParseAvrdudeLine(line);
    QCOMPARE(int(said.Kind), kind);
    QCOMPARE(said.Text, text);
    QCOMPARE(said.Port, port);
    QCOMPARE(said.Reason, reason);
    QCOMPARE(said.Percent, percent);
}

void TestAvrDownloader::signatureRead_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("signature"); // "" when no controller answered
    QTest::addColumn<QString>("chip");      // what avrdude takes it for
    QTest::addColumn<bool>("known");        // a board of sets.xml has it
    // Signatures come in either case and are kept in lower case, so 0x1E9705 becomes 0x1e9705.
    // Avrdude's short part id becomes a chip name: m644 gives atmega644, t85 gives attiny85 and
    // x128a4u gives atxmega128a4u.
    QTest::newRow("atmega644") << "avrdude: device signature = 0x1e9609 (probably m644)" << "0x1e9609"
                               << "atmega644" << false;
    QTest::newRow("atmega1284p") << "avrdude: Device signature = 0x1E9705 (probably m1284p)" << "0x1e9705"
                                 << "atmega1284p" << false;
    QTest::newRow("attiny85") << "avrdude: Device signature = 0x1e930b (probably t85)" << "0x1e930b" << "attiny85"
                              << false;
    QTest::newRow("xmega") << "avrdude: Device signature = 0x1e9742 (probably x128a4u)" << "0x1e9742"
                           << "atxmega128a4u" << false;
    // A part id without such a known prefix, pwm2, is kept unchanged as the chip.
    QTest::newRow("other part id as it is") << "avrdude: Device signature = 0x1e9381 (probably pwm2)" << "0x1e9381"
                                            << "pwm2" << false;
    // Without the "(probably …)" part there is no chip name. The signature still finds the
    // atmega32 board, whose id in SetsXml is written in capitals, so the match ignores case.
    QTest::newRow("known, older avrdude") << "avrdude.exe: Device signature = 0x1e9502" << "0x1e9502" << "" << true;
    // All zeros and all ones count as no controller answering, and the signature stays empty.
    QTest::newRow("nothing answered, zeros") << "avrdude: Device signature = 0x000000" << "" << "" << false;
    QTest::newRow("nothing answered, ones") << "avrdude: Device signature = 0xffffff" << "" << ""
                                            << false;
}

// The identification keeps what answered, also a controller no board set has.
void TestAvrDownloader::signatureRead()
{
    QFETCH(QString, line);
    QFETCH(QString, signature);
    QFETCH(QString, chip);
    QFETCH(bool, known);
    TAvrDownloader dl(&m_sets);
    // An identification watch is enough here, since signature and chip are read from the single
    // line.
    Watch(dl, {line}, false);
    QCOMPARE(dl.Signature(), signature);
    QCOMPARE(dl.SignatureChip(), chip);
    // Board() is only set when a board of m_sets has this signature. Signature and chip are kept
    // either way.
    QCOMPARE(bool(dl.Board()), known);
}

void TestAvrDownloader::watch_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("download");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("errorSeen");
    QTest::addColumn<QString>("board");
    QTest::addColumn<QStringList>("progress");
    QTest::addColumn<int>("stopsAt");
    QTest::addColumn<QStringList>("log"); // download only

    // Most rows use this port. Rows that test the port mapping or port messages set their own.
    const QString dev = QStringLiteral("/dev/ttyUSB0");
    // Signatures.
    QTest::newRow("avrdude 7 signature")
        << dev << false
        << QStringList{"", "avrdude: AVR device initialized and ready to accept instructions",
                       "avrdude: device signature = 0x1e9502 (probably m32)",
                       "avrdude error: expected signature for ATmega128 is 1E 97 02",
                       "        double check chip or use -F to override this check", "",
                       "avrdude done.  Thank you.", ""}
        << "" << false << "atmega32" << QStringList() << -1 << QStringList();
    QTest::newRow("old signature line") << dev << false << QStringList{"avrdude.exe: Device signature = 0x1E9702"}
                                        << "" << false << "atmega128" << QStringList() << -1 << QStringList();
    QTest::newRow("signature not in sets.xml")
        << dev << false << QStringList{"avrdude: device signature = 0x1e9609 (probably m644)"} << "" << false << ""
        << QStringList() << -1 << QStringList();
    // Only six hex digits make a signature. Five leave the board unset and raise no error.
    QTest::newRow("five digits are no signature")
        << dev << false << QStringList{"avrdude: device signature = 0x1e950 (probably m32)"} << "" << false << ""
        << QStringList() << -1 << QStringList();
    // After the giveio error, the following signature is not used, so no board is set.
    QTest::newRow("giveio, then a signature")
        << dev << false
        << QStringList{"avrdude.exe: can't open device \"giveio\"", "avrdude.exe: Device signature = 0x1e9502"}
        << "giveio-Treiber ist nicht installiert." << true << "" << QStringList() << -1 << QStringList();
    // The message names the port avrdude reported, lpt2.
    QTest::newRow("parallel port") << "lpt2" << false
                                   << QStringList{"avrdude.exe: failed to open parallel port \"lpt2\"", ""}
                                   << "Parallelport \"lpt2\" kann nicht geöffnet werden." << true << ""
                                   << QStringList() << -1 << QStringList();

    // Progress: the Part's old lines, then avrdude 7's in a pipe.
    QTest::newRow("old progress lines")
        << dev << true
        << QStringList{"Writing | #### | 10% 0.01s", "avrdude.exe: writing flash (144 bytes):", "",
                       "Writing |                                                    | 0% 0.00s",
                       "Writing | #########################                          | 50% 0.02s", Bar100,
                       "Reading | ########################                           | 48% 0.01s", Read100}
        << "" << false << "" << QStringList{"P 0", "P 0", "P 50", "P 100", "V 48", "V 100"} << -1
        << QStringList{"avrdude.exe: writing flash (144 bytes):", "", Bar100, Read100};
    QTest::newRow("garbled percentages stay between 0 and 100")
        << dev << true
        << QStringList{"avrdude: writing 142 bytes flash ...", "Writing | ### | 156% 0.00s",
                       "Writing | ### | -5% 0.00s"}
        << "" << false << "" << QStringList{"P 0", "P 100"} << -1
        << QStringList{"avrdude: writing 142 bytes flash ...", "Writing | ### | 156% 0.00s"};
    // Unfinished bars give progress from the count of # out of 50: one gives 2%, ten 20%, and all
    // 50 only 99% until the line ending in 100% arrives. A repeated "~Writing | #" adds nothing,
    // the "~Reading" before any write is ignored, and no unfinished line is logged.
    QTest::newRow("avrdude 7 bar grows without line end")
        << dev << true
        << QStringList{"~Reading | ##", "avrdude: writing 3184 bytes flash ...", "", "~Writing | ",
                       "~Writing | #", "~Writing | #", "~Writing | ##########", "~Writing | " + QString(50, '#'), Bar100,
                       "", "avrdude: 3184 bytes of flash written",
                       "avrdude: verifying flash memory against p.bin", "", "~Reading | ####", Read100, "",
                       "avrdude: 3184 bytes of flash verified", "", "avrdude done.  Thank you.", ""}
        << "" << false << "" << QStringList{"P 0", "P 0", "P 2", "P 20", "P 99", "P 100", "V 8", "V 100"} << -1
        << QStringList{"avrdude: writing 3184 bytes flash ...", "", Bar100, "",
                       "avrdude: 3184 bytes of flash written", "avrdude: verifying flash memory against p.bin", "",
                       Read100, "", "avrdude: 3184 bytes of flash verified", "", "avrdude done.  Thank you.", ""};

    // A programmer that says nothing: avrdude 7 would ask for ever.
    QTest::newRow("avr910 silent") << dev << false
                                   << QStringList{"", "avrdude error: programmer is not responding",
                                                  "avrdude error: programmer is not responding"}
                                   << NotResponding.arg(dev) << true << "" << QStringList() << 1 << QStringList();
    // The message shows com1 together with the device it maps to.
    QTest::newRow("stk500v2 silent, com1") << "com1" << false << QStringList{"avrdude error: timeout"}
                                           << NotResponding.arg("com1 (/dev/ttyS0)") << true << "" << QStringList()
                                           << 0 << QStringList();
    QTest::newRow("avrdude 6 silent") << dev << false
                                      << QStringList{"avrdude: ser_recv(): programmer is not responding"}
                                      << NotResponding.arg(dev) << true << "" << QStringList() << 0 << QStringList();
    QTest::newRow("avrdude 6 stk500v2 silent")
        << dev << false
        << QStringList{"avrdude: stk500v2_ReceiveMessage(): timeout",
                       "avrdude: stk500v2_getsync(): timeout communicating with programmer"}
        << NotResponding.arg(dev) << true << "" << QStringList() << 0 << QStringList();
    // The 16 # of the unfinished line give P 32, and the finished 32% line reports P 32 again.
    // stopsAt 5 is the first "not responding" line, and the message is Stopped because writing had
    // begun. Neither bar line is logged.
    QTest::newRow("avr910 stops in the write")
        << dev << true
        << QStringList{"avrdude: writing 3184 bytes flash ...", "", "~Writing | ################",
                       "Writing | ################---------------------------------- | 32% 5.01s", "",
                       "avrdude error: programmer is not responding",
                       "avrdude error: programmer did not respond to command: write block"}
        << Stopped << true << "" << QStringList{"P 0", "P 32", "P 32"} << 5
        << QStringList{"avrdude: writing 3184 bytes flash ...", "", "",
                       "avrdude error: programmer is not responding",
                       "avrdude error: programmer did not respond to command: write block"};
    QTest::newRow("stk500v2 stops in the write")
        << dev << true
        << QStringList{"avrdude: writing 3184 bytes flash ...", "",
                       "Writing | ################---------------------------------- | 32% 5.00s", "",
                       "avrdude error: timeout"}
        << Stopped << true << "" << QStringList{"P 0", "P 32"} << 4
        << QStringList{"avrdude: writing 3184 bytes flash ...", "", "", "avrdude error: timeout"};

    // The board does not answer, but the programmer does.
    QTest::newRow("old device not responding")
        << dev << false << QStringList{"avrdude.exe: AVR device not responding", "avrdude.exe: Device signature = 0x1e9502"}
        << NotReady << false << "atmega32" << QStringList() << -1 << QStringList();
    QTest::newRow("enter prog mode unanswered")
        << dev << false << QStringList{"avrdude error: programmer did not respond to command: enter prog mode"}
        << NotReady << false << "" << QStringList() << -1 << QStringList();

    // Ports.
    QTest::newRow("no such port") << dev << false
                                  << QStringList{"avrdude OS error: cannot open port /dev/ttyUSB0: No such file or directory",
                                                 "avrdude error: unable to open programmer avr910 on port /dev/ttyUSB0",
                                                 "", "avrdude done.  Thank you.", ""}
                                  << NoPort.arg(dev) << true << "" << QStringList() << -1 << QStringList();
    // LPT1 is reported together with /dev/parport0, the device it maps to.
    QTest::newRow("no such port, lpt1") << "LPT1" << false
                                        << QStringList{"avrdude OS error: cannot open port /dev/parport0: No such file or directory"}
                                        << NoPort.arg("LPT1 (/dev/parport0)") << true << "" << QStringList() << -1
                                        << QStringList();
    QTest::newRow("avrdude 6 no such port")
        << dev << false
        << QStringList{"avrdude: ser_open(): can't open device \"/dev/ttyUSB0\": No such file or directory"}
        << NoPort.arg(dev) << true << "" << QStringList() << -1 << QStringList();
    // "Permission denied" and "busy" get their own messages. For a reason without one, the
    // system's text is quoted after the port.
    QTest::newRow("port without permission")
        << dev << false << QStringList{"avrdude OS error: cannot open port /dev/ttyUSB0: Permission denied"}
        << "Keine Berechtigung für die Schnittstelle \"/dev/ttyUSB0\". Der Benutzer muss Mitglied der Gruppe "
           "\"dialout\" sein (danach einmal ab- und wieder anmelden)."
        << true << "" << QStringList() << -1 << QStringList();
    QTest::newRow("port busy") << dev << false
                               << QStringList{"avrdude OS error: cannot open port /dev/ttyUSB0: Device or resource busy"}
                               << "Die Schnittstelle \"/dev/ttyUSB0\" kann nicht geöffnet werden: Device or resource busy"
                               << true << "" << QStringList() << -1 << QStringList();
    QTest::newRow("programmer cannot be opened")
        << "usb" << false
        << QStringList{"avrdude error: unable to open programmer stk500v2 on port usb", "",
                       "avrdude done.  Thank you."}
        << "Der Programmer \"stk500v2\" an der Schnittstelle \"usb\" kann nicht geöffnet werden." << true << ""
        << QStringList() << -1 << QStringList();

    // Programmers avrdude does not know; the list it prints is only logged.
    const QStringList stk200Lines = {"", "avrdude error: cannot find programmer id stk200", "", "Valid programmers are:",
                                     "  2232hio            = 2232hio based on FT2232H with buffer and LEDs"};
    // In a download the programmer list avrdude prints after the unknown id goes into the log. The
    // error stays the short Stk200 text.
    QTest::newRow("stk200") << "lpt1" << true << stk200Lines << Stk200 << true << "" << QStringList() << -1
                            << stk200Lines;
    QTest::newRow("avrdude 6 stk200") << "lpt1" << false
                                      << QStringList{"", "avrdude: Can't find programmer id \"stk200\""} << Stk200
                                      << true << "" << QStringList() << -1 << QStringList();
    QTest::newRow("unknown programmer") << dev << false
                                        << QStringList{"avrdude error: cannot find programmer id avr911"}
                                        << "avrdude kennt den Programmer \"avr911\" nicht." << true << ""
                                        << QStringList() << -1 << QStringList();

    // Another board than the one identified answers the download.
    QTest::newRow("other signature while downloading")
        << dev << true
        << QStringList{"avrdude: device signature = 0x1e9307 (probably m8)",
                       "avrdude error: expected signature for ATmega32 is 1E 95 02",
                       "        double check chip or use -F to override this check"}
        << "Es ist ein atmega8 Board angeschlossen, aber das Programm wurde für ein ATmega32 kompiliert."
        << true << "atmega8" << QStringList() << -1
        << QStringList{"avrdude: device signature = 0x1e9307 (probably m8)",
                       "avrdude error: expected signature for ATmega32 is 1E 95 02",
                       "        double check chip or use -F to override this check"};
    // No board in m_sets has 0x1e9609, so the message names only the chip the program was built
    // for.
    QTest::newRow("unknown signature while downloading")
        << dev << true
        << QStringList{"avrdude: device signature = 0x1e9609 (probably m644)",
                       "avrdude error: expected signature for ATmega32 is 1E 95 02"}
        << "Die Signatur des angeschlossenen Controllers passt nicht zum Board \"ATmega32\"." << true << ""
        << QStringList() << -1
        << QStringList{"avrdude: device signature = 0x1e9609 (probably m644)",
                       "avrdude error: expected signature for ATmega32 is 1E 95 02"};
    // The safemode complaint is passed over and leaves no error.
    QTest::newRow("obsolete safe mode is no error")
        << dev << false << QStringList{"avrdude error: \"safemode\" feature no longer supported", ""} << "" << false
        << "" << QStringList() << -1 << QStringList();
}

void TestAvrDownloader::watch()
{
    QFETCH(QString, port);
    QFETCH(bool, download);
    QFETCH(QStringList, lines);
    QFETCH(QString, error);
    QFETCH(bool, errorSeen);
    QFETCH(QString, board);
    QFETCH(QStringList, progress);
    QFETCH(int, stopsAt);
    QFETCH(QStringList, log);

    TAvrDownloader dl(&m_sets);
    // The port is set before watching because several messages quote it.
    dl.SetPort(port);
    const TWatched w = Watch(dl, lines, download);
    QCOMPARE(dl.ErrorText(), error);
    QCOMPARE(dl.ErrorSeen(), errorSeen);
    QCOMPARE(dl.Board() ? dl.Board()->Name : QString(), board);
    QCOMPARE(w.progress, progress);
    QCOMPARE(w.stopsAt, stopsAt);
    // Only a download keeps an output log. After an identification OutputLog() is null.
    if (download) {
        QVERIFY(dl.OutputLog());
        QCOMPARE(*dl.OutputLog(), log);
    } else {
        QVERIFY(!dl.OutputLog());
    }
}

// The STK500 program's "Signature is" line gives three bytes. They are matched to a board
// regardless of case and of a trailing space. A second line replaces the board found by the first,
// and both lines are logged exactly as given.
void TestAvrDownloader::stk500SignatureLine()
{
    TAvrDownloader dl(&m_sets);
    dl.BeginWatch(true);
    dl.Stk500Line(QStringLiteral("Signature is 0x1E 0x95 0x02"));
    QVERIFY(dl.Board());
    QCOMPARE(dl.Board()->Name, QStringLiteral("atmega32"));
    dl.Stk500Line(QStringLiteral("signature is 0x1e 0x93 0x07 "));
    QCOMPARE(dl.Board()->Name, QStringLiteral("atmega8"));
    QCOMPARE(*dl.OutputLog(), (QStringList{"Signature is 0x1E 0x95 0x02", "signature is 0x1e 0x93 0x07 "}));
}

// Without board sets the constructor throws EAssertionFailed. The defaults, setters and their
// normalisation are checked after that.
void TestAvrDownloader::settings()
{
    try {
        TAvrDownloader dl(nullptr);
        QFAIL("no assertion");
    } catch (const EAssertionFailed& e) {
        QCOMPARE(e.Text(), QStringLiteral("Assertion fehlgeschlagen"));
    }

    TAvrDownloader dl(&m_sets);
    // A new downloader starts with lpt1 and stk200.
    QCOMPARE(dl.Port(), QStringLiteral("lpt1"));
    QCOMPARE(dl.Programmer(), QStringLiteral("stk200"));
    dl.SetPort(QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(dl.Port(), QStringLiteral("/dev/ttyUSB0"));
    dl.SetProgrammer(QStringLiteral("AVR910"));
    // The programmer name is stored in lower case.
    QCOMPARE(dl.Programmer(), QStringLiteral("avr910"));
    dl.SetAvrdudeDir(QStringLiteral("/opt/avr/bin/"));
    // A trailing separator is dropped. Backslashes in the STK500 folder below are turned into
    // slashes.
    QCOMPARE(dl.AvrdudeDir(), QStringLiteral("/opt/avr/bin"));
    dl.SetStk500Dir(QStringLiteral("C:\\STK500\\"));
    QCOMPARE(dl.Stk500Dir(), QStringLiteral("C:/STK500"));
}

// With no identifycmd, the arguments are -P port -q -n -p m128 -c programmer, plus -b 115200 for
// avr910 in the rows here. lpt2 becomes /dev/parport1, COM3 becomes /dev/ttyS2, stk500 becomes
// stk500v2 and USB becomes usb.
void TestAvrDownloader::identifyArguments_data()
{
    QTest::addColumn<QByteArray>("identifyCmd");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("programmer");
    QTest::addColumn<QStringList>("args");

    QTest::newRow("avr910 in capitals") << QByteArray() << "/dev/ttyUSB0" << "AVR910"
                                        << QStringList{"-P", "/dev/ttyUSB0", "-q", "-n", "-p", "m128", "-c", "avr910",
                                                       "-b", "115200"};
    QTest::newRow("stk200 on lpt2") << QByteArray() << "lpt2" << "stk200"
                                    << QStringList{"-P", "/dev/parport1", "-q", "-n", "-p", "m128", "-c", "stk200"};
    QTest::newRow("stk500 speaks stk500v2") << QByteArray() << "usb" << "stk500"
                                            << QStringList{"-P", "usb", "-q", "-n", "-p", "m128", "-c", "stk500v2"};
    QTest::newRow("COM3") << QByteArray() << "COM3" << "avr910"
                          << QStringList{"-P", "/dev/ttyS2", "-q", "-n", "-p", "m128", "-c", "avr910", "-b", "115200"};
    // Placeholders in identifycmd match in any case. The port com17 reaches the arguments
    // unchanged, while COM3 in the default form is mapped.
    QTest::newRow("com17 stays as typed") << QByteArray("-P com16 %port% -c %programmer%") << "com17" << "x"
                                                << QStringList{"-P", "com16", "com17", "-c", "x"};
    // -u is dropped and the quotes around %PORT% do not stay in the argument. No baud rate is
    // added, although the programmer is avr910.
    QTest::newRow("identifycmd without -u, no baud rate")
        << QByteArray("-u -p m32 -P \"%PORT%\" -c %Programmer% -q") << "lpt5" << "avr910"
        << QStringList{"-p", "m32", "-P", "lpt5", "-c", "avr910", "-q"};
    QTest::newRow("USB") << QByteArray("-P %port%") << "USB" << "avr910" << QStringList{"-P", "usb"};
}

void TestAvrDownloader::identifyArguments()
{
    QFETCH(QByteArray, identifyCmd);
    QFETCH(QString, port);
    QFETCH(QString, programmer);
    QFETCH(QStringList, args);

    TBoardSetList sets;
    // Each row builds its own set list, so the identifycmd attribute is the only thing that
    // differs between rows.
    sets.LoadFromData("<sets identifycmd='" + identifyCmd + "'><boards/></sets>", QStringLiteral("sets.xml"));
    TAvrDownloader dl(&sets);
    dl.SetPort(port);
    dl.SetProgrammer(programmer);
    QCOMPARE(dl.IdentifyArguments(), args);
}

void TestAvrDownloader::downloadArguments_data()
{
    QTest::addColumn<QString>("board");
    QTest::addColumn<QString>("programmer");
    QTest::addColumn<bool>("setFuse");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("args");

    // The arguments come in this order: -P, -p with the board name, -b 115200 for avr910, -c, the
    // fuse options only when setFuse is true, -e, the board's extra options, then the flash write.
    // The write names the file alone, with :r for .bin.
    QTest::newRow("avr910 without fuse")
        << "0x1e9502" << "avr910" << false << "/p/out/prog.bin"
        << QStringList{"-P", "/dev/ttyUSB0", "-p", "atmega32", "-b", "115200", "-c", "avr910", "-e", "-V", "-i", "10",
                       "-U", "flash:w:prog.bin:r"};
    QTest::newRow("stk500 with fuse")
        << "0x1e9502" << "stk500" << true << "/p/out/prog.bin"
        << QStringList{"-P", "/dev/ttyUSB0", "-p", "atmega32", "-c", "stk500v2", "-U", "lfuse:w:0xff:m", "-U",
                       "hfuse:w:0xc9:m", "-e", "-V", "-i", "10", "-U", "flash:w:prog.bin:r"};
    // A .HEX file gives :i whatever its case. A colon in the name is kept, and only the file name
    // is passed, without its folder.
    QTest::newRow("hex, colon in the path") << "0x1e9307" << "avr910" << false << "/p/a:b/x:y.HEX"
                                            << QStringList{"-P", "/dev/ttyUSB0", "-p", "atmega8", "-b", "115200", "-c",
                                                           "avr910", "-e", "-U", "flash:w:x:y.HEX:i"};
    // A name that starts with "-" gets "./" in front, so avrdude cannot read it as an option.
    QTest::newRow("name starting with minus") << "0x1e9307" << "avr910" << false << "/p/-"
                                              << QStringList{"-P", "/dev/ttyUSB0", "-p", "atmega8", "-b", "115200",
                                                             "-c", "avr910", "-e", "-U", "flash:w:./-:r"};
    // With avrdudeoverwrite the template replaces the usual -P, -p, -c and -e. %FUSE% becomes the
    // board's fuse options when setFuse is true, the spaces at both ends vanish, and the flash
    // write is still appended.
    QTest::newRow("overwrite, fuse placeholder in capitals")
        << "0x1e9702" << "avr910" << true << "/p/prog.bin"
        << QStringList{"-p", "atmega128", "-P", "/dev/ttyUSB0", "-c", "avr910", "-U", "efuse:w:0xff:m", "-D", "-U",
                       "flash:w:prog.bin:r"};
    // Without fuse, %FUSE% leaves no empty argument behind.
    QTest::newRow("overwrite without fuse") << "0x1e9702" << "stk500" << false << "/p/prog.bin"
                                            << QStringList{"-p", "atmega128", "-P", "/dev/ttyUSB0", "-c", "stk500v2",
                                                           "-D", "-U", "flash:w:prog.bin:r"};
}

void TestAvrDownloader::downloadArguments()
{
    QFETCH(QString, board);
    QFETCH(QString, programmer);
    QFETCH(bool, setFuse);
    QFETCH(QString, file);
    QFETCH(QStringList, args);

    TAvrDownloader dl(&m_sets);
    dl.SetPort(QStringLiteral("/dev/ttyUSB0"));
    dl.SetProgrammer(programmer);
    dl.BeginWatch(false);
    // The board comes from a watched signature line. DownloadArguments builds on it, and the
    // following QVERIFY makes sure it was found.
    dl.AvrdudeLine(QStringLiteral("avrdude: device signature = %1").arg(board));
    QVERIFY(dl.Board());
    QCOMPARE(dl.DownloadArguments(file, setFuse), args);
}

// Identification and download fail with the same message when avrdude is neither in the set folder
// nor on the search path.
void TestAvrDownloader::missingAvrdude()
{
    QTemporaryDir dir;
    WriteText(dir.filePath(QStringLiteral("prog.bin")), "x");
    const QByteArray path = qgetenv("PATH");
    // PATH points at a folder without avrdude, and the set avrdude folder does not exist. PATH is
    // restored before the comparisons.
    qputenv("PATH", dir.path().toUtf8()); // no avrdude there
    TAvrDownloader dl(&m_sets);
    dl.SetAvrdudeDir(dir.filePath(QStringLiteral("avr/bin")));
    QVERIFY(!dl.Identify());
    const QString identifyError = dl.ErrorText();
    QVERIFY(!dl.Download(dir.filePath(QStringLiteral("prog.bin")), false));
    qputenv("PATH", path);
    const QString expected = QStringLiteral("Fehler beim Ausführen von %1/avr/bin/avrdude\n  avrdude wurde weder im "
                                            "Ordner %1/avr/bin noch im Suchpfad (PATH) gefunden.")
                                 .arg(dir.path());
    QCOMPARE(identifyError, expected);
    QCOMPARE(dl.ErrorText(), expected);
}

void TestAvrDownloader::avrdudeThatCannotStart()
{
    QTemporaryDir dir;
    // The file is 16 bytes, readable and executable by its owner, which the system cannot start as
    // a program. The reason comes from the system, so only the message's start is checked.
    WriteText(dir.filePath(QStringLiteral("avrdude")), QByteArray("\x7f" "ELF\x01\x01\x01 broken", 16));
    QFile::setPermissions(dir.filePath(QStringLiteral("avrdude")), QFile::ReadOwner | QFile::ExeOwner);
    TAvrDownloader dl(&m_sets);
    dl.SetAvrdudeDir(dir.path());
    QVERIFY(!dl.Identify());
    QVERIFY2(dl.ErrorText().startsWith(QStringLiteral("avrdude konnte nicht gestartet werden: ")), qPrintable(dl.ErrorText()));
    // The prefix is 39 characters long, so more than 40 means at least two characters of reason
    // follow it.
    QVERIFY(dl.ErrorText().size() > 40);
}

// Atmel's program, played by a script: identification by "Signature is",
// the download of the .hex beside the .bin with the program's options.
void TestAvrDownloader::stk500Program()
{
    QTemporaryDir dir;
    const QString args = dir.filePath(QStringLiteral("args.txt"));
    // The script appends each argument in brackets, then its working folder, to args.txt, and
    // prints a signature line and a success line. Identification and download both leave their
    // arguments in the one file.
    WriteScript(dir.filePath(QStringLiteral("stk500/STK500")),
                "for a in \"$@\"; do echo \"[$a]\"; done >> '" + args.toUtf8() + "'\n"
                "echo \"cwd $(pwd)\" >> '" + args.toUtf8() + "'\n"
                "echo 'Signature is 0x1E 0x95 0x02'\necho 'Programming FLASH ...  OK'\n");
    const QString bin = dir.filePath(QStringLiteral("out/prog.bin"));
    WriteText(bin, "bin");
    WriteText(dir.filePath(QStringLiteral("out/prog.hex")), "hex");
    // A log that cannot be written changes nothing.
    QTemporaryDir settings;
    // DuriVedov is created as a file, so the log below it cannot be created. The download must
    // succeed all the same.
    WriteText(settings.filePath(QStringLiteral("DuriVedov")), "a file, not a folder");
    qputenv("VELTORA_SETTINGS_DIR", settings.path().toUtf8());

    TAvrDownloader dl(&m_sets);
    dl.SetProgrammer(QStringLiteral("STK500"));
    dl.SetStk500Dir(dir.filePath(QStringLiteral("stk500")));
    // The avrdude folder points at nothing, so the run can only succeed through the STK500
    // program.
    dl.SetAvrdudeDir(dir.filePath(QStringLiteral("nothing")));
    QStringList statuses;
    dl.SetOnStatus([&](TAvrDownloader*, const QString& text) { statuses << text; });
    // Setting the programmer to "STK500", in capitals, selects the STK500 program.
    QVERIFY(dl.UsesStk500Program());
    QVERIFY(dl.Identify());
    QCOMPARE(dl.Board()->Name, QStringLiteral("atmega32"));
    const bool ok = dl.Download(bin, true);
    // The variable is restored before any check, so a failing check cannot leave later tests
    // logging to this folder.
    qputenv("VELTORA_SETTINGS_DIR", m_settings.path().toUtf8());
    QVERIFY2(ok, qPrintable(dl.ErrorText()));
    QCOMPARE(dl.ErrorText(), QString());
    QCOMPARE(statuses, (QStringList{"Daten werden übertragen...", "Übertragung beendet."}));
    // Identification runs -cUSB -dATmega128 -s in the program's folder. The download passes -d
    // with the identified board name, the .hex lying beside the .bin in place of the .bin itself,
    // and runs in the file's folder.
    QCOMPARE(QString::fromUtf8(ReadFileBytes(args)).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{"[-cUSB]", "[-dATmega128]", "[-s]", "cwd " + dir.filePath(QStringLiteral("stk500")),
                          "[-cUSB]", "[-datmega32]", "[-e]", "[-pf]", "[-if" + dir.filePath(QStringLiteral("out/prog.hex")) + "]",
                          "[-vf]", "cwd " + dir.filePath(QStringLiteral("out"))}));
}

// A failed run: its lines are the reason, at most MaxErrorLines of them,
// and they are in the log.
void TestAvrDownloader::stk500ProgramFails()
{
    QTemporaryDir dir;
    // When the arguments end in " -s" (identification), the script prints a signature and exits 0.
    // Otherwise it prints 200 numbered lines, each followed by an empty one, and exits with code
    // 3.
    WriteScript(dir.filePath(QStringLiteral("STK500")),
                "case \"$*\" in *\" -s\") echo 'Signature is 0x1e 0x93 0x07'; exit 0;; esac\n"
                "i=1; while [ $i -le 200 ]; do echo \"line $i\"; echo; i=$((i+1)); done; exit 3\n");
    const QString bin = dir.filePath(QStringLiteral("prog.bin"));
    WriteText(bin, "bin");
    // The old log is removed so that the count below holds only this run.
    QFile::remove(LogFile());

    TAvrDownloader dl(&m_sets);
    dl.SetProgrammer(QStringLiteral("stk500"));
    dl.SetStk500Dir(dir.path());
    // Download is called without Identify, so it identifies first, and the board is set from the
    // script's signature.
    QVERIFY(!dl.Download(bin, false)); // identifies first
    QCOMPARE(dl.Board()->Name, QStringLiteral("atmega8"));
    const QStringList reason = dl.ErrorText().split(QLatin1Char('\n'));
    // The reason keeps only the last output lines. A first line counts what was left out and names
    // the log.
    QCOMPARE(reason.size(), TAvrDownloader::MaxErrorLines + 1);
    QCOMPARE(reason.first(), QStringLiteral("... (176 Zeilen davor stehen in %1)").arg(LogFile()));
    QCOMPARE(reason.at(1), QStringLiteral("line 176"));
    QCOMPARE(reason.last(), QStringLiteral("line 200"));
    const QStringList log = QString::fromUtf8(ReadFileBytes(LogFile())).split(QLatin1Char('\n'));
    // The log holds 1 signature line, 200 numbered lines and 200 empty lines. The split adds one
    // more empty element after the final line end.
    QCOMPARE(log.size(), 1 + 400 + 1);
    QCOMPARE(log.first(), QStringLiteral("Signature is 0x1e 0x93 0x07"));
    QCOMPARE(log.at(1), QStringLiteral("line 1"));
}

void TestAvrDownloader::stk500ProgramFailsBriefly_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("error");

    // A run without output reports the program's exit code instead.
    QTest::newRow("no output") << QByteArray("exit 4") << "Der Programmer hat ohne Ausgabe mit dem Code 4 geendet.";
    // printf pads 7 to 500 characters. The reason keeps the first 300, all zeros, and appends
    // "...".
    QTest::newRow("one long line") << QByteArray("printf '%0500d\\n' 7; exit 1") << QString(300, '0') + "...";
}

void TestAvrDownloader::stk500ProgramFailsBriefly()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, error);
    QTemporaryDir dir;
    WriteScript(dir.filePath(QStringLiteral("STK500")),
                "case \"$*\" in *\" -s\") echo 'Signature is 0x1e 0x93 0x07'; exit 0;; esac\n" + script + "\n");
    const QString bin = dir.filePath(QStringLiteral("prog.bin"));
    WriteText(bin, "bin");
    TAvrDownloader dl(&m_sets);
    dl.SetProgrammer(QStringLiteral("stk500"));
    dl.SetStk500Dir(dir.path());
    // Identification runs on its own first, so the error compared below can only come from the
    // download run.
    QVERIFY(dl.Identify());
    QVERIFY(!dl.Download(bin, false));
    QCOMPARE(dl.ErrorText(), error);
}

// The downloader runs without a GUI, so a console application is enough for the tests.
QTEST_GUILESS_MAIN(TestAvrDownloader)
#include "tst_avrdownloader.moc"
