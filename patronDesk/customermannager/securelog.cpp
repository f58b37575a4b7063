/*
 * Copies a JSON object for logging with its secret values replaced, leaving the input as it was.
 * masked() walks the keys, and maskedValue() sends nested objects back to masked() and arrays to
 * maskedArray(), so the recursion reaches any depth.
 */
#include "customermannager/securelog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace deskLog {

namespace {

bool isSecret(const QString &key)
{
    // The match is exact and case-sensitive; a new secret key has to be added here.
    return key == QLatin1String("pwd") || key == QLatin1String("accountPwd") || key == QLatin1String("token") ||
           key == QLatin1String("userSig");
}

QJsonValue maskedValue(const QJsonValue &value);

QJsonArray maskedArray(const QJsonArray &array)
{
    QJsonArray out;
    for (const QJsonValue &item : array)
        out.append(maskedValue(item));
    return out;
}

QJsonValue maskedValue(const QJsonValue &value)
{
    if (value.isObject())
        return masked(value.toObject());
    if (value.isArray())
        return maskedArray(value.toArray());
    return value;
}

} // namespace

QJsonObject masked(const QJsonObject &object)
{
    QJsonObject out;
    // A secret key's value is replaced whole, whatever its type: {"a":[{"pwd":"x"}]} becomes
    // {"a":[{"pwd":"***"}]}.
    for (auto it = object.begin(); it != object.end(); ++it)
        out.insert(it.key(), isSecret(it.key()) ? QJsonValue(QStringLiteral("***")) : maskedValue(it.value()));
    return out;
}

QString maskedText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(masked(object)).toJson(QJsonDocument::Compact));
}

} // namespace deskLog
