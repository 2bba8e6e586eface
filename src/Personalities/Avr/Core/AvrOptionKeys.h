/*
 * Gives each option name one shared QString constant in the AvrKeys namespace, so the
 * personality's settings and each project's settings are read and written under one spelling
 * everywhere. Because they are inline, every file that includes this header refers to the same
 * object instead of a copy of its own.
 */
#pragma once
// The option names of the AVR personalities and of their projects.

#include <QString>

namespace AvrKeys {
// personality options
inline const QString Port = QStringLiteral("Port");
inline const QString Programmer = QStringLiteral("Programmer");
inline const QString IncludeDirectories = QStringLiteral("IncludeDirectories");
inline const QString CompilerDirectory = QStringLiteral("CompilerDirectory");
inline const QString UseBcc32 = QStringLiteral("UseBcc32");
inline const QString Bcc32Bin = QStringLiteral("Bcc32Bin");
inline const QString CodeParser = QStringLiteral("CodeParser");
inline const QString AlwaysSetFUSE = QStringLiteral("AlwaysSetFUSE");
// project options
inline const QString ObjOutDir = QStringLiteral("ObjOutDir");
inline const QString BinOutDir = QStringLiteral("BinOutDir");
inline const QString Controller = QStringLiteral("Controller");
inline const QString Magnet = QStringLiteral("Magnet");
inline const QString LCD = QStringLiteral("LCD");
inline const QString MasterSlave = QStringLiteral("MasterSlave");
inline const QString Defines = QStringLiteral("Defines");
inline const QString SlaveBoardId = QStringLiteral("SlaveBoardId");
} // namespace AvrKeys
