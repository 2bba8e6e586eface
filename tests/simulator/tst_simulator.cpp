// The virtual board on its thread and in its dock: LED brightness from the
// share of on-time, buttons, serial output and input, pause and reset, the
// end states. The programs are built by "veltora --compile" with the real
// tool chain and the sample installation's vizo library.
#include "Serial/Core/ByteSource.h"
#include "Simulator/Core/BoardDescription.h"
#include "Simulator/Core/SimulationRunner.h"
#include "Simulator/FrmVirtualBoard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

const QString PinsFile = QStringLiteral(VELTORA_ROOT "/vizo/vizolib/src/vizoPins40.cc");

const QString Vizo = QStringLiteral("{1849B4EC-6ADB-41FD-85CB-E66D7A66D7A4}");
const QString DuriVedov3 = QStringLiteral("{2741B991-3837-4E7C-BE63-F4EE85938832}");

// Builds source as the project "robot" of the personality on the board set
// and answers its ELF file.
QString Build(const QTemporaryDir& dir, const QByteArray& source, const QString& personality = Vizo,
              const QString& set = QStringLiteral("RazuzIvoze"))
{
    QFile tpr(dir.filePath(QStringLiteral("klasse.tpr")));
    if (!tpr.open(QIODevice::WriteOnly))
        return {};
    tpr.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<ProjectGroup xmlns=\"http://www.tamberlo.de/xml/projectgroup\" ActiveProject=\"robot\">"
                             "<Projects><Project Name=\"robot\" Personality=\"%1\"><Files><File Name=\"robot.cc\"/>"
                             "</Files><Options><Option Name=\"ObjOutDir\">obj</Option><Option Name=\"BinOutDir\">bin"
                             "</Option><Option Name=\"Controller\">%2</Option></Options></Project></Projects>"
                             "</ProjectGroup>\n")
                  .arg(personality, set)
                  .toUtf8());
    tpr.close();
    QFile cc(dir.filePath(QStringLiteral("robot.cc")));
    if (!cc.open(QIODevice::WriteOnly))
        return {};
    cc.write(source);
    cc.close();
    QProcess veltora;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELTORA_SETTINGS_DIR"), dir.filePath(QStringLiteral("settings")));
    veltora.setProcessEnvironment(env);
    veltora.setWorkingDirectory(dir.path());
    veltora.start(QStringLiteral(VELTORA_EXE), {QStringLiteral("--compile"), QStringLiteral("klasse.tpr")});
    if (!veltora.waitForFinished(120000) || veltora.exitCode() != 0) {
        qWarning("%s", veltora.readAll().constData());
        return {};
    }
    return dir.filePath(QStringLiteral("obj/robot.elf"));
}

const QByteArray Program = R"(#include <vizoRazuzIvoze.h>
#include <vizoTimer.h>
RazuzIvoze bobby;
int main()
{
  bobby.SerialPrintln("Hallo");
  bobby.LedOn(1);
  for (;;) {
    bobby.ToggleLed(2);
    WaitUs(500);
    if (bobby.ButtonPressed(1))
      bobby.LedOn(4);
    char c;
    if (bobby.SerialRead(c)) {
      if (c == 'q')
        break;
      bobby.SerialPrint(c);
    }
  }
  bobby.SerialPrintln("Ende");
  return 0;
}
)";

