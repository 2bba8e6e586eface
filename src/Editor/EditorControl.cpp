/*
 * A QScintilla editor widget with its own caret, indentation and trimming rules. The constructor
 * sets up indicators and markers and connects the control's notifications. TextModified follows
 * every edit: it keeps a running brace count and a per-block brace cache, shifts the range of
 * lines marked for trimming, and marks lines edited by user input. Keys may post commands to a
 * list that RunPosted later executes as one undo action, and every key event first runs the
 * commands still waiting. When the caret leaves an edited line, TrimLeftLine marks it and
 * TrimMarkedLines later cuts its trailing blanks, while ApplySettings and ApplyColors carry
 * TEditorSettings into the control and its lexer.
 */
#include "Editor/EditorControl.h"
#include "Editor/EditorLexers.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexer.h>

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPalette>
#include <QStringDecoder>

namespace {
// Lines typed on (candidates) and lines whose trailing blanks go (trim).
constexpr int EditedMarker = 2;
constexpr int TrimMarker = 3;

bool IsBlankChar(QChar c)
{
    // Every code up to 32 counts, so control characters and line breaks are blank too.
    return c.unicode() <= 32;
}
} // namespace

// Every token class shares the background value Window; only foreground and font style differ.
TEditorSettings::TEditorSettings()
{
    using namespace ColorValues;
    auto set = [this](TTokenClass c, TColorValue fg, TFontStyle style = {}) {
        Tokens[c] = {fg, Window, style};
    };
    set(tcComment, Navy, {false, true, false, false});
    set(tcNumber, Navy);
    set(tcStrings, Blue);
    set(tcSymbol, Black);
    set(tcReserved, Black, {true, false, false, false});
    set(tcIdentifier, Black);
    set(tcPreproc, Green);
    set(tcPlainText, WindowText);
}

// A value whose top byte is 0xFF names a palette role by its low byte, and any low byte not listed
// gives the window colour. Every other value holds red in its low byte, then green, then blue.
// Example: 0x00FF8000 gives red 0, green 128, blue 255.
QColor ToQColor(TColorValue color)
{
    if ((color >> 24) == 0xFF) {
        const QPalette pal = QApplication::palette();
        switch (color & 0xFF) {
        case 0x05: return pal.color(QPalette::Base);
        case 0x08: return pal.color(QPalette::Text);
        case 0x0D: return pal.color(QPalette::Highlight);
        case 0x0E: return pal.color(QPalette::HighlightedText);
        case 0x0F: return pal.color(QPalette::Button);
        case 0x12: return pal.color(QPalette::ButtonText);
        default: return pal.color(QPalette::Window);
        }
    }
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

TEditorControl::TEditorControl(QWidget* parent) : QsciScintilla(parent)
{
    // Text, SetText and the byte positions used when trimming rely on the buffer holding UTF-8.
    setUtf8(true);
    setIndentationsUseTabs(false);
    setMarginLineNumbers(0, true);
    setMarginWidth(0, 30);
    setMarginWidth(1, 0);
    // No annotations are shown; visible, they make the control lay out every
    // changed line of wrapped text once more.
    setAnnotationDisplay(AnnotationHidden);
    // Line breaks the control adds are CR LF.
    setEolMode(EolWindows);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Redo answers Ctrl+Shift+Z as well as Ctrl+Y.
    standardCommands()->find(QsciCommand::Redo)->setAlternateKey((Qt::CTRL | Qt::SHIFT | Qt::Key_Z).toCombined());
    // Zooming is the window's: one size for every page, kept in the options.
    for (const QsciCommand::Command zoom : {QsciCommand::ZoomIn, QsciCommand::ZoomOut}) {
        standardCommands()->find(zoom)->setKey(0);
        standardCommands()->find(zoom)->setAlternateKey(0);
    }

    // These indicator styles do not depend on settings; the brace frame's look is set in
    // ApplyColors, since it follows the colour options.
    SendScintilla(SCI_INDICSETSTYLE, ErrorIndicator, INDIC_SQUIGGLE);
    SendScintilla(SCI_INDICSETFORE, ErrorIndicator, QColor(Qt::red));
    SendScintilla(SCI_INDICSETUNDER, BraceFrameIndicator, 1);
    SendScintilla(SCI_INDICSETSTYLE, SearchHitIndicator, INDIC_FULLBOX);
    SendScintilla(SCI_INDICSETALPHA, SearchHitIndicator, 255);
    SendScintilla(SCI_INDICSETUNDER, SearchHitIndicator, 1);
    // A hidden indicator only flags characters, which StepOverAutoClosed and StepOverBlockEnd
    // read.
    SendScintilla(SCI_INDICSETSTYLE, AutoClosedIndicator, INDIC_HIDDEN);
    // Matched braces are shown through the brace frame indicator rather than a style.
    SendScintilla(SCI_BRACEHIGHLIGHTINDICATOR, 1, BraceFrameIndicator);
    SendScintilla(SCI_SETMOUSEDWELLTIME, 400);
    markerDefine(Background, ErrorLineMarker);
    markerDefine(RightArrow, ErrorGutterMarker);
    setMarkerForegroundColor(QColor(160, 0, 0), ErrorGutterMarker);
    setMarkerBackgroundColor(QColor(220, 30, 30), ErrorGutterMarker);
    // The two invisible markers only carry per-line state, moving with their lines as text is
    // inserted or removed.
    markerDefine(Invisible, EditedMarker);
    markerDefine(Invisible, TrimMarker);

    // After every display update the left line may be trimmed, and the caret line's tint and the
    // status follow the caret.
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) {
        TrimLeftLine();
        UpdateCaretLineAlpha();
        emit StatusChanged();
    });
    connect(this, &QsciScintilla::modificationChanged, this, &TEditorControl::StatusChanged);
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char* text, int length, int linesAdded, int, int, int, int, int) {
                TextModified(position, type, text, length, linesAdded);
            });
    // Applies the default settings and creates the lexer for the current highlighter.
    ApplySettings();
}

