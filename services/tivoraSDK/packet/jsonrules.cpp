/*
 * Turns single JSON values into C++ values and back, with a fixed fallback in place of an error.
 * The readers that take a QJsonValue hold the rules; the overloads that take an object and a key
 * look the value up and pass it on. An absent key arrives there as an undefined value and ends in
 * the same fallback as a wrong type, so a caller cannot tell a received 0 from a failed read.
 */
#include "jsonrules.h"

#include "platform/logtext/jsonnumber.h"

#include <cmath>
#include <limits>

namespace tivoraSDK {
namespace json {

namespace {

// The whole text must be a base 10 integer in the range of int: "42" gives 42, while "4.5" and
// "3000000000" give 0.
int parseDecimal(const QString &text)
{
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    return ok ? number : 0;
}

} // namespace

int readNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // The range is tested before the cast, since casting a double that int cannot hold is
    // undefined. 7.0 gives 7; 7.5 and 3000000000 give 0.
    if (!std::isfinite(number) || number != std::trunc(number) || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(number);
}

int readNumberOrText(const QJsonValue &value)
{
    return value.isString() ? parseDecimal(value.toString()) : readNumber(value);
}

int readNumberThenText(const QJsonValue &value)
{
    // For a string readNumber gives 0, so the text decides; a number such as 7.5 has no text to
    // fall back on and stays 0.
    const int number = readNumber(value);
    return number != 0 ? number : parseDecimal(value.toString());
}

int readTextOnly(const QJsonValue &value)
{
    return parseDecimal(value.toString());
}

qint64 readInt64(const QJsonValue &value)
{
    if (value.isString()) {
        bool ok = false;
        const qint64 number = value.toString().toLongLong(&ok, 10);
        return ok ? number : 0;
    }
    if (!value.isDouble())
        return 0;
    // Fractions are rounded here, not refused as in readNumber: 2.5 gives 3. The string "2.5"
    // still gives 0 above.
    return tivora::platform::jsonnumber::wholeNumber(std::round(value.toDouble())).value_or(0);
}

QString readText(const QJsonValue &value)
{
    return value.toString();
}

bool readFlag(const QJsonValue &value)
{
    return value.toBool(false);
}

QDateTime readTime(const QJsonValue &value)
{
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

QString readTextOrNumberText(const QJsonValue &value)
{
    // A missing value ends as the text "0", not as an empty text.
    return value.isString() ? value.toString() : QString::number(readNumber(value));
}

int readNumber(const QJsonObject &object, const char *key)
{
    return readNumber(object.value(QLatin1String(key)));
}

int readNumberOrText(const QJsonObject &object, const char *key)
{
    return readNumberOrText(object.value(QLatin1String(key)));
}

int readNumberThenText(const QJsonObject &object, const char *key)
{
    return readNumberThenText(object.value(QLatin1String(key)));
}

int readTextOnly(const QJsonObject &object, const char *key)
{
    return readTextOnly(object.value(QLatin1String(key)));
}

qint64 readInt64(const QJsonObject &object, const char *key)
{
    return readInt64(object.value(QLatin1String(key)));
}

QString readText(const QJsonObject &object, const char *key)
{
    return readText(object.value(QLatin1String(key)));
}

bool readFlag(const QJsonObject &object, const char *key)
{
    return readFlag(object.value(QLatin1String(key)));
}

QDateTime readTime(const QJsonObject &object, const char *key)
{
    return readTime(object.value(QLatin1String(key)));
}

QString readTextOrNumberText(const QJsonObject &object, const char *key)
{
    return readTextOrNumberText(object.value(QLatin1String(key)));
}

QString writeTime(const QDateTime &time)
{
    return time.toString(Qt::ISODateWithMs);
}

QJsonArray writeNumbers(const QList<int> &numbers)
{
    QJsonArray array;
    for (int number : numbers)
        array.append(number);
    return array;
}

QJsonArray writeTexts(const QStringList &texts)
{
    return QJsonArray::fromStringList(texts);
}

} // namespace json
} // namespace tivoraSDK
