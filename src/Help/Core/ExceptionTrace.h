#pragma once
// What the error display learns about an exception: class, message, and -
// while tracking runs - where it was thrown, with the stack at that moment.
// By the time a handler catches an exception the stack is unwound, so the
// stack is recorded when the exception is thrown.

#include <QDateTime>
#include <QList>
#include <QString>

struct TExceptionInfo {
    QString ClassName;
    QString Message;
    // The return address into the code that threw (0: not known).
    quintptr Address = 0;
    // Description of the thread the exception came from ("" for the main thread).
    QString Thread;
    // The stack at the throw, innermost first; empty when none was recorded.
    QList<quintptr> Stack;
    QDateTime StackTime;
};

// Recording is off until started; it costs one stack walk per throw.
void StartExceptionTracking();
void StopExceptionTracking();
bool ExceptionTrackingActive();

// The exception being handled. Call inside a catch block.
TExceptionInfo CurrentExceptionInfo();

// One line per frame: "[address] function + 0xoffset (module)", or the
// module and the offset into it when the function has no public name.
QStringList SymbolizeStack(const QList<quintptr>& frames);

// An address as the reports print it: hexadecimal, full pointer width.
QString HexAddress(quintptr address);
