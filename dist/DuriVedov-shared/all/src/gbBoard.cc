// The parts of a DuriVedov board that need the controller's registers:
// set-up, millisecond tick, serial port, analog inputs and I2C. Compiled
// with the project for its controller; where the controllers of the board
// sets name or lay out a register differently, the names the device header
// defines tell them apart.

#ifndef F_CPU
#define F_CPU 16000000UL
#endif

#include "gbBoard.h"
#include "gbHardware.h"
#include "gbTimer.h"

#include <avr/interrupt.h>
#include <avr/io.h>

#if defined(UDR0)
#define SERIAL_DATA UDR0
#define SERIAL_STATUS UCSR0A
#define SERIAL_CONTROL UCSR0B
#define SERIAL_RATE_HIGH UBRR0H
#define SERIAL_RATE_LOW UBRR0L
#define SERIAL_TX_EMPTY UDRE0
#define SERIAL_TX_ON TXEN0
#else
#define SERIAL_DATA UDR
#define SERIAL_STATUS UCSRA
#define SERIAL_CONTROL UCSRB
#define SERIAL_RATE_HIGH UBRRH
#define SERIAL_RATE_LOW UBRRL
#define SERIAL_TX_EMPTY UDRE
#define SERIAL_TX_ON TXEN
#endif

namespace {

const unsigned long serialBaud = 19200;
// A little more than 100 ms of polling before a hanging bus is given up.
const unsigned long i2cPatience = F_CPU / 80;

volatile unsigned long ticks;
bool timerRunning;

void OutputLow(const gb::Pin& p)
{
    *p.port &= uint8_t(~p.mask);
    *p.ddr |= p.mask;
}

// Starts a step of the interface and waits for its end; the status then,
// or 0xFF when the bus hangs (the interface is reset).
uint8_t I2cStep(uint8_t control)
{
    TWCR = control | (1 << TWINT) | (1 << TWEN);
    for (unsigned long n = 0; n < i2cPatience; ++n) {
        if (TWCR & (1 << TWINT))
            return TWSR & 0xF8;
    }
    TWCR = 0;
    return 0xFF;
}

// A start (or repeated start) and the address byte; true when acknowledged.
bool I2cStart(uint8_t addressByte)
{
    const uint8_t started = I2cStep(1 << TWSTA);
    if (started != 0x08 && started != 0x10)
        return false;
    TWDR = addressByte;
    return I2cStep(0) == ((addressByte & 1) ? 0x40 : 0x18);
}

bool I2cSend(uint8_t b)
{
    TWDR = b;
    return I2cStep(0) == 0x28;
}

// Ends every transfer, also a failed one, so the bus is free again.
bool I2cStop(bool ok)
{
    if (TWCR & (1 << TWEN))
        TWCR = (1 << TWINT) | (1 << TWSTO) | (1 << TWEN);
    return ok;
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

GbBoard::GbBoard()
{
    for (uint8_t i = 0; i < gb::ledCount; ++i)
        OutputLow(gb::leds[i]);
    for (uint8_t i = 0; i < gb::buttonCount; ++i) {
        *gb::buttons[i].ddr &= uint8_t(~gb::buttons[i].mask);
        *gb::buttons[i].port |= gb::buttons[i].mask; // pull-up
    }
    for (uint8_t i = 0; i < gb::motorCount; ++i) {
        *gb::motors[i].compare = 0;
        OutputLow(gb::motors[i].pwm);
        OutputLow(gb::motors[i].direction);
    }
    gb::SetupMotorTimers();

    const uint16_t rate = (F_CPU + 8 * serialBaud) / (16 * serialBaud) - 1;
    SERIAL_RATE_HIGH = rate >> 8;
    SERIAL_RATE_LOW = rate & 0xFF;
    SERIAL_CONTROL = 1 << SERIAL_TX_ON; // 8N1 is the reset state

    ADMUX = 1 << REFS0; // AVcc as reference
    ADCSRA = (1 << ADEN) | (1 << ADPS2) | (1 << ADPS1) | (1 << ADPS0); // 125 kHz

    TWSR = 0;
    TWBR = (F_CPU / 100000UL - 16) / 2; // 100 kHz

    gb::StartTimer();
}

uint16_t GbBoard::Analog(uint8_t channel)
{
    if (channel > 7)
        return 0;
    ADMUX = (1 << REFS0) | channel;
    ADCSRA |= 1 << ADSC;
    while (ADCSRA & (1 << ADSC)) {
    }
    return ADC;
}

bool GbBoard::I2cWrite(uint8_t address, const uint8_t* data, uint8_t length)
{
    if (!I2cStart(address << 1))
        return I2cStop(false);
    for (uint8_t i = 0; i < length; ++i) {
        if (!I2cSend(data[i]))
            return I2cStop(false);
    }
    return I2cStop(true);
}

bool GbBoard::I2cRead(uint8_t address, uint8_t reg, uint8_t* data, uint8_t length)
{
    if (!I2cStart(address << 1) || !I2cSend(reg) || !I2cStart((address << 1) | 1))
        return I2cStop(false);
    for (uint8_t i = 0; i < length; ++i) {
        // The last byte is not acknowledged: that ends the slave's sending.
        const bool last = i + 1 == length;
        if (I2cStep(last ? 0 : (1 << TWEA)) != (last ? 0x58 : 0x50))
            return I2cStop(false);
        data[i] = TWDR;
    }
    return I2cStop(true);
}

void gb::SerialPut(char c)
{
    while (!(SERIAL_STATUS & (1 << SERIAL_TX_EMPTY))) {
    }
    SERIAL_DATA = c;
}

void gb::StartTimer()
{
    if (timerRunning)
        return;
    timerRunning = true;
    const uint8_t compare = F_CPU / 64 / 1000 - 1; // 1 ms at clock/64
#if defined(TCCR0A)
    TCCR0A = 1 << WGM01;
    TCCR0B = (1 << CS01) | (1 << CS00);
    OCR0A = compare;
    TIMSK0 |= 1 << OCIE0A;
#elif defined(AS0)
    // This timer 0 can run from a watch crystal; its prescaler steps differ.
    TCCR0 = (1 << WGM01) | (1 << CS02);
    OCR0 = compare;
    TIMSK |= 1 << OCIE0;
#else
    TCCR0 = (1 << WGM01) | (1 << CS01) | (1 << CS00);
    OCR0 = compare;
    TIMSK |= 1 << OCIE0;
#endif
    sei();
}

unsigned long gbMillis()
{
    const uint8_t sreg = SREG;
    cli();
    const unsigned long t = ticks;
    SREG = sreg;
    return t;
}
