/*
 * Reads, writes and reshapes file paths and texts for the rest of the program, holding paths with
 * "/" while accepting "\" on input. ResolveRelativePath walks a relative path piece by piece,
 * using ParentFolder for ".." and AppendPiece for the rest. ReadWholeFile does every bounded
 * whole-file read through POSIX calls and reports how it failed in a TWholeFile. ReadFileBytes
 * turns any failure into an empty result, while ReadFileOrRaise turns it into an EOSError built by
 * RaiseFileError from SystemErrorText. WriteFileAtomic writes through a QSaveFile temporary file,
 * and PrivateTempDir keeps one mutex-guarded temporary folder that is made again whenever it has
 * gone.
 */
#include "Utils/Utils.h"
#include "Utils/Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef O_NONBLOCK
// Where the platform lacks this flag it becomes 0, so the open call in ReadWholeFile still
// compiles and simply opens without it; the same holds for O_CLOEXEC below.
#define O_NONBLOCK 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif

static bool IsDelimiter(QChar c)
{
    // Both separators count everywhere this is used, so stored paths with either kind work alike.
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

QString ToBackslashes(const QString& path)
{
    QString r = path;
    r.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return r;
}

QString ToForwardSlashes(const QString& path)
{
    QString r = path;
    r.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return r;
}

bool IsAbsolutePath(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (IsDelimiter(path.at(0)))
        return true;
#ifdef Q_OS_WIN
    // Requires a delimiter after the colon: "C:/x" is absolute, but "C:" and "C:x" are not;
    // ResolveRelativePath catches those separately.
    if (path.size() > 2 && path.at(1) == QLatin1Char(':') && IsDelimiter(path.at(2)))
        return true;
#endif
    return false;
}

// The folder that contains dir; a root stays the root; "" when dir has no folder part.
static QString ParentFolder(const QString& dir)
{
    // A root answers itself, so a ".." step that starts at "/" stays at "/" instead of making
    // ResolveRelativePath raise.
    if (dir == QLatin1String("/"))
        return dir;
#ifdef Q_OS_WIN
    if (dir.size() == 3 && dir.at(1) == QLatin1Char(':'))
        return dir;
#endif
    QString d = dir;
    // Trailing slashes are dropped first, keeping a lone "/": "/a/b/" becomes "/a/b", whose last
    // slash at index 2 gives "/a".
    while (d.size() > 1 && d.endsWith(QLatin1Char('/')))
        d.chop(1);
    const int slash = d.lastIndexOf(QLatin1Char('/'));
    // A name without any slash, such as "lib", has no parent; the empty answer is what makes
    // ResolveRelativePath raise.
    if (slash < 0)
        return QString();
    // "/a" has its slash at index 0, so its parent is the root and not an empty string.
    if (slash == 0)
        return QStringLiteral("/");
#ifdef Q_OS_WIN
    // "C:/a" has its slash at index 2, so the parent keeps the drive's slash: "C:/".
    if (slash == 2 && d.at(1) == QLatin1Char(':'))
        return d.left(3);
#endif
    return d.left(slash);
}

static QString AppendPiece(const QString& dir, const QString& piece)
{
    // Avoids a doubled slash after a root or a trailing delimiter: "/" with "x" gives "/x".
    if (dir.endsWith(QLatin1Char('/')))
        return dir + piece;
    return dir + QLatin1Char('/') + piece;
}

QString ResolveRelativePath(const QString& baseDir, const QString& path)
{
    QString result = ToForwardSlashes(baseDir);
    // An empty path yields the base folder itself, converted to forward slashes.
    if (path.isEmpty())
        return result;
    const QString p = ToForwardSlashes(path);
    // An absolute path ignores baseDir and comes back unchanged apart from its slashes.
    if (IsAbsolutePath(p))
        return p;
#ifdef Q_OS_WIN
    // A drive-relative name such as "C:x" is also returned as it stands, since no base folder
    // applies to it.
    if (p.size() > 1 && p.at(1) == QLatin1Char(':'))
        return p;
#endif
    const QStringList pieces = p.split(QLatin1Char('/'));
    // Every piece but the last is interpreted. An empty piece from "a//b" leaves a trailing "/"
    // that the next AppendPiece absorbs. Example: base "/opt/vizo/vizolib/" with
    // "../common/Util.cc": ParentFolder strips the trailing slash and gives "/opt/vizo", which
    // becomes "/opt/vizo/common/Util.cc".
    for (int i = 0; i < pieces.size() - 1; ++i) {
        const QString& piece = pieces.at(i);
        if (piece == QLatin1String("..")) {
            result = ParentFolder(result);
            if (result.isEmpty())
                throw EOSError(QStringLiteral("Relativer Pfad \"%1\" ist Fehlerhaft.").arg(path));
        } else if (piece == QLatin1String(".")) {
            // nothing
        } else {
            result = AppendPiece(result, piece);
        }
    }
    // The last piece is appended as it is, with no test for "." or "..".
    return AppendPiece(result, pieces.last());
}

bool SameFileName(const QString& a, const QString& b)
{
    // cleanPath removes "." steps, doubled slashes and resolvable ".." steps, so "a/./b" and
    // "a//b" already compare equal here.
    const QString x = QDir::cleanPath(ToForwardSlashes(a)), y = QDir::cleanPath(ToForwardSlashes(b));
    if (x == y)
        return true;
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    // Names differing only in case are taken as the same file on these platforms, without any
    // lookup on disk.
    if (x.compare(y, Qt::CaseInsensitive) == 0)
        return true;
#endif
    if (x.isEmpty() || y.isEmpty())
        return false;
    // canonicalFilePath is empty for a file that does not exist, so two different names only match
    // when both lead to one existing file, for instance through a symbolic link.
    const QString cx = QFileInfo(x).canonicalFilePath();
    return !cx.isEmpty() && cx == QFileInfo(y).canonicalFilePath();
}

void SplitString(const QString& text, QChar separator, QStringList& list, bool skipEmpty)
{
    // Appends to list without clearing it, so repeated calls gather the pieces of several texts.
    list.append(text.split(separator, skipEmpty ? Qt::SkipEmptyParts : Qt::KeepEmptyParts));
}

QStringList SplitString(const QString& text, QChar separator, bool skipEmpty)
{
    QStringList list;
    SplitString(text, separator, list, skipEmpty);
    return list;
}

QString JoinStrings(const QStringList& list, const QString& separator, bool skipEmpty)
{
    QString result;
    for (const QString& item : list) {
        if (skipEmpty && item.isEmpty())
            continue;
        // The separator goes in only after a non-empty result, so with skipEmpty false a leading
        // empty item still adds none: ("", "b") joined with "," gives "b".
        if (!result.isEmpty())
            result += separator;
        result += item;
    }
    return result;
}

QString StripQuotes(const QString& text)
{
    // At least two characters are needed, so a single `"` stays as it is instead of being stripped
    // to nothing.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

bool IsBlank(const QString& text)
{
    // Only code points up to 32 count as blank; DEL and non-ASCII spaces make the text non-blank.
    for (QChar c : text)
        if (c.unicode() > 32)
            return false;
    return true;
}

namespace {

// The result of one whole-file read. Failure tells which case happened, Code holds errno only for
// System, Size holds the byte count only for TooLarge, and Data holds the contents only when
// Failure is None.
struct TWholeFile {
    enum TFailure { None, System, NotRegular, TooLarge } Failure = None;
    int Code = 0;      // errno for System
    qint64 Size = 0;   // for TooLarge
    QByteArray Data;
};

TWholeFile ReadWholeFile(const QString& fileName, qint64 maxBytes)
{
    TWholeFile r;
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO, and O_CLOEXEC
    // keeps the descriptor out of child processes.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        r.Failure = TWholeFile::System;
        r.Code = errno;
        return r;
    }
    // Closes the descriptor on every return below, the early failures included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        r.Failure = TWholeFile::System;
        r.Code = errno;
        return r;
    }
    // A folder is reported as a system error with EISDIR, so the message uses the system-error
    // text for folders.
    if (S_ISDIR(st.st_mode)) {
        r.Failure = TWholeFile::System;
        r.Code = EISDIR;
        return r;
    }
    // FIFOs, devices and sockets are refused before any read could block or never end.
    if (!S_ISREG(st.st_mode)) {
        r.Failure = TWholeFile::NotRegular;
        return r;
    }
    // Checked against the size fstat reports before anything is allocated.
    if (st.st_size > maxBytes) {
        r.Failure = TWholeFile::TooLarge;
        r.Size = st.st_size;
        return r;
    }
    // The file may grow while it is read: never past the limit.
    r.Data.resize(qsizetype(st.st_size));
    qint64 got = 0;
    for (;;) {
        // When the buffer is full it grows by 64 KiB, but never past maxBytes + 1 bytes, so one
        // byte beyond the limit is enough to notice growth. Example: with a limit of 10 and a
        // 10-byte file the buffer grows to 11, and the next read returns 0. A file reporting size
        // 0 grows in 64 KiB steps until its end.
        if (got == r.Data.size()) {
            if (got > maxBytes) {
                r.Failure = TWholeFile::TooLarge;
                r.Size = got;
                r.Data.clear();
                return r;
            }
            r.Data.resize(qsizetype(qMin<qint64>(maxBytes + 1, got + 65536)));
        }
        const ssize_t n = ::read(fd, r.Data.data() + got, size_t(r.Data.size() - got));
        // A read interrupted by a signal is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            r.Failure = TWholeFile::System;
            r.Code = errno;
            r.Data.clear();
            return r;
        }
        if (n == 0)
            break;
        got += n;
    }
    // Trims the buffer to the bytes actually read, which may be fewer than fstat reported.
    r.Data.resize(qsizetype(got));
    return r;
}

} // namespace

