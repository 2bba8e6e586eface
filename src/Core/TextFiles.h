#pragma once
// Reading and writing source text files, and the numbered history backups
// a save leaves behind. A file is written back the way it was read: same
// encoding, same byte-order mark; the line breaks are part of the text.

#include <QByteArray>
#include <QList>
#include <QString>

class IIDEServices;

enum class TTextEncoding { Utf8, Utf16LE, Utf16BE, Windows1252 };

struct TTextFileFormat {
    TTextEncoding Encoding = TTextEncoding::Utf8;
    bool ByteOrderMark = false;
    // The line break the file uses most ("\r\n", "\n" or "\r"); new lines get it.
    QString LineBreak = QStringLiteral("\r\n");

    bool operator==(const TTextFileFormat&) const = default;
};

// Decodes a file's bytes. A byte-order mark selects UTF-8 or UTF-16; without
// one, valid UTF-8 is UTF-8 and anything else Windows-1252. The text keeps
// its line breaks as they are; format receives what was found. undecodable
// (if given) tells whether some bytes did not decode cleanly (invalid
// sequences after a UTF-8 mark, an odd last UTF-16 byte, lone surrogates):
// writing the text back would then replace them.
QString DecodeText(const QByteArray& data, TTextFileFormat* format, bool* undecodable = nullptr);

// The bytes of text in format (with its byte-order mark). Raises EConvertError
// when a character cannot be written in Windows-1252.
QByteArray EncodeText(const QString& text, const TTextFileFormat& format);

// The line break used most in text; CR LF when there is none.
QString DetectLineBreak(const QString& text);

// Reads a text file; raises EOSError when it cannot be read.
QString ReadTextFile(const QString& fileName, TTextFileFormat* format, bool* undecodable = nullptr);

// Numbered backups in the hidden ".history" folder beside a file.
struct THistoryBackup {
    QString FileName;
    int Number = 0;
};
QList<THistoryBackup> ListHistoryBackups(IIDEServices* services, const QString& fileName);
QString HistoryBackupName(IIDEServices* services, const QString& fileName, int number);

// Saves data as fileName. When backups is set and the file exists, the old
// file first becomes the next numbered backup (the lowest is dropped while
// more than the limit exist); the backup keeps the old file's time stamp.
// At no moment is fileName missing or half-written: the new contents are
// complete in a temporary file before anything else changes. Raises EOSError
// when the new contents cannot be written; the old file is then untouched.
// Answers the backup written ("" when none).
QString SaveFileWithBackup(const QString& fileName, const QByteArray& data, bool backups,
                           IIDEServices* services);
