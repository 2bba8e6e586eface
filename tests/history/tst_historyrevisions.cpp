// What the history page shows, without widgets: revisions read as the
// editor reads files, two revisions merged into one marked text, and the
// steps from one difference to the next.
#include "Editor/Core/HistoryRevisions.h"
#include "Utils/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The merged text as "line" for unchanged, "-line" for removed and
// "+line" for added lines, separated by "|".
QString Describe(const TMergedRevisions& m)
{
    const QList<QByteArray> lines = m.Text.split('\n');
    // An empty QByteArray still splits into one empty part, so without this check an empty result
    // would be reported as "<0 marks for 1 lines>" instead of the empty string the rows expect.
    if (m.Text.isEmpty() && m.Marks.empty())
        return QString();
    // Text split on '\n' gives one part more than it has breaks, so "a\nb" needs exactly two
    // marks. A count mismatch yields a string no row expects, so the comparison fails with both
    // counts shown instead of indexing past Marks.
    if (qsizetype(m.Marks.size()) != lines.size())
        return QStringLiteral("<%1 marks for %2 lines>").arg(m.Marks.size()).arg(lines.size());
    QStringList out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const signed char mark = m.Marks[i];
        // Marks other than hmLeft and hmRight get no prefix, so any other value reads as an
        // unchanged line.
        out << (mark == hmLeft ? QStringLiteral("-") : mark == hmRight ? QStringLiteral("+") : QString())
                   + QString::fromUtf8(lines.at(i));
    }
    return out.join(QLatin1Char('|'));
}

// "..--+.+" : '.' unchanged, '-' removed, '+' added.
std::vector<signed char> Marks(const QString& pattern)
{
    std::vector<signed char> marks;
    // One mark per character; any character but '-' or '+' becomes hmSame, so the '.' in the
    // patterns is only a convention.
    for (QChar c : pattern)
        marks.push_back(c == QLatin1Char('-') ? hmLeft : c == QLatin1Char('+') ? hmRight : hmSame);
    return marks;
}

} // namespace

class TestHistoryRevisions : public QObject {
    Q_OBJECT
private slots:
    // Every test in this class runs with the settings folder variable pointing at m_settings, a
    // temporary directory that lives as long as the test object.
    void initTestCase() { qputenv("VELTORA_SETTINGS_DIR", m_settings.path().toUtf8()); }

    void merge_data()
    {
        QTest::addColumn<QByteArray>("left");
        QTest::addColumn<QByteArray>("right");
        QTest::addColumn<QString>("expected");
        // The changed line comes out as the removed line first, then the added one, and the CRLF
        // breaks do not appear in the marked text.
        QTest::newRow("changed line: removed, then added") << QByteArray("a\r\nb\r\nc\r\n")
                                                            << QByteArray("a\r\nx\r\nc\r\n") << "a|-b|+x|c";
        QTest::newRow("empty left: all added") << QByteArray() << QByteArray("a\nb\n") << "+a|+b";
        QTest::newRow("empty right: all removed") << QByteArray("a\nb") << QByteArray() << "-a|-b";
        QTest::newRow("equal") << QByteArray("a\nb\n") << QByteArray("a\nb\n") << "a|b";
        // Both sides split into the lines a and b, so a different break style or a missing final
        // break gives no difference at all.
        QTest::newRow("line breaks do not count") << QByteArray("a\r\nb\r\n") << QByteArray("a\nb") << "a|b";
        // The only common line is m: x is removed before it, and after it y is removed and z
        // added, removed lines again listed before added ones.
        QTest::newRow("changes at both ends") << QByteArray("x\nm\ny") << QByteArray("m\nz") << "-x|m|-y|+z";
        QTest::newRow("added in the middle") << QByteArray("a\nc") << QByteArray("a\nb\nc") << "a|+b|c";
        QTest::newRow("blank and case changes count") << QByteArray("int x;") << QByteArray("int  X;")
                                                      << "-int x;|+int  X;";
        // Three lines a, "", "", b against a, "", b: one empty line is removed, shown as a bare
        // "-" between the kept empty line and b.
        QTest::newRow("empty lines are lines") << QByteArray("a\n\n\nb") << QByteArray("a\n\nb") << "a||-|b";
        QTest::newRow("UTF-8 kept") << QByteArray("Größe\n") << QByteArray("Größe\nMaß\n") << "Größe|+Maß";
    }

    void merge()
    {
        QFETCH(QByteArray, left);
        QFETCH(QByteArray, right);
        QFETCH(QString, expected);
        QCOMPARE(Describe(MergeRevisions(left, right)), expected);
    }

