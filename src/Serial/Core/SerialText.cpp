/*
 * Turns raw serial bytes into what the monitor shows. TSerialLineSplitter cuts the stream into
 * lines across any chunk boundaries, and DecodeSerialBytes makes each line printable, escaping
 * control bytes and invalid UTF-8. ParsePlotLine reads numeric fields, which TPlotData keeps as
 * series within a sliding window. TSerialMonitorModel joins them in Receive and keeps a bounded
 * history, a bounded queue of fresh lines for TakeFresh, and an optional log file that is appended
 * to.
 */
#include "Serial/Core/SerialText.h"

#include <QFile>
#include <QRegularExpression>
#include <cmath>

namespace {

// Writes a byte as four characters, e.g. 0x1B becomes \x1B.
void AppendHex(QString& text, unsigned char byte)
{
    static const char digits[] = "0123456789ABCDEF";
    text += QLatin1String("\\x");
    text += QLatin1Char(digits[byte >> 4]);
    text += QLatin1Char(digits[byte & 15]);
}

// The length of the valid UTF-8 sequence at p (at most n bytes) and its
// code point, or 0.
int Utf8Sequence(const unsigned char* p, qsizetype n, char32_t& code)
{
    const unsigned char lead = p[0];
    int length = 0;
    // Restricting the second byte rejects overlong forms and code points above U+10FFFF. E.g. C3
    // A9: lead C3 gives length 2 and code 3, A9 lies in 80..BF, so code becomes (3 << 6) | 0x29 =
    // 0xE9.
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the data counts as invalid, so its lead byte is escaped.
    if (n < length || p[1] < low || p[1] > high)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    return length;
}

} // namespace

QString DecodeSerialBytes(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            // Controls below space other than tab, and DEL, are shown as hex escapes. Printable
            // ASCII is copied as it is.
            if ((c < 0x20 && c != '\t') || c == 0x7F)
                AppendHex(text, c);
            else
                text += QLatin1Char(char(c));
            ++i;
            continue;
        }
        char32_t code = 0;
        const int length = Utf8Sequence(p + i, n - i, code);
        // Invalid bytes are escaped one at a time, so decoding resumes at the next byte. A valid
        // C1 control such as C2 85 is escaped whole, as \xC2\x85.
        if (length == 0 || (code >= 0x80 && code < 0xA0)) {
            // Not text, or a control character of the second set.
            const int shown = length == 0 ? 1 : length;
            for (int k = 0; k < shown; ++k)
                AppendHex(text, p[i + k]);
            i += shown;
            continue;
        }
        text += QString::fromUcs4(&code, 1);
        i += length;
    }
    return text;
}

// ------------------------------------------------------------------ lines

void TSerialLineSplitter::Feed(const QByteArray& bytes, QList<QByteArray>& lines)
{
    const char* p = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    // A CR that ended the previous chunk has already closed its line, so a LF at the start of this
    // chunk is skipped. E.g. "a\r" then "\nb\n" gives the lines "a" and "b".
    if (n > 0 && m_afterCR && p[0] == '\n')
        i = 1;
    m_afterCR = false;
    while (i < n) {
        qsizetype end = i;
        while (end < n && p[end] != '\r' && p[end] != '\n')
            ++end;
        m_pending.append(p + i, end - i);
        // A line longer than MaxLineBytes is emitted in pieces of exactly MaxLineBytes. Only the
        // remainder stays pending.
        while (m_pending.size() > MaxLineBytes) {
            lines.append(m_pending.left(MaxLineBytes));
            m_pending.remove(0, MaxLineBytes);
        }
        if (end == n)
            break;
        lines.append(m_pending);
        m_pending.clear();
        // CR, LF and CRLF each end one line, so CRLF never produces an empty extra line.
        if (p[end] == '\r') {
            if (end + 1 < n && p[end + 1] == '\n')
                ++end;
            else if (end + 1 == n)
                m_afterCR = true;
        }
        i = end + 1;
    }
}

void TSerialLineSplitter::Clear()
{
    m_pending.clear();
    m_afterCR = false;
}

// ---------------------------------------------------------------- plotter

bool ParsePlotLine(const QString& line, QList<TPlotField>& fields)
{
    static const QRegularExpression separators(QStringLiteral("[ ,\\t]+"));
    fields.clear();
    const QStringList parts = line.split(separators, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        TPlotField field;
        QString number = part;
        // Takes the last colon, so "a:b:3" is named "a:b" with value 3. An empty name such as ":3"
        // rejects the whole line.
        if (const int colon = part.lastIndexOf(QLatin1Char(':')); colon >= 0) {
            field.Name = part.left(colon).trimmed();
            number = part.mid(colon + 1);
            if (field.Name.isEmpty())
                return false;
        } else {
            // Fields without a name are numbered by position from 1, so "1 2 3" gives three
            // series.
            field.Name = QStringLiteral("Wert %1").arg(i + 1);
        }
        bool ok = false;
        field.Value = number.toDouble(&ok);
        // One part that is not a number makes the whole line a non-plot line.
        if (!ok)
            return false;
        fields.append(field);
    }
    return true;
}

