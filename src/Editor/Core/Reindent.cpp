/*
 * Re-indents C-like text by brace depth. ReindentChanges walks the lexer's tokens once, keeping
 * the depth and the previous token. For the first token of each line that has only blanks before
 * it, it works out the wanted width and records a change where the blanks differ.
 * ApplyIndentChanges then rebuilds the text around those changes, taking them in ascending,
 * non-overlapping order, and Reindent chains the two.
 */
#include "Editor/Core/Reindent.h"
#include "Editor/Core/LexerCpp.h"

namespace {
// The lexer and its tokens refer to each other until released.
struct TLexerGuard {
    IntfRef<TLexer> Lexer;
    // Runs on every exit from ReindentChanges, so the references between lexer and tokens are
    // always released.
    ~TLexerGuard() { Lexer->ReleaseTokenRefs(); }
};
} // namespace

QList<TIndentChange> ReindentChanges(const QString& text, int indentSize)
{
    QList<TIndentChange> changes;
    // A negative size counts as 0 and so removes every indentation.
    indentSize = qMax(0, indentSize);
    TLexerGuard guard{IntfRef<TLexer>(new TLexer(text, QString()))};
    TLexer* lexer = guard.Lexer.get();
    const QChar* data = text.constData();
    int depth = 0;
    bool havePrevious = false;
    TTokenKind previousKind = tkNone;
    int previousLine = 0;
    while (IntfRef<IToken> t = lexer->NextToken(true)) {
        const TTokenKind kind = t->Kind();
        const int line = t->EffectiveLine();
        // Lowered before the width is taken, so a line opening with a closing brace sits at the
        // level of its opening one.
        if (kind == tkRBrace)
            --depth;
        if (kind != tkPreproc && (!havePrevious || previousLine != line)) {
            int level = depth;
            // Example: after a line ending in "x =", a following "5;" line at depth 1 gets level
            // 2.
            if (havePrevious && kind != tkLBrace && kind != tkRBrace && previousKind != tkLBrace
                && previousKind != tkRBrace && previousKind != tkSemicolon && previousKind != tkComment
                && previousKind != tkPreproc)
                ++level; // a continued statement
            const int position = t->Position();
            int lineStart = position;
            bool blanksOnly = true;
            while (lineStart > 0) {
                const QChar c = data[lineStart - 1];
                if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
                    break;
                // The token is not the first thing on its line (it follows
                // the end of a comment or literal that began above).
                if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) {
                    blanksOnly = false;
                    break;
                }
                --lineStart;
            }
            // Unbalanced closing braces can make the depth negative, and such lines get width 0.
            // Depth 2 with size 4 gives width 8.
            const int width = qMax(0, level) * indentSize;
            if (blanksOnly && position - lineStart != width)
                changes.append({lineStart, position - lineStart, width});
        }
        if (kind == tkLBrace)
            ++depth;
        havePrevious = true;
        previousKind = kind;
        previousLine = line;
    }
    return changes;
}

QString ApplyIndentChanges(const QString& text, const QList<TIndentChange>& changes)
{
    QString result;
    result.reserve(text.size() + text.size() / 8);
    int copied = 0;
    for (const TIndentChange& c : changes) {
        result.append(QStringView(text).mid(copied, c.Position - copied));
        result.append(QString(c.Width, QLatin1Char(' ')));
        copied = c.Position + c.Length;
    }
    result.append(QStringView(text).mid(copied));
    return result;
}

QString Reindent(const QString& text, int indentSize)
{
    return ApplyIndentChanges(text, ReindentChanges(text, indentSize));
}
