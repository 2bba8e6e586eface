#pragma once
// The slave program of every generation; GbI2cSlave.cc and GbI2cSlave3.cc
// include it after the header of their board. The board answers on the I2C
// bus at the address SLAVE_ID and lets the master board use its motors,
// LEDs, buttons and analog inputs through the registers of gbSlave.h. The
// IDE compiles it with the slave ID chosen for the transfer (-DSLAVE_ID=<n>).

#ifndef SLAVE_ID
#error "SLAVE_ID fehlt: das Slave-Programm wird mit seiner Slave-ID übersetzt, z.B. -DSLAVE_ID=5"
#endif
#if SLAVE_ID < 5 || SLAVE_ID > 127
#error "SLAVE_ID muss zwischen 5 und 127 liegen (I2C-Adressen haben 7 Bit)"
#endif

#include "gbSlave.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/pgmspace.h>

namespace {

#define SLAVE_TEXT2(x) #x
#define SLAVE_TEXT(x) SLAVE_TEXT2(x)
// Readable in the flash image: the ID this program was built for.
const char slaveIdText[] __attribute__((used)) PROGMEM = "SLAVE-ID=" SLAVE_TEXT(SLAVE_ID);

Board board;

volatile uint8_t registers[GB_SLAVE_REGISTERS];
volatile uint8_t pointer;
volatile bool pointerNext; // the next byte written sets the pointer
volatile bool outputsChanged;

void ApplyOutputs()
{
    int speeds[4];
    cli();
    for (uint8_t i = 0; i < 4; ++i)
        speeds[i] = int16_t(registers[GB_SLAVE_MOTOR + 2 * i] | (registers[GB_SLAVE_MOTOR + 2 * i + 1] << 8));
    const uint8_t leds = registers[GB_SLAVE_LEDS];
    outputsChanged = false;
    sei();
    for (uint8_t i = 0; i < 4; ++i)
        board.Motor(i + 1, speeds[i]);
    for (uint8_t i = 0; i < 8; ++i)
        board.Led(i + 1, leds & (1 << i));
}

void ReadInputs()
{
    uint8_t buttons = 0;
    for (uint8_t i = 0; i < 8; ++i) {
        if (board.Button(i + 1))
            buttons |= 1 << i;
    }
    registers[GB_SLAVE_BUTTONS] = buttons;
    for (uint8_t channel = 0; channel < 8; ++channel) {
        const uint16_t value = board.Analog(channel);
        // Both bytes together: the master must not read half of an old value.
        cli();
        registers[GB_SLAVE_ANALOG + 2 * channel] = value & 0xFF;
        registers[GB_SLAVE_ANALOG + 2 * channel + 1] = value >> 8;
        sei();
    }
}

} // namespace

ISR(TWI_vect)
{
    uint8_t control = (1 << TWINT) | (1 << TWEA) | (1 << TWEN) | (1 << TWIE);
    switch (TWSR & 0xF8) {
    case 0x60: // addressed for writing
    case 0x68: // the same after losing arbitration as master
        pointerNext = true;
        break;
    case 0x80: { // a byte written to us
        const uint8_t b = TWDR;
        if (pointerNext) {
            pointer = b;
            pointerNext = false;
        } else if (pointer <= GB_SLAVE_LEDS) {
            registers[pointer++] = b;
            outputsChanged = true;
        }
        break;
    }
    case 0xA8: // addressed for reading
    case 0xB0:
    case 0xB8: // the master wants another byte
        if (pointer < GB_SLAVE_REGISTERS)
            TWDR = registers[pointer++];
        else
            TWDR = 0xFF;
        break;
    case 0x00: // bus error: release the lines
        control |= 1 << TWSTO;
        break;
    default: // stop, repeated start, last byte sent
        break;
    }
    TWCR = control;
}

int main()
{
    TWAR = SLAVE_ID << 1;
    TWCR = (1 << TWEA) | (1 << TWEN) | (1 << TWIE);
    sei();
    while (true) {
        if (outputsChanged)
            ApplyOutputs();
        ReadInputs();
    }
}
