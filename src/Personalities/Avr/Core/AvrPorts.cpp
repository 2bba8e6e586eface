#include "Personalities/Avr/Core/AvrPorts.h"

#include <QDir>
#include <QFileInfo>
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

QStringList Entries(const QString& dir, const QString& pattern)
{
    QDir d(dir);
    // Devices are no regular files.
    d.setFilter(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    d.setNameFilters({pattern});
    d.setSorting(QDir::NoSort);
    QStringList names = d.entryList();
    // Name filters ignore case unless told otherwise; "ttys0" is no serial port.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const QString& n) { return !n.startsWith(pattern.chopped(1)); }),
                names.end());
    std::sort(names.begin(), names.end(), NaturalLess);
    QStringList paths;
    for (const QString& n : names)
        if (QFileInfo::exists(d.filePath(n))) // a by-id link whose device has gone
            paths << d.filePath(n);
    return paths;
}

QString Root(const QString& devRoot)
{
    QString root = devRoot;
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root;
}

} // namespace

QStringList AvrSerialPorts(const QString& devRoot)
{
    const QString root = Root(devRoot);
    QStringList ports = Entries(root + QStringLiteral("/serial/by-id"), QStringLiteral("*"));
    for (const char* pattern : {"ttyUSB*", "ttyACM*", "ttyS*"})
        ports += Entries(root, QLatin1String(pattern));
    return ports;
}

QString FirstSerialAdapter(const QString& devRoot)
{
    const QString root = Root(devRoot);
    for (const QString& port : AvrSerialPorts(devRoot)) {
        const QString name = port.mid(port.lastIndexOf(QLatin1Char('/')) + 1);
        if (port.startsWith(root + QStringLiteral("/serial/by-id/")) || name.startsWith(QLatin1String("ttyUSB"))
            || name.startsWith(QLatin1String("ttyACM")))
            return port;
    }
    return QString();
}
