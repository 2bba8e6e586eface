#pragma once
// Where the serial monitor's bytes come from and where the typed text goes:
// a serial port, or the line of a simulated board.

#include <QObject>

class IByteSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // How the user knows the source (a port's path).
    virtual QString Name() const = 0;
    virtual bool Open(QString* error) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // False when the bytes could not be handed on.
    virtual bool Write(const QByteArray& bytes) = 0;

signals:
    void Received(const QByteArray& bytes);
    // The source went away (unplugged, hung up) and is closed already.
    void Lost(const QString& why);
};
