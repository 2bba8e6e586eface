// The line differ: its records for hand-picked texts and options, and, on
// many random text pairs, that the records turn A into B with the fewest
// edits a plain longest-common-subsequence table allows.
#include "Editor/Core/LineDiffer.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// "a|b|c" is three lines; "" is no line at all.
QStringList Lines(const QString& text)
{
    // Splitting "" would give one empty line, so empty text is taken as no lines, while "||" is
    // three empty lines.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('|'));
}

// "-deleted+inserted@startA,startB" per record, separated by blanks.
QString Describe(const TLineDiffer& d)
{
    QStringList out;
    for (const TDiffItem& i : d.Items())
        out << QStringLiteral("-%1+%2@%3,%4").arg(i.DeletedA).arg(i.InsertedB).arg(i.StartA).arg(i.StartB);
    return out.join(QLatin1Char(' '));
}

// The records applied to a; empty with a failure message when they do not
// fit a and b (out of order, overlapping, or beyond the texts).
QStringList Apply(const QStringList& a, const QStringList& b, const TLineDiffer& d, QString* error)
{
    // i walks the lines of a and j the lines of b, both just past the last line handled.
    QStringList result;
    int i = 0, j = 0;
    for (const TDiffItem& item : d.Items()) {
        // Each record must start at or after the end of the previous one in both texts. The
        // unchanged stretch before it must be equally long in both texts, and its counts must be
        // non-negative, not both zero, and within the texts. Example: after "-1+1@1,1", i and j
        // are both 2, and "-0+1@4,4" passes because 4-2 equals 4-2.
        if (item.StartA < i || item.StartB < j || item.StartA - i != item.StartB - j
            || item.DeletedA < 0 || item.InsertedB < 0 || item.DeletedA + item.InsertedB == 0
            || item.StartA + item.DeletedA > a.size() || item.StartB + item.InsertedB > b.size()) {
            *error = QStringLiteral("record %1 does not fit").arg(Describe(d));
            return {};
        }
        while (i < item.StartA)
            result << a.at(i++);
        // Because the gaps are equal, StartB is j plus the lines just copied, so j moves to the
        // record's start in b.
        j = item.StartB;
        i += item.DeletedA;
        for (int k = 0; k < item.InsertedB; ++k)
            result << b.at(j++);
    }
    // Lines after the last record are the unchanged tail of a.
    while (i < a.size())
        result << a.at(i++);
    return result;
}

// Deleted plus inserted lines of a shortest edit script, from the classic
// quadratic table of longest common subsequences.
int ReferenceEdits(const QStringList& a, const QStringList& b)
{
    const int n = a.size(), m = b.size();
    // Only two rows are kept: row[j] is the longest common subsequence of the first i lines of a
    // and the first j lines of b, and prev holds the row for i-1.
    std::vector<int> row(m + 1, 0), prev(m + 1, 0);
    for (int i = 1; i <= n; ++i) {
        // The swap turns the finished row into prev. row[0] is reset, and every other entry of row
        // is overwritten in the loop below.
        std::swap(row, prev);
        row[0] = 0;
        for (int j = 1; j <= m; ++j)
            row[j] = a.at(i - 1) == b.at(j - 1) ? prev[j - 1] + 1 : std::max(prev[j], row[j - 1]);
    }
    // Lines outside the common subsequence are each deleted or inserted once. Example: a|b|c
    // against a|x|c has a common length of 2, so 3+3-2*2 gives 2 edits.
    return n + m - 2 * (n ? row[m] : 0);
}

// The differ on the lines as UTF-8, as the history page runs it.
TLineDiffer Utf8Differ(const QStringList& a, bool ignoreCase, bool ignoreSpaces, bool trim, const QStringList& b)
{
    // The views in va and vb point into these arrays, so the arrays are filled first and kept
    // until the differ has been built.
    QList<QByteArray> keepA, keepB;
    QList<QByteArrayView> va, vb;
    for (const QString& l : a)
        keepA << l.toUtf8();
    for (const QString& l : b)
        keepB << l.toUtf8();
    for (const QByteArray& l : keepA)
        va << l;
    for (const QByteArray& l : keepB)
        vb << l;
    // Argument order is A, then case, space and trim options, then B.
    return TLineDiffer(va, ignoreCase, ignoreSpaces, trim, vb);
}

int Edits(const TLineDiffer& d)
{
    int n = 0;
    for (const TDiffItem& i : d.Items())
        n += i.DeletedA + i.InsertedB;
    return n;
}

QStringList RandomText(QRandomGenerator& rng, int maxLines, int alphabet)
{
    QStringList t;
    // bounded(n) yields 0 to n-1, so a text has from 0 up to maxLines lines.
    const int n = int(rng.bounded(maxLines + 1));
    for (int i = 0; i < n; ++i)
        t << QString(QChar(u'a' + rng.bounded(alphabet)));
    return t;
}

} // namespace

