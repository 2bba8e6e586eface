#pragma once
// Another RazuzIvoze board on the I2C bus that runs the slave program
// (transferred with its slave ID from the IDE): its motors, LEDs, buttons
// and analog inputs used from the master board.

#include <stdint.h>

// The slave program's registers. A write sets the register pointer with its
// first byte and stores the following bytes from there on; a read returns
// the bytes from the register pointer on.
enum {
    VIZO_SLAVE_MOTOR1 = 0x00,  // speed, -100 to 100 (signed byte)
    VIZO_SLAVE_MOTOR2 = 0x01,
    VIZO_SLAVE_LEDS = 0x02,    // bit 0 is LED 1
    VIZO_SLAVE_BUTTONS = 0x03, // bit 0 is button 1; read only
    VIZO_SLAVE_ANALOG = 0x04,  // A0 to A7, 16 bits each, low byte first; read only
    VIZO_SLAVE_REGISTERS = VIZO_SLAVE_ANALOG + 16
};

class SlaveBoard {
public:
    // id: the slave ID given when the slave program was transferred.
    explicit SlaveBoard(uint8_t id) : m_id(id), m_leds(0) {}

    // False when the slave did not answer.
    bool Connected();
    bool SetMotor(uint8_t motor, int speed);
    bool SetLed(uint8_t led, bool on);
    // False also when the slave did not answer.
    bool ButtonPressed(uint8_t button);
    // 0 when the slave did not answer.
    uint16_t AnalogValue(uint8_t channel);

private:
    uint8_t m_id;
    uint8_t m_leds;
};
