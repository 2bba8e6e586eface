#pragma once
// Re-indentation of C-like source by brace depth, computed from the tokens
// of the C lexer.

#include <QList>
#include <QString>

// Replace Length characters of blanks and tabs at Position by Width blanks.
struct TIndentChange {
    int Position = 0;
    int Length = 0;
    int Width = 0;
    bool operator==(const TIndentChange&) const = default;
};

// The indentation changes that re-indent text, in ascending order. Only the
// blanks and tabs before the first token of a line are ever touched; lines
// of directives, lines inside comments and literals, and lines whose first
// token follows other text on that line keep their text.
QList<TIndentChange> ReindentChanges(const QString& text, int indentSize);
// text with the changes applied.
QString ApplyIndentChanges(const QString& text, const QList<TIndentChange>& changes);
QString Reindent(const QString& text, int indentSize);
