#pragma once
// The virtual board on a thread of its own. Every simavr call stays on that
// thread; the window sends commands through a queue that the thread takes
// between short runs, and reads a snapshot of the board that the thread
// publishes a few hundred times a second. No signal per pin change: a
// program toggling a pin would send millions a second.

#include "Serial/Core/ByteSource.h"
#include "Simulator/Core/BoardDescription.h"
#include "Simulator/Core/SimBoard.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVector>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class TSimulationRunner {
public:
    enum class TSpeed { RealTime, Tenth, Fastest };

    struct TSnapshot {
        bool Started = false;
        bool Paused = false;
        TSimBoard::TState State = TSimBoard::TState::Running;
        QString Error; // the program could not be loaded
        quint32 CrashAddress = 0;
        double Time = 0;
        // Each LED's share of on-time since the last snapshot taken.
        QVector<double> LedLevel;
        QVector<int> MotorDuty;
        QVector<bool> MotorBackwards;
        int Buttons = 0;
        bool LcdUsed = false; // the program has talked to the display
        QStringList LcdRows;
    };

    TSimulationRunner();
    ~TSimulationRunner();

    // Loads the program and starts it (again, from its reset).
    void Start(const QString& elf, const QString& mcu, quint32 frequency, const TBoardDescription& board);
    void Stop();
    bool Running() const { return m_thread.joinable(); }
    void SetPaused(bool paused);
    void Reset();
    void SetSpeed(TSpeed speed);
    void SetButton(int index, bool pressed);
    void SetAnalog(int channel, double volts);
    void SendSerial(const QByteArray& bytes);
    // Plugs the text display in or out (kept over a reset).
    void SetLcdAttached(bool attached);

    // The board as last published; the LED levels cover the time since the
    // previous call.
    TSnapshot Snapshot();
    // What the program sent on its serial line since the last call.
    QByteArray TakeSerial();

private:
    void Run();
    struct TCommand {
        enum Kind { Button, Analog, Serial, Pause, Reset, Speed, Lcd } What;
        int Index = 0;
        double Value = 0;
        QByteArray Bytes;
    };
    void Post(TCommand command);

    QString m_elf, m_mcu;
    quint32 m_frequency = 16000000;
    TBoardDescription m_board;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};

    mutable QMutex m_mutex; // guards everything below
    QList<TCommand> m_commands;
    TSnapshot m_snapshot;
    QVector<double> m_ledOnTime; // at the last snapshot taken
    QVector<double> m_ledLevel;  // as last answered
    double m_snapshotTime = 0;
    QByteArray m_serial;
};

// The virtual board's serial line as the serial monitor's byte source.
class TSimSerialSource : public IByteSource {
    Q_OBJECT
public:
    // Keeps the runner: the window may take the board away first.
    explicit TSimSerialSource(std::shared_ptr<TSimulationRunner> runner, QObject* parent = nullptr);
    QString Name() const override;
    bool Open(QString* error) override;
    void Close() override;
    bool IsOpen() const override { return m_open; }
    bool Write(const QByteArray& bytes) override;

private:
    void Poll();
    std::shared_ptr<TSimulationRunner> m_runner;
    bool m_open = false;
    int m_timer = 0;
    void timerEvent(QTimerEvent*) override { Poll(); }
};
