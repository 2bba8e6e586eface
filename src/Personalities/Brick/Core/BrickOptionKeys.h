#pragma once
// The settings keys of the RCX and NXT personalities and the project option
// keys they use.

#include <QString>

namespace BrickKeys {
inline const QString Port = QStringLiteral("Port");
inline const QString CompilerDirectory = QStringLiteral("CompilerDirectory");
inline const QString IncludeDirectories = QStringLiteral("IncludeDirectories");
inline const QString Firmware = QStringLiteral("Firmware");
inline const QString FastFirm = QStringLiteral("FastFirm");
inline const QString CodeParser = QStringLiteral("CodeParser");
inline const QString Rcx = QStringLiteral("RCX");
// Project options.
inline const QString Defines = QStringLiteral("Defines");
} // namespace BrickKeys
