// Local times made without the system's zone look-up per value must read as Qt's local times do, also around
// a change of the zone's offset and in zones a quarter or half hour off a whole hour.
#include "localtime.h"

#include <QDateTime>
#include <QString>

#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct ZoneCase
{
    const char *zone;
    std::vector<qint64> instants; // milliseconds since the epoch, each also looked at a little before and after
};

// 2024-03-31 01:00 UTC and 2024-10-27 01:00 UTC: Europe's changes; 2024-03-10 05:30 UTC and 2024-11-03 04:30
// UTC: Newfoundland's; a time before the epoch; an ordinary one.
const std::vector<ZoneCase> kCases = {
    {"Europe/Berlin", {1711846800000LL, 1729990800000LL, -150000000000LL, 1700000000123LL}},
    {"America/St_Johns", {1710048600000LL, 1730608200000LL, 1700000000123LL}},
    {"Asia/Kathmandu", {1700000000123LL, 504901800000LL}},
    {"UTC", {0, 1700000000123LL}},
};

TEST(LocalTimeTest, ReadsAsQtsLocalTimeAroundChangesOfTheOffset)
{
    const QByteArray previous = qgetenv("TZ");
    for (const ZoneCase &zone : kCases) {
        SCOPED_TRACE(zone.zone);
        qputenv("TZ", zone.zone);
        tzset();
        // A thread of its own for each zone: what one thread remembers belongs to the zone it saw.
        std::thread([&zone] {
            for (const qint64 instant : zone.instants) {
                for (const qint64 step : {-900001LL, -1LL, 0LL, 1LL, 899999LL, 3600000LL}) {
                    const qint64 t = instant + step;
                    const QDateTime expected = QDateTime::fromMSecsSinceEpoch(t);
                    const QDateTime made = LocalTime::fromMSecsSinceEpoch(t);
                    EXPECT_EQ(made.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
                              expected.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")))
                        << t;
                    EXPECT_EQ(LocalTime::offsetFromUtc(t), expected.offsetFromUtc()) << t;
                    EXPECT_EQ(made, expected) << t;
                    EXPECT_EQ(made.toMSecsSinceEpoch(), t);
                }
            }
            // By turns, as a list row asks for its last message's time and its pin time: each answer is that of its
            // own quarter, whichever quarters were asked before.
            for (int round = 0; round < 3; ++round)
                for (const qint64 instant : zone.instants)
                    for (const qint64 t : {instant - 1, qint64(0), instant + 1, instant + 3600000, qint64(-1)})
                        EXPECT_EQ(LocalTime::offsetFromUtc(t), QDateTime::fromMSecsSinceEpoch(t).offsetFromUtc()) << t;
            EXPECT_EQ(LocalTime::currentDate(), QDate::currentDate());
            const QDate day(2024, 3, 31);
            EXPECT_EQ(LocalTime::startOfDay(day), QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch());
        }).join();
    }
    if (previous.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    tzset();
}

} // namespace
