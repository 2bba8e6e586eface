/*
 * Tokenizes C-family source text held as UTF-16 into reference-counted tokens that keep their
 * lexer, kind, text, line and offset. NextToken skips whitespace and picks a scanner by the next
 * one or two characters. Each scanner advances m_pos and, through TakeBreak, also updates m_line,
 * m_lineStart and the line-start flag. A lexer can hold a stack of pushed lexers: NextStackedToken
 * drains the top one and pops it when it is empty, and Restore rewinds to a token, pushing the
 * last popped lexer again when the token is one of its own. Tokens and lexers refer to each other,
 * so ReleaseTokenRefs must run before a lexer is discarded.
 */
#include "Editor/Core/LexerCpp.h"
#include "Utils/Exceptions.h"

#include <QHash>
#include <QObject>

namespace {

// Pairs a spelling with its kind; several spellings may share one kind, as "inline", "_inline" and
// "__inline" do.
struct TKeyword {
    const char* Text;
    TTokenKind Kind;
};

// Searched in this order; the first entry of a kind gives its display name.
constexpr TKeyword Keywords[] = {
    {"class", tkI_class}, {"struct", tkI_struct}, {"union", tkI_union}, {"typedef", tkI_typedef},
    {"enum", tkI_enum}, {"template", tkI_template}, {"void", tkI_void}, {"int", tkI_int},
    {"double", tkI_double}, {"float", tkI_float}, {"long", tkI_long}, {"short", tkI_short},
    {"char", tkI_char}, {"unsigned", tkI_unsigned}, {"signed", tkI_signed}, {"private", tkI_private},
    {"protected", tkI_protected}, {"public", tkI_public}, {"virtual", tkI_virtual}, {"static", tkI_static},
    {"inline", tkI_inline}, {"_inline", tkI_inline}, {"__inline", tkI_inline},
    {"__forceinline", tkI_forceinline}, {"mutable", tkI_mutable}, {"volatile", tkI_volatile},
    {"register", tkI_register}, {"friend", tkI_friend}, {"extern", tkI_extern}, {"const", tkI_const},
    {"declspec", tkI_declspec}, {"__export", tkI_export}, {"_export", tkI_export}, {"if", tkI_if},
    {"else", tkI_else}, {"switch", tkI_switch}, {"case", tkI_case}, {"default", tkI_default},
    {"return", tkI_return}, {"do", tkI_do}, {"while", tkI_while}, {"for", tkI_for},
    {"operator", tkI_operator}, {"__va_list", tkI_va_list},
};
// Keeps the entry count fixed, so adding or removing a keyword means updating this number too.
static_assert(std::size(Keywords) == 44);

// Indexed by the TTokenKind value, so the entries must follow the enumeration order exactly; the
// assertion below checks only the count, not the order.
constexpr const char* KindIdentifiers[] = {
    "tkNone", "tkSymbol", "tkSymbol_Level1",
    "tkLParan", "tkRParan", "tkLBrace", "tkRBrace", "tkLBracket", "tkRBracket", "tkAsterix", "tkAmp",
    "tkSharp", "tkColon", "tkComma", "tkSemicolon", "tkDot", "tkOr", "tkQuestionmark", "tkAssign", "tkAdd",
    "tkSubstract", "tkDivide", "tkModulo", "tkNot", "tkNeg", "tkXor", "tkLessThan", "tkGreaterThan",
    "tkSymbol_Level2",
    "tkDoubleSharp", "tkEqual", "tkNotEqual", "tkGreaterEqualThan", "tkLowerEqualThan", "tkNamespace",
    "tkShiftLeft", "tkShiftRight", "tkAssignAdd", "tkAssignSubstract", "tkAssignOr", "tkAssignAnd",
    "tkAssignXor", "tkAssignNeg", "tkAssignMultiply", "tkAssignDivide", "tkAssignModulo", "tkLogAnd",
    "tkLogOr", "tkIncrement", "tkDecrement", "tkDeref",
    "tkSymbol_Level3",
    "tkAssignShiftLeft", "tkAssignShiftRight", "tkEllipse",
    "tkSymbol_LevelSpecial",
    "tkLineContinuation", "tkEscape",
    "tkSymbol_Last",
    "tkChar", "tkString", "tkInt", "tkFloat", "tkDouble", "tkLongDouble", "tkComment", "tkPreproc", "tkIdent",
    "tkI_Type_Start", "tkI_class", "tkI_struct", "tkI_union", "tkI_typedef", "tkI_enum", "tkI_template",
    "tkI_Type_End",
    "tkI_SimpleType_Start", "tkI_void", "tkI_int", "tkI_double", "tkI_float", "tkI_long", "tkI_short",
    "tkI_char", "tkI_unsigned", "tkI_signed", "tkI_SimpleType_End",
    "tkI_Access_Start", "tkI_private", "tkI_protected", "tkI_public", "tkI_Access_End",
    "tkI_Modifier_Start", "tkI_virtual", "tkI_static", "tkI_inline", "tkI_forceinline", "tkI_mutable",
    "tkI_volatile", "tkI_register", "tkI_friend", "tkI_extern", "tkI_const", "tkI_declspec", "tkI_export",
    "tkI_Modifier_End",
    "tkI_Commands_Start", "tkI_if", "tkI_else", "tkI_switch", "tkI_case", "tkI_default", "tkI_return",
    "tkI_while", "tkI_do", "tkI_for", "tkICommands_End",
    "tkI_operator", "tkI_va_list",
};
static_assert(std::size(KindIdentifiers) == tkKindCount);

// Built once, on the first call, from Keywords; each spelling appears once, so no entry replaces
// another.
const QHash<QString, TTokenKind>& KeywordTable()
{
    static const QHash<QString, TTokenKind> table = [] {
        QHash<QString, TTokenKind> t;
        for (const TKeyword& k : Keywords)
            t.insert(QLatin1String(k.Text), k.Kind);
        return t;
    }();
    return table;
}

// These tests accept ASCII only, so a non-ASCII letter or digit ends an identifier or number and
// falls through to ScanSymbol as a one-unit tkSymbol.
inline bool IsDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}
inline bool IsHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}
inline bool IsIdentStart(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_';
}
inline bool IsIdentChar(QChar c)
{
    return IsIdentStart(c) || IsDigit(c);
}

} // namespace

