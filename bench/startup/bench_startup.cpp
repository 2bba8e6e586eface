// Start-up of the IDE on the sample installation: time from starting the
// process to its first shown main window, and the resident memory then.
// Offscreen, median of several starts.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The default of 9 starts is odd, so the middle element is a true median.
    const int runs = argc > 1 ? atoi(argv[1]) : 9;
    // One settings directory for all starts, so every start after the first finds what earlier
    // starts left there.
    QTemporaryDir settings;
    QList<double> times;
    QList<double> rss;
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VELTORA_BENCH_STARTUP"), QStringLiteral("1"));
        env.insert(QStringLiteral("VELTORA_SETTINGS_DIR"), settings.path());
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral(VELTORA_PROGRAM), {});
        QByteArray out;
        // Reads until a whole line has arrived or no output comes for 10 s; the time is taken as
        // soon as the line is in, so it includes process creation.
        while (!out.contains('\n') && p.waitForReadyRead(10000))
            out += p.readAllStandardOutput();
        const double ms = t.nsecsElapsed() / 1e6;
        // The started process is expected to end by itself; up to 10 s is allowed for that.
        p.waitForFinished(10000);
        const QByteArray line = out.trimmed();
        if (!line.startsWith("shown")) {
            fprintf(stderr, "run %d: no window reported (%s)\n", i, line.constData());
            return 1;
        }
        times << ms;
        // The number after "rss=" up to the next space, divided by 1024 and printed as MB: "shown
        // rss=51200" gives 50.0.
        rss << line.mid(line.indexOf("rss=") + 4).split(' ').first().toDouble() / 1024.0;
    }
    // Times and memory are sorted apart, so the two medians may come from different starts.
    std::sort(times.begin(), times.end());
    std::sort(rss.begin(), rss.end());
    printf("start-up to first shown window: median %.1f ms (min %.1f, max %.1f) over %d starts\n",
           times.at(times.size() / 2), times.first(), times.last(), runs);
    printf("resident memory after start-up: median %.1f MB\n", rss.at(rss.size() / 2));
    return 0;
}
