#include "Simulator/Core/SimBoard.h"
#include "Utils/Exceptions.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>

extern "C" {
#include <avr_adc.h>
#include <avr_extint.h>
#include <avr_ioport.h>
#include <avr_timer.h>
#include <avr_twi.h>
#include <avr_uart.h>
#include <sim_avr.h>
#include <sim_elf.h>
#include <sim_irq.h>
}

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("SimBoard", text);
}

// The board whose simulation runs on this thread: simavr's logger knows
// only the core.
thread_local TSimBoard* t_running = nullptr;
thread_local bool t_invalidOpcode = false;
thread_local uint32_t t_invalidAt = 0;

// simavr's own messages would mix with the program's serial output; of them
// only an invalid instruction matters (simavr itself goes on after it).
void Logger(avr_t* avr, const int level, const char* format, va_list ap)
{
    if (level <= LOG_ERROR && t_running && std::strstr(format, "Invalid Opcode") && !t_invalidOpcode) {
        t_invalidOpcode = true;
        t_invalidAt = avr ? avr->pc : 0;
    }
    if (qEnvironmentVariableIsSet("VELTORA_SIMAVR_LOG"))
        std::vfprintf(stderr, format, ap);
}

// simavr's peripherals of one kind ("port", "timer", "uart", "twi"), as
// their own structures.
template <class T>
QList<T*> Peripherals(avr_t* avr, const char* kind)
{
    QList<T*> found;
    for (avr_io_t* io = avr->io_port; io; io = io->next)
        if (io->kind && std::strcmp(io->kind, kind) == 0)
            found << reinterpret_cast<T*>(io);
    return found;
}

avr_timer_wgm_t Wgm(uint32_t kind, uint32_t size, uint32_t top = avr_timer_wgm_reg_constant)
{
    avr_timer_wgm_t wgm{};
    wgm.kind = kind;
    wgm.size = size;
    wgm.top = top;
    return wgm;
}

} // namespace

struct TSimBoard::TImpl {
    avr_t* avr = nullptr;
    TSimBoard* owner = nullptr;
    quint32 frequency = 16000000;
    bool workarounds = true;
    // The value of every watched pin, as last notified.
    QVector<bool> ledOn;
    QVector<double> ledOnTime, ledSince;
    // Each motor's compare register (data addresses, 0: not found), its
    // direction pin and what was last reported.
    struct TMotor {
        uint16_t low = 0, high = 0;
        uint16_t directionPort = 0; // PORTx of the direction pin (0: not found)
        uint8_t directionMask = 0;
        int duty = 0;
        bool backwards = false;
    };
    QVector<TMotor> motors;
    avr_cycle_count_t nextMotorLook = 0;
    std::deque<char> serialIn;
    bool receiverReady = true;

    // The text display: its controller's protocol at message level, so the
    // library's own code runs, its "no answer" path included.
    struct TLcd {
        static constexpr int Rows = 4, Columns = 20;
        bool attached = true;
        bool used = false;
        bool addressed = false;
        enum { Normal, GotoRow, GotoColumn } state = Normal;
        int gotoRow = 0;
        int row = 0, column = 0;
        QByteArray text = QByteArray(Rows * Columns, ' ');

        void NewLine()
        {
            column = 0;
            row = (row + 1) % Rows; // after the last row the top one is written over
        }
        void Receive(uint8_t b)
        {
            if (state == GotoRow) {
                gotoRow = b;
                state = GotoColumn;
            } else if (state == GotoColumn) {
                state = Normal;
                if (gotoRow < Rows && b < Columns) {
                    row = gotoRow;
                    column = b;
                }
            } else if (b >= 0x20) {
                text[row * Columns + column] = char(b);
                if (++column == Columns)
                    NewLine();
            } else if (b == 0x01) {
                text.fill(' ');
                row = column = 0;
            } else if (b == 0x02) {
                state = GotoRow;
            } else if (b == 0x0A) {
                NewLine();
            }
        }
    } lcd;
    int lcdAddress = -1;
    uint16_t twcr = 0, twsr = 0;
    uint8_t twint = 0;
    avr_irq_t* twiIn = nullptr;
    // The master has sent an address and waits for its status.
    bool twiAddressSent = false;