QString KindIdentifier(TTokenKind kind)
{
    // Out-of-range values, tkKindCount included, give an empty string instead of reading past the
    // array.
    if (kind < 0 || kind >= tkKindCount)
        return QString();
    return QLatin1String(KindIdentifiers[kind]);
}

QString KindName(TTokenKind kind)
{
    QString name;
    // The first spelling of a kind wins, so tkI_inline shows as "inline", not "_inline".
    for (const TKeyword& k : Keywords) {
        if (k.Kind == kind) {
            name = QLatin1String(k.Text);
            break;
        }
    }
    if (name.isEmpty()) {
        switch (kind) {
        case tkLParan: name = QStringLiteral("("); break;
        case tkRParan: name = QStringLiteral(")"); break;
        case tkLBrace: name = QStringLiteral("{"); break;
        case tkRBrace: name = QStringLiteral("}"); break;
        case tkLBracket: name = QStringLiteral("["); break;
        case tkRBracket: name = QStringLiteral("]"); break;
        case tkColon: name = QStringLiteral(":"); break;
        case tkComma: name = QStringLiteral(","); break;
        case tkSemicolon: name = QStringLiteral(";"); break;
        case tkDot: name = QStringLiteral("."); break;
        case tkAssign: name = QStringLiteral("="); break;
        case tkNeg: name = QStringLiteral("~"); break;
        case tkLessThan: name = QStringLiteral("<"); break;
        case tkGreaterThan: name = QStringLiteral(">"); break;
        case tkChar: name = QObject::tr("Zeichen"); break;
        case tkString: name = QObject::tr("Zeichnkette"); break;
        case tkInt: name = QObject::tr("Zahl"); break;
        case tkFloat: name = QObject::tr("Fießkommazahl"); break;
        case tkDouble: name = QObject::tr("Fießkommazahl (d)"); break;
        case tkLongDouble: name = QObject::tr("Fießkommazahl (l)"); break;
        case tkComment: name = QObject::tr("Kommentar"); break;
        case tkPreproc: name = QObject::tr("Präprozessoranweisung"); break;
        case tkIdent: name = QObject::tr("Bezeichner"); break;
        // Kinds with no fixed name fall back to the enumeration name, e.g. tkShiftLeft gives
        // "tkShiftLeft", which the quoting below then turns into "\"tkShiftLeft\"".
        default: name = KindIdentifier(kind); break;
        }
    }
    // The range starts at tkSymbol_Level1, so tkLParan becomes "\"(\"" while tkSymbol, which lies
    // below it, stays unquoted.
    if (kind >= tkSymbol_Level1 && kind <= tkSymbol_Last)
        name = QLatin1Char('"') + name + QLatin1Char('"');
    return name;
}

