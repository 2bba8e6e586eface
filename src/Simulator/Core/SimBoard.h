#pragma once
// A board's controller simulated cycle by cycle (simavr), with the parts of
// the board the program drives: LEDs, buttons, motors' direction pins and the
// serial line. Every call stays on the thread that made it: the simulation
// core is not thread-safe.

#include "Simulator/Core/BoardDescription.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>

struct avr_t;

class TSimBoard {
public:
    enum class TState { Running, Done, Crashed };

    TSimBoard();
    ~TSimBoard();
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

    // Text to the program's serial input, handed over as fast as the
    // program's receiver takes it.
    void SendSerial(const QByteArray& bytes);

    // What the program sends on its serial line.
    std::function<void(char)> OnSerial;
    // A LED went on or off (at the simulated time).
    std::function<void(double time, int led, bool on)> OnLed;

private:
    struct TImpl;
    std::unique_ptr<TImpl> d;
    TBoardDescription m_board;
    TState m_state = TState::Running;
    quint32 m_crashAddress = 0;
};
