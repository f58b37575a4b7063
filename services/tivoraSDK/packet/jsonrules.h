#pragma once

// The rules by which packet payloads read their fields from JSON, and the writers of the kinds that need one.
// No reader fails: a missing or mistyped value gives 0, an empty text, false, an empty list or an invalid
// date-time.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace tivoraSDK {
namespace json {

// A number with a whole value in the range of int; anything else gives 0.
int readNumber(const QJsonValue &value);
// A string parsed as a decimal integer (0 when it is none), otherwise readNumber.
int readNumberOrText(const QJsonValue &value);
// readNumber; when that gives 0, the value's text parsed as a decimal integer.
int readNumberThenText(const QJsonValue &value);
// Only a string, parsed as a decimal integer; a number gives 0.
int readTextOnly(const QJsonValue &value);
// A number rounded to the nearest integer, or a string parsed as a decimal integer; anything else gives 0.
qint64 readInt64(const QJsonValue &value);
// A string's text; anything else gives an empty text.
QString readText(const QJsonValue &value);
// true or false; anything else gives false.
bool readFlag(const QJsonValue &value);
// ISO 8601 text with optional milliseconds; anything else gives an invalid date-time.
QDateTime readTime(const QJsonValue &value);
// A string unchanged; any other value read by readNumber and given as decimal text.
QString readTextOrNumberText(const QJsonValue &value);

// The same rules applied to the value under a key of an object.
int readNumber(const QJsonObject &object, const char *key);
int readNumberOrText(const QJsonObject &object, const char *key);
int readNumberThenText(const QJsonObject &object, const char *key);
int readTextOnly(const QJsonObject &object, const char *key);
qint64 readInt64(const QJsonObject &object, const char *key);
QString readText(const QJsonObject &object, const char *key);
bool readFlag(const QJsonObject &object, const char *key);
QDateTime readTime(const QJsonObject &object, const char *key);
QString readTextOrNumberText(const QJsonObject &object, const char *key);

// ISO 8601 text with milliseconds; an empty text for an invalid date-time.
QString writeTime(const QDateTime &time);
QJsonArray writeNumbers(const QList<int> &numbers);
QJsonArray writeTexts(const QStringList &texts);

} // namespace json
} // namespace tivoraSDK
