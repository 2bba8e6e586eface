#pragma once
// DuriVedov boards of generation 1 and 2: two motors, four LEDs, four
// buttons, eight analog inputs, serial port and I2C (see gbBoard.h).
// Make exactly one board object; the new-project template calls it "board".

#include "gbBoard.h"

class Board : public GbBoard {
};