QByteArray ReadFileBytes(const QString& fileName, qint64 maxBytes)
{
    TWholeFile r = ReadWholeFile(fileName, maxBytes);
    // Every failure becomes an empty array, so a failed read looks the same as an empty file.
    return r.Failure == TWholeFile::None ? std::move(r.Data) : QByteArray();
}

QString ToolExecutableName(const QString& tool)
{
#ifdef Q_OS_WIN
    return tool + QStringLiteral(".exe");
#else
    return tool;
#endif
}

QString ToolFileArgument(const QString& fileName)
{
    // Only a leading "-" matters. "-x.nqc" becomes "./-x.nqc", while an absolute name never starts
    // with "-".
    return fileName.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + fileName : fileName;
}

QString MnemonicSafe(const QString& text)
{
    QString r = text;
    // Example: "a&b.nqc" becomes "a&&b.nqc".
    r.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return r;
}

QString SystemErrorText(int code)
{
    // Every text here goes through the "SystemError" translation context.
    const auto tr = [](const char* text) { return QCoreApplication::translate("SystemError", text); };
    switch (code) {
    case ENOSPC:
        return tr("Auf dem Gerät ist kein Speicherplatz mehr verfügbar");
    case EDQUOT:
        return tr("Das Speicherkontingent (Quota) ist überschritten");
    case EACCES:
    case EPERM:
        return tr("Zugriff verweigert");
    case EROFS:
        return tr("Schreibgeschütztes Dateisystem");
    case ENOENT:
        return tr("Datei oder Ordner nicht gefunden");
    case EISDIR:
        return tr("Der Name bezeichnet einen Ordner");
    case ENOTDIR:
        return tr("Ein Teil des Pfades ist kein Ordner");
    case EFBIG:
        return tr("Die Datei ist zu groß");
    case ENAMETOOLONG:
        return tr("Der Dateiname ist zu lang");
    case EIO:
        return tr("Ein-/Ausgabefehler");
    case EMFILE:
    case ENFILE:
        return tr("Zu viele offene Dateien");
    case EBUSY:
    case ETXTBSY:
        return tr("Die Datei ist in Benutzung");
    case ELOOP:
        return tr("Zu viele Ebenen symbolischer Verknüpfungen");
    case EXDEV:
        return tr("Die Datei liegt auf einem anderen Dateisystem");
    default:
        break;
    }
    char buffer[256] = {};
    // GNU strerror_r may answer a static text instead of filling the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text ? text : buffer);
}