    void OnTwiOutput(uint32_t value)
    {
        avr_twi_msg_irq_t msg;
        msg.u.v = value;
        const uint8_t addr = msg.u.twi.addr;
        auto ack = [&] { avr_raise_irq(twiIn, avr_twi_irq_msg(TWI_COND_ACK, addr, 1)); };
        if (msg.u.twi.msg & TWI_COND_START) {
            twiAddressSent = true;
            lcd.addressed = lcd.attached && lcdAddress >= 0 && (addr >> 1) == lcdAddress && !(addr & 1);
            if (lcd.addressed) {
                lcd.used = true;
                lcd.state = TLcd::Normal; // a new transfer drops an unfinished GOTO
                ack();
            }
        } else if (msg.u.twi.msg & TWI_COND_WRITE) {
            if (lcd.addressed) {
                lcd.Receive(msg.u.twi.data);
                ack();
            }
        } else if (msg.u.twi.msg & TWI_COND_STOP) {
            lcd.addressed = false;
        }
    }

    struct TPinHook {
        TImpl* impl;
        int index;
    };
    std::deque<TPinHook> hooks;

    double Now() const { return avr ? double(avr->cycle) / frequency : 0; }

    int Duty(const TMotor& m) const
    {
        if (!m.low)
            return 0;
        const int value = avr->data[m.low] | (m.high ? avr->data[m.high] << 8 : 0);
        return std::min(100, (value * 100 + 127) / 255);
    }
    bool Backwards(const TMotor& m) const
    {
        return m.directionPort && (avr->data[m.directionPort] & m.directionMask);
    }
    // The PORTx register's data address, as simavr's port knows it (looked
    // up once per motor on loading, not on every look at the motors).
    uint16_t PortAddress(char name) const
    {
        for (const avr_ioport_t* port : Peripherals<avr_ioport_t>(avr, "port"))
            if (port->name == name)
                return port->r_port;
        return 0;
    }
    void LookAtMotors()
    {
        for (int i = 0; i < motors.size(); ++i) {
            TMotor& m = motors[i];
            const int duty = Duty(m);
            const bool backwards = Backwards(m);
            if (duty != m.duty || backwards != m.backwards) {
                m.duty = duty;
                m.backwards = backwards;
                if (owner->OnMotor)
                    owner->OnMotor(Now(), i);
            }
        }
    }

    void FeedSerial()
    {
        // The receiver says XON while its buffer has room.
        while (receiverReady && !serialIn.empty()) {
            const char c = serialIn.front();
            serialIn.pop_front();
            avr_raise_irq(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT), uint8_t(c));
        }
    }
};

TSimBoard::TSimBoard() : d(std::make_unique<TImpl>())
{
    d->owner = this;
}

TSimBoard::~TSimBoard()
{
    if (d->avr) {
        avr_terminate(d->avr);
        free(d->avr);
    }
}

void TSimBoard::SetWorkarounds(bool on)
{
    d->workarounds = on;
}

int TSimBoard::PendingCycleTimers() const
{
    int n = 0;
    if (d->avr)
        for (avr_cycle_timer_slot_p t = d->avr->cycle_timers.timer; t; t = t->next)
            ++n;
    return n;
}

