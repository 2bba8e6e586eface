/*
 * Tests the single-instance channel. A first instance listens on a local socket in a per-user
 * folder. A later start connects and sends an identifier frame of one length byte plus UTF-8. It
 * then sends a size-prefixed block of UTF-16 arguments, and the server answers each frame with one
 * byte, as TScriptedServer imitates. initTestCase points the runtime, cache, settings and display
 * variables at a temporary folder, which the real program and the instance_peer helper inherit
 * when run as child processes. The tests cover hand-over to a live window, separation of sessions
 * and users, stale sockets, malformed clients, the block codec and the choice of socket folder.
 */
#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Core/ProjectMan.h"
#include "Editor/FrmeEditor.h"
#include "Main/SingleInstance.h"
#include "Main/FormMain.h"
#include "Main/Core/ProgramWiring.h"
#include "Pages/PageMan.h"
#include "../common/ChildProcesses.h"
#include "../common/ScriptedPrompt.h"
#include "../common/TestHelpers.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The user id the root-only tests switch the effective user to, to act as another user.
constexpr uid_t Nobody = 65534;
// TOneInstance objects in this process use this plain identifier, while the real program listens
// under m_sessionId.
const QString TheId = QString::fromLatin1(VeltoraInstanceId);

QByteArray UInt32(quint32 value)
{
    QByteArray bytes(4, '\0');
    // A four-byte little-endian number, used both for block sizes and for the count inside a
    // block.
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Strings as the block holds them: UTF-16, each ending with a zero character.
QByteArray Utf16z(const QStringList& strings)
{
    // Each character becomes two little-endian bytes and each string two zero bytes, so {"p", ""}
    // is six bytes: 'p', 0, then four zeros.
    QByteArray bytes;
    for (const QString& s : strings) {
        for (QChar c : s) {
            char two[2];
            qToLittleEndian(c.unicode(), two);
            bytes.append(two, 2);
        }
        bytes.append(2, '\0');
    }
    return bytes;
}

QByteArray IdFrame(const QString& id)
{
    const QByteArray bytes = id.toUtf8();
    // The first frame a client sends: one byte holding the UTF-8 length, then the bytes
    // themselves, as TScriptedServer reads it.
    return char(bytes.size()) + bytes;
}

QByteArray Sized(const QByteArray& block)
{
    // The second frame: the block's size as four little-endian bytes, then the block.
    return UInt32(quint32(block.size())) + block;
}

int Mode(const QString& path)
{
    struct stat st {};
    // lstat does not follow a symbolic link. The result is the permission bits, such as 0700, or
    // -1 when the path does not exist.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Runs a child to its end while this process goes on answering; -1 when it
// had to be killed.
int Run(const QString& program, const QStringList& arguments, const QString& folder = QString())
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // QSignalSpy::wait runs the event loop, which the TOneInstance servers in this process need in
    // order to answer the child. A blocking waitForFinished would leave them silent.
    QSignalSpy finished(&process, &QProcess::finished);
    process.start();
    if (!process.waitForStarted(10000))
        return -1;
    if (!finished.wait(30000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    // A crashed or killed child gives -1, so it never matches an expected 0 or 1.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// A later start: 0 when a running instance confirmed the arguments, 1 when
// it would start normally.
int Peer(const QStringList& arguments, int waitMs = 5000, const QString& id = TheId)
{
    // The helper takes the identifier and the wait in milliseconds before the arguments it hands
    // over.
    return Run(QStringLiteral(INSTANCE_PEER), QStringList{id, QString::number(waitMs)} + arguments);
}

bool Answers(const QString& socketPath)
{
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    // Only a listening server accepts within 200 ms; a leftover socket file alone does not.
    return probe.waitForConnected(200);
}

// A server that answers each frame it receives with the next byte of a script.
class TScriptedServer : public QObject {
public:
    explicit TScriptedServer(const QByteArray& answers) : m_answers(answers)
    {
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            // Each new connection resets the buffer and the frame count, so the script restarts
            // for every client.
            QLocalSocket* socket = m_server.nextPendingConnection();
            m_in.clear();
            m_frames = 0;
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Answer(socket); });
        });
    }
    bool Listen(const QString& path) { return m_server.listen(path); }
    // Every byte any client sent, kept so a test can check that a client sent nothing.
    QByteArray received;

private:
    void Answer(QLocalSocket* socket)
    {
        const QByteArray data = socket->readAll();
        received += data;
        m_in += data;
        for (;;) {
            qsizetype need = -1;
            // The first frame is the length byte plus that many bytes; every later frame is a
            // four-byte size plus the block. Example: an identifier of 12 bytes needs 13 bytes.
            if (m_frames == 0 && !m_in.isEmpty())
                need = 1 + uchar(m_in.at(0));
            else if (m_frames > 0 && m_in.size() >= 4)
                need = 4 + qsizetype(qFromLittleEndian<quint32>(m_in.constData()));
            // Until a whole frame has arrived, nothing is answered and the data stays buffered.
            if (need < 0 || m_in.size() < need)
                return;
            m_in.remove(0, need);
            // Frames beyond the script are consumed without an answer, so an empty script gives a
            // server that never answers.
            if (m_frames < m_answers.size())
                socket->write(m_answers.mid(m_frames, 1));
            ++m_frames;
        }
    }

    QLocalServer m_server;
    QByteArray m_answers;
    QByteArray m_in;
    int m_frames = 0;
};

