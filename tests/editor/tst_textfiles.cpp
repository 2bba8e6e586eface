// Text-file encodings, the history backups of a save and the editor option formats.
#include "Core/BaseClasses.h"
#include "Core/EditorOptions.h"
#include "Utils/Exceptions.h"
#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Core/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Checks how text bytes are decoded and encoded back, how a save keeps numbered backups in a
// hidden history folder, and how color, font style and tab-stop option texts are read and written.
// Each data function fills a table whose rows the test of the same name fetches column by column.
// One temporary settings folder, option set and services object are made in initTestCase and
// shared by the save and history calls. Save failures run in a child process, and its three-line
// report is compared here.
Q_DECLARE_METATYPE(TTextEncoding)

namespace {
// A file that cannot be opened reads as empty, so a missing file compares equal to an empty
// QByteArray.
QByteArray ReadAll(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void WriteAll(const QString& name, const QByteArray& data)
{
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}
// The file is opened read-write because setFileTime needs an open device, not just a path.
void SetAge(const QString& name, const QDateTime& t)
{
    QFile f(name);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(t, QFileDevice::FileModificationTime));
}
} // namespace

class TestTextFiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The variable is set before the services object is built, so it points at the temporary
        // folder whenever that object is constructed.
        qputenv("VELTORA_SETTINGS_DIR", QDir(m_settings.path()).absolutePath().toUtf8());
        m_services = std::make_unique<TIDEServices>(m_settings.path(), &m_options, m_settings.path());
    }

    void decode_data()
    {
        // The lineBreak column is the break a file is taken to use, and text without any break
        // gets "\r\n".
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<TTextEncoding>("encoding");
        QTest::addColumn<bool>("bom");
        QTest::addColumn<QString>("lineBreak");
        QTest::newRow("utf8 bom") << QByteArray("\xEF\xBB\xBFgr\xC3\xBC\xC3\x9F\r\nx\r\n")
                                  << QStringLiteral("grüß\r\nx\r\n") << TTextEncoding::Utf8 << true << "\r\n";
        QTest::newRow("utf8 plain lf") << QByteArray("a\xC3\xA4\nb\n") << QStringLiteral("aä\nb\n")
                                       << TTextEncoding::Utf8 << false << "\n";
        QTest::newRow("cp1252") << QByteArray("\x80 \xE4\xF6\xFC\r\n") << QStringLiteral("€ äöü\r\n")
                                << TTextEncoding::Windows1252 << false << "\r\n";
        // Bytes with no cp1252 character come back as the same-numbered control code points, so
        // they survive a write back unchanged.
        QTest::newRow("cp1252 undefined bytes") << QByteArray("\x81\x8D\x8F\x90\x9D")
                                                << QStringLiteral("\u0081\u008D\u008F\u0090\u009D")
                                                << TTextEncoding::Windows1252 << false << "\r\n";
        // The length is passed explicitly because the bytes hold NULs, and the char-pointer
        // constructor alone would stop at the first one.
        QTest::newRow("utf16le") << QByteArray("\xFF\xFE" "a\0\r\0\n\0", 8) << QStringLiteral("a\r\n")
                                 << TTextEncoding::Utf16LE << true << "\r\n";
        QTest::newRow("utf16be") << QByteArray("\xFE\xFF\0a\0\r", 6) << QStringLiteral("a\r")
                                 << TTextEncoding::Utf16BE << true << "\r";
        // A zero-width no-break space after the mark is text, not a second mark.
        QTest::newRow("utf16le, U+FEFF first") << QByteArray("\xFF\xFE\xFF\xFE" "a\0", 6) << QStringLiteral("\uFEFFa")
                                               << TTextEncoding::Utf16LE << true << "\r\n";
        QTest::newRow("utf16be, U+FEFF first") << QByteArray("\xFE\xFF\xFE\xFF\0a", 6) << QStringLiteral("\uFEFFa")
                                               << TTextEncoding::Utf16BE << true << "\r\n";
        QTest::newRow("utf8 bom, U+FEFF first") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "a")
                                                << QStringLiteral("\uFEFFa") << TTextEncoding::Utf8 << true << "\r\n";
        // Two LF against one CRLF makes "\n" the chosen break, while the text itself keeps every
        // break as read.
        QTest::newRow("mixed breaks, lf most") << QByteArray("a\nb\nc\r\nd") << QStringLiteral("a\nb\nc\r\nd")
                                               << TTextEncoding::Utf8 << false << "\n";
        // Empty input still reports a full format: UTF-8, no mark, CRLF.
        QTest::newRow("empty") << QByteArray() << QString() << TTextEncoding::Utf8 << false << "\r\n";
        // The NUL is decoded as an ordinary character, so the text is three characters long.
        QTest::newRow("nul byte kept") << QByteArray("a\0b", 3) << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"))
                                       << TTextEncoding::Utf8 << false << "\r\n";
    }

    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(TTextEncoding, encoding);
        QFETCH(bool, bom);
        QFETCH(QString, lineBreak);
        TTextFileFormat f;
        // DecodeText fills f as a side effect, and the next checks read it back.
        QCOMPARE(DecodeText(bytes, &f), text);
        QCOMPARE(f.Encoding, encoding);
        QCOMPARE(f.ByteOrderMark, bom);
        QCOMPARE(f.LineBreak, lineBreak);
        // Writing back what was read gives the same bytes.
        QCOMPARE(EncodeText(text, f), bytes);
    }

    void cp1252RejectsForeignCharacters()
    {
        TTextFileFormat f;
        f.Encoding = TTextEncoding::Windows1252;
        // The euro sign maps to byte 0x80 and the rest stays ASCII.
        QCOMPARE(EncodeText(QStringLiteral("ok €"), f), QByteArray("ok \x80"));
        try {
            EncodeText(QStringLiteral("a\nb\u4E2D"), f);
            QFAIL("no error");
        } catch (const EConvertError& e) {
            QVERIFY(e.Message().contains(QStringLiteral("Zeile 2")));
        }
    }

    void firstSaveCreatesHiddenHistory()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("robot.c"));
        WriteAll(name, "old\r\n");
        // Three days back plus an odd number of milliseconds gives the old file a time that the
        // backup can only match if it copies the time across.
        const QDateTime old = QDateTime::currentDateTime().addDays(-3).addMSecs(-123);
        SetAge(name, old);
        // The returned path is the backup just made, inside ".history" next to the file and
        // numbered from 1.
        const QString backup = SaveFileWithBackup(name, "new\r\n", true, m_services.get());
        QCOMPARE(backup, dir.filePath(QStringLiteral(".history/robot.c.~1~")));
        QCOMPARE(ReadAll(name), QByteArray("new\r\n"));
        QCOMPARE(ReadAll(backup), QByteArray("old\r\n"));
        // Only whole seconds are compared, which lets the check pass on file systems with coarser
        // time stamps.
        QCOMPARE(QFileInfo(backup).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
        // The new file gets the current time, so the two times must differ.
        QVERIFY(QFileInfo(backup).lastModified() != QFileInfo(name).lastModified());
        // A second save numbers on.
        QCOMPARE(SaveFileWithBackup(name, "newer", true, m_services.get()),
                 dir.filePath(QStringLiteral(".history/robot.c.~2~")));
        QCOMPARE(ReadAll(dir.filePath(QStringLiteral(".history/robot.c.~2~"))), QByteArray("new\r\n"));
    }

    void noBackup_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("backups");
        // Either a file that did not exist or backups turned off means no backup, an empty return
        // and no history folder.
        QTest::newRow("new file") << false << true;
        QTest::newRow("backups off") << true << false;
    }

    void noBackup()
    {
        QFETCH(bool, exists);
        QFETCH(bool, backups);
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("a.nqc"));
        if (exists)
            WriteAll(name, "x");
        QCOMPARE(SaveFileWithBackup(name, "y", backups, m_services.get()), QString());
        QCOMPARE(ReadAll(name), QByteArray("y"));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral(".history"))));
    }

    void rotationDropsOnlyTheLowest()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("robot.c"));
        WriteAll(name, "current");
        QDir().mkpath(dir.filePath(QStringLiteral(".history")));
        // Sixteen backups numbered 3 to 18 are present before the save.
        for (int n = 3; n <= 18; ++n)
            WriteAll(dir.filePath(QStringLiteral(".history/robot.c.~%1~").arg(n)), QByteArray::number(n));
        // A name whose number is not a number is left alone and not counted in the list below.
        WriteAll(dir.filePath(QStringLiteral(".history/robot.c.~x~")), "ignored");
        SaveFileWithBackup(name, "next", true, m_services.get());
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral(".history/robot.c.~3~"))));
        // The save adds 19 with the old contents and removes 3, the lowest, leaving 4 to 19:
        // sixteen entries.
        QCOMPARE(ReadAll(dir.filePath(QStringLiteral(".history/robot.c.~19~"))), QByteArray("current"));
        const QList<THistoryBackup> list = ListHistoryBackups(m_services.get(), name);
        QCOMPARE(list.size(), 16);
        QCOMPARE(list.first().Number, 4);
        // With 16 now present (more than 15) the next save drops 4 again.
        SaveFileWithBackup(name, "again", true, m_services.get());
        QCOMPARE(ListHistoryBackups(m_services.get(), name).first().Number, 5);
    }

    void undecodableBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("undecodable");
        // The UTF-8 mark makes the file UTF-8, so the invalid bytes are flagged instead of falling
        // back to cp1252.
        QTest::newRow("utf8 mark, invalid bytes") << QByteArray("\xEF\xBB\xBF" "a\xFF\xC3z") << true;
        // Five bytes leave half a UTF-16 unit at the end.
        QTest::newRow("utf16le odd last byte") << QByteArray("\xFF\xFE" "a\0b", 5) << true;
        QTest::newRow("utf16be lone surrogate") << QByteArray("\xFE\xFF\xD8\x00\x00" "a", 6) << true;
        // A low surrogate comes before the high one, so the pair is not valid.
        QTest::newRow("utf16le reversed pair") << QByteArray("\xFF\xFE\x00\xDC\x00\xD8", 6) << true;
        // Clean files, also odd ones, come back byte for byte.
        QTest::newRow("utf8 mark twice") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx") << false;
        QTest::newRow("utf16le mark twice") << QByteArray("\xFF\xFE\xFF\xFE" "a\0", 6) << false;
        QTest::newRow("utf16le surrogate pair") << QByteArray("\xFF\xFE\x3D\xD8\x00\xDE", 6) << false;
        // Without a mark, bytes that are not valid UTF-8 are read as cp1252, which decodes every
        // byte, so nothing is flagged.
        QTest::newRow("no mark, invalid utf8 is cp1252") << QByteArray("a\xFF\xC3z") << false;
        // A mark with no text after it decodes to empty text and writes back as the mark alone.
        QTest::newRow("mark alone") << QByteArray("\xEF\xBB\xBF") << false;
    }

    // Such a file loads with replacement characters, which a save would
    // write in place of the bytes: the page warns when it opens.
    void undecodableBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, undecodable);
        TTextFileFormat f;
        // Starting found at the opposite of the expected value makes the test pass only if
        // DecodeText sets the flag either way.
        bool found = !undecodable;
        const QString text = DecodeText(bytes, &f, &found);
        QCOMPARE(found, undecodable);
        if (!undecodable)
            QCOMPARE(EncodeText(text, f), bytes);
    }

    // The system's reason, in German, where a save fails. Run in a child
    // so that it fails for root too: the child gives up root's rights, or
    // mounts a file system of its own that is full or cannot replace the file.
    void failedSaveKeepsOldFileAndTellsWhy_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("backups");
        // A folder without write rights and a file without write rights both give the same reason.
        QTest::newRow("read-only folder") << "unprivileged" << 0555 << 0666 << "Zugriff verweigert" << 0;
        QTest::newRow("read-only file") << "unprivileged" << 0777 << 0444 << "Zugriff verweigert" << 0;
        QTest::newRow("disk full") << "full" << 0 << 0 << "Auf dem Gerät ist kein Speicherplatz mehr verfügbar" << 0;
        // The new contents are complete and the backup made when replacing
        // fails: the backup goes again, and the oldest of the 16 stays.
        QTest::newRow("file is a mount point") << "busy" << 0 << 0 << "Die Datei ist in Benutzung" << 16;
    }

    void failedSaveKeepsOldFileAndTellsWhy()
    {
        QFETCH(QString, mode);
        QFETCH(int, folderMode);
        QFETCH(int, fileMode);
        QFETCH(QString, reason);
        QFETCH(int, backups);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("sub"));
        QVERIFY(QDir().mkpath(folder));
        QString file = folder + QStringLiteral("/f.nqc");
        QString arg = folder;
        // Only the unprivileged child gets a file and modes prepared here; the other modes get the
        // folder and set up their own file system there.
        if (mode == QLatin1String("unprivileged")) {
            // The unprivileged child must reach the folder.
            QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
            WriteAll(file, "keep");
            QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(fileMode)) == 0);
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
            // For this mode the child is handed the file itself instead of the folder.
            arg = file;
        }
        QProcess child;
        // SAVEFILE_CHILD names the helper program, and mode and path are its two arguments.
        child.start(QStringLiteral(SAVEFILE_CHILD), {mode, arg});
        QVERIFY(child.waitForFinished(30000));
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        // Exit code 77 is the child's way of saying it could set up neither case, and the test is
        // skipped instead of failed.
        if (child.exitCode() == 77)
            QSKIP("This system lets no process give up root's rights or mount a file system of its own.");
        QCOMPARE(child.exitCode(), 0);
        // value() returns an empty string for a missing line, so a short report fails the
        // comparison instead of reading out of range.
        const QStringList report = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'));
        QCOMPARE(report.value(0),
                 QStringLiteral("ERROR:Die Datei \"%1\" kann nicht geschrieben werden: %2").arg(file, reason));
        QCOMPARE(report.value(1), QStringLiteral("CONTENT:keep"));
        QCOMPARE(report.value(2), QStringLiteral("BACKUPS:%1").arg(backups));
    }

    void symlinkedFileBacksUpContents()
    {
        QTemporaryDir dir;
        const QString real = dir.filePath(QStringLiteral("real.c"));
        const QString link = dir.filePath(QStringLiteral("link.c"));
        WriteAll(real, "before");
        QVERIFY(QFile::link(real, link));
        // The save goes through the link, so the real file gets the new text.
        const QString backup = SaveFileWithBackup(link, "after", true, m_services.get());
        QCOMPARE(ReadAll(real), QByteArray("after"));
        // The backup is a plain file holding the target's old contents, not a copy of the link.
        QVERIFY(!QFileInfo(backup).isSymLink());
        QCOMPARE(ReadAll(backup), QByteArray("before"));
    }

    void colorText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("value");
        QTest::newRow("upper") << "FF000005" << 0xFF000005u;
        QTest::newRow("lower") << "00a56d53" << 0x00A56D53u;
        QTest::newRow("short") << "ff" << 0xFFu;
        // An empty text gives back the default passed in, 0x123 here.
        QTest::newRow("empty gives default") << "" << 0x123u;
        // A character that is not a hex digit still adds its character code in place of a digit
        // value.
        QTest::newRow("foreign char counts its code") << "1g" << uint(1 * 16 + 'g');
    }

    void colorText()
    {
        QFETCH(QString, text);
        QFETCH(uint, value);
        QCOMPARE(TextToColor(text, 0x123), TColorValue(value));
        // Only eight-character rows are checked back through ColorToText, and the lower-case row
        // shows that reading ignores case.
        if (!text.isEmpty() && text.size() == 8)
            QCOMPARE(TextToColor(ColorToText(value), 0), TColorValue(value));
    }

    void colorWriteAndStyle()
    {
        TOptionList o;
        WriteColor(o, QStringLiteral("Editor.Color.Comment.Background"), ColorValues::Black);
        QCOMPARE(o.ReadString(QStringLiteral("Editor.Color.Comment.Background"), QString()), QStringLiteral("00000000"));
        // Window is written as "FF000005", the same text as the upper-case row above.
        WriteColor(o, QStringLiteral("W"), ColorValues::Window);
        QCOMPARE(o.ReadString(QStringLiteral("W"), QString()), QStringLiteral("FF000005"));

        const TFontStyle def{true, false, false, false};
        // Each of the four places holds its letter or '-', read by position, so the '-' in first
        // place turns the default's bold off.
        QCOMPARE(TextToFontStyle(QStringLiteral("-i-s"), def), (TFontStyle{false, true, false, true}));
        // The three- and five-character texts here both give back the default unchanged.
        QCOMPARE(TextToFontStyle(QStringLiteral("b-u"), TFontStyle{}), TFontStyle{});
        QCOMPARE(TextToFontStyle(QStringLiteral("bbbbb"), def), def);
        // Writing uses the same four places, with '-' for each style that is off.
        QCOMPARE(FontStyleToText({true, false, true, false}), QStringLiteral("b-u-"));
    }

    void tabStops()
    {
        const QList<int> stops = ParseTabStops(QStringLiteral("2 4 6 8"));
        QCOMPARE(stops, (QList<int>{2, 4, 6, 8}));
        QCOMPARE(NextTabStop(stops, 0), 2);
        QCOMPARE(NextTabStop(stops, 2), 4);
        // Past the last stop, the step between the last two stops goes on: 8 gives 10 and 11 gives
        // 12.
        QCOMPARE(NextTabStop(stops, 8), 10);
        QCOMPARE(NextTabStop(stops, 11), 12);
        // Text that yields no number falls back to the stops 2 4 6 8.
        QCOMPARE(ParseTabStops(QStringLiteral("x")), (QList<int>{2, 4, 6, 8}));
        // A single stop of 3 acts as a step of 3, so from 4 the next stop is 6.
        QCOMPARE(NextTabStop(ParseTabStops(QStringLiteral("3")), 4), 6);
    }

private:
    // Declared before m_services so that the services object, which holds this folder's path and
    // the options, is destroyed first.
    QTemporaryDir m_settings;
    TIDEOptions m_options;
    std::unique_ptr<TIDEServices> m_services;
};

QTEST_GUILESS_MAIN(TestTextFiles)
#include "tst_textfiles.moc"
