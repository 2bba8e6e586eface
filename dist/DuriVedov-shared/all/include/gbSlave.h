#pragma once
// The registers of the slave program (GbI2cSlave), for a master board that
// uses the slave's motors, LEDs, buttons and analog inputs with I2cWrite and
// I2cRead at the slave ID. A write sets the register pointer with its first
// byte and stores the following bytes from there on; a read returns the
// bytes from the register pointer on. 16-bit values are stored low byte first.

enum {
    GB_SLAVE_MOTOR = 0x00,   // motors 1 to 4, speed -255 to 255, 16 bits each
    GB_SLAVE_LEDS = 0x08,    // bit 0 is LED 1
    GB_SLAVE_BUTTONS = 0x09, // bit 0 is button 1; read only
    GB_SLAVE_ANALOG = 0x0A,  // inputs 0 to 7, 16 bits each; read only
    GB_SLAVE_REGISTERS = GB_SLAVE_ANALOG + 16
};
