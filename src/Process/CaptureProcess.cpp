#include "Process/CaptureProcess.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QIODevice>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cstring>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {
bool g_shuttingDown = false;

// Bytes QProcess already holds for us on either output channel.
qint64 BufferedBytes(QProcess& p)
{
    const QProcess::ProcessChannel current = p.readChannel();
    p.setReadChannel(QProcess::StandardOutput);
    qint64 n = p.bytesAvailable();
    if (p.processChannelMode() != QProcess::MergedChannels) {
        p.setReadChannel(QProcess::StandardError);
        n += p.bytesAvailable();
    }
    p.setReadChannel(current);
    return n;
}

QString DisplayCommandLine(const QString& program, const QStringList& arguments)
{
    QStringList parts;
    for (const QString& s : QStringList(program) + arguments)
        parts << (s.isEmpty() || s.contains(QLatin1Char(' ')) ? QLatin1Char('"') + s + QLatin1Char('"') : s);
    return parts.join(QLatin1Char(' '));
}
} // namespace

bool ApplicationShuttingDown()
{
    return g_shuttingDown || QCoreApplication::closingDown();
}

void SetApplicationShuttingDown(bool value)
{
    g_shuttingDown = value;
}

// ---------------------------------------------------------------- helpers

namespace CaptureDetail {

void UseOwnProcessGroup(QProcess& p)
{
    p.setChildProcessModifier([] { ::setpgid(0, 0); });
}

bool KillProcessGroup(QProcess& p)
{
    // Only while QProcess has not reaped the child: until then its pid (and
    // the group named after it) cannot belong to anybody else.
    if (p.state() == QProcess::NotRunning)
        return false;
    const pid_t pid = pid_t(p.processId());
    if (pid <= 0)
        return false;
    if (::kill(-pid, SIGKILL) == 0)
        return true;
    // The child may not have entered its own group yet.
    return ::kill(pid, SIGKILL) == 0;
}

bool WaitPumping(QProcess& p, int timeoutMs)
{
    if (p.state() == QProcess::NotRunning)
        return true;
    if (BufferedBytes(p) > 0)
        return false;
    if (!QCoreApplication::instance()) {
        p.waitForReadyRead(timeoutMs);
        return p.state() == QProcess::NotRunning;
    }
    QPointer<QProcess> guard(&p);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::readyReadStandardError, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QObject::destroyed, &loop, &QEventLoop::quit);
    timer.start(qMax(0, timeoutMs));
    loop.exec();
    return !guard || guard->state() == QProcess::NotRunning;
}

int ChildExitCode(const QProcess& p)
{
    return p.exitStatus() == QProcess::CrashExit ? 128 + p.exitCode() : p.exitCode();
}

QString ResolveStartable(const QString& program, const QString& workDir, QString* error,
                         const QStringList& searchPath)
{
    const auto fail = [&](const QString& what, int code) {
        if (error)
            *error = what + QStringLiteral(": ") + qt_error_string(code);
        return QString();
    };
    if (!workDir.isEmpty() && !QFileInfo(workDir).isDir())
        return fail(workDir, ENOENT);
    if (program.isEmpty())
        return fail(program, ENOENT);
    QString path = program;
    if (!program.contains(QLatin1Char('/'))) {
        path = searchPath.isEmpty() ? QStandardPaths::findExecutable(program)
                                    : QStandardPaths::findExecutable(program, searchPath);
        if (path.isEmpty())
            return fail(program, ENOENT);
    }
    const QFileInfo fi(path);
    if (!fi.exists())
        return fail(program, ENOENT);
    if (!fi.isFile() || !fi.isExecutable())
        return fail(program, EACCES);
    return path;
}

QString StripOneQuotePair(const QString& text)
{
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

qsizetype CharBoundary(QByteArrayView data, qsizetype cut)
{
    // Walk back over UTF-8 continuation bytes to the lead byte; when its
    // character does not end before cut, cut in front of it.
    qsizetype i = cut;
    int back = 0;
    while (i > 0 && back < 3 && (uchar(data[i - 1]) & 0xC0) == 0x80) {
        --i;
        ++back;
    }
    if (i == 0)
        return cut;
    const uchar lead = uchar(data[i - 1]);
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return (length > 1 && length > back + 1 && i - 1 > 0) ? i - 1 : cut;
}

// Widens ASCII bytes to UTF-16; false (leaving out partly written) at the
// first byte that is not ASCII.
static bool WidenAscii(char16_t* out, const uchar* in, qsizetype n)
{
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        if (_mm_movemask_epi8(v))
            return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
    }
#endif
    for (; i < n; ++i) {
        if (in[i] >= 0x80)
            return false;
        out[i] = in[i];
    }
    return true;
}

