// Ctrl+Shift+F in a real editor frame: the whole text re-indented as one
// undo step, with caret, marks, markers and the untouched text kept.
#include "Core/EditorOptions.h"
#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Editor/EditorControl.h"
#include "Editor/FrmeEditor.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Registers THighlighter as a Qt meta-type, which addColumn<THighlighter> in ctrlShiftF_data and
// the matching QFETCH need to store the row's value and read it back.
Q_DECLARE_METATYPE(THighlighter)

namespace {

// Loads text as a fresh, unmodified document and puts the caret at column x of line y, both
// zero-based. The undo buffer is emptied after SetText so that ctrlShiftF, after one undo, finds
// nothing left to undo, which proves the re-indent was a single step.
void Prepare(TFrameEditor& frame, const QString& text, int x, int y)
{
    TEditorControl* ed = frame.Editor();
    ed->SetText(text);
    ed->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    ed->SetModified(false);
    frame.SetCaret(x, y);
    // Runs the events that the text change and the caret move queued, so the key press starts from
    // a settled editor.
    QCoreApplication::processEvents();
}

void Settle()
{
    // Three passes, so work a handler queues during an earlier pass still runs before the test
    // checks anything.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void PressReindent(TFrameEditor& frame)
{
    // A real key press on the editor widget, so the shortcut takes the same path as a user's press
    // instead of the command being called directly.
    QTest::keyClick(frame.Editor(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    Settle();
}

} // namespace

class TestReindentEditor : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The settings variable and the services both point at the temporary folder, so option
        // values the tests set stay inside it. SetIDEServices makes these services the global ones
        // the frame reads.
        qputenv("VELTORA_SETTINGS_DIR", QDir(m_settings.path()).absolutePath().toUtf8());
        m_services = std::make_unique<TIDEServices>(m_settings.path(), &m_options, m_settings.path());
        SetIDEServices(m_services.get());
    }

    void init()
    {
        // Every test starts from cleared options and a new, shown frame. The highlighter check
        // confirms that the default is Cpp, which most rows and the other tests take for granted.
        m_options.Options().Clear();
        m_frame = std::make_unique<TFrameEditor>();
        m_frame->resize(600, 400);
        m_frame->show();
        m_frame->ApplySettings();
        QCOMPARE(m_frame->Editor()->Highlighter(), THighlighter::Cpp);
    }

    // Destroys the frame after each test, so the next init's frame never shares an editor or an
    // undo history with the last one.
    void cleanup() { m_frame.reset(); }

    void ctrlShiftF_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QPoint>("caret");
        QTest::addColumn<int>("indent");
        QTest::addColumn<THighlighter>("highlighter");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QPoint>("expectedCaret");
        const QString code = QStringLiteral("void f()\n{\nint a;\n    if (a)\nb();\n}\n");
        QTest::newRow("caret keeps line and column")
            << code << QPoint(4, 3) << 2 << THighlighter::Cpp << false
            << "void f()\n{\n  int a;\n  if (a)\n    b();\n}\n" << QPoint(4, 3);
        QTest::newRow("indent size from the options")
            << code << QPoint(0, 4) << 4 << THighlighter::Cpp << false
            << "void f()\n{\n    int a;\n    if (a)\n        b();\n}\n" << QPoint(0, 4);
        // Column 10 is the end of "    if (a)". That line shrinks to "  if (a)", eight characters
        // long, so the caret ends at column 8 instead of past the line's end.
        QTest::newRow("caret beyond the shorter line goes to its end")
            << code << QPoint(10, 3) << 2 << THighlighter::Cpp << false
            << "void f()\n{\n  int a;\n  if (a)\n    b();\n}\n" << QPoint(8, 3);
        // Multi-byte characters and CR LF come before the first changed line. Only two spaces are
        // added inside the braces; the empty line stays empty and every line break stays CR LF.
        QTest::newRow("CR LF and non-ASCII text before the changes")
            << "/* äöü € */\r\n{\r\n\"ß\";\r\n\r\nx; // ü\r\n}\r\n" << QPoint(0, 0) << 2 << THighlighter::Cpp << false
            << "/* äöü € */\r\n{\r\n  \"ß\";\r\n\r\n  x; // ü\r\n}\r\n" << QPoint(0, 0);
        // The Nqc highlighter is re-indented like Cpp. With None, and with a read-only editor, the
        // key leaves the text as it was.
        QTest::newRow("NQC highlighter") << "{\nx;\n}" << QPoint(0, 0) << 2 << THighlighter::Nqc << false
                                         << "{\n  x;\n}" << QPoint(0, 0);
        QTest::newRow("not a C-like highlighter") << "{\nx;\n}" << QPoint(0, 0) << 2 << THighlighter::None
                                                  << false << "{\nx;\n}" << QPoint(0, 0);
        QTest::newRow("read-only") << "{\nx;\n}" << QPoint(0, 0) << 2 << THighlighter::Cpp << true
                                   << "{\nx;\n}" << QPoint(0, 0);
    }

