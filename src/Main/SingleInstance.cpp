/*
 * Lets one running instance per user take over the arguments of later starts through a local
 * socket. A starting process calls SearchOtherInstance: it connects to the socket named after the
 * identifier, sends the identifier and, once that is accepted, sends a size-prefixed block of
 * UTF-16 arguments. It returns false only when both are accepted. The running side is
 * TOneInstance: SetActive(true) listens on that socket, each same-user client gets a
 * TInstanceConnection that checks and decodes its frames, and decoded arguments reach Deliver,
 * which emits GetParams. Both sides hold a lock file beside the socket, so starts at the same
 * moment do not race.
 */
#include "Main/SingleInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>
#include <QWidget>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char Accepted = 2;
constexpr char Refused = 0;
constexpr int MaxIdBytes = 255;

// The identifier as it travels: UTF-8, cut at a character boundary to 255 bytes.
QByteArray IdBytes(const QString& id)
{
    QByteArray bytes = id.toUtf8();
    // Example: if bytes 254 and 255 hold one two-byte character, byte 255 is a continuation byte,
    // so n steps back to 254 and the cut keeps bytes 0 to 253, dropping that character whole.
    if (bytes.size() > MaxIdBytes) {
        int n = MaxIdBytes;
        while (n > 0 && (uchar(bytes.at(n)) & 0xC0) == 0x80)
            --n;
        bytes.truncate(n);
    }
    return bytes;
}

bool IsPrivateFolder(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    // lstat does not follow links, so a symbolic link fails the directory test. The folder must
    // also belong to the effective user and grant nothing to group or others.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Whether the process at the other end of the socket runs as our user.
bool PeerIsSameUser(qintptr fd)
{
#if defined(Q_OS_LINUX)
    struct ucred cred {};
    socklen_t len = sizeof cred;
    // SO_PEERCRED reports the credentials the peer had when it connected; any failure counts as a
    // different user.
    if (::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::geteuid();
#elif defined(Q_OS_UNIX)
    uid_t uid = 0;
    gid_t gid = 0;
    return ::getpeereid(int(fd), &uid, &gid) == 0 && uid == ::geteuid();
#else
    // Without a way to ask for the peer's user, every peer is let through.
    Q_UNUSED(fd);
    return true;
#endif
}

void AppendUInt32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

quint32 ReadUInt32(const char* data)
{
    return qFromLittleEndian<quint32>(data);
}

// Waits for the one-byte answer of the other side.
char ReadAnswer(QLocalSocket& socket, const QDeadlineTimer& deadline)
{
    while (socket.bytesAvailable() < 1) {
        // The remaining time is clamped at zero, because a negative wait would mean no time limit
        // once the deadline has passed. A timeout counts as a refusal.
        if (!socket.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 0))))
            return Refused;
    }
    char c = Refused;
    socket.getChar(&c);
    return c;
}

bool WriteAll(QLocalSocket& socket, const QByteArray& data, const QDeadlineTimer& deadline)
{
    if (socket.write(data) != data.size())
        return false;
    // write only queues the data; this loop waits until all of it has left the socket or the
    // deadline runs out.
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(int(qMax<qint64>(deadline.remainingTime(), 0))))
            return false;
    return true;
}

} // namespace

QString InstanceSocketFolder()
{
    // The runtime location as the variable names it; QStandardPaths would
    // fall back to a name in the shared temporary folder instead.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && IsPrivateFolder(runtime))
        return QDir::cleanPath(runtime);
    // No runtime folder: one of our own below the user's cache folder, which
    // no other user can create first. One per machine, as home folders may
    // be shared between the machines of a room.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return {};
    const QString folder = cache + QStringLiteral("/veltora-") + QSysInfo::machineHostName();
    const QByteArray encoded = QFile::encodeName(folder);
    ::mkdir(encoded.constData(), 0700);
    struct stat st {};
    // Ours but opened up (by hand, or an old umask): close it again.
    if (::lstat(encoded.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & 077) != 0)
        ::chmod(encoded.constData(), 0700);
    // A folder that is still not private, such as one or a link owned by another user, gives an
    // empty path.
    return IsPrivateFolder(folder) ? folder : QString();
}