namespace {

[[noreturn]] void RaiseFileError(const char* what, const QString& fileName, int code, const QString& fallback)
{
    // A non-zero code takes precedence over fallback; with no code and an empty fallback, the
    // generic unknown-error text is used.
    QString reason = code ? SystemErrorText(code) : fallback;
    if (reason.isEmpty())
        reason = QCoreApplication::translate("SystemError", "Unbekannter Fehler");
    throw EOSError(QStringLiteral("Die Datei \"%1\" kann nicht %2 werden: %3")
                       .arg(QDir::toNativeSeparators(fileName), QLatin1String(what), reason));
}

bool IsFolder(const QString& fileName)
{
    struct stat st;
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return ::stat(QFile::encodeName(fileName).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

QByteArray ReadFileOrRaise(const QString& fileName, qint64 maxBytes)
{
    TWholeFile r = ReadWholeFile(fileName, maxBytes);
    // Every failing case ends in the [[noreturn]] RaiseFileError, so the cases need no break.
    switch (r.Failure) {
    case TWholeFile::None:
        break;
    case TWholeFile::System:
        RaiseFileError("gelesen", fileName, r.Code, QString());
    case TWholeFile::NotRegular:
        RaiseFileError("gelesen", fileName, 0,
                       QCoreApplication::translate("SystemError", "Sie ist keine gewöhnliche Datei."));
    case TWholeFile::TooLarge: {
        // Rounds up to whole MiB: the 8 MiB limit, 8388608 bytes, shows as 8, while 8388609 bytes
        // gives (8388609 + 1048575) / 1048576 = 9.
        const auto mb = [](qint64 bytes) { return QString::number((bytes + 1024 * 1024 - 1) / (1024 * 1024)); };
        RaiseFileError("gelesen", fileName, 0,
                       QCoreApplication::translate("SystemError", "Sie ist mit %1 MB zu groß (höchstens %2 MB).")
                           .arg(mb(r.Size), mb(maxBytes)));
    }
    }
    return std::move(r.Data);
}

QDateTime FileAge(const QString& fileName)
{
    const QFileInfo fi(fileName);
    return fi.exists() ? fi.lastModified() : QDateTime();
}

static int LastDelimiter(const QString& fileName)
{
    // Either separator counts; the result is -1 when the name has neither.
    return std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
}

QString ExtractFileDir(const QString& fileName)
{
    const int i = LastDelimiter(fileName);
    if (i < 0)
        return QString();
    // A name directly under the root, such as "/x", keeps "/" as its folder instead of "".
    if (i == 0)
        return fileName.left(1);
    return fileName.left(i);
}

QString ExtractFileName(const QString& fileName)
{
    // With no delimiter the index is -1, so the whole name is returned.
    return fileName.mid(LastDelimiter(fileName) + 1);
}

QString OutputBaseName(const QString& name)
{
    QString base = name;
    // Only category Cc counts as a control character; every match becomes "_", so "a/b" gives
    // "a_b" and can never name a subfolder.
    for (QChar& c : base)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    if (base == QLatin1String(".") || base == QLatin1String(".."))
        return QStringLiteral("_");
    return base.isEmpty() ? QStringLiteral("Projekt") : base;
}

QString ExtractFileExt(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot before the last delimiter belongs to a folder: "a.b/c" has no extension. A leading dot
    // counts, though: ".bashrc" answers ".bashrc".
    if (dot < 0 || dot < LastDelimiter(fileName))
        return QString();
    return fileName.mid(dot);
}

QString ChangeFileExt(const QString& fileName, const QString& ext)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // The same dot rule as ExtractFileExt: without an extension, ext is appended, so "src/Main"
    // with ".o" gives "src/Main.o".
    if (dot < 0 || dot < LastDelimiter(fileName))
        return fileName + ext;
    return fileName.left(dot) + ext;
}

QString ExcludeTrailingPathDelimiter(const QString& path)
{
    // Removes only one delimiter and leaves a lone "/" or "\" as it is.
    if (path.size() > 1 && IsDelimiter(path.back()))
        return path.left(path.size() - 1);
    return path;
}

QString IncludeTrailingPathDelimiter(const QString& path)
{
    // An empty path becomes the delimiter alone.
    if (!path.isEmpty() && IsDelimiter(path.back()))
        return path;
    return path + QLatin1Char('/');
}

QString ExtractRelativePath(const QString& baseDir, const QString& fileName)
{
    const QString base = ToForwardSlashes(baseDir);
    const QString file = ToForwardSlashes(fileName);
    // When either name is relative, file comes back only with its slashes converted.
    if (!IsAbsolutePath(file) || !IsAbsolutePath(base))
        return file;
#ifdef Q_OS_WIN
    // On different drives no relative path exists, so the file stays absolute.
    if (file.left(2).compare(base.left(2), Qt::CaseInsensitive) != 0)
        return file;
#endif
    const QStringList b = base.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList f = file.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int common = 0;
    // The file's last piece never counts as common. Example: base "/a/b" with "/a/c/d.cc" gives
    // common = 1 and "../c/d.cc". Pieces are compared case-sensitively on every platform.
    while (common < b.size() && common < f.size() - 1 && b.at(common) == f.at(common))
        ++common;
    QStringList parts;
    for (int i = common; i < b.size(); ++i)
        parts << QStringLiteral("..");
    for (int i = common; i < f.size(); ++i)
        parts << f.at(i);
    return parts.join(QLatin1Char('/'));
}

void WriteFileAtomic(const QString& fileName, const QByteArray& data, const std::function<void()>& beforeReplace)
{
    // Each failure raises through RaiseFileError with the verb for writing, so the calls below
    // never return.
    const auto fail = [&](int code, const QString& fallback) { RaiseFileError("geschrieben", fileName, code, fallback); };
    // QSaveFile refuses these with English texts of its own and no reason.
    const QByteArray native = QFile::encodeName(fileName);
    if (IsFolder(fileName))
        fail(EISDIR, QString());
    // Only an existing file can be unwritable; for a new name this check is skipped and the open
    // below decides.
    if (::access(native.constData(), F_OK) == 0 && ::access(native.constData(), W_OK) != 0)
        fail(errno, QString());

    QSaveFile out(fileName);
    // errno is cleared so that a failure leaving no errno gives code 0, and then QSaveFile's own
    // text becomes the reason.
    errno = 0;
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const int code = errno;
        fail(code, out.errorString());
    }
    // Written straight to the temporary file's handle: a failed write keeps
    // its errno, where Qt's buffered close would report an "Unknown error".
    const int fd = out.handle();
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(n < 0 ? errno : ENOSPC, QString());
        done += n;
    }
    // Some file systems report a full disk only when the data reach it.
    if (::fsync(fd) != 0 && errno != EINVAL)
        fail(errno, QString());
    // Runs after the data are written and synced but before commit gives them the name. If it
    // throws, commit is never reached and the old file keeps its contents.
    if (beforeReplace)
        beforeReplace();
    errno = 0;
    // commit moves the temporary file onto fileName; until then the old file is untouched.
    if (!out.commit()) {
        const int code = errno;
        fail(code, out.errorString());
    }
}

