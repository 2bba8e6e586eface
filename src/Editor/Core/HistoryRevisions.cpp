/*
 * Turns file bytes into UTF-8 revision text and merges two revisions line by line into one text
 * whose lines each carry a mark: hmSame, hmLeft for a line only in the left text, hmRight for a
 * line only in the right. MergeRevisions first sums the exact bytes and lines of the result from
 * the diff, then TMergeBuilder writes into a buffer of that size, and Take asserts that it was
 * filled exactly. FindDifference walks the marks to the next or previous block of differing lines.
 */
#include "Editor/Core/HistoryRevisions.h"
#include "Editor/Core/LineDiffer.h"
#include "Core/TextFiles.h"
#include "Utils/Exceptions.h"
#include "Utils/Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <cstring>

QByteArray RevisionText(const QByteArray& data, const QString& fileName)
{
    // A UTF-8, UTF-16LE or UTF-16BE byte order mark sends the data through DecodeText even when
    // the bytes pass the UTF-8 check.
    const bool mark = data.startsWith("\xEF\xBB\xBF") || data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF");
    // Plain UTF-8 is what the editor holds already.
    QByteArray text = !mark && QByteArrayView(data).isValidUtf8() ? data : DecodeText(data, nullptr).toUtf8();
    // A NUL byte left after conversion is taken as binary data, and the file is refused.
    if (text.contains('\0'))
        throw EFileFormatError(QCoreApplication::translate("HistoryRevisions",
                                                           "Die Datei \"%1\" enthält Binärdaten und ist keine "
                                                           "Textdatei.")
                                   .arg(QDir::toNativeSeparators(fileName)));
    return text;
}

QByteArray ReadRevisionText(const QString& fileName)
{
    return RevisionText(ReadFileOrRaise(fileName, TextFileLimit), fileName);
}

namespace {

// Writes the merged text into place: its size is known before the first line.
class TMergeBuilder {
public:
    TMergeBuilder(qsizetype bytes, std::size_t lines)
    {
        // qMax turns the -1 of an empty line list into a size of 0.
        m_result.Text.resize(qMax<qsizetype>(0, bytes));
        m_out = m_result.Text.data();
        m_result.Marks.reserve(lines);
    }
    void Add(QByteArrayView line, signed char mark)
    {
        // A break goes before every line but the first, so n lines need n-1 breaks; that is why
        // callers pass the joined size minus one, for example "ab" and "c" give 5-1=4 bytes,
        // "ab\nc".
        if (!m_result.Marks.empty())
            *m_out++ = '\n';
        // Relies on the size given to the constructor; the lines added must together fit exactly.
        std::memcpy(m_out, line.data(), line.size());
        m_out += line.size();
        m_result.Marks.push_back(mark);
    }
    TMergedRevisions Take()
    {
        Q_ASSERT(m_out == m_result.Text.constData() + m_result.Text.size());
        return std::move(m_result);
    }

private:
    TMergedRevisions m_result;
    char* m_out;
};

// The bytes of lines joined by single line breaks.
qsizetype JoinedSize(const QList<QByteArrayView>& lines, int from, int count)
{
    qsizetype size = 0;
    for (int k = from; k < from + count; ++k)
        size += lines.at(k).size() + 1;
    return size;
}

} // namespace

TMergedRevisions MergeRevisions(QByteArrayView left, QByteArrayView right)
{
    const QList<QByteArrayView> a = SplitTextLines(left), b = SplitTextLines(right);
    const TLineDiffer differ(a, false, false, false, b);
    // Every line of the right text appears once in the result, as same or right, and the deleted
    // left lines are added to it.
    qsizetype bytes = JoinedSize(b, 0, int(b.size()));
    std::size_t lines = b.size();
    for (const TDiffItem& item : differ.Items()) {
        lines += item.DeletedA;
        bytes += JoinedSize(a, item.StartA, item.DeletedA);
    }
    TMergeBuilder out(bytes - 1, lines);
    int i = 0;
    for (const TDiffItem& item : differ.Items()) {
        for (; i < item.StartB; ++i)
            out.Add(b.at(i), hmSame);
        // Within one change the left lines come before the right lines.
        for (int k = 0; k < item.DeletedA; ++k)
            out.Add(a.at(item.StartA + k), hmLeft);
        for (int k = 0; k < item.InsertedB; ++k)
            out.Add(b.at(item.StartB + k), hmRight);
        // Skips the inserted lines already written, so the loop before the next change resumes
        // after them.
        i = item.StartB + item.InsertedB;
    }
    for (; i < b.size(); ++i)
        out.Add(b.at(i), hmSame);
    return out.Take();
}

TMergedRevisions SingleRevision(QByteArrayView text)
{
    const QList<QByteArrayView> lines = SplitTextLines(text);
    TMergeBuilder out(JoinedSize(lines, 0, int(lines.size())) - 1, lines.size());
    for (QByteArrayView line : lines)
        out.Add(line, hmSame);
    return out.Take();
}

int FindDifference(const std::vector<signed char>& marks, int line, int direction)
{
    const int n = int(marks.size());
    if (n == 0 || (direction != 1 && direction != -1))
        return -1;
    int y = qBound(0, line, n - 1);
    // First steps out of the block the line is in, so the same block is not found again; the next
    // loop then skips unchanged lines.
    while (y >= 0 && y < n && marks[y] != hmSame)
        y += direction;
    while (y >= 0 && y < n && marks[y] == hmSame)
        y += direction;
    // Nothing differs in that direction.
    if (y < 0 || y >= n)
        return -1;
    while (y > 0 && marks[y - 1] != hmSame)
        --y;
    return y;
}
