// Opens a 100,000-line C file (about 4 MB) into a page and saves it with a
// history backup; prints the median times of several runs.
#include "../common/GeneratedSource.h"
#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Core/TextFiles.h"
#include "Editor/EditorControl.h"
#include "Editor/FrmeEditor.h"
#include "Pages/PageMan.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

namespace {
// Sorts the copy and takes the element at index size/2. With the 9 runs used here that is index 4,
// the true middle; with an even count it is the upper of the two middle values; an empty list
// gives 0.
double Median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets the benchmark run without a display, but a platform the caller
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings go to a temporary directory that QTemporaryDir removes on destruction, so each run
    // starts from fresh settings.
    QTemporaryDir settings;
    qputenv("VELTORA_SETTINGS_DIR", settings.path().toUtf8());
    QApplication app(argc, argv);
    TIDEOptions options;
    TIDEServices services(settings.path(), &options, settings.path());
    // The services are installed globally before any page is opened; ListHistoryBackups later
    // queries this same object.
    SetIDEServices(&services);

    QTemporaryDir dir;
    const QString name = QDir(dir.path()).absolutePath() + QStringLiteral("/big.c");
    // The generated text is kept so its size can check every save.
    const QByteArray source = MakeSource(100000);
    {
        QFile f(name);
        f.open(QIODevice::WriteOnly);
        f.write(source);
    }
    std::printf("file: %d lines, %lld bytes\n", 100000, (long long)source.size());

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* host = new QWidget(&window);
    layout->addWidget(host);
    window.resize(1000, 700);
    window.show();
    auto* pm = new TPageManager(host);

    const int runs = 9;
    QList<double> openMs, saveMs;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        // The open time covers OpenFile plus one processEvents pass, so the first highlighted
        // paint is included.
        IntfRef<IFilePage> page = pm->OpenFile(name);
        QCoreApplication::processEvents(); // first paint with highlighting
        openMs << t.nsecsElapsed() / 1e6;

        t.restart();
        // Each save writes the unchanged page back to its own path and makes a history backup
        // every time.
        page->SaveToFile(name);
        saveMs << t.nsecsElapsed() / 1e6;

        // Only the byte size is compared, not the contents.
        if (QFileInfo(name).size() != source.size())
            std::printf("saved size differs!\n");
        page->DoCloseFile();
        // Dropping the reference and flushing DeferredDelete destroys objects queued with
        // deleteLater now, so pages do not pile up across the runs.
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The backup count is taken once, after all the saves.
    const int backups = ListHistoryBackups(&services, name).size();
    std::printf("open into a page (median of %d): %.1f ms\n", runs, Median(openMs));
    std::printf("save with history backup (median of %d): %.1f ms\n", runs, Median(saveMs));
    std::printf("backups present after %d saves: %d\n", runs, backups);
    pm->Release();
    return 0;
}
