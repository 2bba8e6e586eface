/*
 * Runs a console program with stdout and stderr merged and hands its output to onLine one line at
 * a time, each line decoded with the local 8-bit encoding. TConsoleLineCutter buffers the raw
 * chunks read from the child and cuts them into lines, splitting over-long lines into pieces
 * instead of dropping them. The main loop waits in 30 ms steps, reads and cuts the output, then
 * calls onIdle; either callback can set the shared abort flag to end the loop. After the loop, the
 * last output is read and any unterminated tail is delivered. An aborted or lingering child is
 * then stopped, and its process group is killed if needed. g_activeRuns counts the runs in
 * progress for ExecuteCapturedActive.
 */
#include "Common/CapExec.h"
#include "Common/CaptureProcess.h"
#include "Common/InjectDll.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace {
int g_activeRuns = 0;

struct TActiveRun {
    TActiveRun() { ++g_activeRuns; }
    ~TActiveRun() { --g_activeRuns; }
};

// Returns the first '\n' or '\r' in [p, end), or nullptr when there is none.
const char* FindLineEnd(const char* p, const char* end)
{
    for (; p < end; ++p) {
        if (*p == '\n' || *p == '\r')
            return p;
    }
    return nullptr;
}
} // namespace

// ------------------------------------------------------- TConsoleLineCutter

void TConsoleLineCutter::Append(const QByteArray& chunk)
{
    // An empty chunk changes nothing. When all pending bytes are consumed, the chunk replaces the
    // buffer and the offsets restart at 0; otherwise it is appended and m_scanned stays valid,
    // because bytes already scanned do not change.
    if (chunk.isEmpty())
        return;
    if (m_start >= m_pending.size()) {
        m_pending = chunk; // shares the data, no copy
        m_start = 0;
        m_scanned = 0;
    } else {
        m_pending.append(chunk);
    }
}

// m_start is the offset of the next undelivered line, and m_scanned is how many bytes after it are
// known to hold no line end, so each rescan resumes where the last one stopped.
void TConsoleLineCutter::Cut(const TLineFn& onLine, bool& abort)
{
    const char* const base = m_pending.constData();
    const qsizetype size = m_pending.size();
    while (!abort && m_start < size) {
        const char* begin = base + m_start;
        const char* end = FindLineEnd(begin + m_scanned, base + size);
        const qsizetype length = end ? end - begin : size - m_start;
        // If the line reaches MaxCapturedLineLength with or without an end, a piece cut back to a
        // character boundary is delivered, and the rest of the line is read again on the next
        // pass.
        if (length >= MaxCapturedLineLength) {
            // No line end within reach: deliver a piece, nothing is dropped.
            const qsizetype cut = CaptureDetail::CharBoundary(QByteArrayView(begin, MaxCapturedLineLength),
                                                              MaxCapturedLineLength);
            m_start += cut;
            m_scanned = length - cut; // already known to hold no line end
            onLine(QByteArrayView(begin, cut), abort);
            continue;
        }
        // A short line with no end yet waits for more data; the bytes already searched are not
        // searched again.
        if (!end) {
            m_scanned = length;
            break;
        }
        // "\n", "\r", "\r\n" and "\r\n\r" each end one line, so "a\r\n\rb" yields "a" and then
        // "b"; only bytes already in the buffer are checked.
        qsizetype endLength = 1;
        const qsizetype at = end - base;
        if (*end == '\r' && at + 1 < size && base[at + 1] == '\n')
            endLength = (at + 2 < size && base[at + 2] == '\r') ? 3 : 2;
        m_start = at + endLength;
        m_scanned = 0;
        onLine(QByteArrayView(begin, length), abort);
    }
    // Drop the consumed front once it outweighs the rest (keeps appending linear).
    if (m_start >= m_pending.size()) {
        m_pending.clear();
        m_start = 0;
    } else if (m_start > 0 && m_start >= m_pending.size() - m_start) {
        m_pending.remove(0, m_start);
        m_start = 0;
    }
}

// Returns the unconsumed bytes, which may be an empty array, and resets the cutter to empty.
QByteArray TConsoleLineCutter::TakeRest()
{
    QByteArray rest = m_pending.mid(m_start);
    m_pending.clear();
    m_start = 0;
    m_scanned = 0;
    return rest;
}

// ------------------------------------------------------------------ runner

bool ExecuteCapturedActive()
{
    return g_activeRuns > 0;
}