void TLineDecoder::DecodeInto(QString& target, QByteArrayView bytes)
{
    // Tool output is mostly ASCII: widen it directly, decode only the rest.
    const qsizetype n = bytes.size();
    if (target.size() != n)
        target.resize(n);
    if (WidenAscii(reinterpret_cast<char16_t*>(target.data()), reinterpret_cast<const uchar*>(bytes.data()), n))
        return;
    target.resize(m_decoder.requiredSpace(n));
    QChar* begin = target.data();
    QChar* end = m_decoder.appendToBuffer(begin, bytes);
    target.truncate(end - begin);
}

} // namespace CaptureDetail

// ------------------------------------------------------- TCaptureLineCutter

QByteArray TCaptureLineCutter::Take()
{
    m_changed = false;
    return std::exchange(m_buffer, QByteArray());
}

void TCaptureLineCutter::Reset()
{
    m_buffer.clear();
    m_changed = false;
}

// -------------------------------------------------------------------- TPipe

TPipe::TPipe(QProcess* process, TPipeKind kind) : m_process(process), m_kind(kind)
{
    Open();
}

TPipe::~TPipe()
{
    try {
        Close();
    } catch (...) {
    }
}

QProcess::ProcessChannel TPipe::Channel() const
{
    return m_kind == pkStdErr ? QProcess::StandardError : QProcess::StandardOutput;
}

void TPipe::Open()
{
    if (m_readOpen && m_writeOpen)
        throw ECaptureError(QStringLiteral("Pipe allready open"));
    InitSecurity();
    if (!m_process)
        throw ECaptureError(QStringLiteral("Error opening pipe"));
    // The child holds the other end of each pipe.
    m_readOpen = m_writeOpen = true;
}

void TPipe::CloseRead()
{
    if (!m_readOpen)
        return;
    m_readOpen = false;
    if (m_kind != pkStdIn && m_process)
        m_process->closeReadChannel(Channel());
}

void TPipe::CloseWrite()
{
    if (!m_writeOpen)
        return;
    m_writeOpen = false;
    if (m_kind == pkStdIn && m_process)
        m_process->closeWriteChannel();
}

void TPipe::Close()
{
    CloseWrite();
    CloseRead();
}

qint64 TPipe::Available() const
{
    if (m_kind == pkStdIn || !m_readOpen || !m_process)
        return 0;
    const QProcess::ProcessChannel current = m_process->readChannel();
    m_process->setReadChannel(Channel());
    const qint64 n = m_process->bytesAvailable();
    m_process->setReadChannel(current);
    return n;
}

bool TPipe::Peek(char* buffer, qint64 size, qint64* bytesLeftInMessage, qint64* bytesCopied)
{
    if (m_kind == pkStdIn || !m_readOpen || !m_process)
        return false;
    m_process->setReadChannel(Channel());
    const qint64 n = m_process->peek(buffer, size);
    if (bytesCopied)
        *bytesCopied = qMax<qint64>(0, n);
    if (bytesLeftInMessage)
        *bytesLeftInMessage = qMax<qint64>(0, m_process->bytesAvailable() - qMax<qint64>(0, n));
    return n >= 0;
}

bool TPipe::Read(char* buffer, qint64 count, qint64* bytesRead)
{
    if (m_kind == pkStdIn || !m_readOpen || !m_process)
        return false;
    m_process->setReadChannel(Channel());
    const qint64 n = m_process->read(buffer, count);
    if (bytesRead)
        *bytesRead = qMax<qint64>(0, n);
    return n >= 0;
}

QByteArray TPipe::ReadAll()
{
    if (m_kind == pkStdIn || !m_readOpen || !m_process)
        return QByteArray();
    m_process->setReadChannel(Channel());
    return m_process->readAll();
}

bool TPipe::Write(const char* buffer, qint64 count, qint64* bytesWritten)
{
    if (m_kind != pkStdIn || !m_writeOpen || !m_process)
        return false;
    const qint64 n = m_process->write(buffer, count);
    if (bytesWritten)
        *bytesWritten = qMax<qint64>(0, n);
    return n == count;
}

// -------------------------------------------------------------- TCaptureCmd

TCaptureCmd::TCaptureCmd() = default;

TCaptureCmd::~TCaptureCmd()
{
    *m_alive = false;
    if (m_running) {
        try {
            Terminate();
        } catch (...) {
        }
    }
    if (m_process && m_process->state() != QProcess::NotRunning) {
        CaptureDetail::KillProcessGroup(*m_process);
        m_process->waitForFinished(5000);
    }
    FreePipes();
    m_process.reset();
}