void TEditorControl::TextModified(int position, int type, const char* text, int length, int linesAdded)
{
    // Sent while the text is still there, so its braces can be taken off the running total;
    // nothing else is done here, as the deletion notification follows.
    if (type & SC_MOD_BEFOREDELETE) {
        m_braceTotal -= CountBraces(position, long(position) + length);
        return;
    }
    // Style changes, marker changes and the like leave every count alone.
    if (!(type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)))
        return;
    ++m_revision;
    const long line = SendScintilla(SCI_LINEFROMPOSITION, position);
    if (type & SC_MOD_INSERTTEXT) {
        // Without the inserted bytes in the notification, they are read back from the buffer,
        // which already holds them.
        if (text) {
            for (int i = 0; i < length; ++i)
                m_braceTotal += text[i] == '{' ? 1 : text[i] == '}' ? -1 : 0;
        } else {
            m_braceTotal += CountBraces(position, long(position) + length);
        }
    }
    // The entries up to the changed line's block start stand: the text
    // before them is unchanged.
    m_braceAtBlock.resize(qMin<size_t>(m_braceAtBlock.size(), line / BraceBlockLines + 1));

    // Markers move with their lines: keep the range that may hold trim
    // markers around them.
    if (m_trimTo >= 0 && linesAdded != 0) {
        if (linesAdded > 0) {
            if (m_trimFrom > line)
                m_trimFrom += linesAdded;
            if (m_trimTo >= line)
                m_trimTo += linesAdded;
        } else {
            // The markers of removed lines join the line of the change.
            if (m_trimFrom > line)
                m_trimFrom = qMax(line, m_trimFrom + linesAdded);
            if (m_trimTo > line)
                m_trimTo = qMax(line, m_trimTo + linesAdded);
        }
    }

    // The mode changes after the notification: the control must not be
    // reconfigured inside it.
    if (!m_longLines && (type & SC_MOD_INSERTTEXT) && FindLongLine(line, line + qMax(0, linesAdded)))
        QMetaObject::invokeMethod(this, [this] { SetLongLines(true); }, Qt::QueuedConnection);

    // m_userInput is raised only by keyPressEvent and RunPosted, so only edits made by user input
    // mark lines, and undo and redo mark nothing. Every line from the change's line to the last
    // line it added is marked.
    if (m_userInput > 0 && !(type & (SC_PERFORMED_UNDO | SC_PERFORMED_REDO))) {
        // One marker a line: a second one would outlive the line's trimming.
        for (long l = line; l <= line + qMax(0, linesAdded); ++l)
            if (!(SendScintilla(SCI_MARKERGET, l) & (1L << EditedMarker)))
                SendScintilla(SCI_MARKERADD, l, EditedMarker);
    }
    // Sent for every insertion and deletion, undo and redo included.
    emit TextChanged();
}

TEditorControl::~TEditorControl() = default;

void TEditorControl::SetHighlighter(THighlighter kind)
{
    m_highlighter = kind;
    ApplySettings();
}

bool TEditorControl::IsCLikeHighlighter() const
{
    switch (m_highlighter) {
    case THighlighter::Cpp: case THighlighter::Java: case THighlighter::Php:
    case THighlighter::Nqc: case THighlighter::CSharp:
        return true;
    default:
        return false;
    }
}

