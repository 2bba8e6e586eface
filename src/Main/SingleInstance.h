#pragma once
// One window per user takes the files of later starts: a start with files
// hands them to the running window over a local socket and ends once that
// window has read them.
//
// The socket lives in the user's private runtime folder. The exchange, all
// integers little-endian:
//   client: identifier frame = 1 length byte + up to 255 bytes of UTF-8
//   server: 1 byte, 2 = the same application (anything else: not ours)
//   client: 4-byte size + argument block = 4-byte count, then every argument
//           (program path first) as UTF-16 ending with a zero character, then
//           one more zero character
//   server: 1 byte, 2 = the block was read (the files will be opened)
// Each connection must finish within the server's client timeout, and the
// server only talks to processes of its own user.

#include <QObject>
#include <QProcessEnvironment>
#include <QStringList>
#include <functional>

class QLocalServer;

// How long a second start tries to hand over before it starts normally.
inline constexpr int InstanceWaitMs = 5000;
// The largest argument block accepted (bytes).
inline constexpr int MaxArgumentBlock = 1 << 20;

// The folder of the socket: the user's runtime folder when it is private
// (owned by the user, no access for others); without one, a folder of our
// own created 0700 below the user's cache folder. Empty when neither exists,
// so nobody can slip in a socket of theirs.
QString InstanceSocketFolder();
// The socket of the application with identifier id (empty without folder).
QString InstanceSocketPath(const QString& id);

// The identifier under which the window of this session takes files: base,
// the display the program shows on (Wayland socket, else X display without
// its screen number) and the settings folder, so a window only receives the
// starts of its own user, display and settings. Empty without a display: such
// a start never hands over.
QString SessionInstanceId(const QString& base, const QString& settingsDir,
                          const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

// The argument block without its size prefix. Decoding reads exactly as many
// strings as the count says, empty ones included; false when malformed.
QByteArray EncodeArgumentBlock(const QStringList& arguments);
bool DecodeArgumentBlock(const QByteArray& block, QStringList& arguments);

// A start with files: hands arguments (program path first; relative names
// are made absolute against this process's folder) to a running instance
// with identifier id. True when no instance confirmed them within waitMs:
// the caller goes on starting normally.
bool SearchOtherInstance(const QString& id, const QStringList& arguments, int waitMs = InstanceWaitMs);

// The receiving end, held by the main window.
class TOneInstance : public QObject {
    Q_OBJECT
public:
    explicit TOneInstance(QObject* parent = nullptr);
    ~TOneInstance() override;

    // Active: the component listens on the socket. Activating fails (false)
    // when no private folder exists or another live instance holds the
    // socket; a socket left behind by a crashed instance is replaced.
    bool Active() const;
    bool SetActive(bool active);

    QString Id() const { return m_id; }
    // Longer identifiers are cut to 255 characters.
    void SetId(const QString& id);

    bool AutoActivateApp() const { return m_autoActivateApp; }
    void SetAutoActivateApp(bool on) { m_autoActivateApp = on; }
    // A connection that has not finished its exchange by then is dropped.
    int ClientTimeout() const { return m_clientTimeout; }
    void SetClientTimeout(int ms) { m_clientTimeout = ms; }
    // Answers true to let a second instance through (it then starts normally).
    std::function<bool()> OnAllow;

    // Brings the window holding this component to the front (restored when
    // minimised).
    void ActivateApp();

signals:
    // Arguments handed over by a later start (program path first), after
    // the start got its confirmation.
    void GetParams(const QStringList& arguments);

private:
    void AcceptConnections();
    void Deliver(const QStringList& arguments);
    friend class TInstanceConnection;

    QString m_id;
    QLocalServer* m_server = nullptr;
    bool m_autoActivateApp = true;
    int m_clientTimeout = InstanceWaitMs;
};
