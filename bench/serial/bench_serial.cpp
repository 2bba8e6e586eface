// The serial monitor under a fast board: a writer thread sends numbered
// lines with two values to plot through a pseudo-terminal pair, (a) at
// 11.5 kB/s (115200 Bd) and (b) at 100 kB/s (1 Mbaud worth), into the
// monitor's dock in the real main window with the plotter shown.
// Prints lines lost, the rate the writer reached, the longest gap of a 10 ms
// timer (the window's stall), the GUI thread's CPU per second at 115200 Bd,
// the memory growth once the view's bound is reached, and last `ratio`: the
// longest stall during (b) over the longest with no data.
//
//   bench_serial [seconds a] [seconds b] [--screenshot FILE.png]
//   (default 60 and 30; the window is saved after (a), once with the
//   plotter and once, FILE-text.png, with the text)

#include "../common/BenchProgram.h"
#include "../common/StallMeter.h"
#include "Main/FormMain.h"
#include "Serial/Core/SerialText.h"
#include "Serial/FrmSerialMonitor.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

double ThreadCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double RssMiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE) / 1048576.0;
}

// Sends lines at bytesPerSecond for seconds, in slices of 10 ms.
struct TWriter {
    int master;
    std::atomic<qint64> sent{0};
    std::atomic<bool> done{false};
    qint64 next = 0;
    double seconds = 0;
    void Run(double bytesPerSecond, double forSeconds)
    {
        QElapsedTimer clock;
        clock.start();
        double owed = 0;
        qint64 lastMs = 0;
        while (clock.elapsed() < forSeconds * 1000) {
            const qint64 now = clock.elapsed();
            owed += (now - lastMs) / 1000.0 * bytesPerSecond;
            lastMs = now;
            QByteArray chunk;
            while (owed > 0) {
                const QByteArray line = QByteArray("n:") + QByteArray::number(next) + " sinus:"
                                        + QByteArray::number(512 + 400 * std::sin(next / 50.0), 'f', 1) + " kosinus:"
                                        + QByteArray::number(512 + 400 * std::cos(next / 80.0), 'f', 1) + "\r\n";
                chunk += line;
                owed -= line.size();
                ++next;
            }
            for (qsizetype at = 0; at < chunk.size();) {
                const ssize_t n = ::write(master, chunk.constData() + at, chunk.size() - at);
                if (n <= 0)
                    break;
                at += n;
            }
            sent = next;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        seconds = clock.elapsed() / 1000.0;
        done = true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir settings;
    PrepareWindowBench(settings);
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const QString screenshot = TakeValueOption(args, QStringLiteral("--screenshot"));
    const double secondsA = args.size() > 0 ? std::max(1.0, args.at(0).toDouble()) : 60;
    const double secondsB = args.size() > 1 ? std::max(1.0, args.at(1).toDouble()) : 30;

    int master = -1, slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return 1;
    termios t{};
    tcgetattr(master, &t);
    cfmakeraw(&t);
    tcsetattr(master, TCSANOW, &t);

    TBenchProgram program(QStringLiteral(VELTORA_APP_DIR));
    TFormMain window;
    program.AttachWindow(window);
    ShowBenchWindow(window);
    window.ShowSerialMonitor();
    TFormSerialMonitor* monitor = window.SerialMonitor();
    monitor->PortBox()->setEditText(QString::fromLocal8Bit(name));
    monitor->BaudBox()->setCurrentIndex(TFormSerialMonitor::BaudRates().indexOf(115200));
    if (!monitor->Connect())
        return 1;
    monitor->Tabs()->setCurrentIndex(1);

    // Every line checked for its number as it arrives.
    TSerialLineSplitter splitter;
    qint64 expected = 0, lost = 0;
    QObject::connect(monitor->Source(), &IByteSource::Received, [&](const QByteArray& bytes) {
        QList<QByteArray> lines;
        splitter.Feed(bytes, lines);
        for (const QByteArray& line : lines) {
            const qint64 n = line.mid(2, line.indexOf(' ') - 2).toLongLong();
            lost += std::max<qint64>(0, n - expected);
            expected = n + 1;
        }
    });

    TTimerGapMeter gaps;
    auto wait = [](double seconds) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < seconds * 1000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    wait(1);
    gaps.Reset();
    wait(5);
    const double idleStall = gaps.Longest();

    TWriter writer{master};
    double stall[2] = {0, 0}, cpuA = 0, growth = 0, rate[2] = {0, 0};
    for (int phase = 0; phase < 2; ++phase) {
        const double bytesPerSecond = phase == 0 ? 11520 : 100000;
        const double seconds = phase == 0 ? secondsA : secondsB;
        const qint64 firstLine = writer.next;
        gaps.Reset();
        const double cpu = ThreadCpuSeconds();
        double rssAtBound = -1;
        writer.done = false;
        std::thread thread([&] { writer.Run(bytesPerSecond, seconds); });
        QElapsedTimer clock;
        clock.start();
        // Until every line sent has arrived, or ten seconds after the writer ended.
        while (!writer.done || (expected < writer.sent && clock.elapsed() < (seconds + 10) * 1000)) {
            // Waits for events as the program's own loop does.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (rssAtBound < 0 && monitor->Model().LinesReceived() > qint64(monitor->Model().Bound()) + 2000)
                rssAtBound = RssMiB();
        }
        thread.join();
        wait(0.2);
        stall[phase] = gaps.Longest();
        rate[phase] = (writer.next - firstLine) * 40.0 / writer.seconds / 1000; // about 40 bytes a line
        if (phase == 0 && !screenshot.isEmpty()) {
            window.grab().save(screenshot);
            monitor->Tabs()->setCurrentIndex(0);
            wait(0.2);
            window.grab().save(QString(screenshot).replace(QStringLiteral(".png"), QStringLiteral("-text.png")));
            monitor->Tabs()->setCurrentIndex(1);
        }
        if (phase == 0) {
            cpuA = (ThreadCpuSeconds() - cpu) / seconds * 100;
            growth = rssAtBound < 0 ? -1 : RssMiB() - rssAtBound;
        }
        std::printf("%s: %lld lines sent in %.1f s, %lld received, longest stall %.1f ms\n",
                    phase == 0 ? "(a) 115200 Bd" : "(b) 1 Mbaud", (long long)(writer.next - firstLine), writer.seconds,
                    (long long)(monitor->Model().LinesReceived()), stall[phase]);
        std::fflush(stdout);
    }
    monitor->Disconnect();
    ::close(master);
    ::close(slave);
    program.DetachWindow(window);

    std::printf("lines lost: %lld (goal 0)\n", (long long)lost);
    std::printf("longest stall with no data: %.1f ms\n", idleStall);
    std::printf("longest stall at 115200 Bd: %.1f ms, at 1 Mbaud: %.1f ms (goal <= 32 ms)\n", stall[0], stall[1]);
    std::printf("CPU of the window's thread at 115200 Bd: %.1f %% of a core (goal <= 5 %%)\n", cpuA);
    if (growth < 0)
        std::printf("memory growth: the bound was not reached at 115200 Bd (run (a) longer)\n");
    else
        std::printf("memory growth after the bound was reached: %.1f MiB (goal <= 5 MiB)\n", growth);
    std::printf("ratio %.2f\n", stall[1] / std::max(1.0, idleStall));
    return 0;
}
