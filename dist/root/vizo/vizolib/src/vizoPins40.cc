// Pin map of the RazuzIvoze with a 40-pin controller (ATmega32, ATmega644).
// Port A: the analog inputs; PC0/PC1: I2C; PD0/PD1: serial port.

#include "vizoHardware.h"

#include <avr/io.h>

#define PIN_OF(letter, bit) { &PORT##letter, &DDR##letter, &PIN##letter, 1 << (bit) }

const vizo::Pin vizo::leds[] = {PIN_OF(B, 0), PIN_OF(B, 1), PIN_OF(B, 2), PIN_OF(B, 3)};
const uint8_t vizo::ledCount = sizeof(leds) / sizeof(leds[0]);

const vizo::Pin vizo::buttons[] = {PIN_OF(D, 2), PIN_OF(D, 3), PIN_OF(B, 4)};
const uint8_t vizo::buttonCount = sizeof(buttons) / sizeof(buttons[0]);

// OC1A and OC1B of timer 1.
const vizo::MotorPins vizo::motors[] = {
    {&OCR1A, PIN_OF(D, 5), PIN_OF(D, 6)},
    {&OCR1B, PIN_OF(D, 4), PIN_OF(D, 7)},
};
const uint8_t vizo::motorCount = sizeof(motors) / sizeof(motors[0]);
