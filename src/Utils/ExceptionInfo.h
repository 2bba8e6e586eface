#pragma once
// What the error display learns about an exception: class, message, and -
// while tracking runs - where it was thrown, with the stack at that moment.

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

// The exception being handled, with where it was thrown when a throw-site
// lookup is installed. Call inside a catch block.
TExceptionInfo CurrentExceptionInfo();

// The exception tracking fills in the throw site; without it the info names
// only class and message.
using TThrowSiteLookup = void (*)(TExceptionInfo& info);
void SetThrowSiteLookup(TThrowSiteLookup lookup);

// A C++ type or function name as the source writes it.
QString DemangledName(const char* name);