QString InstanceSocketPath(const QString& id)
{
    const QString folder = InstanceSocketFolder();
    if (folder.isEmpty())
        return {};
    // The SHA-1 of the transmitted identifier, cut to 16 hex digits, gives a short name of fixed
    // length however long the identifier is, and equal identifiers always give the same socket.
    const QByteArray hash = QCryptographicHash::hash(IdBytes(id), QCryptographicHash::Sha1).toHex().left(16);
    return folder + QStringLiteral("/veltora-") + QString::fromLatin1(hash);
}

QString SessionInstanceId(const QString& base, const QString& settingsDir, const QProcessEnvironment& env)
{
    QString display;
    const QString wayland = env.value(QStringLiteral("WAYLAND_DISPLAY"));
    const QString x11 = env.value(QStringLiteral("DISPLAY"));
    if (!wayland.isEmpty()) {
        // A relative Wayland socket name lives in the runtime folder, so it is made absolute
        // there.
        display = QStringLiteral("wayland:")
            + (QDir::isAbsolutePath(wayland) ? wayland
                                             : env.value(QStringLiteral("XDG_RUNTIME_DIR")) + QLatin1Char('/') + wayland);
    } else if (!x11.isEmpty()) {
        // ":0" and ":0.0" are one display.
        QString name = x11;
        const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
        // The dot is searched only from the last colon on, so dots in a host name are kept.
        // Example: ":0.0" has its colon at 0 and its dot at 2, so it is cut to ":0", and
        // "host:1.0" becomes "host:1".
        const qsizetype dot = name.indexOf(QLatin1Char('.'), colon < 0 ? 0 : colon);
        if (colon >= 0 && dot > colon)
            name.truncate(dot);
        display = QStringLiteral("x11:") + name;
    }
    if (display.isEmpty())
        return QString();
    // canonicalFilePath is empty for a folder that does not exist, and the absolute path is used
    // instead.
    const QString settings = QFileInfo(settingsDir).canonicalFilePath();
    return base + QLatin1Char('\n') + display + QLatin1Char('\n')
        + QDir::cleanPath(settings.isEmpty() ? QFileInfo(settingsDir).absoluteFilePath() : settings);
}

QByteArray EncodeArgumentBlock(const QStringList& arguments)
{
    QByteArray block;
    // Layout: a 4-byte count, then each argument as little-endian UTF-16 units ending in a zero
    // unit, then one more zero unit from the appended empty string. Example: ["a"] gives 01 00 00
    // 00, 61 00, 00 00, 00 00, ten bytes in all.
    AppendUInt32(block, quint32(arguments.size()));
    for (const QString& a : arguments + QStringList{QString()}) {
        for (QChar c : a) {
            char bytes[2];
            qToLittleEndian(c.unicode(), bytes);
            block.append(bytes, 2);
        }
        block.append(2, '\0');
    }
    return block;
}

bool DecodeArgumentBlock(const QByteArray& block, QStringList& arguments)
{
    arguments.clear();
    if (block.size() < 4 || block.size() % 2 != 0)
        return false;
    // A count of zero is rejected, so the block of an empty list never decodes.
    const quint32 count = ReadUInt32(block.constData());
    const qsizetype length = (block.size() - 4) / 2; // characters
    // Every string takes at least its zero character, and one more ends the block.
    if (count == 0 || qsizetype(count) >= length)
        return false;
    const auto* chars = reinterpret_cast<const uchar*>(block.constData() + 4);
    qsizetype pos = 0;
    QStringList result;
    // Example: the ten-byte block of ["a"] gives count 1 and length 3. After reading 'a' and its
    // zero, pos is 2, which equals length - 1 and holds the closing zero, so the block decodes.
    for (quint32 i = 0; i < count; ++i) {
        QString s;
        for (;;) {
            if (pos >= length)
                return false;
            const char16_t c = qFromLittleEndian<quint16>(chars + 2 * pos++);
            if (c == 0)
                break;
            s.append(QChar(c));
        }
        result << s;
    }
    // The closing zero character ends the block.
    if (pos != length - 1 || qFromLittleEndian<quint16>(chars + 2 * pos) != 0)
        return false;
    arguments = result;
    return true;
}