void TCaptureCmd::CheckRunning(bool expected)
{
    if (m_running == expected)
        return;
    if (expected)
        throw ECaptureError(QStringLiteral("No process running."));
    throw ECaptureError(QStringLiteral("Process still running."));
}

bool TCaptureCmd::StartCmd(const QString& program, const QStringList& parameters, const QString& workDir)
{
    return Start(program, parameters, workDir);
}

bool TCaptureCmd::Execute(const QString& program, const QStringList& arguments, const QString& workDir)
{
    const bool started = Start(program, arguments, workDir);
    if (started)
        WaitFor();
    return started;
}

bool TCaptureCmd::Start(const QString& program, const QStringList& arguments, const QString& workDir)
{
    CheckRunning(false);
    m_exitCode = 0;
    m_aborted = false;
    m_terminated = false;
    m_processId = 0;
    m_errorString.clear();
    const QString exe = CaptureDetail::StripOneQuotePair(program.trimmed());
    m_commandLine = DisplayCommandLine(exe, arguments);
    m_hasCurrentLine = false;
    m_stdOutPartial = false;
    m_stdErrPartial = false;

    const bool wantStdErr = StdErrLines || OnStdErr || StdErrStream;
    m_process = std::make_unique<QProcess>();
    const QString resolved = CaptureDetail::ResolveStartable(exe, workDir, &m_errorString);
    if (resolved.isEmpty()) {
        Finish();
        return false;
    }
    QProcess& p = *m_process;
    p.setProgram(resolved);
    p.setArguments(arguments);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    if (!Environment.isEmpty())
        p.setProcessEnvironment(Environment);
    if (NoStdIn)
        p.setStandardInputFile(QProcess::nullDevice());
    p.setProcessChannelMode(wantStdErr ? QProcess::SeparateChannels : QProcess::MergedChannels);
    CaptureDetail::UseOwnProcessGroup(p);

    p.start(QIODevice::ReadWrite);
    if (!p.waitForStarted(-1)) {
        m_errorString = p.errorString();
        Finish();
        return false;
    }

    try {
        m_processId = p.processId();
        if (!NoStdIn)
            m_stdInPipe = std::make_unique<TPipe>(&p, TPipe::pkStdIn);
        m_stdOutPipe = std::make_unique<TPipe>(&p, TPipe::pkStdOut);
        if (wantStdErr)
            m_stdErrPipe = std::make_unique<TPipe>(&p, TPipe::pkStdErr);
        m_running = true;
        if (m_stdInPipe) {
            const QByteArray text = StdInText.toLocal8Bit();
            qint64 written = 0;
            if (!text.isEmpty())
                m_stdInPipe->Write(text.constData(), text.size(), &written);
            if (CloseStdIn)
                m_stdInPipe.reset();
        }
    } catch (...) {
        m_running = false;
        CaptureDetail::KillProcessGroup(p);
        p.waitForFinished(5000);
        FreePipes();
        m_process.reset();
        throw;
    }
    Poll();
    return true;
}

void TCaptureCmd::Poll()
{
    if (!m_running || !m_process)
        return;
    const std::shared_ptr<bool> alive = m_alive;
    DoIdle();
    if (!*alive)
        return;
    m_aborted = ApplicationShuttingDown();
    const bool ended = CaptureDetail::WaitPumping(*m_process, WaitTimeout);
    if (!*alive || !m_running)
        return;
    if (!ended) {
        ReadPipe(false, m_stdOutPipe.get());
        if (!*alive)
            return;
        if (m_stdErrPipe)
            ReadPipe(false, m_stdErrPipe.get());
        if (!*alive)
            return;
    }
    if (m_running && (ended || m_aborted))
        Finish();
}

quint32 TCaptureCmd::WaitFor()
{
    const std::shared_ptr<bool> alive = m_alive;
    while (*alive && m_running)
        Poll();
    return *alive ? m_exitCode : 0xFFFFFFFFu;
}

bool TCaptureCmd::Terminate()
{
    CheckRunning(true);
    m_aborted = true;
    // A child that has ended already keeps its own exit code.
    const bool killed = CaptureDetail::KillProcessGroup(*m_process);
    m_terminated = m_terminated || killed;
    return killed;
}

