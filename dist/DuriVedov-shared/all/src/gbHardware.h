#pragma once
// What the library sources share below the board class. Nothing here needs
// the device header: Gblib.a is compiled once for every board and reaches
// the hardware through the pin map and the functions of the board sources,
// which are compiled with the project for its controller.

#include <avr/common.h>
#include <stdint.h>

namespace gb {

// A port change through a pointer reads, changes and writes the register;
// an interrupt in between that changes the same port must not be undone.
class InterruptLock {
public:
    InterruptLock() : m_sreg(SREG) { __asm__ __volatile__("cli" ::: "memory"); }
    ~InterruptLock() { SREG = m_sreg; }

private:
    uint8_t m_sreg;
};

// One port pin: its three registers and its bit.
struct Pin {
    volatile uint8_t* port;
    volatile uint8_t* ddr;
    volatile uint8_t* in;
    uint8_t mask;
};

// A motor: its PWM output with the compare register that sets the duty,
// and its direction pin.
struct MotorPins {
    volatile uint16_t* compare;
    Pin pwm;
    Pin direction;
};

// The pin map, one source file per board layout, which also sets up the
// PWM timers of its motors.
extern const Pin leds[];
extern const uint8_t ledCount;
extern const Pin buttons[];
extern const uint8_t buttonCount;
extern const MotorPins motors[];
extern const uint8_t motorCount;
void SetupMotorTimers();
// Only the boards of generation 3 have one.
extern const Pin buzzer;

void Write(const Pin& p, bool high);

// Board sources.
void StartTimer();
void SerialPut(char c);

// Library (Gblib.a): value in decimal into text, which needs 12 bytes.
void FormatNumber(long value, char* text);
void FormatNumber(unsigned long value, char* text);

} // namespace gb
