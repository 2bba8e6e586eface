// Opening a vizo group of 40 source files (200 lines each) in the real main
// window, as a start that reopens the last group does: prints the longest
// stretch the window could not answer (the event loop did not turn) from
// the call until every page's tab is there and the front page shows its
// text, the total time, and the time to bring each other page to the
// front. Median over several runs: bench_groupopen [runs] [files] [nqc]
// ("nqc": a class of that many NQC projects of one file each instead).
#include "../common/BenchProgram.h"
#include "../common/GeneratedSource.h"
#include "../common/StallMeter.h"
#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Core/Personalities.h"
#include "Core/ProjectMan.h"
#include "Core/Prompt.h"
#include "Editor/FrmeEditor.h"
#include "Main/FormMain.h"
#include "Main/PersonalityFactories.h"
#include "Pages/PageMan.h"
#include "Personalities/vizo/Core/VizoPersonality.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>

namespace {

double Median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

// A class as a teacher collects it: one NQC project per pupil, each of one file.
QString WriteNqcGroup(const QString& dir, int projects)
{
    QString list;
    for (int i = 0; i < projects; ++i) {
        const QString name = QStringLiteral("schueler%1").arg(i);
        QFile f(dir + QLatin1Char('/') + name + QStringLiteral(".nqc"));
        if (!f.open(QIODevice::WriteOnly))
            std::exit(1);
        f.write("task main()\n{\n  OnFwd(OUT_A);\n  Wait(100);\n}\n");
        list += QStringLiteral("<Project Name=\"%1\" Personality=\"{F7331E15-2132-401C-AD09-12AC34101611}\">"
                               "<Files><File Name=\"%1.nqc\"/></Files></Project>")
                    .arg(name);
    }
    const QString tpr = dir + QStringLiteral("/klasse.tpr");
    QFile g(tpr);
    if (!g.open(QIODevice::WriteOnly))
        std::exit(1);
    g.write(QStringLiteral("<ProjectGroup xmlns=\"http://www.tamberlo.de/xml/projectgroup\"><Projects>%1</Projects>"
                           "</ProjectGroup>")
                .arg(list)
                .toUtf8());
    return tpr;
}

QString WriteGroup(const QString& dir, int files)
{
    QString fileList;
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("modul%1.cc").arg(i);
        QFile f(dir + QLatin1Char('/') + name);
        if (!f.open(QIODevice::WriteOnly))
            std::exit(1);
        f.write(MakeSource(200));
        fileList += QStringLiteral("<File Name=\"%1\"/>").arg(name);
    }
    const QString tpr = dir + QStringLiteral("/klasse.tpr");
    QFile g(tpr);
    if (!g.open(QIODevice::WriteOnly))
        std::exit(1);
    g.write(QStringLiteral("<ProjectGroup xmlns=\"http://www.tamberlo.de/xml/projectgroup\" ActiveProject=\"robot\">"
                           "<Projects><Project Name=\"robot\" Personality=\"%1\"><Files>%2</Files></Project>"
                           "</Projects></ProjectGroup>")
                .arg(TPersonalityvizo::Id(), fileList)
                .toUtf8());
    return tpr;
}

struct TRun {
    double longest = 0, total = 0, perSwitch = 0;
    int pages = 0;
};

TRun OpenOnce(const QString& tpr)
{
    TRun run;
    TBenchProgram program(QStringLiteral(VELTORA_APP_DIR));
    {
        TFormMain window;
        program.AttachWindow(window);
        ShowBenchWindow(window);
        QTest::qWait(50);

        TStallMeter meter;
        QElapsedTimer total;
        total.start();
        meter.Reset();
        window.OpenProjectGroup(tpr);
        meter.Turn();
        // Until the front page shows its text.
        auto* front = dynamic_cast<TFilePage*>(window.PageManager()->GetActivePage());
        while (!front || !front->Frame() || front->Frame()->GetLines().size() < 3) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            front = dynamic_cast<TFilePage*>(window.PageManager()->GetActivePage());
        }
        QCoreApplication::processEvents();
        meter.Turn();
        run.total = total.nsecsElapsed() / 1e6;
        run.longest = meter.Longest();
        run.pages = window.PageManager()->GetPageCount();

        // Each other page brought to the front once.
        QElapsedTimer switching;
        switching.start();
        for (int i = 0; i < run.pages; ++i) {
            window.PageManager()->SetActivePage(window.PageManager()->GetPage(i));
            QCoreApplication::processEvents();
        }
        run.perSwitch = switching.nsecsElapsed() / 1e6 / std::max(1, run.pages);
        program.DetachWindow(window);
    }
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir settings;
    PrepareWindowBench(settings);
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const int files = argc > 2 ? std::max(1, atoi(argv[2])) : 40;
    // "nqc": a group of that many NQC projects of one file each.
    const bool nqc = argc > 3 && QByteArray(argv[3]) == "nqc";
    QTemporaryDir dir;
    const QString tpr = nqc ? WriteNqcGroup(dir.path(), files) : WriteGroup(dir.path(), files);
    OpenOnce(tpr); // warm-up
    QList<double> longest, total, perSwitch;
    int pages = 0;
    for (int i = 0; i < runs; ++i) {
        const TRun r = OpenOnce(tpr);
        longest << r.longest;
        total << r.total;
        perSwitch << r.perSwitch;
        pages = r.pages;
    }
    std::printf("group of %d %s (%d pages): longest stall %.1f ms, until the front page shows %.1f ms, "
                "bringing a page to the front %.2f ms (medians of %d runs)\n",
                files, nqc ? "NQC projects" : "files", pages, Median(longest), Median(total), Median(perSwitch), runs);
    return 0;
}