// The program's global objects and a main window, on a temporary folder.
struct TWindow {
    // handOverToWindow checks that nothing was asked through this.
    TScriptedPrompt prompt;
    TProgramWiring wiring;
    // Members are initialised in declaration order, so wiring exists before options, group and
    // services are taken from it.
    TIDEOptions& options;
    TProjectGroup* group;
    TIDEServices* services;
    TFormMain* window;

    explicit TWindow(const QString& folder)
        : wiring(folder + QStringLiteral("/root/bin"), folder + QStringLiteral("/settings")),
          options(wiring.Options()), group(wiring.Group()), services(&wiring.Services())
    {
        QDir().mkpath(folder + QStringLiteral("/root/bin"));
        window = new TFormMain;
        // The window is attached to the wiring before FormCreate. The destructor undoes the steps
        // in reverse: FormDestroy, DetachWindow, delete.
        wiring.AttachWindow(window, window->MenuServices());
        window->FormCreate(&options);
        window->show();
    }
    ~TWindow()
    {
        window->FormDestroy(&options);
        wiring.DetachWindow();
        delete window;
    }
    QStringList Captions() const
    {
        QStringList captions;
        // The caption of each open page, in page order.
        for (int i = 0; i < window->PageManager()->GetPageCount(); ++i)
            captions << window->PageManager()->GetPage(i)->GetCaption();
        return captions;
    }
};

} // namespace

class TestInstance : public QObject {
    Q_OBJECT
    QTemporaryDir m_temp;
    // The runtime folder given to every process here, made private in initTestCase.
    QString m_runtime;