void TSimBoard::Load(const QString& elfFile, const QString& mcu, quint32 frequency, const TBoardDescription& board)
{
    avr_global_logger_set(Logger);
    if (!QFileInfo(elfFile).isFile())
        throw EVeltoraError(Tr("Das Programm \"%1\" gibt es nicht; kompilieren Sie das Projekt.").arg(elfFile));
    elf_firmware_t firmware{};
    if (elf_read_firmware(QFile::encodeName(elfFile).constData(), &firmware) != 0)
        throw EVeltoraError(Tr("Das Programm \"%1\" kann der Simulator nicht lesen.").arg(elfFile));
    d->avr = avr_make_mcu_by_name(mcu.toLatin1().constData());
    if (!d->avr)
        throw EVeltoraError(Tr("Den Controller %1 kann der Simulator nicht nachbilden.").arg(mcu));
    avr_init(d->avr);
    d->avr->log = qEnvironmentVariableIsSet("VELTORA_SIMAVR_LOG") ? LOG_TRACE : LOG_ERROR;
    d->frequency = frequency;
    firmware.frequency = frequency;
    avr_load_firmware(d->avr, &firmware);
    d->avr->frequency = frequency;
    m_board = board;

    // A level-triggered external interrupt is polled every cycle while its
    // pin is low, even when it is disabled: that slows a program with a LED
    // on such a pin several times.
    if (d->workarounds)
        for (uint8_t n = 0; n < 8; ++n)
            avr_extint_set_strict_lvl_trig(d->avr, n, 0);

    for (const char uart : {'0', '1'}) {
        uint32_t flags = 0;
        if (avr_ioctl(d->avr, AVR_IOCTL_UART_GET_FLAGS(uart), &flags) == 0) {
            // No console printing and no sleeping in the host while polled.
            flags &= ~(AVR_UART_FLAG_STDIO | AVR_UART_FLAG_POLL_SLEEP);
            avr_ioctl(d->avr, AVR_IOCTL_UART_SET_FLAGS(uart), &flags);
        }
    }
    avr_irq_register_notify(
        avr_io_getirq(d->avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT),
        [](avr_irq_t*, uint32_t value, void* param) {
            auto* self = static_cast<TSimBoard*>(param);
            if (self->OnSerial)
                self->OnSerial(char(value));
        },
        this);
    avr_irq_register_notify(
        avr_io_getirq(d->avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XON),
        [](avr_irq_t*, uint32_t, void* param) {
            auto* impl = static_cast<TImpl*>(param);
            impl->receiverReady = true;
            impl->FeedSerial();
        },
        d.get());
    avr_irq_register_notify(
        avr_io_getirq(d->avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XOFF),
        [](avr_irq_t*, uint32_t, void* param) { static_cast<TImpl*>(param)->receiverReady = false; }, d.get());

    d->ledOn = QVector<bool>(board.Leds.size(), false);
    d->ledOnTime = d->ledSince = QVector<double>(board.Leds.size(), 0);
    for (int i = 0; i < board.Leds.size(); ++i) {
        const TBoardPin& pin = board.Leds.at(i);
        avr_irq_t* irq = avr_io_getirq(d->avr, AVR_IOCTL_IOPORT_GETIRQ(pin.Port), pin.Bit);
        if (!irq)
            continue;
        d->hooks.push_back({d.get(), i});
        avr_irq_register_notify(
            irq,
            [](avr_irq_t*, uint32_t value, void* param) {
                auto* hook = static_cast<TImpl::TPinHook*>(param);
                TImpl* impl = hook->impl;
                if (impl->ledOn[hook->index] == bool(value))
                    return;
                const double now = impl->Now();
                if (impl->ledOn[hook->index])
                    impl->ledOnTime[hook->index] += now - impl->ledSince[hook->index];
                impl->ledSince[hook->index] = now;
                impl->ledOn[hook->index] = bool(value);
                if (impl->owner->OnLed)
                    impl->owner->OnLed(impl->Now(), hook->index, bool(value));
            },
            &d->hooks.back());
    }
    // The motors' compare registers, found in the timer the name says.
    for (const TBoardMotor& motor : board.Motors) {
        TImpl::TMotor m;
        m.directionPort = d->PortAddress(motor.Direction.Port);
        m.directionMask = uint8_t(1 << motor.Direction.Bit);
        const QString name = motor.Compare; // "OCR1A"
        if (name.size() == 5 && name.startsWith(QLatin1String("OCR"))) {
            const char timer = name.at(3).toLatin1();
            const int comp = name.at(4).toLatin1() - 'A';
            for (const avr_timer_t* t : Peripherals<avr_timer_t>(d->avr, "timer")) {
                if (t->name == timer && comp >= 0 && comp < AVR_TIMER_COMP_COUNT) {
                    m.low = t->comp[comp].r_ocr;
                    m.high = t->comp[comp].r_ocrh;
                }
            }
        }
        d->motors.append(m);
    }
    // simavr gives the ATmega32's timer 0 no waveform modes (as if it were
    // the ATmega8's), so its CTC tick of 250 counts takes 256: every
    // millisecond of the libraries would be 2.4 % long.
    if (d->workarounds && mcu == QLatin1String("atmega32"))
        for (avr_timer_t* t : Peripherals<avr_timer_t>(d->avr, "timer")) {
            if (t->name != '0' || t->wgm[0].reg || !t->cs[0].reg)
                continue;
            const uint16_t tccr0 = t->cs[0].reg;
            t->wgm[0] = avr_regbit_t{tccr0, 6, 1}; // WGM00
            t->wgm[1] = avr_regbit_t{tccr0, 3, 1}; // WGM01
            t->wgm_op[1] = Wgm(avr_timer_wgm_fc_pwm, 8);
            t->wgm_op[2] = Wgm(avr_timer_wgm_ctc, 0, avr_timer_wgm_reg_ocra);
            t->wgm_op[3] = Wgm(avr_timer_wgm_fast_pwm, 8);
        }

    // The serial line's byte time: simavr counts a parity bit that 8N1 does
    // not have (11 bits), and where the frame register shares its address
    // with the baud rate's high byte it reads 5 data bits (8 bits in all).
    // Serial text would come 10 % slow or 25 % fast.
    if (d->workarounds)
        for (avr_uart_t* uart : Peripherals<avr_uart_t>(d->avr, "uart")) {
            auto byteTime = [](avr_t* avr, avr_io_addr_t, uint8_t, void* param) {
                auto* p = static_cast<avr_uart_t*>(param);
                const uint32_t ubrr = avr_regbit_get(avr, p->ubrrl) | (avr_regbit_get(avr, p->ubrrh) << 8);
                int cyclesPerBit = int(ubrr + 1) * 8;
                if (!avr_regbit_get(avr, p->u2x))
                    cyclesPerBit *= 2;
                int bits = 10; // the reset state, 8N1
                if (p->r_ucsrc && p->r_ucsrc != p->ubrrh.reg) {
                    static const int dataBits[] = {5, 6, 7, 8, 8, 8, 8, 9};
                    const uint8_t c = avr->data[p->r_ucsrc];
                    bits = 1 + dataBits[avr_regbit_get(avr, p->ucsz) | (avr_regbit_get(avr, p->ucsz2) << 2)]
                        + ((c & 0x30) ? 1 : 0) + 1 + avr_regbit_get(avr, p->usbs);
                }
                p->cycles_per_byte = avr_cycle_count_t(cyclesPerBit) * bits;
            };
            avr_register_io_write(d->avr, uart->ubrrl.reg, byteTime, uart);
            if (uart->r_ucsrc && uart->r_ucsrc != uart->ubrrh.reg)
                avr_register_io_write(d->avr, uart->r_ucsrc, byteTime, uart);
        }

    // The I2C interface, with two faults of simavr's mended from outside:
    // after an acknowledged address it reports "data sent" (0x28) instead of
    // "address sent" (0x18), and on most controllers writing 1 to TWINT does
    // not clear the flag. Both make a library see every transfer fail.
    d->lcdAddress = board.LcdAddress;
    for (const avr_twi_t* twi : Peripherals<avr_twi_t>(d->avr, "twi")) {
        d->twcr = twi->r_twcr;
        d->twsr = twi->r_twsr;
        d->twint = uint8_t(1 << twi->twi.raised.bit);
    }
    if (d->twcr) {
        d->twiIn = avr_io_getirq(d->avr, AVR_IOCTL_TWI_GETIRQ(0), TWI_IRQ_INPUT);
        avr_irq_register_notify(
            avr_io_getirq(d->avr, AVR_IOCTL_TWI_GETIRQ(0), TWI_IRQ_OUTPUT),
            [](avr_irq_t*, uint32_t value, void* param) { static_cast<TImpl*>(param)->OnTwiOutput(value); }, d.get());
        avr_irq_register_notify(
            avr_io_getirq(d->avr, AVR_IOCTL_TWI_GETIRQ(0), TWI_IRQ_STATUS),
            [](avr_irq_t*, uint32_t value, void* param) {
                auto* impl = static_cast<TImpl*>(param);
                if (!impl->twiAddressSent || !impl->workarounds)
                    return;
                impl->twiAddressSent = false;
                uint8_t& sr = impl->avr->data[impl->twsr];
                if (value == 0x28)
                    sr = uint8_t((sr & 0x07) | 0x18);
                else if (value == 0x30)
                    sr = uint8_t((sr & 0x07) | 0x20);
            },
            d.get());
        // Called after simavr's own handler of the register.
        avr_register_io_write(
            d->avr, d->twcr,
            [](avr_t* avr, avr_io_addr_t addr, uint8_t v, void* param) {
                auto* impl = static_cast<TImpl*>(param);
                if (impl->workarounds && (v & impl->twint))
                    avr->data[addr] &= uint8_t(~impl->twint);
            },
            d.get());
    }

    // Analog inputs measure against AVCC, as the libraries set it up.
    d->avr->vcc = d->avr->avcc = d->avr->aref = 5000;

    // The buttons pull their pins up when not pressed (the controller's
    // pull-ups hold them high in the real board as well).
    for (int i = 0; i < board.Buttons.size(); ++i)
        SetButton(i, false);
    m_state = TState::Running;
}

