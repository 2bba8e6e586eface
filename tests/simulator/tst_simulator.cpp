// The virtual board on its thread and in its dock: LED brightness from the
// share of on-time, buttons, serial output and input, pause and reset, the
// end states. The programs are built by "veltora --compile" with the real
// tool chain and the sample installation's vizo library.
#include "Serial/Core/ByteSource.h"
#include "Simulator/Core/BoardDescription.h"
#include "Simulator/Core/SimulationRunner.h"
#include "Simulator/FrmVirtualBoard.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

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

    // Each controller of the board sets runs the libraries: a LED on, a
    // held button read, serial output.
    void everyController_data()
    {
        QTest::addColumn<QString>("personality");
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("mcu");
        QTest::addColumn<QString>("pins");
        const QString vizo = QStringLiteral(VELTORA_ROOT "/vizo/vizolib/src/");
        const QString gb3 = QStringLiteral(VELTORA_ROOT "/DuriVedov3/lib/src/");
        QTest::newRow("vizo atmega32") << Vizo << "RazuzIvoze" << "atmega32" << vizo + "vizoPins40.cc";
        QTest::newRow("vizo atmega644") << Vizo << "RazuzIvoze644" << "atmega644" << vizo + "vizoPins40.cc";
        QTest::newRow("vizo atmega128") << Vizo << "RazuzIvoze128" << "atmega128" << vizo + "vizoPins64.cc";
        QTest::newRow("DuriVedov 3 atmega128") << DuriVedov3 << "DuriVedov3" << "atmega128" << gb3 + "gb3Pins64.cc";
        QTest::newRow("DuriVedov 3 atmega1284p")
            << DuriVedov3 << "DuriVedov3 ATmega1284P" << "atmega1284p" << gb3 + "gb3Pins40.cc";
    }
    void everyController()
    {
        QFETCH(QString, personality);
        QFETCH(QString, set);
        QFETCH(QString, mcu);
        QFETCH(QString, pins);
        const QByteArray source = personality == Vizo
            ? QByteArray("#include <vizoRazuzIvoze.h>\n#include <vizoTimer.h>\nRazuzIvoze bobby;\nint main()\n{\n"
                         "  bobby.SerialPrintln(\"los\");\n  for (;;) {\n    bobby.SetLed(1, true);\n"
                         "    bobby.SetLed(3, bobby.ButtonPressed(1));\n    Wait(5);\n  }\n}\n")
            : QByteArray("#include \"DuriVedov3.h\"\n#include \"gbTimer.h\"\nBoard board;\nint main()\n{\n"
                         "  board.PrintLine(\"los\");\n  for (;;) {\n    board.Led(1, true);\n"
                         "    board.Led(3, board.Button(1));\n    gbWait(5);\n  }\n}\n");
        QTemporaryDir dir;
        const QString elf = Build(dir, source, personality, set);
        QVERIFY2(QFileInfo::exists(elf), "the program was not built");
        TSimBoard board;
        QByteArray serial;
        board.OnSerial = [&serial](char c) { serial += c; };
        board.Load(elf, mcu, 16000000, ReadBoardPins(pins));
        QCOMPARE(int(board.RunUntil(0.1)), int(TSimBoard::TState::Running));
        QCOMPARE(serial, QByteArray("los\r\n"));
        QVERIFY(board.Led(0));
        QVERIFY(!board.Led(2));
        board.SetButton(0, true);
        board.RunUntil(0.2);
        QVERIFY(board.Led(2));
        board.SetButton(0, false);
        board.RunUntil(0.3);
        QVERIFY(!board.Led(2));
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
        QVERIFY(attached->Write("q"));
        QTRY_COMPARE(form->StateLabel()->text(), QStringLiteral("Programm beendet"));
        delete form;
        delete attached;
        TFormVirtualBoard::Host() = {};
    }

private:
    QTemporaryDir m_dir;
    QString m_elf;
    TBoardDescription m_board;
};

QTEST_MAIN(TestSimulator)
#include "tst_simulator.moc"
