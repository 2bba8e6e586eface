// The editor frame's editing rules, typed into a real frame, and the editor options.
#include "Core/EditorOptions.h"
#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Editor/EditorControl.h"
#include "Editor/EditorLexers.h"
#include "Editor/EditorUtils.h"
#include "Editor/FrmeEditor.h"

#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexerpascal.h>

#include <QClipboard>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// Lets THighlighter serve as a QTest data column, so highlighterByExtension_data can hold it in a
// row and highlighterByExtension can QFETCH it back.
Q_DECLARE_METATYPE(THighlighter)

namespace {

// Sets text and caret, with the file name choosing the highlighter.
void Prepare(TFrameEditor& frame, const QString& text, int x, int y)
{
    TEditorControl* ed = frame.Editor();
    ed->SetText(text);
    // Empties the undo history after SetText, so any Undo in a test stops at the prepared text;
    // braceMatchLeavesNoMarks relies on this when it undoes until nothing is left and expects
    // exactly the prepared text.
    ed->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    // Unix line ends make Enter insert a bare "\n", which the exact Text() comparisons such as
    // "void f() {\n" expect.
    ed->setEolMode(QsciScintilla::EolUnix);
    frame.SetCaret(x, y);
    // Lets the work queued by setting text and caret finish before the first key arrives.
    QCoreApplication::processEvents();
}

// Runs the event loop more than once, so work posted while an earlier pass runs also gets its turn
// before the test checks the result.
void Settle()
{
    // Posted commands and the trimming of left lines run queued.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Joins lines with '|' so a multi-line result fits in one expected string: "f()|xyz" is the two
// lines "f()" and "xyz", and "a||b" has an empty line between.
QString Joined(TFrameEditor& frame)
{
    return frame.GetLines().join(QLatin1Char('|'));
}

// Types text key by key ("\n" is Enter); with settle, the editor finishes
// each key's queued work before the next key comes, as with slow typing.
void Type(TFrameEditor& frame, const QString& text, bool settle)
{
    for (QChar c : text) {
        // Enter is the only special key; every other character is sent as its Latin-1 key, so the
        // typed texts keep to plain ASCII.
        if (c == QLatin1Char('\n'))
            QTest::keyClick(frame.Editor(), Qt::Key_Return);
        else
            QTest::keyClick(frame.Editor(), c.toLatin1());
        // Without settle the keys pile up ahead of the editor's queued work, as with fast typing.
        if (settle)
            Settle();
    }
    // Always settles at the end, so even the queued-keys case is checked only after all posted
    // work is done.
    Settle();
}

} // namespace

// QTest runs each private slot once, or once per data row; init and cleanup wrap every run, so
// each run gets a fresh frame and cleared options.
class TestEditor : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The settings folder variable is set to the temporary folder before any services exist,
        // so nothing the run does reaches the user's own settings.
        qputenv("VELTORA_SETTINGS_DIR", QDir(m_settings.path()).absolutePath().toUtf8());
        // The services are created once for the whole run and use m_options, which each init
        // clears.
        m_services = std::make_unique<TIDEServices>(m_settings.path(), &m_options, m_settings.path());
        // Registered before any frame exists; m_services lives until the test object goes,
        // outlasting every frame made in init.
        SetIDEServices(m_services.get());
    }

    void init()
    {
        // Clears the option values each test sets, such as AutoCompleteBrackets or SmartTab, so no
        // setting leaks into the next test.
        m_options.Options().Clear();
        m_frame = std::make_unique<TFrameEditor>();
        m_frame->resize(600, 400);
        // The frame is shown so key clicks, mouse clicks at pixel positions and viewport grabs act
        // on a laid-out widget.
        m_frame->show();
        // Without a page the frame's file name is empty: the C++ highlighter.
        m_frame->ApplySettings();
        // A failure here fails the test function being set up, before its body runs.
        QCOMPARE(m_frame->Editor()->Highlighter(), THighlighter::Cpp);
    }

    // Destroys the frame before the next init builds another one.
    void cleanup() { m_frame.reset(); }

    void bracketCompletion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("x");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("caretX");
        QTest::newRow("end of line") << "f" << 1 << "(" << "f()" << 2;
        // Only blanks after the caret still count as the end of the line: "[" becomes "[]" with
        // the caret between, and the two blanks stay behind.
        QTest::newRow("before trailing blanks") << "f  " << 1 << "[" << "f[]  " << 2;
        // Text right after the caret stops completion, so "(" comes in alone.
        QTest::newRow("text after caret") << "fx" << 1 << "(" << "f(x" << 2;
        // "{" is not completed here; braces are the business of the Enter rules.
        QTest::newRow("other bracket") << "f" << 1 << "{" << "f{" << 2;
    }

    void bracketCompletion()
    {
        QFETCH(QString, text);
        QFETCH(int, x);
        QFETCH(QString, typed);
        QFETCH(QString, result);
        QFETCH(int, caretX);
        Prepare(*m_frame, text, x, 0);
        // All keys are sent without settling in between; one Settle follows.
        QTest::keyClicks(m_frame->Editor(), typed);
        Settle();
        QCOMPARE(Joined(*m_frame), result);
        QCOMPARE(m_frame->GetCaretX(), caretX);
    }

    void bracketCompletionOff()
    {
        // The option is set and applied to the frame before Prepare, so the text is typed under
        // the changed setting.
        m_options.Options().SetValue(EditorKeys::AutoCompleteBrackets, false);
        m_frame->ApplySettings();
        Prepare(*m_frame, QStringLiteral("f"), 1, 0);
        QTest::keyClicks(m_frame->Editor(), QStringLiteral("("));
        Settle();
        QCOMPARE(Joined(*m_frame), QStringLiteral("f("));
    }

    // The closing bracket that completion inserted is stepped over when typed.
    void closingBracketStepsOver_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("x");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("caretX");
        // Typing "(a)" after "f": "(" inserts "()", "a" goes between, and ")" steps over the
        // inserted bracket, leaving the caret at 4 after "f(a)".
        QTest::newRow("round") << "f" << 1 << "(a)" << "f(a)" << 4;
        QTest::newRow("square") << "x = a" << 5 << "[1];" << "x = a[1];" << 9;
        QTest::newRow("empty pair") << "f" << 1 << "();" << "f();" << 4;
        QTest::newRow("nested call") << "f" << 1 << "(g(x));" << "f(g(x));" << 8;
        // The first ")" steps over the inserted one; the second has nothing left to step over and
        // is inserted, giving "f())" with the caret at 4.
        QTest::newRow("only once") << "f" << 1 << "())" << "f())" << 4;
        // The ")" in the prepared text was not put in by completion, so typing ")" before it
        // inserts a new one.
        QTest::newRow("the user's own bracket stays") << "f()" << 2 << ")" << "f())" << 3;
        // A different closing character never steps over the inserted ")": "]" goes in before it
        // and the caret stops at 3.
        QTest::newRow("other closing character") << "f" << 1 << "(]" << "f(])" << 3;
    }

    void closingBracketStepsOver()
    {
        QFETCH(QString, text);
        QFETCH(int, x);
        QFETCH(QString, typed);
        QFETCH(QString, result);
        QFETCH(int, caretX);
        Prepare(*m_frame, text, x, 0);
        // Settles after each key, as with slow typing.
        Type(*m_frame, typed, true);
        QCOMPARE(Joined(*m_frame), result);
        QCOMPARE(m_frame->GetCaretX(), caretX);
    }

    // A program typed as a user types it, slowly or with keys arriving
    // before the editor finished the previous one (fast typing, or a busy
    // program): the rules see the text the keys before them made.
    void programTypedNaturally_data()
    {
        QTest::addColumn<bool>("settle");
        QTest::newRow("slow") << true;
        QTest::newRow("keys queued") << false;
    }

    void programTypedNaturally()
    {
        QFETCH(bool, settle);
        // Starts from a single line break with the caret on the first, empty line.
        Prepare(*m_frame, QStringLiteral("\n"), 0, 0);
        Type(*m_frame, QStringLiteral("task main() {\nOnFwd(OUT_A);\nx = a[1];\nif (x) {\nWait(100);"), settle);
        // The "  }" and "}" lines were never typed; the Enter rules put them in after each line
        // ending in "{".
        QCOMPARE(m_frame->GetLines(), (QStringList{"task main() {", "  OnFwd(OUT_A);", "  x = a[1];", "  if (x) {",
                                                   "    Wait(100);", "  }", "}"}));
        QCOMPARE(QPoint(m_frame->GetCaretX(), m_frame->GetCaretY()), QPoint(14, 4));
    }

    // The closing brace the editor put in for a block is the one the user
    // types at the end of it: no second, unindented "}".
    void blockEndTypedStepsOver_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QPoint>("caret");
        QTest::newRow("as in the book") << "if (x) {\nWait(1);\n}"
                                        << QStringList{"if (x) {", "  Wait(1);", "}"} << QPoint(1, 2);
        QTest::newRow("nested") << "task main() {\nif (x) {\nWait(1);\n}\n}"
                                << QStringList{"task main() {", "  if (x) {", "    Wait(1);", "  }", "}"}
                                << QPoint(1, 4);
        // The second "}" finds nothing to step over and is inserted, so the line reads "}}" with
        // the caret at 2.
        QTest::newRow("only once") << "if (x) {\nWait(1);\n}}"
                                   << QStringList{"if (x) {", "  Wait(1);", "}}"} << QPoint(2, 2);
    }

    void blockEndTypedStepsOver()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, lines);
        QFETCH(QPoint, caret);
        Prepare(*m_frame, QStringLiteral("\n"), 0, 0);
        Type(*m_frame, typed, true);
        QStringList got = m_frame->GetLines();
        // Empty lines at the end are dropped, so the comparison looks only at the typed block and
        // not at whether the prepared text's final break survives.
        while (!got.isEmpty() && got.last().isEmpty())
            got.removeLast();
        QCOMPARE(got, lines);
        QCOMPARE(QPoint(m_frame->GetCaretX(), m_frame->GetCaretY()), caret);
    }

    void clickFindsQueuedCommandsDone()
    {
        Prepare(*m_frame, QStringLiteral("f\nxyz"), 1, 0);
        TEditorControl* ed = m_frame->Editor();
        // The "(" is sent without settling, so its completion may still be queued when the click
        // comes.
        QTest::keyClick(ed, '(');
        const long target = ed->positionFromLineIndex(1, 2);
        // Pixel point of that position; the y is taken two pixels below the line's top so the
        // click falls inside the line.
        const QPoint at(int(ed->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0L, target)),
                        int(ed->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0L, target)) + 2);
        // Mouse input goes to the viewport, where the control receives it.
        QTest::mouseClick(ed->viewport(), Qt::LeftButton, {}, at);
        Settle();
        // The completed ")" is in place and the caret is where the click put it, so the queued
        // work neither lost the bracket nor moved the caret afterwards.
        QCOMPARE(Joined(*m_frame), QStringLiteral("f()|xyz"));
        QCOMPARE(QPoint(m_frame->GetCaretX(), m_frame->GetCaretY()), QPoint(2, 1));
    }

    void enterRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QPoint>("caret");
        QTest::newRow("brace on outer level")
            << "void f() {" << 10 << 0 << "void f() {||}" << QPoint(2, 1);
        QTest::newRow("nested brace in open function")
            << "void f() {\n  if (x) {" << 10 << 1 << "void f() {|  if (x) {||  }" << QPoint(4, 2);
        // The file still lacks a "}", so Enter after a plain line adds a closing line too; the new
        // line gets two blanks while the caret is expected at column 0.
        QTest::newRow("plain line in unbalanced file adds closing line")
            << "void f() {\n  int a;" << 8 << 1 << "void f() {|  int a;|  |}" << QPoint(0, 2);
        // Same line, but the file is balanced: only an indented line is added, and the caret sits
        // after its two blanks.
        QTest::newRow("balanced file: no closing brace")
            << "void f() {\n  int a;\n}" << 8 << 1 << "void f() {|  int a;|  |}" << QPoint(2, 2);
        QTest::newRow("between braces")
            << "void f() {}" << 10 << 0 << "void f() {||}" << QPoint(2, 1);
        QTest::newRow("blank line above a brace line")
            << "x\nint g() {\n\n}" << 0 << 2 << "x|int g() {|||}" << QPoint(2, 3);
        QTest::newRow("second line uses its own line")
            << "int g() {\n\n}" << 0 << 1 << "int g() {|||}" << QPoint(0, 2);
        // Enter inside "ab" only splits the line, with no indentation.
        QTest::newRow("middle of line splits only")
            << "ab" << 1 << 0 << "a|b" << QPoint(0, 1);
        // The brace levels of long texts are kept per block of lines.
        const QString body = QStringLiteral("  int a;\n").repeated(600);
        QTest::newRow("nested brace far below the first")
            << "void f() {\n" + body + "  if (x) {" << 10 << 601
            << QString("void f() {\n" + body + "  if (x) {\n\n  }").replace(QLatin1Char('\n'), QLatin1Char('|'))
            << QPoint(4, 602);
    }

    void enterRules()
    {
        QFETCH(QString, text);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(QString, result);
        QFETCH(QPoint, caret);
        Prepare(*m_frame, text, x, y);
        // One Enter, then Settle so the posted parts of the rule are done before checking.
        QTest::keyClick(m_frame->Editor(), Qt::Key_Return);
        Settle();
        QCOMPARE(Joined(*m_frame), result);
        QCOMPARE(QPoint(m_frame->GetCaretX(), m_frame->GetCaretY()), caret);
    }

    // Enter and Home use the brace level before the caret and in the whole
    // text; they are kept while the text changes, never counted afresh.
    void braceLevelsFollowEdits()
    {
        TEditorControl* ed = m_frame->Editor();
        // Compares BraceLevelAt and BraceLevelTotal with a fresh count of '{' minus '}' in the
        // text, returning a message for the first mismatch or an empty string when all agree.
        auto mismatch = [ed](const char* step) {
            const QByteArray t = ed->Text().toUtf8();
            // Samples the start, a third, the middle, the last byte and the end of the text.
            QList<long> positions = {0, long(t.size()) / 3, long(t.size()) / 2, long(t.size()) - 1, long(t.size())};
            // Adds the start of lines on both sides of 256 and 512, and of one line far down, each
            // with one byte either side; lines past the end of the text are skipped.
            for (int line : {255, 256, 257, 511, 512, 700})
                if (line < ed->lines())
                    for (long d : {-1, 0, 1})
                        positions << ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line) + d;
            for (long p : positions) {
                // Clamps the samples taken one byte before position 0 and past the end into the
                // text.
                p = qBound(0L, p, long(t.size()));
                // Counts bytes of the UTF-8 text; all these texts are ASCII, so bytes equal
                // positions. Example: before byte 8 lie "{ a\n} b\n", one '{' and one '}', so the
                // expected level is 0.
                const int expected = int(t.left(p).count('{') - t.left(p).count('}'));
                if (ed->BraceLevelAt(p) != expected)
                    return QStringLiteral("%1: at %2 %3 instead of %4").arg(step).arg(p).arg(ed->BraceLevelAt(p)).arg(expected);
            }
            const int total = int(t.count('{') - t.count('}'));
            if (ed->BraceLevelTotal() != total)
                return QStringLiteral("%1: total %2 instead of %3").arg(step).arg(ed->BraceLevelTotal()).arg(total);
            return QString();
        };
        QString text;
        // Groups of three lines, "{ a", "} b" and "{ c {}", each add one level; 333 whole groups
        // plus the last line "{ a" make a total of 334.
        for (int i = 0; i < 1000; ++i)
            text += i % 3 == 0 ? QStringLiteral("{ a\n") : i % 3 == 1 ? QStringLiteral("} b\n") : QStringLiteral("{ c {}\n");
        ed->SetText(text);
        // The second call only builds the failure message.
        QVERIFY2(mismatch("set").isEmpty(), qPrintable(mismatch("set")));
        // Adds three '{' and one line near the start, moving every later line down.
        ed->insertAt(QStringLiteral("{{\n{"), 10, 0);
        QVERIFY2(mismatch("insert").isEmpty(), qPrintable(mismatch("insert")));
        // Removes a span of about 400 lines, crossing several of the sampled lines.
        ed->setSelection(200, 1, 600, 2);
        ed->removeSelectedText();
        QVERIFY2(mismatch("delete").isEmpty(), qPrintable(mismatch("delete")));
        ed->undo();
        QVERIFY2(mismatch("undo").isEmpty(), qPrintable(mismatch("undo")));
        ed->redo();
        QVERIFY2(mismatch("redo").isEmpty(), qPrintable(mismatch("redo")));
        m_frame->SetCaret(2, 700);
        QTest::keyClicks(ed, QStringLiteral("}}{"));
        QTest::keyClick(ed, Qt::Key_Backspace);
        QVERIFY2(mismatch("typed").isEmpty(), qPrintable(mismatch("typed")));
        // Loading a file replaces the text without undo information.
        ed->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0L);
        ed->SetText(text.left(text.size() / 2));
        // Undo collection goes back on, so later edits can be undone again.
        ed->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1L);
        QVERIFY2(mismatch("loaded").isEmpty(), qPrintable(mismatch("loaded")));
        // "}" then "{{" gives a level of -1 after the first line and a total of -1 + 2 = 1,
        // checked once more just below.
        m_frame->SetLines({QStringLiteral("}"), QStringLiteral("{{")});
        QVERIFY2(mismatch("lines").isEmpty(), qPrintable(mismatch("lines")));
        QCOMPARE(ed->BraceLevelTotal(), 1);
    }

    void enterIndentationIsTypedAtCaret()
    {
        Prepare(*m_frame, QStringLiteral("void f() {"), 10, 0);
        QTest::keyClick(m_frame->Editor(), Qt::Key_Return);
        Settle();
        // The keys after Enter land after the two blanks of indentation, giving "  x;".
        QTest::keyClicks(m_frame->Editor(), QStringLiteral("x;"));
        Settle();
        QCOMPARE(Joined(*m_frame), QStringLiteral("void f() {|  x;|}"));
    }

    void enterPostedCommandsUndoTogether()
    {
        Prepare(*m_frame, QStringLiteral("void f() {"), 10, 0);
        QTest::keyClick(m_frame->Editor(), Qt::Key_Return);
        Settle();
        m_frame->Undo();
        // The closing-brace line goes in one step; the line break remains.
        QCOMPARE(m_frame->Editor()->Text(), QStringLiteral("void f() {\n"));
        // The first Undo had also taken the indentation, leaving a bare line break; this second
        // Undo removes the break.
        m_frame->Undo();
        QCOMPARE(m_frame->Editor()->Text(), QStringLiteral("void f() {"));
    }

    void enterRulesOnlyForCLikeHighlighters()
    {
        // Set before Prepare, which leaves the highlighter alone.
        m_frame->Editor()->SetHighlighter(THighlighter::Pascal);
        Prepare(*m_frame, QStringLiteral("begin {"), 7, 0);
        QTest::keyClick(m_frame->Editor(), Qt::Key_Return);
        Settle();
        // With the Pascal highlighter Enter inserts only the line break: no indentation and no
        // closing brace.
        QCOMPARE(m_frame->Editor()->Text(), QStringLiteral("begin {\n"));
    }

    void shiftEnterOpensLineBelow()
    {
        Prepare(*m_frame, QStringLiteral("abc\nxyz"), 1, 0);
        // Shift+Enter with the caret inside "abc" leaves the line whole and opens an empty line
        // below it, with the caret on that line.
        QTest::keyClick(m_frame->Editor(), Qt::Key_Return, Qt::ShiftModifier);
        Settle();
        QCOMPARE(Joined(*m_frame), QStringLiteral("abc||xyz"));
        QCOMPARE(m_frame->GetCaretY(), 1);
    }

    void home_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("expected");
        // Columns: text, caret column and line, and the caret column expected after Home.
        QTest::newRow("col 0 to first non-blank") << "    a" << 0 << 0 << 4;
        QTest::newRow("back to col 0 from block indent") << "{\n  a" << 2 << 1 << 0;
        // A letter at column 0 in a block one level deep: Home jumps to the block's indent, column
        // 2.
        QTest::newRow("col 0 of letter line to block indent") << "{\na" << 0 << 1 << 2;
        QTest::newRow("empty line to block indent") << "{\n\n}" << 0 << 1 << 2;
        QTest::newRow("from inside text to block indent") << "{\n  abc" << 4 << 1 << 2;
        // Three open braces would put the block indent at 6, but Home from column 2 goes to the
        // first non-blank, column 1.
        QTest::newRow("deep indent to first non-blank") << "{{{\n a" << 2 << 1 << 1;
    }

    void home()
    {
        QFETCH(QString, text);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, expected);
        Prepare(*m_frame, text, x, y);
        QTest::keyClick(m_frame->Editor(), Qt::Key_Home);
        // Checked without Settle: the caret is expected to move within the key press itself.
        QCOMPARE(m_frame->GetCaretX(), expected);
        QCOMPARE(m_frame->GetCaretY(), y);
    }

    void tabIndentsSelectedBlock()
    {
        Prepare(*m_frame, QStringLiteral("a\nb\nc"), 0, 0);
        m_frame->Editor()->setSelection(0, 0, 1, 1);
        QTest::keyClick(m_frame->Editor(), Qt::Key_Tab);
        QCOMPARE(Joined(*m_frame), QStringLiteral("  a|  b|c"));
        // Shift+Backtab takes the two blanks back off the same lines.
        QTest::keyClick(m_frame->Editor(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(Joined(*m_frame), QStringLiteral("a|b|c"));
    }

    void tabWithoutSelection_data()
    {
        QTest::addColumn<bool>("smart");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        // Without smart tab the empty second line gets blanks up to the next tab stop, two.
        QTest::newRow("to tab stop") << false << "int  x;\n" << "int  x;|  ";
        // With smart tab the caret goes under the next word of the line above: "x" in "int  x;"
        // starts at column 5, so five blanks are inserted.
        QTest::newRow("smart: next word above") << true << "int  x;\n" << "int  x;|     ";
    }

    void tabWithoutSelection()
    {
        QFETCH(bool, smart);
        QFETCH(QString, text);
        QFETCH(QString, result);
        m_options.Options().SetValue(EditorKeys::SmartTab, smart);
        m_frame->ApplySettings();
        // Caret on the empty second line, which the final line break in the text creates.
        Prepare(*m_frame, text, 0, 1);
        QTest::keyClick(m_frame->Editor(), Qt::Key_Tab);
        QCOMPARE(Joined(*m_frame), result);
    }

    void commentToggle_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("caretY");
        // Uncommenting removes only the "//": the two blanks before it and the blank after it
        // stay, giving "   x".
        QTest::newRow("uncomment keeps blanks") << "  // x\nb" << Qt::KeyboardModifiers(Qt::ControlModifier)
                                                << "   x|b" << 1;
        // "//" goes in at column 0, before the existing indentation.
        QTest::newRow("comment at column 0") << "  a\nb" << Qt::KeyboardModifiers(Qt::ControlModifier)
                                             << "//  a|b" << 1;
        QTest::newRow("with shift the caret stays")
            << "a\nb" << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier) << "//a|b" << 0;
    }

    void commentToggle()
    {
        QFETCH(QString, text);
        QFETCH(Qt::KeyboardModifiers, mods);
        QFETCH(QString, result);
        QFETCH(int, caretY);
        Prepare(*m_frame, text, 1, 0);
        QTest::keyClick(m_frame->Editor(), Qt::Key_Slash, mods);
        QCOMPARE(Joined(*m_frame), result);
        QCOMPARE(m_frame->GetCaretY(), caretY);
    }

    void statusBar()
    {
        Prepare(*m_frame, QStringLiteral("ab\ncd"), 1, 1);
        // Marks the text unchanged, so the third panel starts empty.
        m_frame->Editor()->SetModified(false);
        QCoreApplication::processEvents();
        // Caret (1, 1) shows as "2: 2": line, then column, both counted from one.
        QCOMPARE(m_frame->StatusPanel(0)->text(), QStringLiteral("2: 2"));
        QCOMPARE(m_frame->StatusPanel(1)->text(), QStringLiteral("Einfügen"));
        QCOMPARE(m_frame->StatusPanel(2)->text(), QString());
        // Records ModifiedChanged from here on; the one typed key should emit it exactly once.
        QSignalSpy modified(m_frame.get(), &TFrameEditor::ModifiedChanged);
        QTest::keyClicks(m_frame->Editor(), QStringLiteral("x"));
        QCoreApplication::processEvents();
        QCOMPARE(m_frame->StatusPanel(2)->text(), QStringLiteral("Geändert"));
        QCOMPARE(modified.count(), 1);
        // Insert switches to overwrite mode, which the second panel then shows.
        QTest::keyClick(m_frame->Editor(), Qt::Key_Insert);
        QCoreApplication::processEvents();
        QCOMPARE(m_frame->StatusPanel(1)->text(), QStringLiteral("Überschreiben"));
        QCOMPARE(m_frame->TabSetMode()->tabText(0), QStringLiteral("Code"));
        QCOMPARE(m_frame->TabSetMode()->tabText(1), QStringLiteral("Historie"));
    }

    void errorMarks()
    {
        Prepare(*m_frame, QStringLiteral("int a\nint b;\n"), 0, 0);
        // Arguments read as line, index, length and message, going by the positions checked below:
        // this mark covers the "a" of "int a".
        m_frame->AddErrorMark(0, 4, 1, QStringLiteral("expected ';'"));
        m_frame->AddErrorMark(1, 0, 3, QStringLiteral("second"));
        QCOMPARE(m_frame->ErrorMarkCount(), 2);
        const long a = m_frame->Editor()->positionFromLineIndex(0, 4);
        const long b = m_frame->Editor()->positionFromLineIndex(1, 2);
        QCOMPARE(m_frame->ErrorTextAt(a), QStringLiteral("expected ';'"));
        QCOMPARE(m_frame->ErrorTextAt(b), QStringLiteral("second"));
        // One position before the first mark has no text.
        QCOMPARE(m_frame->ErrorTextAt(a - 1), QString());
        // Any change removes every mark at once.
        QTest::keyClicks(m_frame->Editor(), QStringLiteral("x"));
        QCOMPARE(m_frame->ErrorMarkCount(), 0);
        QCOMPARE(m_frame->ErrorTextAt(b + 1), QString());
    }

    // The brace match marks the two braces, drawn from their places: no
    // range of the text is filled, so typing and undo leave nothing behind.
    void braceMatchLeavesNoMarks()
    {
        TEditorControl* ed = m_frame->Editor();
        // Positions carrying a visible indicator (the hidden mark of an
        // inserted closing brace does not show).
        const auto marked = [ed] {
            QList<long> at;
            const long length = ed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
            for (long p = 0; p <= length; ++p)
                if (ed->SendScintilla(QsciScintillaBase::SCI_INDICATORALLONFOR, p)
                    & ~(1L << TEditorControl::AutoClosedIndicator))
                    at << p;
            return at;
        };
        Prepare(*m_frame, QStringLiteral("void f()\n"), 8, 0);
        // Typing the block makes the editor insert the closing braces of both blocks.
        Type(*m_frame, QStringLiteral(" {\nif (a) {\nx = 1;"), true);
        QVERIFY2(ed->text().contains(QStringLiteral("  if (a) {\n    x = 1;\n  }")), qPrintable(ed->text()));
        // The caret beside a brace, then inside the blocks.
        for (const auto& [x, y] : {std::pair{10, 0}, {10, 1}, {4, 2}, {3, 3}})  {
            m_frame->SetCaret(x, y);
            Settle();
            QCOMPARE(marked(), QList<long>());
        }
        // The caret goes back to the start before undoing, so no undo step happens beside a brace
        // the caret last stood by.
        m_frame->SetCaret(0, 0);
        // Undoes every step the typing made, checking after each one that no indicator is left
        // behind.
        while (ed->isUndoAvailable()) {
            ed->undo();
            Settle();
            QCOMPARE(marked(), QList<long>());
        }
        // Only the prepared text is left, since Prepare emptied the undo history before typing
        // began.
        QCOMPARE(ed->text(), QStringLiteral("void f()\n"));
    }

    // The error line keeps its text readable: a light background, and a
    // sign beside the line number.
    void errorLineIsLightWithASign()
    {
        TEditorControl* ed = m_frame->Editor();
        // As a message shows it: the caret on the line, then the mark.
        Prepare(*m_frame, QStringLiteral("a\nint x = y;\nc"), 0, 1);
        m_frame->SetErrorLine(1);
        QCOMPARE(int(ed->markersAtLine(1)) & (1 << TEditorControl::ErrorGutterMarker),
                 1 << TEditorControl::ErrorGutterMarker);
        // The sign margin's mask includes that marker, so the sign is drawn in that margin.
        QVERIFY(ed->SendScintilla(QsciScintillaBase::SCI_GETMARGINMASKN, TEditorControl::SignMargin)
                & (1L << TEditorControl::ErrorGutterMarker));
        const int signWidth = int(ed->SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, TEditorControl::SignMargin));
        QVERIFY(signWidth >= 8);
        // A picture of the viewport as drawn, for reading pixel colours.
        const QImage shot = ed->viewport()->grab().toImage();
        const long lineStart = ed->positionFromLineIndex(1, 0);
        const int top = int(ed->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0L, lineStart));
        const int height = int(ed->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 1L));
        const int y = top + height / 2;
        // Behind the text: light, and still a tint of red.
        const QColor back = shot.pixelColor(shot.width() - 30, y);
        QVERIFY2(back.lightness() > 200 && back.red() > back.green(), qPrintable(back.name()));
        // The sign: strong red pixels in the sign margin on that line only.
        int marginLeft = 0;
        // Margins are placed left to right, so the sign margin starts after the widths of all
        // margins before it.
        for (int m = 0; m < TEditorControl::SignMargin; ++m)
            marginLeft += int(ed->SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, m));
        // Counts strong red pixels across the sign margin's width, within a third of a line height
        // above and below the given row.
        const auto redPixels = [&](int row) {
            int n = 0;
            for (int x = marginLeft; x < marginLeft + signWidth; ++x)
                for (int dy = -height / 3; dy <= height / 3; ++dy) {
                    const QColor c = shot.pixelColor(x, row + dy);
                    n += c.red() > 150 && c.green() < 100 && c.blue() < 100;
                }
            return n;
        };
        QVERIFY(redPixels(y) > 0);
        QCOMPARE(redPixels(y - height), 0);
        m_frame->SetErrorLine(-1);
        QCOMPARE(int(ed->markersAtLine(1)), 0);
    }

    void errorLineMarkerGoesOnKey()
    {
        Prepare(*m_frame, QStringLiteral("a\nb\nc"), 0, 0);
        m_frame->SetErrorLine(1);
        // SetErrorLine also puts the line marker on the line.
        QCOMPARE(int(m_frame->Editor()->markersAtLine(1)) & (1 << TEditorControl::ErrorLineMarker),
                 1 << TEditorControl::ErrorLineMarker);
        m_frame->SetCaret(0, 1);
        QCoreApplication::processEvents();
        // Moving the caret onto the line in code does not clear the error line.
        QCOMPARE(m_frame->ErrorLine(), 1);
        QTest::keyClick(m_frame->Editor(), Qt::Key_Right);
        // A key press does: Right clears it and the markers at once.
        QCOMPARE(m_frame->ErrorLine(), -1);
        QCOMPARE(int(m_frame->Editor()->markersAtLine(1)), 0);
    }

    void textChangeRestartsReParseTimer()
    {
        Prepare(*m_frame, QStringLiteral("a"), 1, 0);
        // Stopped first, so an active timer afterwards must have been started by the typed key.
        m_frame->TimerReParse()->stop();
        QTest::keyClicks(m_frame->Editor(), QStringLiteral("b"));
        QVERIFY(m_frame->TimerReParse()->isActive());
        QCOMPARE(m_frame->TimerReParse()->interval(), 500);
    }

    void fileNameAtCursor_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("x");
        QTest::addColumn<QString>("expected");
        // '@' stands for the absolute path of the temporary folder, filled in before comparing;
        // lib/motor.h exists there, so the include becomes a full path.
        QTest::newRow("quoted include") << "#include \"lib/motor.h\"" << 14 << "@/lib/motor.h";
        // Backslashes in the name come out as forward slashes.
        QTest::newRow("backslashes") << "#include \"lib\\motor.h\"" << 12 << "@/lib/motor.h";
        // A name that is not found comes back as written, without a folder.
        QTest::newRow("angle include, not found") << "#include <stdio.h>" << 12 << "stdio.h";
        // The caret on ")" takes the run of name characters before it.
        QTest::newRow("caret on delimiter takes run before") << "(abc)" << 4 << "abc";
        // Column 9 lies four columns past the end of "x y.h", reached through virtual space; the
        // name before it is still found.
        QTest::newRow("caret beyond line end") << "x y.h" << 9 << "y.h";
        // Caret on the blank before "(": no name is found.
        QTest::newRow("nothing") << "a ( b" << 2 << "";
    }

    void fileNameAtCursor()
    {
        QFETCH(QString, line);
        QFETCH(int, x);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath(QStringLiteral("lib")));
        // Opening for writing creates the empty file the quoted include finds.
        QFile(dir.filePath(QStringLiteral("lib/motor.h"))).open(QIODevice::WriteOnly);
        // The current folder is the temporary folder, so "lib/motor.h" resolves from it; it is set
        // back to the system temporary folder at the end.
        QDir::setCurrent(dir.path());
        Prepare(*m_frame, line, 0, 0);
        // Clears virtual space left over from a previous row.
        m_frame->Editor()->SetVirtualSpace(0);
        // The caret can only go as far as the line's end.
        m_frame->Editor()->setCursorPosition(0, qMin(x, int(line.size())));
        // The columns beyond the end become virtual space: for column 9 on "x y.h" that is 9 - 5 =
        // 4.
        if (x > line.size())
            m_frame->Editor()->SetVirtualSpace(x - line.size());
        expected.replace(QLatin1Char('@'), QDir(dir.path()).absolutePath());
        QCOMPARE(m_frame->FileNameAtCursor(), expected);
        QDir::setCurrent(QDir::tempPath());
    }

    void partnerFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("partner");
        // For a .c file, .h is chosen before .hpp when both are there.
        QTest::newRow("c to h") << "robot.c" << QStringList{"robot.h", "robot.hpp"} << "robot.h";
        QTest::newRow("c to hpp") << "robot.c" << QStringList{"robot.hpp"} << "robot.hpp";
        // The bare name with no extension also counts as a partner.
        QTest::newRow("c to bare name") << "robot.c" << QStringList{"robot"} << "robot";
        // For a header, .cc is chosen before .c.
        QTest::newRow("h to cc") << "robot.h" << QStringList{"robot.cc", "robot.c"} << "robot.cc";
        QTest::newRow("nqc to c") << "robot.nqc" << QStringList{"robot.c"} << "robot.c";
        // Extensions match in any case: ".CPP" finds "robot.h".
        QTest::newRow("CPP in capitals") << "robot.CPP" << QStringList{"robot.h"} << "robot.h";
        // Another source file is no partner: ".nqc" beside ".c" gives an empty result.
        QTest::newRow("none") << "robot.c" << QStringList{"robot.nqc"} << "";
    }

    void partnerFile()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, present);
        QFETCH(QString, partner);
        QTemporaryDir dir;
        const QString base = QDir(dir.path()).absolutePath() + QLatin1Char('/');
        for (const QString& p : present)
            QFile(base + p).open(QIODevice::WriteOnly);
        // The file itself exists too, as in the editor.
        QFile(base + file).open(QIODevice::WriteOnly);
        // The partner comes back as the full path, or as an empty QString when there is none.
        QCOMPARE(TFrameEditor::PartnerFile(base + file), partner.isEmpty() ? QString() : base + partner);
    }

    void contextMenu()
    {
        // The caller owns the menu CreateContextMenu returns; the unique_ptr deletes it at the
        // end.
        std::unique_ptr<QMenu> menu(m_frame->CreateContextMenu());
        QCOMPARE(menu->objectName(), QStringLiteral("PopupActionBarEditor"));
        const QList<QAction*> actions = menu->actions();
        QVERIFY(actions.size() >= 2);
        // The first two entries, in this order, open the file name at the cursor and switch to the
        // partner file.
        QCOMPARE(actions.at(0)->text(), QStringLiteral("&Datei an Cursor öffnen"));
        QCOMPARE(actions.at(1)->text(), QStringLiteral("Zu Source-/Header-Datei wechseln"));
        QCOMPARE(actions.at(0)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Return));
        QCOMPARE(actions.at(1)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F6));
    }

    void trailingBlanksOfLeftLineGo()
    {
        Prepare(*m_frame, QStringLiteral("a\nb"), 1, 0);
        // Two blanks typed after "a", then Down leaves the line, and Settle lets the queued
        // trimming remove them.
        QTest::keyClicks(m_frame->Editor(), QStringLiteral("  "));
        QTest::keyClick(m_frame->Editor(), Qt::Key_Down);
        Settle();
        QCOMPARE(Joined(*m_frame), QStringLiteral("a|b"));

        // Lines the user did not type on keep their blanks.
        Prepare(*m_frame, QStringLiteral("a\n   \nb  "), 0, 0);
        // Marks the prepared text unchanged, so a trimming done by just moving the caret would
        // show as a change.
        m_frame->Editor()->SetModified(false);
        // The caret passes the blank line and the line ending in blanks without typing on them.
        QTest::keyClick(m_frame->Editor(), Qt::Key_Down);
        QTest::keyClick(m_frame->Editor(), Qt::Key_Down);
        QTest::keyClick(m_frame->Editor(), Qt::Key_Up);
        Settle();
        QCOMPARE(m_frame->Editor()->Text(), QStringLiteral("a\n   \nb  "));
        QVERIFY(!m_frame->Editor()->IsModified());

        // With KeepTrailingBlanks set and applied, the blanks typed after "a" stay.
        m_options.Options().SetValue(EditorKeys::KeepTrailingBlanks, true);
        m_frame->ApplySettings();
        Prepare(*m_frame, QStringLiteral("a\nb"), 1, 0);
        QTest::keyClicks(m_frame->Editor(), QStringLiteral("  "));
        QTest::keyClick(m_frame->Editor(), Qt::Key_Down);
        Settle();
        QCOMPARE(Joined(*m_frame), QStringLiteral("a  |b"));
    }

    // Lines that change between leaving the typed line and its trimming: the
    // blanks still go from the line the caret left.
    void trimmedLineMovesBeforeTrimming_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("y");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<int>("removedLines");
        QTest::addColumn<QString>("result");
        // Columns: text, caret line, text put in at the start before trimming, number of leading
        // lines removed, and the expected result.
        QTest::newRow("line inserted above") << "z\na\nb" << 1 << "y\n" << 0 << "y|z|a|b";
        QTest::newRow("line break before the line") << "a\nb" << 0 << "\n" << 0 << "|a|b";
        QTest::newRow("line removed above") << "z\na\nb" << 1 << "" << 1 << "a|b";
    }

    void trimmedLineMovesBeforeTrimming()
    {
        QFETCH(QString, text);
        QFETCH(int, y);
        QFETCH(QString, inserted);
        QFETCH(int, removedLines);
        QFETCH(QString, result);
        Prepare(*m_frame, text, 1, y);
        TEditorControl* ed = m_frame->Editor();
        // Typed after the first character of line y, then the caret leaves the line; no Settle
        // yet, so the trimming is still queued.
        QTest::keyClicks(ed, QStringLiteral("  "));
        QTest::keyClick(ed, Qt::Key_Down);
        if (!inserted.isEmpty())
            ed->insertAt(inserted, 0, 0);
        if (removedLines > 0)
            ed->SendScintilla(QsciScintillaBase::SCI_DELETERANGE, 0L,
                              ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, removedLines));
        // Only now does the queued trimming run, after the lines moved.
        Settle();
        QCOMPARE(Joined(*m_frame), result);
    }

    // Undone trimming stays undone when the caret passes the line again.
    void undoneTrimmingStays()
    {
        Prepare(*m_frame, QStringLiteral("a\nb\nc"), 1, 0);
        TEditorControl* ed = m_frame->Editor();
        QTest::keyClicks(ed, QStringLiteral("  "));
        QTest::keyClick(ed, Qt::Key_Down);
        Settle();
        QCOMPARE(Joined(*m_frame), QStringLiteral("a|b|c"));
        m_frame->Undo();
        Settle();
        // Undo brings the two trimmed blanks back.
        QCOMPARE(Joined(*m_frame), QStringLiteral("a  |b|c"));
        m_frame->SetCaret(0, 1);
        QTest::keyClick(ed, Qt::Key_Up);
        QTest::keyClick(ed, Qt::Key_Down);
        Settle();
        // Passing the line again does not trim it a second time.
        QCOMPARE(Joined(*m_frame), QStringLiteral("a  |b|c"));
    }

    void lineQueries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("one line break") << "\r\n";
        QTest::newRow("no final break") << "a\r\nb";
        QTest::newRow("final break") << "a\nb\n";
        QTest::newRow("old Mac breaks") << "a\rb\r";
        // "\r\n", "\n" and "\r" all count as line breaks, in any mix.
        QTest::newRow("empty lines, mixed breaks") << "a\r\n\r\n\nb";
        QTest::newRow("not ASCII") << QStringLiteral("ä\n€ü");
    }

    // The cheap queries answer what GetLines() would.
    void lineQueries()
    {
        QFETCH(QString, text);
        m_frame->Editor()->SetText(text);
        const QStringList lines = m_frame->GetLines();
        QCOMPARE(m_frame->GetLineCount(), lines.size());
        QCOMPARE(m_frame->IsEmpty(), lines.isEmpty());
        // Indexes -1 and lines.size() lie outside the lines; the frame must answer them as
        // QStringList::value does, with an empty string.
        for (int i = -1; i <= lines.size(); ++i)
            QCOMPARE(m_frame->GetLine(i), lines.value(i));
    }

    void blockOverwriteOff()
    {
        m_options.Options().SetValue(EditorKeys::BlockOverwrite, false);
        m_frame->ApplySettings();
        Prepare(*m_frame, QStringLiteral("abc"), 0, 0);
        // Selects "ab"; with block overwrite off, typing does not replace the selection but
        // inserts at its end, giving "abxc".
        m_frame->Editor()->setSelection(0, 0, 0, 2);
        QTest::keyClicks(m_frame->Editor(), QStringLiteral("x"));
        QCOMPARE(Joined(*m_frame), QStringLiteral("abxc"));
    }

    void groupUndo_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("afterUndo");
        // Grouped, one Undo takes back the whole typed run "abc"; key by key, only the last "c".
        QTest::newRow("grouped") << true << "";
        QTest::newRow("one key at a time") << false << "ab";
    }

    void groupUndo()
    {
        QFETCH(bool, group);
        QFETCH(QString, afterUndo);
        m_options.Options().SetValue(EditorKeys::GroupUndo, group);
        m_frame->ApplySettings();
        Prepare(*m_frame, QString(), 0, 0);
        QTest::keyClicks(m_frame->Editor(), QStringLiteral("abc"));
        m_frame->Undo();
        QCOMPARE(m_frame->Editor()->Text(), afterUndo);
    }

    // ------------------------------------------------------------ options

    void highlighterByExtension_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<THighlighter>("kind");
        QTest::addColumn<QString>("language");
        // Columns: file name, highlighter kind, and the lexer's language name, empty when no lexer
        // is set.
        QTest::newRow("no extension") << "Makefile" << THighlighter::Cpp << "C++";
        QTest::newRow("c") << "a.c" << THighlighter::Cpp << "C++";
        QTest::newRow("hxx") << "a.hxx" << THighlighter::Cpp << "C++";
        QTest::newRow("NQC capitals") << "R.NQC" << THighlighter::Nqc << "NQC";
        QTest::newRow("nxc") << "r.nxc" << THighlighter::Nqc << "NQC";
        QTest::newRow("inc is Pascal") << "x.inc" << THighlighter::Pascal << "Pascal";
        QTest::newRow("js") << "x.js" << THighlighter::Java << "Java";
        // The kind is set, but no lexer comes with it.
        QTest::newRow("bas has no lexer") << "x.bas" << THighlighter::VisualBasic << "";
        // PHP files get the HTML lexer.
        QTest::newRow("php") << "x.php" << THighlighter::Php << "HTML";
        QTest::newRow("ini") << "x.ini" << THighlighter::Ini << "Properties";
        QTest::newRow("cs") << "x.cs" << THighlighter::CSharp << "C#";
        QTest::newRow("txt") << "x.txt" << THighlighter::None << "";
    }

    void highlighterByExtension()
    {
        QFETCH(QString, file);
        QFETCH(THighlighter, kind);
        QFETCH(QString, language);
        // A bare control, outside any frame.
        TEditorControl ed;
        ApplyHighlighter(&ed, file);
        QCOMPARE(ed.Highlighter(), kind);
        QCOMPARE(ed.lexer() ? QString::fromLatin1(ed.lexer()->language()) : QString(), language);
    }

    void nqcKeywords()
    {
        TLexerNqc lexer;
        // Keyword set 1 of the lexer, one space-separated list.
        const QStringList words = QString::fromLatin1(lexer.keywords(1)).split(QLatin1Char(' '));
        for (const char* w : {"task", "sub", "repeat", "until", "start", "safecall", "mutex"})
            QVERIFY2(words.contains(QLatin1String(w)), w);
        // "class" is not among them, so the list is not the C++ one.
        QVERIFY(!words.contains(QStringLiteral("class")));
    }

    void applyEditorOptions()
    {
        TOptionList& o = m_options.Options();
        o.SetValue(EditorKeys::RightMargin, 80);
        o.SetValue(EditorKeys::IndentSize, 4);
        o.SetValue(EditorKeys::AutoIndent, false);
        o.SetValue(EditorKeys::CurrentLineHighlight, false);
        // The value "000000FF" becomes colour value 0xFF, which the lexer shows as QColor(255, 0,
        // 0): the lowest byte holds red.
        o.SetValue(QStringLiteral("Editor.Color.Comment.Foreground"), QStringLiteral("000000FF"));
        o.SetValue(QStringLiteral("Editor.Color.Comment.Style"), QStringLiteral("b--"));
        // The four places of "-i-s" map in order onto the four style flags, "-" clearing one, so
        // the second and fourth are set.
        o.SetValue(QStringLiteral("Editor.Color.Reserved.Style"), QStringLiteral("-i-s"));
        // A font name that is not installed is still kept in the settings.
        o.SetValue(EditorKeys::FontName, QStringLiteral("No Such Font"));
        TEditorControl ed;
        ApplyHighlighter(&ed, QStringLiteral("a.c"));
        ApplyEditorOptions(&ed, o);
        const TEditorSettings& s = ed.Settings();
        QCOMPARE(ed.edgeColumn(), 80);
        QCOMPARE(ed.indentationWidth(), 4);
        QVERIFY(!ed.autoIndent());
        QCOMPARE(s.Tokens[tcComment].Foreground, TColorValue(0xFF));
        // A style text of three characters keeps the control's (italic).
        QCOMPARE(s.Tokens[tcComment].Style, (TFontStyle{false, true, false, false}));
        QCOMPARE(s.Tokens[tcReserved].Style, (TFontStyle{false, true, false, true}));
        QCOMPARE(s.FontName, QStringLiteral("No Such Font"));
        QsciLexer* lexer = ed.lexer();
        QVERIFY(lexer);
        QCOMPARE(lexer->color(QsciLexerCPP::Comment), QColor(255, 0, 0));
        QVERIFY(lexer->font(QsciLexerCPP::Keyword).italic());
        QVERIFY(!lexer->font(QsciLexerCPP::Keyword).bold());
        QVERIFY(lexer->font(QsciLexerCPP::Comment).italic());
        // An entry with no option keeps its default colour.
        QCOMPARE(lexer->color(QsciLexerCPP::PreProcessor), QColor(0, 128, 0));
    }

    void oldSelectionColorsBecomeNew()
    {
        TOptionList& o = m_options.Options();
        // Selection colours stored as the system highlight colours, with no NewColorSettings value
        // set.
        WriteColor(o, QStringLiteral("Editor.Color.Selection.Foreground"), ColorValues::HighlightText);
        WriteColor(o, QStringLiteral("Editor.Color.Selection.Background"), ColorValues::Highlight);
        TEditorControl ed;
        ApplyEditorOptions(&ed, o);
        // Those old values are read as fixed white text on the colour 83, 109, 165.
        QCOMPARE(ed.Settings().SelectionForeground, ColorValues::White);
        QCOMPARE(ed.Settings().SelectionBackground, ColorValues::Rgb(83, 109, 165));
        // With NewColorSettings set to 1, a stored Highlight stays Highlight.
        o.SetValue(EditorKeys::NewColorSettings, 1);
        WriteColor(o, QStringLiteral("Editor.Color.Selection.Background"), ColorValues::Highlight);
        ApplyEditorOptions(&ed, o);
        QCOMPARE(ed.Settings().SelectionBackground, ColorValues::Highlight);
    }

    void syntaxHighlightingOff()
    {
        m_options.Options().SetValue(EditorKeys::SyntaxHighlighting, false);
        TEditorControl ed;
        ApplyHighlighter(&ed, QStringLiteral("a.c"));
        ApplyEditorOptions(&ed, m_options.Options());
        // The highlighter kind is still chosen from the file name; only the lexer is left off.
        QCOMPARE(ed.Highlighter(), THighlighter::Cpp);
        QVERIFY(!ed.lexer());
    }

    // Character index, byte position and column within a line agree with
    // what stepping through the line one character at a time gives, in
    // long runs of ASCII, around other characters, tabs, invalid bytes and
    // past the line end.
    void lineIndexAndColumn_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // 5000 characters, enough for long runs of plain ASCII.
        const QByteArray run(5000, 'x');
        QTest::newRow("ASCII") << QByteArray("int a = 1;\r\nb");
        QTest::newRow("long ASCII run") << run + "y" + run + "\r\n";
        QTest::newRow("umlauts in long runs") << run + "\xc3\xa4" + run + "\xe2\x82\xac" + "z\n";
        QTest::newRow("tabs") << QByteArray("\ta\tbc\t\xc3\xb6\t") + run + "\t!\n";
        QTest::newRow("invalid bytes") << QByteArray("a\xff") + run + "\xc3(\x80\xe2\x82" + run + "\n";
        QTest::newRow("combining mark") << QByteArray("e\xcc\x81") + run + "\r";
        QTest::newRow("only line") << run;
    }
    void lineIndexAndColumn()
    {
        QFETCH(QByteArray, bytes);
        TEditorControl* ed = m_frame->Editor();
        // Raw bytes go straight to the control, so invalid UTF-8 reaches it as it is.
        ed->SendScintilla(QsciScintillaBase::SCI_SETTEXT, bytes.constData());
        // The tab width the control uses, for computing the expected columns.
        const long tab = ed->SendScintilla(QsciScintillaBase::SCI_GETTABWIDTH);
        const long lineEnd = ed->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, 0L);
        // Stepping as the control did before, one character at a time.
        long pos = 0, index = 0, column = 0;
        // Steps one character at a time with POSITIONAFTER; at each step the index, its byte
        // position and the column must match between the control's answers and the stepped values.
        while (true) {
            int line = -1, gotIndex = -1;
            ed->lineIndexFromPosition(int(pos), &line, &gotIndex);
            QCOMPARE(line, 0);
            QCOMPARE(gotIndex, int(index));
            QCOMPARE(ed->positionFromLineIndex(0, int(index)), int(pos));
            // Columns are compared only up to the line end; the loop stops there.
            if (pos <= lineEnd)
                QCOMPARE(ed->SendScintilla(QsciScintillaBase::SCI_GETCOLUMN, pos), column);
            if (pos >= lineEnd)
                break;
            // A tab goes to the next multiple of the tab width: with width 8, column 3 goes to (3
            // / 8 + 1) * 8 = 8; any other character adds one.
            column = ed->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, pos) == '\t' ? (column / tab + 1) * tab
                                                                                    : column + 1;
            pos = ed->SendScintilla(QsciScintillaBase::SCI_POSITIONAFTER, pos);
            ++index;
        }
        // Past the end the index goes on into the next line, a line break
        // counting as one character.
        const long next = ed->SendScintilla(QsciScintillaBase::SCI_POSITIONAFTER, lineEnd);
        // One index past the line end lands after the whole line break, so "\r\n" counts as a
        // single character.
        QCOMPARE(ed->positionFromLineIndex(0, int(index) + 1), int(next));
        // An index far past the text stops at the text's length.
        QCOMPARE(ed->positionFromLineIndex(0, int(index) + 1000000),
                 int(ed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH)));
    }

    // A font that sets every ASCII character at one advance is laid out
    // without measuring; any other font is measured, and other characters
    // are measured in either.
    void characterPositions_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("monospaced");
        QTest::newRow("monospaced") << "DejaVu Sans Mono" << true;
        QTest::newRow("proportional") << "DejaVu Sans" << false;
    }
    void characterPositions()
    {
        QFETCH(QString, family);
        QFETCH(bool, monospaced);
        // The test needs this exact family, so it is skipped where the font is missing.
        if (!QFontDatabase::families().contains(family))
            QSKIP("font not installed");
        TEditorControl* ed = m_frame->Editor();
        // The font name goes into the control's settings, and ApplySettings puts it into effect.
        ed->Settings().FontName = family;
        ed->ApplySettings();
        const QString text = QStringLiteral("iiiiWWWW = mm; /* Höhe */ ilW");
        ed->SetText(text);
        auto x = [ed](int index) {
            return ed->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL,
                                     long(ed->positionFromLineIndex(0, index)));
        };
        QFont font(family);
        font.setPointSize(ed->Settings().FontSize);
        const QFontMetricsF metrics(font);
        // Widths of "iiii" and "WWWW", the first eight characters.
        const double i4 = x(4) - x(0), w4 = x(8) - x(4);
        QVERIFY(i4 > 0);
        if (monospaced) {
            // A monospaced font gives both runs the same width.
            QCOMPARE(w4, i4);
            const double advance = (x(text.size()) - x(0)) / double(text.size());
            // Every character boundary, up to the end, lies within one pixel of an even grid with
            // the average advance.
            for (int k = 0; k <= text.size(); ++k)
                QVERIFY(qAbs(x(k) - x(0) - k * advance) <= 1);
        } else {
            // In a proportional font "W" is clearly wider than "i".
            QVERIFY2(w4 > 1.5 * i4, qPrintable(QStringLiteral("iiii %1, WWWW %2").arg(i4).arg(w4)));
            // The four W's match the font's own advance within four pixels, measured at the
            // control's font size in points.
            QVERIFY(qAbs(w4 - 4 * metrics.horizontalAdvance(QLatin1Char('W'))) < 4);
        }
        // The umlaut takes room, and what follows it comes after it.
        const int o = text.indexOf(QStringLiteral("ö"));
        // The umlaut has a width of its own, and the next character starts after it.
        QVERIFY(x(o + 1) > x(o));
        QVERIFY(x(o + 2) > x(o + 1));
    }

    // A line of megabytes makes the page plain, wrapped text without brace
    // matching, whether it is loaded or pasted; the text stays as it is.
    void longLineMakesThePagePlain()
    {
        TEditorControl* ed = m_frame->Editor();
        ed->SetText(QStringLiteral("int main() {\n}\n"));
        QVERIFY(!ed->HasLongLines());
        QVERIFY(ed->lexer());
        QCOMPARE(ed->wrapMode(), QsciScintilla::WrapNone);

        QString table = QStringLiteral("char t[] = {");
        // Grows by six characters a step until the line is at least LongLineBytes long; being
        // ASCII, its characters equal its bytes.
        while (table.size() < TEditorControl::LongLineBytes)
            table += QStringLiteral("0x1f, ");
        table += QStringLiteral("};");
        const QString text = QStringLiteral("// Höhe\n") + table + QStringLiteral("\nint x;\n");
        ed->SetText(text);
        QVERIFY(ed->HasLongLines());
        QVERIFY(!ed->lexer());
        QCOMPARE(ed->wrapMode(), QsciScintilla::WrapWord);
        QCOMPARE(ed->braceMatching(), QsciScintilla::NoBraceMatch);
        QCOMPARE(ed->Text(), text);

        // Typing in the long line, and the caret's column in the status.
        m_frame->SetCaret(int(table.size()) - 2, 1);
        Type(*m_frame, QStringLiteral("0"), true);
        QCOMPARE(m_frame->GetLine(1), table.left(table.size() - 2) + QStringLiteral("0};"));
        // After typing, the caret is at index table.size() - 1, which the status shows counted
        // from one, as table.size().
        QCOMPARE(m_frame->StatusPanel(0)->text(), QStringLiteral("2: %1").arg(table.size()));

        // A short text brings highlighting back; pasting a long line in
        // switches it off after the paste.
        ed->SetText(QStringLiteral("int x;\n"));
        // The short text has no long line, so the lexer is back.
        QVERIFY(ed->lexer());
        QGuiApplication::clipboard()->setText(table);
        // Pasted at the start of "int x;\n"; the table has no line break, so it joins the first
        // line.
        ed->paste();
        // The switch to plain text comes after the paste, so Settle must run before checking.
        Settle();
        QVERIFY(ed->HasLongLines());
        QVERIFY(!ed->lexer());
        QCOMPARE(ed->Text(), table + QStringLiteral("int x;\n"));
    }

private:
    // Temporary folder for the settings, kept for the whole run.
    QTemporaryDir m_settings;
    // The options the services and every frame read; init clears them.
    TIDEOptions m_options;
    std::unique_ptr<TIDEServices> m_services;
    // Declared after m_services, so it is destroyed first and no frame outlives the services.
    std::unique_ptr<TFrameEditor> m_frame;
};

// Creates the application object and runs every private slot of TestEditor.
QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
