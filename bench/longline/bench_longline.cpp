// A file that is one line of several megabytes (a generated data table, a
// minified source): the time from opening it in the real main window until
// it is painted, and the time per key typed in the middle and at the end of
// that line (key event until the event queue is empty).
// bench_longline [megabytes] [umlauts] (default 5; with "umlauts" every
// sixteenth entry carries a comment with a non-ASCII letter).
#include "../common/BenchProgram.h"
#include "Editor/EditorControl.h"
#include "Editor/FrmeEditor.h"
#include "Main/FormMain.h"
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

void RunEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

QByteArray OneLineTable(qint64 bytes, bool umlauts)
{
    QByteArray text = "const unsigned char image[] = {";
    text.reserve(bytes + 64);
    for (int i = 0; text.size() < bytes; ++i) {
        text += "0x" + QByteArray::number((i * 37) & 0xff, 16).rightJustified(2, '0') + ", ";
        if (umlauts && i % 16 == 0)
            text += "/* H\xc3\xb6he */ ";
    }
    text += "};\n";
    return text;
}

struct TTimes {
    QList<double> ms;
    void Print(const char* what) const
    {
        QList<double> t = ms;
        std::sort(t.begin(), t.end());
        double total = 0;
        for (double v : t)
            total += v;
        std::printf("%s: %lld keys in %.0f ms, median %.2f ms, worst %.2f ms\n", what, (long long)t.size(), total,
                    t.at(t.size() / 2), t.last());
    }
};

TTimes Type(TEditorControl* ed, const QString& text)
{
    TTimes times;
    for (QChar c : text) {
        QElapsedTimer t;
        t.start();
        if (c == QLatin1Char('\b'))
            QTest::keyClick(ed, Qt::Key_Backspace);
        else
            QTest::keyClick(ed, c.toLatin1());
        RunEvents();
        times.ms << t.nsecsElapsed() / 1e6;
    }
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir settings;
    PrepareWindowBench(settings);
    QApplication app(argc, argv);
    const double megabytes = argc > 1 ? qMax(0.01, atof(argv[1])) : 5.0;
    const bool umlauts = argc > 2 && qstrcmp(argv[2], "umlauts") == 0;

    QTemporaryDir dir;
    const QString name = QDir(dir.path()).absoluteFilePath(QStringLiteral("image.c"));
    {
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly) || f.write(OneLineTable(qint64(megabytes * 1024 * 1024), umlauts)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return 1;
        }
    }

    TBenchProgram program(QStringLiteral(VELTORA_APP_DIR));
    TFormMain window;
    program.AttachWindow(window);
    ShowBenchWindow(window);
    RunEvents();

    QElapsedTimer t;
    t.start();
    window.FormShow(QStringList{QStringLiteral("veltora"), name});
    RunEvents();
    auto* page = dynamic_cast<TFilePage*>(window.PageManager()->FindFile(name).get());
    if (!page) {
        std::fprintf(stderr, "%s not opened\n", qPrintable(name));
        return 1;
    }
    TEditorControl* ed = page->Frame()->Editor();
    ed->repaint();
    std::printf("open %.1f MB on one line: %.0f ms\n", megabytes, t.nsecsElapsed() / 1e6);

    ed->setFocus();
    RunEvents();
    const QString keys = QStringLiteral("x = 1; y\b\b\b\b\b\b\b\b{ 12, 34 }");
    ed->setCursorPosition(0, ed->lineLength(0) / 2);
    RunEvents();
    Type(ed, keys).Print("middle of the line");
    QTest::keyClick(ed, Qt::Key_End);
    RunEvents();
    Type(ed, keys).Print("end of the line");
    ed->SetModified(false);
    program.DetachWindow(window);
    return 0;
}
