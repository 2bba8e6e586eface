/*
 * Runs a simulated board on a worker thread and lets the user-interface thread steer and watch it
 * without touching the board. Callers post commands into a queue under m_mutex. Run swaps the
 * queue out each turn, applies it, advances the board in small batches paced against wall time,
 * and copies its state into m_snapshot and its output into m_serial. Snapshot turns cumulative LED
 * on-times into brightness, and TSimSerialSource polls TakeSerial to present the output as a byte
 * source. Stop, also called by the destructor, joins the thread.
 */
#include "Simulator/Core/SimulationRunner.h"
#include "Utils/Exceptions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimerEvent>
#include <chrono>
#include <memory>

namespace {

// A run between two looks at the queue: well under a millisecond simulated.
constexpr double BatchSeconds = 0.0005;
// Real-time pacing sleeps when the simulation is this far ahead.
constexpr double AheadSeconds = 0.002;
// How often the snapshot is published (wall time).
constexpr qint64 PublishNs = 3'000'000;

} // namespace

TSimulationRunner::TSimulationRunner() = default;

TSimulationRunner::~TSimulationRunner()
{
    Stop();
}

void TSimulationRunner::Start(const QString& elf, const QString& mcu, quint32 frequency, const TBoardDescription& board)
{
    // Joins any earlier run first, so its thread no longer reads the members replaced below.
    Stop();
    m_elf = elf;
    m_mcu = mcu;
    m_frequency = frequency;
    m_board = board;
    {
        QMutexLocker lock(&m_mutex);
        // Commands still queued for the previous run are dropped, so a press meant for it cannot
        // reach the new board.
        m_commands.clear();
        m_snapshot = TSnapshot();
        m_snapshot.Started = true;
        m_snapshot.Buttons = board.Buttons.size();
        m_ledOnTime.clear();
        m_ledLevel.clear();
        m_snapshotTime = 0;
        m_serial.clear();
    }
    m_stop = false;
    // The thread uses this object until Stop joins it, which the destructor does.
    m_thread = std::thread([this] { Run(); });
}

void TSimulationRunner::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void TSimulationRunner::Post(TCommand command)
{
    QMutexLocker lock(&m_mutex);
    m_commands.append(std::move(command));
}

void TSimulationRunner::SetPaused(bool paused)
{
    // Flags travel in Value as 1.0 or 0.0; Run tests them against zero.
    Post({TCommand::Pause, 0, paused ? 1.0 : 0.0, {}});
}

void TSimulationRunner::Reset()
{
    Post({TCommand::Reset, 0, 0, {}});
}

void TSimulationRunner::SetSpeed(TSpeed speed)
{
    Post({TCommand::Speed, int(speed), 0, {}});
}

void TSimulationRunner::SetButton(int index, bool pressed)
{
    Post({TCommand::Button, index, pressed ? 1.0 : 0.0, {}});
}

void TSimulationRunner::SetAnalog(int channel, double volts)
{
    Post({TCommand::Analog, channel, volts, {}});
}

void TSimulationRunner::SendSerial(const QByteArray& bytes)
{
    Post({TCommand::Serial, 0, 0, bytes});
}

void TSimulationRunner::SetLcdAttached(bool attached)
{
    Post({TCommand::Lcd, 0, attached ? 1.0 : 0.0, {}});
}

TSimulationRunner::TSnapshot TSimulationRunner::Snapshot()
{
    QMutexLocker lock(&m_mutex);
    TSnapshot s = m_snapshot;
    // The published LED levels are cumulative on-times: the share since the
    // last snapshot taken is the brightness.
    // Asked again before the board went on: the levels as last answered.
    const double span = s.Time - m_snapshotTime;
    // For example, an on-time of 0.010 s at time 0.100 on the last call and 0.025 s at 0.130 now
    // gives (0.025 - 0.010) / 0.030 = 0.5.
    if (span > 0) {
        m_ledLevel = QVector<double>(s.LedLevel.size(), 0);
        for (int i = 0; i < s.LedLevel.size(); ++i) {
            // An LED with no earlier sample counts from zero on-time.
            const double before = i < m_ledOnTime.size() ? m_ledOnTime.at(i) : 0;
            m_ledLevel[i] = std::clamp((s.LedLevel.at(i) - before) / span, 0.0, 1.0);
        }
        m_ledOnTime = s.LedLevel;
        m_snapshotTime = s.Time;
    }
    s.LedLevel = m_ledLevel;
    return s;
}

QByteArray TSimulationRunner::TakeSerial()
{
    QMutexLocker lock(&m_mutex);
    // Hands over the buffered bytes and empties the buffer, so each byte is returned once.
    return std::exchange(m_serial, {});
}

