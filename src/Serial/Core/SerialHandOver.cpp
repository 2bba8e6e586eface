/*
 * Keeps one registry of serial port users for the whole program; a hand-over object suspends each
 * registered user whose port matches, while it lives, and on destruction resumes those of them
 * that are still registered.
 */
#include "Serial/Core/SerialHandOver.h"

#include <QFileInfo>

namespace {

QList<ISerialPortUser*>& Users()
{
    static QList<ISerialPortUser*> users;
    return users;
}

} // namespace

void RegisterSerialPortUser(ISerialPortUser* user)
{
    if (!Users().contains(user))
        Users().append(user);
}

void UnregisterSerialPortUser(ISerialPortUser* user)
{
    Users().removeAll(user);
}

bool SameSerialPort(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (a == b)
        return true;
    // canonicalFilePath is empty for a name that does not exist, so two different missing names
    // never count as the same port.
    const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
    return !ca.isEmpty() && ca == cb;
}

TSerialPortHandOver::TSerialPortHandOver(const QString& port)
{
    // Iterates over a copy, so a user that registers or unregisters inside SuspendForTransfer does
    // not disturb the loop.
    for (ISerialPortUser* user : QList<ISerialPortUser*>(Users()))
        if (SameSerialPort(user->PortInUse(), port)) {
            user->SuspendForTransfer();
            m_suspended.append(user);
        }
}

TSerialPortHandOver::~TSerialPortHandOver()
{
    // A monitor closed meanwhile has left the list.
    for (ISerialPortUser* user : m_suspended)
        if (Users().contains(user))
            user->ResumeAfterTransfer();
}
