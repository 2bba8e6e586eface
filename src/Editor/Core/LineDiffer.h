#pragma once
// Line-by-line comparison of two texts: a shortest edit script found with the
// linear-space divide-and-conquer form of Myers' O(ND) difference algorithm,
// run on one integer code per line.

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// One change: DeletedA lines of A from StartA are replaced by InsertedB lines
// of B from StartB (0-based; either count may be 0).
struct TDiffItem {
    int DeletedA = 0;
    int InsertedB = 0;
    int StartB = 0;
    int StartA = 0;
    bool operator==(const TDiffItem&) const = default;
};

// The lines of text without their breaks (CR LF, LF or CR); a final break
// adds no empty line. The views point into text.
QList<QStringView> SplitTextLines(QStringView text);
QList<QByteArrayView> SplitTextLines(QByteArrayView text);

class TLineDiffer {
public:
    TLineDiffer(const QStringList& a, const QStringList& b);
    // trim drops leading and trailing characters up to code 32, ignoreSpaces
    // every blank and tab, ignoreCase compares in lower case.
    TLineDiffer(const QStringList& a, bool ignoreCase, bool ignoreSpaces, bool trim, const QStringList& b);
    // The lines as views (they need to live only during the call); as UTF-8
    // bytes or as text.
    TLineDiffer(const QList<QStringView>& a, bool ignoreCase, bool ignoreSpaces, bool trim,
                const QList<QStringView>& b);
    TLineDiffer(const QList<QByteArrayView>& a, bool ignoreCase, bool ignoreSpaces, bool trim,
                const QList<QByteArrayView>& b);

    // The changes in ascending order of position.
    const QList<TDiffItem>& Items() const { return m_items; }
    int Count() const { return int(m_items.size()); }
    const TDiffItem& operator[](int index) const { return m_items.at(index); }

private:
    QList<TDiffItem> m_items;
};
