/*
 * Turns the terse output of a failed nqc or nbc transfer into advice by looking at the machine's
 * devices. USB devices are found by reading their vendor, product, bus and device numbers from the
 * device folders under the sysfs root. Access is judged by write permission on the device node and
 * by the node's group. TDeviceRoots supplies both roots and an optional writability test, so the
 * lookups can run against other folders.
 */
#include "Personalities/Brick/Core/BrickLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

QString Tr(const char* text)
{
    // All advice texts are translated in this one context.
    return QCoreApplication::translate("BrickLink", text);
}

constexpr quint16 LegoVendor = 0x0694;
constexpr quint16 RcxTowerProduct = 0x0001;
constexpr quint16 NxtProduct = 0x0002;
// An NXT waiting for new firmware ("ticking") answers as the chip's boot loader.
constexpr quint16 BootVendor = 0x03eb;
constexpr quint16 BootProduct = 0x6124;

QString ReadAttribute(const QString& dir, const char* name)
{
    // Reads at most 256 bytes of the attribute file and trims surrounding whitespace such as a
    // final newline; a missing or unreadable file answers "".
    QFile f(dir + QLatin1Char('/') + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.read(256)).trimmed();
}

bool CanWrite(const TDeviceRoots& roots, const QString& node)
{
    // The Writable hook, when set, replaces the real check; otherwise this process's user must be
    // allowed both to read and to write the node.
    if (roots.Writable)
        return roots.Writable(node);
    return ::access(QFile::encodeName(node).constData(), R_OK | W_OK) == 0;
}

bool OutputSays(const QStringList& output, const char* text)
{
    // A line matches when it contains text anywhere, in any letter case.
    for (const QString& line : output)
        if (line.contains(QLatin1String(text), Qt::CaseInsensitive))
            return true;
    return false;
}

bool IsUsb(const QString& port)
{
    // Only the exact word matches, in any letter case and without trimming.
    return port.compare(QLatin1String("usb"), Qt::CaseInsensitive) == 0;
}

QString TowerNode(const TDeviceRoots& roots)
{
    const QDir dir(roots.Dev + QStringLiteral("/usb"));
    // System is needed because device nodes are not regular files; the first name in order wins,
    // so legousbtower0 comes before legousbtower1.
    const QStringList towers = dir.entryList({QStringLiteral("legousbtower*")}, QDir::System | QDir::Files, QDir::Name);
    return towers.isEmpty() ? QString() : dir.filePath(towers.first());
}

} // namespace

QString NqcPortDevice(const QString& port)
{
    const QString p = port.trimmed();
    if (p.startsWith(QLatin1String("com"), Qt::CaseInsensitive)) {
        bool ok = false;
        // "COM2" gives n 2 and so /dev/ttyS1. "COM0", "COMx" or a bare "COM" fail the test, and
        // like every other port the trimmed name is returned unchanged.
        const int n = p.mid(3).toInt(&ok);
        if (ok && n >= 1)
            return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    }
    return p;
}

QList<TUsbDevice> FindUsbDevices(const TDeviceRoots& roots, quint16 vendor, quint16 product)
{
    QList<TUsbDevice> found;
    const QDir devices(roots.Sys + QStringLiteral("/bus/usb/devices"));
    for (const QString& name : devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
        const QString dir = devices.filePath(name);
        bool okVendor = false, okProduct = false;
        // The ids are parsed as hex; a device whose ids cannot be read or differ from the wanted
        // ones is skipped.
        if (ReadAttribute(dir, "idVendor").toUShort(&okVendor, 16) != vendor || !okVendor
            || ReadAttribute(dir, "idProduct").toUShort(&okProduct, 16) != product || !okProduct)
            continue;
        const int bus = ReadAttribute(dir, "busnum").toInt();
        const int number = ReadAttribute(dir, "devnum").toInt();
        TUsbDevice device;
        // Bus and device numbers are padded to three digits: busnum 1 and devnum 7 give
        // Dev/bus/usb/001/007; a number that cannot be read becomes 0.
        device.Node = QStringLiteral("%1/bus/usb/%2/%3")
                          .arg(roots.Dev)
                          .arg(bus, 3, 10, QLatin1Char('0'))
                          .arg(number, 3, 10, QLatin1Char('0'));
        device.Product = ReadAttribute(dir, "product");
        found << device;
    }
    return found;
}

