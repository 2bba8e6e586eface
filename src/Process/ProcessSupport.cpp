#include "Process/ProcessSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace {
bool g_shuttingDown = false;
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

QString DisplayCommandLine(const QString& program, const QStringList& arguments)
{
    QStringList parts;
    for (const QString& s : QStringList(program) + arguments)
        parts << (s.isEmpty() || s.contains(QLatin1Char(' ')) ? QLatin1Char('"') + s + QLatin1Char('"') : s);
    return parts.join(QLatin1Char(' '));
}

void UseOwnProcessGroup(QProcess& p)
{
    const pid_t parent = ::getpid();
    p.setChildProcessModifier([parent] {
        ::setpgid(0, 0);
#ifdef Q_OS_LINUX
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The program may have ended before the line above.
        if (::getppid() != parent)
            ::_exit(127);
#endif
    });
}

namespace {

bool SignalProcessGroup(QProcess& p, int signal)
{
    // Only while QProcess has not reaped the child: until then its pid (and
    // the group named after it) cannot belong to anybody else.
    if (p.state() == QProcess::NotRunning)
        return false;
    const pid_t pid = pid_t(p.processId());
    if (pid <= 0)
        return false;
    if (::kill(-pid, signal) == 0)
        return true;
    // The child may not have entered its own group yet.
    return ::kill(pid, signal) == 0;
}

} // namespace

bool KillProcessGroup(QProcess& p)
{
    return SignalProcessGroup(p, SIGKILL);
}

void KillLeftoverGroup(qint64 leader)
{
    if (leader > 0)
        ::kill(-pid_t(leader), SIGKILL);
}

bool InterruptProcessGroup(QProcess& p)
{
    return SignalProcessGroup(p, SIGINT);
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
