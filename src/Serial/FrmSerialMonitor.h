#pragma once
// The serial monitor: what a board prints, as text and plotted, and a line
// to send to it.

#include "Serial/Core/ByteSource.h"
#include "Serial/Core/SerialHandOver.h"
#include "Serial/Core/SerialText.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class TPlotView;

// What the monitor learns from the program around it.
struct TSerialMonitorHost {
    // The serial devices there are and the configured port.
    std::function<QStringList()> Ports;
    // The port to offer first (the active personality's).
    std::function<QString()> ConfiguredPort;
    // The rate remembered for the active personality (0: none yet).
    std::function<int()> Baud;
    std::function<void(int)> RememberBaud;
    // The lines the view keeps (0: the default).
    std::function<int()> Lines;
    std::function<void(int)> RememberLines;
};

class TFormSerialMonitor : public QWidget, public ISerialPortUser {
    Q_OBJECT
public:
    static constexpr int DefaultBaud = 9600;
    static constexpr int DefaultLines = 10000;
    static const QList<int>& BaudRates();
    static TSerialMonitorHost& Host();
    // Makes the source for a port; a serial port unless replaced.
    static std::function<IByteSource*(const QString& port, qint32 baud)>& SourceFactory();

    explicit TFormSerialMonitor(QWidget* parent = nullptr);
    ~TFormSerialMonitor() override;

    // Fills the port and rate fields from the host (on showing).
    void Refresh();
    bool Connect();
    void Disconnect();
    bool IsConnected() const;
    // Feeds the monitor from source instead of a port (the simulated board);
    // the monitor owns it.
    void Attach(IByteSource* source);
    // Sends the send line's text with the chosen line end.
    bool Send();

    TSerialMonitorModel& Model() { return m_model; }
    // Draws what arrived now (the timer does so about 20 times a second).
    void Flush();

    QString PortInUse() const override;
    void SuspendForTransfer() override;
    void ResumeAfterTransfer() override;

    QComboBox* PortBox() const { return m_port; }
    QComboBox* BaudBox() const { return m_baud; }
    QPushButton* ConnectButton() const { return m_connect; }
    QCheckBox* AutoScrollBox() const { return m_autoScroll; }
    QCheckBox* TimeStampBox() const { return m_timeStamps; }
    QPushButton* PauseButton() const { return m_pause; }
    QPushButton* ClearButton() const { return m_clear; }
    QPushButton* SaveButton() const { return m_save; }
    QPushButton* LogButton() const { return m_logButton; }
    QSpinBox* LinesBox() const { return m_lines; }
    QPlainTextEdit* TextView() const { return m_text; }
    QLineEdit* SendLine() const { return m_sendLine; }
    QComboBox* LineEndBox() const { return m_lineEnd; }
    QLabel* StatusLabel() const { return m_status; }
    QTabWidget* Tabs() const { return m_tabs; }
    TPlotView* Plot() const { return m_plot; }
    QCheckBox* FixedRangeBox() const { return m_fixedRange; }
    IByteSource* Source() const { return m_source; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void SetSource(IByteSource* source);
    void Received(const QByteArray& bytes);
    void Lost(const QString& why);
    void UpdateButtons();
    void Rerender();
    void RemovePendingLine();
    void ForgetAttached();
    void SaveAs();
    void ToggleLog();
    void ApplyRange();

    TSerialMonitorModel m_model;
    QPointer<IByteSource> m_source;
    QComboBox* m_port;
    QComboBox* m_baud;
    QPushButton* m_connect;
    QCheckBox* m_autoScroll;
    QCheckBox* m_timeStamps;
    QPushButton* m_pause;
    QPushButton* m_clear;
    QPushButton* m_save;
    QPushButton* m_logButton;
    QSpinBox* m_lines;
    QTabWidget* m_tabs;
    QPlainTextEdit* m_text;
    TPlotView* m_plot;
    QCheckBox* m_fixedRange;
    QDoubleSpinBox* m_low;
    QDoubleSpinBox* m_high;
    QSpinBox* m_window;
    QLineEdit* m_sendLine;
    QComboBox* m_lineEnd;
    QPushButton* m_send;
    QLabel* m_status;
    QTimer* m_timer;
    QStringList m_history;
    int m_historyAt = 0;
    QString m_shownPending;
    bool m_pendingShown = false;
    qint64 m_plotDrawn = -1;
    bool m_suspended = false;
    // The port field's text before a source was attached (null: none is).
    QString m_portBeforeAttach;
};
