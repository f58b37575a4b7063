#pragma once

// How long the GUI thread kept a person waiting: a precise timer on the GUI thread ticks every few milliseconds
// while the probe runs, and the gaps between two ticks are the times the window could not answer an event (a
// click, a key, a repaint). For each gap the probe also reads how much of it the GUI thread spent working (its
// own processor time): the program's work holding the window shows there, while time the thread spent waiting
// for the processor on a busy machine, or for the software renderer of the test's X server, does not.
// The gaps longer than a threshold are kept with the time they began, for the failure message.

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <ctime>

namespace tivora::test {

class GuiResponse
{
public:
    static constexpr int kTickMs = 5;

    explicit GuiResponse(qint64 reportFromMs = 50)
        : m_reportFrom(reportFromMs)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kTickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }

    void start()
    {
        m_clock.start();
        m_last = 0;
        m_lastBusy = threadMs();
        m_longest = 0;
        m_longestBusy = 0;
        m_gaps.clear();
        m_timer.start();
    }

    void stop()
    {
        tick();
        m_timer.stop();
    }

    // The longest time between two ticks, and the most processor time the GUI thread spent between two ticks,
    // in milliseconds.
    qint64 longestGapMs() const { return m_longest; }
    qint64 longestBusyMs() const { return m_longestBusy; }
    qint64 elapsedMs() const { return m_clock.elapsed(); }

    // The gaps above the threshold, "<length> ms (<busy> ms busy) at <start> ms", in order.
    QString gaps() const { return m_gaps.join(QStringLiteral(", ")); }

private:
    static qint64 threadMs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }

    void tick()
    {
        const qint64 now = m_clock.elapsed();
        const qint64 busyNow = threadMs();
        const qint64 gap = now - m_last;
        const qint64 busy = busyNow - m_lastBusy;
        m_longest = qMax(m_longest, gap);
        m_longestBusy = qMax(m_longestBusy, busy);
        if (gap > m_reportFrom && m_gaps.size() < 64)
            m_gaps << QStringLiteral("%1 ms (%2 ms busy) at %3 ms").arg(gap).arg(busy).arg(m_last);
        m_last = now;
        m_lastBusy = busyNow;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_reportFrom;
    qint64 m_last = 0;
    qint64 m_lastBusy = 0;
    qint64 m_longest = 0;
    qint64 m_longestBusy = 0;
    QStringList m_gaps;
};

} // namespace tivora::test
