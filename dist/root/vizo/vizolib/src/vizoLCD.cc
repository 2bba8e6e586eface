// The LCD class: bytes of the display controller's protocol over I2C (part
// of vizolib.a).

#include "vizoHardware.h"
#include "vizoLCD.h"

namespace {

bool Send(const uint8_t* data, uint8_t length)
{
    return vizo::TwiWrite(VIZO_LCD_ADDRESS, data, length);
}

} // namespace

bool LCD::Clear()
{
    const uint8_t command = VIZO_LCD_CLEAR;
    return Send(&command, 1);
}

bool LCD::SetCursor(uint8_t row, uint8_t column)
{
    const uint8_t command[] = {VIZO_LCD_GOTO, row, column};
    return Send(command, sizeof(command));
}

bool LCD::Print(const char* text)
{
    // In pieces, so that a long text does not hold the bus for long.
    uint8_t piece[16];
    while (*text) {
        uint8_t n = 0;
        while (*text && n < sizeof(piece))
            piece[n++] = uint8_t(*text++);
        if (!Send(piece, n))
            return false;
    }
    return true;
}

bool LCD::Print(char c)
{
    const char text[] = {c, 0};
    return Print(text);
}

bool LCD::Print(long value)
{
    char text[12];
    vizo::FormatNumber(value, text);
    return Print(text);
}

bool LCD::Print(unsigned long value)
{
    char text[12];
    vizo::FormatNumber(value, text);
    return Print(text);
}
