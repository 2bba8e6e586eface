#pragma once
// TCaptureCmd runs one console tool at a time with its standard output (and,
// when someone listens, its standard error) captured. The caller starts it
// and then calls Poll while Running; lines arrive through events and string
// lists, an unfinished line (or one a progress bar redraws) as a partial
// line that is updated in place. It is the polling face of TProcessRunner:
// a poll blocks for a moment without processing the program's events.

#include "Process/ProcessSupport.h"
#include "Utils/Exceptions.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QIODevice;
class TProcessRunner;
enum class TOutputChannel;

class ECaptureError : public EVeltoraError {
public:
    using EVeltoraError::EVeltoraError;
    QString ClassName() const override { return QStringLiteral("ECaptureError"); }
};

// One standard channel of the running child.
class TPipe {
public:
    enum TPipeKind { pkStdIn, pkStdOut, pkStdErr };

    TPipe(QProcess* process, TPipeKind kind);
    virtual ~TPipe();
    TPipe(const TPipe&) = delete;
    TPipe& operator=(const TPipe&) = delete;

    virtual void InitSecurity() {}
    virtual int GetBufferSize() { return 0; }
    virtual void Open();

    void CloseRead();
    void CloseWrite();
    void Close();
    // Bytes waiting to be read; 0 when there are none or the pipe is closed.
    qint64 Available() const;
    bool Peek(char* buffer, qint64 size, qint64* bytesLeftInMessage, qint64* bytesCopied);
    bool Read(char* buffer, qint64 count, qint64* bytesRead);
    // Everything waiting (without copying where possible).
    QByteArray ReadAll();
    bool Write(const char* buffer, qint64 count, qint64* bytesWritten);

    bool IsOpen() const { return m_readOpen || m_writeOpen; }
    TPipeKind Kind() const { return m_kind; }

private:
    QProcess::ProcessChannel Channel() const;
    QProcess* m_process;
    TPipeKind m_kind;
    bool m_readOpen = false;
    bool m_writeOpen = false;
};

class TCaptureCmd {
public:
    using TLineEvent = std::function<void(TCaptureCmd* sender, const QString& line)>;
    using TNotifyEvent = std::function<void(TCaptureCmd* sender)>;

    TCaptureCmd();
    virtual ~TCaptureCmd();
    TCaptureCmd(const TCaptureCmd&) = delete;
    TCaptureCmd& operator=(const TCaptureCmd&) = delete;

    // Settings, read at Start. Streams and lists are not owned.
    QIODevice* StdOutStream = nullptr;
    QIODevice* StdErrStream = nullptr;
    QStringList* StdOutLines = nullptr;
    QStringList* StdErrLines = nullptr;
    QString StdInText;         // written to the child's standard input right after the start
    bool NoStdIn = false;      // no standard-input pipe: the child reads from the null device
    bool CloseStdIn = true;    // close the input pipe once StdInText was written
    int WaitTimeout = 100;     // ms one poll waits for the child
    QProcessEnvironment Environment; // empty: the program's own environment
    // Without a standard-error consumer the child's standard error goes to standard output.
    TLineEvent OnStdOut;
    TLineEvent OnStdErr;
    TLineEvent OnPartialLine;
    TNotifyEvent OnTerminate;

    // The program (one pair of surrounding quotes is removed) with its
    // arguments; an empty workDir is the caller's current folder.
    virtual bool Start(const QString& program, const QStringList& arguments, const QString& workDir);
    bool StartCmd(const QString& program, const QStringList& parameters, const QString& workDir);
    virtual bool Execute(const QString& program, const QStringList& arguments, const QString& workDir);
    void Poll();
    quint32 WaitFor();
    bool Terminate();
    void WriteStdIn(const QString& text);

    bool Running() const { return m_running; }
    bool Aborted() const { return m_aborted; }
    quint32 ExitCode() const { return m_exitCode; }
    QString CommandLine() const { return m_commandLine; }
    QString CurrentLine() const { return m_hasCurrentLine ? m_currentLine : QString(); }
    bool StdOutPartial() const { return m_stdOutPartial; }
    bool StdErrPartial() const { return m_stdErrPartial; }
    qint64 ProcessId() const { return m_processId; }
    // The system's reason when the last start failed.
    QString ErrorString() const { return m_errorString; }

protected:
    virtual void CheckRunning(bool expected);
    virtual void DoTerminate();
    virtual void DoStdOut(const QString& line);
    virtual void DoStdErr(const QString& line);
    virtual void DoStdOutPartial(const QString& line);
    virtual void DoStdErrPartial(const QString& line);
    virtual void DoIdle() {}

private:
    void Deliver(TOutputChannel channel, const QString& line, TLineKind kind);
    void DeliverPartial(TOutputChannel channel, const QString& line);
    void Finish();
    static void PutLine(QStringList* list, bool& partialFlag, const QString& line);

    std::unique_ptr<TProcessRunner> m_runner;
    QString m_currentLine;
    bool m_hasCurrentLine = false;
    bool m_stdOutPartial = false;
    bool m_stdErrPartial = false;
    QString m_commandLine;
    bool m_running = false;
    bool m_aborted = false;
    bool m_terminated = false;
    quint32 m_exitCode = 0;
    qint64 m_processId = 0;
    QString m_errorString;
    // Cleared when the object is destroyed, so a poll whose handlers
    // destroyed it returns without touching it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
