// Completion with the real clangd on a vizo project in the real window:
// the time from opening the file to the first member list for "bobby.",
// the list after an edit (median of 20; the same object, whose last list
// answers at once), the list for objects not asked before (clangd's own
// answer, median of 10), go to definition (F12 until the
// header's page is active, median of 10), clangd's memory, and typing in
// the same file with completion on (median and worst per key). Last
// `ratio`: median list latency after an edit / median typing latency.
//
//   bench_completion
#include "../common/BenchProgram.h"
#include "Completion/CompletionController.h"
#include "Editor/EditorControl.h"
#include "Editor/FrmeEditor.h"
#include "Main/FormMain.h"
#include "Pages/PageMan.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

const char* const Group =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ProjectGroup xmlns=\"http://www.tamberlo.de/xml/projectgroup\" "
    "ActiveProject=\"robot\"><Projects><Project Name=\"robot\" Personality=\"{1849B4EC-6ADB-41FD-85CB-E66D7A66D7A4}\">"
    "<Files><File Name=\"robot.cc\"/></Files><Options><Option Name=\"ObjOutDir\">obj</Option>"
    "<Option Name=\"BinOutDir\">bin</Option><Option Name=\"Controller\">RazuzIvoze644</Option></Options></Project>"
    "</Projects></ProjectGroup>\n";

const char* const Program = "#include \"vizoRazuzIvoze.h\"\n#include \"vizoTimer.h\"\n\nRazuzIvoze bobby;\n\n"
                            "int main()\n{\n  while (true)\n  {\n    bobby.SetMotor(1, 50);\n    Wait(100);\n"
                            "  }\n}\n";