QString DeviceAccessProblem(const TDeviceRoots& roots, const QString& node, const QString& what)
{
    if (CanWrite(roots, node))
        return QString();
    // When the node has no group, or only root, joining a group cannot help, so the advice asks
    // for a udev rule instead.
    const QString group = QFileInfo(node).group();
    if (group.isEmpty() || group == QLatin1String("root"))
        return Tr("%1 ist angeschlossen (%2), aber Ihr Benutzerkonto darf das Gerät nicht öffnen. Eine udev-Regel "
                  "muss es einer Gruppe wie \"plugdev\" freigeben, in die Ihr Benutzerkonto aufgenommen wird.")
            .arg(what, node);
    return Tr("%1 ist angeschlossen (%2), aber Ihr Benutzerkonto darf das Gerät nicht öffnen. Nehmen Sie es in die "
              "Gruppe \"%3\" auf und melden Sie sich danach neu an.")
        .arg(what, node, group);
}

QString NqcTransferReason(const QString& port, const QStringList& output, const TDeviceRoots& roots)
{
    // The checks go from the opening error to a silent tower to a silent RCX; output that matches
    // none of them answers "".
    if (OutputSays(output, "Could not open serial port or USB device")) {
        if (IsUsb(port)) {
            const QString tower = TowerNode(roots);
            // When a tower node exists, only an access problem is reported here; a node that can
            // be opened falls through to the checks below.
            if (!tower.isEmpty()) {
                const QString problem = DeviceAccessProblem(roots, tower, Tr("Der USB-IR-Tower"));
                if (!problem.isEmpty())
                    return problem;
            }
            // Reached when there is no tower node or it can be opened; a tower seen on the USB
            // then means the system gives it no usable node.
            if (!FindUsbDevices(roots, LegoVendor, RcxTowerProduct).isEmpty())
                return Tr("Der USB-IR-Tower ist angeschlossen, aber das System stellt ihn nicht bereit "
                          "(%1/usb/legousbtower0 fehlt; der Kerneltreiber \"legousbtower\" ist nicht geladen).")
                    .arg(roots.Dev);
            return Tr("Der USB-IR-Tower wurde nicht gefunden. Stecken Sie ihn an oder stellen Sie in den "
                      "Umgebungsoptionen den Port des seriellen Towers ein.");
        }
        // A port that does not exist as a path, including a relative name, is reported as missing.
        if (!QFileInfo::exists(port))
            return Tr("Die serielle Schnittstelle %1 gibt es auf diesem Rechner nicht. Stellen Sie in den "
                      "Umgebungsoptionen den Port ein, an dem der IR-Tower steckt.")
                .arg(port);
        const QString problem = DeviceAccessProblem(roots, port, Tr("Die serielle Schnittstelle"));
        if (!problem.isEmpty())
            return problem;
        return Tr("Die serielle Schnittstelle %1 ließ sich nicht öffnen; ein anderes Programm benutzt sie "
                  "vielleicht.")
            .arg(port);
    }
    if (OutputSays(output, "Problem talking to IR device"))
        return Tr("Der IR-Tower antwortet nicht. Prüfen Sie, ob er am Port %1 steckt und seine Batterie "
                  "(beim seriellen Tower) voll ist.")
            .arg(port);
    // Either wording counts as the RCX not answering.
    if (OutputSays(output, "No reply") || OutputSays(output, "No response"))
        return Tr("Der RCX antwortet nicht. Schalten Sie ihn an, richten Sie den IR-Tower auf ihn aus "
                  "(höchstens etwa einen Meter) und prüfen Sie, ob die Firmware übertragen ist.");
    return QString();
}

QString NxcTransferReason(const QString& port, const QStringList& output, const TDeviceRoots& roots)
{
    // The nbc output is ignored; only the devices decide the reason.
    Q_UNUSED(output);
    // Any port other than usb is taken to be Bluetooth.
    if (!IsUsb(port))
        return Tr("Der NXT wurde über Bluetooth nicht erreicht. Ist er eingeschaltet, mit diesem Rechner "
                  "gekoppelt und Bluetooth am NXT eingeschaltet?");
    const QList<TUsbDevice> bricks = FindUsbDevices(roots, LegoVendor, NxtProduct);
    if (bricks.isEmpty()) {
        // When no NXT is listed but the boot loader ids are present, the brick is waiting for
        // firmware.
        if (!FindUsbDevices(roots, BootVendor, BootProduct).isEmpty())
            return Tr("Der NXT wartet auf eine neue Firmware (er tickt) und nimmt keine Programme an. "
                      "Übertragen Sie zuerst die Firmware.");
        return Tr("Es wurde kein NXT am USB gefunden. Schließen Sie ihn mit dem USB-Kabel an und schalten "
                  "Sie ihn ein.");
    }
    // Only the first NXT found is checked for access; when it can be opened, it is taken to be
    // present but not answering.
    const QString problem = DeviceAccessProblem(roots, bricks.first().Node, Tr("Der NXT"));
    if (!problem.isEmpty())
        return problem;
    return Tr("Der NXT am USB antwortet nicht. Schalten Sie ihn aus und wieder ein; läuft gerade ein "
              "Programm, beenden Sie es.");
}