TTokenKind KeywordKind(const QString& text)
{
    // The lookup is case-sensitive: "Class" or any text missing from the table is tkIdent.
    return KeywordTable().value(text, tkIdent);
}

qint64 ToInt(const QString& text)
{
    // Declared to return qint64 but always throws, so each call stands as a statement that leaves
    // the function.
    auto fail = [&text]() -> qint64 {
        throw EConvertError(QObject::tr("\"%1\" ist kein gültiger ganzzahliger Wert").arg(text));
    };
    // Only a lowercase "0x" prefix takes this branch; a bare "0x" raises.
    if (text.startsWith(QLatin1String("0x"))) {
        if (text.size() == 2)
            fail();
        // Accumulates in unsigned 64 bits, and the cast back to signed can come out negative:
        // "0xFFFFFFFFFFFFFFFF" gives -1.
        quint64 v = 0;
        for (qsizetype i = 2; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (!IsHexDigit(c))
                fail();
            // Only ASCII hex digits reach this point; OR-ing with 0x20 turns 'A'..'F' into
            // 'a'..'f', so 'C' gives 12.
            v = v * 16 + quint64(c.isDigit() ? c.unicode() - '0' : (c.unicode() | 0x20) - 'a' + 10);
        }
        return qint64(v);
    }
    // A lone "0" goes to the decimal branch. For "017" the loop gives 0, then 1, then 1*8+7 = 15;
    // for "089" the digits count as 0, 0, 1, giving 1.
    if (text.size() >= 2 && text.at(0) == QLatin1Char('0')) {
        // Every character counts as an octal digit, its value taken modulo 8.
        quint64 v = 0;
        for (QChar c : text)
            v = v * 8 + quint64((int(c.unicode()) - '0') & 7);
        return qint64(v);
    }
    bool ok = false;
    // Decimal text goes through QString::toLongLong, so an empty text, a suffix such as "10L", a
    // fraction such as "1.5" or an overflowing value all raise EConvertError.
    const qint64 v = text.toLongLong(&ok, 10);
    if (!ok)
        fail();
    return v;
}

// ------------------------------------------------------------------ TToken

TToken::TToken(TLexer* lexer, TTokenKind kind, QString text, int line, int position, int effectiveLine,
               int effectivePosition, bool atLineStart)
    : m_lexer(lexer), m_kind(kind), m_text(std::move(text)), m_line(line), m_position(position),
      m_effectiveLine(effectiveLine), m_effectivePosition(effectivePosition), m_atLineStart(atLineStart)
{
}

IntfRef<ILexer> TToken::Lexer()
{
    // Wraps the lexer in a new reference, so the caller shares ownership of it.
    return IntfRef<ILexer>(m_lexer.get());
}

int TToken::Column()
{
    // Recomputed from the lexer's text on every call; a token without a lexer reports column 0.
    return m_lexer ? m_lexer->ColumnOf(m_position) : 0;
}

// ------------------------------------------------------------------ TLexer

TLexer::TLexer(const QString& text, const QString& fileName) : TLexer(text, 0, 0, 1, fileName)
{
}

// m_data points into m_text's buffer and relies on m_text being declared, and thus initialized,
// before it. A parentLine above 0 makes this a nested lexer whose tokens report the parent
// location as their effective one.
TLexer::TLexer(const QString& text, int parentPosition, int parentLine, int firstLine, const QString& fileName)
    : m_text(text), m_data(m_text.constData()), m_length(int(m_text.size())), m_fileName(fileName),
      m_line(firstLine), m_parentLine(parentLine), m_parentPosition(parentPosition)
{
}

void TLexer::ReleaseTokenRefs()
{
    // Clears its own token references first, then does the same for every stacked lexer and the
    // last popped one; std::exchange empties m_lastPopped, so the local reference is the last one
    // this lexer holds.
    m_previous = nullptr;
    m_current = nullptr;
    m_lastComment = nullptr;
    for (int i = 0; i < m_stack.Count(); ++i)
        m_stack.Items(i)->ReleaseTokenRefs();
    if (IntfRef<ILexer> popped = std::exchange(m_lastPopped, nullptr))
        popped->ReleaseTokenRefs();
}

IntfRef<IToken> TLexer::PreviousToken()
{
    // The top lexer answers through its own override, so a lexer nested on a nested lexer answers
    // for both.
    return m_stack.IsEmpty() ? m_previous : m_stack.Top()->PreviousToken();
}

