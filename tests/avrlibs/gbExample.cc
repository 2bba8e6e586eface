// A program on the DuriVedov library of any generation for the simulator:
// it writes to the serial port what the library did, and ends by sleeping
// with interrupts off, which stops the simulator.
#define F_CPU 16000000UL

#if defined(__AVR_ATmega128__) || defined(__AVR_ATmega1284P__)
#include "DuriVedov3.h"
#else
#include "DuriVedov.h"
#endif
#include "gbTimer.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#include <util/delay.h>

Board board;

// LED 3, the direction pin of motor 1 and button 1 as the pin maps have them.
#if defined(__AVR_ATmega128__)
#define LED3 (DDRC & PORTC & _BV(2))
#define MOTOR1_BACKWARDS (DDRB & PORTB & _BV(4))
#define BUTTON1_DDR (DDRA & _BV(0))
#else
#define LED3 (DDRC & PORTC & _BV(4))
#define MOTOR1_BACKWARDS (DDRD & PORTD & _BV(6))
#define BUTTON1_DDR (DDRB & _BV(0))
#endif

int main()
{
    board.PrintLine("DuriVedov");
    board.Print("numbers=");
    board.Print(-1234);
    board.Print(' ');
    board.Print(0);
    board.Print(' ');
    board.Print(4000000000UL);
    board.Print(' ');
    board.PrintLine(-2147483647L - 1);

    // The tick against a wait counted in cycles; measured before printing,
    // which waits for the serial port.
    gbWait(10); // the port has sent the lines above
    unsigned long start = gbMillis();
    _delay_ms(30);
    const unsigned long delayed = gbMillis() - start;
    start = gbMillis();
    gbWait(20);
    const unsigned long waited = gbMillis() - start;
#if defined(__AVR_ATmega128__) || defined(__AVR_ATmega1284P__)
    start = gbMillis();
    board.Beep(1000, 10);
    const unsigned long beeped = gbMillis() - start;
#endif
    board.Print("delay30=");
    board.PrintLine(delayed);
    board.Print("wait20=");
    board.PrintLine(waited);
#if defined(__AVR_ATmega128__) || defined(__AVR_ATmega1284P__)
    board.Print("beep10=");
    board.PrintLine(beeped);
#endif

    board.Led(3, true);
    board.Print("led3=");
    board.Print(LED3 ? 1 : 0);
    board.LedToggle(3);
    board.PrintLine(LED3 ? ",1" : ",0");

    board.Motor(1, -128);
    board.Print("motor1=");
    board.Print(OCR1A);
    board.PrintLine(MOTOR1_BACKWARDS ? ",r" : ",v");

    board.Print("button1=");
    board.PrintLine(BUTTON1_DDR ? "output" : board.Button(1) ? "pressed" : "open");

    // Nobody on the bus: the write gives up instead of hanging.
    const uint8_t data[] = {1, 2};
    board.Print("i2c=");
    board.PrintLine(board.I2cWrite(7, data, sizeof(data)) ? 1 : 0);
    board.PrintLine("end");

    gbWait(5); // the last byte leaves the port
    cli();
    sleep_enable();
    sleep_cpu();
}