class TestLineDiffer : public QObject {
    Q_OBJECT
private slots:
    void records_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("expected");
        QTest::newRow("changed middle line") << "a|b|c" << "a|x|c" << "-1+1@1,1";
        // A pure insertion deletes nothing and starts at the same line, 2, in both texts.
        QTest::newRow("line added at the end") << "a|b" << "a|b|c" << "-0+1@2,2";
        QTest::newRow("line removed at the start") << "a|b|c" << "b|c" << "-1+0@0,0";
        QTest::newRow("equal texts") << "a|b|c" << "a|b|c" << "";
        QTest::newRow("both empty") << "" << "" << "";
        QTest::newRow("A empty") << "" << "a|b" << "-0+2@0,0";
        QTest::newRow("B empty") << "a|b" << "" << "-2+0@0,0";
        QTest::newRow("nothing in common") << "a|b" << "x|y|z" << "-2+3@0,0";
        QTest::newRow("two separate changes") << "a|b|c|d|e" << "a|x|c|d|y|e" << "-1+1@1,1 -0+1@4,4";
        QTest::newRow("repeated lines") << "a|a|a" << "a|a" << "-1+0@2,2";
        QTest::newRow("case counts") << "int x;" << "INT X;" << "-1+1@0,0";
        QTest::newRow("blanks count") << "int x;" << "int  x;" << "-1+1@0,0";
        QTest::newRow("empty lines are lines") << "a||b" << "a|b" << "-1+0@1,1";
    }

    void records()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, expected);
        // The QString path and the UTF-8 path must give the same records.
        QCOMPARE(Describe(TLineDiffer(Lines(a), Lines(b))), expected);
        QCOMPARE(Describe(Utf8Differ(Lines(a), false, false, false, Lines(b))), expected);
    }

    void options_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<bool>("ignoreSpaces");
        QTest::addColumn<bool>("trim");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ignore case") << "Int X;|y" << "int x;|y" << true << false << false << "";
        // Ignoring spaces and trimming do not ignore case, so the change remains.
        QTest::newRow("case without option") << "Int X;" << "int x;" << false << true << true << "-1+1@0,0";
        QTest::newRow("ignore spaces inside") << "a = b;" << "a=\tb;" << false << true << false << "";
        QTest::newRow("spaces without option") << "a = b;" << "a=b;" << true << false << true << "-1+1@0,0";
        // Trimming removes blanks, tabs and CR at both ends of a line.
        QTest::newRow("trim both ends") << "  x;\t" << "x;\r" << false << false << true << "";
        QTest::newRow("trim keeps inner blanks") << " a b " << "ab" << false << false << true << "-1+1@0,0";
        // Ignoring spaces covers blanks and tabs inside a line, but a CR inside the line still
        // counts.
        QTest::newRow("ignore spaces keeps other controls") << "a\rb" << "ab" << false << true << false
                                                            << "-1+1@0,0";
        QTest::newRow("all options") << "  A\tB  |c" << "ab|c" << true << true << true << "";
        // Case folding also covers non-ASCII letters, in the UTF-8 path too.
        QTest::newRow("ignore case umlauts") << "ÄÖÜ" << "äöü" << true << false << false << "";
        // Neither trimming nor ignoring spaces removes a non-breaking space.
        QTest::newRow("trim keeps non-breaking space") << "\u00A0x" << "x" << false << true << true << "-1+1@0,0";
    }

    void options()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, ignoreCase);
        QFETCH(bool, ignoreSpaces);
        QFETCH(bool, trim);
        QFETCH(QString, expected);
        QCOMPARE(Describe(TLineDiffer(Lines(a), ignoreCase, ignoreSpaces, trim, Lines(b))), expected);
        QCOMPARE(Describe(Utf8Differ(Lines(a), ignoreCase, ignoreSpaces, trim, Lines(b))), expected);
    }

    void splitTextLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("final break adds no line") << "a\r\nb\r\n" << QStringList{"a", "b"};
        QTest::newRow("no final break") << "a\nb" << QStringList{"a", "b"};
        QTest::newRow("lone CR and LF") << "a\rb\nc" << QStringList{"a", "b", "c"};
        // LF followed by CR is not a CRLF pair, so it gives two breaks with an empty line between
        // them.
        QTest::newRow("LF CR is two breaks") << "a\n\rb" << QStringList{"a", "", "b"};
        // A text that is only a break holds one empty line.
        QTest::newRow("only a break") << "\r\n" << QStringList{""};
        QTest::newRow("empty lines kept") << "\n\nx" << QStringList{"", "", "x"};
        // Other control characters and '|' stay inside the line.
        QTest::newRow("other controls are no breaks") << "a\x0b\x0c\x0e|b" << QStringList{"a\x0b\x0c\x0e|b"};
    }

    void splitTextLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QStringList got;
        for (QStringView v : SplitTextLines(QStringView(text)))
            got << v.toString();
        QCOMPARE(got, lines);
        // The UTF-8 bytes are held in a named array so the views returned by SplitTextLines point
        // into live data.
        const QByteArray utf8 = text.toUtf8();
        got.clear();
        for (QByteArrayView v : SplitTextLines(QByteArrayView(utf8)))
            got << QString::fromUtf8(v);
        QCOMPARE(got, lines);
    }

    // Small alphabets give many equal lines, which is where the middle snake
    // and the record walk go wrong if they do.
    void randomPairs_data()
    {
        QTest::addColumn<int>("pairs");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("alphabet");
        QTest::newRow("tiny, two letters") << 20000 << 6 << 2;
        QTest::newRow("small, three letters") << 20000 << 12 << 3;
        QTest::newRow("medium, six letters") << 3000 << 40 << 6;
        QTest::newRow("long, many letters") << 200 << 300 << 26;
    }

    void randomPairs()
    {
        QFETCH(int, pairs);
        QFETCH(int, maxLines);
        QFETCH(int, alphabet);
        // The seed depends on maxLines, so each row gets its own sequence, and a failure repeats
        // on the next run.
        QRandomGenerator rng(4711u + quint32(maxLines));
        for (int n = 0; n < pairs; ++n) {
            const QStringList a = RandomText(rng, maxLines, alphabet);
            QStringList b = RandomText(rng, maxLines, alphabet);
            // Independent random texts rarely share long stretches. Every third b is therefore a
            // copy of a with 0 to 3 lines replaced, and a replacement may even keep the same
            // letter.
            if (n % 3 == 0) {
                // Mostly equal texts: a few lines of a changed.
                b = a;
                for (int k = int(rng.bounded(4)); k > 0 && !b.isEmpty(); --k)
                    b[int(rng.bounded(int(b.size())))] = QString(QChar(u'a' + rng.bounded(alphabet)));
            }
            const TLineDiffer d(a, b);
            QString error;
            const QStringList applied = Apply(a, b, d, &error);
            // Each line is one letter, so joining with nothing gives a short label such as "abba
            // -> aab".
            const QString pair = a.join(QString()) + QStringLiteral(" -> ") + b.join(QString());
            if (!error.isEmpty())
                QFAIL(qPrintable(pair + QStringLiteral(": ") + error));
            if (applied != b)
                QFAIL(qPrintable(pair + QStringLiteral(": records give ") + applied.join(QString())));
            // The edit count must equal n + m minus twice the common length, that is, it must be
            // the fewest possible.
            if (Edits(d) != ReferenceEdits(a, b))
                QFAIL(qPrintable(pair + QStringLiteral(": %1 edits, the shortest has %2")
                                            .arg(Edits(d)).arg(ReferenceEdits(a, b))));
            if (Describe(Utf8Differ(a, false, false, false, b)) != Describe(d))
                QFAIL(qPrintable(pair + QStringLiteral(": the differ on UTF-8 finds other records")));
            // Adjacent records would be one change cut in two.
            for (int k = 1; k < d.Count(); ++k)
                QVERIFY2(d[k].StartA > d[k - 1].StartA + d[k - 1].DeletedA, qPrintable(pair));
        }
    }

    // Long texts with changes far apart: the halves of the search are kept
    // apart correctly over many levels.
    void longTextsWithScatteredChanges()
    {
        // A fixed seed puts the changed lines at the same places on every run.
        QRandomGenerator rng(99);
        QStringList a, b;
        // 20000 lines built from only 500 different texts, each appearing 40 times.
        for (int i = 0; i < 20000; ++i)
            a << QStringLiteral("line %1").arg(i % 500);
        b = a;
        // One insertion and one removal give the 2 edits that expected starts with.
        b.insert(5000, QStringLiteral("new"));
        b.removeAt(12000);
        int expected = 2;
        for (int i = 37; i < b.size(); i += 97 + int(rng.bounded(50))) {
            if (b.at(i) == QLatin1String("new"))
                continue;
            b[i] = QStringLiteral("changed %1").arg(i);
            expected += 2;
        }
        const TLineDiffer d(a, b);
        QString error;
        // Apply returns an empty list when the records do not fit, and that differs from b, so
        // error needs no check of its own.
        QCOMPARE(Apply(a, b, d, &error), b);
        QCOMPARE(Edits(d), expected);
    }
};

QTEST_GUILESS_MAIN(TestLineDiffer)
#include "tst_linediffer.moc"
