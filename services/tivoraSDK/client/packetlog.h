#pragma once

// How decoded packets appear in the log.

#include <QJsonObject>
#include <QString>

namespace tivoraSDK {

// The packet by what identifies it (LogText::ofValue: its ids, api, times, types and codes): its texts, file
// names and the login's token never reach a log.
QString packetLogText(const QJsonObject &packet);

// The current time as the handlers' trace lines show it ("yyyy-MM-dd hh:mm:ss.zzz").
QString traceTime();

} // namespace tivoraSDK
