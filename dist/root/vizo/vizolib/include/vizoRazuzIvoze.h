#pragma once
// The RazuzIvoze controller board: two motors, four LEDs, three buttons,
// eight analog inputs, a serial port (9600 Bd, 8 data bits, no parity,
// 1 stop bit) and the I2C bus for the LCD and slave boards.
//
// Make exactly one board object (the new-project template calls it
// "bobby"); its constructor sets up the hardware and enables interrupts.
// Motors, LEDs and buttons are counted from 1 as printed on the board,
// analog inputs from 0 (A0 to A7). Numbers out of range are ignored.

#include <stdint.h>

class RazuzIvoze {
public:
    RazuzIvoze();

    // speed from -100 (full backwards) to 100 (full forwards); 0 stops.
    void SetMotor(uint8_t motor, int speed);
    void StopMotors();

    void SetLed(uint8_t led, bool on);
    void LedOn(uint8_t led) { SetLed(led, true); }
    void LedOff(uint8_t led) { SetLed(led, false); }
    void ToggleLed(uint8_t led);

    bool ButtonPressed(uint8_t button);
    // 0 (0 V) to 1023 (5 V).
    uint16_t AnalogValue(uint8_t channel);

    // Numbers in decimal; SerialPrintln ends the line with CR LF.
    void SerialPrint(const char* text);
    void SerialPrint(char c);
    void SerialPrint(long value);
    void SerialPrint(unsigned long value);
    void SerialPrint(int value) { SerialPrint(long(value)); }
    void SerialPrint(unsigned int value) { SerialPrint((unsigned long)value); }
    template <class T> void SerialPrintln(T value)
    {
        SerialPrint(value);
        SerialPrint("\r\n");
    }
    // true, with the character in c, when one has arrived.
    bool SerialRead(char& c);
};
