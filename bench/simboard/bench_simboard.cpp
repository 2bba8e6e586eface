// The virtual board's speed: simulated megacycles per wall second for a busy
// loop and for a typical program (board object with its 1 ms tick, an
// analog input, serial output, the text display and LEDs every 100 ms) on
// each controller,
// flat out; the real-time pacing error over some seconds; the longest stall
// of the window's thread and the CPU while the dock runs the typical
// program in real time; last `ratio`: wall seconds per simulated second of
// the typical program, flat out, on the slowest controller.
//
//   bench_simboard [seconds] [--screenshot FILE.png]   (default 10)

#include "../common/BenchProgram.h"
#include "../common/StallMeter.h"
#include "Main/FormMain.h"
#include "Simulator/Core/BoardDescription.h"
#include "Simulator/Core/SimBoard.h"
#include "Simulator/Core/SimulationRunner.h"
#include "Simulator/FrmVirtualBoard.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QSlider>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Written as the Personality attribute of the generated project group by Build; each Cores row
// names either this id or GbGuid.
const char* const VizoGuid = "{1849B4EC-6ADB-41FD-85CB-E66D7A66D7A4}";
const char* const GbGuid = "{2741B991-3837-4E7C-BE63-F4EE85938832}";

// Busy loop: the volatile counter forces a real load and store on every pass, so the simulator
// runs plain instructions and the program never waits.
const QByteArray VizoBusy = "#include <vizoRazuzIvoze.h>\nRazuzIvoze bobby;\nvolatile unsigned long n;\n"
                            "int main()\n{\n  for (;;)\n    ++n;\n}\n";
// Each pass reads analog input 1, prints it on the serial port and on the display, turns one LED
// on and the LED two places further off (i = 0: LED 1 on, LED 3 off; i = 1: LED 2 on, LED 4 off),
// then waits 100 ms.
const QByteArray VizoTypical = "#include <vizoRazuzIvoze.h>\n#include <vizoTimer.h>\n#include <vizoLCD.h>\n"
                               "RazuzIvoze bobby;\nLCD lcd;\n"
                               "int main()\n{\n  for (unsigned i = 0;; ++i) {\n"
                               "    const uint16_t value = bobby.AnalogValue(1);\n"
                               "    bobby.SerialPrintln(value);\n    lcd.SetCursor(0, 0);\n    lcd.Print(\"A1 \");\n"
                               "    lcd.Print(value);\n"
                               "    bobby.SetLed(1 + i % 4, true);\n    bobby.SetLed(1 + (i + 2) % 4, false);\n"
                               "    Wait(100);\n  }\n}\n";
// The same busy loop, built against the DuriVedov3 header and its Board object.
const QByteArray GbBusy = "#include \"DuriVedov3.h\"\nBoard board;\nvolatile unsigned long n;\n"
                          "int main()\n{\n  for (;;)\n    ++n;\n}\n";
// The DuriVedov variant of the typical program prints the analog value as a line and waits with
// gbWait.
const QByteArray GbTypical = "#include \"DuriVedov3.h\"\n#include \"gbTimer.h\"\nBoard board;\n"
                             "int main()\n{\n  for (unsigned i = 0;; ++i) {\n    board.PrintLine(board.Analog(1));\n"
                             "    board.Led(1 + i % 4, true);\n    board.Led(1 + (i + 2) % 4, false);\n"
                             "    gbWait(100);\n  }\n}\n";

// One controller to measure: personality and set go into the project file, mcu and pins go to the
// simulator, and busy and typical are the two sources that are built for it.
struct TCore {
    const char* personality;
    const char* set;
    const char* mcu;
    const char* pins; // below the sample installation
    // These references bind to the program texts defined above at namespace scope, so they stay
    // valid for the whole run.
    const QByteArray& busy;
    const QByteArray& typical;
};
// The DuriVedov boards have no text display; their typical program leaves it out.
const TCore Cores[] = {
    {VizoGuid, "RazuzIvoze", "atmega32", "vizo/vizolib/src/vizoPins40.cc", VizoBusy, VizoTypical},
    {VizoGuid, "RazuzIvoze644", "atmega644", "vizo/vizolib/src/vizoPins40.cc", VizoBusy, VizoTypical},
    {VizoGuid, "RazuzIvoze128", "atmega128", "vizo/vizolib/src/vizoPins64.cc", VizoBusy, VizoTypical},
    {GbGuid, "DuriVedov3 ATmega1284P", "atmega1284p", "DuriVedov3/lib/src/gb3Pins40.cc", GbBusy, GbTypical},
};

