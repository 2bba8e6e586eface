#pragma once
// A fatal signal (segmentation fault, bus error, ...) leaves a report file
// in the settings folder before the program ends, so that it can be attached
// to a bug report. Everything is prepared when the handler is installed; in
// the signal only plain system calls run.

#include <QDateTime>
#include <QString>

// settingsDir + "/Absturzbericht-<date>-<time>-<process id>.txt".
QString CrashReportFileName(const QString& settingsDir, const QDateTime& start = QDateTime::currentDateTime());

// message: the first line of the report; systemBlock: lines about the system
// (written after the stack). The folder of fileName is created on a crash.
void InstallCrashHandler(const QString& fileName, const QString& message, const QString& systemBlock);
// Back to the system's handling.
void RemoveCrashHandler();
