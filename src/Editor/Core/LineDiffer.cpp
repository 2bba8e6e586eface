#include "Editor/Core/LineDiffer.h"

#include <QHashFunctions>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

QList<QStringView> SplitTextLines(QStringView text)
{
    QList<QStringView> lines;
    const QChar* p = text.data();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c > u'\r' || (c != u'\r' && c != u'\n'))
            continue;
        lines.append(text.sliced(start, i - start));
        if (c == u'\r' && i + 1 < n && p[i + 1].unicode() == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.sliced(start));
    return lines;
}

QList<QByteArrayView> SplitTextLines(QByteArrayView text)
{
    // Long texts are cut with memchr: most lines end at the next LF, and a
    // CR inside a line is rare.
    QList<QByteArrayView> lines;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
        const char* stop = lf ? lf : end;
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', stop - p));
        if (!cr) {
            lines.append(QByteArrayView(p, stop - p));
            p = stop + (lf ? 1 : 0);
        } else {
            lines.append(QByteArrayView(p, cr - p));
            p = cr + 1 + (cr + 1 == lf ? 1 : 0);
        }
    }
    return lines;
}

namespace {

QList<QStringView> Views(const QStringList& lines)
{
    QList<QStringView> views;
    views.reserve(lines.size());
    for (const QString& l : lines)
        views.append(l);
    return views;
}

QString Transform(QStringView line, bool ignoreCase, bool ignoreSpaces, bool trim)
{
    if (trim) {
        qsizetype from = 0, to = line.size();
        while (from < to && line.at(from).unicode() <= 32)
            ++from;
        while (to > from && line.at(to - 1).unicode() <= 32)
            --to;
        line = line.sliced(from, to - from);
    }
    QString s;
    if (ignoreSpaces) {
        s.reserve(line.size());
        for (QChar c : line)
            if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
                s.append(c);
    } else {
        s = line.toString();
    }
    return ignoreCase ? s.toLower() : s;
}

// The same on UTF-8: blanks, tabs and control characters are single bytes
// there, and other characters are never made of such bytes.
QByteArray Transform(QByteArrayView line, bool ignoreCase, bool ignoreSpaces, bool trim)
{
    if (trim) {
        qsizetype from = 0, to = line.size();
        while (from < to && uchar(line.at(from)) <= 32)
            ++from;
        while (to > from && uchar(line.at(to - 1)) <= 32)
            --to;
        line = line.sliced(from, to - from);
    }
    QByteArray s;
    if (ignoreSpaces) {
        s.reserve(line.size());
        for (char c : line)
            if (c != ' ' && c != '\t')
                s.append(c);
    } else {
        s = line.toByteArray();
    }
    if (!ignoreCase)
        return s;
    if (std::all_of(s.cbegin(), s.cend(), [](char c) { return uchar(c) < 0x80; }))
        return s.toLower();
    return QString::fromUtf8(s).toLower().toUtf8();
}

// One code per line of a, then of b, counting from 1: equal lines (after
// the options) get equal codes. One dictionary for both texts, open
// addressing over the lines' hashes.
template <class View, class Owned>
std::vector<int> LineCodes(const QList<View>& a, const QList<View>& b, bool ignoreCase, bool ignoreSpaces,
                           bool trim)
{
    const std::size_t total = std::size_t(a.size() + b.size());
    const bool transform = ignoreCase || ignoreSpaces || trim;
    // The transformed lines the views point into.
    std::vector<Owned> keep;
    std::vector<View> lines;
    lines.reserve(total);
    if (transform)
        keep.reserve(total);
    for (const QList<View>* text : {&a, &b}) {
        for (View line : *text) {
            if (transform) {
                keep.push_back(Transform(line, ignoreCase, ignoreSpaces, trim));
                line = keep.back();
            }
            lines.push_back(line);
        }
    }
    int bits = 4;
    while ((std::size_t(1) << bits) < 2 * total)
        ++bits;
    const std::size_t mask = (std::size_t(1) << bits) - 1;
    std::vector<std::size_t> hashes(total);
    std::vector<std::uint32_t> home(total);
    for (std::size_t i = 0; i < total; ++i) {
        hashes[i] = qHash(lines[i], 0);
        // The top bits of a multiplicative mix spread hashes whose low bits
        // are alike.
        home[i] = std::uint32_t((quint64(hashes[i]) * 0x9E3779B97F4A7C15ull) >> (64 - bits));
    }
    struct TSlot {
        std::size_t hash;
        int code;  // 0: empty
        int first; // the line that brought the code
    };
    std::vector<TSlot> table(mask + 1, TSlot{0, 0, 0});
    std::vector<int> codes(total);
    int next = 1;
    // The slots are fetched a few lines ahead: on long texts the table does
    // not fit the caches.
    constexpr std::size_t ahead = 8;
    for (std::size_t i = 0; i < total; ++i) {
        if (i + ahead < total)
            __builtin_prefetch(&table[home[i + ahead]]);
        const std::size_t h = hashes[i];
        for (std::size_t slot = home[i];; slot = (slot + 1) & mask) {
            TSlot& s = table[slot];
            if (s.code == 0) {
                s = {h, next++, int(i)};
                codes[i] = s.code;
                break;
            }
            if (s.hash == h && lines[s.first] == lines[i]) {
                codes[i] = s.code;
                break;
            }
        }
    }
    return codes;
}

class TDiffRun {
public:
    // codes: those of A's lines, then those of B's.
    TDiffRun(const std::vector<int>& codes, int na) : m_na(na), m_nb(int(codes.size()) - na)
    {
        // A line without an equal in the other text is changed in every
        // edit script; leaving such lines out before the search keeps its
        // result and makes it short where most changed lines are new text.
        const int maxCode = codes.empty() ? 0 : *std::max_element(codes.begin(), codes.end());
        std::vector<char> inA(maxCode + 1, 0), inB(maxCode + 1, 0);
        for (int i = 0; i < m_na; ++i)
            inA[codes[i]] = 1;
        for (int j = 0; j < m_nb; ++j)
            inB[codes[m_na + j]] = 1;
        m_modA.assign(m_na, 1);
        m_modB.assign(m_nb, 1);
        for (int i = 0; i < m_na; ++i) {
            if (inB[codes[i]]) {
                m_indexA.push_back(i);
                m_a.push_back(codes[i]);
            }
        }
        for (int j = 0; j < m_nb; ++j) {
            if (inA[codes[m_na + j]]) {
                m_indexB.push_back(j);
                m_b.push_back(codes[m_na + j]);
            }
        }
    }