IntfRef<IToken> TLexer::CurrentToken()
{
    return m_stack.IsEmpty() ? m_current : m_stack.Top()->CurrentToken();
}

ILexer* TLexer::CurrentLexer()
{
    return m_stack.IsEmpty() ? this : m_stack.Top();
}

void TLexer::PushLexer(const IntfRef<ILexer>& lexer)
{
    // A null lexer is ignored. Pushing clears m_lastPopped, so Restore cannot bring back a lexer
    // that was popped before this push.
    if (!lexer)
        return;
    m_stack.Push(lexer);
    m_lastPopped = nullptr;
}

bool TLexer::IsSameLexer(ILexer* other)
{
    // Compares object identity through dynamic_cast because ILexer is inherited virtually; an
    // ILexer that is not a TLexer gives false.
    return other && dynamic_cast<TLexer*>(other) == this;
}

int TLexer::ColumnOf(int position) const
{
    // Walks back to the nearest "\n" or "\r". In "ab\ncd", position 4 stops at 3, giving column 1.
    position = qBound(0, position, m_length);
    int p = position;
    while (p > 0 && m_data[p - 1] != QLatin1Char('\n') && m_data[p - 1] != QLatin1Char('\r'))
        --p;
    return position - p;
}

// Counts "\n", "\n\r", "\r\n", "\r", "\r\r" and "\r\r\n" each as one break. Callers check p <
// m_length first.
int TLexer::BreakLength(int p) const
{
    const char16_t c = m_data[p].unicode();
    if (c == '\n')
        return p + 1 < m_length && m_data[p + 1] == QLatin1Char('\r') ? 2 : 1;
    if (c != '\r')
        return 0;
    if (p + 1 < m_length) {
        if (m_data[p + 1] == QLatin1Char('\n'))
            return 2;
        if (m_data[p + 1] == QLatin1Char('\r'))
            return p + 2 < m_length && m_data[p + 2] == QLatin1Char('\n') ? 3 : 2;
    }
    return 1;
}

void TLexer::TakeBreak(bool continuation)
{
    // Counts one line for the whole break, whatever its length; m_lineStart then points to the
    // first character after it.
    m_pos += BreakLength(m_pos);
    ++m_line;
    m_lineStart = m_pos;
    m_whitespaceBefore = true;
    // After a continuation the flag is cleared, so a "#" following a backslash-ended line is not
    // taken as a directive.
    m_atLineStart = !continuation;
}

void TLexer::SkipWhitespace()
{
    const int start = m_pos;
    // Every code unit up to 32 counts as whitespace, control characters included.
    while (m_pos < m_length && m_data[m_pos].unicode() <= 32) {
        if (BreakLength(m_pos))
            TakeBreak(false);
        else
            ++m_pos;
    }
    if (m_pos > start)
        m_whitespaceBefore = true;
}

IntfRef<IToken> TLexer::NextToken(bool allowPreproc)
{
    if (m_pos >= m_length)
        return {};
    // The current token shifts to previous before anything is scanned, so an empty return at the
    // end of the text leaves both as they were.
    m_previous = m_current;
    m_whitespaceBefore = false;
    SkipWhitespace();
    if (m_pos >= m_length)
        return {};

    const int start = m_pos;
    const int line = m_line;
    // Captured before scanning, since scanners that end at a break set the flag for the token
    // after this one.
    const bool atLineStart = m_atLineStart;
    m_atLineStart = false;

    const QChar c = m_data[m_pos];
    // A null QChar past the end simply fails every comparison below.
    const QChar n = m_pos + 1 < m_length ? m_data[m_pos + 1] : QChar();
    TTokenKind kind;
    QString text;
    if (c == QLatin1Char('"')) {
        kind = tkString;
        ScanString(text);
    } else if (c == QLatin1Char('\'')) {
        kind = tkChar;
        ScanChar(text);
    } else if (c == QLatin1Char('/') && n == QLatin1Char('*')) {
        kind = tkComment;
        ScanBlockComment(text);
    } else if (c == QLatin1Char('/') && n == QLatin1Char('/')) {
        kind = tkComment;
        ScanLineComment(text);
    } else if (IsDigit(c) || (c == QLatin1Char('.') && IsDigit(n))) {
        kind = ScanNumber();
        text = m_text.mid(start, m_pos - start);
    } else if (IsIdentStart(c)) {
        ScanIdentifier(text);
        kind = KeywordKind(text);
    } else {
        kind = ScanSymbol();
        // A line continuation's token is the backslash alone.
        text = kind == tkLineContinuation ? QStringLiteral("\\") : m_text.mid(start, m_pos - start);
        // Only a "#" or "##" that begins a line becomes a directive. The text is cleared because
        // ScanPreproc starts after the sharp, so "#include <a>" gives the text "include <a>".
        if (atLineStart && allowPreproc && (kind == tkSharp || kind == tkDoubleSharp)) {
            kind = tkPreproc;
            text.clear();
            ScanPreproc(text);
        }
    }

    // Every token of a nested lexer points at the parent location as its effective line and
    // position; the top-level constructor passes 0, so its tokens point at themselves.
    const bool nested = m_parentLine > 0;
    m_current = IntfRef<IToken>(new TToken(this, kind, std::move(text), line, start,
                                           nested ? m_parentLine : line, nested ? m_parentPosition : start,
                                           atLineStart));
    return m_current;
}

