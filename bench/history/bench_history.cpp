// Opens the "Historie" page of a 100,000-line file that has 15 backups of
// the same size and unsaved edits in its buffer. Prints, as medians of
// several openings, the time until the page shows the comparison (lists
// filled, merged text painted) and the longest time the event loop could
// not run meanwhile. Then, as the worst case, the buffer against an empty
// revision: every line of the display marked.
#include "../common/GeneratedSource.h"
#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Core/ProjectMan.h"
#include "Editor/EditorControl.h"
#include "Editor/FrmeEditor.h"
#include "Editor/FrmeEditorHistory.h"
#include "Pages/PageMan.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

namespace {
double Median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

// source with n of its lines edited here and there.
QByteArray Edited(const QByteArray& source, int n, quint32 seed)
{
    QList<QByteArray> lines = source.split('\n');
    QRandomGenerator rng(seed);
    for (int k = 0; k < n; ++k) {
        const int at = int(rng.bounded(int(lines.size()) - 1));
        lines[at] = "    /* revision " + QByteArray::number(seed) + " */ " + lines[at];
    }
    return lines.join('\n');
}

void Write(const QString& name, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(name).absolutePath());
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
        std::exit(1);
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    qputenv("VELTORA_SETTINGS_DIR", settings.path().toUtf8());
    QApplication app(argc, argv);
    TIDEOptions options;
    TIDEServices services(settings.path(), &options, settings.path());
    SetIDEServices(&services);
    auto* group = new TProjectGroup;
    SetProjectGroup(group);

    constexpr int lines = 100000, backups = 15;
    QTemporaryDir dir;
    const QString name = QDir(dir.path()).absolutePath() + QStringLiteral("/big.c");
    const QByteArray source = MakeSource(lines);
    Write(name, source);
    for (int n = 1; n <= backups; ++n)
        Write(services.GetHistoryBase(name) + QStringLiteral(".~%1~").arg(n), Edited(source, 1000, quint32(n)));
    std::printf("file: %d lines, %lld bytes, %d backups of the same size\n", lines, (long long)source.size(),
                backups);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* host = new QWidget(&window);
    layout->addWidget(host);
    window.resize(1000, 700);
    window.show();
    auto* pm = new TPageManager(host);
    IntfRef<IFilePage> page = pm->OpenFile(name);
    TFrameEditor* frame = dynamic_cast<TFilePage*>(page->GetInstance())->Frame();
    frame->Editor()->SetText(QString::fromUtf8(Edited(source, 100, 99)));
    QCoreApplication::processEvents();
    TFrameEditorHistory* history = frame->History();

    // The gaps between the ticks of a 1 ms timer: how long the event loop
    // could not run.
    QElapsedTimer sinceTick;
    double longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });

    const int runs = 9;
    QList<double> showMs, stallMs;
    int marked = 0;
    // Runs the page's step and waits for the comparison; the figures go to
    // showMs and stallMs.
    const auto measure = [&](const std::function<void()>& step) {
        bool shown = false;
        const auto c = QObject::connect(history, &TFrameEditorHistory::ComparisonShown, [&] { shown = true; });
        ticker.start();
        sinceTick.start();
        longest = 0;
        QElapsedTimer t;
        t.start();
        step();
        while (!shown)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The first paint of the merged text.
        history->Display()->viewport()->repaint();
        showMs << t.nsecsElapsed() / 1e6;
        // Whatever the page still does afterwards counts for the stalls.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        ticker.stop();
        stallMs << longest;
        QObject::disconnect(c);
        marked = int(std::count_if(history->Marks().begin(), history->Marks().end(), [](signed char m) { return m; }));
    };
    for (int r = 0; r < runs; ++r) {
        frame->TabSetMode()->setCurrentIndex(0);
        QCoreApplication::processEvents();
        measure([&] { frame->TabSetMode()->setCurrentIndex(1); });
    }
    std::printf("display: %d lines, %d marked\n", int(history->Marks().size()), marked);
    std::printf("page shown after (median of %d): %.1f ms (max %.1f)\n", runs, Median(showMs),
                *std::max_element(showMs.begin(), showMs.end()));
    std::printf("longest stall of the user interface (median of %d): %.1f ms (max %.1f)\n", runs, Median(stallMs),
                *std::max_element(stallMs.begin(), stallMs.end()));

    Write(services.GetHistoryBase(name) + QStringLiteral(".~%1~").arg(backups + 1), QByteArray());
    history->Refresh();
    while (history->IsComparing())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QTreeWidget* left = history->ListLeft();
    showMs.clear();
    stallMs.clear();
    int allMarked = 0;
    for (int r = 0; r < 3; ++r) {
        measure([&] { left->setCurrentItem(left->topLevelItem(1)); });
        allMarked = marked;
        measure([&] { left->setCurrentItem(left->topLevelItem(0)); });
    }
    std::printf("against an empty revision: %d lines marked, shown after %.1f ms, longest stall %.1f ms\n",
                allMarked, showMs.at(4), std::max({stallMs.at(0), stallMs.at(2), stallMs.at(4)}));
    page.reset();
    pm->Release();
    group->Release();
    return 0;
}
