/*
 * Drives a QScintilla control through raw Scintilla messages, where positions are byte offsets
 * that PositionOf, PointOf and Columns convert to and from character columns. FindIn runs target
 * searches within one byte range, repeating them while the whole-word test rejects a candidate.
 * Find and FindAll call it for the range after the start point and, with wrap-around, for the
 * range back to it. The pattern is the search text as UTF-8, and an empty pattern makes every
 * search come back empty.
 */
#include "Editor/TextSearch.h"

#include <Qsci/qsciscintillabase.h>

#include <QChar>

using Sci = QsciScintillaBase;

bool IsSearchWordChar(char32_t c)
{
    // Marks count so that a combining accent after a letter does not end a word.
    return c == U'_' || QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

TTextSearch::TTextSearch(QsciScintillaBase* editor, const QString& text, unsigned options)
    : m_editor(editor), m_options(options)
{
    // Lines are searched one by one: a line break never matches.
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        m_pattern = text.toUtf8();
}

int TTextSearch::LineCount() const
{
    return int(m_editor->SendScintilla(Sci::SCI_GETLINECOUNT));
}

long TTextSearch::Length() const
{
    return m_editor->SendScintilla(Sci::SCI_GETLENGTH);
}

long TTextSearch::LineStart(int line) const
{
    return m_editor->SendScintilla(Sci::SCI_POSITIONFROMLINE, (unsigned long)line);
}

long TTextSearch::LineEnd(int line) const
{
    return m_editor->SendScintilla(Sci::SCI_GETLINEENDPOSITION, (unsigned long)line);
}

long TTextSearch::PositionOf(int x, int y) const
{
    const long start = LineStart(y);
    const long end = LineEnd(y);
    if (x <= 0)
        return start;
    // Counts characters, not bytes; beyond the line end it stops there.
    const long p = m_editor->SendScintilla(Sci::SCI_POSITIONRELATIVE, (unsigned long)start, long(x));
    // Scintilla answers 0 when the move leaves the document, which p <= start catches. For
    // example, a line at bytes 100 to 110 with x = 50 gives 110.
    return p <= start || p > end ? end : p;
}

QPoint TTextSearch::PointOf(long position) const
{
    const int line = int(m_editor->SendScintilla(Sci::SCI_LINEFROMPOSITION, (unsigned long)position));
    // The column counts characters from the line start: after "ä" (2 bytes), byte offset 2 is
    // column 1.
    return QPoint(Columns(LineStart(line), position), line);
}

int TTextSearch::Columns(long from, long to) const
{
    return int(m_editor->SendScintilla(Sci::SCI_COUNTCHARACTERS, (unsigned long)from, to));
}

bool TTextSearch::IsWholeWord(long start, long end) const
{
    // The character in [from, to): one byte for ASCII, else decoded.
    auto charIn = [this](long from, long to) -> char32_t {
        if (to <= from)
            return 0;
        if (to - from == 1)
            return char32_t(m_editor->SendScintilla(Sci::SCI_GETCHARAT, (unsigned long)from) & 0xFF);
        // One spare byte holds the terminating zero that SCI_GETTEXTRANGE writes; chop removes it
        // again.
        QByteArray bytes(to - from + 1, '\0');
        m_editor->SendScintilla(Sci::SCI_GETTEXTRANGE, from, to, bytes.data());
        bytes.chop(1);
        const QList<uint> ucs4 = QString::fromUtf8(bytes).toUcs4();
        return ucs4.isEmpty() ? 0 : ucs4.first();
    };
    const long before = m_editor->SendScintilla(Sci::SCI_POSITIONBEFORE, (unsigned long)start);
    // At the document start SCI_POSITIONBEFORE stays at start, so the empty range gives 0 and
    // counts as a boundary; the same holds at the end.
    if (IsSearchWordChar(charIn(before, start)))
        return false;
    const long after = m_editor->SendScintilla(Sci::SCI_POSITIONAFTER, (unsigned long)end);
    return !IsSearchWordChar(charIn(end, after));
}

TTextMatch TTextSearch::FindIn(long from, long to, bool backwards) const
{
    // Scintilla's search flags are state of the control, so they are set on every call; whole-word
    // matching is done by IsWholeWord, not by a Scintilla flag.
    m_editor->SendScintilla(Sci::SCI_SETSEARCHFLAGS,
                            (unsigned long)((m_options & soCaseSensitive) ? Sci::SCFIND_MATCHCASE : 0));
    while (from < to) {
        // A target range with its start above its end makes Scintilla search backwards and return
        // the last occurrence.
        if (backwards)
            m_editor->SendScintilla(Sci::SCI_SETTARGETRANGE, (unsigned long)to, from);
        else
            m_editor->SendScintilla(Sci::SCI_SETTARGETRANGE, (unsigned long)from, to);
        const long start =
            m_editor->SendScintilla(Sci::SCI_SEARCHINTARGET, (unsigned long)m_pattern.size(), m_pattern.constData());
        if (start < 0)
            return {};
        const long end = m_editor->SendScintilla(Sci::SCI_GETTARGETEND);
        if (!(m_options & soWholeWords) || IsWholeWord(start, end))
            return {start, end};
        // The next candidate: forward one that starts later, backwards one
        // that ends earlier.
        if (backwards)
            to = m_editor->SendScintilla(Sci::SCI_POSITIONBEFORE, (unsigned long)end);
        else
            from = m_editor->SendScintilla(Sci::SCI_POSITIONAFTER, (unsigned long)start);
        // No progress, as at either end of the document, ends the loop instead of trying the same
        // candidate again.
        if (backwards ? to >= end : from <= start)
            return {};
    }
    return {};
}

TTextMatch TTextSearch::Find(int x, int y) const
{
    if (!IsValid())
        return {};
    x = qMax(0, x);
    y = qMax(0, y);
    if (y >= LineCount()) {
        if (Backwards() || !WrapAround())
            return {};
        y = 0;
    }
    const long p = PositionOf(x, y);
    if (!Backwards()) {
        if (const TTextMatch m = FindIn(p, Length(), false); m.Found())
            return m;
        if (!WrapAround())
            return {};
        // Back on the start line only what starts before the start point is
        // new; everything from there on was searched already.
        const TTextMatch m = FindIn(0, LineEnd(y), false);
        // The first hit from the top is new only if it starts before p; if it starts later,
        // nothing lies before p.
        return m.Found() && m.Start < p ? m : TTextMatch();
    }
    if (const TTextMatch m = FindIn(0, p, true); m.Found())
        return m;
    if (!WrapAround())
        return {};
    const TTextMatch m = FindIn(LineStart(y), Length(), true);
    // Backwards, the last hit from the start line on is new only if it ends after p.
    return m.Found() && m.End > p ? m : TTextMatch();
}

TSearchResult TTextSearch::FindPoint(QPoint start) const
{
    const TTextMatch m = Find(start.x(), start.y());
    if (!m.Found())
        return {};
    // The start as (column, line), and the length in characters rather than bytes.
    return {PointOf(m.Start), Columns(m.Start, m.End)};
}

QList<TTextSearch::TCollected> TTextSearch::FindAll(int x, int y) const
{
    QList<TCollected> found;
    if (!IsValid())
        return found;
    x = qMax(0, x);
    y = qMax(0, y);
    if (y >= LineCount()) {
        if (Backwards() || !WrapAround())
            return found;
        y = 0;
    }
    const long p = PositionOf(x, y);
    const long length = Length();
    if (!Backwards()) {
        auto collect = [&](long from, long to, bool wrapped) {
            for (;;) {
                const TTextMatch m = FindIn(from, to, false);
                if (!m.Found() || (wrapped && m.Start >= p))
                    return;
                found.append({m, wrapped});
                // The next search begins one character past the hit's start, so in "aaa" the text
                // "aa" is collected at bytes 0 and 1.
                from = m_editor->SendScintilla(Sci::SCI_POSITIONAFTER, (unsigned long)m.Start);
                if (from <= m.Start)
                    return;
            }
        };
        collect(p, length, false);
        if (WrapAround())
            collect(0, LineEnd(y), true);
        return found;
    }
    auto collect = [&](long from, long to, bool wrapped) {
        for (;;) {
            const TTextMatch m = FindIn(from, to, true);
            // After wrapping, collecting stops at the first hit that ends at or before p, where
            // the unwrapped run began.
            if (!m.Found() || (wrapped && m.End <= p))
                return;
            found.append({m, wrapped});
            to = m.Start;
        }
    };
    collect(0, p, false);
    if (WrapAround())
        collect(LineStart(y), length, true);
    return found;
}
