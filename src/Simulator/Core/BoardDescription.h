#pragma once
// Which pin of the controller is which part of the board. Read from the
// board library's own pin table (its "Pins" source of the board set), so
// that the library and the simulation never disagree.

#include <QList>
#include <QString>

struct TBoardPin {
    char Port = 0; // 'A'..'G'
    int Bit = -1;
    bool operator==(const TBoardPin&) const = default;
};

struct TBoardMotor {
    QString Compare;     // the timer's compare register, "OCR1A": the duty
    TBoardPin Pwm;       // the compare unit's output
    TBoardPin Direction; // high: backwards
};

struct TBoardDescription {
    QList<TBoardPin> Leds;
    QList<TBoardPin> Buttons;
    QList<TBoardMotor> Motors;
    int LcdAddress = -1; // the text display's I2C address; -1: none
};

// Reads the tables "leds[] = {PIN_OF(B, 0), ...}", "buttons[]" and
// "motors[] = {{&OCR1A, PIN_OF(D, 5), PIN_OF(D, 6)}, ...}" of a pin source;
// raises EVeltoraError when the file cannot be read or holds no LED table.
// The display's address is the library's "#define ..._LCD_ADDRESS n" in a
// header of the include folder beside the source folder.
TBoardDescription ReadBoardPins(const QString& fileName);