void TEditorControl::ApplySettings()
{
    const TEditorSettings& s = m_settings;
    setAutoIndent(s.AutoIndent);
    setBackspaceUnindents(s.BackspaceUnindents);
    // Rectangular selections may always reach into virtual space, and the caret may do so only
    // with CursorBeyondEOF.
    SendScintilla(SCI_SETVIRTUALSPACEOPTIONS,
                  s.CursorBeyondEOF ? SCVS_USERACCESSIBLE | SCVS_RECTANGULARSELECTION : SCVS_RECTANGULARSELECTION);
    const QList<int> stops = ParseTabStops(s.TabStops);
    // The tab width is the distance between the first two stops, or the only stop: stops 4 and 12
    // give 8.
    setTabWidth(stops.size() >= 2 ? stops.at(1) - stops.at(0) : stops.first());
    setIndentationWidth(qMax(1, s.IndentSize));
    setEdgeMode(s.RightMargin > 0 ? EdgeLine : EdgeNone);
    setEdgeColumn(s.RightMargin);
    setCaretLineVisible(s.CurrentLineHighlight);
    setCaretLineBackgroundColor(QColor(250, 255, 230));
    UpdateCaretLineAlpha();

    // In long-line mode brace matching is off and lines wrap at words.
    setBraceMatching(m_longLines ? NoBraceMatch : SloppyBraceMatch);
    setWrapMode(m_longLines ? WrapWord : WrapNone);

    // The lexer follows the highlighter unless highlighting is off.
    const THighlighter wanted = s.SyntaxHighlighting && !m_longLines ? m_highlighter : THighlighter::None;
    // A new lexer is made only when the wanted kind changes, or when one is wanted but none exists
    // yet. Its colours are applied before setLexer, and the old lexer is deleted only after the
    // control has the new one.
    if (wanted != m_lexerKind || (!m_lexer && wanted != THighlighter::None)) {
        QsciLexer* old = m_lexer;
        m_lexer = CreateLexer(wanted, this);
        m_lexerKind = wanted;
        if (m_lexer)
            m_lexer->setAutoIndentStyle(QsciScintilla::AiMaintain);
        ApplyColors();
        setLexer(m_lexer);
        delete old;
    }
    // Runs on every call, so changed fonts and colours also reach a lexer that is kept.
    ApplyColors();
}

void TEditorControl::ApplyColors()
{
    const TEditorSettings& s = m_settings;
    QString family = s.FontName;
    // A font that is not installed, matched without regard to case, gives way to the system's
    // fixed-width font.
    if (!QFontDatabase::families().contains(family, Qt::CaseInsensitive))
        family = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    QFont base(family);
    base.setPointSize(qMax(1, s.FontSize));
    base.setStyleHint(QFont::TypeWriter);
    const QColor text = ToQColor(s.TextColor), paper = ToQColor(s.Background);

    auto styled = [&](const TTokenColors& t) {
        QFont f = base;
        f.setBold(t.Style.Bold);
        f.setItalic(t.Style.Italic);
        f.setUnderline(t.Style.Underline);
        f.setStrikeOut(t.Style.StrikeOut);
        return f;
    };
    if (m_lexer) {
        m_lexer->setDefaultFont(base);
        m_lexer->setDefaultColor(text);
        m_lexer->setDefaultPaper(paper);
        // Only styles the lexer describes are set; styles of no token class take the plain text
        // colours and font.
        for (int style = 0; style < 128; ++style) {
            if (m_lexer->description(style).isEmpty())
                continue;
            const int cls = TokenClassOfStyle(m_lexer, style);
            if (cls < 0) {
                m_lexer->setColor(text, style);
                m_lexer->setPaper(paper, style);
                m_lexer->setFont(base, style);
            } else {
                const TTokenColors& t = s.Tokens[cls];
                m_lexer->setColor(ToQColor(t.Foreground), style);
                m_lexer->setPaper(ToQColor(t.Background), style);
                m_lexer->setFont(styled(t), style);
            }
        }
    } else {
        // Without a lexer, the control's own font and colours are used.
        setFont(base);
        setColor(text);
        setPaper(paper);
    }
    setMarginsFont(base);
    setSelectionForegroundColor(ToQColor(s.SelectionForeground));
    setSelectionBackgroundColor(ToQColor(s.SelectionBackground));
    setEdgeColor(ToQColor(s.RightMarginColor));
    setMatchedBraceBackgroundColor(ToQColor(s.BracketFill));
    setMatchedBraceForegroundColor(text);
    // Only the two braces of a pair are marked, and lightly: a tint of the
    // fill colour, or just the frame when the fill is switched off. The
    // control draws it from the pair's positions, so no mark outlives an
    // edit or an undo.
    if (s.ShowBetweenHighlight) {
        SendScintilla(SCI_INDICSETSTYLE, BraceFrameIndicator, INDIC_STRAIGHTBOX);
        SendScintilla(SCI_INDICSETFORE, BraceFrameIndicator, ToQColor(s.BracketFill));
        SendScintilla(SCI_INDICSETALPHA, BraceFrameIndicator, 50);
        SendScintilla(SCI_INDICSETOUTLINEALPHA, BraceFrameIndicator, 140);
    } else {
        SendScintilla(SCI_INDICSETSTYLE, BraceFrameIndicator, INDIC_BOX);
        SendScintilla(SCI_INDICSETFORE, BraceFrameIndicator, ToQColor(s.BracketFrame));
    }
    SendScintilla(SCI_INDICSETFORE, SearchHitIndicator, ToQColor(s.SelectionBackground));
    // Light enough to keep the line's text readable.
    setMarkerBackgroundColor(QColor(255, 222, 222), ErrorLineMarker);
    setCaretForegroundColor(text);
    if (SendScintilla(SCI_GETZOOM) != s.Zoom)
        zoomTo(s.Zoom);
}