    // The identifier the real program uses here (test display, test settings).
    QString m_sessionId;
    // SocketPath is where TOneInstance objects with TheId listen; SessionSocketPath is where the
    // real program listens.
    QString SocketPath() const { return InstanceSocketPath(TheId); }
    QString SessionSocketPath() const { return InstanceSocketPath(m_sessionId); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_temp.isValid());
        m_runtime = m_temp.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(m_runtime));
        // socketFolder shows that a runtime folder open to others is passed over, so this one must
        // be 0700.
        QVERIFY(::chmod(QFile::encodeName(m_runtime).constData(), 0700) == 0);
        // Inherited by the programs started here.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_temp.filePath(QStringLiteral("cache"))));
        qputenv("VELTORA_SETTINGS_DIR", QFile::encodeName(m_temp.filePath(QStringLiteral("settings"))));
        // The windows here draw offscreen; the display only names the session.
        qputenv("DISPLAY", ":77");
        // sessionIdentifiers shows that WAYLAND_DISPLAY changes the identifier, so it is removed
        // to keep it stable.
        qunsetenv("WAYLAND_DISPLAY");
        QVERIFY(QDir().mkpath(m_temp.filePath(QStringLiteral("settings"))));
        // This is the identifier the real program computes from this environment; the windows
        // built here listen under it so that started programs find them.
        m_sessionId = SessionInstanceId(TheId, m_temp.filePath(QStringLiteral("settings")));
        QVERIFY(!m_sessionId.isEmpty());
    }

    // Polls for up to five seconds until no child process remains, so a leftover program cannot
    // answer in the next test.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(ChildPids(), QList<int>(), 5000); }

    // A second start of the real program with files: the running window
    // opens them and comes to the front; the second start ends once the
    // window has read them.
    void handOverToWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("relative name") << QStringList{"a.cc"} << QStringList{"a.cc"};
        // Empty arguments are skipped. The caption is the file name only, so sub/b.cc appears as
        // b.cc.
        QTest::newRow("empty arguments") << QStringList{"", "a.cc", "", "sub/b.cc"} << QStringList{"a.cc", "b.cc"};
    }
    void handOverToWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, captions);
        QTemporaryDir work;
        WriteText(work.filePath(QStringLiteral("a.cc")), "int a;\n");
        WriteText(work.filePath(QStringLiteral("sub/b.cc")), "int b;\n");
        TWindow f(m_temp.path());
        // Without this the window would listen under an identifier that the started program never
        // looks for.
        f.window->OneInstance()->SetId(m_sessionId);
        QVERIFY(f.window->OneInstance()->SetActive(true));
        // Minimised first, so the test can see the hand-over bring the window back.
        f.window->showMinimized();

        // Run from the work folder so relative names resolve there. Exit code 0 means the second
        // start ended after handing over; had it opened its own window, Run would have killed it
        // and returned -1.
        QCOMPARE(Run(QStringLiteral(VELTORA_PROGRAM), arguments, work.path()), 0);
        QTRY_COMPARE(f.Captions(), captions);
        QVERIFY(!f.window->isMinimized());
        QCOMPARE(f.prompt.asked.size(), 0);
    }

    // A start on another display, with other settings or without a display
    // keeps to itself: the window here gets nothing.
    void noHandOverAcrossSessions_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::newRow("other settings folder") << "VELTORA_SETTINGS_DIR" << "other-settings";
        QTest::newRow("other display") << "DISPLAY" << ":78";
        QTest::newRow("no display") << "DISPLAY" << "";
    }
    void noHandOverAcrossSessions()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QTemporaryDir work;
        WriteText(work.filePath(QStringLiteral("a.cc")), "int a;\n");
        TWindow f(m_temp.path());
        f.window->OneInstance()->SetId(m_sessionId);
        QVERIFY(f.window->OneInstance()->SetActive(true));

        QProcess other;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (value.isEmpty())
            env.remove(variable);
        else
            env.insert(variable, variable == QLatin1String("VELTORA_SETTINGS_DIR") ? work.filePath(value) : value);
        other.setProcessEnvironment(env);
        other.setWorkingDirectory(work.path());
        other.setProcessChannelMode(QProcess::ForwardedChannels);
        other.start(QStringLiteral(VELTORA_PROGRAM), {QStringLiteral("a.cc")});
        auto stop = qScopeGuard([&] {
            other.kill();
            other.waitForFinished();
        });
        // It opens a window of its own instead of ending after a hand-over.
        QVERIFY(other.waitForStarted());
        // A start that handed over would have ended by now, so a process still running after 1.5 s
        // kept to itself.
        QTest::qWait(1500);
        QCOMPARE(other.state(), QProcess::Running);
        QVERIFY(f.Captions().isEmpty());
    }

    void sessionIdentifiers_data()
    {
        QTest::addColumn<QStringList>("environment"); // NAME=value
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("expected"); // "" none, "same" as the reference, "other"
        // The reference identifier comes from display :0 and the settings folder s.
        const QStringList x11{"DISPLAY=:0"};
        QTest::newRow("reference") << x11 << "s" << "same";
        QTest::newRow("screen number") << QStringList{"DISPLAY=:0.0"} << "s" << "same";
        QTest::newRow("other display") << QStringList{"DISPLAY=:1"} << "s" << "other";
        QTest::newRow("other settings") << x11 << "t" << "other";
        // "s/../s/" is the same folder as s, so the identifier is the same.
        QTest::newRow("settings spelled otherwise") << x11 << "s/../s/" << "same";
        // The Wayland variables change the identifier even with the same DISPLAY.
        QTest::newRow("wayland") << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", "XDG_RUNTIME_DIR=/r"}
                                 << "s" << "other";
        // Without any display there is no identifier and so no channel.
        QTest::newRow("no display") << QStringList{} << "s" << "";
    }
    void sessionIdentifiers()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, settings);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("s"))));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("t"))));
        QProcessEnvironment reference;
        reference.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
        const QString ref = SessionInstanceId(TheId, dir.filePath(QStringLiteral("s")), reference);
        QProcessEnvironment env;
        for (const QString& e : environment)
            env.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
        const QString id = SessionInstanceId(TheId, dir.filePath(settings), env);
        if (expected.isEmpty())
            QVERIFY(id.isEmpty());
        else if (expected == QLatin1String("same"))
            QCOMPARE(id, ref);
        else
            QVERIFY(!id.isEmpty() && id != ref);
    }

    // Killed with its socket in place: the next start, with files or not,
    // takes the socket over, and later starts reach it.
    void crashLeavesNoObstacle()
    {
        QTemporaryDir work;
        WriteText(work.filePath(QStringLiteral("a.cc")), "int a;\n");
        WriteText(work.filePath(QStringLiteral("b.cc")), "int b;\n");
        const QString program = QStringLiteral(VELTORA_PROGRAM);
        QProcess first;
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.start(program, {});
        // Waits up to 30 s until the first program answers on its socket.
        QTRY_VERIFY_WITH_TIMEOUT(Answers(SessionSocketPath()), 30000);
        first.kill();
        QVERIFY(first.waitForFinished());
        // After the kill the socket file is still there, but nobody answers: a stale socket.
        QVERIFY(QFileInfo::exists(SessionSocketPath()));
        QVERIFY(!Answers(SessionSocketPath()));

        QProcess next;
        next.setProcessChannelMode(QProcess::ForwardedChannels);
        next.setWorkingDirectory(work.path());
        next.start(program, {QStringLiteral("a.cc")});
        auto stop = qScopeGuard([&] {
            next.kill();
            next.waitForFinished();
        });
        QTRY_VERIFY_WITH_TIMEOUT(Answers(SessionSocketPath()), 30000);
        QCOMPARE(next.state(), QProcess::Running);
        // A third start hands its file over to next and ends with 0.
        QCOMPARE(Run(program, {QStringLiteral("b.cc")}, work.path()), 0);
    }

    // A further window (started without files) leaves the socket to the
    // first one.
    void liveSocketIsKept()
    {
        TOneInstance first;
        first.SetId(TheId);
        QVERIFY(first.SetActive(true));
        // GetParams is emitted once for each argument list delivered.
        QSignalSpy params(&first, &TOneInstance::GetParams);
        TOneInstance further;
        further.SetId(TheId);
        // The live server answers, so the second SetActive fails and leaves the first one's socket
        // in place.
        QVERIFY(!further.SetActive(true));
        QCOMPARE(Peer({QStringLiteral("/x.cc")}), 0);
        QTRY_COMPARE(params.size(), 1);
    }

    // Whatever a client sends, the server keeps serving the others; what it
    // does not understand delivers nothing.
    void garbageIsIgnored_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("afterAnswer"); // sent once the server has answered
        QTest::addColumn<QByteArray>("answer");      // before the server hangs up
        const QByteArray id = IdFrame(TheId);
        // '\2' is the byte that accepts the identifier, as in handOverGivesUp.
        const QByteArray accepted(1, '\2');
        const QByteArray block = Sized(EncodeArgumentBlock({"p", "/y.cc"}));
        QTest::newRow("noise") << QByteArray("GET / HTTP/1.0\r\n\r\n") << QByteArray() << QByteArray();
        QTest::newRow("silence") << QByteArray() << QByteArray() << QByteArray();
        // An unknown identifier is answered with '\0', and the connection ends.
        QTest::newRow("other identifier") << IdFrame(QStringLiteral("Tamberlo\\Andere")) << QByteArray()
                                          << QByteArray(1, '\0');
        // Sending the block before the identifier is answered gets no answer at all.
        QTest::newRow("speaks before the answer") << id + block << QByteArray() << QByteArray();
        // A size close to four gigabytes is not waited for: after the accept byte the client is
        // dropped once its timeout passes.
        QTest::newRow("huge block size") << id << UInt32(0xFFFFFFF0u) << accepted;
        // The block announces 100 bytes but sends fewer, so the client is dropped after the
        // timeout with only the accept byte.
        QTest::newRow("block cut short") << id << UInt32(100) + Utf16z({"p"}) << accepted;
        // The count says 5 while three strings follow, so the block is refused with '\0'.
        QTest::newRow("malformed block") << id << Sized(UInt32(5) + Utf16z({"p", "/y.cc", ""})) << accepted + '\0';
        QTest::newRow("more than the block") << id << block + 'x' << accepted;
    }
    void garbageIsIgnored()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, afterAnswer);
        QFETCH(QByteArray, answer);
        TOneInstance instance;
        instance.SetId(TheId);
        // Stalled clients are dropped after 1.5 s, well within the five seconds the final state
        // check waits.
        instance.SetClientTimeout(1500);
        QVERIFY(instance.SetActive(true));
        QSignalSpy params(&instance, &TOneInstance::GetParams);

        QLocalSocket garbage;
        garbage.connectToServer(SocketPath());
        QVERIFY(garbage.waitForConnected(1000));
        garbage.write(bytes);
        if (!afterAnswer.isEmpty()) {
            // The rest is sent only once the accept byte has arrived.
            QTRY_VERIFY(garbage.bytesAvailable() > 0);
            garbage.write(afterAnswer);
        }
        garbage.flush();

        // The garbage client is still connected while the peer hands over.
        QCOMPARE(Peer({QStringLiteral("/x.cc")}), 0);
        QTRY_COMPARE(params.size(), 1);
        // The first entry is the peer program itself; only the files are compared.
        QCOMPARE(params.at(0).at(0).toStringList().mid(1), QStringList{"/x.cc"});
        QTRY_COMPARE_WITH_TIMEOUT(garbage.state(), QLocalSocket::UnconnectedState, 5000);
        QCOMPARE(garbage.readAll(), answer);
        // Still one: nothing the garbage client sent was delivered.
        QCOMPARE(params.size(), 1);
    }

    // The block as it travels; decoding reads exactly what the count says.
    void argumentBlocks_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("arguments");
        // Empty entries in the middle and at the end survive, as does a character outside the
        // basic plane, which needs two UTF-16 units.
        const QStringList list{"/bin/veltora", "", "/tmp/Ärger 😀.cc", ""};
        QTest::newRow("empty entries kept") << EncodeArgumentBlock(list) << true << list;
        // The strings p, b and the closing empty string fit a count of 2; 3 is too many and 1 too
        // few.
        QTest::newRow("count too large") << UInt32(3) + Utf16z({"p", "b", ""}) << false << QStringList();
        QTest::newRow("count too small") << UInt32(1) + Utf16z({"p", "b", ""}) << false << QStringList();
        QTest::newRow("no closing zero") << UInt32(1) + Utf16z({"p"}) << false << QStringList();
        // The four bytes are the two characters p and b with no zero after them.
        QTest::newRow("unterminated string") << UInt32(1) + QByteArray("p\0b\0", 4) << false << QStringList();
        // One extra byte leaves a length that is not a whole number of UTF-16 units.
        QTest::newRow("odd length") << EncodeArgumentBlock({"p"}) + 'x' << false << QStringList();
        // A count of zero is refused even with a closing zero present.
        QTest::newRow("zero count") << UInt32(0) + Utf16z({""}) << false << QStringList();
        QTest::newRow("huge count") << UInt32(0xFFFFFFFFu) + Utf16z({"p", ""}) << false << QStringList();
        // Two bytes are too short even for the four-byte count.
        QTest::newRow("too short") << QByteArray("\1\0", 2) << false << QStringList();
    }
    void argumentBlocks()
    {
        QFETCH(QByteArray, block);
        QFETCH(bool, valid);
        QFETCH(QStringList, arguments);
        // The stale entry shows that a failed decode empties the list and a successful one
        // replaces it.
        QStringList decoded{"stale"};
        QCOMPARE(DecodeArgumentBlock(block, decoded), valid);
        QCOMPARE(decoded, arguments);
    }

    // A later start gives up and starts normally unless the exchange
    // completes: both answers must come within its wait.
    void handOverGivesUp_data()
    {
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<int>("exitCode");
        // Each answer byte belongs to one frame: the first to the identifier, the second to the
        // block.
        QTest::newRow("silent server") << QByteArray() << 1;
        QTest::newRow("identifier accepted, never confirmed") << QByteArray(1, '\2') << 1;
        QTest::newRow("block refused") << QByteArray("\2\0", 2) << 1;
        QTest::newRow("confirmed") << QByteArray("\2\2", 2) << 0;
    }
    void handOverGivesUp()
    {
        QFETCH(QByteArray, answers);
        QFETCH(int, exitCode);
        TScriptedServer server(answers);
        QVERIFY(server.Listen(SocketPath()));
        // The peer waits only one second, so a silent server makes it give up quickly.
        QCOMPARE(Peer({QStringLiteral("/x.cc")}, 1000), exitCode);
    }

    void identifiers_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("allow");
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("same identifier") << TheId << false << true;
        // SetId cuts 300 characters to at most 255; the peer, given the same long identifier, cuts
        // it alike and so reaches the server.
        QTest::newRow("long identifier cut alike") << QString(300, QLatin1Char('x')) << false << true;
        QTest::newRow("second instance allowed") << TheId << true << false;
    }
    void identifiers()
    {
        QFETCH(QString, id);
        QFETCH(bool, allow);
        QFETCH(bool, handedOver);
        TOneInstance instance;
        instance.SetId(id);
        QVERIFY(instance.Id().size() <= 255);
        // When OnAllow returns true, the later start is let go: it exits with 1 and delivers
        // nothing.
        instance.OnAllow = [allow] { return allow; };
        QVERIFY(instance.SetActive(true));
        QSignalSpy params(&instance, &TOneInstance::GetParams);
        QCOMPARE(Peer({QStringLiteral("/x.cc")}, 5000, id), handedOver ? 0 : 1);
        // A peer that was let go never sent its files.
        QTRY_COMPARE(params.size(), handedOver ? 1 : 0);
    }

    // Only the socket folder's permissions keep other users out; behind
    // them each end checks who is at the other one.
    void serverRefusesOtherUser()
    {
        if (::geteuid() != 0)
            QSKIP("acting as another user needs root");
        TOneInstance instance;
        instance.SetId(TheId);
        QVERIFY(instance.SetActive(true));
        const QString path = SocketPath();
        const QByteArray folder = QFile::encodeName(m_runtime);
        const QByteArray temp = QFile::encodeName(m_temp.path());
        auto close = qScopeGuard([&] {
            ::chmod(folder.constData(), 0700);
            ::chmod(temp.constData(), 0700);
        });
        // 0711 lets the other user reach the socket without listing the folders, and the 0777
        // socket mode takes file permissions out of the way, so any refusal has to come from the
        // server's own check.
        QVERIFY(::chmod(temp.constData(), 0711) == 0);
        QVERIFY(::chmod(folder.constData(), 0711) == 0);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0777) == 0);
        QLocalSocket other;
        bool connected = false;
        // The effective user is switched only for the connection; Unix sockets record the peer's
        // credentials at connect time, so the connection stays the other user's after switching
        // back.
        if (::seteuid(Nobody) == 0) {
            other.connectToServer(path);
            connected = other.waitForConnected(1000);
            QVERIFY(::seteuid(0) == 0);
        }
        QVERIFY(connected);
        other.write(IdFrame(TheId));
        QTRY_VERIFY(other.state() == QLocalSocket::UnconnectedState || other.bytesAvailable() > 0);
        // The server sends no byte at all to the other user.
        QCOMPARE(other.readAll(), QByteArray());
    }
    void clientRefusesOtherUsersServer()
    {
        if (::geteuid() != 0)
            QSKIP("acting as another user needs root");
        QTemporaryDir shared;
        // Mode 0777 lets the other user create its socket in this folder.
        QVERIFY(::chmod(QFile::encodeName(shared.path()).constData(), 0777) == 0);
        const QString foreign = shared.filePath(QStringLiteral("socket"));
        TScriptedServer server(QByteArray("\2\2", 2));
        bool listening = false;
        if (::seteuid(Nobody) == 0) {
            listening = server.Listen(foreign);
            QVERIFY(::seteuid(0) == 0);
        }
        QVERIFY(listening);
        // Where our own server would be.
        QVERIFY(::rename(QFile::encodeName(foreign).constData(), QFile::encodeName(SocketPath()).constData()) == 0);
        auto remove = qScopeGuard([&] { QFile::remove(SocketPath()); });
        // The peer starts normally (exit code 1), and the empty received shows it sent not even
        // its identifier.
        QCOMPARE(Peer({QStringLiteral("/x.cc")}, 2000), 1);
        QCOMPARE(server.received, QByteArray());
    }

    void socketFolder()
    {
        // The runtime variable is restored however the test ends.
        auto restore = qScopeGuard([this] { qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime)); });
        QCOMPARE(InstanceSocketFolder(), m_runtime);
        QVERIFY(SocketPath().startsWith(m_runtime + QLatin1Char('/')));

        // Without a runtime folder, or with one open to others: a private
        // folder of our own below the cache folder.
        const QString own = m_temp.filePath(QStringLiteral("cache/veltora-")) + QSysInfo::machineHostName();
        qunsetenv("XDG_RUNTIME_DIR");
        QCOMPARE(InstanceSocketFolder(), own);
        QCOMPARE(Mode(own), 0700);
        // Loosened to 0755, the fallback folder is tightened back to 0700 on the next call.
        QVERIFY(::chmod(QFile::encodeName(own).constData(), 0755) == 0);
        QCOMPARE(InstanceSocketFolder(), own);
        QCOMPARE(Mode(own), 0700);
        const QString open = m_temp.filePath(QStringLiteral("open"));
        QVERIFY(QDir().mkpath(open));
        QVERIFY(::chmod(QFile::encodeName(open).constData(), 0755) == 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open));
        // A runtime folder with mode 0755 is passed over in favour of the fallback.
        QCOMPARE(InstanceSocketFolder(), own);

        if (::geteuid() != 0)
            return;
        // Created first by another user: no channel at all, every start is a normal one.
        QVERIFY(QDir(own).removeRecursively());
        QVERIFY(::mkdir(QFile::encodeName(own).constData(), 0777) == 0);
        QVERIFY(::chown(QFile::encodeName(own).constData(), Nobody, Nobody) == 0);
        // A fallback folder owned by another user gives an empty path.
        QCOMPARE(InstanceSocketFolder(), QString());
        TOneInstance instance;
        instance.SetId(TheId);
        QVERIFY(!instance.SetActive(true));
        // With no folder, SetActive fails and SearchOtherInstance returns true, which the helper
        // turns into a normal start.
        QVERIFY(SearchOtherInstance(TheId, {"p", "/x.cc"}, 1000));
    }
};

QTEST_MAIN(TestInstance)
#include "tst_instance.moc"
