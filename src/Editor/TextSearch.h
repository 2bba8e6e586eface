#pragma once
// Searching an editor control's text in place, with Scintilla's target
// search: the search bar, the replace command and ITextEditor::Search.
//
// Positions are (column, line), 0-based, columns counted in characters as
// the control counts them. Only occurrences within one line count: a search
// text that is empty or holds a line break matches nothing. Word characters
// are letters (ä, ö, ü, ß and those of every other script), digits, marks
// and "_".

#include "Core/EditorIntf.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QString>

class QsciScintillaBase;

// An occurrence as byte positions of the document, End exclusive.
struct TTextMatch {
    long Start = -1;
    long End = -1;
    bool Found() const { return Start >= 0; }
    bool operator==(const TTextMatch&) const = default;
};

class TTextSearch {
public:
    // options: the TSearchOption bits.
    TTextSearch(QsciScintillaBase* editor, const QString& text, unsigned options);

    bool IsValid() const { return !m_pattern.isEmpty(); }
    bool Backwards() const { return m_options & soBackwards; }
    bool WrapAround() const { return m_options & soWrapAround; }

    // The occurrence found from (x, y) in the options' direction, wrapping
    // around once with soWrapAround. Forward it is the first one that
    // starts at x or later; backwards the last one that ends at x or
    // earlier. After wrapping around, the start line counts again up to the
    // start point: forward an occurrence that starts before x, backwards one
    // that ends after x. Negative x or y count as 0; a forward search from
    // beyond the last line starts at the first line with wrap-around and
    // finds nothing without.
    TTextMatch Find(int x, int y) const;
    TSearchResult FindPoint(QPoint start) const;

    // Every occurrence a replace run from (x, y) meets, once each, in the
    // order Find would meet them, without wrapping around a second time.
    // Forward the next search starts one character after a hit, so hits may
    // overlap; backwards it ends at the hit's start.
    struct TCollected {
        TTextMatch Match;
        bool Wrapped = false; // found after wrapping around
    };
    QList<TCollected> FindAll(int x, int y) const;

    // Conversions between byte positions and (column, line).
    QPoint PointOf(long position) const;
    long PositionOf(int x, int y) const;
    int Columns(long from, long to) const;

private:
    // The occurrence in [from, to): forward the first, backwards the last;
    // whole-word filtering included.
    TTextMatch FindIn(long from, long to, bool backwards) const;
    bool IsWholeWord(long start, long end) const;
    long LineStart(int line) const;
    long LineEnd(int line) const;
    int LineCount() const;
    long Length() const;

    QsciScintillaBase* m_editor;
    QByteArray m_pattern;
    unsigned m_options;
};

// Whether c belongs to a word for whole-word search.
bool IsSearchWordChar(char32_t c);
