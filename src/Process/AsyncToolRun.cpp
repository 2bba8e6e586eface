#include "Process/AsyncToolRun.h"
#include "Process/ProcessRunner.h"

#include <QTimer>

TAsyncToolRun::TAsyncToolRun(QObject* parent) : QObject(parent) {}

TAsyncToolRun::~TAsyncToolRun() = default;

bool TAsyncToolRun::Running() const
{
    return m_runner && m_runner->Running();
}

void TAsyncToolRun::Start(const QString& program, const QStringList& arguments, const QString& workDir,
                          int timeoutMs, TDone done)
{
    Cancel();
    ++m_generation;
    m_done = std::move(done);
    m_output.clear();
    m_runner = std::make_unique<TProcessRunner>();
    m_runner->OnLine = [this](const QString& line, TLineKind kind, TOutputChannel) {
        if (kind == TLineKind::Line && m_output.size() < MaxOutputLines)
            m_output.append(line);
    };
    m_runner->OnFinished = [this](const TRunResult& result) {
        Finish(result.Outcome == TRunOutcome::Exited && !result.Crashed ? result.ExitCode : -1);
    };
    TRunSpec spec;
    spec.Program = program;
    spec.Arguments = arguments;
    spec.WorkDir = workDir;
    spec.TimeoutMs = timeoutMs;
    if (!m_runner->Start(spec)) {
        // The answer comes from the event loop, as that of a run that started.
        QTimer::singleShot(0, this, [this, generation = m_generation] {
            if (generation == m_generation && m_done)
                Finish(-1);
        });
    }
}

void TAsyncToolRun::Cancel()
{
    m_done = nullptr;
    if (m_runner) {
        // A superseded tool is killed; its runner goes later, as this may
        // be called from inside its own handlers.
        m_runner->OnLine = nullptr;
        m_runner->OnFinished = nullptr;
        m_runner->Kill();
        m_runner.release()->deleteLater();
    }
}

void TAsyncToolRun::Finish(int exitCode)
{
    TDone done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(exitCode, m_output);
    emit Finished();
}
