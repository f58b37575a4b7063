#include "localtime.h"

#include <ctime>
#include <limits>

namespace LocalTime {

namespace {

constexpr qint64 kQuarterHourMs = 15 * 60 * 1000;

qint64 floorDiv(qint64 value, qint64 divisor)
{
    return value >= 0 ? value / divisor : (value - divisor + 1) / divisor;
}

// The C library's offset at the instant. localtime_r reads the zone the library has loaded (every local
// QDateTime of the process has it reload the zone when its file changed) and touches no file itself.
int systemOffset(qint64 msecsSinceEpoch)
{
    const std::time_t seconds = static_cast<std::time_t>(floorDiv(msecsSinceEpoch, 1000));
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch).offsetFromUtc();
    return static_cast<int>(local.tm_gmtoff);
}

} // namespace

int offsetFromUtc(qint64 msecsSinceEpoch)
{
    // A few quarters remembered: a list row asks for its last message's time and its pin time (often the
    // epoch) by turns, and the C library serialises its look-ups on one lock for every thread.
    struct Quarter
    {
        qint64 quarter = std::numeric_limits<qint64>::min();
        int offset = 0;
    };
    constexpr int kRemembered = 4;
    thread_local Quarter quarters[kRemembered];
    thread_local int next = 0;
    const qint64 quarter = floorDiv(msecsSinceEpoch, kQuarterHourMs);
    for (const Quarter &known : quarters)
        if (known.quarter == quarter)
            return known.offset;
    Quarter &made = quarters[next];
    next = (next + 1) % kRemembered;
    made = {quarter, systemOffset(quarter * kQuarterHourMs)};
    return made.offset;
}

QDateTime fromMSecsSinceEpoch(qint64 msecsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::OffsetFromUTC, offsetFromUtc(msecsSinceEpoch));
}

QDate currentDate()
{
    return fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch()).date();
}

qint64 startOfDay(const QDate &date)
{
    // Two days remembered: callers ask for today and yesterday by turns.
    struct Day
    {
        QDate date;
        qint64 start = 0;
    };
    thread_local Day days[2];
    for (const Day &day : days)
        if (day.date == date)
            return day.start;
    days[1] = days[0];
    days[0] = {date, QDateTime(date, QTime(0, 0)).toMSecsSinceEpoch()};
    return days[0].start;
}

} // namespace LocalTime
