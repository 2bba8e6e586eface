/*
 * Shows the simulated board and drives a TSimulationRunner that the form shares through a
 * shared_ptr. Open makes the single form on first use, shows it and calls Start. Start rebuilds
 * the part widgets for the board, restarts the runner and sends the speed and slider settings
 * again. A 33 ms timer then calls Refresh, which paints LEDs, motors, display and state from one
 * snapshot. Clicks, keys 1 to 4, sliders and the display box go straight to runner methods.
 */
#include "Simulator/FrmVirtualBoard.h"
#include "Core/Prompt.h"
#include "Utils/Exceptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// QPointer turns null once the form is destroyed, so Open then makes a new form rather than using
// a dangling pointer.
QPointer<TFormVirtualBoard> g_instance;

} // namespace

void TLedView::SetLevel(double level)
{
    // Changes under 0.01 are dropped to save repaints, so a level of 0.505 after 0.5 repaints
    // nothing.
    level = std::clamp(level, 0.0, 1.0);
    if (qAbs(level - m_level) < 0.01)
        return;
    m_level = level;
    update();
}

void TLedView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor off(70, 20, 20), on(255, 40, 30);
    // Each channel blends linearly from the off colour to the on colour; at level 0.5, red is 70 +
    // 185 * 0.5 = 162.5, which truncates to 162.
    const QColor color(int(off.red() + (on.red() - off.red()) * m_level),
                       int(off.green() + (on.green() - off.green()) * m_level),
                       int(off.blue() + (on.blue() - off.blue()) * m_level));
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(color);
    p.drawEllipse(rect().adjusted(2, 2, -2, -2));
}

TVirtualBoardHost& TFormVirtualBoard::Host()
{
    static TVirtualBoardHost host;
    return host;
}

TFormVirtualBoard* TFormVirtualBoard::Instance()
{
    return g_instance;
}

TFormVirtualBoard* TFormVirtualBoard::Open(const QString& elf, const QString& mcu, quint32 frequency,
                                           const QString& pinsFile)
{
    const TBoardDescription board = ReadBoardPins(pinsFile);
    if (!g_instance)
        g_instance = new TFormVirtualBoard;
    if (Host().Show)
        Host().Show(g_instance);
    else
        g_instance->show();
    g_instance->Start(elf, mcu, frequency, board);
    g_instance->setFocus(Qt::OtherFocusReason);
    return g_instance;
}

TFormVirtualBoard::TFormVirtualBoard(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormVirtualBoard"));
    setWindowTitle(tr("Virtuelles Board"));
    // Strong focus lets the form take keys 1 to 4, and the buttons take no focus, so clicking them
    // leaves the focus here.
    setFocusPolicy(Qt::StrongFocus);

    m_start = new QPushButton(tr("Start"), this);
    m_pause = new QPushButton(tr("Anhalten"), this);
    m_pause->setCheckable(true);
    m_reset = new QPushButton(tr("Zurücksetzen"), this);
    m_stop = new QPushButton(tr("Beenden"), this);
    m_speed = new QComboBox(this);
    m_speed->addItems({tr("Echtzeit"), tr("10 %"), tr("So schnell wie möglich")});
    m_time = new QLabel(this);
    m_state = new QLabel(this);
    m_state->setWordWrap(true);
    for (QPushButton* b : {m_start, m_pause, m_reset, m_stop})
        b->setFocusPolicy(Qt::NoFocus);

    auto* controls = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(m_start), static_cast<QWidget*>(m_pause), static_cast<QWidget*>(m_reset),
                       static_cast<QWidget*>(m_stop)})
        controls->addWidget(w);
    controls->addWidget(new QLabel(tr("Tempo:"), this));
    controls->addWidget(m_speed);
    controls->addStretch(1);
    controls->addWidget(m_time);

    m_parts = new QWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(controls);
    layout->addWidget(m_parts, 1);
    layout->addWidget(m_state);

    m_timer = new QTimer(this);
    m_timer->setInterval(33);
    connect(m_timer, &QTimer::timeout, this, &TFormVirtualBoard::Refresh);

    connect(m_start, &QPushButton::clicked, this, [this] {
        // Before any program has been given, the Start button does nothing.
        if (!m_elf.isEmpty())
            Start(m_elf, m_mcu, m_frequency, m_board);
    });
    connect(m_pause, &QPushButton::toggled, this, [this](bool paused) {
        // This also runs when Start unchecks the button, so the label goes back to its unpaused
        // text.
        m_pause->setText(paused ? tr("Fortsetzen") : tr("Anhalten"));
        m_runner->SetPaused(paused);
    });
    connect(m_reset, &QPushButton::clicked, this, [this] { m_runner->Reset(); });
    connect(m_stop, &QPushButton::clicked, this, [this] {
        m_runner->Stop();
        // Refresh shows the final snapshot before the timer stops, and its state text is then
        // replaced by the stopped text.
        Refresh();
        m_timer->stop();
        m_state->setText(tr("Beendet"));
    });
    connect(m_speed, &QComboBox::activated, this,
            [this](int index) { m_runner->SetSpeed(TSimulationRunner::TSpeed(index)); });
}

