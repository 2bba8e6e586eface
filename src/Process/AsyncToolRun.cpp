#include "Process/AsyncToolRun.h"

#include <QProcess>
#include <QTimer>

namespace {

// A superseded or cancelled tool is killed and reaped in the background.
void Abandon(QProcess* process)
{
    QObject::disconnect(process, nullptr, nullptr, nullptr);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->kill();
}

} // namespace

TAsyncToolRun::TAsyncToolRun(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_process)
            Finish(-1);
    });
}

TAsyncToolRun::~TAsyncToolRun()
{
    if (m_process) {
        QProcess* process = std::exchange(m_process, nullptr);
        QObject::disconnect(process, nullptr, nullptr, nullptr);
        process->kill();
        process->waitForFinished(1000);
        delete process;
    }
}

void TAsyncToolRun::Start(const QString& program, const QStringList& arguments, const QString& workDir,
                          int timeoutMs, TDone done)
{
    Cancel();
    ++m_generation;
    m_done = std::move(done);
    m_output.clear();
    m_partial.clear();
    auto* process = new QProcess; // no parent: it may outlive this object while it is reaped
    m_process = process;
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setWorkingDirectory(workDir);
    connect(process, &QProcess::readyReadStandardOutput, this, [this] { ReadOutput(false); });
    connect(process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        ReadOutput(true);
        Finish(status == QProcess::NormalExit ? code : -1);
    });
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            Finish(-1);
    });
    if (timeoutMs > 0)
        m_timer->start(timeoutMs);
    process->start(program, arguments);
}

void TAsyncToolRun::Cancel()
{
    m_timer->stop();
    m_done = nullptr;
    if (QProcess* process = std::exchange(m_process, nullptr))
        Abandon(process);
}

void TAsyncToolRun::ReadOutput(bool finished)
{
    if (!m_process)
        return;
    m_partial += m_process->readAllStandardOutput();
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = m_partial.indexOf('\n', start);
        if (end < 0)
            break;
        QByteArray line = m_partial.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        if (m_output.size() < MaxOutputLines)
            m_output.append(QString::fromLocal8Bit(line));
        start = end + 1;
    }
    m_partial.remove(0, start);
    if (finished && !m_partial.isEmpty() && m_output.size() < MaxOutputLines)
        m_output.append(QString::fromLocal8Bit(m_partial));
    // A flood without line ends must not grow without bound.
    if (finished || m_partial.size() > (1 << 20))
        m_partial.clear();
}

void TAsyncToolRun::Finish(int exitCode)
{
    m_timer->stop();
    TDone done = std::move(m_done);
    m_done = nullptr;
    if (QProcess* process = std::exchange(m_process, nullptr))
        Abandon(process);
    if (done)
        done(exitCode, m_output);
}
