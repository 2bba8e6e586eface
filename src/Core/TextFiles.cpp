/*
 * Turns a text file's raw bytes into editor text and back. Along the way it records the encoding,
 * the byte-order mark and the main line break in a TTextFileFormat, so EncodeText can reproduce
 * the bytes. DecodeText picks the encoding from a byte-order mark, or by trying strict UTF-8 and
 * falling back to a built-in Windows-1252 table. It then re-encodes the text to check the result.
 * SaveFileWithBackup writes through WriteFileAtomic, whose callback turns the old file into the
 * next numbered history backup, located through IIDEServices.
 */
#include "Core/TextFiles.h"
#include "Utils/Exceptions.h"
#include "Core/IDEServices.h"
#include "Utils/Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>

#include <unistd.h>

namespace {

// 0x80..0x9F of Windows-1252. The five undefined bytes map to the C1
// controls of the same value so that every byte survives a round trip.
const char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString DecodeCp1252(const char* data, qsizetype size)
{
    // One character per byte, so the string is sized once and filled in place. Bytes outside
    // 0x80..0x9F become the code point of the same value.
    QString result(size, Qt::Uninitialized);
    QChar* out = result.data();
    for (qsizetype i = 0; i < size; ++i) {
        const uchar b = uchar(data[i]);
        out[i] = (b >= 0x80 && b < 0xA0) ? QChar(Cp1252High[b - 0x80]) : QChar(b);
    }
    return result;
}

QByteArray EncodeCp1252(const QString& text)
{
    QByteArray result(text.size(), Qt::Uninitialized);
    char* out = result.data();
    const QChar* in = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = in[i].unicode();
        // ASCII and 0xA0..0xFF are written as the same byte value; only other characters are
        // looked up in the table.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out[i] = char(c);
            continue;
        }
        const char16_t* hit = std::find(std::begin(Cp1252High), std::end(Cp1252High), c);
        if (hit == std::end(Cp1252High)) {
            throw EConvertError(
                QStringLiteral("Das Zeichen \"%1\" (Zeile %2) kann in der Kodierung Windows-1252 der Datei "
                               "nicht gespeichert werden.")
                    .arg(in[i].isSurrogate() && i + 1 < text.size() ? text.mid(i, 2) : QString(in[i]))
                    .arg(text.left(i).count(QLatin1Char('\n')) + 1));
        }
        // The table index gives the byte: a character found at index 5 is written as 0x85.
        out[i] = char(0x80 + (hit - Cp1252High));
    }
    return result;
}

} // namespace

QString DetectLineBreak(const QString& text)
{
    qsizetype crlf = 0, lf = 0, cr = 0;
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A CR directly followed by LF counts once as CR LF, and the LF is skipped, so "a\r\nb"
        // gives crlf 1 and lf 0.
        if (p[i] == QLatin1Char('\r')) {
            if (i + 1 < n && p[i + 1] == QLatin1Char('\n')) {
                ++crlf;
                ++i;
            } else {
                ++cr;
            }
        } else if (p[i] == QLatin1Char('\n')) {
            ++lf;
        }
    }
    // CR LF wins any tie, and LF wins a tie with a lone CR. "a\nb\r\nc" gives "\r\n", empty text
    // gives "\r\n", and "a\nb\rc" gives "\n".
    if (lf > crlf && lf >= cr)
        return QStringLiteral("\n");
    if (cr > crlf && cr > lf)
        return QStringLiteral("\r");
    return QStringLiteral("\r\n");
}

QString DecodeText(const QByteArray& data, TTextFileFormat* format, bool* undecodable)
{
    TTextFileFormat f;
    QString text;
    // Without ConvertInitialBom a second mark right after the first would
    // silently vanish from the text.
    const QStringConverter::Flags flags = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
    bool clean = true;
    // The mark's bytes are sliced off before decoding, so the text never starts with the mark
    // itself.
    if (data.startsWith("\xEF\xBB\xBF")) {
        f.Encoding = TTextEncoding::Utf8;
        f.ByteOrderMark = true;
        // Invalid sequences after a mark still load (as replacement characters).
        QStringDecoder dec(QStringDecoder::Utf8, flags);
        text = dec.decode(QByteArrayView(data).sliced(3));
        clean = !dec.hasError();
    } else if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        const bool le = uchar(data.at(0)) == 0xFF;
        f.Encoding = le ? TTextEncoding::Utf16LE : TTextEncoding::Utf16BE;
        f.ByteOrderMark = true;
        QStringDecoder dec(le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE, flags);
        text = dec.decode(QByteArrayView(data).sliced(2));
        // The decoder reports neither an odd last byte nor lone surrogates
        // (the editor, holding UTF-8, would lose those).
        clean = !dec.hasError() && data.size() % 2 == 0 && QStringView(text).isValidUtf16();
    } else {
        QStringDecoder dec(QStringDecoder::Utf8, flags);
        text = dec.decode(data);
        // A single invalid UTF-8 sequence anywhere switches the whole file to Windows-1252, which
        // decodes every byte. The flag stays clean, and the re-encode comparison below decides.
        if (dec.hasError()) {
            f.Encoding = TTextEncoding::Windows1252;
            text = DecodeCp1252(data.constData(), data.size());
        } else {
            f.Encoding = TTextEncoding::Utf8;
        }
    }
    f.LineBreak = DetectLineBreak(text);
    if (format)
        *format = f;
    if (undecodable) {
        // Whatever the decoders miss: the next save must give the same bytes.
        *undecodable = !clean || EncodeText(text, f) != data;
    }
    return text;
}

