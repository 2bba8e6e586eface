#pragma once
// The editor control of an editor frame: QsciScintilla with the settings
// the editor options apply, the highlighter kinds, queued ("posted") editor
// commands and the program's own tab, undo-grouping and selection rules.

#include "Core/EditorOptions.h"

#include <Qsci/qsciscintilla.h>

#include <QList>
#include <QStringList>
#include <functional>
#include <vector>

class QKeyEvent;

enum class THighlighter { None, Pascal, Cpp, Sql, Python, Java, VisualBasic, Html, Perl, Ini, Php, Nqc, CSharp };

// The token classes of the colour options, in the order of their keys.
enum TTokenClass { tcComment, tcNumber, tcStrings, tcSymbol, tcReserved, tcIdentifier, tcPreproc, tcPlainText,
                   tcCount };

struct TTokenColors {
    TColorValue Foreground = ColorValues::Black;
    TColorValue Background = ColorValues::Window;
    TFontStyle Style;
    bool operator==(const TTokenColors&) const = default;
};

// Everything the editor options set, with the control's own values as defaults.
struct TEditorSettings {
    bool AutoIndent = true;
    bool SmartTab = true;
    bool BackspaceUnindents = true;
    bool GroupUndo = true;
    bool CursorBeyondEOF = false;
    bool CurrentLineHighlight = true;
    bool UndoAfterSave = false;
    bool KeepTrailingBlanks = false;
    bool DoubleClickLine = false;
    bool PersistentBlocks = false;
    bool BlockOverwrite = true;
    bool SyntaxHighlighting = true;
    QString TabStops = QStringLiteral("2 4 6 8");
    int RightMargin = 120;
    int IndentSize = 2;
    QString FontName = QStringLiteral("Courier New");
    int FontSize = 10;
    bool AutoCompleteBrackets = true;
    bool AutoIndentAfterBrace = true;
    bool ShowBetweenHighlight = true;
    // Points added to the font size, within MinZoom..MaxZoom.
    int Zoom = 0;
    static constexpr int MinZoom = -8, MaxZoom = 20;

    TColorValue TextColor = ColorValues::WindowText;
    TColorValue Background = ColorValues::Window;
    TTokenColors Tokens[tcCount];
    TColorValue SelectionForeground = ColorValues::White;
    TColorValue SelectionBackground = ColorValues::Rgb(83, 109, 165);
    TColorValue RightMarginColor = ColorValues::Silver;
    TColorValue BracketFrame = ColorValues::Silver;
    TColorValue BracketFill = ColorValues::Aqua;

    TEditorSettings();
};

// A queued editor command (runs after the key event that posted it).
struct TEditorCommand {
    // MarkAutoClosed marks the character at the caret as a closing bracket
    // that completion inserted (typing it again steps over it).
    enum Kind { Left, Right, Up, Down, LineStart, LineEnd, LineBreak, Char, BlockIndent, BlockUnindent,
                MarkAutoClosed };
    Kind Command;
    QChar Character;
};

// Resolves system colours (high byte 0xFF) through the palette.
QColor ToQColor(TColorValue color);

class TEditorControl : public QsciScintilla {
    Q_OBJECT
public:
    // Indicators and markers the frame uses.
    static constexpr int ErrorIndicator = 8;
    // Draws the two braces of a matching pair.
    static constexpr int BraceFrameIndicator = 10;
    static constexpr int SearchHitIndicator = 11;
    static constexpr int AutoClosedIndicator = 12;
    // The error line: a light background, and its sign in the gutter.
    static constexpr int ErrorLineMarker = 1;
    static constexpr int ErrorGutterMarker = 4;
    // The gutter margin that shows ErrorGutterMarker.
    static constexpr int SignMargin = 1;

    explicit TEditorControl(QWidget* parent = nullptr);
    ~TEditorControl() override;