    void single()
    {
        // Every line of the single revision is unchanged; the CRLF breaks and the final break are
        // dropped as in a merge, while the empty middle line stays.
        QCOMPARE(Describe(SingleRevision("a\r\n\r\nb\r\n")), QStringLiteral("a||b"));
        QCOMPARE(Describe(SingleRevision(QByteArrayView())), QString());
    }

    void findDifference_data()
    {
        QTest::addColumn<QString>("marks");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("expected");
        QTest::newRow("next from the start") << "..--+..+." << 0 << 1 << 2;
        QTest::newRow("next from inside a block") << "..--+..+." << 3 << 1 << 7;
        QTest::newRow("previous goes to a block's first line") << "..--+..+." << 7 << -1 << 2;
        // Going back from inside the block at 2 does not return that block's own start, and no
        // block lies before it, so the result is -1.
        QTest::newRow("previous from inside a block") << "..--+..+." << 4 << -1 << -1;
        QTest::newRow("no next after the last block") << "..--+..+." << 7 << 1 << -1;
        QTest::newRow("block at line 0, previous stays inside") << "--..+" << 4 << -1 << 0;
        QTest::newRow("block at line 0, previous from it") << "--..+" << 1 << -1 << -1;
        QTest::newRow("block at the last line") << "..+" << 0 << 1 << 2;
        QTest::newRow("from the last line onwards") << "+..+" << 3 << 1 << -1;
        QTest::newRow("caret past the text counts as its last line") << "+.." << 10 << -1 << 0;
        QTest::newRow("no marks") << "...." << 1 << 1 << -1;
        QTest::newRow("no lines") << "" << 0 << 1 << -1;
    }

    void findDifference()
    {
        QFETCH(QString, marks);
        QFETCH(int, line);
        QFETCH(int, direction);
        QFETCH(int, expected);
        // -1 means there is no further difference in that direction.
        QCOMPARE(FindDifference(Marks(marks), line, direction), expected);
    }

    void revisionText_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("UTF-8 as it is") << QByteArray("Grüße\r\n") << QByteArray("Grüße\r\n");
        // The three leading bytes are a UTF-8 byte order mark; they are removed and the rest is
        // returned unchanged.
        QTest::newRow("UTF-8 mark goes") << QByteArray("\xEF\xBB\xBFx\n") << QByteArray("x\n");
        // The mark picks little-endian UTF-16. The result comes back as UTF-8 without the mark, as
        // for every other input here.
        QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFEx\0\xE4\0", 6) << QByteArray("xä");
        QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF\0x\0\xE4", 6) << QByteArray("xä");
        // These bytes are not valid UTF-8, so they are read as Windows-1252 and returned as UTF-8.
        QTest::newRow("Windows-1252") << QByteArray("Ma\xDF \x80") << QByteArray("Maß €");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }

    void revisionText()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, expected);
        // The path shows up only in error messages, as binaryRevisions checks.
        QCOMPARE(RevisionText(data, QStringLiteral("/p/robot.c")), expected);
    }

    void binaryRevisions_data()
    {
        QTest::addColumn<QByteArray>("data");
        // The explicit length keeps the NUL byte and the two bytes after it in the data.
        QTest::newRow("NUL byte") << QByteArray("int x;\0\x01\x02", 9);
        // Without a byte order mark these bytes are not taken as UTF-16, so the zero bytes make
        // the revision binary.
        QTest::newRow("UTF-16 without a mark") << QByteArray("x\0y\0", 4);
        // Even after decoding as UTF-16, a zero character remains, and that still counts as
        // binary.
        QTest::newRow("NUL in UTF-16 with a mark") << QByteArray("\xFF\xFEx\0\0\0", 6);
    }

    void binaryRevisions()
    {
        QFETCH(QByteArray, data);
        try {
            RevisionText(data, QStringLiteral("/p/.history/robot.c.~2~"));
            QFAIL("no error");
        } catch (const EFileFormatError& e) {
            // The message names the path exactly as it was passed in.
            QCOMPARE(e.Message(),
                     QStringLiteral("Die Datei \"/p/.history/robot.c.~2~\" enthält Binärdaten und ist keine Textdatei."));
        }
    }

    void missingRevision()
    {
        QTemporaryDir dir;
        // The folder exists but the file does not, so reading must throw EOSError rather than
        // return empty text.
        const QString name = QDir(dir.path()).absolutePath() + QStringLiteral("/gone.c.~1~");
        try {
            ReadRevisionText(name);
            QFAIL("no error");
        } catch (const EOSError& e) {
            // Only part of the message is checked; qPrintable shows the whole message when the
            // check fails.
            QVERIFY2(e.Message().contains(QStringLiteral("kann nicht gelesen werden")), qPrintable(e.Message()));
        }
    }

private:
    QTemporaryDir m_settings;
};

QTEST_GUILESS_MAIN(TestHistoryRevisions)
#include "tst_historyrevisions.moc"
