// The buzzer of the generation 3 boards, driven by toggling its pin.

#ifndef F_CPU
#define F_CPU 16000000UL
#endif

#include "DuriVedov3.h"
#include "gbHardware.h"

#include <util/delay_basic.h>

void Board::Beep(unsigned int frequency, unsigned int ms)
{
    if (frequency < 40)
        frequency = 40; // longer half periods do not fit the delay loop
    if (frequency > 20000)
        frequency = 20000;
    // _delay_loop_2 takes 4 cycles a round.
    const uint16_t rounds = F_CPU / 8 / frequency;
    unsigned long halfPeriods = 2UL * frequency * ms / 1000;
    *gb::buzzer.ddr |= gb::buzzer.mask;
    for (; halfPeriods; --halfPeriods) {
        {
            gb::InterruptLock lock;
            *gb::buzzer.port ^= gb::buzzer.mask;
        }
        _delay_loop_2(rounds);
    }
    gb::Write(gb::buzzer, false);
}
