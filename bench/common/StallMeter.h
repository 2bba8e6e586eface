#pragma once
// The longest stretch the window could not answer: the gap between two turns
// of the event loop while it runs.

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QObject>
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

