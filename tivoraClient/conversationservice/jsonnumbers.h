#pragma once

// Numbers that peers send either as JSON numbers or as numeric text.

#include <QJsonValue>
#include <QString>
#include <QVariant>

namespace JsonNumbers {

// A 64-bit value, kept whole above 2^31 (and above 2^53 as text); 0 for anything else.
inline qint64 int64Of(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().toLongLong();
    return value.toVariant().toLongLong();
}

inline int intOf(const QJsonValue &value)
{
    return value.isString() ? value.toString().toInt() : value.toInt();
}

} // namespace JsonNumbers