    QList<TDiffItem> Run()
    {
        const int na = int(m_a.size()), nb = int(m_b.size());
        m_max = na + nb + 1;
        m_forward.assign(2 * std::size_t(m_max) + 2, 0);
        m_reverse.assign(2 * std::size_t(m_max) + 2, 0);
        m_changedA.assign(na, 0);
        m_changedB.assign(nb, 0);
        Compare();
        for (int k = 0; k < na; ++k)
            m_modA[m_indexA[k]] = m_changedA[k];
        for (int k = 0; k < nb; ++k)
            m_modB[m_indexB[k]] = m_changedB[k];
        return Records();
    }

private:
    struct TBox {
        int la, ua, lb, ub;
    };

    // Marks the lines outside a longest common subsequence as modified. The
    // halves of a box are kept on a list rather than on the call stack:
    // long texts would otherwise recurse deeply on unlucky splits.
    void Compare()
    {
        std::vector<TBox> todo{{0, int(m_a.size()), 0, int(m_b.size())}};
        const int* A = m_a.data();
        const int* B = m_b.data();
        while (!todo.empty()) {
            TBox box = todo.back();
            todo.pop_back();
            auto& [la, ua, lb, ub] = box;
            while (la < ua && lb < ub && A[la] == B[lb]) {
                ++la;
                ++lb;
            }
            while (la < ua && lb < ub && A[ua - 1] == B[ub - 1]) {
                --ua;
                --ub;
            }
            if (la == ua) {
                std::fill(m_changedB.begin() + lb, m_changedB.begin() + ub, 1);
            } else if (lb == ub) {
                std::fill(m_changedA.begin() + la, m_changedA.begin() + ua, 1);
            } else {
                const auto [x, y] = MiddleSnake(la, ua, lb, ub);
                if ((x == la && y == lb) || (x == ua && y == ub)) {
                    // Cannot happen; were it to, the box counts as changed
                    // as a whole instead of being split again for ever.
                    std::fill(m_changedA.begin() + la, m_changedA.begin() + ua, 1);
                    std::fill(m_changedB.begin() + lb, m_changedB.begin() + ub, 1);
                    continue;
                }
                todo.push_back({x, ua, y, ub});
                todo.push_back({la, x, lb, y});
            }
        }
    }

