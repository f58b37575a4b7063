#pragma once

// How decoded packets appear in the log.

#include <QJsonObject>
#include <QString>

namespace tivoraSDK {

// The object as compact JSON text, with the value of every "token" key replaced by "***": the login packet
// carries the account's token, and the body scramble is no protection.
QString packetLogText(const QJsonObject &packet);

// The current time as the handlers' trace lines show it ("yyyy-MM-dd hh:mm:ss.zzz").
QString traceTime();

} // namespace tivoraSDK
