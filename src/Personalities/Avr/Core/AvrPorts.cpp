#include "Personalities/Avr/Core/AvrPorts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>

namespace {

// Digit runs compare by value, everything else by character.
bool NaturalLess(const QString& a, const QString& b)
{
    int i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            int ei = i, ej = j;
            while (ei < a.size() && a.at(ei).isDigit())
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit())
                ++ej;
            // Without leading zeros the longer run is the larger number.
            QStringView da = QStringView(a).mid(i, ei - i), db = QStringView(b).mid(j, ej - j);
            while (da.size() > 1 && da.front() == u'0')
                da = da.mid(1);
            while (db.size() > 1 && db.front() == u'0')
                db = db.mid(1);
            if (da.size() != db.size())
                return da.size() < db.size();
            if (const int c = da.compare(db); c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        if (a.at(i) != b.at(j))
            return a.at(i) < b.at(j);
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

QString Root(const QString& root)
{
    QString r = root;
    while (r.size() > 1 && r.endsWith(QLatin1Char('/')))
        r.chop(1);
    return r;
}

// A small attribute file of sysfs, trimmed; "" when there is none.
QString Attribute(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.read(256)).trimmed();
}

bool IsUsbName(const QString& name)
{
    return name.startsWith(QLatin1String("ttyUSB")) || name.startsWith(QLatin1String("ttyACM"));
}

// The USB device a tty hangs below: the nearest folder above it that has
// the USB ids ("" when there is none within a few levels).
QString UsbDeviceOf(const QString& device, const QString& sysRoot)
{
    QString dir = device;
    for (int level = 0; level < 5 && dir.startsWith(sysRoot + QLatin1Char('/')); ++level) {
        if (QFileInfo::exists(dir + QStringLiteral("/idVendor")))
            return dir;
        dir = QFileInfo(dir).path();
    }
    return QString();
}

QString UsbDescription(const QString& usbDevice)
{
    if (usbDevice.isEmpty())
        return QString();
    const QString maker = Attribute(usbDevice + QStringLiteral("/manufacturer"));
    const QString product = Attribute(usbDevice + QStringLiteral("/product"));
    if (maker.isEmpty() || product.startsWith(maker, Qt::CaseInsensitive))
        return product;
    if (product.isEmpty())
        return maker;
    return maker + QLatin1Char(' ') + product;
}

// "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0" → "FTDI FT232R USB UART A50285BI".
QString ByIdDescription(const QString& name)
{
    static const QRegularExpression bus(QStringLiteral("^(usb|pci|platform)-"));
    static const QRegularExpression interface(QStringLiteral("(-if\\d+)?(-port\\d+)?$"));
    QString text = name;
    text.remove(bus);
    text.remove(interface);
    return text.replace(QLatin1Char('_'), QLatin1Char(' ')).simplified();
}

// The by-id names of the device nodes, keyed by the node's real path.
QHash<QString, QString> ByIdNames(const QString& devRoot)
{
    QHash<QString, QString> names;
    QDir byId(devRoot + QStringLiteral("/serial/by-id"));
    byId.setFilter(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    byId.setSorting(QDir::Name);
    for (const QFileInfo& link : byId.entryInfoList()) {
        const QString target = link.canonicalFilePath();
        if (!target.isEmpty() && !names.contains(target))
            names.insert(target, link.fileName());
    }
    return names;
}

struct TFound {
    TSerialDevice Device;
    QString Name;
    int Group = 0; // ttyUSB, ttyACM, other USB, the rest
};

int GroupOf(const QString& name, bool usb)
{
    if (name.startsWith(QLatin1String("ttyUSB")))
        return 0;
    if (name.startsWith(QLatin1String("ttyACM")))
        return 1;
    return usb ? 2 : 3;
}

// The tty names sysfs lists, with what it says of them; ok is false when
// there is no tty class to read.
QList<TFound> FromSysfs(const QString& sys, const QString& dev, bool& ok)
{
    QList<TFound> found;
    QDir ttyClass(sys + QStringLiteral("/class/tty"));
    ok = ttyClass.exists();
    if (!ok)
        return found;
    ttyClass.setFilter(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : ttyClass.entryList()) {
        const QString entry = ttyClass.filePath(name);
        // Consoles, virtual and pseudo terminals have no device behind them.
        const QFileInfo device(entry + QStringLiteral("/device"));
        if (!device.exists())
            continue;
        const QString node = dev + QLatin1Char('/') + name;
        if (!QFileInfo::exists(node))
            continue;
        const QString usbDevice = UsbDeviceOf(device.canonicalFilePath(), QFileInfo(sys).canonicalFilePath());
        const bool usb = !usbDevice.isEmpty() || IsUsbName(name);
        // The serial driver registers ttyS0..ttyS31 whether a port is
        // there or not; those without one have the port type 0 (unknown).
        if (!usb && Attribute(entry + QStringLiteral("/type")) == QLatin1String("0"))
            continue;
        found.append({{node, UsbDescription(usbDevice), usb}, name, GroupOf(name, usb)});
    }
    return found;
}

// Without sysfs: the USB names among the device nodes.
QList<TFound> FromDeviceNodes(const QString& dev)
{
    QList<TFound> found;
    QDir d(dev);
    d.setFilter(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    d.setNameFilters({QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")});
    for (const QString& name : d.entryList())
        if (IsUsbName(name)) // name filters ignore case
            found.append({{d.filePath(name), QString(), true}, name, GroupOf(name, true)});
    return found;
}

} // namespace

TSerialRoots& SerialRoots()
{
    static TSerialRoots roots;
    return roots;
}

QList<TSerialDevice> SerialDevices(const TSerialRoots& roots)
{
    const QString sys = Root(roots.Sys);
    const QString dev = Root(roots.Dev);
    bool sysfs = false;
    QList<TFound> found = FromSysfs(sys, dev, sysfs);
    if (!sysfs)
        found = FromDeviceNodes(dev);
    std::sort(found.begin(), found.end(), [](const TFound& a, const TFound& b) {
        return a.Group != b.Group ? a.Group < b.Group : NaturalLess(a.Name, b.Name);
    });
    const QHash<QString, QString> byId = ByIdNames(dev);
    QList<TSerialDevice> devices;
    for (TFound& f : found) {
        if (f.Device.Description.isEmpty() && f.Device.Usb) {
            const QString link = byId.value(QFileInfo(f.Device.Path).canonicalFilePath());
            if (!link.isEmpty())
                f.Device.Description = ByIdDescription(link);
        }
        devices.append(f.Device);
    }
    return devices;
}

QString FirstSerialAdapter(const TSerialRoots& roots)
{
    const QList<TSerialDevice> devices = SerialDevices(roots);
    return !devices.isEmpty() && devices.first().Usb ? devices.first().Path : QString();
}

QString DefaultSerialPort(const TSerialRoots& roots)
{
    const QString adapter = FirstSerialAdapter(roots);
    return adapter.isEmpty() ? Root(roots.Dev) + QStringLiteral("/ttyUSB0") : adapter;
}
