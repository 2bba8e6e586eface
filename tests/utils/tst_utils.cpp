/*
 * Qt Test cases for the shared helpers: path resolution and relative paths, string splitting and
 * joining, small text and file-name helpers, file reading and atomic writing with their German
 * error messages, the per-run private temporary folder, grey-level conversion, file-filter
 * conversion and grey image lists. Most cases are data-driven: a _data slot fills rows that the
 * slot of the same name fetches and checks. The temporary-folder cases start the helper program
 * named by TEMPDIR_CHILD as a separate process, because only a process that has ended can show its
 * folder being removed. They read the folder, or the error, from its standard output.
 */
#include "Utils/Exceptions.h"
#include "Utils/GuiUtils.h"
#include "Utils/Utils.h"
#include "Main/QtPrompt.h"
#include "../common/TestHelpers.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestUtils : public QObject {
    Q_OBJECT
private slots:
    // Both separator styles are accepted and the path is joined below the base, with ".." climbing
    // and "." skipped. Climbing above "/" stops at the root instead of failing, and an empty path
    // yields the base itself.
    void resolveRelativePath_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two up") << "/p/q/r" << "../../x.cc" << "/p/x.cc";
        QTest::newRow("backslashes") << "/p/q/r" << "..\\..\\x.cc" << "/p/x.cc";
        QTest::newRow("rooted") << "/p" << "\\x.cc" << "/x.cc";
        QTest::newRow("absolute") << "/p" << "/d/x.cc" << "/d/x.cc";
        QTest::newRow("dots") << "/p" << ".\\a\\.\\b.cc" << "/p/a/b.cc";
        QTest::newRow("empty path") << "/p" << "" << "/p";
        QTest::newRow("root stays root") << "/p" << "../../../x" << "/x";
        QTest::newRow("below root") << "/" << "x.cc" << "/x.cc";
        QTest::newRow("base with backslash") << "\\p\\q" << "x.cc" << "/p/q/x.cc";
    }

    void resolveRelativePath()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(ResolveRelativePath(base, path), expected);
    }

    // A base without a leading slash has nothing to climb into, so ".." from "p" fails with an
    // EOSError whose message quotes the path as given, backslashes included.
    void resolveRelativePathClimbingAboveBareName()
    {
        try {
            ResolveRelativePath(QStringLiteral("p"), QStringLiteral("..\\x.cc"));
            QFAIL("no error");
        } catch (const EOSError& e) {
            QCOMPARE(e.Message(), QStringLiteral("Relativer Pfad \"..\\x.cc\" ist Fehlerhaft."));
        }
    }

    // Each row is checked both ways. The "prefix is no folder" row makes sure "/p/qq" is not taken
    // as inside "/p/q" just because its text starts that way; the answer has to climb out with
    // "..".
    void relativePathRoundTrip_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("relative");
        QTest::newRow("inside") << "/p/q" << "/p/q/a/b.cc" << "a/b.cc";
        QTest::newRow("sibling") << "/p/q" << "/p/r/b.cc" << "../r/b.cc";
        QTest::newRow("far") << "/p/q/r" << "/x/y.cc" << "../../../x/y.cc";
        QTest::newRow("prefix is no folder") << "/p/q" << "/p/qq/b.cc" << "../qq/b.cc";
    }

    void relativePathRoundTrip()
    {
        QFETCH(QString, base);
        QFETCH(QString, file);
        QFETCH(QString, relative);
        // ExtractRelativePath must give the expected text, and resolving that text against the
        // same base must give the file back.
        QCOMPARE(ExtractRelativePath(base, file), relative);
        QCOMPARE(ResolveRelativePath(base, relative), file);
    }

    void splitAndJoin_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("skipEmpty");
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("skip") << "a;;b;" << true << QStringList{"a", "b"};
        QTest::newRow("keep") << "a;;b;" << false << QStringList{"a", "", "b", ""};
        QTest::newRow("plain") << "x;y" << true << QStringList{"x", "y"};
        // Splitting an empty text yields one empty piece when empty pieces are kept, and none when
        // they are skipped.
        QTest::newRow("empty kept") << "" << false << QStringList{""};
        QTest::newRow("empty skipped") << "" << true << QStringList{};
    }

    void splitAndJoin()
    {
        QFETCH(QString, text);
        QFETCH(bool, skipEmpty);
        QFETCH(QStringList, pieces);
        // SplitString appends to the list it is given rather than replacing it, so the pre-filled
        // "before" entry must survive at the front.
        QStringList list{QStringLiteral("before")};
        SplitString(text, QLatin1Char(';'), list, skipEmpty);
        QCOMPARE(list, QStringList{"before"} + pieces);
        // The overload taking a char returns a new list. With empty pieces skipped on splitting,
        // joining it plainly must match joining the expected pieces with skipping, e.g. "a;;b;"
        // gives "a;b" both ways.
        QCOMPARE(JoinStrings(pieces, QStringLiteral(";"), true), JoinStrings(SplitString(text, ';', true), ";", false));
    }

    void joinStrings()
    {
        // Leading empty items vanish even without skipEmpty: the separator
        // is only written once the result is non-empty.
        QCOMPARE(JoinStrings({"", "a", "", "b"}, ";", false), QStringLiteral("a;;b"));
        QCOMPARE(JoinStrings({"", "a", "", "b"}, ";", true), QStringLiteral("a;b"));
    }

    void textHelpers()
    {
        // Quotes are stripped only when the text both begins and ends with one and is at least two
        // characters long: a lone quote or an unclosed "\"a" stay as they are, and "\"\"" gives an
        // empty string.
        QCOMPARE(StripQuotes(QStringLiteral("\"")), QStringLiteral("\""));
        QCOMPARE(StripQuotes(QStringLiteral("\"\"")), QString());
        QCOMPARE(StripQuotes(QStringLiteral("\"a b\"")), QStringLiteral("a b"));
        QCOMPARE(StripQuotes(QStringLiteral("\"a")), QStringLiteral("\"a"));
        QVERIFY(IsBlank(QString()));
        QVERIFY(IsBlank(QStringLiteral(" \t\r\n")));
        QVERIFY(!IsBlank(QStringLiteral("  x")));
        // A leading slash of either kind counts as absolute; an empty string does not.
        QVERIFY(IsAbsolutePath(QStringLiteral("/a")));
        QVERIFY(IsAbsolutePath(QStringLiteral("\\a")));
        QVERIFY(!IsAbsolutePath(QStringLiteral("a/b")));
        QVERIFY(!IsAbsolutePath(QString()));
        // Only the last path component is searched for a dot, so a dotted folder name gives no
        // extension and ChangeFileExt appends instead of cutting at the folder's dot.
        QCOMPARE(ExtractFileExt(QStringLiteral("/a.b/c")), QString());
        QCOMPARE(ExtractFileExt(QStringLiteral("/a/c.tpr")), QStringLiteral(".tpr"));
        QCOMPARE(ChangeFileExt(QStringLiteral("/a.b/c"), QStringLiteral(".o")), QStringLiteral("/a.b/c.o"));
        // A file directly under the root keeps "/" as its folder, while a bare name has no folder
        // part at all.
        QCOMPARE(ExtractFileDir(QStringLiteral("/x.cc")), QStringLiteral("/"));
        QCOMPARE(ExtractFileDir(QStringLiteral("x.cc")), QString());
    }

    void files()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.cc"));
        // A missing file reads as empty bytes rather than an error, and its age is an invalid
        // date-time.
        QCOMPARE(ReadFileBytes(a), QByteArray());
        QVERIFY(!FileAge(a).isValid());
        // "\r\n" is written and read back byte for byte, with no line-ending conversion.
        WriteFileAtomic(a, "int x;\r\n");
        QCOMPARE(ReadFileBytes(a), QByteArray("int x;\r\n"));
        QVERIFY(FileAge(a).isValid());

        // The same file under two names.
        QVERIFY(QFile::link(a, dir.filePath(QStringLiteral("link.cc"))));
        // SameFileName follows links, accepts backslashes, resolves ".." and compares
        // case-sensitively. Two names that both do not exist are not the same file.
        QVERIFY(SameFileName(a, dir.filePath(QStringLiteral("link.cc"))));
        QVERIFY(SameFileName(a, ToBackslashes(a)));
        QVERIFY(SameFileName(dir.filePath(QStringLiteral("x/../a.cc")), a));
        QVERIFY(!SameFileName(a, dir.filePath(QStringLiteral("A.cc"))));
        QVERIFY(!SameFileName(dir.filePath(QStringLiteral("none1")), dir.filePath(QStringLiteral("none2"))));

        // A folder that does not exist: an error, and nothing half-written.
        QVERIFY_THROWS_EXCEPTION(EOSError, WriteFileAtomic(dir.filePath(QStringLiteral("no/such/x")), "x"));
        // Only a.cc and link.cc may remain. Hidden is listed too, so a leftover dot-named file
        // would also break the count of two.
        QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() == 2);
    }

    // The system's reason in German, for root too.
    void fileErrorsTellWhy_data()
    {
        // Each row names a file in a fresh scratch folder (or an absolute path used as is), says
        // whether it is written or read, and gives the reason that ends the message.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("write");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read missing") << "missing.cc" << false << "Datei oder Ordner nicht gefunden";
        QTest::newRow("read folder") << "." << false << "Der Name bezeichnet einen Ordner";
        QTest::newRow("read I/O error") << "/proc/self/mem" << false << "Ein-/Ausgabefehler";
        // Neither blocks nor reads for ever.
        QTest::newRow("read a FIFO") << "fifo" << false << "Sie ist keine gewöhnliche Datei.";
        // The link resolves to a device; like the FIFO, it must be refused before any read.
        QTest::newRow("read a link to /dev/zero") << "zero" << false << "Sie ist keine gewöhnliche Datei.";
        // The "big" fixture is 9 MiB, above the 8 MB limit that the expected message states.
        QTest::newRow("read past the limit") << "big" << false << "Sie ist mit 9 MB zu groß (höchstens 8 MB).";
        QTest::newRow("write into missing folder") << "no/such/x" << true << "Datei oder Ordner nicht gefunden";
        QTest::newRow("write onto folder") << "." << true << "Der Name bezeichnet einen Ordner";
        // "file" is a regular file, so "file/x" has a non-folder inside its path.
        QTest::newRow("write below a file") << "file/x" << true << "Ein Teil des Pfades ist kein Ordner";
    }

    void fileErrorsTellWhy()
    {
        QFETCH(QString, name);
        QFETCH(bool, write);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // Every row gets the same fixtures: a regular file, a FIFO, a link to /dev/zero and a 9
        // MiB file. mkfifo must succeed, or the FIFO row would test nothing.
        WriteFileAtomic(dir.filePath(QStringLiteral("file")), "x");
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600), 0);
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), dir.filePath(QStringLiteral("zero"))));
        QFile big(dir.filePath(QStringLiteral("big")));
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(9 * 1024 * 1024)); // sparse: no disk used
        big.close();
        // Absolute names such as /proc/self/mem are used as they stand; all others are placed in
        // the scratch folder.
        const QString file = name.startsWith(QLatin1Char('/')) ? name : dir.filePath(name);
        // ErrorOf runs the call and returns the message of the EOSError it throws. The read side
        // uses ReadFileOrRaise because ReadFileBytes returns empty bytes for a missing file
        // instead of throwing.
        const QString message = write ? ErrorOf<EOSError>([&] { WriteFileAtomic(file, "y"); })
                                      : ErrorOf<EOSError>([&] { ReadFileOrRaise(file); });
        // The message names the full path and the German verb for reading or writing, and then the
        // row's reason.
        QCOMPARE(message, QStringLiteral("Die Datei \"%1\" kann nicht %2 werden: %3")
                              .arg(file, write ? QStringLiteral("geschrieben") : QStringLiteral("gelesen"), reason));
    }

    void privateTempDir()
    {
        const QString dir = PrivateTempDir();
        const QFileInfo info(dir);
        QVERIFY(info.isDir());
        // The folder sits directly inside the system temp folder.
        QCOMPARE(info.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        // Nobody but the owner may look in or plant anything.
        QCOMPARE(info.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Repeated calls within one run give the same folder.
        QCOMPARE(PrivateTempDir(), dir);

        // Removed behind the program's back: a fresh one, never the old name.
        QVERIFY(QDir(dir).removeRecursively());
        const QString again = PrivateTempDir();
        QVERIFY(QFileInfo(again).isDir());
        QVERIFY(again != dir);
    }

    // Each program run has its own folder, and it goes when the run ends.
    void privateTempDirOfAProgramRun()
    {
        // The child writes a file into its own folder, prints the path and exits with 0. The wait
        // is capped at 30 seconds.
        QProcess child;
        child.start(QStringLiteral(TEMPDIR_CHILD), QStringList());
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        const QString dir = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        // The child's folder lies in the same temp area but differs from this process's folder,
        // and once the child has exited it no longer exists, file and all.
        QVERIFY(dir.startsWith(QDir::tempPath() + QLatin1Char('/')));
        QVERIFY(dir != PrivateTempDir());
        QVERIFY(!QFileInfo::exists(dir));
    }

    // A folder that cannot be made is an error in the program's words (and
    // stops even the superuser).
    void privateTempDirCannotBeMade_data()
    {
        // TMPDIR points the child at a plain file, or at a folder below a missing one. The child
        // catches the error, prints its message and exits with 1.
        QTest::addColumn<QString>("tmpdir");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a file") << "file" << "Not a directory";
        // The test substitutes the full TMPDIR path for "%1"; the "a file" row expects the
        // system's own reason text.
        QTest::newRow("missing") << "none/tmp" << "\"%1\" existiert nicht";
    }

    void privateTempDirCannotBeMade()
    {
        QFETCH(QString, tmpdir);
        QFETCH(QString, reason);
        QTemporaryDir scratch;
        WriteFileAtomic(scratch.filePath(QStringLiteral("file")), "x");
        const QString path = scratch.filePath(tmpdir);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), path);
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QStringLiteral(TEMPDIR_CHILD), QStringList());
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(),
                 QStringLiteral("Der temporäre Ordner kann nicht angelegt werden: ") + reason.replace("%1", path));
        QCOMPARE(child.exitCode(), 1);
    }

    void grayLevel_data()
    {
        // The trailing comments give each weighted sum and its division by 80. The rows expect a
        // quotient under 20 to become 0, while 20 or more is raised by 80 and capped at 255: red
        // 200 gives 2000, 2000/80 = 25, and 25 + 80 = 105.
        QTest::addColumn<uint>("pixel");
        QTest::addColumn<int>("level");
        QTest::newRow("black") << uint(qRgb(0, 0, 0)) << 0;
        QTest::newRow("white") << uint(qRgb(255, 255, 255)) << 255;     // 255 + 80 clipped
        QTest::newRow("dark stays black") << uint(qRgb(0, 30, 0)) << 0;  // 1530/80 = 19
        QTest::newRow("threshold") << uint(qRgb(0, 32, 0)) << 100;       // 1632/80 = 20 → 100
        QTest::newRow("red") << uint(qRgb(200, 0, 0)) << 105;            // 2000/80 = 25 → 105
        QTest::newRow("blue") << uint(qRgb(0, 0, 200)) << 127;           // 3800/80 = 47 → 127
    }

    void grayLevel()
    {
        QFETCH(uint, pixel);
        QFETCH(int, level);
        QCOMPARE(GrayLevel(pixel), level);
    }

    void qtFileFilter_data()
    {
        // Each "text|masks" pair becomes one Qt filter "text (masks)", with ';' in the masks
        // turned into spaces and pairs joined by ";;". When the text already shows its masks in
        // parentheses, they are not appended again.
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("qt");
        QTest::newRow("plain") << "Alle Projekte|*.tpr;*.nqc" << "Alle Projekte (*.tpr *.nqc)";
        QTest::newRow("masks in text") << "Veltora Projektgruppe (*.tpr)|*.tpr|C++ (*.cc;*.cpp)|*.cc;*.cpp"
                                       << "Veltora Projektgruppe (*.tpr);;C++ (*.cc *.cpp)";
        QTest::newRow("empty") << "" << "";
    }

    void qtFileFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QString, qt);
        QCOMPARE(ToQtFileFilter(filter), qt);
    }

    void addGrayImages()
    {
        // other uses a different image size from source and target.
        TImageList source(QSize(4, 4)), target(QSize(4, 4)), other(QSize(8, 8));
        QImage img(4, 4, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        img.setPixel(1, 1, qRgb(200, 0, 0));
        source.Add(img);
        source.Add(img);
        // With two source images and the arguments 1, 1, one grey image arrives. Its red pixel
        // turns into grey 105, as in the grayLevel "red" row.
        AddGrayImages(source, target, 1, 1);
        QCOMPARE(target.Count(), 1);
        QCOMPARE(target.Image(0).pixel(1, 1), qRgb(105, 105, 105));
        QCOMPARE(qAlpha(target.Image(0).pixel(0, 0)), 0); // background stays transparent
        // A target list with another image size is rejected with EAssertionFailed.
        QVERIFY_THROWS_EXCEPTION(EAssertionFailed, AddGrayImages(source, other, 0, 1));
    }
};

QTEST_MAIN(TestUtils)
#include "tst_utils.moc"
