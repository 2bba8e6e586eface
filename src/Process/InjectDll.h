#pragma once
// Loading the console helper library into a child before its own code runs.

#include <QString>

// The helper library expected beside the program.
inline constexpr const char* ConsoleHelperLibrary = "ttyio.dll";

// Loads libraryPath into the process. This platform offers no such step and
// nothing depends on the helper, so nothing is loaded and the answer is false.
bool InjectLibrary(qint64 processId, const QString& libraryPath);
