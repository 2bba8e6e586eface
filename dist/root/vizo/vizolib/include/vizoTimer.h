#pragma once
// Time since start and waiting, counted by the board's millisecond tick.
// The board object starts the tick; Wait starts it as well, so it never
// waits forever.

unsigned long Millis();
// Other work stops meanwhile; interrupts go on.
void Wait(unsigned long ms);
// Short waits, counted in processor cycles (not disturbed by the tick, but
// made longer by interrupts that come in between).
void WaitUs(unsigned int us);
