// Pin map of the RazuzIvoze with a 64-pin controller (ATmega128).
// Port F: the analog inputs (JTAG must be off, see the fuses in sets.xml);
// PD0/PD1: I2C; PE0/PE1: serial port.

#include "vizoHardware.h"

#include <avr/io.h>

#define PIN_OF(letter, bit) { &PORT##letter, &DDR##letter, &PIN##letter, 1 << (bit) }

const vizo::Pin vizo::leds[] = {PIN_OF(C, 0), PIN_OF(C, 1), PIN_OF(C, 2), PIN_OF(C, 3)};
const uint8_t vizo::ledCount = sizeof(leds) / sizeof(leds[0]);

const vizo::Pin vizo::buttons[] = {PIN_OF(D, 4), PIN_OF(D, 5), PIN_OF(D, 6)};
const uint8_t vizo::buttonCount = sizeof(buttons) / sizeof(buttons[0]);

// OC1A and OC1B of timer 1.
const vizo::MotorPins vizo::motors[] = {
    {&OCR1A, PIN_OF(B, 5), PIN_OF(B, 4)},
    {&OCR1B, PIN_OF(B, 6), PIN_OF(B, 7)},
};
const uint8_t vizo::motorCount = sizeof(motors) / sizeof(motors[0]);
