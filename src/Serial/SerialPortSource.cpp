/*
 * Wraps a QSerialPort as a byte source: Open sets 8 data bits, no parity, one stop bit and no flow
 * control at the given rate. readyRead reads at most MaxReadPerTurn bytes per event loop turn and
 * queues itself for the rest. The first real error closes the port and emits Lost.
 */
#include "Serial/SerialPortSource.h"

TSerialPortSource::TSerialPortSource(const QString& port, qint32 baud, QObject* parent)
    : IByteSource(parent), m_name(port), m_baud(baud)
{
    connect(&m_port, &QSerialPort::readyRead, this, &TSerialPortSource::ReadSome);
    connect(&m_port, &QSerialPort::errorOccurred, this, &TSerialPortSource::Failed);
}

TSerialPortSource::~TSerialPortSource()
{
    Close();
}

bool TSerialPortSource::Open(QString* error)
{
    // Closing first lets Open be called again.
    Close();
    m_port.setPortName(m_name);
    if (!m_port.open(QIODevice::ReadWrite)) {
        if (error)
            *error = m_port.errorString();
        return false;
    }
    // When any setting fails the port is closed again, so no half-set port stays open.
    if (!m_port.setBaudRate(m_baud) || !m_port.setDataBits(QSerialPort::Data8)
        || !m_port.setParity(QSerialPort::NoParity) || !m_port.setStopBits(QSerialPort::OneStop)
        || !m_port.setFlowControl(QSerialPort::NoFlowControl)) {
        if (error)
            *error = m_port.errorString();
        m_port.close();
        return false;
    }
    return true;
}

void TSerialPortSource::Close()
{
    if (m_port.isOpen())
        m_port.close();
}

bool TSerialPortSource::Write(const QByteArray& bytes)
{
    // A partial write counts as failed.
    return m_port.isOpen() && m_port.write(bytes) == bytes.size();
}

void TSerialPortSource::ReadSome()
{
    // Cleared first, because this call may be the queued one.
    m_readQueued = false;
    if (!m_port.isOpen())
        return;
    const QByteArray bytes = m_port.read(MaxReadPerTurn);
    if (!bytes.isEmpty())
        emit Received(bytes);
    // The rest comes in the next turn, after the window had its share.
    if (m_port.isOpen() && m_port.bytesAvailable() > 0 && !m_readQueued) {
        m_readQueued = true;
        QMetaObject::invokeMethod(this, &TSerialPortSource::ReadSome, Qt::QueuedConnection);
    }
}

void TSerialPortSource::Failed(QSerialPort::SerialPortError error)
{
    // Timeouts are not fatal, and a closed port has already been reported.
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError || !m_port.isOpen())
        return;
    // The signal repeats as long as the port stays open: close on the first.
    const QString why = m_port.errorString();
    m_port.close();
    emit Lost(why);
}