// Builds program for the board set and answers the ELF file.
QString Build(const QString& dir, const TCore& core, const QByteArray& program)
{
    // Every call gets its own directory, so the busy and typical builds of each controller never
    // overwrite each other's obj folder.
    QDir().mkpath(dir);
    QFile tpr(dir + QStringLiteral("/klasse.tpr"));
    tpr.open(QIODevice::WriteOnly);
    // QString::arg with two arguments fills the lowest placeholder first: %1 becomes the set (the
    // Controller option) and %2 the personality id.
    tpr.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ProjectGroup "
                             "xmlns=\"http://www.tamberlo.de/xml/projectgroup\" ActiveProject=\"robot\"><Projects>"
                             "<Project Name=\"robot\" Personality=\"%2\"><Files>"
                             "<File Name=\"robot.cc\"/></Files><Options><Option Name=\"ObjOutDir\">obj</Option>"
                             "<Option Name=\"BinOutDir\">bin</Option><Option Name=\"Controller\">%1</Option>"
                             "</Options></Project></Projects></ProjectGroup>\n")
                  .arg(QLatin1String(core.set), QLatin1String(core.personality))
                  .toUtf8());
    tpr.close();
    QFile cc(dir + QStringLiteral("/robot.cc"));
    cc.open(QIODevice::WriteOnly);
    cc.write(program);
    cc.close();
    QProcess veltora;
    veltora.setWorkingDirectory(dir);
    // The compiler executable and the sample installation are compile-time paths; it runs in dir
    // so that klasse.tpr and robot.cc are found relative to it.
    veltora.start(QStringLiteral(VELTORA_EXE), {QStringLiteral("--compile"), QStringLiteral("klasse.tpr")});
    // Waits up to 120 s for one build.
    veltora.waitForFinished(120000);
    // A nonzero exit only prints the compiler's standard output; the ELF path is returned either
    // way.
    if (veltora.exitCode() != 0)
        std::fprintf(stderr, "%s\n", veltora.readAll().constData());
    // The ObjOutDir option "obj" in the project file puts the ELF here.
    return dir + QStringLiteral("/obj/robot.elf");
}

// Simulated megacycles per wall second over one simulated second, flat out.
double Megacycles(const QString& elf, const TCore& core, double* wallPerSecond = nullptr)
{
    // A fresh board for each measurement, so every run starts at simulated time 0.
    TSimBoard board;
    // The clock of 16 MHz passed here is the factor 16 in the result below.
    board.Load(elf, QLatin1String(core.mcu), 16000000,
               ReadBoardPins(QStringLiteral(VELTORA_ROOT "/") + QLatin1String(core.pins)));
    QElapsedTimer clock;
    clock.start();
    // Runs one simulated second as fast as the host allows, with no real-time pacing.
    board.RunUntil(1.0);
    const double wall = clock.nsecsElapsed() / 1e9;
    // Wall seconds per simulated second; board.Time() is used rather than 1.0 because the run may
    // stop a little past the target.
    if (wallPerSecond)
        *wallPerSecond = wall / board.Time();
    // Simulated seconds times 16 gives simulated megacycles, divided by wall seconds: one
    // simulated second in 0.5 s of wall time gives 32 Mcycles/s.
    return board.Time() * 16 / wall;
}

