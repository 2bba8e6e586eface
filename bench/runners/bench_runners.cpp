// Throughput of the two tool runners against a bare QProcess::readAll loop
// on the same child, and their cost on long output without line ends.
//
//   bench_runners [runs] [short|long|exec|capture]
//
// Prints the median of several runs.

#include "Process/CapExec.h"
#include "Process/CaptureProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The child's path is fixed at build time by BENCH_CHILD.
const QString Child = QStringLiteral(BENCH_CHILD);

// For an even count this takes the upper of the two middle values, e.g. index 2 of four.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Seconds of the median run; check receives what one run delivered.
double Measure(int runs, const std::function<qint64()>& run, qint64 expected, const char* what)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        // The timed span covers starting the child, reading all its output and its end.
        const qint64 got = run();
        times.push_back(double(t.nsecsElapsed()) / 1e9);
        if (got != expected) {
            std::fprintf(stderr, "%s: got %lld bytes, expected %lld\n", what, (long long)got, (long long)expected);
            std::exit(1);
        }
    }
    return Median(times);
}

qint64 Bare(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(Child, args);
    p.waitForStarted(-1);
    qint64 total = 0;
    // waitForReadyRead returns false once the child has ended, and the readAll after the loop
    // takes what was left in the buffer.
    while (p.waitForReadyRead(-1))
        total += p.readAll().size();
    total += p.readAll().size();
    p.waitForFinished(-1);
    return total;
}

// Bytes of text delivered (line ends are not part of lines, so count them as one each).
qint64 Console(const QStringList& args, bool countEnds)
{
    qint64 total = 0;
    ExecuteCaptured(Child, args, QString(), false, QString(), false, nullptr,
                    [&](const QString& line, bool&) { total += line.size() + (countEnds ? 1 : 0); });
    return total;
}

qint64 Capture(const QStringList& args, bool countEnds)
{
    qint64 total = 0;
    TCaptureCmd cmd;
    cmd.OnStdOut = [&](TCaptureCmd*, const QString& line) { total += line.size() + (countEnds ? 1 : 0); };
    cmd.StartCmd(Child, args, QString());
    // WaitFor blocks until the command has ended, so total is complete when returned.
    cmd.WaitFor();
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    const QByteArray part = argc > 2 ? QByteArray(argv[2]) : QByteArray();

    // These modes only run one runner repeatedly, with no timing and no byte check.
    if (part == "exec" || part == "capture") { // for profiling one runner alone
        const QStringList args{QStringLiteral("lines"), QStringLiteral("50000000"), QStringLiteral("50")};
        for (int i = 0; i < runs; ++i)
            part == "exec" ? Console(args, true) : Capture(args, true);
        return 0;
    }
    if (part != "long") {
        // A multiple of the 50-byte line length, so the child's last line is complete and the
        // counted bytes can equal this total.
        const qint64 bytes = 50'000'000;
        const QStringList shortLines{QStringLiteral("lines"), QString::number(bytes), QStringLiteral("50")};
        std::printf("Short lines: %lld bytes in lines of 50 bytes, median of %d interleaved runs\n",
                    (long long)bytes, runs);
        // Interleaved, so that load from elsewhere on the machine hits all three alike.
        std::vector<double> bare, console, capture;
        for (int i = 0; i < runs; ++i) {
            // Measure with one run returns that run's time, so the three runners alternate within
            // each loop pass.
            bare.push_back(Measure(1, [&] { return Bare(shortLines); }, bytes, "bare"));
            console.push_back(Measure(1, [&] { return Console(shortLines, true); }, bytes, "ExecuteCaptured"));
            capture.push_back(Measure(1, [&] { return Capture(shortLines, true); }, bytes, "TCaptureCmd"));
        }
        // The best run is the least disturbed by other load; both are shown.
        const auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
        // Ratios are bare time over runner time: bare 0.5 s and runner 1.0 s give 0.50, so below 1
        // means slower than the bare loop.
        const double b = Median(bare), bb = best(bare);
        std::printf("  %-26s %9s %10s %7s   %9s %10s %7s\n", "", "median", "MB/s", "ratio", "best", "MB/s", "ratio");
        const auto row = [&](const char* name, const std::vector<double>& v) {
            const double m = Median(v), mb = best(v);
            // MB/s is bytes over seconds over 1e6: 50,000,000 bytes in 0.5 s give 100.0.
            std::printf("  %-26s %7.3f s %10.1f %7.2f   %7.3f s %10.1f %7.2f\n", name, m, bytes / m / 1e6, b / m,
                        mb, bytes / mb / 1e6, bb / mb);
        };
        row("QProcess::readAll loop", bare);
        row("ExecuteCaptured", console);
        row("TCaptureCmd", capture);
    }
    // With no part given, both tables are printed.
    if (part == "short")
        return 0;

    std::printf("\nOne line without line end, median of %d runs (time per MB should stay flat)\n", runs);
    std::printf("  %-10s %12s %12s %12s\n", "size", "bare ms/MB", "Exec ms/MB", "Capture ms/MB");
    double firstExec = 0, firstCapture = 0, lastExec = 0, lastCapture = 0;
    for (const qint64 mb : {8, 16, 32, 64}) {
        const qint64 n = mb * 1'000'000;
        const QStringList args{QStringLiteral("noeol"), QString::number(n)};
        // Seconds of the median run turned into ms per MB: 0.4 s for 8 MB gives 50 ms/MB.
        const double b = Measure(runs, [&] { return Bare(args); }, n, "bare") * 1000 / double(mb);
        const double e = Measure(runs, [&] { return Console(args, false); }, n, "ExecuteCaptured") * 1000 / double(mb);
        const double c = Measure(runs, [&] { return Capture(args, false); }, n, "TCaptureCmd") * 1000 / double(mb);
        std::printf("  %4lld MB    %12.2f %12.2f %12.2f\n", (long long)mb, b, e, c);
        if (mb == 8) {
            firstExec = e;
            firstCapture = c;
        }
        lastExec = e;
        lastCapture = c;
    }
    // Flat cost per MB gives about 1x; if the cost of one MB grew with the line's length, going
    // from 8 to 64 MB would give 64 / 8 = 8x.
    std::printf("  growth of time per MB from 8 to 64 MB: ExecuteCaptured %.2fx, TCaptureCmd %.2fx "
                "(quadratic would be 8x)\n", lastExec / firstExec, lastCapture / firstCapture);
    return 0;
}