QString PrivateTempDir()
{
    // Destroyed, and so removed, with the other statics at exit.
    static std::unique_ptr<QTemporaryDir> dir;
    // The mutex serialises threads asking for the folder at the same time, so at most one folder
    // is made at once.
    static QMutex mutex;
    const QMutexLocker lock(&mutex);
    // The folder is reused while it is still valid and still a folder on disk; if something
    // removed it, a new one is made.
    if (dir && dir->isValid() && QFileInfo(dir->path()).isDir())
        return dir->path();
    // Qt answers "" for a TMPDIR that does not exist: that must not become "/".
    const QString base = QDir::tempPath();
    if (base.isEmpty())
        throw EOSError(QStringLiteral("Der temporäre Ordner kann nicht angelegt werden: \"%1\" existiert nicht")
                           .arg(qEnvironmentVariable("TMPDIR")));
    // A fresh random name: a folder made anew under a known name could be
    // taken over by someone else in between.
    auto fresh = std::make_unique<QTemporaryDir>(base + QStringLiteral("/veltora-XXXXXX"));
    if (!fresh->isValid())
        throw EOSError(QStringLiteral("Der temporäre Ordner kann nicht angelegt werden: %1")
                           .arg(fresh->errorString()));
    // Replacing the old QTemporaryDir destroys it, so any folder it still owns is removed.
    dir = std::move(fresh);
    return dir->path();
}

QString ProgramCacheFolder()
{
    const QString settings = qEnvironmentVariable("VELTORA_SETTINGS_DIR");
    // The environment variable takes precedence; its delimiters become "/" and one trailing
    // delimiter is dropped before "/cache" is added.
    if (!settings.isEmpty())
        return ExcludeTrailingPathDelimiter(ToForwardSlashes(settings)) + QStringLiteral("/cache");
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // With no cache location the answer stays empty rather than becoming "/Veltora".
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/Veltora");
}
