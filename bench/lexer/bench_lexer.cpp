// Lexer throughput on a 100,000-line C file, and re-indentation of a
// 10,000-line file: the computation alone and Ctrl+Shift+F's work in a real
// editor frame. Prints medians of several runs.
#include "../common/GeneratedSource.h"
#include "Core/EditorOptions.h"
#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Editor/Core/LexerCpp.h"
#include "Editor/Core/Reindent.h"
#include "Editor/EditorControl.h"
#include "Editor/FrmeEditor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {
// Sorts the copy and takes the element at index size/2; for 9 runs that is the fifth value, and an
// empty list gives 0.
double Median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

// Every line at column 0: re-indentation changes nearly all of them.
QString Flat(const QString& text)
{
    // Lines are cut only at CRLF, and trimmed() strips both ends, so each line starts at column 0
    // and loses any trailing blanks.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    for (QString& l : lines)
        l = l.trimmed();
    return lines.join(QStringLiteral("\r\n"));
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
    const int runs = 9;

    // Lexer throughput.
    const QByteArray big = MakeSource(100000);
    const QString bigText = QString::fromUtf8(big);
    QList<double> lexMs;
    long long tokens = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        // A new lexer is built inside the timed region, so construction counts toward throughput.
        IntfRef<TLexer> lexer(new TLexer(bigText, QString()));
        tokens = 0;
        // Every token is pulled until NextToken returns false; the count from the last run is
        // printed.
        while (lexer->NextToken(true))
            ++tokens;
        // Releasing the token references is also timed.
        lexer->ReleaseTokenRefs();
        lexMs << t.nsecsElapsed() / 1e6;
    }
    const double lexMedian = Median(lexMs);
    // Throughput is bytes / 1e6 over the median in seconds; for example, 4,000,000 bytes in 50 ms
    // gives 4 / 0.05 = 80 MB/s.
    std::printf("lexer: %d lines, %lld bytes, %lld tokens, median of %d: %.1f ms = %.1f MB/s\n", 100000,
                (long long)big.size(), tokens, runs, lexMedian, big.size() / 1e6 / (lexMedian / 1e3));

    // Re-indentation, computed.
    const QString source = QString::fromUtf8(MakeSource(10000));
    const QString flat = Flat(source);
    // Both inputs go through the same loop: the generated text as it is, and its flattened copy.
    for (const auto& [name, text] : {std::pair{"indented by 4", source}, std::pair{"flat", flat}}) {
        QList<double> ms;
        qsizetype changes = 0;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            // Computing the changes and applying them to a new string are timed together; the
            // change count from the last run is printed.
            const QList<TIndentChange> c = ReindentChanges(text, 2);
            const QString result = ApplyIndentChanges(text, c);
            ms << t.nsecsElapsed() / 1e6;
            changes = c.size();
        }
        std::printf("re-indent %d lines (%s, %lld changed lines), computed, median of %d: %.1f ms\n", 10000,
                    name, (long long)changes, runs, Median(ms));
    }

    // Re-indentation in a real editor frame (Ctrl+Shift+F's work).
    TFrameEditor frame;
    frame.resize(1000, 700);
    frame.show();
    QCoreApplication::processEvents();
    for (const auto& [name, text] : {std::pair{"indented by 4", source}, std::pair{"flat", flat}}) {
        // The undo buffer is emptied after loading, so the single undo in each run goes back to
        // exactly this text and no further.
        frame.Editor()->SetText(text);
        frame.Editor()->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        frame.SetCaret(0, 5000);
        QCoreApplication::processEvents();
        QList<double> ms;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            // The time covers the re-indentation and the repaint it triggers; the undo that
            // follows restores the text outside the timing, so every run starts from the same
            // input.
            frame.ReindentText();
            QCoreApplication::processEvents(); // repaint
            ms << t.nsecsElapsed() / 1e6;
            frame.Editor()->undo();
            QCoreApplication::processEvents();
        }
        // The text is checked once, after all runs, to confirm that undo brought it back.
        if (frame.Editor()->Text() != text)
            std::printf("undo did not restore the text!\n");
        std::printf("Ctrl+Shift+F on %d lines (%s) in the editor, median of %d: %.1f ms (goal < 50 ms)\n", 10000,
                    name, runs, Median(ms));
    }
    return 0;
}