void TLexer::ScanLiteral(QChar quote, QString& content, bool& terminated)
{
    // Starts just past the opening quote. The text is copied segment by segment, so a
    // backslash-break pair is dropped while escapes such as "\n" stay as written.
    int seg = m_pos;
    terminated = false;
    while (m_pos < m_length) {
        const QChar c = m_data[m_pos];
        if (c == QLatin1Char('\\')) {
            if (m_pos + 1 >= m_length) {
                // A backslash at the end of the text continues into nothing.
                content.append(m_data + seg, m_pos - seg);
                ++m_pos;
                return;
            }
            // A backslash before a break continues the literal on the next line, and neither
            // character goes into content.
            if (BreakLength(m_pos + 1)) {
                content.append(m_data + seg, m_pos - seg);
                ++m_pos;
                TakeBreak(true);
                seg = m_pos;
                continue;
            }
            m_pos += 2; // the escaped character cannot close the literal
            continue;
        }
        if (c == quote) {
            content.append(m_data + seg, m_pos - seg);
            ++m_pos;
            terminated = true;
            return;
        }
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            // Unterminated: the literal ends at the line break, as compilers
            // have it, instead of swallowing the lines after it.
            break;
        }
        ++m_pos;
    }
    // When unterminated, m_pos is left on the break, so the next SkipWhitespace consumes it and
    // counts the line.
    content.append(m_data + seg, m_pos - seg);
}

void TLexer::ScanString(QString& text)
{
    // Saved because the search for adjacent literals below goes through TakeBreak, which would
    // mark whitespace before this token.
    const bool whitespaceBefore = m_whitespaceBefore;
    QString content;
    bool terminated = false;
    ++m_pos;
    ScanLiteral(QLatin1Char('"'), content, terminated);
    while (terminated) {
        // Look for an adjacent literal across blanks and continuation lines.
        const int pos = m_pos, line = m_line, lineStart = m_lineStart;
        while (m_pos < m_length) {
            const QChar c = m_data[m_pos];
            if (BreakLength(m_pos)) {
                TakeBreak(false);
            } else if (c.unicode() <= 32) {
                ++m_pos;
            } else if (c == QLatin1Char('\\') && (m_pos + 1 >= m_length || BreakLength(m_pos + 1))) {
                ++m_pos;
                if (m_pos < m_length)
                    TakeBreak(false);
            } else {
                break;
            }
        }
        // Adjacent literals join into one token: "ab" "cd" gives the text "\"abcd\"".
        if (m_pos < m_length && m_data[m_pos] == QLatin1Char('"')) {
            ++m_pos;
            ScanLiteral(QLatin1Char('"'), content, terminated);
        } else {
            m_pos = pos;
            m_line = line;
            m_lineStart = lineStart;
            break;
        }
    }
    // The literal is the current token: what follows it is not at a line start.
    m_atLineStart = false;
    m_whitespaceBefore = whitespaceBefore;
    text.reserve(content.size() + 2);
    // The closing quote is always added, even for an unterminated literal.
    text.append(QLatin1Char('"')).append(content).append(QLatin1Char('"'));
}

void TLexer::ScanChar(QString& text)
{
    // Character literals are not joined; like strings, their text always gets both quotes.
    QString content;
    bool terminated = false;
    ++m_pos;
    ScanLiteral(QLatin1Char('\''), content, terminated);
    text.reserve(content.size() + 2);
    text.append(QLatin1Char('\'')).append(content).append(QLatin1Char('\''));
}