bool SearchOtherInstance(const QString& id, const QStringList& arguments, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    const QString path = InstanceSocketPath(id);
    if (path.isEmpty())
        return true;

    QStringList handed = arguments;
    // The receiver runs in another folder.
    for (int i = 1; i < handed.size(); ++i)
        if (!handed.at(i).isEmpty())
            handed[i] = QFileInfo(handed.at(i)).absoluteFilePath();
    QByteArray block = EncodeArgumentBlock(handed);
    // The receiver drops any block over MaxArgumentBlock, so such a block is not sent at all.
    if (block.size() > MaxArgumentBlock)
        return true;
    QByteArray sized;
    AppendUInt32(sized, quint32(block.size()));
    block.prepend(sized);

    // Two starts at once: one searches, the other waits for it.
    QLockFile lock(path + QStringLiteral(".lock"));
    // This is the same lock file that SetActive takes, so a search waits while another process
    // sets up its server.
    if (!lock.tryLock(int(qMax<qint64>(deadline.remainingTime(), 0))))
        return true;

    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(int(qMax<qint64>(deadline.remainingTime(), 0))))
        return true;
    // Arguments go only to a process of the same user.
    if (!PeerIsSameUser(socket.socketDescriptor()))
        return true;

    const QByteArray idBytes = IdBytes(id);
    // The identifier travels as one length byte followed by at most 255 bytes; the block is sent
    // only after the identifier was accepted.
    if (!WriteAll(socket, char(idBytes.size()) + idBytes, deadline) || ReadAnswer(socket, deadline) != Accepted)
        return true;
    if (!WriteAll(socket, block, deadline) || ReadAnswer(socket, deadline) != Accepted)
        return true;
    return false;
}

// One client of the server: reads its frames with bounded buffers and
// answers, or drops it when it sends nonsense or takes too long.
class TInstanceConnection : public QObject {
public:
    // The connection is a child of the socket, so it is destroyed together with it.
    TInstanceConnection(QLocalSocket* socket, TOneInstance* owner)
        : QObject(socket), m_socket(socket), m_owner(owner)
    {
        socket->setReadBufferSize(64 * 1024);
        connect(socket, &QLocalSocket::readyRead, this, &TInstanceConnection::Read);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, &TInstanceConnection::Drop);
        timer->start(owner->ClientTimeout());
        // Data that arrived before readyRead was connected would otherwise wait for the next
        // signal.
        Read();
    }

