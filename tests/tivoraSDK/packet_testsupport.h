#pragma once

// Table cases for the packet suites: a JSON input, what a reader makes of it (described as a JSON object by
// the case itself) and the expected description.

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <ostream>
#include <string>

namespace tivora::test {

inline QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

inline std::string text(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

struct ReadCase
{
    const char *name;
    const char *input;
    std::function<QJsonObject(const QJsonObject &)> read; // reads the input, describes what it got
    const char *expected;
};

inline void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.name;
}

} // namespace tivora::test
