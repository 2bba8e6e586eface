// The line differ on two 100,000-line files with 1 % of their lines changed
// here and there, against GNU diff on the same files in the same run.
// Both sides start from the files on disk and end with the comparison
// written out: the differ's time is that of the history page's worker
// (reading both revisions, cutting them into lines, the differ, and the
// merged text with its marks). Prints the medians and, last,
// "ratio <differ / diff>".
#include "../common/GeneratedSource.h"
#include "Editor/Core/HistoryRevisions.h"
#include "Editor/Core/LineDiffer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {
double Median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

void Write(const QString& name, const QByteArray& data)
{
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
        std::exit(1);
    }
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    constexpr int lines = 100000;
    QTemporaryDir dir;
    const QString a = QDir(dir.path()).absolutePath() + QStringLiteral("/a.c");
    const QString b = QDir(dir.path()).absolutePath() + QStringLiteral("/b.c");
    const QByteArray source = MakeSource(lines);
    QList<QByteArray> changed = source.split('\n');
    // 1 % of the lines, scattered: most edited in place, some removed, some
    // new ones added.
    QRandomGenerator rng(2024);
    int edited = 0, removed = 0, added = 0;
    for (int n = 0; n < lines / 100; ++n) {
        const int at = int(rng.bounded(lines - 10));
        switch (n % 5) {
        case 0: changed.removeAt(at); ++removed; break;
        case 1: changed.insert(at, "    beep(" + QByteArray::number(n) + ");\r"); ++added; break;
        default: changed[at] = "    /* edited " + QByteArray::number(n) + " */ " + changed[at]; ++edited; break;
        }
    }
    Write(a, source);
    Write(b, changed.join('\n'));
    std::printf("files: %d lines, %lld bytes; %d lines edited, %d removed, %d added\n", lines,
                (long long)source.size(), edited, removed, added);

    const int runs = 9;
    QList<double> pageMs, readMs, differMs, diffMs;
    int records = 0, diffLines = 0, marked = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        const QByteArray textA = ReadRevisionText(a), textB = ReadRevisionText(b);
        readMs << t.nsecsElapsed() / 1e6;
        const TMergedRevisions merged = MergeRevisions(textA, textB);
        pageMs << t.nsecsElapsed() / 1e6;
        marked = int(std::count_if(merged.Marks.begin(), merged.Marks.end(), [](signed char m) { return m != 0; }));

        t.restart();
        const TLineDiffer differ(SplitTextLines(QByteArrayView(textA)), false, false, false,
                                 SplitTextLines(QByteArrayView(textB)));
        differMs << t.nsecsElapsed() / 1e6;
        records = differ.Count();

        QProcess diff;
        diff.setProgram(QStringLiteral("diff"));
        diff.setArguments({a, b});
        t.restart();
        diff.start();
        diff.waitForFinished(-1);
        const QByteArray out = diff.readAllStandardOutput();
        diffMs << t.nsecsElapsed() / 1e6;
        if (diff.exitStatus() != QProcess::NormalExit || diff.exitCode() != 1) {
            std::fprintf(stderr, "diff failed: %s\n", diff.readAllStandardError().constData());
            return 1;
        }
        diffLines = out.count('\n');
    }
    const double ours = Median(pageMs), theirs = Median(diffMs);
    std::printf("reading both revisions: %.1f ms\n", Median(readMs));
    std::printf("cutting and the differ alone: %.1f ms (%d records)\n", Median(differMs), records);
    std::printf("read, differ and merged text (median of %d): %.1f ms (%d marked lines)\n", runs, ours, marked);
    std::printf("GNU diff, process and output included (median of %d): %.1f ms (%d output lines)\n", runs, theirs,
                diffLines);
    std::printf("ratio %.2f\n", ours / theirs);
    return 0;
}
