/*
 * Builds the text blocks of the technical error report from the running process: exception and
 * stack blocks from a TExceptionInfo, system and processor lines from QSysInfo, uname and
 * /proc/cpuinfo, and the module list from /proc/self/maps combined with the ELF program headers.
 * Parsing is kept apart from reading: ProcessorLine(text) and ParseModules(text) work on given
 * text, while the argument-less ProcessorLine and LoadedModules read the proc files and hand them
 * over. StackBlock and ModuleBlock return no lines at all, not even a separator, when they have
 * nothing to list.
 */
#include "Diagnostics/Core/ErrorReport.h"

#include <QFile>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QSysInfo>
#include <QVersionNumber>
#include <cmath>
#include <cstring>
#include <elf.h>
#include <link.h>
#include <sys/utsname.h>

QString ReportSeparator()
{
    return QString(100, QLatin1Char('-'));
}

QStringList ExceptionBlock(const TExceptionInfo& info)
{
    QStringList lines = {QStringLiteral("Exception class: %1").arg(info.ClassName)};
    // A thread name wins over the address; with neither, only the class line and the separator
    // remain.
    if (!info.Thread.isEmpty())
        lines << QStringLiteral("Thread: %1").arg(info.Thread);
    else if (info.Address)
        lines << QStringLiteral("Exception address: %1").arg(HexAddress(info.Address));
    lines << ReportSeparator();
    return lines;
}

QStringList StackBlock(const TExceptionInfo& info)
{
    if (info.Stack.isEmpty())
        return {};
    QStringList lines = {QStringLiteral("Stack list, generated %1")
                             .arg(QLocale::system().toString(info.StackTime, QLocale::ShortFormat))};
    lines << SymbolizeStack(info.Stack) << ReportSeparator();
    return lines;
}

QString SystemLine()
{
    // fromString reads the leading numeric part, so "5.15.90-generic" gives 5, 15 and 90; the
    // patch is printed in hexadecimal, here "5a".
    const QVersionNumber kernel = QVersionNumber::fromString(QSysInfo::kernelVersion());
    utsname names{};
    // names is zero-initialised, and a failing uname leaves the build field empty.
    const QString build = uname(&names) == 0 ? QString::fromLocal8Bit(names.version) : QString();
    return QStringLiteral("System   : %1 %2, Version: %3.%4, Build: %5, \"%6\"")
        .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType())
        .arg(kernel.majorVersion())
        .arg(kernel.minorVersion())
        .arg(kernel.microVersion(), 0, 16)
        .arg(build);
}