void TLexer::ScanBlockComment(QString& text)
{
    int seg = m_pos;
    m_pos += 2;
    int depth = 1;
    while (m_pos < m_length) {
        const QChar c = m_data[m_pos];
        const QChar n = m_pos + 1 < m_length ? m_data[m_pos + 1] : QChar();
        if (c == QLatin1Char('*') && n == QLatin1Char('/')) {
            m_pos += 2;
            if (--depth == 0)
                break;
        } else if (m_nestedComments && c == QLatin1Char('/') && n == QLatin1Char('*')) {
            m_pos += 2;
            ++depth;
        } else if (c == QLatin1Char('\\') && m_pos + 1 < m_length && BreakLength(m_pos + 1)) {
            text.append(m_data + seg, m_pos - seg);
            ++m_pos;
            TakeBreak(true);
            seg = m_pos;
        } else if (BreakLength(m_pos)) {
            TakeBreak(false);
        } else {
            ++m_pos;
        }
    }
    text.append(m_data + seg, m_pos - seg);
}

void TLexer::ScanLineComment(QString& text)
{
    // The text holds the "//" but not the break. Consuming the break makes the next token start a
    // line, and a backslash before the break carries the comment onto the next line.
    int seg = m_pos;
    m_pos += 2;
    while (m_pos < m_length) {
        const QChar c = m_data[m_pos];
        if (c == QLatin1Char('\\') && m_pos + 1 < m_length && BreakLength(m_pos + 1)) {
            text.append(m_data + seg, m_pos - seg);
            ++m_pos;
            TakeBreak(true);
            seg = m_pos;
        } else if (BreakLength(m_pos)) {
            text.append(m_data + seg, m_pos - seg);
            TakeBreak(false);
            return;
        } else {
            ++m_pos;
        }
    }
    text.append(m_data + seg, m_pos - seg);
}

TTokenKind TLexer::ScanNumber()
{
    // The hex form needs "0x" plus a hex digit, so "0xg" gives the number "0" followed by the
    // identifier "xg".
    if (m_data[m_pos] == QLatin1Char('0') && m_pos + 2 < m_length && m_data[m_pos + 1] == QLatin1Char('x')
        && IsHexDigit(m_data[m_pos + 2])) {
        m_pos += 2;
        while (m_pos < m_length && IsHexDigit(m_data[m_pos]))
            ++m_pos;
        return tkInt;
    }
    bool dot = false, exponent = false;
    while (m_pos < m_length) {
        const QChar c = m_data[m_pos];
        if (IsDigit(c)) {
            ++m_pos;
        } else if (c == QLatin1Char('.') && !dot && m_pos + 1 < m_length && IsDigit(m_data[m_pos + 1])) {
            dot = true;
            ++m_pos;
        } else if ((c == QLatin1Char('e') || c == QLatin1Char('E')) && dot && !exponent) {
            exponent = true;
            ++m_pos;
            if (m_pos < m_length && (m_data[m_pos] == QLatin1Char('+') || m_data[m_pos] == QLatin1Char('-')))
                ++m_pos;
        } else {
            break;
        }
    }
    TTokenKind kind = dot ? tkDouble : tkInt;
    // At most one suffix is taken: f or F gives tkFloat and l or L gives tkLongDouble, even after
    // an integer such as "1L"; other letters are left for the next token.
    if (m_pos < m_length) {
        const char16_t s = m_data[m_pos].unicode();
        if (s == 'f' || s == 'F') {
            kind = tkFloat;
            ++m_pos;
        } else if (s == 'l' || s == 'L') {
            kind = tkLongDouble;
            ++m_pos;
        }
    }
    return kind;
}

void TLexer::ScanIdentifier(QString& text)
{
    // A backslash-break inside an identifier is joined away: "ab\\\ncd" gives "abcd". Without one,
    // the text is a single copy from m_text.
    int seg = m_pos;
    while (m_pos < m_length) {
        const QChar c = m_data[m_pos];
        if (IsIdentChar(c)) {
            ++m_pos;
        } else if (c == QLatin1Char('\\') && m_pos + 1 < m_length && BreakLength(m_pos + 1)) {
            text.append(m_data + seg, m_pos - seg);
            ++m_pos;
            TakeBreak(true);
            seg = m_pos;
        } else {
            break;
        }
    }
    if (text.isEmpty())
        text = m_text.mid(seg, m_pos - seg);
    else
        text.append(m_data + seg, m_pos - seg);
}

