#pragma once
// How every tool's output is cut into lines, whoever runs the tool:
// - LF ends a line, and so does CR LF (the CR is not part of the line);
// - a lone CR ends a progress line: the tool redraws the line in place (a
//   progress bar). Those who show progress take it; an empty one is dropped;
// - a CR at the end of a read waits for the next byte, so CR LF split over
//   two reads is still one line end;
// - a line longer than MaxCapturedLineLength is delivered in pieces cut at
//   character boundaries, so a flood without line ends costs neither
//   unbounded memory nor quadratic time.

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <cstring>
#include <utility>

inline constexpr qsizetype MaxCapturedLineLength = qsizetype(1) << 20;

enum class TLineKind { Line, Progress };

namespace CaptureDetail {
// cut, or less, so that data[0, cut) does not end inside a UTF-8 character.
qsizetype CharBoundary(QByteArrayView data, qsizetype cut);
} // namespace CaptureDetail

class TLineCutter {
public:
    // Goes through one chunk, calling onLine(QByteArrayView line, TLineKind)
    // -> bool for every line it ends (the view is valid during the call
    // only; false stops at once and drops the rest of the chunk). Answers
    // false when stopped.
    template <class F>
    bool Feed(QByteArrayView chunk, F&& onLine);
    // The end of the stream: what is pending becomes a line.
    template <class F>
    bool Finish(F&& onLine);
    // The unfinished line.
    const QByteArray& Pending() const { return m_buffer; }
    // Whether the unfinished line grew since the last call.
    bool TakeChanged() { return std::exchange(m_changed, false); }
    void Reset()
    {
        m_buffer.clear();
        m_changed = m_crPending = false;
    }

private:
    template <class F>
    bool Emit(F& onLine, QByteArrayView line, TLineKind kind)
    {
        if (kind == TLineKind::Progress && line.isEmpty())
            return true;
        return onLine(line, kind);
    }
    // The buffer as a line; kept allocated for the next one.
    template <class F>
    bool EmitBuffer(F& onLine, TLineKind kind)
    {
        m_changed = false;
        const bool go = Emit(onLine, QByteArrayView(m_buffer), kind);
        m_buffer.truncate(0);
        return go;
    }
    // Adds [from, to) to the buffer, delivering pieces that reach the limit.
    template <class F>
    bool Append(F& onLine, const char* from, const char* to);

    QByteArray m_buffer;
    bool m_changed = false;
    bool m_crPending = false;
};

template <class F>
bool TLineCutter::Append(F& onLine, const char* from, const char* to)
{
    while (from < to) {
        const qsizetype take = qMin<qsizetype>(MaxCapturedLineLength - m_buffer.size(), to - from);
        m_buffer.append(from, take);
        m_changed = true;
        from += take;
        if (m_buffer.size() >= MaxCapturedLineLength) {
            const qsizetype cut = CaptureDetail::CharBoundary(m_buffer, m_buffer.size());
            const QByteArray tail = m_buffer.mid(cut);
            m_buffer.truncate(cut);
            if (!EmitBuffer(onLine, TLineKind::Line))
                return false;
            m_buffer = tail;
            m_changed = !m_buffer.isEmpty();
        }
    }
    return true;
}

template <class F>
bool TLineCutter::Feed(QByteArrayView chunk, F&& onLine)
{
    const char* p = chunk.data();
    const char* const end = p + chunk.size();
    if (p == end)
        return true;
    if (std::exchange(m_crPending, false)) {
        const bool crLf = *p == '\n';
        if (crLf)
            ++p;
        if (!EmitBuffer(onLine, crLf ? TLineKind::Line : TLineKind::Progress))
            return false;
    }
    // The next CR, looked up once and again only after passing it.
    const auto findCr = [end](const char* from) {
        const void* cr = std::memchr(from, '\r', size_t(end - from));
        return cr ? static_cast<const char*>(cr) : end;
    };
    const char* cr = p < end ? findCr(p) : end;
    while (p < end) {
        if (cr < p)
            cr = findCr(p);
        const void* lfFound = std::memchr(p, '\n', size_t(cr - p));
        const char* stop = lfFound ? static_cast<const char*>(lfFound) : cr;
        if (stop == end) {
            if (!Append(onLine, p, end))
                return false;
            break;
        }
        TLineKind kind = TLineKind::Line;
        const char* next = stop + 1;
        if (*stop == '\r') {
            if (next == end) {
                // CR LF may be split over two reads.
                if (!Append(onLine, p, stop))
                    return false;
                m_crPending = true;
                break;
            }
            if (*next == '\n')
                ++next;
            else
                kind = TLineKind::Progress;
        }
        if (m_buffer.isEmpty() && stop - p < MaxCapturedLineLength) {
            // The common case: a whole line inside the chunk, handed over in place.
            m_changed = false;
            if (!Emit(onLine, QByteArrayView(p, stop - p), kind))
                return false;
        } else if (!Append(onLine, p, stop) || !EmitBuffer(onLine, kind)) {
            return false;
        }
        p = next;
    }
    return true;
}

template <class F>
bool TLineCutter::Finish(F&& onLine)
{
    // The last text the tool drew stays a line, also when it ended with a CR.
    m_crPending = false;
    return m_buffer.isEmpty() || EmitBuffer(onLine, TLineKind::Line);
}
