// Searching and replacing in large files, in a real editor frame: a search
// of a 100,000-line file (about 4 MB) for a text it does not hold (the
// longest search: every character is examined), with each option, a
// whole-word search that refuses every candidate, and one that finds the
// last function through the search bar; "Alle ersetzen" of
// 10,000 hits in an 80,000-line file, answered "Ja für alle", with
// wrap-around and a replacement that holds the search text. Prints the
// median of several runs in milliseconds.
#include "../common/GeneratedSource.h"
#include "Core/EditorIntf.h"
#include "Core/Prompt.h"
#include "Editor/EditorControl.h"
#include "Editor/FrmEditorReplace.h"
#include "Editor/FrmeEditor.h"
#include "Editor/FrmeSearch.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

double Median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

// Milliseconds of each of runs calls of f; prepare runs untimed before each.
QList<double> Time(int runs, const std::function<void()>& prepare, const std::function<void()>& f)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        QElapsedTimer t;
        t.start();
        f();
        times << t.nsecsElapsed() / 1e6;
    }
    return times;
}

// "Ja für alle" to the first question, OK to the closing message.
class TYesToAllPrompt : public IPrompt {
public:
    QString lastMessage;
    TPromptAnswer Ask(TPromptKind kind, const QString&, const QString& text, unsigned) override
    {
        if (kind == TPromptKind::Confirmation)
            return TPromptAnswer::YesToAll;
        lastMessage = text;
        return TPromptAnswer::OK;
    }
    void ShowError(const QString&, const QString& message) override
    {
        std::fprintf(stderr, "error: %s\n", qPrintable(message));
    }
    QStringList OpenFileNames(const QString&, const QString&, const QString&, bool) override { return {}; }
    QString SaveFileName(const QString&, const QString&, const QString&, const QString&, const QString&) override
    {
        return {};
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    qputenv("VELTORA_SETTINGS_DIR", settings.path().toUtf8());
    QApplication app(argc, argv);
    const int runs = 7;

    TFrameEditor frame;
    frame.resize(1000, 700);
    frame.show();
    QTest::qWaitForWindowExposed(&frame);
    TEditorControl* ed = frame.Editor();
    const QString source = QString::fromUtf8(MakeSource(100000));
    ed->SetText(source);
    QCoreApplication::processEvents();
    std::printf("file: %d lines, %lld bytes\n", ed->LineCount(), (long long)source.toUtf8().size());

    const QString absent = QStringLiteral("no such text");
    const struct {
        const char* name;
        QString text;
        unsigned options;
        QPoint start;
    } cases[] = {
        {"search, not found, ignoring case", absent, 0, {0, 0}},
        {"search, not found, case-sensitive", absent, soCaseSensitive, {0, 0}},
        {"search, not found, whole words", absent, soWholeWords, {0, 0}},
        // Every "i" of int, if and printf is a candidate the word test refuses.
        {"search, whole word \"i\" inside every int and if", QStringLiteral("i"), soWholeWords, {0, 0}},
        {"search, not found, backwards from the end", absent, soBackwards, {0, ed->LineCount() - 1}},
        {"search, not found, wrap-around from the middle", absent, soWrapAround, {0, 50000}},
    };
    for (const auto& c : cases) {
        const QList<double> t = Time(runs, nullptr, [&] {
            if (frame.Search(c.text, c.start, c.options) != QPoint(-1, -1))
                std::fprintf(stderr, "found?\n");
        });
        std::printf("%-52s median %7.2f ms  max %7.2f ms\n", c.name, Median(t), *std::max_element(t.begin(), t.end()));
    }

    // Through the search bar: from the top to the last function, with the
    // hit shown and the caret moved there.
    frame.ShowSearch();
    TFrameSearch* bar = TFrameSearch::Existing();
    bar->findChild<QComboBox*>(QStringLiteral("ComboBoxSearch"))->setEditText(QStringLiteral("VALUE_99993("));
    const QList<double> barTimes = Time(runs, [&] { frame.SetCaret(0, 0); QCoreApplication::processEvents(); }, [&] {
        if (bar->DoSearch() != QPoint(11, 99993))
            std::fprintf(stderr, "search bar missed the hit\n");
    });
    std::printf("%-52s median %7.2f ms\n", "search bar, hit in the last line", Median(barTimes));

    // Alle ersetzen.
    TYesToAllPrompt prompt;
    SetPrompt(&prompt);
    const QString replaceSource = QString::fromUtf8(MakeSource(80000));
    const QList<double> replaceTimes = Time(
        5,
        [&] {
            ed->SetText(replaceSource);
            ed->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
            frame.SetCaret(0, 40000);
            QCoreApplication::processEvents();
        },
        [&] {
            ReplaceText(ed, &frame,
                        {QStringLiteral("wrap"), QStringLiteral("wrap around"), soWrapAround, true, true});
            QCoreApplication::processEvents();
        });
    ed->undo();
    const bool oneStep = ed->Text() == replaceSource && !ed->isUndoAvailable();
    std::printf("%-52s median %7.2f ms  (%s; one undo step: %s)\n", "Alle ersetzen, 10,000 hits", Median(replaceTimes),
                qPrintable(prompt.lastMessage), oneStep ? "yes" : "NO");
    SetPrompt(nullptr);
    TFrameSearch::DestroyInstance();
    return 0;
}
