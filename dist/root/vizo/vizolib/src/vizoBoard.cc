// The parts of the RazuzIvoze that need the controller's registers: set-up,
// millisecond tick, serial port, analog inputs and the I2C master. Compiled
// with the project for its controller; where the controllers of the board
// sets name or lay out a register differently, the names the device header
// defines tell them apart.

#ifndef F_CPU
#define F_CPU 16000000UL
#endif

#include "vizoHardware.h"
#include "vizoRazuzIvoze.h"
#include "vizoTimer.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <util/delay_basic.h>

#if defined(UDR0)
#define SERIAL_DATA UDR0
#define SERIAL_STATUS UCSR0A
#define SERIAL_CONTROL UCSR0B
#define SERIAL_RATE_HIGH UBRR0H
#define SERIAL_RATE_LOW UBRR0L
#define SERIAL_RX_DONE RXC0
#define SERIAL_TX_EMPTY UDRE0
#define SERIAL_RX_ON RXEN0
#define SERIAL_TX_ON TXEN0
#else
#define SERIAL_DATA UDR
#define SERIAL_STATUS UCSRA
#define SERIAL_CONTROL UCSRB
#define SERIAL_RATE_HIGH UBRRH
#define SERIAL_RATE_LOW UBRRL
#define SERIAL_RX_DONE RXC
#define SERIAL_TX_EMPTY UDRE
#define SERIAL_RX_ON RXEN
#define SERIAL_TX_ON TXEN
#endif

namespace {

const unsigned long serialBaud = 9600;
const uint8_t tickCompare = F_CPU / 64 / 1000 - 1; // 1 ms at clock/64
// A little more than 100 ms of polling; the LCD controller holds the clock
// low while it works, which takes up to 2 ms.
const unsigned long twiPatience = F_CPU / 80;

volatile unsigned long ticks;
bool timerRunning;

void OutputLow(const vizo::Pin& p)
{
    *p.port &= uint8_t(~p.mask);
    *p.ddr |= p.mask;
}

bool TwiWait()
{
    for (unsigned long n = 0; n < twiPatience; ++n) {
        if (TWCR & (1 << TWINT))
            return true;
    }
    TWCR = 0; // resets the interface of a hanging bus
    return false;
}

uint8_t TwiStatus()
{
    return TWSR & 0xF8;
}

bool TwiFail()
{
    TWCR = (1 << TWINT) | (1 << TWSTO) | (1 << TWEN);
    return false;
}

// A start (or repeated start) and the address byte; true when acknowledged.
bool TwiStart(uint8_t addressByte)
{
    TWCR = (1 << TWINT) | (1 << TWSTA) | (1 << TWEN);
    if (!TwiWait())
        return false;
    if (TwiStatus() != 0x08 && TwiStatus() != 0x10)
        return TwiFail();
    TWDR = addressByte;
    TWCR = (1 << TWINT) | (1 << TWEN);
    if (!TwiWait())
        return false;
    const uint8_t expected = (addressByte & 1) ? 0x40 : 0x18;
    return TwiStatus() == expected || TwiFail();
}

bool TwiSend(uint8_t b)
{
    TWDR = b;
    TWCR = (1 << TWINT) | (1 << TWEN);
    if (!TwiWait())
        return false;
    return TwiStatus() == 0x28 || TwiFail();
}

void TwiStop()
{
    TWCR = (1 << TWINT) | (1 << TWSTO) | (1 << TWEN);
}

} // namespace

#if defined(TIMER0_COMPA_vect)
ISR(TIMER0_COMPA_vect)
#else
ISR(TIMER0_COMP_vect)
#endif
{
    ++ticks;
}