// ------------------------------------------------------------- text access

QString TEditorControl::Text() const
{
    auto* self = const_cast<TEditorControl*>(this);
    const long len = self->SendScintilla(SCI_GETLENGTH);
    // The character pointer gives one contiguous buffer of len UTF-8 bytes.
    const char* p = reinterpret_cast<const char*>(self->SendScintilla(SCI_GETCHARACTERPOINTER));
    // fromUtf8 would drop a U+FEFF at the start of the text, and a save
    // then a second byte-order mark the file had.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(p, len));
}

void TEditorControl::SetText(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // Decided before the text goes in, so that a long line is never
    // highlighted or laid out unwrapped.
    bool longLines = false;
    // Stops at the first line of LongLineBytes bytes or more. The LF of a CR LF yields an empty
    // line of length 0, which never counts.
    for (qsizetype from = 0; from < bytes.size() && !longLines;) {
        qsizetype end = from;
        while (end < bytes.size() && bytes.at(end) != '\n' && bytes.at(end) != '\r')
            ++end;
        longLines = end - from >= LongLineBytes;
        from = end + 1;
    }
    SetLongLines(longLines);
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_APPENDTEXT, bytes.size(), bytes.constData());
    SendScintilla(SCI_GOTOPOS, 0);
}

bool TEditorControl::FindLongLine(long fromLine, long toLine) const
{
    auto* self = const_cast<TEditorControl*>(this);
    for (long l = fromLine; l <= toLine; ++l)
        if (self->SendScintilla(SCI_LINELENGTH, l) >= LongLineBytes)
            return true;
    return false;
}

void TEditorControl::SetLongLines(bool on)
{
    // Does nothing when the mode is unchanged; otherwise the settings are applied again, so
    // wrapping, brace matching and the lexer follow the mode.
    if (on == m_longLines)
        return;
    m_longLines = on;
    ApplySettings();
    emit StatusChanged();
}

