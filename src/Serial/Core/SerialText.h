#pragma once
// What arrives on a serial line, as lines of text and as points to plot.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <deque>
#include <vector>

class QFile;

// The bytes as text: UTF-8 where it is valid; every other byte and every
// control character but the tab as \xNN.
QString DecodeSerialBytes(const QByteArray& bytes);

// Cuts the bytes into lines at CR LF, LF or CR, also where a line end is
// split between two reads.
class TSerialLineSplitter {
public:
    // A line without an end is cut after this many bytes.
    static constexpr qsizetype MaxLineBytes = 64 * 1024;

    // Appends the lines bytes completes to lines.
    void Feed(const QByteArray& bytes, QList<QByteArray>& lines);
    // The line begun and not ended yet.
    const QByteArray& Pending() const { return m_pending; }
    void Clear();

private:
    QByteArray m_pending;
    // The last line ended with a CR: a LF right after it belongs to it.
    bool m_afterCR = false;
};

// One field of a line to plot: "12.5", or "name:12.5".
struct TPlotField {
    QString Name;
    double Value = 0;
};

// The fields of a line whose every field is a number, separated by blanks,
// commas or tabs; a field "name:value" names its series, an unnamed one is
// "Wert N" after its place. False for any other line.
bool ParsePlotLine(const QString& line, QList<TPlotField>& fields);

// The series of the plotter: points of the last Window() plot lines.
class TPlotData {
public:
    static constexpr int MaxSeries = 8;
    struct TSeries {
        QString Name;
        std::deque<std::pair<qint64, double>> Points; // sample number, value
    };

    void Add(const QList<TPlotField>& fields);
    void Clear();
    int Window() const { return m_window; }
    void SetWindow(int points);
    const std::vector<TSeries>& Series() const { return m_series; }
    // The number of the last sample; the visible ones follow Last() - Window().
    qint64 Last() const { return m_sample; }
    // Fields of series beyond MaxSeries, passed over.
    qint64 Dropped() const { return m_dropped; }

private:
    void Trim();
    std::vector<TSeries> m_series;
    qint64 m_sample = 0;
    qint64 m_dropped = 0;
    int m_window = 500;
};

struct TSerialLine {
    QTime Time;
    QString Text;
};

// What the monitor received: the last lines up to a bound, the lines not
// shown yet, the plotter's series, and an optional log file that keeps
// everything.
class TSerialMonitorModel {
public:
    TSerialMonitorModel();
    ~TSerialMonitorModel();

    void Receive(const QByteArray& bytes);
    // The lines received since the last call (at most the bound).
    QList<TSerialLine> TakeFresh();
    bool HasFresh() const { return !m_fresh.empty(); }
    const std::deque<TSerialLine>& Lines() const { return m_lines; }
    QString PendingText() const { return DecodeSerialBytes(m_splitter.Pending()); }
    void Clear();

    int Bound() const { return m_bound; }
    void SetBound(int lines);
    bool TimeStamps() const { return m_timeStamps; }
    void SetTimeStamps(bool on) { m_timeStamps = on; }
    // The line as shown and saved: with its time when time stamps are on.
    QString Shown(const TSerialLine& line) const;
    // The bounded lines as shown, each with a line end.
    QString Text() const;

    TPlotData& Plot() { return m_plot; }
    qint64 LinesReceived() const { return m_received; }

    // Appends every line from now on to fileName; false with error set when
    // it cannot be opened.
    bool StartLog(const QString& fileName, QString* error);
    void StopLog();
    bool Logging() const { return m_log != nullptr; }
    QString LogFileName() const;

private:
    TSerialLineSplitter m_splitter;
    std::deque<TSerialLine> m_lines;
    std::deque<TSerialLine> m_fresh;
    TPlotData m_plot;
    QFile* m_log = nullptr;
    int m_bound = 10000;
    bool m_timeStamps = false;
    qint64 m_received = 0;
};
