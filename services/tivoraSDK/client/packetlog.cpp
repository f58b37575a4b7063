/*
 * Turns a packet into its log text through LogText and stamps trace lines with local time.
 */
#include "packetlog.h"

#include "log/logtext.h"

#include <QDateTime>

namespace tivoraSDK {

QString packetLogText(const QJsonObject &packet)
{
    return LogText::ofValue(packet);
}

QString traceTime()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

} // namespace tivoraSDK