QStringList TEditorControl::Lines() const
{
    const QString t = Text();
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = t.size();
    // CR LF, LF and CR each end one line, a final break adds no empty line, and empty text gives
    // no lines.
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = t.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(t.mid(start, i - start));
            if (c == QLatin1Char('\r') && i + 1 < n && t.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(t.mid(start));
    return lines;
}

int TEditorControl::LineCount() const
{
    auto* self = const_cast<TEditorControl*>(this);
    // Example: "a\r\nb\r\n" has three control lines, the last starting at length 6, so 2 is
    // returned; empty text gives 0.
    const int count = int(self->SendScintilla(SCI_GETLINECOUNT));
    // The empty line after a final line break is no line of the text.
    if (count > 0 && self->SendScintilla(SCI_POSITIONFROMLINE, count - 1) == self->SendScintilla(SCI_GETLENGTH))
        return count - 1;
    return count;
}

QString TEditorControl::LineText(int line) const
{
    if (line < 0 || line >= lines())
        return QString();
    QString t = text(line);
    // text() keeps the line's break, so every CR and LF at its end is cut.
    while (t.endsWith(QLatin1Char('\n')) || t.endsWith(QLatin1Char('\r')))
        t.chop(1);
    return t;
}

int TEditorControl::CaretX() const
{
    int line = 0, index = 0;
    getCursorPosition(&line, &index);
    auto* self = const_cast<TEditorControl*>(this);
    // The column includes the virtual space beyond the line end, so the caret can stand past it.
    return index + int(self->SendScintilla(SCI_GETSELECTIONNCARETVIRTUALSPACE, 0L));
}

int TEditorControl::CaretY() const
{
    auto* self = const_cast<TEditorControl*>(this);
    return int(self->SendScintilla(SCI_LINEFROMPOSITION, self->SendScintilla(SCI_GETCURRENTPOS)));
}

int TEditorControl::CountBraces(long from, long to) const
{
    // Read on both sides of the buffer's gap, so that reading does not move it.
    auto count = [this](long a, long b) {
        if (b <= a)
            return 0;
        const char* p = reinterpret_cast<const char*>(SendScintilla(SCI_GETRANGEPOINTER, a, b - a));
        int level = 0;
        for (long i = 0; i < b - a; ++i)
            level += p[i] == '{' ? 1 : p[i] == '}' ? -1 : 0;
        return level;
    };
    const long gap = SendScintilla(SCI_GETGAPPOSITION);
    // Example: with the gap at 10, the range 5 to 20 is read as 5 to 10 and 10 to 20. Every brace
    // byte counts, in comments and literals as well.
    if (from < gap && gap < to)
        return count(from, gap) + count(gap, to);
    return count(from, to);
}

int TEditorControl::BraceLevelAt(long position) const
{
    // Entry k of m_braceAtBlock holds the brace level at the start of block k. Missing entries are
    // added from the last one, so entry 0 must exist. Example: a position in block 3 with two
    // entries adds entries 2 and 3, then counts the braces from block 3's start to the position.
    position = qBound(0L, position, SendScintilla(SCI_GETLENGTH));
    const long block = SendScintilla(SCI_LINEFROMPOSITION, position) / BraceBlockLines;
    while (long(m_braceAtBlock.size()) <= block) {
        const long k = long(m_braceAtBlock.size());
        m_braceAtBlock.push_back(m_braceAtBlock.back()
                                 + CountBraces(SendScintilla(SCI_POSITIONFROMLINE, (k - 1) * BraceBlockLines),
                                               SendScintilla(SCI_POSITIONFROMLINE, k * BraceBlockLines)));
    }
    return m_braceAtBlock[block]
           + CountBraces(SendScintilla(SCI_POSITIONFROMLINE, block * BraceBlockLines), position);
}

void TEditorControl::SetCaretXY(int column, int line)
{
    // The line is clamped to the text, and the column to the line's length without its break.
    line = qBound(0, line, qMax(0, lines() - 1));
    const int len = LineText(line).size();
    setCursorPosition(line, qBound(0, column, len));
    ensureCursorVisible();
}

bool TEditorControl::IsModified() const
{
    // m_forceModified keeps the page modified even while the control's own flag is clear.
    return m_forceModified || isModified();
}

void TEditorControl::SetModified(bool modified)
{
    const bool before = IsModified();
    // true only sets the forced flag, and false clears both. The status is signalled only when the
    // answer changes.
    m_forceModified = modified;
    if (!modified)
        setModified(false);
    if (before != IsModified())
        emit StatusChanged();
}

// --------------------------------------------------------- posted commands

void TEditorControl::Post(TEditorCommand::Kind kind, QChar c)
{
    // Only the first command of a batch schedules a run; later ones join the list.
    if (m_posted.isEmpty())
        QMetaObject::invokeMethod(this, &TEditorControl::RunPosted, Qt::QueuedConnection);
    m_posted.append({kind, c});
}

void TEditorControl::RunPosted()
{
    // The list is taken out first, so commands posted while these run form a new batch with its
    // own scheduled run. A run started early by a key or a click leaves the scheduled one an empty
    // list.
    const QList<TEditorCommand> commands = std::exchange(m_posted, {});
    if (commands.isEmpty())
        return;
    // The batch forms one undo action, and m_userInput marks its edits as user input.
    ++m_userInput;
    beginUndoAction();
    for (const TEditorCommand& c : commands)
        Execute(c);
    endUndoAction();
    --m_userInput;
    ensureCursorVisible();
    TrimLeftLine();
}

void TEditorControl::Execute(const TEditorCommand& cmd)
{
    switch (cmd.Command) {
    case TEditorCommand::Left:
        // In virtual space the caret first steps back one virtual column.
        if (long v = SendScintilla(SCI_GETSELECTIONNCARETVIRTUALSPACE, 0L); v > 0)
            SetVirtualSpace(v - 1);
        else
            SendScintilla(SCI_CHARLEFT);
        break;
    case TEditorCommand::Right: {
        // Steps past the end of a line go into virtual space, as the
        // indentation of a line not typed yet.
        const long pos = SendScintilla(SCI_GETCURRENTPOS);
        const long line = SendScintilla(SCI_LINEFROMPOSITION, pos);
        if (pos >= SendScintilla(SCI_GETLINEENDPOSITION, line))
            SetVirtualSpace(SendScintilla(SCI_GETSELECTIONNCARETVIRTUALSPACE, 0L) + 1);
        else
            SendScintilla(SCI_CHARRIGHT);
        break;
    }
    case TEditorCommand::Up:
        SendScintilla(SCI_LINEUP);
        break;
    case TEditorCommand::Down:
        SendScintilla(SCI_LINEDOWN);
        break;
    case TEditorCommand::LineStart: {
        // A line holding only the blanks of auto-indentation counts as empty.
        const int line = CaretY();
        const QString t = LineText(line);
        const long start = SendScintilla(SCI_POSITIONFROMLINE, line);
        if (!t.isEmpty() && std::all_of(t.begin(), t.end(), IsBlankChar)) {
            SendScintilla(SCI_SETTARGETRANGE, start, SendScintilla(SCI_GETLINEENDPOSITION, line));
            SendScintilla(SCI_REPLACETARGET, uintptr_t(0), "");
        }
        SendScintilla(SCI_GOTOPOS, start);
        break;
    }
    case TEditorCommand::LineEnd:
        SendScintilla(SCI_LINEEND);
        break;
    case TEditorCommand::LineBreak:
        SendScintilla(SCI_NEWLINE);
        break;
    case TEditorCommand::Char: {
        // Virtual space becomes real blanks first, so the character lands at the caret's column.
        RealizeVirtualSpace();
        // Sent as UTF-8, the buffer's encoding.
        const QByteArray b = QString(cmd.Character).toUtf8();
        SendScintilla(SCI_REPLACESEL, b.constData());
        break;
    }
    case TEditorCommand::BlockIndent:
        BlockIndent(false);
        break;
    case TEditorCommand::BlockUnindent:
        BlockIndent(true);
        break;
    case TEditorCommand::MarkAutoClosed: {
        const long pos = SendScintilla(SCI_GETCURRENTPOS);
        // Marks the character after the caret, if there is one, with the hidden indicator.
        if (pos < SendScintilla(SCI_GETLENGTH)) {
            SendScintilla(SCI_SETINDICATORCURRENT, AutoClosedIndicator);
            SendScintilla(SCI_SETINDICATORVALUE, 1L);
            SendScintilla(SCI_INDICATORFILLRANGE, pos, 1L);
        }
        break;
    }
    }
}

bool TEditorControl::StepOverAutoClosed(QChar c)
{
    // SCI_GETCHARAT yields one byte, so only ASCII characters are compared; a selection or virtual
    // space also rules out the step.
    if (hasSelectedText() || SendScintilla(SCI_GETSELECTIONNCARETVIRTUALSPACE, 0L) > 0 || c.unicode() >= 128)
        return false;
    const long pos = SendScintilla(SCI_GETCURRENTPOS);
    // The step needs the same character at the caret, marked as auto-closed.
    if (pos >= SendScintilla(SCI_GETLENGTH) || SendScintilla(SCI_GETCHARAT, pos) != c.unicode()
        || !SendScintilla(SCI_INDICATORVALUEAT, AutoClosedIndicator, pos))
        return false;
    // Stepped over once, it is an ordinary character from now on.
    SendScintilla(SCI_SETINDICATORCURRENT, AutoClosedIndicator);
    SendScintilla(SCI_INDICATORCLEARRANGE, pos, 1L);
    SendScintilla(SCI_GOTOPOS, pos + 1);
    return true;
}

bool TEditorControl::StepOverBlockEnd()
{
    if (hasSelectedText())
        return false;
    // Applies only when the caret's line holds nothing but blanks and the next line's first
    // non-blank is an auto-closed closing brace.
    const long pos = SendScintilla(SCI_GETCURRENTPOS);
    const long line = SendScintilla(SCI_LINEFROMPOSITION, pos);
    if (line + 1 >= SendScintilla(SCI_GETLINECOUNT))
        return false;
    const long start = SendScintilla(SCI_POSITIONFROMLINE, line);
    const long end = SendScintilla(SCI_GETLINEENDPOSITION, line);
    const auto blank = [this](long p) {
        const long c = SendScintilla(SCI_GETCHARAT, p);
        return c == ' ' || c == '\t';
    };
    for (long p = start; p < end; ++p)
        if (!blank(p))
            return false;
    const long next = SendScintilla(SCI_POSITIONFROMLINE, line + 1);
    const long nextEnd = SendScintilla(SCI_GETLINEENDPOSITION, line + 1);
    long brace = next;
    while (brace < nextEnd && blank(brace))
        ++brace;
    if (brace >= nextEnd || SendScintilla(SCI_GETCHARAT, brace) != '}'
        || !SendScintilla(SCI_INDICATORVALUEAT, AutoClosedIndicator, brace))
        return false;
    SendScintilla(SCI_BEGINUNDOACTION);
    // The blank line goes with its break as one undo step, and the brace moves up by the removed
    // length. Example: with the line at 10, the next one at 15 and the brace at 19, five
    // characters go and the brace stands at 14, and the caret ends just after it.
    SendScintilla(SCI_DELETERANGE, start, next - start);
    SendScintilla(SCI_ENDUNDOACTION);
    brace -= next - start;
    SendScintilla(SCI_SETINDICATORCURRENT, AutoClosedIndicator);
    SendScintilla(SCI_INDICATORCLEARRANGE, brace, 1L);
    SetVirtualSpace(0);
    SendScintilla(SCI_GOTOPOS, brace + 1);
    return true;
}

void TEditorControl::SetVirtualSpace(long columns)
{
    const long pos = SendScintilla(SCI_GETCURRENTPOS);
    // The selection collapses at the caret, and caret and anchor get the same virtual space, so no
    // virtual selection remains.
    SendScintilla(SCI_SETEMPTYSELECTION, pos);
    SendScintilla(SCI_SETSELECTIONNCARETVIRTUALSPACE, 0L, columns);
    SendScintilla(SCI_SETSELECTIONNANCHORVIRTUALSPACE, 0L, columns);
}

void TEditorControl::RealizeVirtualSpace()
{
    const long v = SendScintilla(SCI_GETSELECTIONNCARETVIRTUALSPACE, 0L);
    if (v <= 0 || hasSelectedText())
        return;
    const long pos = SendScintilla(SCI_GETCURRENTPOS);
    // v blanks are inserted at the caret and the caret goes past them, keeping its column.
    SendScintilla(SCI_INSERTTEXT, pos, QByteArray(v, ' ').constData());
    SendScintilla(SCI_GOTOPOS, pos + v);
}

void TEditorControl::BlockIndent(bool unindent)
{
    int lineFrom = 0, indexFrom = 0, lineTo = 0, indexTo = 0;
    if (hasSelectedText()) {
        getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
        // A selection ending at column 0 of a later line leaves that line out.
        if (indexTo == 0 && lineTo > lineFrom)
            --lineTo;
    } else {
        lineFrom = lineTo = CaretY();
    }
    beginUndoAction();
    // Indenting skips empty lines; unindenting takes every line.
    for (int l = lineFrom; l <= lineTo; ++l) {
        if (unindent)
            this->unindent(l);
        else if (!LineText(l).isEmpty())
            indent(l);
    }
    endUndoAction();
    // Afterwards whole lines are selected: up to the start of the line after lineTo, or to the end
    // of lineTo when it is the last line.
    if (hasSelectedText())
        setSelection(lineFrom, 0, lineTo + 1 <= lines() - 1 ? lineTo + 1 : lineTo,
                     lineTo + 1 <= lines() - 1 ? 0 : LineText(lineTo).size());
}

// ------------------------------------------------------------------ events

bool TEditorControl::event(QEvent* e)
{
    // Every key (the shortcut check comes first) and input-method text
    // finds the commands posted by the keys before it done: keys that come
    // quickly, or while the program is busy, would otherwise land in front
    // of them.
    if (!m_posted.isEmpty()
        && (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress
            || e->type() == QEvent::InputMethod))
        RunPosted();
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        const auto mods = k->modifiers() & ~Qt::KeypadModifier;
        const int key = k->key();
        // Keys the frame's rules handle must reach keyPressEvent; Ctrl+Tab
        // switches pages.
        if (((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !(mods & Qt::ControlModifier))
            || key == Qt::Key_Home || key == Qt::Key_F1
            || ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::ControlModifier)
            || (key == Qt::Key_F6 && mods == Qt::ControlModifier)
            || (key == Qt::Key_Slash && (mods & Qt::ControlModifier))
            || (key == Qt::Key_F && mods == (Qt::ControlModifier | Qt::ShiftModifier))) {
            // Accepting the override makes Qt deliver the key as a key press instead of a
            // shortcut.
            e->accept();
            return true;
        }
    }
    return QsciScintilla::event(e);
}

