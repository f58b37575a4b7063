#pragma once

#include "tivorainfrastructure_global.h"

#include <QDate>
#include <QDateTime>

// Local times for lists of many values. A QDateTime in Qt::LocalTime has the C library look the time zone up
// again (a stat of the zone file, often a second one through mktime) each time it is made or converted, which
// costs more than the rest of a list row. These functions ask the C library once per quarter hour of UTC time
// on each thread, the last few quarters remembered (zones change their offset only on quarter hours), and give
// date-times with that fixed offset: they compare, convert to text and reach QML as the local ones do.
namespace LocalTime {

// Seconds the local time is ahead of UTC at the instant.
TIVORAINFRASTRUCTURE_EXPORT int offsetFromUtc(qint64 msecsSinceEpoch);

// The instant as a local date and time (Qt::OffsetFromUTC with the local offset of that instant).
TIVORAINFRASTRUCTURE_EXPORT QDateTime fromMSecsSinceEpoch(qint64 msecsSinceEpoch);

// Today's local date.
TIVORAINFRASTRUCTURE_EXPORT QDate currentDate();

// The instant at which the local day begins (milliseconds since the epoch); the last two days asked are
// remembered on each thread.
TIVORAINFRASTRUCTURE_EXPORT qint64 startOfDay(const QDate &date);

} // namespace LocalTime