// Takes the longest operator of up to three characters at m_pos; any character not listed becomes
// a one-unit tkSymbol.
TTokenKind TLexer::ScanSymbol()
{
    const char16_t c = m_data[m_pos].unicode();
    const char16_t n = m_pos + 1 < m_length ? m_data[m_pos + 1].unicode() : 0;
    const char16_t n2 = m_pos + 2 < m_length ? m_data[m_pos + 2].unicode() : 0;
    auto take = [this](int length, TTokenKind kind) {
        m_pos += length;
        return kind;
    };
    switch (c) {
    case '!': return n == '=' ? take(2, tkNotEqual) : take(1, tkNot);
    case '#': return n == '#' ? take(2, tkDoubleSharp) : take(1, tkSharp);
    case '%': return n == '=' ? take(2, tkAssignModulo) : take(1, tkModulo);
    case '&': return n == '=' ? take(2, tkAssignAnd) : n == '&' ? take(2, tkLogAnd) : take(1, tkAmp);
    case '*': return n == '=' ? take(2, tkAssignMultiply) : take(1, tkAsterix);
    case '+': return n == '+' ? take(2, tkIncrement) : n == '=' ? take(2, tkAssignAdd) : take(1, tkAdd);
    case '-':
        return n == '-' ? take(2, tkDecrement)
             : n == '=' ? take(2, tkAssignSubstract)
             : n == '>' ? take(2, tkDeref)
                        : take(1, tkSubstract);
    case '.': return n == '.' && n2 == '.' ? take(3, tkEllipse) : take(1, tkDot);
    case '/': return n == '=' ? take(2, tkAssignDivide) : take(1, tkDivide);
    case ':': return n == ':' ? take(2, tkNamespace) : take(1, tkColon);
    case '<':
        return n == '=' ? take(2, tkLowerEqualThan)
             : n == '<' ? (n2 == '=' ? take(3, tkAssignShiftLeft) : take(2, tkShiftLeft))
                        : take(1, tkLessThan);
    case '=': return n == '=' ? take(2, tkEqual) : take(1, tkAssign);
    case '>':
        return n == '=' ? take(2, tkGreaterEqualThan)
             : n == '>' ? (n2 == '=' ? take(3, tkAssignShiftRight) : take(2, tkShiftRight))
                        : take(1, tkGreaterThan);
    case '^': return n == '=' ? take(2, tkAssignXor) : take(1, tkXor);
    case '|': return n == '=' ? take(2, tkAssignOr) : n == '|' ? take(2, tkLogOr) : take(1, tkOr);
    case '~': return n == '=' ? take(2, tkAssignNeg) : take(1, tkNeg);
    case '(': return take(1, tkLParan);
    case ')': return take(1, tkRParan);
    case '{': return take(1, tkLBrace);
    case '}': return take(1, tkRBrace);
    case '[': return take(1, tkLBracket);
    case ']': return take(1, tkRBracket);
    case ',': return take(1, tkComma);
    case ';': return take(1, tkSemicolon);
    case '?': return take(1, tkQuestionmark);
    case '\\': {
        if (m_pos + 1 >= m_length) {
            ++m_pos;
            return tkLineContinuation;
        }
        // The break after the backslash is consumed and the next line counts as a line start,
        // while the whitespace flag keeps its earlier value.
        if (BreakLength(m_pos + 1)) {
            const bool whitespaceBefore = m_whitespaceBefore;
            ++m_pos;
            TakeBreak(false);
            m_whitespaceBefore = whitespaceBefore;
            return tkLineContinuation;
        }
        // Otherwise an escape: the backslash and one character, then any digits after a non-digit.
        // "\\x41" is taken whole, "\\0x1F" takes its hex digits, and "\\12" stops at "\\1".
        m_pos += 2;
        if (!IsDigit(QChar(n))) {
            while (m_pos < m_length && IsDigit(m_data[m_pos]))
                ++m_pos;
        } else if (n == '0' && m_pos < m_length && m_data[m_pos] == QLatin1Char('x')) {
            ++m_pos;
            while (m_pos < m_length && IsHexDigit(m_data[m_pos]))
                ++m_pos;
        }
        return tkEscape;
    }
    default: return take(1, tkSymbol);
    }
}

