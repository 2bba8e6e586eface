// The SlaveBoard class: the registers of the slave program over I2C (part
// of vizolib.a).

#include "vizoHardware.h"
#include "vizoSlave.h"

bool SlaveBoard::Connected()
{
    // An empty write to m_id; the result is whatever TwiWrite reports for it.
    return vizo::TwiWrite(m_id, 0, 0);
}

bool SlaveBoard::SetMotor(uint8_t motor, int speed)
{
    if (motor < 1 || motor > 2)
        return false;
    if (speed > 100)
        speed = 100;
    if (speed < -100)
        speed = -100;
    // Motor n goes to register MOTOR1 + n - 1, and the speed is sent as a signed byte, so -100
    // becomes 156.
    const uint8_t data[] = {uint8_t(VIZO_SLAVE_MOTOR1 + motor - 1), uint8_t(int8_t(speed))};
    return vizo::TwiWrite(m_id, data, sizeof(data));
}

bool SlaveBoard::SetLed(uint8_t led, bool on)
{
    if (led < 1 || led > 8)
        return false;
    const uint8_t bit = 1 << (led - 1);
    // m_leds caches all eight bits and changes only after a successful write, so a failed write
    // leaves it equal to the last state sent.
    const uint8_t leds = on ? (m_leds | bit) : (m_leds & ~bit);
    const uint8_t data[] = {VIZO_SLAVE_LEDS, leds};
    if (!vizo::TwiWrite(m_id, data, sizeof(data)))
        return false;
    m_leds = leds;
    return true;
}

bool SlaveBoard::ButtonPressed(uint8_t button)
{
    uint8_t buttons = 0;
    // An out-of-range button and a failed read both give false, the same as not pressed.
    if (button < 1 || button > 8 || !vizo::TwiReadRegisters(m_id, VIZO_SLAVE_BUTTONS, &buttons, 1))
        return false;
    return buttons & (1 << (button - 1));
}

uint16_t SlaveBoard::AnalogValue(uint8_t channel)
{
    uint8_t value[2];
    // Each channel is two registers, low byte first, so channel 3 starts at ANALOG + 6; a bad
    // channel or a failed read gives 0.
    if (channel > 7 || !vizo::TwiReadRegisters(m_id, VIZO_SLAVE_ANALOG + 2 * channel, value, 2))
        return 0;
    return value[0] | (uint16_t(value[1]) << 8);
}
