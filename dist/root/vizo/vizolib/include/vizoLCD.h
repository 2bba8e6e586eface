#pragma once
// The 4x20 text display with its own controller, an ATmega8 running the
// LCD firmware, on the I2C bus at VIZO_LCD_ADDRESS. Rows 0 to 3, columns
// 0 to 19; text that runs past the end of a row goes on in the next one.
// Every call returns false when the display did not answer.

#include <stdint.h>

// Below the slave IDs, which start at 5.
#define VIZO_LCD_ADDRESS 4

// What the controller understands: these bytes, and every byte from 0x20
// on as a character at the cursor. A transfer that ends in the middle of a
// command does not carry it over into the next one.
enum {
    VIZO_LCD_CLEAR = 0x01,   // clear, cursor to row 0, column 0
    VIZO_LCD_GOTO = 0x02,    // followed by the row and the column
    VIZO_LCD_NEWLINE = 0x0A  // cursor to column 0 of the next row
};

class LCD {
public:
    // Sends nothing: the display may still be starting up.
    LCD() {}

    bool Clear();
    bool SetCursor(uint8_t row, uint8_t column);
    bool Print(const char* text);
    bool Print(char c);
    bool Print(long value);
    bool Print(unsigned long value);
    bool Print(int value) { return Print(long(value)); }
    bool Print(unsigned int value) { return Print((unsigned long)value); }
};
