#pragma once
// DuriVedov boards of generation 3: four motors, four LEDs, four buttons,
// eight analog inputs, a buzzer, serial port and I2C (see gbBoard.h).
// Make exactly one board object; the new-project template calls it "board".

#include "gbBoard.h"

class Board : public GbBoard {
public:
    // A tone of frequency Hz (40 to 20000) for ms milliseconds; returns
    // when it is over.
    void Beep(unsigned int frequency, unsigned int ms);
};
