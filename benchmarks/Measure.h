#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <algorithm>

// What the benchmark programs measure the same way.
namespace measure {

// Milliseconds since the timer started.
inline double ms(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

// The process's peak resident memory so far, in KiB (0 where the system does not say).
inline long peakKiB()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// How long the thread's event loop was held: a 1 ms timer ticks while the probe runs, and
// the probe keeps the largest gap between two ticks (or between start and the first tick,
// or the last tick and stop). A window that answers within a frame shows gaps of a few ms;
// work done in one piece on the thread shows as one gap of its whole length.
//
//   measure::LatencyProbe probe;
//   probe.start();
//   ... run the operation, letting the event loop turn (a QEventLoop, QTest::qWait) ...
//   probe.stop();
//   probe.maxGapMs(), probe.ticks()
//
// An operation called directly from the code that started the probe holds the loop for
// all of its time by construction; the probe is for work that returns to the event loop.
class LatencyProbe : public QObject {
public:
    explicit LatencyProbe(QObject *parent = nullptr) : QObject(parent)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }

    void start()
    {
        m_maxGapNs = 0;
        m_ticks = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }

    void stop()
    {
        if (!m_timer.isActive())
            return;
        tick();
        m_timer.stop();
    }

    // The longest time between two looks at the event loop, in milliseconds.
    double maxGapMs() const { return m_maxGapNs / 1e6; }
    // How many times the timer fired: a handful for a long operation means it held the loop.
    long ticks() const { return m_ticks; }
    bool running() const { return m_timer.isActive(); }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_maxGapNs = std::max(m_maxGapNs, now - m_last);
        m_last = now;
        ++m_ticks;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_maxGapNs = 0;
    long m_ticks = 0;
};

// Runs the event loop until done() is true or timeoutMs pass; returns whether done() became true.
template<typename Done> bool runUntil(Done done, int timeoutMs = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace measure