// The parts of the board and the end of a program, in the two libraries.
const QByteArray VizoParts = R"(#include <vizoRazuzIvoze.h>
#include <vizoTimer.h>
#include <vizoLCD.h>
#include <avr/interrupt.h>
#include <avr/sleep.h>
#include <util/delay.h>
RazuzIvoze bobby;
LCD lcd;
int main()
{
  const bool ok = lcd.Clear() && lcd.Print("Hallo Welt") && lcd.SetCursor(2, 3) && lcd.Print(42);
  bobby.SerialPrintln(ok ? "LCD ok" : "LCD fehlt");
  bobby.LedOn(1);
  bobby.LedOn(3);
  _delay_ms(10);
  bobby.LedOff(3);
  bobby.SetMotor(1, 75);
  bobby.SetMotor(2, -40);
  bobby.SerialPrintln("0123456789012345678901234567890123456789");
  bool was[3] = {false, false, false};
  unsigned long blink = Millis();
  bool read100 = false, read200 = false;
  for (;;) {
    const unsigned long now = Millis();
    if (long(now - blink) >= 10) {
      blink += 10;
      bobby.ToggleLed(2);
    }
    if ((now >= 100 && !read100) || (now >= 200 && !read200)) {
      read200 = read100;
      read100 = true;
      bobby.SerialPrint("A");
      bobby.SerialPrintln(long(bobby.AnalogValue(3)));
    }
    for (uint8_t b = 1; b <= 3; ++b) {
      const bool pressed = bobby.ButtonPressed(b);
      if (pressed && !was[b - 1]) {
        bobby.SerialPrint("K");
        bobby.SerialPrintln(long(b));
      }
      was[b - 1] = pressed;
    }
    char c;
    if (bobby.SerialRead(c))
      bobby.SerialPrint(c);
    if (now >= 400) {
      cli();
      sleep_enable();
      sleep_cpu();
    }
  }
}
)";

const QByteArray GbParts = R"(#include "DuriVedov3.h"
#include "gbTimer.h"
#include <util/delay.h>
Board board;
int main()
{
  board.PrintLine("los");
  board.Led(1, true);
  board.Led(3, true);
  _delay_ms(10);
  board.Led(3, false);
  board.Motor(1, 191);
  board.Motor(2, -102);
  board.PrintLine("0123456789012345678901234567890123456789");
  bool was[4] = {false, false, false, false};
  unsigned long blink = gbMillis();
  bool read100 = false, read200 = false;
  for (;;) {
    const unsigned long now = gbMillis();
    if (long(now - blink) >= 10) {
      blink += 10;
      board.LedToggle(2);
    }
    if ((now >= 100 && !read100) || (now >= 200 && !read200)) {
      read200 = read100;
      read100 = true;
      board.Print("A");
      board.PrintLine(long(board.Analog(3)));
    }
    for (uint8_t b = 1; b <= 4; ++b) {
      const bool pressed = board.Button(b);
      if (pressed && !was[b - 1]) {
        board.Print("K");
        board.PrintLine(long(b));
      }
      was[b - 1] = pressed;
    }
    if (now >= 400)
      return 0;
  }
}
)";

} // namespace

