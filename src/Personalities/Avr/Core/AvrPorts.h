#pragma once
// The serial devices a programmer can be reached through.

#include <QString>
#include <QStringList>

// The serial devices that exist, in this order: <devRoot>/serial/by-id/*,
// ttyUSB*, ttyACM*, ttyS* (each group in natural order: ttyS2 before ttyS10).
QStringList AvrSerialPorts(const QString& devRoot = QStringLiteral("/dev"));

// The first USB serial adapter among AvrSerialPorts (a by-id link, ttyUSB or
// ttyACM); "" when there is none.
QString FirstSerialAdapter(const QString& devRoot = QStringLiteral("/dev"));
