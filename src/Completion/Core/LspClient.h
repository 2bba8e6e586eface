#pragma once
// A language server as a child process, spoken to in JSON-RPC with the
// language-server framing. Everything is asynchronous: a request answers
// through its callback (with an error on a timeout, a crash or a refusal),
// so a slow or dead server never holds up the caller's thread. A server that
// crashes is started again, at most a few times a minute; the documents it
// had open are opened again.

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

class TLspClient : public QObject {
    Q_OBJECT
public:
    struct TOptions {
        QString Program;
        QStringList Arguments;
        QString WorkDir; // also the workspace root
        QJsonObject InitializationOptions;
        int RequestTimeoutMs = 10000;
        int MaxRestartsPerMinute = 3;
        // Timeouts in a row after which the server counts as hung.
        int TimeoutsUntilHung = 3;
    };
    enum class TState { Stopped, Starting, Ready, Failed };
    // result, or an error text (then result is null).
    using TReply = std::function<void(const QJsonValue& result, const QString& error)>;

    explicit TLspClient(const TOptions& options, QObject* parent = nullptr);
    // Shuts the server down (waiting a moment, then killing it).
    ~TLspClient() override;

    void Start();
    TState State() const { return m_state; }
    // The position encoding the server agreed to ("utf-8" or "utf-16").
    const QString& OffsetEncoding() const { return m_offsetEncoding; }
    // Why the server is given up (State() == Failed).
    const QString& FailureText() const { return m_failure; }
    int Restarts() const { return m_restartCount; }

    // Requests and notifications made while the server starts wait for it.
    int Request(const QString& method, const QJsonObject& params, TReply reply);
    void Notify(const QString& method, const QJsonObject& params);
    // Opens the document, or sends its new text when it changed.
    void SyncDocument(const QString& file, const QByteArray& text, const QString& languageId);
    void CloseDocument(const QString& file);
    void Shutdown(int waitMs = 1000);

    static QString FileUri(const QString& file);
    static QString UriFile(const QString& uri);

signals:
    void StateChanged();
    // The server was given up: it could not be started or crashed too often.
    void Failed(const QString& message);
    void ServerNotification(const QString& method, const QJsonObject& params);

private:
    struct TPending {
        TReply Reply;
        bool Internal = false;
    };
    struct TDocument {
        int Version = 0;
        QByteArray Text;
        QString LanguageId;
    };
    void Launch();
    void Initialized(const QJsonValue& result, const QString& error);
    void Send(const QJsonObject& message);
    void Write(const QJsonObject& message);
    void ReadOutput();
    void Handle(const QJsonObject& message);
    void Ended(const QString& why);
    void FailPending(const QString& error);
    void TimedOut(int id);
    void GiveUp(const QString& message);
    void SetState(TState state);

    TOptions m_options;
    QProcess* m_process = nullptr;
    qint64 m_pid = 0; // the server's, whose process group it leads
    TState m_state = TState::Stopped;
    QString m_offsetEncoding = QStringLiteral("utf-16");
    QString m_failure;
    QByteArray m_buffer;
    int m_nextId = 1;
    int m_initializeId = 0;
    bool m_shuttingDown = false;
    int m_timeoutsInARow = 0;
    int m_restartCount = 0;
    std::deque<qint64> m_crashTimes; // msecs since epoch
    QHash<int, TPending> m_pending;
    QList<QJsonObject> m_queued; // made before the server was ready
    QHash<QString, TDocument> m_documents;
};