void TCaptureCmd::WriteStdIn(const QString& text)
{
    CheckRunning(true);
    VASSERT_MSG(m_stdInPipe, "No StdIn defined. Set NoStdIn to FALSE");
    if (text.isEmpty())
        return;
    const QByteArray bytes = text.toLocal8Bit();
    qint64 written = 0;
    m_stdInPipe->Write(bytes.constData(), bytes.size(), &written);
}

void TCaptureCmd::ReadPipe(bool final, TPipe* pipe)
{
    if (m_aborted || !pipe)
        return;
    const std::shared_ptr<bool> alive = m_alive;
    TCaptureLineCutter& cutter = pipe->Cutter();
    QIODevice* stream = pipe->Kind() == TPipe::pkStdErr ? StdErrStream : StdOutStream;
    const auto onLine = [&](QByteArrayView line) {
        Deliver(pipe, line, true);
        return *alive && !m_aborted;
    };
    // All that is waiting at once (the lines are the same as with small
    // chunks, the work per byte is far less).
    do {
        // The chunk is kept until the next one is read: freeing it at once
        // lets the allocator hand the memory back and fault it in again.
        QByteArray& chunk = m_lastChunk;
        chunk = pipe->ReadAll();
        if (chunk.isEmpty())
            break;
        if (stream)
            stream->write(chunk);
        if (!cutter.Feed(chunk, onLine))
            return;
    } while (pipe->Available() > 0);

    if (cutter.Buffer().isEmpty())
        return;
    if (final)
        Deliver(pipe, QByteArrayView(cutter.Take()), true);
    else if (cutter.TakeChanged())
        Deliver(pipe, cutter.Buffer(), false);
}

void TCaptureCmd::Deliver(TPipe* pipe, QByteArrayView line, bool complete)
{
    const bool err = pipe->Kind() == TPipe::pkStdErr;
    m_decoder.DecodeInto(m_currentLine, line);
    m_hasCurrentLine = true;
    if (complete) {
        if (err)
            DoStdErr(m_currentLine);
        else
            DoStdOut(m_currentLine);
        m_hasCurrentLine = false; // the text is kept as the next line's buffer
    } else if (err) {
        DoStdErrPartial(m_currentLine);
    } else {
        DoStdOutPartial(m_currentLine);
    }
}

void TCaptureCmd::PutLine(QStringList* list, bool& partialFlag, const QString& line)
{
    if (!list)
        return;
    if (partialFlag && !list->isEmpty())
        list->last() = line;
    else
        list->append(line);
}

void TCaptureCmd::DoStdOut(const QString& line)
{
    PutLine(StdOutLines, m_stdOutPartial, line);
    m_stdOutPartial = false;
    if (OnStdOut)
        OnStdOut(this, line);
}

void TCaptureCmd::DoStdErr(const QString& line)
{
    PutLine(StdErrLines, m_stdErrPartial, line);
    m_stdErrPartial = false;
    if (OnStdErr)
        OnStdErr(this, line);
}

void TCaptureCmd::DoStdOutPartial(const QString& line)
{
    PutLine(StdOutLines, m_stdOutPartial, line);
    m_stdOutPartial = true;
    if (OnPartialLine)
        OnPartialLine(this, line);
}

void TCaptureCmd::DoStdErrPartial(const QString& line)
{
    PutLine(StdErrLines, m_stdErrPartial, line);
    m_stdErrPartial = true;
    if (OnPartialLine)
        OnPartialLine(this, line);
}

void TCaptureCmd::DoTerminate()
{
    if (OnTerminate)
        OnTerminate(this);
}

void TCaptureCmd::Finish()
{
    const std::shared_ptr<bool> alive = m_alive;
    if (!m_aborted) {
        ReadPipe(true, m_stdOutPipe.get());
        if (!*alive)
            return;
        if (m_stdErrPipe)
            ReadPipe(true, m_stdErrPipe.get());
        if (!*alive)
            return;
    }
    if (m_process) {
        QProcess& p = *m_process;
        if (p.state() != QProcess::NotRunning) {
            // Aborted while the child still runs (shutting down, or terminated
            // from a line event): nothing may be left behind.
            CaptureDetail::KillProcessGroup(p);
            p.waitForFinished(5000);
        }
        if (m_terminated)
            m_exitCode = 0xFFFFFFFFu;
        else if (m_processId != 0)
            m_exitCode = quint32(CaptureDetail::ChildExitCode(p));
    }
    m_running = false;
    FreePipes();
    m_process.reset();
    m_processId = 0;
    DoTerminate();
}

void TCaptureCmd::FreePipes()
{
    m_lastChunk = QByteArray();
    m_stdOutPipe.reset();
    m_stdInPipe.reset();
    m_stdErrPipe.reset();
}