void TPlotData::Add(const QList<TPlotField>& fields)
{
    // The sample counter advances once per line, for every series, so the series stay aligned on
    // the same x positions.
    ++m_sample;
    for (const TPlotField& f : fields) {
        auto it = std::find_if(m_series.begin(), m_series.end(), [&](const TSeries& s) { return s.Name == f.Name; });
        if (it == m_series.end()) {
            // A new name beyond MaxSeries is ignored and only counted in m_dropped.
            if (int(m_series.size()) >= MaxSeries) {
                ++m_dropped;
                continue;
            }
            m_series.push_back({f.Name, {}});
            it = m_series.end() - 1;
        }
        // Not a number, or infinite: a gap in the series.
        if (std::isfinite(f.Value))
            it->Points.emplace_back(m_sample, f.Value);
    }
    Trim();
}

void TPlotData::Clear()
{
    m_series.clear();
    m_sample = 0;
    m_dropped = 0;
}

void TPlotData::SetWindow(int points)
{
    m_window = qMax(2, points);
    Trim();
}

void TPlotData::Trim()
{
    // Keeps the last m_window samples. E.g. with window 100 at sample 250, points up to 150 are
    // dropped, leaving 151..250.
    for (TSeries& s : m_series)
        while (!s.Points.empty() && s.Points.front().first <= m_sample - m_window)
            s.Points.pop_front();
}

// ------------------------------------------------------------------ model

TSerialMonitorModel::TSerialMonitorModel() = default;

TSerialMonitorModel::~TSerialMonitorModel()
{
    StopLog();
}

void TSerialMonitorModel::Receive(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    m_splitter.Feed(bytes, lines);
    // All lines from one chunk share one timestamp. The clock is read only when there are lines.
    const QTime now = lines.isEmpty() ? QTime() : QTime::currentTime();
    QList<TPlotField> fields;
    for (const QByteArray& bytesOfLine : lines) {
        TSerialLine line{now, DecodeSerialBytes(bytesOfLine)};
        ++m_received;
        if (ParsePlotLine(line.Text, fields))
            m_plot.Add(fields);
        if (m_log) {
            // Each line is logged as it is shown, with a timestamp when enabled. Flushing happens
            // once per chunk, below.
            m_log->write((Shown(line) + QLatin1Char('\n')).toUtf8());
        }
        m_lines.push_back(line);
        // m_lines and m_fresh each hold at most m_bound lines, dropping the oldest first. m_fresh
        // holds only the lines since the last TakeFresh.
        if (int(m_lines.size()) > m_bound)
            m_lines.pop_front();
        m_fresh.push_back(std::move(line));
        if (int(m_fresh.size()) > m_bound)
            m_fresh.pop_front();
    }
    if (m_log && !lines.isEmpty())
        m_log->flush();
}

QList<TSerialLine> TSerialMonitorModel::TakeFresh()
{
    QList<TSerialLine> fresh(m_fresh.begin(), m_fresh.end());
    m_fresh.clear();
    return fresh;
}

void TSerialMonitorModel::Clear()
{
    m_lines.clear();
    m_fresh.clear();
    m_splitter.Clear();
    m_plot.Clear();
}

void TSerialMonitorModel::SetBound(int lines)
{
    // At least one line is kept. Shrinking trims both queues at once.
    m_bound = qMax(1, lines);
    while (int(m_lines.size()) > m_bound)
        m_lines.pop_front();
    while (int(m_fresh.size()) > m_bound)
        m_fresh.pop_front();
}

QString TSerialMonitorModel::Shown(const TSerialLine& line) const
{
    // Lines without a valid time are shown without a timestamp even when timestamps are on.
    if (!m_timeStamps || !line.Time.isValid())
        return line.Text;
    return line.Time.toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral(" -> ") + line.Text;
}

QString TSerialMonitorModel::Text() const
{
    QString text;
    for (const TSerialLine& line : m_lines)
        text += Shown(line) + QLatin1Char('\n');
    return text;
}

bool TSerialMonitorModel::StartLog(const QString& fileName, QString* error)
{
    // Any log that is open is closed first. After a failed open, no log is active and the reason
    // goes to *error when given.
    StopLog();
    auto* file = new QFile(fileName);
    // Append keeps what earlier sessions wrote to the same file.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error)
            *error = file->errorString();
        delete file;
        return false;
    }
    m_log = file;
    return true;
}

void TSerialMonitorModel::StopLog()
{
    delete m_log;
    m_log = nullptr;
}

QString TSerialMonitorModel::LogFileName() const
{
    return m_log ? m_log->fileName() : QString();
}
