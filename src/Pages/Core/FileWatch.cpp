/*
 * Records a file's version as existence, size, modification time and SHA-1 of its contents, and
 * watches files on behalf of owners through a QFileSystemWatcher. Each owner holds one absolute
 * path in m_owners. The system watch holds those files that exist plus their folders, and
 * DropUnused prunes it after every Watch. File and folder events collect paths in m_pending and
 * restart a 150 ms single-shot timer, so Deliver runs once after events stop and hands only
 * still-watched paths to OnChanged, adding each to the system watch again.
 */
#include "Pages/Core/FileWatch.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QByteArray HashOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

QString DirOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

} // namespace

TFileStamp TFileStamp::Of(const QString& path, const TFileStamp* previous)
{
    TFileStamp s;
    // Known is set even when the file is missing, so a stamp of a deleted file differs from one
    // never taken.
    s.Known = true;
    const QFileInfo info(path);
    if (!info.isFile())
        return s;
    s.Exists = true;
    s.Size = info.size();
    s.Modified = info.lastModified();
    if (previous && previous->Exists && previous->Size == s.Size && previous->Modified == s.Modified) {
        s.Hash = previous->Hash;
        return s;
    }
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = f.readAll();
        // The size of the bytes actually read replaces the directory entry's, so Size and Hash
        // describe the same bytes even if the file grew in between.
        s.Size = bytes.size();
        s.Hash = HashOf(bytes);
    }
    return s;
}

TFileStamp TFileStamp::OfBytes(const QString& path, const QByteArray& bytes)
{
    TFileStamp s;
    s.Known = true;
    const QFileInfo info(path);
    // Exists comes from the disk, not from bytes: empty bytes for a missing path still give Exists
    // false.
    s.Exists = info.isFile();
    s.Size = bytes.size();
    s.Modified = info.lastModified();
    s.Hash = HashOf(bytes);
    return s;
}

bool TFileStamp::SameVersion(const TFileStamp& other) const
{
    if (Exists != other.Exists)
        return false;
    // Modified is not compared, so a file rewritten with equal size and hash but a new time is the
    // same version; two missing files always match.
    return !Exists || (Size == other.Size && Hash == other.Hash);
}

// ------------------------------------------------------------ TFileWatcher

TFileWatcher::TFileWatcher(QObject* parent) : QObject(parent)
{
    // A save by another program is often several events (truncate, write,
    // close, rename): they are reported once, after they settle.
    m_gather.setSingleShot(true);
    m_gather.setInterval(150);
    connect(&m_gather, &QTimer::timeout, this, &TFileWatcher::Deliver);
    connect(&m_system, &QFileSystemWatcher::fileChanged, this, &TFileWatcher::Touched);
    connect(&m_system, &QFileSystemWatcher::directoryChanged, this, &TFileWatcher::DirectoryTouched);
}

void TFileWatcher::Watch(const void* owner, const QString& path)
{
    // Stored absolute so one file named by different relative spellings is one path; an empty path
    // removes the owner, and DropUnused then releases what no owner needs.
    const QString clean = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    if (clean.isEmpty())
        m_owners.remove(owner);
    else
        m_owners.insert(owner, clean);
    DropUnused();
    AddToSystem(clean);
}

void TFileWatcher::Rewatch(const void* owner)
{
    AddToSystem(m_owners.value(owner));
}

QStringList TFileWatcher::WatchedPaths() const
{
    QStringList paths = m_owners.values();
    paths.removeDuplicates();
    return paths;
}

void TFileWatcher::AddToSystem(const QString& path)
{
    if (path.isEmpty())
        return;
    // The folder too: a file deleted and written anew (as a checkout does)
    // is only seen there.
    const QString dir = DirOf(path);
    // Only paths that exist now are added, since the system cannot watch a missing one; the
    // folder's event reports a file that comes back.
    if (!m_system.directories().contains(dir) && QFileInfo(dir).isDir())
        m_system.addPath(dir);
    if (!m_system.files().contains(path) && QFileInfo(path).isFile())
        m_system.addPath(path);
}

void TFileWatcher::DropUnused()
{
    QSet<QString> files, dirs;
    // A folder stays watched while any owner's file lies in it; anything else in the system watch
    // is removed.
    for (const QString& p : std::as_const(m_owners)) {
        files.insert(p);
        dirs.insert(DirOf(p));
    }
    QStringList drop;
    for (const QString& f : m_system.files())
        if (!files.contains(f))
            drop << f;
    for (const QString& d : m_system.directories())
        if (!dirs.contains(d))
            drop << d;
    if (!drop.isEmpty())
        m_system.removePaths(drop);
}

void TFileWatcher::Touched(const QString& path)
{
    m_pending.insert(path);
    // A file replaced by rename drops out of the system watch, so it is added again here; each
    // event restarts the timer, so a burst ends in one Deliver 150 ms after the last event.
    AddToSystem(path);
    m_gather.start();
}

void TFileWatcher::DirectoryTouched(const QString& dir)
{
    // Only the files that vanished from the system's watch: the others
    // report their own changes.
    const QStringList watched = m_system.files();
    bool any = false;
    for (const QString& p : std::as_const(m_owners))
        if (DirOf(p) == dir && !watched.contains(p)) {
            m_pending.insert(p);
            any = true;
        }
    if (any)
        m_gather.start();
}

void TFileWatcher::Deliver()
{
    QStringList paths;
    for (const QString& p : std::as_const(m_pending))
        if (WatchedPaths().contains(p)) {
            AddToSystem(p);
            paths << p;
        }
    m_pending.clear();
    if (!paths.isEmpty() && OnChanged)
        OnChanged(paths);
}
