#pragma once
// A C source of a given number of lines for the editor benchmarks: a mix of
// comments, code and strings, CR LF line ends.

#include <QByteArray>

inline QByteArray MakeSource(int lines)
{
    QByteArray text;
    text.reserve(lines * 42);
    for (int i = 0; i < lines; ++i) {
        switch (i % 8) {
        case 0: text += "/* block " + QByteArray::number(i) + " of the generated source */\r\n"; break;
        case 1: text += "static int value_" + QByteArray::number(i) + "(int a, int b)\r\n"; break;
        case 2: text += "{   /* body of value_" + QByteArray::number(i - 1) + " */\r\n"; break;
        case 3: text += "    int sum = a + b * " + QByteArray::number(i % 97) + "; // running sum\r\n"; break;
        case 4: text += "    if (sum > 1000) { sum -= 0x3FF; } /* wrap */\r\n"; break;
        case 5: text += "    printf(\"line %d\\n\", sum);\r\n"; break;
        case 6: text += "    return sum;                   /* done */\r\n"; break;
        default: text += "}   /* end of value_" + QByteArray::number(i - 6) + " */\r\n"; break;
        }
    }
    return text;
}
