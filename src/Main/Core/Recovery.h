#pragma once
// Recovery copies of unsaved pages, so that edits survive a power cut or a
// killed program. Every running window writes into a session folder of its
// own below the recovery folder and holds that session's lock file; a
// session whose lock can be taken belongs to a program that is gone, and
// its copies are what the next start offers.

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>

class QLockFile;

struct TRecoveryCopy {
    // The page's file ("" or a bare name for a page never saved).
    QString FileName;
    QString Caption;
    QDateTime Time;
    // The page's lines, as the editor gives and takes them.
    QStringList Lines;
    // Where the copy lies (set when read).
    QString Path;
};

class TRecoveryStore {
    Q_DECLARE_TR_FUNCTIONS(TRecoveryStore)
public:
    // root: the recovery folder; made owner-only when a session begins.
    explicit TRecoveryStore(const QString& root);
    // A session not ended keeps its copies: the next start offers them.
    ~TRecoveryStore();
    TRecoveryStore(const TRecoveryStore&) = delete;
    TRecoveryStore& operator=(const TRecoveryStore&) = delete;

    // The recovery folder of the user's settings folder.
    static QString DefaultRoot(const QString& settingsDir);

    // Creates this run's session folder and takes its lock. Raises EOSError.
    void BeginSession();
    // The clean end: this session's copies, folder and lock go.
    void EndSession();
    bool InSession() const { return !m_sessionId.isEmpty(); }
    QString Root() const { return m_root; }
    QString SessionDir() const;

    // Writes the copy named key of this session, replacing the one before
    // (a temporary file renamed into place). Raises EOSError.
    void Write(const QString& key, const TRecoveryCopy& copy);
    void Remove(const QString& key);
    bool Exists(const QString& key) const;

    // The copies of the sessions whose program is gone, oldest first; their
    // sessions stay taken (no other start offers them) until Release. A
    // copy that cannot be read is skipped and named in problems.
    QList<TRecoveryCopy> TakeOrphans(QStringList* problems);
    // Removes copies (of taken sessions); a session left without copies goes entirely.
    void RemoveCopies(const QList<TRecoveryCopy>& copies);
    // Gives the taken sessions back; what is left of them is offered next time.
    void ReleaseOrphans();

    static QByteArray Format(const TRecoveryCopy& copy);
    // False, with the reason in error, for anything that is not a complete copy.
    static bool Parse(const QByteArray& data, TRecoveryCopy& copy, QString* error);

private:
    QString CopyPath(const QString& key) const;
    void RemoveSessionFolder(const QString& id);

    QString m_root;
    QString m_sessionId;
    std::unique_ptr<QLockFile> m_lock;
    std::map<QString, std::unique_ptr<QLockFile>> m_taken;
};