private:
    enum class TStage { Id, Block, Done };

    void Drop()
    {
        m_stage = TStage::Done;
        m_socket->abort();
        m_socket->deleteLater();
    }

    void Finish(char answer)
    {
        m_stage = TStage::Done;
        m_socket->write(&answer, 1);
        // disconnectFromServer sends the pending answer byte before it closes. The disconnected
        // signal then deletes the socket, and this object with it.
        m_socket->disconnectFromServer();
    }

    void Read()
    {
        // Once the answer is given, nothing more may arrive, and any further data drops the
        // client.
        if (m_stage == TStage::Done) {
            if (m_socket->bytesAvailable() > 0)
                Drop();
            return;
        }
        m_buffer += m_socket->readAll();
        if (m_stage == TStage::Id) {
            if (m_buffer.size() < 1)
                return;
            const int length = uchar(m_buffer.at(0));
            if (m_buffer.size() < 1 + length)
                return;
            if (m_buffer.size() > 1 + length) // the client speaks before its answer
                return Drop();
            const QByteArray id = m_buffer.mid(1);
            m_buffer.clear();
            const bool allow = m_owner->OnAllow && m_owner->OnAllow();
            // The identifier is compared in its transmitted form, so both sides cut it at the same
            // 255 bytes.
            if (allow || id != IdBytes(m_owner->Id()))
                return Finish(Refused);
            m_stage = TStage::Block;
            m_socket->write(&Accepted, 1);
            return;
        }
        // Block frame: a 4-byte little-endian size, then that many bytes. An oversize block or
        // extra bytes drop the client, and a short buffer waits for more data.
        if (m_buffer.size() < 4)
            return;
        const quint32 size = ReadUInt32(m_buffer.constData());
        if (size > quint32(MaxArgumentBlock) || m_buffer.size() > qsizetype(4 + size))
            return Drop();
        if (m_buffer.size() < qsizetype(4 + size))
            return;
        QStringList arguments;
        // A block of the right size but the wrong layout gets a refusal instead of a drop.
        if (!DecodeArgumentBlock(m_buffer.mid(4), arguments))
            return Finish(Refused);
        m_buffer.clear();
        Finish(Accepted);
        QPointer<TOneInstance> owner(m_owner);
        // Queued, so GetParams runs after this handler has returned; the QPointer skips delivery
        // when the owner was destroyed in between.
        QMetaObject::invokeMethod(
            m_owner, [owner, arguments] {
                if (owner)
                    owner->Deliver(arguments);
            },
            Qt::QueuedConnection);
    }

    QLocalSocket* m_socket;
    TOneInstance* m_owner;
    TStage m_stage = TStage::Id;
    QByteArray m_buffer;
};

TOneInstance::TOneInstance(QObject* parent) : QObject(parent)
{
    SetId(QStringLiteral("Your Company\\") + QCoreApplication::applicationName());
}

TOneInstance::~TOneInstance()
{
    SetActive(false);
}

void TOneInstance::SetId(const QString& id)
{
    // left(255) counts UTF-16 units; IdBytes later trims the UTF-8 form to 255 bytes as well.
    m_id = id.left(255);
}

bool TOneInstance::Active() const
{
    return m_server && m_server->isListening();
}

bool TOneInstance::SetActive(bool active)
{
    if (!active) {
        delete m_server; // closing removes the socket file
        m_server = nullptr;
        return true;
    }
    if (Active())
        return true;
    const QString path = InstanceSocketPath(m_id);
    if (path.isEmpty())
        return false;
    // Starts at the same moment would both find the socket free.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(InstanceWaitMs))
        return false;
    // A live instance keeps its socket (listening replaces the file); one
    // left behind by a crash goes.
    {
        QLocalSocket probe;
        probe.connectToServer(path);
        // A server that answers within a second belongs to a live instance, so this one does not
        // take over its socket.
        if (probe.waitForConnected(1000))
            return false;
    }
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server, &QLocalServer::newConnection, this, &TOneInstance::AcceptConnections);
    bool listening = server->listen(path);
    // An address still in use after the failed probe is a leftover file, so it is removed and
    // listening is tried once more.
    if (!listening && server->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(path);
        listening = server->listen(path);
    }
    if (!listening) {
        delete server;
        return false;
    }
    m_server = server;
    return true;
}

void TOneInstance::AcceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!PeerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new TInstanceConnection(socket, this);
    }
}

void TOneInstance::Deliver(const QStringList& arguments)
{
    if (m_autoActivateApp)
        ActivateApp();
    emit GetParams(arguments);
}

void TOneInstance::ActivateApp()
{
    auto* widget = qobject_cast<QWidget*>(parent());
    if (!widget)
        return;
    QWidget* window = widget->window();
    // Only the minimized bit is cleared, so a maximized window comes back maximized.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}