// Runs the event loop until done() holds or ms have passed; false then.
template <class F>
bool WaitFor(F done, int ms = 30000)
{
    // Polls: the timeout is checked before each pass, and each processEvents call returns after at
    // most 5 ms, so done() is asked again often. Once ms has passed, false is returned without
    // asking done() a last time.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

double Median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    // An empty list gives 0, so a measuring loop that broke off early prints 0 instead of indexing
    // past the end. For an even count the upper middle value is used.
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

// clangd's resident memory in MB (a child of this process), or -1.
double ClangdMemory()
{
    const QString self = QString::number(getpid());
    // Entries of /proc that are not processes fail to open their stat file and are skipped.
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray s = stat.readAll();
        // The command name lies between the first '(' and the last ')'. The last one is searched
        // because a name may itself contain ')'.
        const qsizetype close = s.lastIndexOf(')');
        if (close < 0 || !s.mid(s.indexOf('(') + 1, close - s.indexOf('(') - 1).startsWith("clangd"))
            continue;
        // After ") " come the state and then the parent pid, so field 1 is the parent. Only clangd
        // processes started directly by this process count.
        if (s.mid(close + 2).split(' ').value(1) != self.toLatin1())
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        // VmRSS is given in kB, so "VmRSS:   204800 kB" gives 204800 / 1024 = 200 MB.
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir settings;
    // The environment must be set before QApplication is made, because the platform is chosen when
    // the application is constructed.
    PrepareWindowBench(settings);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    {
        // The inner block closes both files when the QFile objects go out of scope, before the
        // window opens the group.
        QFile tpr(dir.filePath(QStringLiteral("klasse.tpr")));
        QFile cc(dir.filePath(QStringLiteral("robot.cc")));
        if (!tpr.open(QIODevice::WriteOnly) || !cc.open(QIODevice::WriteOnly) || tpr.write(Group) < 0
            || cc.write(Program) < 0) {
            std::fprintf(stderr, "cannot write the project\n");
            return 1;
        }
    }
    TBenchProgram program(QStringLiteral(VELTORA_APP_DIR));
    TFormMain window;
    program.AttachWindow(window);
    ShowBenchWindow(window);

    // The clock starts before FormShow, so the first list time includes opening the group, opening
    // the file and clangd's start-up.
    QElapsedTimer clock;
    clock.start();
    window.FormShow({QStringLiteral("veltora"), dir.filePath(QStringLiteral("klasse.tpr"))});
    TFilePage* page = nullptr;
    WaitFor([&] {
        page = dynamic_cast<TFilePage*>(window.PageManager()->FindFile(dir.filePath(QStringLiteral("robot.cc"))).get());
        return page != nullptr;
    });
    // WaitFor's result is not used here; a page that never appeared shows up as null.
    if (!page) {
        std::fprintf(stderr, "robot.cc was not opened\n");
        return 1;
    }
    window.PageManager()->SetActivePage(page);
    TEditorControl* editor = page->Frame()->Editor();
    editor->setFocus();
    // Asks Scintilla whether its autocompletion list is currently on screen.
    auto listShown = [&] { return editor->SendScintilla(QsciScintillaBase::SCI_AUTOCACTIVE) != 0; };
    // Line 9 holds the call; a new line goes in before it.
    page->Frame()->SetCaret(0, 9);
    // Return followed by Up leaves the caret on a new empty line above the call. Typing the '.' of
    // "    bobby." then asks for the list.
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(editor, Qt::Key_Up);
    QTest::keyClicks(editor, QStringLiteral("    bobby."));
    if (!WaitFor(listShown)) {
        std::fprintf(stderr, "no list for bobby. (is clangd installed?)\n");
        return 1;
    }
    const double first = clock.nsecsElapsed() / 1e6;

    QList<double> afterEdit;
    // Each round closes the list, finishes the statement as LedOn(1) to LedOn(4), and starts a new
    // line. Only the '.' key is timed, up to the list. A timeout ends the loop, so fewer than 20
    // samples are possible.
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(editor, Qt::Key_Escape);
        QTest::keyClicks(editor, QStringLiteral("LedOn(%1);").arg(i % 4 + 1));
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, QStringLiteral("bobby"));
        QElapsedTimer t;
        t.start();
        QTest::keyClick(editor, '.');
        if (!WaitFor(listShown))
            break;
        afterEdit << t.nsecsElapsed() / 1e6;
    }
    // Closes the last list and completes its statement, so the source stays well formed for the
    // next steps.
    QTest::keyClick(editor, Qt::Key_Escape);
    QTest::keyClicks(editor, QStringLiteral("LedOn(1);"));
    // Objects not asked about before: clangd's own answer, no earlier list.
    QList<double> fresh;
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(editor, Qt::Key_Return);
        // Declares a new object board0 to board9 each round, so no list for that name has been
        // shown before.
        QTest::keyClicks(editor, QStringLiteral("RazuzIvoze board%1; board%1").arg(i));
        QElapsedTimer t;
        t.start();
        QTest::keyClick(editor, '.');
        if (!WaitFor(listShown)) {
            // Prints the caret's line to show where the list did not appear.
            std::fprintf(stderr, "no list at \"%s\"\n", qPrintable(page->GetLines().value(page->Frame()->GetCaretY())));
            break;
        }
        fresh << t.nsecsElapsed() / 1e6;
        QTest::keyClick(editor, Qt::Key_Escape);
        QTest::keyClicks(editor, QStringLiteral("LedOn(1);"));
    }

    QList<double> definition;
    for (int i = 0; i < 10; ++i) {
        // F12 switches to the header's page, so each round first makes the source page active
        // again.
        window.PageManager()->SetActivePage(page);
        editor->setFocus();
        // The line is found by its text because the edits above moved it down. Column 12 falls
        // inside SetMotor: 4 spaces plus "bobby." take columns 0 to 9.
        page->Frame()->SetCaret(12, int(page->GetLines().indexOf(QStringLiteral("    bobby.SetMotor(1, 50);"))));
        QElapsedTimer t;
        t.start();
        QTest::keyClick(editor, Qt::Key_F12);
        // The jump counts as done as soon as any page other than the source page is active.
        if (!WaitFor([&] { return window.PageManager()->GetActivePage() != page; }))
            break;
        definition << t.nsecsElapsed() / 1e6;
    }
    window.PageManager()->SetActivePage(page);
    editor->setFocus();

    // Typing statements on a line of its own, completion on.
    page->Frame()->SetCaret(0, 9);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(editor, Qt::Key_Up);
    QList<double> typing;
    const QString statements = QStringLiteral("int sum = 0; sum = sum + 1; int x = sum * 2; ");
    // 200 keys cycle through the statements. Each time includes sending posted events and
    // processing pending events, so work the key starts on the event loop counts too.
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer t;
        t.start();
        QTest::keyClick(editor, statements.at(i % statements.size()).toLatin1());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        typing << t.nsecsElapsed() / 1e6;
    }
    // Measured while the window, and with it clangd, is still running.
    const double memory = ClangdMemory();
    // Marked unmodified, so detaching the window finds no unsaved changes in the edited file.
    editor->SetModified(false);
    program.DetachWindow(window);

    const double edit = Median(afterEdit);
    const double key = Median(typing);
    std::printf("first member list for bobby. after opening the file: %.0f ms (goal <= 150 ms)\n", first);
    std::printf("list after an edit: median %.1f ms, worst %.1f ms over %lld (goal <= 30 ms)\n", edit,
                afterEdit.isEmpty() ? 0.0 : *std::max_element(afterEdit.begin(), afterEdit.end()),
                qlonglong(afterEdit.size()));
    std::printf("list for an object not asked before (clangd's own answer): median %.1f ms over %lld\n",
                Median(fresh), qlonglong(fresh.size()));
    std::printf("go to definition: median %.1f ms over %lld (goal <= 30 ms)\n", Median(definition),
                qlonglong(definition.size()));
    std::printf("clangd memory: %.0f MB\n", memory);
    std::printf("typing with completion on: median %.2f ms per key, worst %.2f ms (goal <= 16 ms)\n", key,
                typing.isEmpty() ? 0.0 : *std::max_element(typing.begin(), typing.end()));
    // qMax keeps the divisor at least 0.001 ms, so a typing median of 0 from an empty list does
    // not divide by zero.
    std::printf("the same ratio with clangd's own answer: %.2f\n", Median(fresh) / qMax(0.001, key));
    // For example, a list after an edit at 12 ms against 0.5 ms per key prints "ratio 24.00".
    std::printf("ratio %.2f\n", edit / qMax(0.001, key));
    return 0;
}
