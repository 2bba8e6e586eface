#pragma once
// What the tool runners share: process groups, exit codes, the lookup of
// the program to start, and the decoding of output lines.

#include "Process/LineCutter.h"

#include <QByteArrayView>
#include <QString>
#include <QStringConverter>
#include <QStringDecoder>
#include <QStringList>

class QProcess;

// True once the program has begun to shut down: runs then stop reading.
bool ApplicationShuttingDown();
void SetApplicationShuttingDown(bool value);

namespace CaptureDetail {
// Prepares p so that its child starts in a new process group and dies with
// this program (a tool is never left running as an orphan).
void UseOwnProcessGroup(QProcess& p);
// Kills the child and everything in its process group; true when the system accepted it.
bool KillProcessGroup(QProcess& p);
// Kills what is left of the process group that the child leader (started
// with UseOwnProcessGroup) led, after it ended itself: a tool it started
// and left hanging. While a member is left the group's number is not
// given to another process.
void KillLeftoverGroup(qint64 leader);
// Interrupts the child and its process group as Ctrl+C in a terminal does
// (SIGINT: the compiler driver and collect2 then remove their temporary
// files; they leave them on SIGTERM); true when the system accepted it.
bool InterruptProcessGroup(QProcess& p);
// program and arguments as one line for display, quoted where needed.
QString DisplayCommandLine(const QString& program, const QStringList& arguments);
// Exit code of a child that ended; a signal gives 128 + its number, as shells report it.
int ChildExitCode(const QProcess& p);
// The program to start: a name without folder is looked up in searchPath
// (default: PATH). Answers "" and the system's reason in *error when the
// program or the working folder is missing, so that no start is tried (a
// failed start costs a descriptor in some Qt versions).
QString ResolveStartable(const QString& program, const QString& workDir, QString* error,
                         const QStringList& searchPath = QStringList());
// Removes one pair of surrounding double quotes.
QString StripOneQuotePair(const QString& text);

// Decodes lines with the system's 8-bit encoding into one reused text, so
// that a line costs no allocation unless its receiver keeps a copy.
class TLineDecoder {
public:
    // The system's 8-bit encoding is UTF-8 on Unix; naming it directly
    // spares the detour of the generic system decoder.
    static constexpr QStringConverter::Encoding SystemEncoding()
    {
#ifdef Q_OS_UNIX
        return QStringConverter::Utf8;
#else
        return QStringConverter::System;
#endif
    }

    TLineDecoder() : m_decoder(SystemEncoding(), QStringDecoder::Flag::Stateless) {}
    void DecodeInto(QString& target, QByteArrayView bytes);

private:
    QStringDecoder m_decoder;
};
} // namespace CaptureDetail