    struct TPoint {
        int x, y;
    };

    // A point on an optimal path through ([la, ua), [lb, ub)) that splits the
    // edits into halves. The box starts and ends with differing lines, so
    // the point always lies strictly between its corners.
    TPoint MiddleSnake(int la, int ua, int lb, int ub)
    {
        const int* A = m_a.data();
        const int* B = m_b.data();
        const int kd = la - lb, ku = ua - ub;
        const bool odd = ((ku - kd) & 1) != 0;
        int* F = m_forward.data() + (m_max - kd);
        int* R = m_reverse.data() + (m_max - ku);
        const int maxD = (ua - la + ub - lb) / 2 + 1;
        F[kd + 1] = la;
        R[ku - 1] = ua;
        for (int d = 0; d <= maxD; ++d) {
            for (int k = kd - d; k <= kd + d; k += 2) {
                int x;
                if (k == kd - d) {
                    x = F[k + 1];
                } else {
                    x = F[k - 1] + 1;
                    if (k < kd + d && F[k + 1] >= x)
                        x = F[k + 1];
                }
                int y = x - k;
                while (x < ua && y < ub && A[x] == B[y]) {
                    ++x;
                    ++y;
                }
                F[k] = x;
                if (odd && ku - d < k && k < ku + d && R[k] <= x)
                    return {x, x - k};
            }
            for (int k = ku - d; k <= ku + d; k += 2) {
                int x;
                if (k == ku + d) {
                    x = R[k - 1];
                } else {
                    x = R[k + 1] - 1;
                    if (k > ku - d && R[k - 1] < x)
                        x = R[k - 1];
                }
                int y = x - k;
                while (x > la && y > lb && A[x - 1] == B[y - 1]) {
                    --x;
                    --y;
                }
                R[k] = x;
                if (!odd && kd - d <= k && k <= kd + d && x <= F[k])
                    return {F[k], F[k] - k};
            }
        }
        // Not reached: the paths meet within maxD steps.
        return {la, lb};
    }

    QList<TDiffItem> Records() const
    {
        QList<TDiffItem> items;
        int i = 0, j = 0;
        while (i < m_na || j < m_nb) {
            if (i < m_na && j < m_nb && !m_modA[i] && !m_modB[j]) {
                ++i;
                ++j;
                continue;
            }
            const int si = i, sj = j;
            while (i < m_na && (j >= m_nb || m_modA[i]))
                ++i;
            while (j < m_nb && (i >= m_na || m_modB[j]))
                ++j;
            if (i > si || j > sj)
                items.append({i - si, j - sj, sj, si});
        }
        return items;
    }

    int m_na, m_nb, m_max = 0;
    // The lines that have an equal in the other text: their codes, their
    // numbers in the whole text, and whether the search found them changed.
    std::vector<int> m_a, m_b;
    std::vector<int> m_indexA, m_indexB;
    std::vector<char> m_changedA, m_changedB;
    // Every line of A and of B.
    std::vector<char> m_modA, m_modB;
    std::vector<int> m_forward, m_reverse;
};

} // namespace

TLineDiffer::TLineDiffer(const QStringList& a, const QStringList& b) : TLineDiffer(a, false, false, false, b) {}

TLineDiffer::TLineDiffer(const QStringList& a, bool ignoreCase, bool ignoreSpaces, bool trim, const QStringList& b)
    : TLineDiffer(Views(a), ignoreCase, ignoreSpaces, trim, Views(b))
{
}

TLineDiffer::TLineDiffer(const QList<QStringView>& a, bool ignoreCase, bool ignoreSpaces, bool trim,
                         const QList<QStringView>& b)
{
    m_items = TDiffRun(LineCodes<QStringView, QString>(a, b, ignoreCase, ignoreSpaces, trim), int(a.size())).Run();
}

TLineDiffer::TLineDiffer(const QList<QByteArrayView>& a, bool ignoreCase, bool ignoreSpaces, bool trim,
                         const QList<QByteArrayView>& b)
{
    m_items =
        TDiffRun(LineCodes<QByteArrayView, QByteArray>(a, b, ignoreCase, ignoreSpaces, trim), int(a.size())).Run();
}
