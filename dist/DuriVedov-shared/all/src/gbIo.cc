// LEDs, buttons and motors through the board's pin map (part of Gblib.a).

#include "gbBoard.h"
#include "gbHardware.h"

void gb::Write(const Pin& p, bool high)
{
    InterruptLock lock;
    if (high)
        *p.port |= p.mask;
    else
        *p.port &= uint8_t(~p.mask);
}

void GbBoard::Led(uint8_t led, bool on)
{
    // LEDs are counted from 1. Zero and numbers above ledCount are ignored, and led - 1 picks the
    // entry in the pin map.
    if (led >= 1 && led <= gb::ledCount)
        gb::Write(gb::leds[led - 1], on);
}

void GbBoard::LedToggle(uint8_t led)
{
    if (led >= 1 && led <= gb::ledCount) {
        const gb::Pin& p = gb::leds[led - 1];
        // The toggle also reads, changes and writes the port, so it takes the same lock as Write.
        gb::InterruptLock lock;
        *p.port ^= p.mask;
    }
}

bool GbBoard::Button(uint8_t button)
{
    if (button < 1 || button > gb::buttonCount)
        return false;
    const gb::Pin& p = gb::buttons[button - 1];
    return !(*p.in & p.mask); // a pressed button pulls its input to ground
}

uint8_t GbBoard::MotorCount() const
{
    return gb::motorCount;
}

void GbBoard::Motor(uint8_t motor, int speed)
{
    if (motor < 1 || motor > gb::motorCount)
        return;
    // Speed is clamped to -255..255. The magnitude becomes the duty and the sign sets the
    // direction pin: -300 gives duty 255 with the direction pin high.
    if (speed > 255)
        speed = 255;
    if (speed < -255)
        speed = -255;
    const gb::MotorPins& m = gb::motors[motor - 1];
    *m.compare = uint8_t(speed < 0 ? -speed : speed);
    gb::Write(m.direction, speed < 0);
}

void GbBoard::MotorsOff()
{
    // Motor numbers start at 1, so the loop runs up to and including motorCount.
    for (uint8_t i = 1; i <= gb::motorCount; ++i)
        Motor(i, 0);
}
