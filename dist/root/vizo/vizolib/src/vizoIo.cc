// LEDs, buttons and motors through the board's pin map (part of vizolib.a).

#include "vizoHardware.h"
#include "vizoRazuzIvoze.h"

namespace {

// Sets or clears the pin's mask bits in its port register; the read-modify-write runs while an
// InterruptLock is in scope.
void Write(const vizo::Pin& p, bool high)
{
    vizo::InterruptLock lock;
    if (high)
        *p.port |= p.mask;
    else
        *p.port &= uint8_t(~p.mask);
}

} // namespace

void RazuzIvoze::SetLed(uint8_t led, bool on)
{
    // LEDs are numbered from 1; 0 or a number above ledCount is ignored without any result.
    if (led >= 1 && led <= vizo::ledCount)
        Write(vizo::leds[led - 1], on);
}

void RazuzIvoze::ToggleLed(uint8_t led)
{
    if (led >= 1 && led <= vizo::ledCount) {
        const vizo::Pin& p = vizo::leds[led - 1];
        vizo::InterruptLock lock;
        *p.port ^= p.mask;
    }
}

bool RazuzIvoze::ButtonPressed(uint8_t button)
{
    if (button < 1 || button > vizo::buttonCount)
        return false;
    const vizo::Pin& p = vizo::buttons[button - 1];
    // A pressed button reads low, so the result is true when the pin's input bit is clear; an
    // out-of-range button gives false.
    return !(*p.in & p.mask);
}

void RazuzIvoze::SetMotor(uint8_t motor, int speed)
{
    if (motor < 1 || motor > vizo::motorCount)
        return;
    if (speed > 100)
        speed = 100;
    if (speed < -100)
        speed = -100;
    const vizo::MotorPins& m = vizo::motors[motor - 1];
    const bool backwards = speed < 0;
    // The magnitude is scaled from 0..100 to 0..255, so speed 100 gives 255, and -50 gives 12750 /
    // 100 = 127 with the direction pin high.
    const uint8_t duty = uint16_t(backwards ? -speed : speed) * 255 / 100;
    *m.compare = duty;
    Write(m.direction, backwards);
}

void RazuzIvoze::StopMotors()
{
    // Motors are numbered from 1, so this covers each entry of motors once, giving each duty 0 and
    // a low direction pin.
    for (uint8_t i = 1; i <= vizo::motorCount; ++i)
        SetMotor(i, 0);
}
