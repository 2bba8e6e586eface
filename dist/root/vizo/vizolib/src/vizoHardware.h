#pragma once
// What the library sources share below the public classes. Nothing here
// needs the device header: the code in vizolib.a is compiled once for all
// boards and reaches the hardware through the pin map and the functions of
// the board sources, which are compiled with the project for its controller.

#include <avr/common.h>
#include <stdint.h>

namespace vizo {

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

// The pin map, one source file per board layout.
extern const Pin leds[];
extern const uint8_t ledCount;
extern const Pin buttons[];
extern const uint8_t buttonCount;
extern const MotorPins motors[];
extern const uint8_t motorCount;

// Board sources.
void StartTimer();
void SerialPut(char c);
// address: 7 bits. False when nobody answered or the bus hangs.
bool TwiWrite(uint8_t address, const uint8_t* data, uint8_t length);
// Writes reg, then reads length bytes after a repeated start.
bool TwiReadRegisters(uint8_t address, uint8_t reg, uint8_t* data, uint8_t length);

// Library (vizolib.a): value in decimal into text, which needs 12 bytes;
// the length without the terminating zero.
uint8_t FormatNumber(long value, char* text);
uint8_t FormatNumber(unsigned long value, char* text);

} // namespace vizo