int GetProgramKind(const QString& path)
{
    // One pair of quotes is stripped first; only a ".pif" or ".PIF" ending counts as a DOS
    // program.
    const QString p = CaptureDetail::StripOneQuotePair(path);
    if (p.endsWith(QLatin1String(".pif")) || p.endsWith(QLatin1String(".PIF")))
        return pkDosProgram;
    return pkConsoleProgram;
}

int ExecuteCaptured(const QString& command, const QStringList& parameters, const QString& workDir,
                    bool injectHelper, const QString& pathPrefix, bool useStdInPipe,
                    const TCapIdleEvent& onIdle, const TCapLineEvent& onLine, QString* errorString)
{
    // Without a line callback nothing is started, and the active count is not touched.
    if (!onLine)
        return CapExecNotRun;
    TActiveRun active;

    // Both kinds decode with the system's 8-bit encoding here.
    (void)GetProgramKind(command);

    // The prefix goes into the child's environment only; our own PATH never changes.
    static const QRegularExpression separators(QStringLiteral("[;:]"));
    // The prefix may be split on ';' or ':'; for example "/opt/a;/opt/b" puts both folders before
    // the old PATH, joined with the platform's separator.
    const QStringList prefixDirs = pathPrefix.split(separators, Qt::SkipEmptyParts);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString oldPath = env.value(QStringLiteral("PATH"));
    if (!prefixDirs.isEmpty()) {
        QStringList path = prefixDirs;
        if (!oldPath.isEmpty())
            path << oldPath;
        env.insert(QStringLiteral("PATH"), path.join(QDir::listSeparator()));
    }

    // Lookup uses the work folder, then the prefix folders, then the old PATH folders, in the same
    // order as the child's PATH; an empty result means the start failed.
    const QString program = CaptureDetail::ResolveStartable(
        CaptureDetail::StripOneQuotePair(command.trimmed()), workDir, errorString,
        prefixDirs + oldPath.split(QDir::listSeparator(), Qt::SkipEmptyParts));
    if (program.isEmpty())
        return CapExecStartFailed;

    QProcess p;
    p.setProgram(program);
    p.setArguments(parameters);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Unless a pipe is asked for, the child's input is the null device, so reading it gives end of
    // file at once.
    if (!useStdInPipe)
        p.setStandardInputFile(QProcess::nullDevice());
    CaptureDetail::UseOwnProcessGroup(p);
    p.start(QIODevice::ReadWrite);
    if (!p.waitForStarted(-1)) {
        if (errorString)
            *errorString = p.errorString();
        return CapExecStartFailed;
    }

    if (injectHelper) {
        const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
        // Without a QCoreApplication the folder is empty and the library path starts with "/".
        InjectLibrary(p.processId(), dir + QLatin1Char('/') + QLatin1String(ConsoleHelperLibrary));
    }

    TConsoleLineCutter cutter;
    bool abort = false;
    const TConsoleLineCutter::TLineFn deliver = [&](QByteArrayView line, bool& stop) {
        onLine(QString::fromLocal8Bit(line), stop);
    };
    const auto readAndCut = [&] {
        cutter.Append(p.readAll());
        cutter.Cut(deliver, abort);
    };

    for (;;) {
        const bool ended = CaptureDetail::WaitPumping(p, 30);
        if (ended || abort)
            break;
        readAndCut();
        if (abort)
            break;
        if (onIdle)
            onIdle(abort);
        if (abort)
            break;
    }

    readAndCut();
    // What the caller asked to stop is not delivered any more.
    if (!abort && cutter.HasRest()) {
        const QByteArray rest = cutter.TakeRest();
        onLine(QString::fromLocal8Bit(rest), abort);
    }

    bool killed = false;
    // On abort with a stdin pipe, eight '\x03' bytes are written first, allowing up to 100 ms to
    // write them and 500 ms for the child to finish, before the process group is killed.
    if (abort && p.state() != QProcess::NotRunning) {
        if (useStdInPipe) {
            p.write(QByteArray(8, '\x03'));
            p.waitForBytesWritten(100);
            p.waitForFinished(500);
        }
        if (p.state() != QProcess::NotRunning)
            killed = CaptureDetail::KillProcessGroup(p);
    }
    // Any child still running gets 5 s to finish; after that its group is killed, the wait has no
    // limit, and the run counts as killed.
    if (p.state() != QProcess::NotRunning && !p.waitForFinished(5000)) {
        CaptureDetail::KillProcessGroup(p);
        killed = true;
        p.waitForFinished(-1);
    }
    // A killed run returns 1 whatever the child's exit code was.
    return killed ? 1 : CaptureDetail::ChildExitCode(p);
}
