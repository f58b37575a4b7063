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

bool holdsToken(const QJsonValue &value);

// Whether maskedObject would change anything: most packets carry no token, and are logged without a copy.
bool holdsToken(const QJsonObject &object)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == QLatin1String("token") || holdsToken(it.value()))
            return true;
    }
    return false;
}

bool holdsToken(const QJsonValue &value)
{
    if (value.isObject())
        return holdsToken(value.toObject());
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (const QJsonValue &item : array) {
            if (holdsToken(item))
                return true;
        }
    }
    return false;
}

} // namespace

QString packetLogText(const QJsonObject &packet)
{
    const QJsonObject shown = holdsToken(packet) ? maskedObject(packet) : packet;
    return QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact));
}

QString traceTime()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

} // namespace tivoraSDK