// User plus system CPU time of this whole process, in seconds.
double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Whole seconds and microseconds are summed apart: 1 s 200000 µs user plus 0 s 300000 µs
    // system gives 1.5.
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    // Declared first, so the settings directory is destroyed only after the application and its
    // windows.
    QTemporaryDir settings;
    PrepareWindowBench(settings);
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const QString screenshot = TakeValueOption(args, QStringLiteral("--screenshot"));
    const double seconds = args.isEmpty() ? 10 : std::max(1.0, args.first().toDouble());

    QTemporaryDir dir;
    // Largest wall-per-simulated-second ratio of the typical program over all controllers, printed
    // as the final ratio.
    double slowest = 0;
    // Keeps the typical ELF of the first row (atmega32), which the dock runs below.
    QString typicalElf;
    for (const TCore& core : Cores) {
        const QString busy = Build(dir.filePath(QStringLiteral("busy-%1").arg(QLatin1String(core.mcu))), core, core.busy);
        const QString typical =
            Build(dir.filePath(QStringLiteral("typical-%1").arg(QLatin1String(core.mcu))), core, core.typical);
        if (typicalElf.isEmpty())
            typicalElf = typical;
        double wallPerSecond = 0;
        // Only the typical program's ratio counts for slowest; the busy rate is printed only.
        const double busyRate = Megacycles(busy, core);
        const double typicalRate = Megacycles(typical, core, &wallPerSecond);
        slowest = std::max(slowest, wallPerSecond);
        std::printf("%-10s busy loop %6.1f Mcycles/s, typical program %6.1f Mcycles/s (%.2f wall s per simulated s)\n",
                    core.mcu, busyRate, typicalRate, wallPerSecond);
        std::fflush(stdout);
    }

    // The typical program in the dock of the real window, in real time.
    TBenchProgram program(QStringLiteral(VELTORA_APP_DIR));
    TFormMain window;
    program.AttachWindow(window);
    ShowBenchWindow(window);
    // Controller, clock and pin file must match the first Cores row, whose build typicalElf is.
    TFormVirtualBoard* board = TFormVirtualBoard::Open(typicalElf, QStringLiteral("atmega32"), 16000000,
                                                       QStringLiteral(VELTORA_ROOT "/vizo/vizolib/src/vizoPins40.cc"));
    board->Sliders().at(1)->setValue(3300);
    TTimerGapMeter meter;
    QElapsedTimer clock;
    clock.start();
    // CPU time at the start; the difference after the loop gives the share.
    const double cpu = CpuSeconds();
    meter.Reset();
    // WaitForMoreEvents blocks until an event arrives, so the loop itself does not spin and does
    // not add to the CPU share.
    while (clock.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double wall = clock.nsecsElapsed() / 1e9;
    // Simulated time reached in the dock, compared with wall time for the pacing error: 10.05 s
    // simulated over 10.0 s wall is +0.5 %.
    const double simulated = board->Runner().Snapshot().Time;
    // Percent of one core; above 100 when several threads of the process are busy.
    const double cpuShare = (CpuSeconds() - cpu) / wall * 100;
    const double stallRealTime = meter.Longest();
    // The screenshot shows the window after the real-time run, before the speed is changed.
    if (!screenshot.isEmpty())
        window.grab().save(screenshot);

    // Flat out in the dock: the window must still answer.
    board->SpeedBox()->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so it is
    // emitted by hand to reach the handler that switches the speed.
    emit board->SpeedBox()->activated(2);
    meter.Reset();
    clock.restart();
    // A fixed 3 s flat out, regardless of the seconds argument.
    while (clock.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double stallFlatOut = meter.Longest();
    // The runner is stopped before the window is detached.
    board->Runner().Stop();
    program.DetachWindow(window);

    std::printf("real time over %.1f s: %.3f s simulated, pacing error %.2f %% (goal within 1 %%)\n", wall, simulated,
                (simulated - wall) / wall * 100);
    std::printf("CPU in real time: %.1f %% of a core (goal <= 100 %%)\n", cpuShare);
    std::printf("longest stall of the window: %.1f ms in real time, %.1f ms flat out (goal <= 32 ms)\n",
                stallRealTime, stallFlatOut);
    // Kept as the last line of output.
    std::printf("ratio %.3f\n", slowest);
    return 0;
}
