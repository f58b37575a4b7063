/*
 * Reads a JSON value as a 64-bit integer; std::trunc drops the fraction toward zero, so -2.7
 * becomes -2 before conversion.
 */
#include "tivorajson.h"

#include "platform/logtext/jsonnumber.h"

#include <QString>

#include <cmath>

namespace TivoraJson {

qint64 int64Of(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().toLongLong();
    if (!value.isDouble())
        return 0;
    return tivora::platform::jsonnumber::wholeNumber(std::trunc(value.toDouble())).value_or(0);
}

} // namespace TivoraJson
