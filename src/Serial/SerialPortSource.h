#pragma once
// A serial port as the monitor's byte source.

#include "Serial/Core/ByteSource.h"

#include <QSerialPort>

class TSerialPortSource : public IByteSource {
    Q_OBJECT
public:
    // Read at most this much per turn of the event loop, so that a fast
    // line cannot hold the window.
    static constexpr qint64 MaxReadPerTurn = 64 * 1024;

    TSerialPortSource(const QString& port, qint32 baud, QObject* parent = nullptr);
    ~TSerialPortSource() override;

    QString Name() const override { return m_name; }
    bool Open(QString* error) override;
    void Close() override;
    bool IsOpen() const override { return m_port.isOpen(); }
    bool Write(const QByteArray& bytes) override;
    qint32 BaudRate() const { return m_port.baudRate(); }

private:
    void ReadSome();
    void Failed(QSerialPort::SerialPortError error);

    QString m_name;
    qint32 m_baud;
    QSerialPort m_port;
    bool m_readQueued = false;
};