void TEditorControl::keyPressEvent(QKeyEvent* e)
{
    // The counter stays raised for the whole handling, whichever way the method returns.
    struct Guard {
        int& n;
        Guard(int& c) : n(c) { ++n; }
        ~Guard() { --n; }
    } guard(m_userInput);
    // A hook that handles the key ends the handling, and trimming still follows the caret.
    if (KeyDownHook && KeyDownHook(e)) {
        TrimLeftLine();
        return;
    }
    if (HandleTab(e)) {
        TrimLeftLine();
        return;
    }
    const bool typing = !e->text().isEmpty() && e->text().at(0).unicode() >= 32
                        && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (typing && !m_settings.BlockOverwrite && hasSelectedText()) {
        // Typing goes to the caret and leaves the selected text alone.
        const long pos = SendScintilla(SCI_GETCURRENTPOS);
        SendScintilla(SCI_SETEMPTYSELECTION, pos);
    }
    // Without GroupUndo, every key is an undo step of its own.
    if (!m_settings.GroupUndo)
        beginUndoAction();
    QsciScintilla::keyPressEvent(e);
    if (!m_settings.GroupUndo)
        endUndoAction();
    TrimLeftLine();
}

bool TEditorControl::HandleTab(QKeyEvent* e)
{
    // Only a plain Tab with no selection in an editable text is handled here.
    if (e->key() != Qt::Key_Tab || e->modifiers() != Qt::NoModifier || hasSelectedText() || isReadOnly())
        return false;
    const int line = CaretY();
    const int col = CaretX();
    int target = -1;
    if (m_settings.SmartTab) {
        // The next word start of the nearest non-blank line above.
        for (int l = line - 1; l >= 0 && target < 0; --l) {
            const QString above = LineText(l);
            // Lines holding nothing but blanks are passed over, and the first other line alone
            // decides. Without a word start to the right of the caret there, the tab stops decide.
            if (IsBlankChar(above.isEmpty() ? QChar(' ') : above.at(0)) && above.trimmed().isEmpty())
                continue;
            // Example: with "int  value;" above and the caret at column 0, the search starts at 1
            // and finds the word start at 5.
            for (int i = col + 1; i < above.size(); ++i) {
                if (!IsBlankChar(above.at(i)) && IsBlankChar(above.at(i - 1))) {
                    target = i;
                    break;
                }
            }
            break;
        }
    }
    if (target < 0)
        target = NextTabStop(ParseTabStops(m_settings.TabStops), col);
    // The gap is filled with blanks, never a tab, as one undo step.
    const QByteArray blanks(target - col, ' ');
    beginUndoAction();
    SendScintilla(SCI_REPLACESEL, blanks.constData());
    endUndoAction();
    return true;
}

