#include "packetlog.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace tivoraSDK {

namespace {

QJsonValue masked(const QJsonValue &value);

QJsonObject maskedObject(QJsonObject object)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == QLatin1String("token"))
            it.value() = QStringLiteral("***");
        else if (it.value().isObject() || it.value().isArray())
            it.value() = masked(it.value());
    }
    return object;
}

QJsonValue masked(const QJsonValue &value)
{
    if (value.isObject())
        return maskedObject(value.toObject());
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it)
            *it = masked(*it);
        return array;
    }
    return value;
}

} // namespace

QString packetLogText(const QJsonObject &packet)
{
    return QString::fromUtf8(QJsonDocument(maskedObject(packet)).toJson(QJsonDocument::Compact));
}

QString traceTime()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

} // namespace tivoraSDK
