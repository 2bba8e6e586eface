#pragma once
// The blocks of the technical error report that need no widgets: stack,
// operating system, processor and loaded modules. A block the system cannot
// give is left out.

#include "Diagnostics/Core/ExceptionTrace.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The line of 100 "-" between the blocks.
QString ReportSeparator();

// "Exception class: ...", then "Thread: ..." or "Exception address: ...", separator.
QStringList ExceptionBlock(const TExceptionInfo& info);
// "Stack list, generated <time>", the frames, separator; nothing without a stack.
QStringList StackBlock(const TExceptionInfo& info);

// "System   : <distribution> <kernel>, Version: <major>.<minor>, Build: <patch, hex>, "<kernel build>"".
QString SystemLine();
// "Processor: <vendor>, <name>, <MHz> MHz [MMX][ [FDIV Bug]]" from /proc/cpuinfo text ("" when it says nothing).
QString ProcessorLine(const QByteArray& cpuinfo);
QString ProcessorLine();
// The system and processor lines of a report (what needs no display).
QStringList SystemLines();

struct TModuleInfo {
    quintptr Base = 0;
    QString FileName;
    // Where the module asked to be loaded; 0 for position-independent code.
    quintptr PreferredBase = 0;
    // From the file name ("libQt6Core.so.6.4.2" → "6.4.2"); "" when none.
    QString Version;
};
// The files of /proc/self/maps text that hold code, by base address.
QList<TModuleInfo> ParseModules(const QByteArray& maps);
// The modules of this process, preferred bases read from their headers.
QList<TModuleInfo> LoadedModules();
// "List of loaded modules:", two lines per module, separator.
QStringList ModuleBlock(const QList<TModuleInfo>& modules);
