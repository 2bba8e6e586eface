#pragma once
// A fake sysfs and device tree for the serial devices a programmer is
// reached through (the program reads them from SerialRoots()).

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtTest>

namespace FakeSerial {

inline void Write(const QString& fileName, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile f(fileName);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace FakeSerial

// Makes a fake device tree under root (root/sys and root/dev), one entry of
// specs each: "<name> <kind> [maker|product]" with the kinds
//   usb     a USB serial adapter (the tty below the USB interface)
//   acm     a USB modem device (the interface itself is the device)
//   port    a serial port with a UART behind it
//   noport  a serial port the driver registered without a UART (type 0)
//   virtual a terminal without a device
//   byid    a /dev/serial/by-id link: "byid <link> <name>"
// and "nosys" for a machine without the tty class in sysfs.
inline void MakeSerialDevices(const QString& root, const QStringList& specs)
{
    const QString sys = root + QStringLiteral("/sys");
    const QString dev = root + QStringLiteral("/dev");
    QDir().mkpath(dev);
    int usbPort = 0;
    for (const QString& spec : specs) {
        const QStringList words = spec.split(QLatin1Char(' '));
        const QString name = words.value(0);
        const QString kind = words.value(1);
        if (name == QLatin1String("nosys"))
            continue;
        if (name == QLatin1String("byid")) {
            QDir().mkpath(dev + QStringLiteral("/serial/by-id"));
            QVERIFY(QFile::link(dev + QLatin1Char('/') + words.value(2),
                                dev + QStringLiteral("/serial/by-id/") + kind));
            continue;
        }
        const QString entry = sys + QStringLiteral("/class/tty/") + name;
        QDir().mkpath(entry);
        FakeSerial::Write(dev + QLatin1Char('/') + name, QByteArray());
        QString device;
        if (kind == QLatin1String("usb") || kind == QLatin1String("acm")) {
            const QString usb = sys + QStringLiteral("/devices/pci0000:00/usb1/1-%1").arg(++usbPort);
            const QString interface = usb + QStringLiteral("/1-%1:1.0").arg(usbPort);
            device = kind == QLatin1String("usb") ? interface + QLatin1Char('/') + name : interface;
            QDir().mkpath(device);
            FakeSerial::Write(usb + QStringLiteral("/idVendor"), "0403\n");
            const QStringList text = words.mid(2).join(QLatin1Char(' ')).split(QLatin1Char('|'));
            if (!text.value(0).isEmpty())
                FakeSerial::Write(usb + QStringLiteral("/manufacturer"), text.value(0).toUtf8() + "\n");
            if (!text.value(1).isEmpty())
                FakeSerial::Write(usb + QStringLiteral("/product"), text.value(1).toUtf8() + "\n");
        } else if (kind == QLatin1String("port") || kind == QLatin1String("noport")) {
            device = sys + QStringLiteral("/devices/platform/serial8250/") + name;
            QDir().mkpath(device);
            FakeSerial::Write(entry + QStringLiteral("/type"), kind == QLatin1String("port") ? "4\n" : "0\n");
        }
        if (!device.isEmpty())
            QVERIFY(QFile::link(device, entry + QStringLiteral("/device")));
    }
    if (specs.contains(QStringLiteral("nosys")))
        QDir(sys).removeRecursively();
    else
        QDir().mkpath(sys + QStringLiteral("/class/tty"));
}
