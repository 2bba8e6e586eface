#pragma once
// What every DuriVedov board offers; the class Board of DuriVedov.h (or
// DuriVedov3.h) is the board of the generation, with what that one adds.
//
// Motors, LEDs and buttons are counted from 1 as printed on the board,
// analog inputs from 0. Numbers the board does not have are ignored. The
// serial port runs at 19200 Bd, 8 data bits, no parity, 1 stop bit.

#include <stdint.h>

class GbBoard {
public:
    // Sets up the hardware and enables interrupts.
    GbBoard();

    // speed from -255 (full backwards) to 255 (full forwards); 0 stops.
    void Motor(uint8_t motor, int speed);
    void MotorsOff();
    uint8_t MotorCount() const;

    void Led(uint8_t led, bool on);
    void LedToggle(uint8_t led);

    // true while the button is pressed.
    bool Button(uint8_t button);
    // 0 (0 V) to 1023 (5 V).
    uint16_t Analog(uint8_t channel);

    // Numbers in decimal; PrintLine ends the line with CR LF.
    void Print(const char* text);
    void Print(char c);
    void Print(long value);
    void Print(unsigned long value);
    void Print(int value) { Print(long(value)); }
    void Print(unsigned int value) { Print((unsigned long)value); }
    template <class T> void PrintLine(T value)
    {
        Print(value);
        Print("\r\n");
    }

    // I2C (100 kHz) with 7-bit addresses; false when nobody answered.
    bool I2cWrite(uint8_t address, const uint8_t* data, uint8_t length);
    // Sends reg, then reads length bytes from there on.
    bool I2cRead(uint8_t address, uint8_t reg, uint8_t* data, uint8_t length);
};
