#pragma once
// Where exceptions were thrown, with the stack at that moment. By the time
// a handler catches an exception the stack is unwound, so the stack is
// recorded when the exception is thrown.

#include "Utils/ExceptionInfo.h"

#include <QList>
#include <QString>

// Recording is off until started; it costs one stack walk per throw.
void StartExceptionTracking();
void StopExceptionTracking();
bool ExceptionTrackingActive();

// One line per frame: "[address] function + 0xoffset (module)", or the
// module and the offset into it when the function has no public name.
QStringList SymbolizeStack(const QList<quintptr>& frames);

// An address as the reports print it: hexadecimal, full pointer width.
QString HexAddress(quintptr address);