TFormVirtualBoard::~TFormVirtualBoard()
{
    // A serial source given to the host may hold the runner beyond the life of the form, so the
    // simulation is stopped here.
    m_runner->Stop();
}

void TFormVirtualBoard::Build(const TBoardDescription& board)
{
    // Deleting the layout frees the nested row layouts but no widgets; the widgets go with the
    // direct children of m_parts.
    delete m_parts->layout();
    qDeleteAll(m_parts->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    m_leds.clear();
    m_motors.clear();
    m_buttons.clear();
    m_sliders.clear();
    m_sliderValues.clear();
    m_lcd = nullptr;
    m_lcdAttached = nullptr;
    auto* grid = new QGridLayout(m_parts);
    int row = 0;
    auto* ledRow = new QHBoxLayout;
    for (int i = 0; i < board.Leds.size(); ++i) {
        auto* led = new TLedView(m_parts);
        led->setToolTip(tr("LED %1").arg(i + 1));
        ledRow->addWidget(new QLabel(QString::number(i + 1), m_parts));
        ledRow->addWidget(led);
        m_leds << led;
    }
    ledRow->addStretch(1);
    grid->addWidget(new QLabel(tr("LEDs:"), m_parts), row, 0);
    grid->addLayout(ledRow, row++, 1);

    auto* buttonRow = new QHBoxLayout;
    for (int i = 0; i < board.Buttons.size(); ++i) {
        auto* button = new QPushButton(tr("Taster %1").arg(i + 1), m_parts);
        button->setFocusPolicy(Qt::NoFocus);
        // Holding the mouse on a button holds the simulated button, since pressed and released map
        // to SetButton true and false.
        connect(button, &QPushButton::pressed, this, [this, i] { m_runner->SetButton(i, true); });
        connect(button, &QPushButton::released, this, [this, i] { m_runner->SetButton(i, false); });
        buttonRow->addWidget(button);
        m_buttons << button;
    }
    buttonRow->addStretch(1);
    grid->addWidget(new QLabel(tr("Taster:"), m_parts), row, 0);
    grid->addLayout(buttonRow, row++, 1);

    auto* motorRow = new QHBoxLayout;
    for (int i = 0; i < board.Motors.size(); ++i) {
        auto* motor = new QLabel(m_parts);
        motor->setMinimumWidth(160);
        motorRow->addWidget(motor);
        m_motors << motor;
    }
    motorRow->addStretch(1);
    grid->addWidget(new QLabel(tr("Motoren:"), m_parts), row, 0);
    grid->addLayout(motorRow, row++, 1);

    auto* analog = new QGridLayout;
    // Eight channels appear whatever the board describes, and the sliders run in millivolts from 0
    // to 5000.
    for (int channel = 0; channel < 8; ++channel) {
        auto* slider = new QSlider(Qt::Horizontal, m_parts);
        slider->setRange(0, 5000);
        slider->setFocusPolicy(Qt::NoFocus);
        auto* value = new QLabel(QStringLiteral("0"), m_parts);
        value->setMinimumWidth(40);
        connect(slider, &QSlider::valueChanged, this, [this, channel, value](int millivolts) {
            m_runner->SetAnalog(channel, millivolts / 1000.0);
            // The label shows the reading on a 0 to 1023 scale: 2500 mV gives 2500 * 1023 / 5000 =
            // 511.5, which rounds to 512.
            value->setText(QString::number(qRound(millivolts * 1023 / 5000.0)));
        });
        // Two channels share a grid row, with three columns each, so A5 goes to row 2, columns 3
        // to 5.
        analog->addWidget(new QLabel(QStringLiteral("A%1").arg(channel), m_parts), channel / 2, (channel % 2) * 3);
        analog->addWidget(slider, channel / 2, (channel % 2) * 3 + 1);
        analog->addWidget(value, channel / 2, (channel % 2) * 3 + 2);
        m_sliders << slider;
        m_sliderValues << value;
    }
    grid->addWidget(new QLabel(tr("Analog:"), m_parts), row, 0, Qt::AlignTop);
    grid->addLayout(analog, row++, 1);

    // A negative LcdAddress means the board has no display, and m_lcd then stays null, so Refresh
    // skips it.
    if (board.LcdAddress >= 0) {
        // The display as it looks: four rows of twenty characters, shown
        // once the program talks to it.
        m_lcd = new QLabel(m_parts);
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSizeF(font.pointSizeF() * 1.2);
        m_lcd->setFont(font);
        m_lcd->setTextFormat(Qt::PlainText);
        m_lcd->setStyleSheet(QStringLiteral("QLabel { background: #9fc23c; color: #1a2a05; padding: 6px; "
                                            "border: 3px solid #2b3a10; }"));
        m_lcd->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Four blank rows of twenty spaces give the fixed-size label its final size before any
        // text arrives.
        m_lcd->setText(QStringList(4, QString(20, QLatin1Char(' '))).join(QLatin1Char('\n')));
        m_lcd->setVisible(false);
        m_lcdAttached = new QCheckBox(tr("LCD angeschlossen"), m_parts);
        m_lcdAttached->setChecked(true);
        m_lcdAttached->setFocusPolicy(Qt::NoFocus);
        connect(m_lcdAttached, &QCheckBox::toggled, this, [this](bool on) { m_runner->SetLcdAttached(on); });
        auto* lcdColumn = new QVBoxLayout;
        lcdColumn->addWidget(m_lcdAttached);
        lcdColumn->addWidget(m_lcd);
        lcdColumn->addStretch(1);
        grid->addWidget(new QLabel(tr("LCD:"), m_parts), row, 0, Qt::AlignTop);
        grid->addLayout(lcdColumn, row++, 1);
    }
    grid->setColumnStretch(1, 1);
}

void TFormVirtualBoard::Start(const QString& elf, const QString& mcu, quint32 frequency, const TBoardDescription& board)
{
    m_elf = elf;
    m_mcu = mcu;
    m_frequency = frequency;
    m_board = board;
    // Build comes first so the widget lists match the new board, and it also recreates the sliders
    // at 0.
    Build(board);
    m_pause->setChecked(false);
    // The speed and the slider voltages are sent after the runner starts, so the run matches what
    // the form shows.
    m_runner->Start(elf, mcu, frequency, board);
    m_runner->SetSpeed(TSimulationRunner::TSpeed(m_speed->currentIndex()));
    for (QSlider* slider : m_sliders)
        m_runner->SetAnalog(m_sliders.indexOf(slider), slider->value() / 1000.0);
    if (Host().AttachSerial)
        Host().AttachSerial(new TSimSerialSource(m_runner));
    m_timer->start();
    Refresh();
}

void TFormVirtualBoard::Refresh()
{
    const TSimulationRunner::TSnapshot s = m_runner->Snapshot();
    m_time->setText(tr("Zeit: %1 s").arg(s.Time, 0, 'f', 3));
    for (int i = 0; i < m_leds.size(); ++i)
        m_leds.at(i)->SetLevel(s.LedLevel.value(i));
    for (int i = 0; i < m_motors.size(); ++i) {
        const int duty = s.MotorDuty.value(i);
        m_motors.at(i)->setText(duty == 0 ? tr("Motor %1: aus").arg(i + 1)
                                          : tr("Motor %1: %2 % %3")
                                                .arg(i + 1)
                                                .arg(duty)
                                                .arg(s.MotorBackwards.value(i) ? tr("rückwärts") : tr("vorwärts")));
    }
    // Once the program has used the display it stays visible until the next Build, and its text is
    // set only when it changed.
    if (m_lcd && s.LcdUsed) {
        m_lcd->setVisible(true);
        const QString text = s.LcdRows.join(QLatin1Char('\n'));
        if (m_lcd->text() != text)
            m_lcd->setText(text);
    }
    QString state;
    // The first matching case wins, in this order: load error, finished, crashed, paused, running;
    // if none matches, the label is cleared.
    if (!s.Error.isEmpty())
        state = s.Error;
    else if (s.State == TSimBoard::TState::Done)
        state = tr("Programm beendet");
    else if (s.State == TSimBoard::TState::Crashed)
        state = tr("Der Simulator hat einen ungültigen Befehl bei 0x%1 gefunden.")
                    .arg(s.CrashAddress, 4, 16, QLatin1Char('0'));
    else if (s.Paused)
        state = tr("Angehalten");
    else if (s.Started)
        state = tr("Läuft");
    m_state->setText(state);
}

void TFormVirtualBoard::keyPressEvent(QKeyEvent* e)
{
    // The digit key codes are consecutive, so keys 1 to 4 give 0 to 3; other keys, repeats and
    // buttons the board lacks go to QWidget.
    const int k = e->key() - Qt::Key_1;
    if (!e->isAutoRepeat() && k >= 0 && k < 4 && k < m_buttons.size()) {
        // setDown only changes the look and emits no pressed signal, so the runner is told
        // directly.
        m_buttons.at(k)->setDown(true);
        m_runner->SetButton(k, true);
        return;
    }
    QWidget::keyPressEvent(e);
}

void TFormVirtualBoard::keyReleaseEvent(QKeyEvent* e)
{
    const int k = e->key() - Qt::Key_1;
    if (!e->isAutoRepeat() && k >= 0 && k < 4 && k < m_buttons.size()) {
        m_buttons.at(k)->setDown(false);
        m_runner->SetButton(k, false);
        return;
    }
    QWidget::keyReleaseEvent(e);
}
