// Numbers as text, and the serial output of the board (part of vizolib.a).

#include "vizoHardware.h"
#include "vizoRazuzIvoze.h"

uint8_t vizo::FormatNumber(unsigned long value, char* text)
{
    // Digits are collected least significant first, then reversed; 305 becomes "503" and then
    // "305", returning 3, and the do-while makes 0 give "0". text needs n + 1 bytes.
    char digits[10];
    uint8_t n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    for (uint8_t i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    text[n] = 0;
    return n;
}

uint8_t vizo::FormatNumber(long value, char* text)
{
    if (value >= 0)
        return FormatNumber((unsigned long)value, text);
    // For example, -42 writes '-' and then "42", returning 3.
    text[0] = '-';
    // Negated as unsigned: -2147483648 has no positive long.
    return 1 + FormatNumber(0UL - (unsigned long)value, text + 1);
}

void RazuzIvoze::SerialPrint(const char* text)
{
    while (*text)
        vizo::SerialPut(*text++);
}

void RazuzIvoze::SerialPrint(char c)
{
    vizo::SerialPut(c);
}

void RazuzIvoze::SerialPrint(long value)
{
    // Twelve chars hold a sign, up to ten digits and the terminating NUL.
    char text[12];
    vizo::FormatNumber(value, text);
    SerialPrint(text);
}

void RazuzIvoze::SerialPrint(unsigned long value)
{
    char text[12];
    vizo::FormatNumber(value, text);
    SerialPrint(text);
}