    void ctrlShiftF()
    {
        QFETCH(QString, text);
        QFETCH(QPoint, caret);
        QFETCH(int, indent);
        QFETCH(THighlighter, highlighter);
        QFETCH(bool, readOnly);
        QFETCH(QString, expected);
        QFETCH(QPoint, expectedCaret);
        // Order counts here. The indent size is set before ApplySettings so the frame takes it,
        // and the read-only flag is set after Prepare, whose SetText still needs a writable
        // editor.
        m_options.Options().SetValue(EditorKeys::IndentSize, indent);
        m_frame->ApplySettings();
        TEditorControl* ed = m_frame->Editor();
        ed->SetHighlighter(highlighter);
        Prepare(*m_frame, text, caret.x(), caret.y());
        ed->setReadOnly(readOnly);

        PressReindent(*m_frame);
        QCOMPARE(ed->Text(), expected);
        QCOMPARE(QPoint(ed->CaretX(), ed->CaretY()), expectedCaret);
        // No row leaves a selection behind.
        QVERIFY(!ed->hasSelectedText());
        // Rows that expect their input back (None, read-only) must leave the document unmodified;
        // every other row must leave it modified.
        QCOMPARE(ed->IsModified(), expected != text);
        if (expected != text) {
            // One undo step brings the whole old text back.
            ed->undo();
            QCOMPARE(ed->Text(), text);
            QVERIFY(!ed->isUndoAvailable());
        }
    }

    void unchangedTextStaysUnmodified()
    {
        // The text is already indented with two spaces, so the key changes nothing, the leading
        // empty lines included.
        const QString text = QStringLiteral("\n\nint f()\n{\n  return 1;\n}\n");
        Prepare(*m_frame, text, 2, 4);
        // A selection goes in any case.
        m_frame->Editor()->setSelection(3, 0, 4, 3);
        PressReindent(*m_frame);
        QCOMPARE(m_frame->Editor()->Text(), text);
        QVERIFY(!m_frame->Editor()->IsModified());
        // A re-indent that changes no character adds no undo step.
        QVERIFY(!m_frame->CanUndo());
        QVERIFY(!m_frame->Editor()->hasSelectedText());
        QCOMPARE(m_frame->GetCaretY(), 4);
    }

    void marksAndMarkersStay()
    {
        TEditorControl* ed = m_frame->Editor();
        // Asks for marker number 20 with a circle symbol. markersAtLine returns a bit mask, so 1
        // << bookmark means that marker alone.
        const int bookmark = ed->markerDefine(QsciScintilla::Circle, 20);
        Prepare(*m_frame, QStringLiteral("void f()\n{\nint a\nreturn;\n}\n"), 0, 0);
        ed->markerAdd(3, bookmark);
        m_frame->AddErrorMark(2, 4, 1, QStringLiteral("expected ';'"));
        // The re-parse timer is stopped first, so the final isActive check passes only if the
        // re-indent started it again.
        m_frame->TimerReParse()->stop();
        PressReindent(*m_frame);
        QCOMPARE(ed->Text(), QStringLiteral("void f()\n{\n  int a\n    return;\n}\n"));
        QCOMPARE(m_frame->ErrorMarkCount(), 1);
        QCOMPARE(m_frame->ErrorTextAt(ed->positionFromLineIndex(2, 6)), QStringLiteral("expected ';'"));
        QCOMPARE(m_frame->ErrorTextAt(ed->positionFromLineIndex(2, 5)), QString());
        QCOMPARE(int(ed->markersAtLine(3)), 1 << bookmark);
        // The background check runs again on the changed text.
        QVERIFY(m_frame->TimerReParse()->isActive());
    }

    // The re-indented lines are no typed lines: moving over them later does
    // not trim their trailing blanks.
    void trailingBlanksStayAfterwards()
    {
        // Three and two trailing blanks; the re-indent adds leading spaces only.
        Prepare(*m_frame, QStringLiteral("{\nx;   \ny;  \n}"), 0, 0);
        PressReindent(*m_frame);
        QCOMPARE(m_frame->Editor()->Text(), QStringLiteral("{\n  x;   \n  y;  \n}"));
        // Three presses of Down pass over both re-indented lines to the last line, and Up comes
        // back onto "  y;  ". The blanks at the ends of both lines must still be there.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(m_frame->Editor(), Qt::Key_Down);
            Settle();
        }
        QTest::keyClick(m_frame->Editor(), Qt::Key_Up);
        Settle();
        QCOMPARE(m_frame->Editor()->Text(), QStringLiteral("{\n  x;   \n  y;  \n}"));
    }

private:
    // The temporary folder lives as long as the test object, so the paths handed to the services
    // stay valid for every test.
    QTemporaryDir m_settings;
    // Members are destroyed in reverse order: the frame first, then the services, then the options
    // they were given by pointer, and the folder last.
    TIDEOptions m_options;
    std::unique_ptr<TIDEServices> m_services;
    std::unique_ptr<TFrameEditor> m_frame;
};

// QTEST_MAIN builds the application object and runs each private slot, with init and cleanup
// around every test.
QTEST_MAIN(TestReindentEditor)
#include "tst_reindenteditor.moc"
