// Waiting on the millisecond tick (part of vizolib.a).

#include "vizoHardware.h"
#include "vizoTimer.h"

void Wait(unsigned long ms)
{
    vizo::StartTimer();
    const unsigned long start = Millis();
    // The difference stays right when the counter wraps after 49 days.
    while (Millis() - start < ms) {
    }
}
