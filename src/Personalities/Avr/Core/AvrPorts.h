#pragma once
// The serial devices a programmer can be reached through, as the system
// lists them: the tty class of sysfs (which knows whether a device is
// behind a name, and for USB ones the maker and product), the device nodes
// and their /dev/serial/by-id names.

#include <QList>
#include <QString>

struct TSerialDevice {
    QString Path;        // the device node, "/dev/ttyUSB0"
    QString Description; // "FTDI FT232R USB UART"; "" when the system gives none
    bool Usb = false;
    bool operator==(const TSerialDevice&) const = default;
};

// Where the devices are looked for.
struct TSerialRoots {
    QString Sys = QStringLiteral("/sys");
    QString Dev = QStringLiteral("/dev");
};

// The roots the program uses (tests point them at a fake tree).
TSerialRoots& SerialRoots();

// The serial devices that exist: the USB ones first (ttyUSB, ttyACM, other
// USB ones), then the others (ttyS only with a port behind it); each group
// in natural order (ttyS2 before ttyS10). Without the tty class of sysfs
// only the USB names found among the device nodes.
QList<TSerialDevice> SerialDevices(const TSerialRoots& roots = SerialRoots());

// The first USB serial adapter; "" when none is plugged in.
QString FirstSerialAdapter(const TSerialRoots& roots = SerialRoots());

// Where a fresh configuration expects the programmer: the first USB serial
// adapter, else <dev>/ttyUSB0 (the name the first one plugged in gets).
QString DefaultSerialPort(const TSerialRoots& roots = SerialRoots());
