// Pin map of the generation 3 board with the ATmega1284P.
// Port A: the analog inputs; PC0/PC1: I2C; PD0/PD1: serial port.
// PC2 to PC5 are the JTAG pins: the fuses in sets.xml turn JTAG off.

#include "gbHardware.h"

#include <avr/io.h>

#define PIN_OF(letter, bit) { &PORT##letter, &DDR##letter, &PIN##letter, 1 << (bit) }

const gb::Pin gb::leds[] = {PIN_OF(C, 2), PIN_OF(C, 3), PIN_OF(C, 4), PIN_OF(C, 5)};
const uint8_t gb::ledCount = sizeof(leds) / sizeof(leds[0]);

const gb::Pin gb::buttons[] = {PIN_OF(B, 0), PIN_OF(B, 1), PIN_OF(B, 2), PIN_OF(B, 3)};
const uint8_t gb::buttonCount = sizeof(buttons) / sizeof(buttons[0]);

const gb::MotorPins gb::motors[] = {
    {&OCR1A, PIN_OF(D, 5), PIN_OF(D, 6)},
    {&OCR1B, PIN_OF(D, 4), PIN_OF(D, 7)},
    {&OCR3A, PIN_OF(B, 6), PIN_OF(C, 6)},
    {&OCR3B, PIN_OF(B, 7), PIN_OF(C, 7)},
};
const uint8_t gb::motorCount = sizeof(motors) / sizeof(motors[0]);

const gb::Pin gb::buzzer = PIN_OF(D, 3);

void gb::SetupMotorTimers()
{
    // Timers 1 and 3: 8-bit fast PWM at about 1 kHz.
    TCCR1A = (1 << COM1A1) | (1 << COM1B1) | (1 << WGM10);
    TCCR1B = (1 << WGM12) | (1 << CS11) | (1 << CS10);
    TCCR3A = (1 << COM3A1) | (1 << COM3B1) | (1 << WGM30);
    TCCR3B = (1 << WGM32) | (1 << CS31) | (1 << CS30);
}
