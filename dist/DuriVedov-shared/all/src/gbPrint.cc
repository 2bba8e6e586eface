// Numbers as text, and the serial output of the board (part of Gblib.a).

#include "gbBoard.h"
#include "gbHardware.h"

void gb::FormatNumber(unsigned long value, char* text)
{
    char* end = text;
    do {
        *end++ = char('0' + value % 10);
        value /= 10;
    } while (value);
    *end = 0;
    // The digits came lowest first.
    while (text < --end) {
        const char c = *text;
        *text++ = *end;
        *end = c;
    }
}

void gb::FormatNumber(long value, char* text)
{
    if (value < 0) {
        *text++ = '-';
        // Negated as unsigned: -2147483648 has no positive long.
        FormatNumber(0UL - (unsigned long)value, text);
    } else {
        FormatNumber((unsigned long)value, text);
    }
}

void GbBoard::Print(const char* text)
{
    while (*text)
        gb::SerialPut(*text++);
}

void GbBoard::Print(char c)
{
    gb::SerialPut(c);
}

void GbBoard::Print(long value)
{
    char text[12];
    gb::FormatNumber(value, text);
    Print(text);
}

void GbBoard::Print(unsigned long value)
{
    char text[12];
    gb::FormatNumber(value, text);
    Print(text);
}
