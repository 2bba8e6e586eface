#pragma once
// Milliseconds since the board object was set up, and waiting on them.

unsigned long gbMillis();
// Interrupts go on meanwhile. Starts the tick when no board object did.
void gbWait(unsigned long ms);