class TestSimulator : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_elf = Build(m_dir, Program);
        QVERIFY2(QFileInfo::exists(m_elf), "the program was not built");
        m_board = ReadBoardPins(PinsFile);
        QCOMPARE(m_board.Leds.size(), 4);
    }

    // On its thread the board runs the program: a LED held on is bright, a
    // LED switched every half millisecond half bright, one never switched
    // dark; a held button and serial input reach the program.
    void runnerRunsTheProgram()
    {
        TSimulationRunner runner;
        runner.Start(m_elf, QStringLiteral("atmega32"), 16000000, m_board);
        runner.SetSpeed(TSimulationRunner::TSpeed::Fastest);
        QTRY_VERIFY(runner.Snapshot().Time > 0.2);
        QTest::qWait(50);
        TSimulationRunner::TSnapshot s = runner.Snapshot();
        QTest::qWait(50);
        s = runner.Snapshot();
        QVERIFY2(s.LedLevel.value(0) > 0.95, qPrintable(QString::number(s.LedLevel.value(0))));
        QVERIFY2(qAbs(s.LedLevel.value(1) - 0.5) < 0.15, qPrintable(QString::number(s.LedLevel.value(1))));
        QCOMPARE(s.LedLevel.value(2), 0.0);
        QCOMPARE(s.LedLevel.value(3), 0.0);
        QByteArray out;
        QTRY_VERIFY((out += runner.TakeSerial()).contains("Hallo"));

        runner.SetButton(0, true);
        QTRY_VERIFY(runner.Snapshot().LedLevel.value(3) > 0.9);
        runner.SendSerial("abc");
        QByteArray echo;
        QTRY_VERIFY((echo += runner.TakeSerial()).contains("abc"));

        // Paused, the time stands; reset starts the program again.
        runner.SetPaused(true);
        QTRY_VERIFY(runner.Snapshot().Paused);
        const double stopped = runner.Snapshot().Time;
        QTest::qWait(50);
        QCOMPARE(runner.Snapshot().Time, stopped);
        runner.TakeSerial();
        runner.Reset();
        runner.SetPaused(false);
        out.clear();
        QTRY_VERIFY((out += runner.TakeSerial()).contains("Hallo"));

        runner.SendSerial("q");
        QTRY_COMPARE(int(runner.Snapshot().State), int(TSimBoard::TState::Done));
        runner.Stop();
    }

    // Each controller of the board sets runs the libraries: LEDs steady,
    // blinking on the library's 1 ms tick and timed by <util/delay.h> (the
    // board's clock reaches the build), every button, an analog input read
    // within 1 LSB, motors, serial text at the line's own pace, the display
    // (and its absence) and the program's end.
    void boardParts_data()
    {
        QTest::addColumn<QString>("personality");
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("mcu");
        QTest::addColumn<QString>("pins");
        QTest::addColumn<bool>("display");
        const QString vizo = QStringLiteral(VELTORA_ROOT "/vizo/vizolib/src/");
        const QString gb3 = QStringLiteral(VELTORA_ROOT "/DuriVedov3/lib/src/");
        QTest::newRow("vizo atmega32") << Vizo << "RazuzIvoze" << "atmega32" << vizo + "vizoPins40.cc" << true;
        QTest::newRow("vizo atmega644") << Vizo << "RazuzIvoze644" << "atmega644" << vizo + "vizoPins40.cc" << true;
        QTest::newRow("vizo atmega644 without display")
            << Vizo << "RazuzIvoze644" << "atmega644" << vizo + "vizoPins40.cc" << false;
        QTest::newRow("vizo atmega128") << Vizo << "RazuzIvoze128" << "atmega128" << vizo + "vizoPins64.cc" << true;
        QTest::newRow("DuriVedov 3 atmega128") << DuriVedov3 << "DuriVedov3" << "atmega128" << gb3 + "gb3Pins64.cc"
                                               << false;
        QTest::newRow("DuriVedov 3 atmega1284p")
            << DuriVedov3 << "DuriVedov3 ATmega1284P" << "atmega1284p" << gb3 + "gb3Pins40.cc" << false;
    }
    void boardParts()
    {
        QFETCH(QString, personality);
        QFETCH(QString, set);
        QFETCH(QString, mcu);
        QFETCH(QString, pins);
        QFETCH(bool, display);
        const TBoardDescription description = ReadBoardPins(pins);
        QCOMPARE(description.LcdAddress, personality == Vizo ? 4 : -1);
        const TRun run = RunParts(PartsProgram(personality, set), mcu, description, true, display);
        const bool vizo = personality == Vizo;

        QVERIFY2(run.Serial.startsWith(!vizo ? "los\r\n" : display ? "LCD ok\r\n" : "LCD fehlt\r\n"),
                 run.Serial.constData());
        if (display) {
            QVERIFY(run.LcdUsed);
            QCOMPARE(run.LcdRows, (QStringList{"Hallo Welt          ", QString(20, ' '), "   42               ",
                                               QString(20, ' ')}));
        }
        // An analog input: 2.5 V, then 4 V, read within 1 LSB of 1023 * V / 5.
        const QList<QByteArray> lines = run.Serial.split('\n');
        QList<int> analog;
        for (const QByteArray& line : lines)
            if (line.startsWith('A'))
                analog << line.mid(1).trimmed().toInt();
        QCOMPARE(analog.size(), 2);
        QVERIFY2(qAbs(analog.at(0) - 511.5) <= 1, qPrintable(QString::number(analog.at(0))));
        QVERIFY2(qAbs(analog.at(1) - 818.4) <= 1, qPrintable(QString::number(analog.at(1))));
        // Every button, one after the other.
        QByteArray keys;
        for (const QByteArray& line : lines)
            if (line.startsWith('K'))
                keys += line.mid(1).trimmed();
        QCOMPARE(keys, QByteArray("1234").left(description.Buttons.size()));
        if (vizo)
            QVERIFY2(run.Serial.contains("xyz"), run.Serial.constData());
        // A line of text goes out at ten bit times a byte.
        const double expected = ByteTime(vizo ? 9600 : 19200);
        QVERIFY2(qAbs(run.ByteTime / expected - 1) < 0.01,
                 qPrintable(QStringLiteral("%1 ms a byte, expected %2").arg(run.ByteTime * 1000).arg(expected * 1000)));
        // LED 1 steady, LED 2 every 10 ms by the tick (half bright), LED 3
        // on for a 10 ms delay loop.
        QVERIFY(run.Led1OnShare > 0.99);
        QVERIFY2(qAbs(run.Led2Share - 0.5) < 0.02, qPrintable(QString::number(run.Led2Share)));
        QVERIFY2(qAbs(run.Led2Period - 0.010) < 0.0001, qPrintable(QString::number(run.Led2Period * 1000)));
        QVERIFY2(qAbs(run.Led3OnTime - 0.010) < 0.0002, qPrintable(QString::number(run.Led3OnTime * 1000)));
        QCOMPARE(run.MotorDuty, (QList<int>{75, 40}));
        QCOMPARE(run.MotorBackwards, (QList<bool>{false, true}));
        // The vizo program ends asleep with interrupts off, the other one
        // returns from main.
        QCOMPARE(int(run.State), int(TSimBoard::TState::Done));
        QVERIFY2(qAbs(run.EndTime - 0.4) < 0.01, qPrintable(QString::number(run.EndTime)));
    }

    // The faults of simavr that the board works around are still there;
    // when one of these fails, simavr mended it and its workaround can go.
    void simavrFaults_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("mcu");
        QTest::addColumn<QString>("fault");
        QTest::newRow("I2C status after the address") << "RazuzIvoze" << "atmega32" << "i2c";
        QTest::newRow("I2C status and flag") << "RazuzIvoze644" << "atmega644" << "i2c";
        QTest::newRow("level interrupt polled while disabled") << "RazuzIvoze644" << "atmega644" << "extint";
        QTest::newRow("serial byte of 8 bits") << "RazuzIvoze" << "atmega32" << "uart8";
        QTest::newRow("serial byte of 11 bits") << "RazuzIvoze644" << "atmega644" << "uart11";
        QTest::newRow("timer 0 without CTC") << "RazuzIvoze" << "atmega32" << "timer0";
    }
    void simavrFaults()
    {
        QFETCH(QString, set);
        QFETCH(QString, mcu);
        QFETCH(QString, fault);
        const QString elf = PartsProgram(Vizo, set);
        const TBoardDescription description = ReadBoardPins(QStringLiteral(VELTORA_ROOT "/vizo/vizolib/src/vizoPins40.cc"));
        const TRun faulty = RunParts(elf, mcu, description, false, true);
        const TRun mended = RunParts(elf, mcu, description, true, true);
        if (fault == QLatin1String("i2c")) {
            QVERIFY2(faulty.Serial.startsWith("LCD fehlt"), faulty.Serial.constData());
            QVERIFY(mended.Serial.startsWith("LCD ok"));
        } else if (fault == QLatin1String("extint")) {
            // LED 3 off holds INT2 low: a timer polls it every cycle.
            QVERIFY2(faulty.PendingTimers > mended.PendingTimers,
                     qPrintable(QStringLiteral("%1, %2").arg(faulty.PendingTimers).arg(mended.PendingTimers)));
        } else if (fault.startsWith(QLatin1String("uart"))) {
            const double bits = fault == QLatin1String("uart8") ? 8 : 11;
            QVERIFY2(qAbs(faulty.ByteTime / ByteTime(9600) - bits / 10) < 0.01,
                     qPrintable(QString::number(faulty.ByteTime * 1000)));
            QVERIFY(qAbs(mended.ByteTime / ByteTime(9600) - 1) < 0.01);
        } else {
            QVERIFY2(qAbs(faulty.Led2Period - 0.01024) < 0.0001, qPrintable(QString::number(faulty.Led2Period * 1000)));
            QVERIFY(qAbs(mended.Led2Period - 0.010) < 0.0001);
        }
    }

    // In real time one simulated second takes about a wall second.
    void realTimePacing()
    {
        TSimulationRunner runner;
        runner.Start(m_elf, QStringLiteral("atmega32"), 16000000, m_board);
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY(runner.Snapshot().Time > 0.3);
        QVERIFY2(clock.elapsed() > 250, qPrintable(QString::number(clock.elapsed())));
        runner.Stop();
    }

    // The dock shows the board: LED brightness drawn, a button held with
    // the mouse and with key 1, the time, the end state; the serial line
    // goes to whoever the host gives it to.
    void dockShowsTheBoard()
    {
        QList<QByteArray> serial;
        IByteSource* attached = nullptr;
        TFormVirtualBoard::Host().AttachSerial = [&](IByteSource* source) {
            delete attached;
            attached = source;
            QString error;
            QVERIFY(source->Open(&error));
            connect(source, &IByteSource::Received, [&](const QByteArray& bytes) { serial << bytes; });
        };
        TFormVirtualBoard* form = TFormVirtualBoard::Open(m_elf, QStringLiteral("atmega32"), 16000000, PinsFile);
        QVERIFY(form);
        form->resize(700, 400);
        form->SpeedBox()->setCurrentIndex(2);
        emit form->SpeedBox()->activated(2);
        QCOMPARE(form->Leds().size(), 4);
        QCOMPARE(form->Buttons().size(), 3);
        QCOMPARE(form->MotorLabels().size(), 2);
        QCOMPARE(form->Sliders().size(), 8);
        QTRY_VERIFY(form->Leds().at(0)->Level() > 0.9);
        QTRY_VERIFY(serial.join().contains("Hallo"));
        QCOMPARE(form->StateLabel()->text(), QStringLiteral("Läuft"));
        QVERIFY(form->TimeLabel()->text().startsWith(QStringLiteral("Zeit: ")));
        const QImage image = form->grab().toImage();
        const QPoint led1 = form->Leds().at(0)->mapTo(form, form->Leds().at(0)->rect().center());
        const QPoint led3 = form->Leds().at(2)->mapTo(form, form->Leds().at(2)->rect().center());
        QVERIFY(image.pixelColor(led1).red() > 200);
        QVERIFY(image.pixelColor(led3).red() < 100);

        QTest::keyPress(form, Qt::Key_1);
        QTRY_VERIFY(form->Leds().at(3)->Level() > 0.9);
        QTest::keyRelease(form, Qt::Key_1);
        // The board has a display, but this program never talks to it.
        QVERIFY(form->LcdView() && form->LcdView()->isHidden());
        QVERIFY(attached->Write("q"));
        QTRY_COMPARE(form->StateLabel()->text(), QStringLiteral("Programm beendet"));
        delete form;
        delete attached;
        TFormVirtualBoard::Host() = {};
    }

    // The display shows what the program wrote; unplugged, the program
    // learns that nobody answers.
    void dockShowsTheDisplay()
    {
        QByteArray serial;
        std::unique_ptr<IByteSource> attached;
        TFormVirtualBoard::Host().AttachSerial = [&](IByteSource* source) {
            attached.reset(source);
            QString error;
            QVERIFY(source->Open(&error));
            connect(source, &IByteSource::Received, [&](const QByteArray& bytes) { serial += bytes; });
        };
        TFormVirtualBoard* form = TFormVirtualBoard::Open(PartsProgram(Vizo, QStringLiteral("RazuzIvoze644")),
                                                          QStringLiteral("atmega644"), 16000000, PinsFile);
        QVERIFY(form);
        form->SpeedBox()->setCurrentIndex(2);
        emit form->SpeedBox()->activated(2);
        QTRY_VERIFY(form->LcdView()->isVisible());
        QTRY_VERIFY(form->LcdView()->text().startsWith(QStringLiteral("Hallo Welt")));
        QCOMPARE(form->LcdView()->text().split(QLatin1Char('\n')).value(2), QStringLiteral("   42") + QString(15, ' '));
        QTRY_VERIFY(serial.contains("LCD ok"));
        const QImage image = form->grab().toImage();
        const QPoint inside = form->LcdView()->mapTo(form, QPoint(3, form->LcdView()->height() / 2));
        QVERIFY(image.pixelColor(inside).green() > 150);

        form->LcdAttachedBox()->setChecked(false);
        serial.clear();
        form->Runner().Reset();
        QTRY_VERIFY(serial.contains("LCD fehlt"));
        delete form;
        TFormVirtualBoard::Host() = {};
    }

