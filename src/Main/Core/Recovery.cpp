/*
 * Keeps recovery copies as JSON files in one session folder per running window below a root
 * folder, with each session guarded by a QLockFile lying beside its folder. BeginSession makes the
 * root and the folder and takes the lock; Write, Remove and Exists then act on copies in that
 * folder by key. TakeOrphans scans the other session folders whose lock can be taken, parses their
 * copies and keeps those locks in m_taken until RemoveCopies or ReleaseOrphans gives them back.
 * The destructor gives back taken sessions and ends its own only when no copy is in it, so a
 * session with copies outlives the program for the next start. Format and Parse define the copy
 * file, version 1.
 */
#include "Main/Core/Recovery.h"
#include "Utils/Exceptions.h"
#include "Utils/Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRandomGenerator>

#include <algorithm>

namespace {

// Copy files end in this; the destructor, TakeOrphans and RemoveCopies find copies only by this
// suffix.
const QString CopySuffix = QStringLiteral(".vrc");
// Appended to a copy that cannot be read, so it no longer matches the copy pattern and is not
// parsed again; RemoveCopies still counts such files, so their session folder stays.
const QString BrokenSuffix = QStringLiteral(".defekt");
// The lock lies in the root as "<id>.lock" beside the session folder, not inside it, so
// removeRecursively on the folder leaves the lock alone.
const QString LockSuffix = QStringLiteral(".lock");
// Written into every copy's "kind" field; Parse rejects any file whose kind differs.
const QString Kind = QStringLiteral("veltora-recovery");

// Owner-only: copies are pupils' work, and the folder may be on a shared machine.
void MakeOwnerOnlyFolder(const QString& path)
{
    // mkpath also succeeds when the folder already exists, and the permissions are set again every
    // time; if either step fails an EOSError names the folder.
    if (!QDir().mkpath(path) || !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw EOSError(TRecoveryStore::tr("Der Ordner für Wiederherstellungskopien \"%1\" kann nicht angelegt werden.")
                           .arg(QDir::toNativeSeparators(path)));
}

std::unique_ptr<QLockFile> SessionLock(const QString& root, const QString& id)
{
    // For root "/r" and id "abc" the lock file is "/r/abc.lock".
    auto lock = std::make_unique<QLockFile>(root + QLatin1Char('/') + id + LockSuffix);
    // Only a lock whose process is gone is stale, however old it is: a
    // window may run for days.
    lock->setStaleLockTime(0);
    return lock;
}

} // namespace

// Forward slashes and no trailing separator, so every "m_root + '/' + id" below yields exactly one
// separator.
TRecoveryStore::TRecoveryStore(const QString& root) : m_root(ExcludeTrailingPathDelimiter(ToForwardSlashes(root))) {}

TRecoveryStore::~TRecoveryStore()
{
    // Taken sessions go back first, so a later start can offer what was left of them.
    ReleaseOrphans();
    // An empty session tells the next start nothing.
    if (InSession() && QDir(SessionDir()).entryList({QLatin1Char('*') + CopySuffix}, QDir::Files).isEmpty())
        EndSession();
}

QString TRecoveryStore::DefaultRoot(const QString& settingsDir)
{
    // A settings folder "/home/u/cfg/" gives "/home/u/cfg/Recovery": the trailing separator is
    // dropped before the name is added.
    return ExcludeTrailingPathDelimiter(ToForwardSlashes(settingsDir)) + QStringLiteral("/Recovery");
}

QString TRecoveryStore::SessionDir() const
{
    // Empty outside a session; callers that build paths from it check InSession first.
    return m_sessionId.isEmpty() ? QString() : m_root + QLatin1Char('/') + m_sessionId;
}

QString TRecoveryStore::CopyPath(const QString& key) const
{
    // Key "page3" gives "<root>/<id>/page3.vrc".
    return SessionDir() + QLatin1Char('/') + key + CopySuffix;
}

void TRecoveryStore::BeginSession()
{
    // A second call keeps the running session and its lock; no new id is made.
    if (InSession())
        return;
    // Throws before any lock or session folder exists, so a failure leaves nothing behind.
    MakeOwnerOnlyFolder(m_root);
    // Unique among the windows of every display and login sharing the folder.
    const QString id = QStringLiteral("%1-%2-%3")
                           .arg(QCoreApplication::applicationPid())
                           .arg(QDateTime::currentMSecsSinceEpoch())
                           .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    // The lock comes first: a folder without a lock is one whose owner is gone.
    auto lock = SessionLock(m_root, id);
    // No waiting: if the lock cannot be taken at once the call throws, and the local lock object
    // is destroyed without any session folder being made.
    if (!lock->tryLock(0))
        throw EOSError(tr("Die Sitzung für Wiederherstellungskopien in \"%1\" kann nicht begonnen werden.")
                           .arg(QDir::toNativeSeparators(m_root)));
    // If this throws, the lock still belongs to the local unique_ptr and goes with it, so the
    // session does not begin.
    MakeOwnerOnlyFolder(m_root + QLatin1Char('/') + id);
    // State is set only after lock and folder both exist, so InSession() being true means both are
    // in place.
    m_lock = std::move(lock);
    m_sessionId = id;
}

void TRecoveryStore::EndSession()
{
    if (!InSession())
        return;
    // The folder goes while the lock is still held, so no other start ever sees this session
    // unlocked with copies still in it.
    QDir(SessionDir()).removeRecursively();
    m_lock->unlock();
    m_lock.reset();
    m_sessionId.clear();
}

void TRecoveryStore::Write(const QString& key, const TRecoveryCopy& copy)
{
    // Callers must have begun a session; CopyPath would otherwise yield a path below the root's
    // parent level.
    VASSERT(InSession());
    const QString path = CopyPath(key);
    // Throws EOSError when the file cannot be written; the permissions below are then never set.
    WriteFileAtomic(path, Format(copy));
    // The folder is the owner's alone already; the copy says so too.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

void TRecoveryStore::Remove(const QString& key)
{
    // Without a session there is nothing of this run to remove, and nothing happens.
    if (InSession())
        QFile::remove(CopyPath(key));
}

bool TRecoveryStore::Exists(const QString& key) const
{
    // False outside a session, whatever lies on disk.
    return InSession() && QFileInfo::exists(CopyPath(key));
}

QList<TRecoveryCopy> TRecoveryStore::TakeOrphans(QStringList* problems)
{
    QList<TRecoveryCopy> copies;
    const QDir root(m_root);
    // No root folder yet means no earlier session ever wrote copies.
    if (!root.exists())
        return copies;
    // An unreadable root is reported once and nothing is taken.
    if (!QFileInfo(m_root).isReadable()) {
        if (problems)
            *problems << tr("Der Ordner für Wiederherstellungskopien \"%1\" kann nicht gelesen werden.")
                             .arg(QDir::toNativeSeparators(m_root));
        return copies;
    }
    // Every subfolder is taken as a session id; lock files are plain files and are not listed
    // here.
    for (const QString& id : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Skips this run's own session and those taken by an earlier call, so a second call offers
        // nothing twice.
        if (id == m_sessionId || m_taken.count(id))
            continue;
        auto lock = SessionLock(m_root, id);
        // With stale time 0 the lock can be taken only when no live process holds it.
        if (!lock->tryLock(0))
            continue; // its window still runs
        const QString dir = m_root + QLatin1Char('/') + id;
        // Sorted by name and restricted to the copy suffix, so files already renamed as broken are
        // not read again.
        const QStringList files = QDir(dir).entryList({QLatin1Char('*') + CopySuffix}, QDir::Files, QDir::Name);
        for (const QString& file : files) {
            const QString path = dir + QLatin1Char('/') + file;
            TRecoveryCopy copy;
            QString error;
            bool ok = false;
            try {
                // A read error thrown as EVeltoraError becomes the error text, just as a false
                // result from Parse leaves its own reason in error.
                ok = Parse(ReadFileOrRaise(path, TextFileLimit), copy, &error);
            } catch (const EVeltoraError& e) {
                error = e.Message();
            }
            if (ok) {
                // Path is set only on copies read here; RemoveCopies deletes by it.
                copy.Path = path;
                copies << copy;
                continue;
            }
            // Kept under another name for whoever wants to look: not offered again.
            const QString kept = path + BrokenSuffix;
            // If the rename fails the file keeps its name, and the message names the original path
            // instead.
            const bool renamed = QFile::rename(path, kept);
            if (problems)
                *problems << tr("Die Wiederherstellungskopie \"%1\" ist beschädigt und wurde übersprungen: %2")
                                 .arg(QDir::toNativeSeparators(renamed ? kept : path), error);
        }
        // The lock is kept even when this folder gave no readable copy, so the session stays taken
        // until RemoveCopies or ReleaseOrphans.
        m_taken[id] = std::move(lock);
    }
    // Stable, so copies with equal times keep their folder and file-name order; the result runs
    // oldest first.
    std::stable_sort(copies.begin(), copies.end(),
                     [](const TRecoveryCopy& a, const TRecoveryCopy& b) { return a.Time < b.Time; });
    return copies;
}

void TRecoveryStore::RemoveCopies(const QList<TRecoveryCopy>& copies)
{
    // Copies without a Path were not read from disk and are skipped.
    for (const TRecoveryCopy& copy : copies)
        if (!copy.Path.isEmpty())
            QFile::remove(copy.Path);
    // Every taken session is checked, including those none of the given copies came from.
    for (auto it = m_taken.begin(); it != m_taken.end();) {
        const QDir dir(m_root + QLatin1Char('/') + it->first);
        // A broken copy left in the folder counts like a copy: folder and lock stay until
        // ReleaseOrphans.
        if (dir.entryList({QLatin1Char('*') + CopySuffix, QLatin1Char('*') + BrokenSuffix}, QDir::Files).isEmpty()) {
            // The folder goes before the unlock, in the same order as EndSession.
            RemoveSessionFolder(it->first);
            it->second->unlock();
            // erase returns the next element, so the loop goes on without an invalid iterator.
            it = m_taken.erase(it);
        } else {
            ++it;
        }
    }
}

void TRecoveryStore::RemoveSessionFolder(const QString& id)
{
    QDir(m_root + QLatin1Char('/') + id).removeRecursively();
}

void TRecoveryStore::ReleaseOrphans()
{
    // Unlocking first, then clear destroys the lock objects themselves.
    for (auto& [id, lock] : m_taken)
        lock->unlock();
    m_taken.clear();
}

QByteArray TRecoveryStore::Format(const TRecoveryCopy& copy)
{
    QJsonObject o;
    // kind and version are what Parse checks first; a copy without them is refused.
    o.insert(QStringLiteral("kind"), Kind);
    o.insert(QStringLiteral("version"), 1);
    o.insert(QStringLiteral("fileName"), copy.FileName);
    o.insert(QStringLiteral("caption"), copy.Caption);
    // Stored in UTC with milliseconds; Parse reads it back with the same format, and TakeOrphans
    // sorts by it.
    o.insert(QStringLiteral("time"), copy.Time.toUTC().toString(Qt::ISODateWithMs));
    // One JSON string per editor line, in order.
    o.insert(QStringLiteral("lines"), QJsonArray::fromStringList(copy.Lines));
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

bool TRecoveryStore::Parse(const QByteArray& data, TRecoveryCopy& copy, QString* error)
{
    // Stores the reason only when the caller asked for one and always returns false, so each check
    // can return through it.
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    // A copy cut off mid-write fails here; the offset tells how far the parser got.
    if (parseError.error != QJsonParseError::NoError)
        return fail(tr("unvollständig oder kein gültiges Format (Zeichen %1).").arg(parseError.offset));
    // A document that is not an object gives an empty object, which then fails the kind check.
    const QJsonObject o = doc.object();
    // A missing version reads as 0, so only a copy marked exactly 1 passes.
    if (o.value(QStringLiteral("kind")).toString() != Kind || o.value(QStringLiteral("version")).toInt() != 1)
        return fail(tr("keine Wiederherstellungskopie dieses Programms."));
    const QJsonValue lines = o.value(QStringLiteral("lines"));
    const QDateTime time = QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    // caption may be missing and then reads as empty; fileName must be a string, though it may be
    // empty.
    if (!lines.isArray() || !time.isValid() || !o.value(QStringLiteral("fileName")).isString())
        return fail(tr("Angaben fehlen."));
    TRecoveryCopy result;
    // A single line that is not a string rejects the whole copy.
    for (const QJsonValue& line : lines.toArray()) {
        if (!line.isString())
            return fail(tr("Angaben fehlen."));
        result.Lines << line.toString();
    }
    result.FileName = o.value(QStringLiteral("fileName")).toString();
    result.Caption = o.value(QStringLiteral("caption")).toString();
    result.Time = time;
    // The caller's copy is changed only here, after every check passed; on failure it keeps
    // whatever it held.
    copy = result;
    return true;
}
