#pragma once
// Why a transfer to the RCX or the NXT failed, in words a teacher can act
// on. nqc says little ("Could not open serial port or USB device") and nbc
// nothing at all, so the devices are looked up in sysfs and /dev.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct TDeviceRoots {
    QString Sys = QStringLiteral("/sys");
    QString Dev = QStringLiteral("/dev");
    // Whether this user may open the device node for writing.
    std::function<bool(const QString& node)> Writable;
};

struct TUsbDevice {
    QString Node;    // /dev/bus/usb/BBB/DDD
    QString Product; // what the device calls itself, "" when it says nothing
};

// The USB devices with that vendor and product id.
QList<TUsbDevice> FindUsbDevices(const TDeviceRoots& roots, quint16 vendor, quint16 product);

// "" when the node can be opened; else what to do about it.
QString DeviceAccessProblem(const TDeviceRoots& roots, const QString& node, const QString& what);

// The device nqc is to open for port: "usb" stays, a Windows name "COM2"
// becomes /dev/ttyS1 (nqc would open a file "com2" in the working folder).
QString NqcPortDevice(const QString& port);

// The reason of a failed nqc transfer on port ("usb" or a serial device).
QString NqcTransferReason(const QString& port, const QStringList& output, const TDeviceRoots& roots = {});
// The reason of a failed nbc transfer on port ("usb" or "bluetooth").
QString NxcTransferReason(const QString& port, const QStringList& output, const TDeviceRoots& roots = {});