void TEditorControl::mousePressEvent(QMouseEvent* e)
{
    // Pending commands run before the click moves the caret.
    if (!m_posted.isEmpty())
        RunPosted();
    QsciScintilla::mousePressEvent(e);
}

void TEditorControl::mouseDoubleClickEvent(QMouseEvent* e)
{
    QsciScintilla::mouseDoubleClickEvent(e);
    if (m_settings.DoubleClickLine && e->button() == Qt::LeftButton) {
        const int line = CaretY();
        // The whole line is selected, without its break.
        setSelection(line, 0, line, LineText(line).size());
    }
}

// On a dark background the light caret line would hide light text, and on
// the error line it would hide the red marker: there it only tints the line.
void TEditorControl::UpdateCaretLineAlpha()
{
    long alpha = SC_ALPHA_NOALPHA;
    if (ToQColor(m_settings.Background).lightness() < 128)
        alpha = 48;
    else if (SendScintilla(SCI_MARKERGET, long(CaretY())) & (1L << ErrorLineMarker))
        alpha = 96;
    if (SendScintilla(SCI_GETCARETLINEBACKALPHA) != alpha)
        SendScintilla(SCI_SETCARETLINEBACKALPHA, alpha);
}

// Trailing blanks of a line the caret left after editing it go, unless the
// options keep them.
void TEditorControl::TrimLeftLine()
{
    const int line = CaretY();
    if (line != m_caretLine) {
        const int old = m_caretLine;
        m_caretLine = line;
        if (old < lines() && (SendScintilla(SCI_MARKERGET, old) & (1L << EditedMarker))) {
            SendScintilla(SCI_MARKERDELETE, old, EditedMarker);
            if (!m_settings.KeepTrailingBlanks) {
                SendScintilla(SCI_MARKERADD, old, TrimMarker);
                m_trimFrom = m_trimTo < 0 ? old : qMin<long>(m_trimFrom, old);
                m_trimTo = qMax<long>(m_trimTo, old);
            }
        }
    }
    // Only one trim run is queued at a time. None is queued while commands wait, since RunPosted
    // calls this method when it ends, and none when no line is marked.
    if (!m_posted.isEmpty() || m_trimQueued || m_trimTo < 0)
        return;
    m_trimQueued = true;
    QMetaObject::invokeMethod(this, &TEditorControl::TrimMarkedLines, Qt::QueuedConnection);
}

