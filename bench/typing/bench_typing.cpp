// Typing into a large file: 200 real key events (characters, Enter, a
// brace block) at the end of files of 1,000 and 100,000 lines, sent to the
// editor control inside the real main window so that the action-update
// rules, the editing rules and the painting all run. Prints the median and
// worst time per key (key event until the event queue is empty) and, last,
// the ratio of the medians.
// Both files are open in one window and typed into in turns, 20 keys at a
// time, so that the load of a shared machine falls on both alike; an
// untimed round first warms up the process.
// Other file sizes: bench_typing <lines>... (the ratio compares the last
// with the first).
#include "../common/BenchProgram.h"
#include "../common/GeneratedSource.h"
#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Core/Personalities.h"
#include "Core/ProjectMan.h"
#include "Core/Prompt.h"
#include "Core/Startup.h"
#include "Editor/EditorControl.h"
#include "Editor/FrmeEditor.h"
#include "Main/FormMain.h"
#include "Main/PersonalityFactories.h"
#include "Pages/PageMan.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>

namespace {

struct TKey {
    int key;
    QChar text;
};

// What a pupil types: a brace block (the closing brace comes by itself, the
// caret leaves the block with Down and End), statements, Enter.
QList<TKey> KeysToType(int count)
{
    const QString pattern = QStringLiteral("task_%1 {\n\tsum = sum + %1;\n\tx = sum * 2;\v\n");
    QList<TKey> keys;
    for (int block = 0; keys.size() < count; ++block) {
        for (QChar c : pattern.arg(block)) {
            if (c == QLatin1Char('\n'))
                keys.append({Qt::Key_Return, QChar()});
            else if (c == QLatin1Char('\t'))
                continue; // indentation comes with Enter
            else if (c == QLatin1Char('\v')) {
                keys.append({Qt::Key_Down, QChar()});
                keys.append({Qt::Key_End, QChar()});
            } else
                keys.append({0, c});
        }
    }
    keys.resize(count);
    return keys;
}

void RunEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

class TPaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

struct TResult {
    QList<double> times; // per key, ms
    int paints = 0;
};

// Opens the files in a main window of their own and types keyCount keys at
// the end of each, blockSize keys at a time, taking the files in turns.
QList<TResult> TypeInto(const QStringList& fileNames, int keyCount, int blockSize)
{
    TBenchProgram program(QStringLiteral(VELTORA_APP_DIR));

    QList<TResult> results(fileNames.size());
    {
        TFormMain window;
        program.AttachWindow(window);
        ShowBenchWindow(window);
        window.FormShow(QStringList{QStringLiteral("veltora")} + fileNames);
        RunEvents();

        QList<TFilePage*> pages;
        for (const QString& name : fileNames) {
            auto* page = dynamic_cast<TFilePage*>(window.PageManager()->FindFile(name).get());
            if (!page) {
                std::fprintf(stderr, "%s not opened\n", qPrintable(name));
                std::exit(1);
            }
            pages << page;
        }
        auto activate = [&](TFilePage* page) {
            window.PageManager()->SetActivePage(page);
            page->Frame()->Editor()->setFocus();
            RunEvents();
        };
        for (TFilePage* page : pages) {
            activate(page);
            QTest::keyClick(page->Frame()->Editor(), Qt::Key_End, Qt::ControlModifier);
            RunEvents();
        }
        QTest::qWait(50);
        RunEvents();

        const QList<TKey> keys = KeysToType(keyCount);
        for (int from = 0; from < keys.size(); from += blockSize) {
            for (int i = 0; i < pages.size(); ++i) {
                activate(pages.at(i));
                TEditorControl* ed = pages.at(i)->Frame()->Editor();
                TPaintCounter counter;
                ed->viewport()->installEventFilter(&counter);
                for (const TKey& k : keys.mid(from, blockSize)) {
                    QElapsedTimer t;
                    t.start();
                    if (k.key)
                        QTest::keyClick(ed, Qt::Key(k.key));
                    else
                        QTest::keyClick(ed, k.text.toLatin1());
                    RunEvents();
                    results[i].times << t.nsecsElapsed() / 1e6;
                }
                ed->viewport()->removeEventFilter(&counter);
                results[i].paints += counter.paints;
            }
        }

        for (TFilePage* page : pages)
            page->Frame()->Editor()->SetModified(false);
        program.DetachWindow(window);
    }
    return results;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir settings;
    PrepareWindowBench(settings);
    QApplication app(argc, argv);
    const int keyCount = 200;
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        if (const int n = atoi(argv[i]); n > 0)
            sizes << n;
    if (sizes.isEmpty())
        sizes = {1000, 100000};

    QTemporaryDir dir;
    auto write = [&dir](int lines) {
        const QString name = QDir(dir.path()).absoluteFilePath(QStringLiteral("typed_%1.c").arg(lines));
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly) || f.write(MakeSource(lines)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            std::exit(1);
        }
        return name;
    };
    TypeInto({write(100)}, 50, 50);
    QStringList names;
    for (int lines : sizes)
        names << write(lines);
    const QList<TResult> results = TypeInto(names, keyCount, 20);
    QList<double> medians;
    for (int i = 0; i < sizes.size(); ++i) {
        QList<double> t = results.at(i).times;
        double total = 0;
        for (double v : t)
            total += v;
        std::sort(t.begin(), t.end());
        std::printf("%6d lines: %d keys in %.0f ms, median %.2f ms per key, worst %.2f ms (%d paints)\n",
                    sizes.at(i), keyCount, total, t.at(t.size() / 2), t.last(), results.at(i).paints);
        medians << t.at(t.size() / 2);
    }
    if (medians.size() > 1)
        std::printf("ratio %.2f\n", medians.last() / qMax(0.001, medians.first()));
    return 0;
}
