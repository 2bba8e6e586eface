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
};

// Reads the tables "leds[] = {PIN_OF(B, 0), ...}", "buttons[]" and
// "motors[] = {{&OCR1A, PIN_OF(D, 5), PIN_OF(D, 6)}, ...}" of a pin source;
// raises EVeltoraError when the file cannot be read or holds no LED table.
TBoardDescription ReadBoardPins(const QString& fileName);
