// Waiting on the millisecond tick (part of Gblib.a).

#include "gbHardware.h"
#include "gbTimer.h"

void gbWait(unsigned long ms)
{
    gb::StartTimer();
    const unsigned long start = gbMillis();
    // The difference stays right when the counter wraps after 49 days.
    while (gbMillis() - start < ms) {
    }
}