TSimBoard::TState TSimBoard::RunUntil(double seconds)
{
    if (!d->avr || m_state != TState::Running)
        return m_state;
    const avr_cycle_count_t target = avr_cycle_count_t(seconds * d->frequency);
    avr_t* avr = d->avr;
    t_running = this;
    t_invalidOpcode = false;
    while (avr->cycle < target) {
        if (t_invalidOpcode) {
            m_state = TState::Crashed;
            m_crashAddress = t_invalidAt;
            break;
        }
        // A jump to itself with interrupts off can never be left: where the
        // C library ends a program whose main returned.
        const uint32_t pc = avr->pc;
        if (!avr->sreg[S_I] && pc + 1 <= avr->flashend && avr->flash[pc] == 0xFF && avr->flash[pc + 1] == 0xCF) {
            m_state = TState::Done;
            break;
        }
        if (avr->cycle >= d->nextMotorLook) {
            d->LookAtMotors();
            d->nextMotorLook = avr->cycle + d->frequency / 1000;
        }
        const int state = avr_run(avr);
        if (state == cpu_Done) {
            m_state = TState::Done;
            break;
        }
        if (state == cpu_Crashed) {
            m_state = TState::Crashed;
            m_crashAddress = avr->pc;
            break;
        }
    }
    if (t_invalidOpcode && m_state == TState::Running) {
        m_state = TState::Crashed;
        m_crashAddress = t_invalidAt;
    }
    t_running = nullptr;
    return m_state;
}

