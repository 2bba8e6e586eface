// Search, replace and go-to on a real editor frame: the search rules as
// tables of (text, caret, options, expected position), the replace run with
// scripted answers, the search bar's keys and the two dialogs.
#include "../common/ScriptedPrompt.h"
#include "Core/EditorIntf.h"
#include "Editor/EditorControl.h"
#include "Editor/FrmEditorGoto.h"
#include "Editor/FrmEditorReplace.h"
#include "Editor/FrmeEditor.h"
#include "Editor/FrmeSearch.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

namespace {

// Option letters: w whole words, c case-sensitive, b backwards, l wrap around.
unsigned Options(const QString& letters)
{
    // Letters are ORed in, so order and repeats don't matter and any other letter is ignored; "wb"
    // gives soWholeWords | soBackwards, and "" gives 0, which the search rows treat as forward,
    // ignoring case and without wrap.
    unsigned options = 0;
    if (letters.contains(QLatin1Char('w')))
        options |= soWholeWords;
    if (letters.contains(QLatin1Char('c')))
        options |= soCaseSensitive;
    if (letters.contains(QLatin1Char('b')))
        options |= soBackwards;
    if (letters.contains(QLatin1Char('l')))
        options |= soWrapAround;
    return options;
}

// Answer letters: y Yes, n No, c Cancel, a Yes to all.
QQueue<TPromptAnswer> Answers(const QString& letters)
{
    QQueue<TPromptAnswer> answers;
    // Each known letter adds one answer in string order and other letters are dropped; replace()
    // compares the number of questions with the length of the letter string, so its data rows may
    // only use y, n, c and a.
    for (QChar c : letters) {
        switch (c.toLatin1()) {
        case 'y': answers.enqueue(TPromptAnswer::Yes); break;
        case 'n': answers.enqueue(TPromptAnswer::No); break;
        case 'c': answers.enqueue(TPromptAnswer::Cancel); break;
        case 'a': answers.enqueue(TPromptAnswer::YesToAll); break;
        default: break;
        }
    }
    return answers;
}

QString TextOf(TFrameEditor& frame)
{
    return frame.Editor()->Text();
}

// Runs f as soon as a modal dialog is open; fails the test when none opens.
void WhenModal(std::function<void(QDialog*)> f)
{
    // A zero-delay timer fires only once the event loop runs, which here happens inside the modal
    // dialog's own loop, so WhenModal must be called before the call that opens the dialog;
    // QVERIFY2 returns from the lambda, so f is skipped when no dialog is open.
    QTimer::singleShot(0, [f] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY2(dialog, "no modal dialog");
        f(dialog);
    });
}

} // namespace

// Records where the hit was shown each time the replace run asks.
class THitPrompt : public TScriptedPrompt {
public:
    // Left null, Ask records nothing, so the frame must be set before the replace run starts.
    TFrameEditor* frame = nullptr;
    QList<TSearchHit> hits;
    QList<QPoint> carets;
    // Only confirmations are recorded, and the hit and caret are read at the moment of the
    // question; the base class still supplies the scripted answer and keeps its own record in
    // asked.
    TPromptAnswer Ask(TPromptKind kind, const QString& title, const QString& text, unsigned buttons) override
    {
        if (kind == TPromptKind::Confirmation && frame) {
            hits.append(frame->GetSearchHit());
            carets.append(QPoint(frame->GetCaretX(), frame->GetCaretY()));
        }
        return TScriptedPrompt::Ask(kind, title, text, buttons);
    }
};

