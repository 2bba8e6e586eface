#pragma once
// A board's controller simulated cycle by cycle (simavr), with the parts of
// the board the program drives: LEDs, buttons, motors' direction pins and the
// serial line. Every call stays on the thread that made it: the simulation
// core is not thread-safe.

#include "Simulator/Core/BoardDescription.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>

struct avr_t;

class TSimBoard {
public:
    enum class TState { Running, Done, Crashed };

    TSimBoard();
    ~TSimBoard();
    // Whether the faults of the simulation core are worked around (before
    // Load); off only to show in a test that a fault is still there.
    void SetWorkarounds(bool on);
    // The core's pending cycle timers: how a test sees work it does per cycle.
    int PendingCycleTimers() const;
    TSimBoard(const TSimBoard&) = delete;
    TSimBoard& operator=(const TSimBoard&) = delete;

    // Loads the program (an ELF file with its symbols) into a controller
    // mcu ("atmega32") at frequency; raises EVeltoraError when it cannot.
    void Load(const QString& elfFile, const QString& mcu, quint32 frequency, const TBoardDescription& board);

    // Runs until the simulated time reaches seconds or the program ends.
    TState RunUntil(double seconds);
    TState State() const { return m_state; }
    double Time() const;
    // Where the program crashed (a byte address).
    quint32 CrashAddress() const { return m_crashAddress; }

    // A button held down (to ground, as the board's buttons are wired) or let go.
    void SetButton(int index, bool pressed);
    bool Led(int index) const;
    int LedCount() const { return m_board.Leds.size(); }
    // The simulated seconds the LED has been on since the start: the share
    // of a span gives its brightness (PWM and blinking alike).
    double LedOnTime(int index) const;
    int ButtonCount() const { return m_board.Buttons.size(); }
    // A motor's duty in percent (from its compare register, the libraries'
    // 8-bit PWM) and direction.
    int MotorDuty(int index) const;
    bool MotorBackwards(int index) const;
    int MotorCount() const { return m_board.Motors.size(); }
    // The voltage at an analog input (ADC channel), 0 to 5 V.
    void SetAnalog(int channel, double volts);

    // Text to the program's serial input, handed over as fast as the
    // program's receiver takes it.
    void SendSerial(const QByteArray& bytes);

    // The 4x20 text display on the I2C bus (when the board has one): plugged
    // in or not, whether the program has talked to it, and its four rows.
    void SetLcdAttached(bool attached);
    bool LcdUsed() const;
    QStringList LcdRows() const;

    // What the program sends on its serial line.
    std::function<void(char)> OnSerial;
    // A LED went on or off (at the simulated time).
    std::function<void(double time, int led, bool on)> OnLed;
    // A motor's duty or direction changed (seen within a millisecond).
    std::function<void(double time, int motor)> OnMotor;

private:
    struct TImpl;
    std::unique_ptr<TImpl> d;
    TBoardDescription m_board;
    TState m_state = TState::Running;
    quint32 m_crashAddress = 0;
};
