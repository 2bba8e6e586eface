#pragma once
// The longest stretch the window could not answer: the gap between two turns
// of the event loop while it runs.

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

class TStallMeter : public QObject {
public:
    TStallMeter()
    {
        QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
        connect(d, &QAbstractEventDispatcher::aboutToBlock, this, [this] { Turn(); });
        connect(d, &QAbstractEventDispatcher::awake, this, [this] { Turn(); });
        m_clock.start();
    }
    void Reset()
    {
        m_longest = 0;
        m_clock.restart();
    }
    // A call made outside the loop counts as one stretch too.
    void Turn()
    {
        m_longest = std::max(m_longest, m_clock.nsecsElapsed() / 1e6);
        m_clock.restart();
    }
    double Longest() const { return m_longest; }

private:
    QElapsedTimer m_clock;
    double m_longest = 0;
};

// The longest a 10 ms timer came late: the window's stall while the loop
// waits for events (TStallMeter counts the waiting as well).
class TTimerGapMeter : public QObject {
public:
    TTimerGapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longest = std::max(m_longest, m_clock.nsecsElapsed() / 1e6 - 10);
            m_clock.restart();
        });
        m_clock.start();
        m_timer.start();
    }
    void Reset()
    {
        m_longest = 0;
        m_clock.restart();
    }
    double Longest() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_longest = 0;
};