private:
    // The parts program of the personality for the set, built once.
    QString PartsProgram(const QString& personality, const QString& set)
    {
        const QString key = personality + set;
        if (!m_parts.contains(key)) {
            auto dir = std::make_shared<QTemporaryDir>();
            m_parts[key] = {dir, Build(*dir, personality == Vizo ? VizoParts : GbParts, personality, set)};
        }
        return m_parts[key].second;
    }

    struct TRun {
        QByteArray Serial;
        double ByteTime = 0; // between the bytes of the long line
        QStringList LcdRows;
        bool LcdUsed = false;
        double Led1OnShare = 0, Led2Share = 0, Led2Period = 0, Led3OnTime = 0;
        QList<int> MotorDuty;
        QList<bool> MotorBackwards;
        int PendingTimers = 0;
        TSimBoard::TState State = TSimBoard::TState::Running;
        double EndTime = 0;
    };

    // Runs the parts program: analog input 3 at 2.5 V, at 4 V from 0.15 s;
    // from 0.21 s each button held for 15 ms; "xyz" sent at 0.35 s.
    static TRun RunParts(const QString& elf, const QString& mcu, const TBoardDescription& description,
                         bool workarounds, bool display)
    {
        TRun run;
        if (elf.isEmpty())
            return run;
        TSimBoard board;
        board.SetWorkarounds(workarounds);
        QList<double> serialTimes, led2;
        double led3On = -1;
        board.OnSerial = [&](char c) {
            run.Serial += c;
            serialTimes << board.Time();
        };
        board.OnLed = [&](double time, int led, bool on) {
            if (led == 1 && time > 0.05)
                led2 << time;
            if (led == 2 && on)
                led3On = time;
            else if (led == 2 && led3On >= 0 && run.Led3OnTime == 0)
                run.Led3OnTime = time - led3On;
        };
        board.Load(elf, mcu, 16000000, description);
        board.SetLcdAttached(display);
        board.SetAnalog(3, 2.5);
        board.RunUntil(0.05);
        run.PendingTimers = board.PendingCycleTimers();
        board.RunUntil(0.1);
        const double on1 = board.LedOnTime(0);
        board.RunUntil(0.15);
        board.SetAnalog(3, 4.0);
        run.Led1OnShare = (board.LedOnTime(0) - on1) / 0.05;
        board.RunUntil(0.21);
        for (int i = 0; i < description.Buttons.size(); ++i) {
            board.SetButton(i, true);
            board.RunUntil(board.Time() + 0.015);
            board.SetButton(i, false);
            board.RunUntil(board.Time() + 0.015);
        }
        run.MotorDuty = {board.MotorDuty(0), board.MotorDuty(1)};
        run.MotorBackwards = {board.MotorBackwards(0), board.MotorBackwards(1)};
        board.RunUntil(0.35);
        board.SendSerial("xyz");
        // Two whole periods of the blinking LED while the program prints
        // nothing (printing holds it up).
        board.RunUntil(0.36);
        const double on2 = board.LedOnTime(1);
        board.RunUntil(0.4);
        run.Led2Share = (board.LedOnTime(1) - on2) / 0.04;
        run.State = board.RunUntil(1);
        run.EndTime = board.Time();
        run.LcdUsed = board.LcdUsed();
        run.LcdRows = board.LcdRows();
        const qsizetype line = run.Serial.indexOf("0123456789");
        if (line >= 0 && line + 40 <= serialTimes.size())
            run.ByteTime = (serialTimes.at(line + 39) - serialTimes.at(line)) / 39;
        if (led2.size() > 2)
            run.Led2Period = (led2.last() - led2.first()) / (led2.size() - 1);
        return run;
    }

    // Seconds a byte takes (10 bits) at the divider the libraries set for baud.
    static double ByteTime(int baud)
    {
        const int ubrr = (16000000 + 8 * baud) / (16 * baud) - 1;
        return 10.0 * 16 * (ubrr + 1) / 16000000;
    }

    QHash<QString, std::pair<std::shared_ptr<QTemporaryDir>, QString>> m_parts;
    QTemporaryDir m_dir;
    QString m_elf;
    TBoardDescription m_board;
};

QTEST_MAIN(TestSimulator)
#include "tst_simulator.moc"
