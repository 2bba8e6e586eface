// A program on the vizo library for the simulator: it writes to the serial
// port what the library did, and ends by sleeping with interrupts off,
// which stops the simulator.
#define F_CPU 16000000UL

#include "vizoLCD.h"
#include "vizoRazuzIvoze.h"
#include "vizoSlave.h"
#include "vizoTimer.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#include <util/delay.h>

RazuzIvoze bobby;
LCD lcd;

// LED 3 and the direction pin of motor 1 as the board's pin map has them.
#if defined(__AVR_ATmega128__)
#define LED3 (DDRC & PORTC & _BV(2))
#define MOTOR1_BACKWARDS (DDRB & PORTB & _BV(4))
#define BUTTON1_DDR (DDRD & _BV(4))
#else
#define LED3 (DDRB & PORTB & _BV(2))
#define MOTOR1_BACKWARDS (DDRD & PORTD & _BV(6))
#define BUTTON1_DDR (DDRD & _BV(2))
#endif

int main()
{
    bobby.SerialPrintln("vizo");
    bobby.SerialPrint("numbers=");
    bobby.SerialPrint(-1234);
    bobby.SerialPrint(' ');
    bobby.SerialPrint(0);
    bobby.SerialPrint(' ');
    bobby.SerialPrint(4000000000UL);
    bobby.SerialPrint(' ');
    bobby.SerialPrintln(-2147483647L - 1);

    // The tick against a wait counted in cycles; measured before printing,
    // which waits for the serial port.
    Wait(10); // the port has sent the lines above
    unsigned long start = Millis();
    _delay_ms(30);
    const unsigned long delayed = Millis() - start;
    start = Millis();
    Wait(20);
    const unsigned long waited = Millis() - start;
    bobby.SerialPrint("delay30=");
    bobby.SerialPrintln(delayed);
    bobby.SerialPrint("wait20=");
    bobby.SerialPrintln(waited);

    bobby.LedOn(3);
    bobby.SerialPrint("led3=");
    bobby.SerialPrint(LED3 ? 1 : 0);
    bobby.ToggleLed(3);
    bobby.SerialPrintln(LED3 ? ",1" : ",0");

    bobby.SetMotor(1, -50);
    bobby.SerialPrint("motor1=");
    bobby.SerialPrint(OCR1A);
    bobby.SerialPrintln(MOTOR1_BACKWARDS ? ",r" : ",v");

    bobby.SerialPrint("button1=");
    bobby.SerialPrintln(BUTTON1_DDR ? "output" : bobby.ButtonPressed(1) ? "pressed" : "open");

    // Nobody on the bus: both give up instead of hanging.
    bobby.SerialPrint("lcd=");
    bobby.SerialPrint(lcd.Print("x") ? 1 : 0);
    bobby.SerialPrint(" slave=");
    bobby.SerialPrintln(SlaveBoard(7).Connected() ? 1 : 0);
    bobby.SerialPrintln("end");

    Wait(5); // the last byte leaves the port
    cli();
    sleep_enable();
    sleep_cpu();
}