void TLexer::ScanPreproc(QString& text)
{
    // Starts just past the sharp. The text runs to the end of the line without the break, a
    // continuation becomes a single "\n", and block comments stay in the text with their
    // delimiters.
    int seg = m_pos;
    while (m_pos < m_length) {
        const QChar c = m_data[m_pos];
        const QChar n = m_pos + 1 < m_length ? m_data[m_pos + 1] : QChar();
        if (BreakLength(m_pos)) {
            // Also right after the "#": a bare "#" line ends at its own break.
            text.append(m_data + seg, m_pos - seg);
            TakeBreak(false);
            return;
        }
        if (c == QLatin1Char('/') && n == QLatin1Char('/')) {
            // m_pos stays on the "//", so the next NextToken scans it as a comment and consumes
            // the break.
            break; // the comment is the next token
        }
        if (c == QLatin1Char('/') && n == QLatin1Char('*')) {
            text.append(m_data + seg, m_pos - seg);
            ScanBlockComment(text);
            seg = m_pos;
            continue;
        }
        if (c == QLatin1Char('\\') && m_pos + 1 < m_length && BreakLength(m_pos + 1)) {
            text.append(m_data + seg, m_pos - seg);
            text.append(QLatin1Char('\n'));
            ++m_pos;
            TakeBreak(true);
            seg = m_pos;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // A "//" inside a literal ("http://...") does not end the line.
            ++m_pos;
            while (m_pos < m_length) {
                const QChar d = m_data[m_pos];
                if (d == c) {
                    ++m_pos;
                    break;
                }
                if (BreakLength(m_pos))
                    break;
                if (d == QLatin1Char('\\') && m_pos + 1 < m_length) {
                    if (BreakLength(m_pos + 1))
                        break; // a continuation: the loop above takes it
                    m_pos += 2;
                    continue;
                }
                ++m_pos;
            }
            continue;
        }
        ++m_pos;
    }
    text.append(m_data + seg, m_pos - seg);
}

IntfRef<IToken> TLexer::NextTokenSkipComments(bool allowPreproc)
{
    // The whitespace flag of the first token is kept, so a token after a comment also counts as
    // preceded by whitespace when the comment was. Tokens after a comment are scanned with
    // directives allowed, whatever allowPreproc says.
    IntfRef<IToken> t = NextToken(allowPreproc);
    const bool whitespaceBefore = m_whitespaceBefore;
    while (t && (t->Kind() == tkComment || t->Kind() == tkLineContinuation)) {
        if (t->Kind() == tkComment)
            m_lastComment = t;
        t = NextToken(true);
        if (whitespaceBefore)
            m_whitespaceBefore = true;
    }
    return t;
}

IntfRef<IToken> TLexer::NextStackedToken(bool allowPreproc)
{
    // An exhausted top lexer is popped but kept in m_lastPopped so that Restore can return to one
    // of its tokens; only when the stack is empty does this lexer's own text supply tokens.
    while (!m_stack.IsEmpty()) {
        if (IntfRef<IToken> t = m_stack.Top()->NextTokenSkipComments(allowPreproc))
            return t;
        m_lastPopped = m_stack.Pop();
    }
    return NextTokenSkipComments(allowPreproc);
}

void TLexer::SkipToEndOfLine()
{
    // Drops the rest of the line without making tokens and consumes its break; a backslash before
    // the break does not carry on to the next line.
    while (m_pos < m_length && !BreakLength(m_pos))
        ++m_pos;
    if (m_pos < m_length)
        TakeBreak(false);
}

void TLexer::Restore(IToken* token)
{
    auto* t = dynamic_cast<TToken*>(token);
    if (!t)
        return;
    // For one of its own tokens only the scan state is rewound: m_lineStart is derived with
    // ColumnOf, while the stack, the previous and current tokens and the whitespace flag keep
    // their values.
    if (t->LexerObject() == this) {
        m_pos = t->Position();
        m_line = t->Line();
        m_lineStart = m_pos - ColumnOf(m_pos);
        m_atLineStart = t->AtLineStart();
        return;
    }
    // A token of the lexer popped last puts that lexer back on the stack before rewinding it, so
    // scanning goes on inside it.
    if (m_lastPopped && m_lastPopped->IsSameLexer(t->LexerObject())) {
        const IntfRef<ILexer> lexer = m_lastPopped;
        PushLexer(lexer);
        lexer->Restore(token);
        return;
    }
    // Any other token is passed to every stacked lexer; each one ignores a token that is neither
    // its own nor one of its last popped lexer's.
    for (int i = 0; i < m_stack.Count(); ++i)
        m_stack.Items(i)->Restore(token);
}

void TLexer::SetLine(int line, const QString& fileName)
{
    // Only the numbering and the name change: later tokens count from line, and the scan position
    // stays where it is.
    m_line = line;
    m_fileName = fileName;
}