void TSimulationRunner::Run()
{
    // The board lives only on this thread; other threads see it only through m_snapshot and
    // m_serial.
    std::unique_ptr<TSimBoard> board;
    QByteArray serial;
    bool lcdAttached = true;
    auto load = [&] {
        board = std::make_unique<TSimBoard>();
        // Output collects here without locking and is moved into m_serial when the snapshot is
        // published.
        board->OnSerial = [&serial](char c) { serial += c; };
        try {
            board->Load(m_elf, m_mcu, m_frequency, m_board);
            // The display's plugged-in state outlives a Reset, which builds a new board.
            board->SetLcdAttached(lcdAttached);
        } catch (const EVeltoraError& e) {
            QMutexLocker lock(&m_mutex);
            m_snapshot.Error = e.Message();
            board.reset();
        }
    };
    load();
    bool paused = false;
    TSpeed speed = TSpeed::RealTime;
    QElapsedTimer wall, published;
    wall.start();
    published.start();
    double wallBase = 0, simBase = 0; // real-time pacing from these
    // Restarts pacing from now, so time spent paused, idle or at another speed is not caught up
    // afterwards.
    auto rebase = [&] {
        wallBase = wall.nsecsElapsed() / 1e9;
        simBase = board ? board->Time() : 0;
    };
    while (!m_stop) {
        QList<TCommand> commands;
        {
            QMutexLocker lock(&m_mutex);
            commands.swap(m_commands);
        }
        for (const TCommand& c : commands) {
            switch (c.What) {
            case TCommand::Button:
                if (board)
                    board->SetButton(c.Index, c.Value != 0);
                break;
            case TCommand::Analog:
                if (board)
                    board->SetAnalog(c.Index, c.Value);
                break;
            case TCommand::Serial:
                if (board)
                    board->SendSerial(c.Bytes);
                break;
            case TCommand::Pause:
                paused = c.Value != 0;
                rebase();
                break;
            case TCommand::Reset: {
                load();
                QMutexLocker lock(&m_mutex);
                m_ledOnTime.clear();
                m_ledLevel.clear();
                m_snapshotTime = 0;
                rebase();
                break;
            }
            case TCommand::Speed:
                speed = TSpeed(c.Index);
                rebase();
                break;
            case TCommand::Lcd:
                lcdAttached = c.Value != 0;
                if (board)
                    board->SetLcdAttached(lcdAttached);
                break;
            }
        }
        const bool running = board && !paused && board->State() == TSimBoard::TState::Running;
        if (running) {
            board->RunUntil(board->Time() + BatchSeconds);
            if (speed != TSpeed::Fastest) {
                const double factor = speed == TSpeed::Tenth ? 0.1 : 1.0;
                // Measures how far simulated time, scaled by speed, runs ahead of wall time. At a
                // tenth, 0.001 s simulated against 0.005 s wall gives 0.01 - 0.005 = 0.005 s
                // ahead, so the thread sleeps 0.004 s.
                const double ahead = (board->Time() - simBase) / factor - (wall.nsecsElapsed() / 1e9 - wallBase);
                if (ahead > AheadSeconds)
                    std::this_thread::sleep_for(std::chrono::duration<double>(ahead - AheadSeconds / 2));
            }
        } else {
            // A finished, crashed, paused or unloaded board is looked at every 5 ms instead of
            // spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            rebase();
        }
        // While not running it publishes every turn, so a final state or a pause shows without
        // waiting.
        if (published.nsecsElapsed() >= PublishNs || !running) {
            published.restart();
            QMutexLocker lock(&m_mutex);
            m_snapshot.Paused = paused;
            m_serial += serial;
            serial.clear();
            if (board) {
                m_snapshot.State = board->State();
                m_snapshot.CrashAddress = board->CrashAddress();
                m_snapshot.Time = board->Time();
                // These are cumulative on-times; Snapshot converts them to brightness.
                m_snapshot.LedLevel.resize(board->LedCount());
                for (int i = 0; i < board->LedCount(); ++i)
                    m_snapshot.LedLevel[i] = board->LedOnTime(i);
                m_snapshot.MotorDuty.resize(board->MotorCount());
                m_snapshot.MotorBackwards.resize(board->MotorCount());
                for (int i = 0; i < board->MotorCount(); ++i) {
                    m_snapshot.MotorDuty[i] = board->MotorDuty(i);
                    m_snapshot.MotorBackwards[i] = board->MotorBackwards(i);
                }
                m_snapshot.LcdUsed = board->LcdUsed();
                // The rows are copied only once the program has talked to the display.
                if (m_snapshot.LcdUsed)
                    m_snapshot.LcdRows = board->LcdRows();
            }
        }
    }
}

// ---------------------------------------------------------------- serial

TSimSerialSource::TSimSerialSource(std::shared_ptr<TSimulationRunner> runner, QObject* parent)
    : IByteSource(parent), m_runner(std::move(runner))
{
}

QString TSimSerialSource::Name() const
{
    return QCoreApplication::translate("SimulationRunner", "Virtuelles Board");
}

bool TSimSerialSource::Open(QString*)
{
    // Opening again while open keeps the one timer; opening never fails.
    if (!m_open) {
        m_open = true;
        m_timer = startTimer(30);
    }
    return true;
}

void TSimSerialSource::Close()
{
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
    m_open = false;
}

bool TSimSerialSource::Write(const QByteArray& bytes)
{
    if (!m_open)
        return false;
    // The bytes wait in the runner's queue until the worker's next turn.
    m_runner->SendSerial(bytes);
    return true;
}

void TSimSerialSource::Poll()
{
    const QByteArray bytes = m_runner->TakeSerial();
    if (!bytes.isEmpty())
        emit Received(bytes);
}