QByteArray EncodeText(const QString& text, const TTextFileFormat& format)
{
    switch (format.Encoding) {
    case TTextEncoding::Windows1252:
        return EncodeCp1252(text);
    case TTextEncoding::Utf16LE:
    case TTextEncoding::Utf16BE: {
        QStringEncoder enc(format.Encoding == TTextEncoding::Utf16LE ? QStringEncoder::Utf16LE
                                                                       : QStringEncoder::Utf16BE,
                           QStringConverter::Flag::Stateless);
        QByteArray bytes = enc.encode(text);
        // UTF-16 without a mark is written as the encoder's plain output; DecodeText only yields
        // UTF-16 when a mark was present.
        if (format.ByteOrderMark)
            bytes.prepend(format.Encoding == TTextEncoding::Utf16LE ? "\xFF\xFE" : "\xFE\xFF", 2);
        return bytes;
    }
    case TTextEncoding::Utf8:
    default: {
        QByteArray bytes = text.toUtf8();
        if (format.ByteOrderMark)
            bytes.prepend("\xEF\xBB\xBF", 3);
        return bytes;
    }
    }
}

QString ReadTextFile(const QString& fileName, TTextFileFormat* format, bool* undecodable)
{
    const QByteArray data = ReadFileOrRaise(fileName, TextFileLimit);
    return DecodeText(data, format, undecodable);
}

// ---------------------------------------------------------------- backups

namespace {

class TBackupCollector : public IHistoryFileTarget {
public:
    QList<THistoryBackup> items;
    void AddHistoryFile(const QString& fileName, int number) override { items.append({fileName, number}); }
};

// Makes backup a second name of the old file (same inode, same time stamp);
// falls back to a copy that gets the old time stamp where links are not
// possible.
bool PreserveOldFile(const QString& fileName, const QString& backup)
{
    // link fails when the target name exists, so an old file of that name is removed first.
    QFile::remove(backup);
    // A symbolic link is not hard-linked but copied, so its backup holds the contents it points
    // to.
    if (!QFileInfo(fileName).isSymLink()
        && ::link(QFile::encodeName(fileName).constData(), QFile::encodeName(backup).constData()) == 0)
        return true;
    const QDateTime modified = QFileInfo(fileName).lastModified();
    if (!QFile::copy(fileName, backup))
        return false;
    QFile copy(backup);
    // Setting the time is best effort: a copy whose stamp cannot be set still counts as the
    // backup.
    if (copy.open(QIODevice::ReadWrite)) {
        copy.setFileTime(modified, QFileDevice::FileModificationTime);
        copy.close();
    }
    return true;
}

} // namespace

QList<THistoryBackup> ListHistoryBackups(IIDEServices* services, const QString& fileName)
{
    TBackupCollector c;
    services->EnumHistoryFiles(fileName, &c);
    // Sorted ascending by number, so first() is the lowest and last() the highest, which
    // SaveFileWithBackup relies on.
    std::sort(c.items.begin(), c.items.end(),
              [](const THistoryBackup& a, const THistoryBackup& b) { return a.Number < b.Number; });
    return c.items;
}

QString HistoryBackupName(IIDEServices* services, const QString& fileName, int number)
{
    return services->GetHistoryBase(fileName) + QStringLiteral(".~%1~").arg(number);
}

QString SaveFileWithBackup(const QString& fileName, const QByteArray& data, bool backups,
                           IIDEServices* services)
{
    const QString target = ToForwardSlashes(fileName);
    QString backup, dropped;
    // The backup is made only once the new contents are complete, and goes
    // again when they cannot take the file's name; the oldest goes only
    // when they have.
    const auto makeBackup = [&] {
        const QFileInfo old(target);
        if (!backups || !services || !old.exists() || !old.isFile())
            return;
        QList<THistoryBackup> list = ListHistoryBackups(services, target);
        // At most one backup goes per save. With a limit of 5 and backups 1 to 6, backup 1 is
        // marked to go and the new one is 7.
        if (list.size() > services->GetMaxHistoryBackups())
            dropped = list.first().FileName;
        // Numbers continue above the highest and never fill gaps; with no backups the first is 1.
        const int number = list.isEmpty() ? 1 : list.last().Number + 1;
        const QString name = HistoryBackupName(services, target, number);
        // A failed backup does not stop the save.
        if (QDir().mkpath(ExtractFileDir(name)) && PreserveOldFile(target, name))
            backup = name;
    };
    try {
        // makeBackup runs inside WriteFileAtomic and fills backup and dropped by reference; they
        // are read after it returns.
        WriteFileAtomic(target, data, makeBackup);
    } catch (const EOSError&) {
        // Only EOSError is handled here: a backup already made is deleted so a failed save leaves
        // no new history entry. Other exceptions pass through unchanged.
        if (!backup.isEmpty())
            QFile::remove(backup);
        throw;
    }
    if (!dropped.isEmpty())
        QFile::remove(dropped);
    return backup;
}
