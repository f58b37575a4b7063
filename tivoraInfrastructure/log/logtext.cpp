/*
 * Reduces JSON, texts and paths to short descriptions for log records. JSON bytes are parsed by
 * Qt, and the value found is handed to the platform's describe template together with an adapter
 * that reads Qt's JSON types for it. The other JSON overloads convert to UTF-8 bytes and end in
 * the same parse.
 */
#include "log/logtext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLatin1String>

#include "platform/logtext/jsondescription.h"
#include "platform/logtext/jsonnumber.h"

namespace LogText {

namespace {

struct QtJsonValues
{
    using Value = QJsonValue;
    static bool isObject(const Value &value) { return value.isObject(); }
    static bool isArray(const Value &value) { return value.isArray(); }
    static bool isString(const Value &value) { return value.isString(); }
    static std::size_t size(const Value &array) { return static_cast<std::size_t>(array.toArray().size()); }
    static Value first(const Value &array) { return array.toArray().first(); }
    // Stops as soon as f returns false; the local copy keeps the iterators valid meanwhile.
    template<class F> static void forEachMember(const Value &object, F f)
    {
        const QJsonObject members = object.toObject();
        for (auto it = members.begin(); it != members.end(); ++it)
            if (!f(it.key().toStdString(), it.value()))
                return;
    }
    static std::string string(const Value &value) { return value.toString().toStdString(); }
    // Strings, arrays and objects also fall to "null", so their kind must be tested first.
    static std::string scalar(const Value &value)
    {
        switch (value.type()) {
        case QJsonValue::Bool:
            return value.toBool() ? "true" : "false";
        case QJsonValue::Double:
            return tivora::platform::jsonnumber::text(value.toDouble());
        default:
            return "null";
        }
    }
    static std::string ofText(const std::string &utf8)
    {
        // Qualified, because the plain name would find this member, which takes no QString.
        return LogText::ofText(QString::fromStdString(utf8)).toStdString();
    }
};

} // namespace

QString ofValue(const QJsonValue &value)
{
    return QString::fromStdString(tivora::platform::logtext::describe<QtJsonValues>(value));
}

QString ofJson(const QByteArray &utf8)
{
    QString out = QString::number(utf8.size()) + QStringLiteral(" bytes");
    if (utf8.isEmpty())
        return out;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    // Qt's parser accepts only an object or array at the top: "12" gives "2 bytes, not JSON".
    // Whatever passes and is no object is therefore an array.
    if (error.error != QJsonParseError::NoError || document.isNull())
        return out + QStringLiteral(", not JSON");
    return out + QLatin1Char(' ') + (document.isObject() ? ofValue(document.object()) : ofValue(document.array()));
}

QString ofJson(const QString &text)
{
    return ofJson(text.toUtf8());
}

QString ofJson(const char *utf8)
{
    // A null pointer is described like an empty text, "0 bytes".
    return ofJson(QByteArray(utf8 ? utf8 : ""));
}

QString ofText(const QString &text)
{
    // Counts UTF-16 units, so one emoji outside the basic plane counts as 2.
    return QStringLiteral("<text of %1 chars>").arg(text.size());
}

QString ofPath(const QString &path)
{
    return QStringLiteral("<path of %1 chars>").arg(path.size());
}

} // namespace LogText