QString ProcessorLine(const QByteArray& cpuinfo)
{
    // The first processor's block is enough.
    QMap<QByteArray, QByteArray> fields;
    for (const QByteArray& line : cpuinfo.split('\n')) {
        // Leading blank lines are skipped; the first blank line after any field ends the scan.
        if (line.trimmed().isEmpty()) {
            if (!fields.isEmpty())
                break;
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // colon > 0 drops lines without a key; key and value are trimmed because the key is padded
        // before the colon.
        if (colon > 0)
            fields.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    // The fallback keys let blocks without the x86 names still fill vendor and name; the line is
    // empty only when both stay empty.
    const QString vendor = QString::fromLatin1(fields.value("vendor_id", fields.value("CPU implementer")));
    QString name = QString::fromLatin1(fields.value("model name", fields.value("Processor", fields.value("cpu model"))));
    if (vendor.isEmpty() && name.isEmpty())
        return QString();
    // A missing "cpu MHz" gives 0 and prints "0 MHz"; 2893.2 rounds to 2893.
    const double mhz = fields.value("cpu MHz").toDouble();
    const QList<QByteArray> flags = fields.value("flags").split(' ');
    return QStringLiteral("Processor: %1, %2, %3 MHz %4%5")
        .arg(vendor, name)
        .arg(qRound(mhz))
        .arg(flags.contains("mmx") ? QStringLiteral("MMX") : QString())
        .arg(fields.value("fdiv_bug") == "yes" ? QStringLiteral(" [FDIV Bug]") : QString());
}

QString ProcessorLine()
{
    QFile f(QStringLiteral("/proc/cpuinfo"));
    // Proc files report no size: read until the end.
    return f.open(QIODevice::ReadOnly) ? ProcessorLine(f.readAll()) : QString();
}

QList<TModuleInfo> ParseModules(const QByteArray& maps)
{
    QMap<QString, quintptr> bases;
    QStringList withCode;
    for (const QByteArray& line : maps.split('\n')) {
        // start-end perms offset dev inode path (the path may hold blanks)
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || !fields.at(5).startsWith('/'))
            continue;
        const qsizetype pathStart = line.indexOf(fields.at(5));
        QString path = QString::fromLocal8Bit(line.mid(pathStart));
        // The kernel marks files replaced on disk with " (deleted)"; chopping its 10 characters
        // keeps such mappings under the file's path.
        if (path.endsWith(QLatin1String(" (deleted)")))
            path.chop(10);
        bool ok = false;
        // The start is the hex text before '-'; a line whose start doesn't parse is skipped.
        const quintptr start = fields.at(0).left(fields.at(0).indexOf('-')).toULongLong(&ok, 16);
        if (!ok)
            continue;
        // A file is mapped in several segments; the lowest start of any of them becomes its base.
        if (!bases.contains(path) || start < bases.value(path))
            bases.insert(path, start);
        // Only files with at least one executable mapping are listed, each once.
        if (fields.at(1).contains('x') && !withCode.contains(path))
            withCode << path;
    }
    // Captures what follows ".so." at the end of the path: "libc.so.6" gives "6"; a name without
    // that suffix gets an empty version.
    static const QRegularExpression version(QStringLiteral("\\.so\\.([0-9]+(?:\\.[0-9]+)*)$"));
    QList<TModuleInfo> modules;
    for (const QString& path : std::as_const(withCode)) {
        TModuleInfo m;
        m.Base = bases.value(path);
        m.FileName = path;
        m.Version = version.match(path).captured(1);
        modules << m;
    }
    std::sort(modules.begin(), modules.end(), [](const TModuleInfo& a, const TModuleInfo& b) { return a.Base < b.Base; });
    return modules;
}

namespace {

// The lowest address the module's ELF header asks for: its first loaded
// segment; 0 for position-independent code. Read from the mapped header,
// which dl_iterate_phdr hands out for every loaded object.
QMap<quintptr, quintptr> PreferredBases()
{
    QMap<quintptr, quintptr> result;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* map = static_cast<QMap<quintptr, quintptr>*>(data);
            // All ones marks that no PT_LOAD segment was seen; such an object adds no entry.
            ElfW(Addr) lowest = ~ElfW(Addr)(0);
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest)
                    lowest = info->dlpi_phdr[i].p_vaddr;
            if (lowest != ~ElfW(Addr)(0)) {
                // Key and value are rounded down to 4 KiB pages so the key matches the
                // page-aligned start that /proc/self/maps reports.
                const ElfW(Addr) page = ~ElfW(Addr)(0xFFF);
                // The key is where the first segment lies now, the value where it asked to lie: a
                // library with p_vaddr 0 loaded at 0x7f1000000000 maps to 0, a fixed executable at
                // 0x400000 maps to itself.
                map->insert(quintptr((info->dlpi_addr + lowest) & page), quintptr(lowest & page));
            }
            // Returning 0 keeps dl_iterate_phdr walking through all loaded objects.
            return 0;
        },
        &result);
    return result;
}

} // namespace

QList<TModuleInfo> LoadedModules()
{
    QFile f(QStringLiteral("/proc/self/maps"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<TModuleInfo> modules = ParseModules(f.readAll());
    const QMap<quintptr, quintptr> preferred = PreferredBases();
    // A module with no matching header entry keeps PreferredBase 0.
    for (TModuleInfo& m : modules)
        m.PreferredBase = preferred.value(m.Base, 0);
    return modules;
}

QStringList ModuleBlock(const QList<TModuleInfo>& modules)
{
    if (modules.isEmpty())
        return {};
    // As wide as "<address> ", so that versions line up.
    const QString blanks(int(sizeof(void*) * 2) + 3, QLatin1Char(' '));
    QStringList lines = {QStringLiteral("List of loaded modules:")};
    for (const TModuleInfo& m : modules) {
        lines << QStringLiteral("[%1] %2").arg(HexAddress(m.Base), m.FileName);
        // The preferred base is printed only when set and different from the real base; an
        // executable loaded where it asked gets blanks, which on 64-bit are 19: '<', 16 digits,
        // '>' and a space.
        const QString start = m.PreferredBase && m.PreferredBase != m.Base
            ? QLatin1Char('<') + HexAddress(m.PreferredBase) + QStringLiteral("> ")
            : blanks;
        if (m.Version.isEmpty()) {
            lines << start + QStringLiteral("(no version info)");
        } else {
            QList<int> numbers = QVersionNumber::fromString(m.Version).segments();
            while (numbers.size() < 4)
                numbers << 0;
            QStringList numeric;
            for (int i = 0; i < 4; ++i)
                numeric << QString::number(numbers.at(i));
            lines << start + numeric.join(QLatin1Char('.')) + QStringLiteral(" - ") + m.Version;
        }
    }
    lines << ReportSeparator();
    return lines;
}

QStringList SystemLines()
{
    QStringList lines = {SystemLine()};
    // The processor line is added only when /proc/cpuinfo named a vendor or a model.
    if (const QString processor = ProcessorLine(); !processor.isEmpty())
        lines << processor;
    return lines;
}
