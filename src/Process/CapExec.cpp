#include "Process/CapExec.h"
#include "Process/InjectDll.h"
#include "Process/ProcessRunner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

namespace {
int g_activeRuns = 0;

struct TActiveRun {
    TActiveRun() { ++g_activeRuns; }
    ~TActiveRun() { --g_activeRuns; }
};

} // namespace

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

    static const QRegularExpression separators(QStringLiteral("[;:]"));
    TRunSpec spec;
    spec.Program = command;
    spec.Arguments = parameters;
    spec.WorkDir = workDir;
    spec.SearchPath = pathPrefix.split(separators, Qt::SkipEmptyParts);
    spec.StdInPipe = useStdInPipe;

    TProcessRunner runner;
    bool abort = false;
    const auto check = [&] {
        if (abort)
            runner.Cancel();
    };
    runner.OnLine = [&](const QString& line, TLineKind, TOutputChannel) {
        onLine(line, abort);
        check();
    };
    if (onPartial)
        runner.OnPartial = [&](const QString& line, TOutputChannel) {
            onPartial(line, abort);
            check();
        };
    if (!runner.Start(spec)) {
        if (errorString)
            *errorString = runner.Result().Error;
        return CapExecStartFailed;
    }
    if (injectHelper) {
        const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
        InjectLibrary(runner.ProcessId(), dir + QLatin1Char('/') + QLatin1String(ConsoleHelperLibrary));
    }

    QEventLoop loop;
    QTimer idle;
    QObject::connect(&runner, &TProcessRunner::Finished, &loop, &QEventLoop::quit);
    QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
        if (onIdle && !abort) {
            onIdle(abort);
            check();
        }
    });
    idle.start(30);
    if (runner.Running())
        loop.exec();
    const TRunResult& result = runner.Result();
    return result.Outcome == TRunOutcome::Cancelled && (result.Killed || result.Crashed) ? 1 : result.ExitCode;
}