void TEditorControl::TrimMarkedLines()
{
    m_trimQueued = false;
    // Only the lines that may hold a marker are looked at, never the whole
    // marker list.
    const long from = m_trimFrom, to = qMin(m_trimTo, long(lines()) - 1);
    // The range is cleared before the loop and was clamped to the last line, since lines may have
    // gone since they were marked.
    m_trimFrom = 0;
    m_trimTo = -1;
    for (long l = from; l <= to; ++l) {
        if (!(SendScintilla(SCI_MARKERGET, l) & (1L << TrimMarker)))
            continue;
        SendScintilla(SCI_MARKERDELETE, l, TrimMarker);
        // The caret's line loses its mark but keeps its blanks.
        if (l == CaretY())
            continue;
        const QString t = LineText(int(l));
        int keep = t.size();
        while (keep > 0 && (t.at(keep - 1) == QLatin1Char(' ') || t.at(keep - 1) == QLatin1Char('\t')))
            --keep;
        if (keep < t.size()) {
            // Positions are bytes, so the kept part's UTF-8 length is added to the line start: for
            // "é  ", 1 character is kept, which is 2 bytes.
            const long start = SendScintilla(SCI_POSITIONFROMLINE, l) + t.left(keep).toUtf8().size();
            SendScintilla(SCI_SETTARGETRANGE, start, SendScintilla(SCI_GETLINEENDPOSITION, l));
            SendScintilla(SCI_REPLACETARGET, uintptr_t(0), "");
        }
    }
}