    const TEditorSettings& Settings() const { return m_settings; }
    // The caret line's transparency for the background and the error line.
    void UpdateCaretLineAlpha();
    TEditorSettings& Settings() { return m_settings; }
    // Applies Settings() to the control (fonts, colours, behaviour).
    void ApplySettings();

    THighlighter Highlighter() const { return m_highlighter; }
    void SetHighlighter(THighlighter kind);
    // C++, Java, PHP, NQC or C#: the brace rules apply.
    bool IsCLikeHighlighter() const;

    // The whole text, exact (NUL characters and line breaks included).
    QString Text() const;
    void SetText(const QString& text);
    // Lines without line breaks; a final line break adds no empty line.
    QStringList Lines() const;
    int LineCount() const;
    QString LineText(int line) const;
    int CaretX() const;
    int CaretY() const;
    void SetCaretXY(int column, int line);
    // "{" minus "}" in the text before a byte position, and in the whole
    // text. Both are cheap: they run on Enter and Home.
    int BraceLevelAt(long position) const;
    int BraceLevelTotal() const { return m_braceTotal; }

    // Modified flag; a new page is modified without any edit.
    bool IsModified() const;
    void SetModified(bool modified);

    void Post(TEditorCommand::Kind kind, QChar c = QChar());
    void PostChar(QChar c) { Post(TEditorCommand::Char, c); }
    bool HasPostedCommands() const { return !m_posted.isEmpty(); }
    // Typing c right before a closing bracket that completion inserted moves
    // over it instead; answers whether it did.
    bool StepOverAutoClosed(QChar c);
    // "}" typed on a blank line right above the closing brace the editor put
    // in for a block: the blank line goes and the caret lands behind that
    // brace, as if the user's brace were the one already there.
    bool StepOverBlockEnd();

    void BlockIndent(bool unindent);
    // Caret columns beyond the line end (the line itself stays as it is).
    void SetVirtualSpace(long columns);
    // Turns virtual space at the caret into blanks.
    void RealizeVirtualSpace();

    // A line of LongLineBytes or more makes the page plain, wrapped text
    // without brace matching: highlighting, matching and laying out such a
    // line again on every key would take the editor seconds per key. The
    // page stays so until its text is set anew.
    static constexpr long LongLineBytes = 100000;
    bool HasLongLines() const { return m_longLines; }

    // One more for every insertion and deletion: the same revision means
    // the same text.
    quint64 Revision() const { return m_revision; }

    // Runs before the control handles a key; true consumes it.
    std::function<bool(QKeyEvent*)> KeyDownHook;

signals:
    // Caret, insert mode or modified state may have changed.
    void StatusChanged();
    void TextChanged();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void RunPosted();
    void Execute(const TEditorCommand& cmd);
    bool HandleTab(QKeyEvent* e);
    void ApplyColors();
    void TrimLeftLine();
    void TrimMarkedLines();
    void TextModified(int position, int type, const char* text, int length, int linesAdded);
    int CountBraces(long from, long to) const;
    bool FindLongLine(long fromLine, long toLine) const;
    void SetLongLines(bool on);

    TEditorSettings m_settings;
    THighlighter m_highlighter = THighlighter::None;
    QsciLexer* m_lexer = nullptr;
    THighlighter m_lexerKind = THighlighter::None;
    QList<TEditorCommand> m_posted;
    bool m_forceModified = false;
    int m_caretLine = 0;
    int m_userInput = 0;
    bool m_trimQueued = false;
    // The lines that may hold a trim marker, kept up to date while the text
    // changes; empty when no marker is set.
    long m_trimFrom = 0, m_trimTo = -1;
    // Brace level before line k * BraceBlockLines, as far as still valid:
    // a change drops the entries behind it.
    static constexpr long BraceBlockLines = 256;
    mutable std::vector<int> m_braceAtBlock{0};
    int m_braceTotal = 0;
    quint64 m_revision = 0;
    bool m_longLines = false;
};
