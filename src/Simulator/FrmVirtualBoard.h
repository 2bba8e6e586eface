#pragma once
// The dock "Virtuelles Board": the program running on the simulated board,
// its LEDs, motors, buttons, analog inputs, text display and the simulated
// time.

#include "Simulator/Core/SimulationRunner.h"

#include <QWidget>
#include <functional>

class IByteSource;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

// What the dock learns from the program around it.
struct TVirtualBoardHost {
    // Shows the dock (making its place in the window).
    std::function<void(QWidget* form)> Show;
    // Feeds the serial monitor from the board's line (the monitor owns it).
    std::function<void(IByteSource* source)> AttachSerial;
};

class TLedView : public QWidget {
public:
    explicit TLedView(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(22, 22); }
    void SetLevel(double level);
    double Level() const { return m_level; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_level = 0;
};

class TFormVirtualBoard : public QWidget {
    Q_OBJECT
public:
    static TVirtualBoardHost& Host();
    // The one dock of the window, made on first use, with the program
    // started on it.
    static TFormVirtualBoard* Open(const QString& elf, const QString& mcu, quint32 frequency, const QString& pinsFile);
    static TFormVirtualBoard* Instance();

    explicit TFormVirtualBoard(QWidget* parent = nullptr);
    ~TFormVirtualBoard() override;

    void Start(const QString& elf, const QString& mcu, quint32 frequency, const TBoardDescription& board);
    TSimulationRunner& Runner() { return *m_runner; }
    // Shows the last snapshot (a timer does so about 30 times a second).
    void Refresh();

    QList<TLedView*> Leds() const { return m_leds; }
    QList<QLabel*> MotorLabels() const { return m_motors; }
    QList<QPushButton*> Buttons() const { return m_buttons; }
    QList<QSlider*> Sliders() const { return m_sliders; }
    QLabel* TimeLabel() const { return m_time; }
    QLabel* StateLabel() const { return m_state; }
    QPushButton* PauseButton() const { return m_pause; }
    QComboBox* SpeedBox() const { return m_speed; }
    QLabel* LcdView() const { return m_lcd; }
    QCheckBox* LcdAttachedBox() const { return m_lcdAttached; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    void Build(const TBoardDescription& board);

    std::shared_ptr<TSimulationRunner> m_runner = std::make_shared<TSimulationRunner>();
    QString m_elf, m_mcu;
    quint32 m_frequency = 16000000;
    TBoardDescription m_board;
    QWidget* m_parts = nullptr;
    QList<TLedView*> m_leds;
    QList<QLabel*> m_motors;
    QList<QPushButton*> m_buttons;
    QList<QSlider*> m_sliders;
    QList<QLabel*> m_sliderValues;
    QLabel* m_lcd = nullptr;
    QCheckBox* m_lcdAttached = nullptr;
    QLabel* m_time;
    QLabel* m_state;
    QPushButton* m_start;
    QPushButton* m_pause;
    QPushButton* m_reset;
    QPushButton* m_stop;
    QComboBox* m_speed;
    QTimer* m_timer;
};
