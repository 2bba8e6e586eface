#pragma once
// Path and text functions shared by the whole program. Paths are held with
// "/"; every function that reads a stored path accepts "\" as well.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

// Resolves path against baseDir; ".." steps climb, "." steps vanish.
// Raises EOSError "Relativer Pfad \"%s\" ist Fehlerhaft." when a ".." climbs
// above the top of baseDir.
QString ResolveRelativePath(const QString& baseDir, const QString& path);

// Equal names, or two names of the same existing file.
bool SameFileName(const QString& a, const QString& b);

// Starts with a path delimiter (or, on Windows, a drive letter and delimiter).
bool IsAbsolutePath(const QString& path);

QString ToBackslashes(const QString& path);
QString ToForwardSlashes(const QString& path);

// Appends the pieces of text between separators to list.
void SplitString(const QString& text, QChar separator, QStringList& list, bool skipEmpty);
QStringList SplitString(const QString& text, QChar separator, bool skipEmpty);
QString JoinStrings(const QStringList& list, const QString& separator, bool skipEmpty);

// The text between a leading and a trailing double quote, else the text.
QString StripQuotes(const QString& text);

// Only spaces and control characters (or nothing).
bool IsBlank(const QString& text);

// The file name of the program tool on this platform ("avrdude.exe" on Windows).
QString ToolExecutableName(const QString& tool);

// A file name as an argument of a tool: a relative name that starts with
// "-" gets "./" in front, so that the tool cannot take it for an option.
QString ToolFileArgument(const QString& fileName);

// text as a tab caption or menu entry: "&" doubled, so that a file name
// such as "a&b.nqc" keeps its "&" instead of marking a shortcut key.
QString MnemonicSafe(const QString& text);

// The reason for the system error code (errno) in the program's words:
// German for the usual causes of failed file access, else the system's text.
QString SystemErrorText(int code);

// What the program reads whole at most: its own files and the installation's
// (settings, groups, board sets, help index), and the texts a user opens.
constexpr qint64 SmallFileLimit = 8 * 1024 * 1024;
constexpr qint64 TextFileLimit = 256 * 1024 * 1024;

// Files are read whole only when they are regular files (a FIFO or a device
// would block the program or never end), never blocking on the open, and
// only up to maxBytes.
// The file's contents; empty when it cannot be read.
QByteArray ReadFileBytes(const QString& fileName, qint64 maxBytes = SmallFileLimit);
// The file's contents; raises EOSError "Die Datei ... kann nicht gelesen werden".
QByteArray ReadFileOrRaise(const QString& fileName, qint64 maxBytes = SmallFileLimit);

// The file's modification time; invalid when the file does not exist.
QDateTime FileAge(const QString& fileName);

// The folder part of a file name without trailing delimiter ("" when none).
QString ExtractFileDir(const QString& fileName);
// The name part after the last delimiter.
QString ExtractFileName(const QString& fileName);
// The extension with its dot ("" when none).
QString ExtractFileExt(const QString& fileName);
QString ChangeFileExt(const QString& fileName, const QString& ext);
// Removes one trailing "/" or "\" (keeps a lone root).
QString ExcludeTrailingPathDelimiter(const QString& path);
QString IncludeTrailingPathDelimiter(const QString& path);
// name as the base of a file in a folder of the program's choosing: folder
// separators and control characters become "_", "." and ".." become "_",
// and an empty name "Projekt". Never leads out of the folder.
QString OutputBaseName(const QString& name);
// fileName relative to baseDir ("..", "/" separators); stays absolute
// when the two share no root.
QString ExtractRelativePath(const QString& baseDir, const QString& fileName);

// Writes data to fileName so that the file is either the old one or the
// complete new one, never half-written. beforeReplace (if given) runs once
// the new contents are complete on disk, just before they take the name.
// Raises EOSError naming the file and the system's reason on failure; the
// old file is then untouched.
void WriteFileAtomic(const QString& fileName, const QByteArray& data,
                     const std::function<void()>& beforeReplace = {});

// This program run's own temporary folder, readable and writable by its
// owner only: fixed names such as "rbtmp.nqc" go there, never straight into
// the shared temporary folder where other users could collide with them or
// plant links. Made on first use (again when something removed it) and
// removed at exit. Raises EOSError when it cannot be made.
QString PrivateTempDir();
// The program's cache folder: "cache" beside the settings that
// VELTORA_SETTINGS_DIR names (a test, a second installation), else
// "Veltora" in the user's cache folder; "" when there is none. Not made.
QString ProgramCacheFolder();
