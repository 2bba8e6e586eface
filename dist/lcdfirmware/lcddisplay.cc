// Firmware of the LCD controller: an ATmega8 that drives a 4x20 text
// display (HD44780-style controller in 4-bit mode) and takes what it shows
// as I2C slave at VIZO_LCD_ADDRESS, in the protocol of vizoLCD.h.
//
// The I2C interface is polled. While a byte is being shown the interface
// holds the bus clock low, so the master waits and nothing is lost, and no
// buffer is needed.
//
// Wiring: display D4 to D7 on PD4 to PD7, RS on PD2, E on PD3; R/W is tied
// to ground, so the busy flag cannot be read and every command gets its
// longest time. Bus on PC4 (SDA) and PC5 (SCL).

#ifndef F_CPU
#define F_CPU 8000000UL
#endif

#include "vizoLCD.h"

#include <avr/io.h>
#include <util/delay.h>

namespace {

const uint8_t rs = _BV(PD2);
const uint8_t enable = _BV(PD3);
const uint8_t rows = 4;
const uint8_t columns = 20;
// Rows 2 and 3 continue rows 0 and 1 in the display's memory.
const uint8_t rowAddress[rows] = {0x00, 0x40, 0x14, 0x54};

uint8_t row;
uint8_t column;

// The high half of value on D4 to D7, taken over by a pulse on E.
void Nibble(uint8_t value)
{
    PORTD = (PORTD & 0x0F) | (value & 0xF0);
    PORTD |= enable;
    _delay_us(1);
    PORTD &= ~enable;
    _delay_us(1);
}

void Write(uint8_t value, bool character)
{
    if (character)
        PORTD |= rs;
    else
        PORTD &= ~rs;
    Nibble(value);
    Nibble(value << 4);
    _delay_us(50);
}

void MoveCursor()
{
    Write(0x80 | (rowAddress[row] + column), false);
}

void Clear()
{
    Write(0x01, false);
    _delay_ms(2);
    row = 0;
    column = 0;
}

void NewLine()
{
    column = 0;
    row = (row + 1) % rows; // after the last row the top one is written over
    MoveCursor();
}

void Character(uint8_t c)
{
    Write(c, true);
    if (++column == columns)
        NewLine();
}

void InitDisplay()
{
    DDRD |= 0xF0 | rs | enable;
    _delay_ms(50); // the display's own start-up
    // Three times 8-bit mode brings the display into a known state from any
    // state it may be in, then the switch to 4 bits.
    Nibble(0x30);
    _delay_ms(5);
    Nibble(0x30);
    _delay_us(150);
    Nibble(0x30);
    _delay_us(150);
    Nibble(0x20);
    _delay_us(50);
    Write(0x28, false); // 4 bits, two-line addressing (how four rows are driven), 5x8 dots
    Write(0x08, false); // display off
    Clear();
    Write(0x06, false); // cursor moves right, display does not shift
    Write(0x0C, false); // display on, cursor hidden
}

// A GOTO waits for its row and column.
enum State { Normal, GotoRow, GotoColumn };
State state = Normal;
uint8_t gotoRow;

void Receive(uint8_t b)
{
    if (state == GotoRow) {
        gotoRow = b;
        state = GotoColumn;
        return;
    }
    if (state == GotoColumn) {
        state = Normal;
        if (gotoRow < rows && b < columns) {
            row = gotoRow;
            column = b;
            MoveCursor();
        }
        return;
    }
    if (b >= 0x20)
        Character(b);
    else if (b == VIZO_LCD_CLEAR)
        Clear();
    else if (b == VIZO_LCD_GOTO)
        state = GotoRow;
    else if (b == VIZO_LCD_NEWLINE)
        NewLine();
}

} // namespace

int main()
{
    // The interface answers first: a master that writes during the display's
    // start-up is held until it is ready.
    TWAR = VIZO_LCD_ADDRESS << 1;
    TWCR = _BV(TWEA) | _BV(TWEN);
    InitDisplay();
    for (;;) {
        if (!(TWCR & _BV(TWINT)))
            continue;
        uint8_t control = _BV(TWINT) | _BV(TWEA) | _BV(TWEN);
        switch (TWSR & 0xF8) {
        case 0x60: // a new transfer drops an unfinished GOTO
            state = Normal;
            break;
        case 0x80:
            Receive(TWDR);
            break;
        case 0xA8: // reading: nothing to tell
        case 0xB8:
            TWDR = 0;
            break;
        case 0x00: // bus error: release the lines
            control |= _BV(TWSTO);
            break;
        default:
            break;
        }
        TWCR = control;
    }
}