double TSimBoard::Time() const
{
    return d->Now();
}

void TSimBoard::SetButton(int index, bool pressed)
{
    if (!d->avr || index < 0 || index >= m_board.Buttons.size())
        return;
    const TBoardPin& pin = m_board.Buttons.at(index);
    // Through the port's outside level, so that a program writing the whole
    // port register does not lose the press.
    avr_ioport_external_t external{};
    external.name = uint8_t(pin.Port);
    external.mask = uint8_t(1 << pin.Bit);
    external.value = pressed ? 0 : uint8_t(1 << pin.Bit);
    avr_ioctl(d->avr, AVR_IOCTL_IOPORT_SET_EXTERNAL(pin.Port), &external);
    avr_raise_irq(avr_io_getirq(d->avr, AVR_IOCTL_IOPORT_GETIRQ(pin.Port), pin.Bit), pressed ? 0 : 1);
}

bool TSimBoard::Led(int index) const
{
    return index >= 0 && index < d->ledOn.size() && d->ledOn.at(index);
}

double TSimBoard::LedOnTime(int index) const
{
    if (index < 0 || index >= d->ledOn.size())
        return 0;
    return d->ledOnTime.at(index) + (d->ledOn.at(index) ? d->Now() - d->ledSince.at(index) : 0);
}

int TSimBoard::MotorDuty(int index) const
{
    return index >= 0 && index < d->motors.size() ? d->Duty(d->motors.at(index)) : 0;
}

bool TSimBoard::MotorBackwards(int index) const
{
    return index >= 0 && index < d->motors.size() && d->Backwards(d->motors.at(index));
}

void TSimBoard::SetAnalog(int channel, double volts)
{
    if (!d->avr || channel < 0 || channel > 7)
        return;
    const uint32_t millivolts = uint32_t(std::clamp(volts, 0.0, 5.0) * 1000 + 0.5);
    avr_raise_irq(avr_io_getirq(d->avr, AVR_IOCTL_ADC_GETIRQ, ADC_IRQ_ADC0 + channel), millivolts);
}

void TSimBoard::SetLcdAttached(bool attached)
{
    d->lcd.attached = attached;
}

bool TSimBoard::LcdUsed() const
{
    return d->lcd.used;
}

QStringList TSimBoard::LcdRows() const
{
    // The display's character set: ASCII, with its own signs at 0x5C, 0x7E
    // and 0x7F, and the umlauts where its table has them.
    static const QHash<uint8_t, QChar> special = {
        {0x5C, QChar(0x00A5)}, {0x7E, QChar(0x2192)}, {0x7F, QChar(0x2190)}, {0xE1, QChar(0x00E4)},
        {0xEF, QChar(0x00F6)}, {0xF5, QChar(0x00FC)}, {0xE2, QChar(0x00DF)}, {0xDF, QChar(0x00B0)}};
    QStringList rows;
    for (int r = 0; r < TImpl::TLcd::Rows; ++r) {
        QString row;
        for (int c = 0; c < TImpl::TLcd::Columns; ++c) {
            const uint8_t b = uint8_t(d->lcd.text.at(r * TImpl::TLcd::Columns + c));
            row += special.value(b, b < 0x80 ? QChar(b) : QChar(0x2588));
        }
        rows << row;
    }
    return rows;
}

void TSimBoard::SendSerial(const QByteArray& bytes)
{
    d->serialIn.insert(d->serialIn.end(), bytes.begin(), bytes.end());
    if (d->avr)
        d->FeedSerial();
}