RazuzIvoze::RazuzIvoze()
{
    for (uint8_t i = 0; i < vizo::ledCount; ++i)
        OutputLow(vizo::leds[i]);
    for (uint8_t i = 0; i < vizo::buttonCount; ++i) {
        *vizo::buttons[i].ddr &= uint8_t(~vizo::buttons[i].mask);
        *vizo::buttons[i].port |= vizo::buttons[i].mask; // pull-up: a button connects to ground
    }
    for (uint8_t i = 0; i < vizo::motorCount; ++i) {
        *vizo::motors[i].compare = 0;
        OutputLow(vizo::motors[i].pwm);
        OutputLow(vizo::motors[i].direction);
    }
    // Both motors on timer 1: 8-bit fast PWM at about 1 kHz.
    TCCR1A = (1 << COM1A1) | (1 << COM1B1) | (1 << WGM10);
    TCCR1B = (1 << WGM12) | (1 << CS11) | (1 << CS10);

    const uint16_t rate = (F_CPU + 8 * serialBaud) / (16 * serialBaud) - 1;
    SERIAL_RATE_HIGH = rate >> 8;
    SERIAL_RATE_LOW = rate & 0xFF;
    SERIAL_CONTROL = (1 << SERIAL_RX_ON) | (1 << SERIAL_TX_ON); // 8N1 is the reset state

    ADMUX = 1 << REFS0; // AVcc as reference
    ADCSRA = (1 << ADEN) | (1 << ADPS2) | (1 << ADPS1) | (1 << ADPS0); // 125 kHz

    TWSR = 0;
    TWBR = (F_CPU / 100000UL - 16) / 2; // 100 kHz

    vizo::StartTimer();
}

uint16_t RazuzIvoze::AnalogValue(uint8_t channel)
{
    if (channel > 7)
        return 0;
    ADMUX = (1 << REFS0) | channel;
    ADCSRA |= 1 << ADSC;
    while (ADCSRA & (1 << ADSC)) {
    }
    return ADC;
}

bool RazuzIvoze::SerialRead(char& c)
{
    if (!(SERIAL_STATUS & (1 << SERIAL_RX_DONE)))
        return false;
    c = SERIAL_DATA;
    return true;
}

void vizo::SerialPut(char c)
{
    while (!(SERIAL_STATUS & (1 << SERIAL_TX_EMPTY))) {
    }
    SERIAL_DATA = c;
}

void vizo::StartTimer()
{
    if (timerRunning)
        return;
    timerRunning = true;
#if defined(TCCR0A)
    TCCR0A = 1 << WGM01;
    TCCR0B = (1 << CS01) | (1 << CS00);
    OCR0A = tickCompare;
    TIMSK0 |= 1 << OCIE0A;
#elif defined(AS0)
    // This timer 0 can run from a watch crystal; its prescaler steps differ.
    TCCR0 = (1 << WGM01) | (1 << CS02);
    OCR0 = tickCompare;
    TIMSK |= 1 << OCIE0;
#else
    TCCR0 = (1 << WGM01) | (1 << CS01) | (1 << CS00);
    OCR0 = tickCompare;
    TIMSK |= 1 << OCIE0;
#endif
    sei();
}

unsigned long Millis()
{
    const uint8_t sreg = SREG;
    cli();
    const unsigned long t = ticks;
    SREG = sreg;
    return t;
}

void WaitUs(unsigned int us)
{
    // _delay_loop_2 takes 4 cycles a round; 0 rounds would mean 65536.
    const uint16_t roundsPerMs = F_CPU / 4000;
    for (; us >= 1000; us -= 1000)
        _delay_loop_2(roundsPerMs);
    const uint16_t rounds = us * uint16_t(F_CPU / 4000000UL);
    if (rounds)
        _delay_loop_2(rounds);
}

bool vizo::TwiWrite(uint8_t address, const uint8_t* data, uint8_t length)
{
    if (!TwiStart(address << 1))
        return false;
    for (uint8_t i = 0; i < length; ++i) {
        if (!TwiSend(data[i]))
            return false;
    }
    TwiStop();
    return true;
}

bool vizo::TwiReadRegisters(uint8_t address, uint8_t reg, uint8_t* data, uint8_t length)
{
    if (!TwiStart(address << 1) || !TwiSend(reg) || !TwiStart((address << 1) | 1))
        return false;
    for (uint8_t i = 0; i < length; ++i) {
        // The last byte is not acknowledged: that ends the slave's sending.
        const bool last = i + 1 == length;
        TWCR = (1 << TWINT) | (1 << TWEN) | (last ? 0 : (1 << TWEA));
        if (!TwiWait())
            return false;
        if (TwiStatus() != (last ? 0x58 : 0x50))
            return TwiFail();
        data[i] = TWDR;
    }
    TwiStop();
    return true;
}