class TestSearch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // m_settings is a member, so its directory already exists here; pointing the variable at
        // it keeps whatever the code stores under that directory out of the user's settings and
        // removes it with the test object.
        qputenv("VELTORA_SETTINGS_DIR", QDir(m_settings.path()).absolutePath().toUtf8());
    }

    void init()
    {
        // Every test function gets a fresh frame that is shown and exposed, because focus, docking
        // of the search bar and modal dialogs need a visible window.
        m_frame = std::make_unique<TFrameEditor>();
        m_frame->resize(800, 400);
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
    }

    void cleanup()
    {
        // The frame goes first and the shared bar is then destroyed, so TFrameSearch::Existing()
        // starts from nothing in the next test and no bar or history carries over.
        m_frame.reset();
        TFrameSearch::DestroyInstance();
    }

    // ------------------------------------------------------------ search

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QPoint>("caret");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("options");
        QTest::addColumn<QPoint>("expected");
        // Points are (column, line), both counted from 0; (-1, -1) is what Search returns when
        // there is no hit.
        const QPoint none(-1, -1);
        // The caret at column 1 lies inside the first "abc", which starts before it and is
        // skipped, so the hit is the second one at column 4.
        QTest::newRow("forward, after the caret") << "abc abc" << QPoint(1, 0) << "abc" << "" << QPoint(4, 0);
        // A hit that starts exactly at the caret counts.
        QTest::newRow("forward, at the caret") << "abc" << QPoint(0, 0) << "abc" << "" << QPoint(0, 0);
        QTest::newRow("forward, from the last line") << "x\nfoo bar" << QPoint(0, 1) << "bar" << "" << QPoint(4, 1);
        QTest::newRow("one-line text") << "hello" << QPoint(0, 0) << "hello" << "" << QPoint(0, 0);
        QTest::newRow("next line") << "foo\nbar foo" << QPoint(1, 0) << "foo" << "" << QPoint(4, 1);
        QTest::newRow("no wrap: stops at the end") << "foo\nbar" << QPoint(1, 0) << "foo" << "" << none;
        QTest::newRow("wrap: from the first line") << "foo\nbar" << QPoint(1, 1) << "foo" << "l" << QPoint(0, 0);
        QTest::newRow("wrap: start line last") << "a1\nb\na2" << QPoint(1, 2) << "a" << "l" << QPoint(0, 0);
        QTest::newRow("wrap: just before the caret") << "ab" << QPoint(1, 0) << "a" << "l" << QPoint(0, 0);
        // Wrapping covers the text up to the caret and across it: in "xabc" with the caret at 2,
        // the hit at 1 starts before the caret and ends after it and is still found.
        QTest::newRow("wrap: crossing the caret") << "xabc" << QPoint(2, 0) << "abc" << "l" << QPoint(1, 0);
        QTest::newRow("wrap: nowhere") << "abc\nabc" << QPoint(1, 1) << "x" << "l" << none;
        QTest::newRow("ignoring case") << "Foo" << QPoint(0, 0) << "fOO" << "" << QPoint(0, 0);
        QTest::newRow("case-sensitive") << "Foo foo" << QPoint(0, 0) << "foo" << "c" << QPoint(4, 0);
        QTest::newRow("umlauts ignoring case") << "x ÄRGER" << QPoint(0, 0) << "ärger" << "" << QPoint(2, 0);
        // "int" and "_in" fail the whole-word test, so the underscore counts as part of a word;
        // "in(" matches at 8 because "(" does not.
        QTest::newRow("whole word: not in int or _in") << "int _in in(" << QPoint(0, 0) << "in" << "w" << QPoint(8, 0);
        QTest::newRow("whole word: at the line end") << "print\nx in" << QPoint(0, 0) << "in" << "w" << QPoint(2, 1);
        // The "n" at 1 follows "ä" and the one at 4 follows "ß", so both are inside words; only
        // the lone "n" at 6 matches.
        QTest::newRow("whole word: umlauts are letters") << "än ßn n" << QPoint(0, 0) << "n" << "w" << QPoint(6, 0);
        QTest::newRow("whole word backwards") << "in int" << QPoint(6, 0) << "in" << "wb" << QPoint(0, 0);
        // Columns count characters, not UTF-8 bytes: the hit is at 5 even though each umlaut
        // before it takes two bytes.
        QTest::newRow("columns are characters") << "äöü xx" << QPoint(5, 0) << "x" << "" << QPoint(5, 0);
        // Backwards a hit must end at or before the caret: "foo" spans 7 to 10 and the caret is at
        // 10, so it is found; in the next row "food" spans 8 to 12, ends past 10, and without wrap
        // nothing is found.
        QTest::newRow("backwards: ends before the caret") << "aaaaaaafoo" << QPoint(10, 0) << "foo" << "b" << QPoint(7, 0);
        QTest::newRow("backwards: ends after the caret") << "aaaaaaaafood" << QPoint(10, 0) << "food" << "b" << none;
        QTest::newRow("backwards: line above") << "foo\nbar" << QPoint(0, 1) << "foo" << "b" << QPoint(0, 0);
        QTest::newRow("backwards, ignoring case") << "FOO foo x" << QPoint(9, 0) << "Foo" << "b" << QPoint(4, 0);
        QTest::newRow("backwards over umlauts") << "äfoo ü" << QPoint(6, 0) << "FOO" << "b" << QPoint(1, 0);
        QTest::newRow("backwards: nearest first") << "foo foo x" << QPoint(9, 0) << "foo" << "b" << QPoint(4, 0);
        QTest::newRow("backwards wrap: from the end") << "foo x\nbar foo" << QPoint(0, 0) << "foo" << "bl" << QPoint(4, 1);
        // "b" at 1 ends at 2, after the caret at 1, so the backward search finds it only after
        // wrapping to the end.
        QTest::newRow("backwards wrap: just after the caret") << "ab" << QPoint(1, 0) << "b" << "bl" << QPoint(1, 0);
        QTest::newRow("backwards wrap: nowhere") << "ab\nab" << QPoint(1, 0) << "x" << "bl" << none;
        QTest::newRow("backwards from after the final line break") << "foo\n" << QPoint(0, 1) << "foo" << "b"
                                                                   << QPoint(0, 0);
        // A start below the last line counts as past the end: nothing without wrap, the first hit
        // with wrap.
        QTest::newRow("beyond the last line, no wrap") << "foo" << QPoint(0, 5) << "foo" << "" << none;
        QTest::newRow("beyond the last line, wrap") << "foo" << QPoint(0, 5) << "foo" << "l" << QPoint(0, 0);
        QTest::newRow("negative start counts as 0") << "foo" << QPoint(-3, -1) << "foo" << "" << QPoint(0, 0);
        // A column past the line end leaves nothing on that line, so the search goes on at (0, 1).
        QTest::newRow("caret beyond the line end") << "foo\nfoo" << QPoint(10, 0) << "foo" << "" << QPoint(0, 1);
        // Hits may overlap earlier text: "aa" is found at 1 in "aaa".
        QTest::newRow("overlapping") << "aaa" << QPoint(1, 0) << "aa" << "" << QPoint(1, 0);
        // An empty search text and one holding a line break never match, even with wrap.
        QTest::newRow("empty text") << "abc" << QPoint(0, 0) << "" << "l" << none;
        QTest::newRow("line break in the text") << "a\nb" << QPoint(0, 0) << "a\nb" << "l" << none;
    }

    void search()
    {
        QFETCH(QString, text);
        QFETCH(QPoint, caret);
        QFETCH(QString, find);
        QFETCH(QString, options);
        QFETCH(QPoint, expected);
        m_frame->Editor()->SetText(text);
        // Search takes the text, a start point and option flags and returns the hit's start or
        // (-1, -1).
        QCOMPARE(m_frame->Search(find, caret, Options(options)), expected);
    }

    // ----------------------------------------------------------- replace

    void replace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QPoint>("caret");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("options");
        QTest::addColumn<bool>("fromCaret");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("answers");
        QTest::addColumn<QString>("result");
        // Messages are the Information prompts; the German strings report the replace count or
        // that nothing was found.
        QTest::addColumn<QString>("message"); // "" for none
        const QPoint origin(0, 0);
        // YesToAll on the first question replaces all three hits with no further questions, so one
        // answer matches one question.
        QTest::newRow("all, yes to all") << "aaa" << origin << "a" << "b" << "" << false << true << "a" << "bbb"
                                         << "\"a\" wurde 3 Mal ersetzt.";
        QTest::newRow("all, over lines") << "a\nxa" << origin << "a" << "b" << "" << false << true << "yy" << "b\nxb"
                                         << "\"a\" wurde 2 Mal ersetzt.";
        QTest::newRow("one, yes") << "a a" << origin << "a" << "b" << "" << false << false << "y" << "b a" << "";
        QTest::newRow("one, no") << "a a" << origin << "a" << "b" << "" << false << false << "n" << "a a" << "";
        QTest::newRow("not found") << "abc" << origin << "x" << "y" << "" << false << true << "" << "abc"
                                   << "\"x\" wurde nicht gefunden.";
        // A hit that already equals the replacement is passed over silently: no question and no
        // message, whereas the next row, differing only in case, is asked.
        QTest::newRow("same text, case-sensitive") << "Int" << origin << "Int" << "Int" << "c" << false << true << ""
                                                   << "Int" << "";
        QTest::newRow("same word, other case") << "Int int" << origin << "int" << "INT" << "" << false << true << "a"
                                               << "INT INT" << "\"int\" wurde 2 Mal ersetzt.";
        // With fromCaret false the caret at (3, 0) is ignored and the run starts at the text
        // start.
        QTest::newRow("from the text start") << "a a" << QPoint(3, 0) << "a" << "b" << "" << false << true << "a"
                                             << "b b" << "\"a\" wurde 2 Mal ersetzt.";
        // From the caret at 1 the first "a" lies behind it and is skipped, so only one is
        // replaced.
        QTest::newRow("from the caret") << "a a" << QPoint(1, 0) << "a" << "b" << "" << true << true << "a" << "a b"
                                        << "\"a\" wurde 1 Mal ersetzt.";
        // From caret 2 the hit at 4 becomes "aa", the run wraps and replaces the one at 0, and
        // stops there without finding the "a"s it inserted: "aa x aa", 2 replacements.
        QTest::newRow("wrap, replacement holds the text") << "a x a" << QPoint(2, 0) << "a" << "aa" << "l" << true
                                                          << true << "a" << "aa x aa" << "\"a\" wurde 2 Mal ersetzt.";
        // In "aaa" from caret 1 the hit 1 to 3 becomes "b", giving "ab"; after the wrap the hit at
        // 0 would reach into the replaced text, so it is not offered and the count stays 1.
        QTest::newRow("wrap, hit reaching into the first one") << "aaa" << QPoint(1, 0) << "aa" << "b" << "l" << true
                                                               << true << "a" << "ab" << "\"aa\" wurde 1 Mal ersetzt.";
        // From 0 the hit 0 to 2 becomes "b"; the search goes on behind the replacement, so the
        // overlapping hit at 1 no longer exists and the result is "ba".
        QTest::newRow("overlapping hits") << "aaa" << origin << "aa" << "b" << "" << false << true << "a" << "ba"
                                          << "\"aa\" wurde 1 Mal ersetzt.";
        // After "No" at 0 the next offered hit is the overlapping one at 1, so a declined hit
        // moves the search on by one character, not past its end; "yes" there gives "ab".
        QTest::newRow("overlapping hit after no") << "aaa" << origin << "aa" << "b" << "" << false << true << "ny"
                                                  << "ab" << "\"aa\" wurde 1 Mal ersetzt.";
        // Backwards from 5 the hit at 3 becomes "ab!", then the one at 0; the inserted "ab" is not
        // found again, giving "ab! ab!".
        QTest::newRow("backwards, replacement holds the text") << "ab ab" << QPoint(5, 0) << "ab" << "ab!" << "b"
                                                               << true << true << "a" << "ab! ab!"
                                                               << "\"ab\" wurde 2 Mal ersetzt.";
        // "No" at 2 moves backwards to the hit at 0, which is replaced: "b a".
        QTest::newRow("backwards, no moves on") << "a a" << QPoint(3, 0) << "a" << "b" << "b" << true << true << "ny"
                                                << "b a" << "\"a\" wurde 1 Mal ersetzt.";
        QTest::newRow("backwards wrap") << "a x a" << QPoint(2, 0) << "a" << "bb" << "bl" << true << true << "a"
                                        << "bb x bb" << "\"a\" wurde 2 Mal ersetzt.";
        // The replacement has more bytes than characters; the second hit is still found and
        // replaced correctly after the first grew the line.
        QTest::newRow("longer replacement in bytes") << "a b a" << origin << "a" << "äö" << "" << false << true << "a"
                                                     << "äö b äö" << "\"a\" wurde 2 Mal ersetzt.";
        QTest::newRow("whole words, umlauts are letters") << "än n" << origin << "n" << "m" << "w" << false << true
                                                          << "a" << "än m" << "\"n\" wurde 1 Mal ersetzt.";
        // Cancel after one "Yes" ends the run with no count message, leaving the first replacement
        // in place.
        QTest::newRow("cancel stops") << "a a a" << origin << "a" << "b" << "" << false << true << "yc" << "b a a"
                                      << "";
        // Declining every hit still reports the count, which is 0.
        QTest::newRow("every hit declined") << "a a" << origin << "a" << "b" << "" << false << true << "nn" << "a a"
                                            << "\"a\" wurde 0 Mal ersetzt.";
    }

    void replace()
    {
        QFETCH(QString, text);
        QFETCH(QPoint, caret);
        QFETCH(QString, find);
        QFETCH(QString, replacement);
        QFETCH(QString, options);
        QFETCH(bool, fromCaret);
        QFETCH(bool, all);
        QFETCH(QString, answers);
        QFETCH(QString, result);
        QFETCH(QString, message);
        TScriptedPrompt prompt;
        prompt.answers = Answers(answers);
        m_frame->Editor()->SetText(text);
        m_frame->SetCaret(caret.x(), caret.y());
        // The request fields are, in order, search text, replacement, options, fromCaret and all,
        // as TReplaceRequest in replaceDialog shows.
        ReplaceText(m_frame->Editor(), m_frame.get(), {find, replacement, Options(options), fromCaret, all});
        QCOMPARE(TextOf(*m_frame), result);
        QStringList messages;
        int questions = 0;
        // Information prompts are joined with "|", so an unexpected second message shows up in the
        // comparison; counting confirmations against the answer letters proves every scripted
        // answer was used and no extra question was asked.
        for (const TRecordedPrompt& p : std::as_const(prompt.asked)) {
            if (p.kind == TPromptKind::Information)
                messages << p.text;
            else if (p.kind == TPromptKind::Confirmation)
                ++questions;
        }
        QCOMPARE(messages.join(QLatin1Char('|')), message);
        QCOMPARE(questions, answers.size());
        // Whatever the outcome, the run leaves no hit shown.
        QVERIFY(m_frame->GetSearchHit().IsNone());
    }

    // Each question shows its hit inverted with the caret on it, and offers
    // "Ja für alle" only for "Alle ersetzen".
    void replaceShowsEachHit()
    {
        THitPrompt prompt;
        prompt.frame = m_frame.get();
        prompt.answers = Answers(QStringLiteral("nyy"));
        m_frame->Editor()->SetText(QStringLiteral("xx ab\nab ab"));
        ReplaceText(m_frame->Editor(), m_frame.get(), {QStringLiteral("ab"), QStringLiteral("abc"), 0, false, true});
        QCOMPARE(TextOf(*m_frame), QStringLiteral("xx ab\nabc abc"));
        const QList<TSearchHit> hits = {{3, 0, 4, 0}, {0, 1, 1, 1}, {4, 1, 5, 1}};
        QCOMPARE(prompt.hits, hits);
        QCOMPARE(prompt.carets, (QList<QPoint>{{3, 0}, {0, 1}, {4, 1}}));
        QCOMPARE(prompt.asked.first().text, QStringLiteral("Soll der Text ersetzt werden?"));
        QCOMPARE(prompt.asked.first().buttons, unsigned(pbYes | pbNo | pbCancel | pbYesToAll));
        // The caret ends behind the last replacement.
        QCOMPARE(QPoint(m_frame->GetCaretX(), m_frame->GetCaretY()), QPoint(7, 1));

        // The old record is cleared so first() is the new run's question, and the answers are set
        // anew because the run used up the queue.
        prompt.asked.clear();
        prompt.answers = Answers(QStringLiteral("y"));
        ReplaceText(m_frame->Editor(), m_frame.get(), {QStringLiteral("xx"), QStringLiteral("y"), 0, false, false});
        QCOMPARE(prompt.asked.first().buttons, unsigned(pbYes | pbNo));
    }

    void replaceAllIsOneUndoStep()
    {
        TScriptedPrompt prompt;
        prompt.answers = Answers(QStringLiteral("ya"));
        const QString text = QStringLiteral("int a;\nint b;\nint c;\n");
        m_frame->Editor()->SetText(text);
        // Emptying the undo buffer keeps SetText from being an undo step, so after one Undo
        // CanUndo must be false if the three replacements formed a single step.
        m_frame->Editor()->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        // "ya" answers Yes for the first "int" and then YesToAll for the other two.
        ReplaceText(m_frame->Editor(), m_frame.get(), {QStringLiteral("int"), QStringLiteral("long"), 0, false, true});
        QCOMPARE(TextOf(*m_frame), QStringLiteral("long a;\nlong b;\nlong c;\n"));
        m_frame->Undo();
        QCOMPARE(TextOf(*m_frame), text);
        QVERIFY(!m_frame->CanUndo());
    }

    // ------------------------------------------------------- search bar

    void searchBarFromFrame()
    {
        m_frame->Editor()->SetText(QStringLiteral("foo bar\nfoo bar"));
        m_frame->ShowSearch();
        // ShowSearch creates the shared bar; Existing() returns it without creating one.
        TFrameSearch* bar = TFrameSearch::Existing();
        QVERIFY(bar);
        QCOMPARE(bar->parentWidget(), m_frame.get());
        QVERIFY(bar->isVisible());
        // Docked below the editor, above the frame's status bar.
        auto* layout = qobject_cast<QBoxLayout*>(m_frame->layout());
        // The bar sits directly before the widget named "StatusBar" in the frame's layout.
        QCOMPARE(layout->indexOf(bar) + 1, layout->indexOf(m_frame->findChild<QWidget*>(QStringLiteral("StatusBar"))));

        auto* text = bar->findChild<QComboBox*>(QStringLiteral("ComboBoxSearch"));
        auto* button = bar->findChild<QPushButton*>(QStringLiteral("BtnSearch"));
        // The button text carries the F3 key hint after blanks.
        QCOMPARE(button->text(), QStringLiteral("Suchen    F3"));
        QTRY_VERIFY(text->lineEdit()->hasFocus());
        // The button stays disabled while the field is empty and turns on after typing.
        QVERIFY(!button->isEnabled());
        QTest::keyClicks(text->lineEdit(), QStringLiteral("bar"));
        QVERIFY(button->isEnabled());

        // Enter searches from the caret: hit inverted, caret behind it, focus in the editor.
        QTest::keyClick(text->lineEdit(), Qt::Key_Return);
        QCOMPARE(m_frame->GetSearchHit(), (TSearchHit{4, 0, 6, 0}));
        QCOMPARE(QPoint(m_frame->GetCaretX(), m_frame->GetCaretY()), QPoint(7, 0));
        QTRY_VERIFY(m_frame->IsFocused());

        // F3 in any control of the bar searches again, even where the
        // window has an F3 shortcut of its own (the main window's).
        auto* windowF3 = new QAction(m_frame.get());
        // The spy shows that F3 inside the bar is handled by the bar and never reaches the frame's
        // own F3 action.
        windowF3->setShortcut(Qt::Key_F3);
        m_frame->addAction(windowF3);
        QSignalSpy triggered(windowF3, &QAction::triggered);
        auto* wholeWords = bar->findChild<QCheckBox*>(QStringLiteral("CheckBoxWholeWords"));
        wholeWords->setFocus();
        QTest::keyClick(wholeWords, Qt::Key_F3);
        QCOMPARE(m_frame->GetSearchHit(), (TSearchHit{4, 1, 6, 1}));
        QCOMPARE(triggered.count(), 0);

        // Nothing further without wrap-around: the hit goes, the caret stays.
        bar->findChild<QCheckBox*>(QStringLiteral("CheckBoxLoop"))->setChecked(false);
        QTest::keyClick(wholeWords, Qt::Key_F3);
        QVERIFY(m_frame->GetSearchHit().IsNone());
        QCOMPARE(QPoint(m_frame->GetCaretX(), m_frame->GetCaretY()), QPoint(7, 1));
        bar->findChild<QCheckBox*>(QStringLiteral("CheckBoxLoop"))->setChecked(true);
        // With wrap on again the search goes from (7, 1) past the end and finds (4, 0).
        QCOMPARE(m_frame->SearchAgain(), QPoint(4, 0));

        // Backwards the caret goes to the hit's start.
        bar->findChild<QCheckBox*>(QStringLiteral("CheckBoxReverseSearch"))->setChecked(true);
        m_frame->SetCaret(3, 1);
        QCOMPARE(m_frame->SearchAgain(), QPoint(4, 0));
        QCOMPARE(QPoint(m_frame->GetCaretX(), m_frame->GetCaretY()), QPoint(4, 0));

        // Escape closes the bar and gives the editor the focus.
        text->setFocus();
        QTest::keyClick(text->lineEdit(), Qt::Key_Escape);
        QVERIFY(bar->isHidden());
        QTRY_VERIFY(m_frame->IsFocused());
    }

    // The bar says when nothing was found (the field turns red) and when
    // the search went on at the other end of the file (on by default).
    void searchBarSays_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QPoint>("caret");
        QTest::addColumn<bool>("loop");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<QPoint>("hit");
        QTest::addColumn<QString>("message");
        // Every row searches "foo bar\nfoo bar"; from (0, 0) the first "bar" is found with no
        // message.
        QTest::newRow("plain hit") << "bar" << QPoint(0, 0) << true << false << QPoint(4, 0) << "";
        // From (7, 1) forward nothing is left, so wrapping finds (4, 0) and the bar says so.
        QTest::newRow("past the end") << "bar" << QPoint(7, 1) << true << false << QPoint(4, 0)
                                      << "Suche am Dateianfang fortgesetzt";
        // Backwards from (0, 0) nothing lies before the caret, so wrapping finds the last hit at
        // (4, 1).
        QTest::newRow("past the start") << "bar" << QPoint(0, 0) << true << true << QPoint(4, 1)
                                        << "Suche am Dateiende fortgesetzt";
        // Without wrap the same start ends in "not found" and an empty hit.
        QTest::newRow("end without loop") << "bar" << QPoint(7, 1) << false << false << QPoint(-1, -1)
                                          << "Nicht gefunden";
        QTest::newRow("not there") << "zzz" << QPoint(0, 0) << true << false << QPoint(-1, -1) << "Nicht gefunden";
    }

    void searchBarSays()
    {
        QFETCH(QString, text);
        QFETCH(QPoint, caret);
        QFETCH(bool, loop);
        QFETCH(bool, backwards);
        QFETCH(QPoint, hit);
        QFETCH(QString, message);
        m_frame->Editor()->SetText(QStringLiteral("foo bar\nfoo bar"));
        m_frame->ShowSearch();
        TFrameSearch* bar = TFrameSearch::Existing();
        auto* field = bar->findChild<QComboBox*>(QStringLiteral("ComboBoxSearch"));
        QVERIFY(bar->findChild<QCheckBox*>(QStringLiteral("CheckBoxLoop"))->isChecked()); // the default
        bar->findChild<QCheckBox*>(QStringLiteral("CheckBoxLoop"))->setChecked(loop);
        bar->findChild<QCheckBox*>(QStringLiteral("CheckBoxReverseSearch"))->setChecked(backwards);
        field->setEditText(text);
        m_frame->SetCaret(caret.x(), caret.y());
        // DoSearch returns the hit's start, or (-1, -1) when nothing was found.
        QCOMPARE(bar->DoSearch(), hit);
        QCOMPARE(bar->findChild<QLabel*>(QStringLiteral("LabelSearchMessage"))->text(), message);
        // The field's "notFound" property is true exactly when the search failed.
        QCOMPARE(field->property("notFound").toBool(), hit.x() < 0);
        // Typing anew clears what the bar said.
        field->setEditText(text + QLatin1Char('x'));
        QVERIFY(bar->Message().isEmpty());
        QVERIFY(!field->property("notFound").toBool());
    }

    void searchBarHistory()
    {
        m_frame->Editor()->SetText(QStringLiteral("one two"));
        m_frame->ShowSearch();
        auto* text = TFrameSearch::Existing()->findChild<QComboBox*>(QStringLiteral("ComboBoxSearch"));
        // After "one" and "two", repeating "one" leaves the list as it was, while "One", differing
        // only in case, is added at the top: the expected list is One, two, one.
        for (const QString& s : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("one"),
                                 QStringLiteral("One")}) {
            text->setEditText(s);
            m_frame->SetCaret(0, 0);
            TFrameSearch::Existing()->DoSearch();
            // Updating the history never changes the text the user typed.
            QCOMPARE(text->currentText(), s);
        }
        QStringList items;
        for (int i = 0; i < text->count(); ++i)
            items << text->itemText(i);
        QCOMPARE(items, (QStringList{QStringLiteral("One"), QStringLiteral("two"), QStringLiteral("one")}));
    }

    void searchAgainWithEmptyText()
    {
        m_frame->Editor()->SetText(QStringLiteral("abc"));
        // With nothing ever searched, SearchAgain finds nothing and opens the bar with the focus
        // in its field instead.
        QCOMPARE(m_frame->SearchAgain(), QPoint(-1, -1));
        TFrameSearch* bar = TFrameSearch::Existing();
        QVERIFY(bar->isVisible());
        QTRY_VERIFY(bar->findChild<QComboBox*>(QStringLiteral("ComboBoxSearch"))->lineEdit()->hasFocus());
        // Enter in the empty field does nothing.
        QTest::keyClick(bar->findChild<QComboBox*>(QStringLiteral("ComboBoxSearch"))->lineEdit(), Qt::Key_Return);
        QVERIFY(m_frame->GetSearchHit().IsNone());
    }

    // The bar goes with the frame that is entered, shown or hidden as it
    // was, and survives the frame it sits in.
    void searchBarFollowsFrames()
    {
        m_frame->ShowSearch();
        TFrameSearch* bar = TFrameSearch::Existing();
        // A second frame takes the focus; the bar follows on focus events, hence the QTRY wait.
        auto other = std::make_unique<TFrameEditor>();
        other->show();
        QVERIFY(QTest::qWaitForWindowExposed(other.get()));
        other->activateWindow();
        other->Editor()->setFocus();
        QTRY_COMPARE(bar->parentWidget(), other.get());
        // The bar's client is the frame it sits in, seen through ITextSearchClient.
        QCOMPARE(bar->Client(), static_cast<ITextSearchClient*>(other.get()));
        QVERIFY(bar->isVisible());

        // Destroying the frame that holds the bar leaves the bar alive, without a parent, hidden
        // and without a client.
        other.reset();
        QCOMPARE(TFrameSearch::Existing(), bar);
        QCOMPARE(bar->parentWidget(), nullptr);
        QVERIFY(bar->isHidden());
        QCOMPARE(bar->Client(), nullptr);

        // A search without a frame finds nothing and breaks nothing.
        bar->findChild<QComboBox*>(QStringLiteral("ComboBoxSearch"))->setEditText(QStringLiteral("x"));
        // With no client a search returns (-1, -1).
        QCOMPARE(bar->DoSearch(), QPoint(-1, -1));
    }

    // ---------------------------------------------------------- dialogs

    void replaceDialog()
    {
        // A fresh dialog starts with empty fields, "from the text start" chosen and both buttons
        // disabled.
        TFormEditorReplace dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* search = dialog.findChild<QComboBox*>(QStringLiteral("ComboBoxSearch"));
        auto* replace = dialog.findChild<QComboBox*>(QStringLiteral("ComboBoxReplace"));
        auto* one = dialog.findChild<QPushButton*>(QStringLiteral("BtnReplace"));
        auto* all = dialog.findChild<QPushButton*>(QStringLiteral("BtnReplaceAll"));
        QTRY_VERIFY(search->hasFocus());
        QVERIFY(search->currentText().isEmpty() && replace->currentText().isEmpty());
        QVERIFY(dialog.findChild<QRadioButton*>(QStringLiteral("RadioButtonTextStart"))->isChecked());
        QVERIFY(!one->isEnabled() && !all->isEnabled());
        // BtnReplace is the default button, so Enter replaces one hit.
        QVERIFY(one->isDefault());

        QTest::keyClicks(search->lineEdit(), QStringLiteral("a"));
        QVERIFY(one->isEnabled() && all->isEnabled());
        replace->setEditText(QStringLiteral("b"));
        dialog.findChild<QCheckBox*>(QStringLiteral("CheckBoxCaseSensitive"))->setChecked(true);
        dialog.findChild<QCheckBox*>(QStringLiteral("CheckBoxLoop"))->setChecked(true);
        dialog.findChild<QRadioButton*>(QStringLiteral("RadioButtonCaret"))->setChecked(true);
        // "Alle ersetzen" accepts the dialog; Request() then reads its fields.
        QTest::mouseClick(all, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const TReplaceRequest r = dialog.Request();
        QCOMPARE(r.Text, QStringLiteral("a"));
        QCOMPARE(r.Replacement, QStringLiteral("b"));
        // Only the checked boxes appear in the options: case-sensitive and wrap, not whole words
        // or backwards.
        QCOMPARE(r.Options, unsigned(soCaseSensitive | soWrapAround));
        QVERIFY(r.FromCaret);
        QVERIFY(r.All);
    }

    // The main window's "Ersetzen..." through the frame: dialog, then the run.
    void frameReplace()
    {
        TScriptedPrompt prompt;
        prompt.answers = Answers(QStringLiteral("a"));
        m_frame->Editor()->SetText(QStringLiteral("x = x + 1;"));
        // Replace runs the dialog modally and blocks, so the dialog is filled in from the timer
        // set here beforehand.
        WhenModal([](QDialog* dialog) {
            QTest::keyClicks(dialog->findChild<QComboBox*>(QStringLiteral("ComboBoxSearch"))->lineEdit(),
                             QStringLiteral("x"));
            dialog->findChild<QComboBox*>(QStringLiteral("ComboBoxReplace"))->setEditText(QStringLiteral("y"));
            dialog->findChild<QPushButton*>(QStringLiteral("BtnReplaceAll"))->click();
        });
        m_frame->Replace();
        QCOMPARE(TextOf(*m_frame), QStringLiteral("y = y + 1;"));
        // The last prompt of the run is its count message.
        QCOMPARE(prompt.asked.last().text, QStringLiteral("\"x\" wurde 2 Mal ersetzt."));

        // Cancelled: nothing happens.
        WhenModal([](QDialog* dialog) { dialog->reject(); });
        m_frame->Replace();
        QCOMPARE(TextOf(*m_frame), QStringLiteral("y = y + 1;"));
    }

    void gotoDialog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("okEnabled");
        // Lines are returned counting from 0: "1" gives 0 and " 5 " gives 4 after the blanks are
        // dropped.
        QTest::addColumn<int>("line");     // -2: the dialog stays open
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << "" << false << -2 << "";
        // Text that is not a number keeps OK disabled, so Enter does nothing.
        QTest::newRow("no number") << "1a" << false << -2 << "";
        QTest::newRow("first") << "1" << true << 0 << "";
        QTest::newRow("last, blanks around") << " 5 " << true << 4 << "";
        // Numbers outside 1 to 5 enable OK but, once confirmed, raise the range message and keep
        // the dialog open.
        QTest::newRow("zero") << "0" << true << -2 << "Die Zeilennummer muss zwischen 1 und 5 liegen.";
        QTest::newRow("beyond the end") << "6" << true << -2 << "Die Zeilennummer muss zwischen 1 und 5 liegen.";
        QTest::newRow("negative") << "-1" << true << -2 << "Die Zeilennummer muss zwischen 1 und 5 liegen.";
    }

    void gotoDialog()
    {
        QFETCH(QString, typed);
        QFETCH(bool, okEnabled);
        QFETCH(int, line);
        QFETCH(QString, error);
        TScriptedPrompt prompt;
        // The argument is the line count and sets the allowed range to 1 to 5.
        TFormEditorGoto dialog(5);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* lines = dialog.findChild<QComboBox*>(QStringLiteral("ComboBoxLines"));
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("BtnOK"));
        QTRY_VERIFY(lines->lineEdit()->hasFocus());
        QTest::keyClicks(lines->lineEdit(), typed);
        QCOMPARE(ok->isEnabled(), okEnabled);
        // Enter presses the default button; disabled, it leaves the dialog open.
        QTest::keyClick(lines->lineEdit(), Qt::Key_Return);
        QCOMPARE(dialog.isVisible(), line == -2);
        if (line != -2)
            QCOMPARE(dialog.Line(), line);
        // With no prompt the empty string stands for "no error", matching the rows' "".
        QCOMPARE(prompt.asked.isEmpty() ? QString() : prompt.asked.first().text, error);
    }

    void frameGotoLine()
    {
        // The text has a trailing line break, yet the range reported below is 1 to 3.
        m_frame->Editor()->SetText(QStringLiteral("a\n  b\nc\n"));
        WhenModal([](QDialog* dialog) {
            QTest::keyClicks(dialog->findChild<QComboBox*>(QStringLiteral("ComboBoxLines"))->lineEdit(),
                             QStringLiteral("2"));
            dialog->findChild<QPushButton*>(QStringLiteral("BtnOK"))->click();
        });
        m_frame->SetCaret(1, 2);
        m_frame->GotoLine();
        QCOMPARE(QPoint(m_frame->GetCaretX(), m_frame->GetCaretY()), QPoint(0, 1));

        // "4" lies outside 1 to 3; after the range message the dialog is rejected and the caret
        // stays where the first jump put it.
        TScriptedPrompt prompt;
        WhenModal([](QDialog* dialog) {
            QTest::keyClicks(dialog->findChild<QComboBox*>(QStringLiteral("ComboBoxLines"))->lineEdit(),
                             QStringLiteral("4"));
            dialog->findChild<QPushButton*>(QStringLiteral("BtnOK"))->click();
            // The range is the text's three lines; the dialog stays.
            QVERIFY(dialog->isVisible());
            dialog->reject();
        });
        m_frame->GotoLine();
        QCOMPARE(prompt.asked.first().text, QStringLiteral("Die Zeilennummer muss zwischen 1 und 3 liegen."));
        QCOMPARE(QPoint(m_frame->GetCaretX(), m_frame->GetCaretY()), QPoint(0, 1));
    }

private:
    // The temporary settings directory lives as long as the test object and is removed with it.
    QTemporaryDir m_settings;
    // Recreated in init() and destroyed in cleanup(), so each test function works on its own
    // frame.
    std::unique_ptr<TFrameEditor> m_frame;
};

// QTEST_MAIN creates the QApplication that the widgets, focus and modal dialogs need.
QTEST_MAIN(TestSearch)
#include "tst_search.moc"
