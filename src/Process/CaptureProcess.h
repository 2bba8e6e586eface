#pragma once
// TCaptureCmd runs one console tool at a time with its standard output (and,
// when someone listens, its standard error) captured. The caller starts it
// and then calls Poll while Running; lines arrive through events and string
// lists, an unfinished line as a partial line that is updated in place.
//
// The child runs in a process group of its own, so killing it also ends
// what it started (a compiler driver's passes). Programs are started from
// an argument list, never through a shell.

#include "Utils/Exceptions.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

class QIODevice;

// Longest line delivered in one piece. Output that runs on longer without a
// line end is delivered in pieces of this size, so a flood of bytes without
// line ends costs neither unbounded memory nor quadratic time.
inline constexpr qsizetype MaxCapturedLineLength = qsizetype(1) << 20;

class ECaptureError : public EVeltoraError {
public:
    using EVeltoraError::EVeltoraError;
    QString ClassName() const override { return QStringLiteral("ECaptureError"); }
};

// True once the program has begun to shut down: polls then stop reading.
bool ApplicationShuttingDown();
void SetApplicationShuttingDown(bool value);

// Helpers shared by both runners.
namespace CaptureDetail {
// Prepares p so that its child starts in a new process group.
void UseOwnProcessGroup(QProcess& p);
// Kills the child and everything in its process group; true when the system accepted it.
bool KillProcessGroup(QProcess& p);
// Waits up to timeoutMs for the child to end or to send output, processing
// the program's events meanwhile. Answers whether the child has ended.
bool WaitPumping(QProcess& p, int timeoutMs);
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
// cut, or less, so that data[0, cut) does not end inside a UTF-8 character.
qsizetype CharBoundary(QByteArrayView data, qsizetype cut);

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

// The line cutting of TCaptureCmd, without any process: LF ends a line, CR
// is dropped, every other byte belongs to the line. One cutter per stream.
class TCaptureLineCutter {
public:
    // Goes through one chunk, calling onLine(QByteArrayView line) -> bool for
    // every complete line (valid during the call only; false stops at once
    // and drops the rest of the chunk). Answers false when stopped.
    template <class F>
    bool Feed(QByteArrayView chunk, F&& onLine);
    // The unfinished line.
    const QByteArray& Buffer() const { return m_buffer; }
    // Whether the unfinished line grew since the last call of TakeChanged.
    bool TakeChanged() { return std::exchange(m_changed, false); }
    QByteArray Take();
    void Reset();

private:
    template <class F>
    bool Deliver(F& onLine)
    {
        const bool go = onLine(QByteArrayView(m_buffer));
        m_buffer.truncate(0); // keeps the allocation for the next line
        return go;
    }
    QByteArray m_buffer;
    bool m_changed = false;
};

template <class F>
bool TCaptureLineCutter::Feed(QByteArrayView chunk, F&& onLine)
{
    if (chunk.isEmpty())
        return true;
    const char* p = chunk.data();
    const char* const end = p + chunk.size();
    // The next CR, looked up once and again only after passing it.
    const auto findCr = [end](const char* from) {
        const void* cr = std::memchr(from, '\r', size_t(end - from));
        return cr ? static_cast<const char*>(cr) : end;
    };
    const char* cr = findCr(p);
    while (p < end) {
        const void* found = std::memchr(p, '\n', size_t(end - p));
        const char* lf = static_cast<const char*>(found);
        const char* stop = lf ? lf : end;
        if (lf && m_buffer.isEmpty() && cr > lf && lf - p < MaxCapturedLineLength) {
            // The common case: a whole line inside the chunk, handed over in place.
            const QByteArrayView line(p, lf - p);
            p = lf + 1;
            m_changed = false;
            if (!onLine(line))
                return false;
            continue;
        }
        // Collect [p, stop) without carriage returns, cutting overlong lines.
        while (p < stop) {
            if (cr < p)
                cr = findCr(p);
            const char* runEnd = cr < stop ? cr : stop;
            while (p < runEnd) {
                const qsizetype take = qMin<qsizetype>(MaxCapturedLineLength - m_buffer.size(), runEnd - p);
                m_buffer.append(p, take);
                m_changed = true;
                p += take;
                if (m_buffer.size() >= MaxCapturedLineLength) {
                    const qsizetype cut = CaptureDetail::CharBoundary(m_buffer, m_buffer.size());
                    const QByteArray tail = m_buffer.mid(cut);
                    m_buffer.truncate(cut);
                    if (!Deliver(onLine))
                        return false;
                    m_buffer = tail;
                    m_changed = !m_buffer.isEmpty();
                }
            }
            if (p == cr && cr != end)
                ++p;
        }
        if (lf) {
            p = lf + 1;
            m_changed = false;
            if (!Deliver(onLine))
                return false;
        }
        if (cr < p)
            cr = findCr(p);
    }
    return true;
}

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
    TCaptureLineCutter& Cutter() { return m_cutter; }

private:
    QProcess::ProcessChannel Channel() const;
    QProcess* m_process;
    TPipeKind m_kind;
    bool m_readOpen = false;
    bool m_writeOpen = false;
    TCaptureLineCutter m_cutter;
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
    void ReadPipe(bool final, TPipe* pipe);
    void Deliver(TPipe* pipe, QByteArrayView line, bool complete);
    void Finish();
    void FreePipes();
    static void PutLine(QStringList* list, bool& partialFlag, const QString& line);

    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<TPipe> m_stdInPipe;
    std::unique_ptr<TPipe> m_stdOutPipe;
    std::unique_ptr<TPipe> m_stdErrPipe;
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
    CaptureDetail::TLineDecoder m_decoder;
    QByteArray m_lastChunk;
    // Cleared when the object is destroyed, so a poll whose event processing
    // destroyed it returns without touching it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
