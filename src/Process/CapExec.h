#pragma once
// ExecuteCaptured runs a console tool hidden, hands every line of its output
// (standard output and standard error together) to an event and returns the
// tool's exit code. The calling thread stays in the call, processing the
// program's events, until the tool ends or a line or idle event aborts it.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <cstring>
#include <functional>

#include "Process/CaptureProcess.h"

// Setting abort stops the run: the tool gets eight Ctrl+C bytes on its input
// pipe (when it has one) and is killed when it still runs after 500 ms.
// The line's text is reused for the next line: keep a copy, not a reference.
using TCapLineEvent = std::function<void(const QString& line, bool& abort)>;
using TCapIdleEvent = std::function<void(bool& abort)>;
// The unfinished last line, each time it has grown: a progress bar drawn
// without line ends. The finished line still arrives as a line.
using TCapPartialEvent = std::function<void(const QString& line, bool& abort)>;

enum TProgramKind : int {
    pkNotExecutable = -1,
    pkDosProgram = 0,
    pkConsoleProgram = 1,
    pkWindowedProgram = 2,
};

// Results besides the tool's own exit code.
inline constexpr int CapExecStartFailed = -1; // the tool could not be started
inline constexpr int CapExecNotRun = -2;      // nothing was run (no line event)

// command: the program (one pair of surrounding quotes is removed); a name
// without folder is looked up in pathPrefix first, then in PATH.
// pathPrefix: folders (separated by ";" or ":") put in front of PATH in the
// tool's environment only. useStdInPipe: the tool's input is a pipe kept by
// the runner; otherwise it reads from the null device.
// A tool killed by a signal gives 128 + the signal number; an aborted run
// that had to be killed gives 1. On CapExecStartFailed, errorString (when
// given) receives the system's reason.
int ExecuteCaptured(const QString& command, const QStringList& parameters, const QString& workDir,
                    bool injectHelper, const QString& pathPrefix, bool useStdInPipe,
                    const TCapIdleEvent& onIdle, const TCapLineEvent& onLine,
                    QString* errorString = nullptr, const TCapPartialEvent& onPartial = {});

// Whether an ExecuteCaptured call is under way (events are processed while
// a tool runs, so a command can find itself called again meanwhile).
bool ExecuteCapturedActive();

// Every program counts as a console program here; ".pif" files as DOS programs.
int GetProgramKind(const QString& path);

// The line cutting of ExecuteCaptured, without any process. A line ends at
// CR LF CR, CR LF, CR or LF (the longest that is in the text already); an
// empty line between two ends is a line too.
class TConsoleLineCutter {
public:
    void Append(const QByteArray& chunk);
    // Calls onLine(QByteArrayView line, bool& abort) for the complete lines
    // pending, in order, until abort is set. A line is valid during the call only.
    template <class F>
    void Cut(F&& onLine, bool& abort);
    // What is pending without a line end.
    QByteArray TakeRest();
    // The start of a line still waiting for its end, once Cut has gone
    // through everything pending.
    const QByteArray& Pending() const { return m_carry; }
    bool HasRest() const { return !m_carry.isEmpty() || m_start < m_chunk.size(); }

private:
    // Where the line starting at from ends (CR or LF), or nullptr.
    const char* FindEnd(const char* from, const char*& cr) const;
    qsizetype EndLength(qsizetype at) const;

    QByteArray m_chunk;   // the last chunk, read in place
    qsizetype m_start = 0; // its consumed bytes
    QByteArray m_carry;   // the start of a line from earlier chunks (no line end in it)
};

inline const char* TConsoleLineCutter::FindEnd(const char* from, const char*& cr) const
{
    // The next CR is looked up once and again only after passing it; LF is
    // searched for only up to it.
    const char* const last = m_chunk.constData() + m_chunk.size();
    if (!cr || cr < from) {
        const void* found = std::memchr(from, '\r', size_t(last - from));
        cr = found ? static_cast<const char*>(found) : last;
    }
    const void* lf = std::memchr(from, '\n', size_t(cr - from));
    return lf ? static_cast<const char*>(lf) : (cr < last ? cr : nullptr);
}

// CR LF CR, CR LF, or one character, as far as the text holds them already.
inline qsizetype TConsoleLineCutter::EndLength(qsizetype at) const
{
    const char* const base = m_chunk.constData();
    const qsizetype size = m_chunk.size();
    if (base[at] == '\r' && at + 1 < size && base[at + 1] == '\n')
        return (at + 2 < size && base[at + 2] == '\r') ? 3 : 2;
    return 1;
}

template <class F>
void TConsoleLineCutter::Cut(F&& onLine, bool& abort)
{
    const char* const base = m_chunk.constData();
    const qsizetype size = m_chunk.size();
    const char* cr = nullptr;
    while (!abort && (m_start < size || m_carry.size() >= MaxCapturedLineLength)) {
        const char* begin = base + m_start;
        const char* end = m_start < size ? FindEnd(begin, cr) : nullptr;
        if (!m_carry.isEmpty()) {
            // A line begun in an earlier chunk: join it with its continuation.
            const qsizetype stop = end ? end - base : size;
            m_carry.append(begin, stop - m_start);
            m_start = stop;
            while (!abort && m_carry.size() >= MaxCapturedLineLength) {
                const qsizetype cut = CaptureDetail::CharBoundary(m_carry, MaxCapturedLineLength);
                onLine(QByteArrayView(m_carry.constData(), cut), abort);
                m_carry.remove(0, cut);
            }
            if (abort || !end)
                break;
            m_start = stop + EndLength(stop);
            onLine(QByteArrayView(m_carry), abort);
            m_carry.truncate(0);
            continue;
        }
        const qsizetype length = end ? end - begin : size - m_start;
        if (length >= MaxCapturedLineLength) {
            // No line end within reach: deliver a piece, nothing is dropped.
            const qsizetype cut = CaptureDetail::CharBoundary(QByteArrayView(begin, MaxCapturedLineLength),
                                                              MaxCapturedLineLength);
            m_start += cut;
            onLine(QByteArrayView(begin, cut), abort);
            continue;
        }
        if (!end) {
            // Keep the start of the line for the next chunk.
            m_carry = m_chunk.mid(m_start);
            m_start = size;
            break;
        }
        const qsizetype at = end - base;
        m_start = at + EndLength(at);
        onLine(QByteArrayView(begin, length), abort);
    }
}
