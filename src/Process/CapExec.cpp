#include "Process/CapExec.h"
#include "Process/CaptureProcess.h"
#include "Process/InjectDll.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <cstring>

namespace {
int g_activeRuns = 0;

struct TActiveRun {
    TActiveRun() { ++g_activeRuns; }
    ~TActiveRun() { --g_activeRuns; }
};

} // namespace

// ------------------------------------------------------- TConsoleLineCutter

void TConsoleLineCutter::Append(const QByteArray& chunk)
{
    if (chunk.isEmpty())
        return;
    if (m_start >= m_chunk.size())
        m_chunk = chunk; // shares the data, no copy
    else
        m_chunk = m_chunk.mid(m_start) + chunk; // after an abort only
    m_start = 0;
}

QByteArray TConsoleLineCutter::TakeRest()
{
    QByteArray rest = m_carry + m_chunk.mid(m_start);
    m_carry.clear();
    m_chunk.clear();
    m_start = 0;
    return rest;
}

// ------------------------------------------------------------------ runner

bool ExecuteCapturedActive()
{
    return g_activeRuns > 0;
}

int GetProgramKind(const QString& path)
{
    const QString p = CaptureDetail::StripOneQuotePair(path);
    if (p.endsWith(QLatin1String(".pif")) || p.endsWith(QLatin1String(".PIF")))
        return pkDosProgram;
    return pkConsoleProgram;
}

int ExecuteCaptured(const QString& command, const QStringList& parameters, const QString& workDir,
                    bool injectHelper, const QString& pathPrefix, bool useStdInPipe,
                    const TCapIdleEvent& onIdle, const TCapLineEvent& onLine, QString* errorString,
                    const TCapPartialEvent& onPartial)
{
    if (!onLine)
        return CapExecNotRun;
    TActiveRun active;

    // Both kinds decode with the system's 8-bit encoding here.
    (void)GetProgramKind(command);

    // The prefix goes into the child's environment only; our own PATH never changes.
    static const QRegularExpression separators(QStringLiteral("[;:]"));
    const QStringList prefixDirs = pathPrefix.split(separators, Qt::SkipEmptyParts);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString oldPath = env.value(QStringLiteral("PATH"));
    if (!prefixDirs.isEmpty()) {
        QStringList path = prefixDirs;
        if (!oldPath.isEmpty())
            path << oldPath;
        env.insert(QStringLiteral("PATH"), path.join(QDir::listSeparator()));
    }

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
        InjectLibrary(p.processId(), dir + QLatin1Char('/') + QLatin1String(ConsoleHelperLibrary));
    }

    TConsoleLineCutter cutter;
    bool abort = false;
    CaptureDetail::TLineDecoder decoder;
    QString text;
    const auto deliver = [&](QByteArrayView line, bool& stop) {
        decoder.DecodeInto(text, line);
        onLine(text, stop);
    };
    const auto readAndCut = [&] {
        const QByteArray chunk = p.readAll();
        cutter.Append(chunk);
        cutter.Cut(deliver, abort);
        if (onPartial && !abort && !chunk.isEmpty() && !cutter.Pending().isEmpty()) {
            const QByteArray& pending = cutter.Pending();
            decoder.DecodeInto(text, QByteArrayView(pending).first(CaptureDetail::CharBoundary(pending, pending.size())));
            onPartial(text, abort);
        }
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
        deliver(rest, abort);
    }

    bool killed = false;
    if (abort && p.state() != QProcess::NotRunning) {
        if (useStdInPipe) {
            p.write(QByteArray(8, '\x03'));
            p.waitForBytesWritten(100);
            p.waitForFinished(500);
        }
        if (p.state() != QProcess::NotRunning)
            killed = CaptureDetail::KillProcessGroup(p);
    }
    if (p.state() != QProcess::NotRunning && !p.waitForFinished(5000)) {
        CaptureDetail::KillProcessGroup(p);
        killed = true;
        p.waitForFinished(-1);
    }
    return killed ? 1 : CaptureDetail::ChildExitCode(p);
}
