#pragma once
// The program's own transfer to a board takes the serial port from the
// monitor that holds it and gives it back afterwards: avrdude ignores the
// lock the monitor's port takes, and both reading the line would spoil the
// transfer.

#include <QList>
#include <QString>

class ISerialPortUser {
public:
    virtual ~ISerialPortUser() = default;
    // The port held open, or empty.
    virtual QString PortInUse() const = 0;
    virtual void SuspendForTransfer() = 0;
    virtual void ResumeAfterTransfer() = 0;
};

void RegisterSerialPortUser(ISerialPortUser* user);
void UnregisterSerialPortUser(ISerialPortUser* user);

// The same device, also when one name is a link to the other.
bool SameSerialPort(const QString& a, const QString& b);

// Frees port while it lives.
class TSerialPortHandOver {
public:
    explicit TSerialPortHandOver(const QString& port);
    ~TSerialPortHandOver();
    TSerialPortHandOver(const TSerialPortHandOver&) = delete;
    TSerialPortHandOver& operator=(const TSerialPortHandOver&) = delete;

private:
    QList<ISerialPortUser*> m_suspended;
};
