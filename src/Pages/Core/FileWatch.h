#pragma once
// Noticing that another program changed the files of open pages: the
// version of a file a page last read or wrote (TFileStamp), and a watcher
// that reports the paths whose files changed, several events of one write
// gathered into one report.

#include <QByteArray>
#include <QDateTime>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>

struct TFileStamp {
    bool Known = false; // false: no version read or written yet
    bool Exists = false;
    qint64 Size = -1;
    QDateTime Modified;
    QByteArray Hash;

    // The file as it is now. When size and time equal those of previous,
    // its hash is taken over instead of reading the file again.
    static TFileStamp Of(const QString& path, const TFileStamp* previous = nullptr);
    // The file right after bytes were read from or written to it.
    static TFileStamp OfBytes(const QString& path, const QByteArray& bytes);
    // Both name the same contents (a touched file is no new version).
    bool SameVersion(const TFileStamp& other) const;
};

class TFileWatcher : public QObject {
    Q_OBJECT
public:
    explicit TFileWatcher(QObject* parent = nullptr);

    // Watches path for owner (one path per owner; "" stops watching).
    void Watch(const void* owner, const QString& path);
    void Unwatch(const void* owner) { Watch(owner, QString()); }
    // Watches the path of owner again: a file replaced by rename is a new
    // file the system no longer watches.
    void Rewatch(const void* owner);
    QStringList WatchedPaths() const;

    // The files of paths changed (or went, or came back).
    std::function<void(const QStringList& paths)> OnChanged;

private:
    void Touched(const QString& path);
    void DirectoryTouched(const QString& dir);
    void Deliver();
    void AddToSystem(const QString& path);
    void DropUnused();

    QFileSystemWatcher m_system;
    QHash<const void*, QString> m_owners;
    QSet<QString> m_pending;
    QTimer m_gather;
};
