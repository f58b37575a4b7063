#include "log/logtext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLatin1String>

namespace LogText {

namespace {

constexpr int kDepth = 3;
constexpr int kLongest = 600;
constexpr int kLongestId = 64;
constexpr int kLongestError = 128;

// Members named as secrets (a token, a signature, a key) are left out whatever they hold.
bool secretName(const QString &name)
{
    static const char *const kSecretParts[] = {"ecret", "oken", "assword", "Sig", "sig", "Key", "key"};
    for (const char *part : kSecretParts)
        if (name.contains(QLatin1String(part)))
            return true;
    return false;
}

// Names of members that identify a record or count something in it: ids, types, sequences, times, sizes,
// states and codes.
bool identifying(const QString &name)
{
    static const char *const kNames[] = {"cmd", "command", "total", "ret", "result", "reply", "api", "from", "to"};
    for (const char *known : kNames)
        if (name == QLatin1String(known))
            return true;
    static const char *const kSuffixes[] = {
        "Id",    "ID",    "id",   "Type", "type",  "Code",  "code",   "Seq",    "seq",   "Sequence", "Time",   "time",
        "Count", "count", "Size", "size", "State", "state", "Status", "status", "Index", "Num",      "Random", "Mode"};
    for (const char *suffix : kSuffixes)
        if (name.endsWith(QLatin1String(suffix)))
            return true;
    return false;
}

bool looksLikeId(const QString &text)
{
    if (text.isEmpty() || text.size() > kLongestId)
        return false;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
                           u == '-' || u == '.' || u == ':' || u == '@';
        if (!plain)
            return false;
    }
    return true;
}

QString scalar(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String: {
        const QString text = value.toString();
        return looksLikeId(text) ? text : ofText(text);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        const qint64 whole = static_cast<qint64>(number);
        return static_cast<double>(whole) == number ? QString::number(whole) : QString::number(number);
    }
    default:
        return QStringLiteral("null");
    }
}

// A short error text, with what would break the line made visible.
QString errorText(const QString &text)
{
    QString shown = text.left(kLongestError);
    for (QChar &c : shown)
        if (c.unicode() < 0x20 || c == QLatin1Char('"') || c == QLatin1Char('\\'))
            c = QLatin1Char('?');
    if (text.size() > kLongestError)
        shown += QStringLiteral("…");
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

void describe(const QJsonValue &value, int depth, QString &out);

void describeArray(const QJsonArray &array, int depth, QString &out)
{
    out += QLatin1Char('[') + QString::number(array.size());
    if (!array.isEmpty() && depth < kDepth && (array.first().isObject() || array.first().isArray())) {
        QString first;
        describe(array.first(), depth + 1, first);
        if (first != QLatin1String("{}"))
            out += QLatin1Char(' ') + first;
    }
    out += QLatin1Char(']');
}

void describeObject(const QJsonObject &object, int depth, QString &out)
{
    QString members;
    for (auto it = object.begin(); it != object.end() && members.size() < kLongest; ++it) {
        const QString name = it.key();
        const QJsonValue member = it.value();
        if (secretName(name))
            continue;
        QString shown;
        if (member.isArray()) {
            describeArray(member.toArray(), depth, shown);
        } else if (member.isObject()) {
            if (depth < kDepth)
                describe(member, depth + 1, shown);
            if (shown == QLatin1String("{}"))
                shown.clear();
        } else if (name == QLatin1String("error") && member.isString()) {
            if (!member.toString().isEmpty())
                shown = errorText(member.toString());
        } else if (identifying(name)) {
            shown = scalar(member);
        }
        if (shown.isEmpty())
            continue;
        if (!members.isEmpty())
            members += QStringLiteral(", ");
        members += name + QLatin1Char('=') + shown;
    }
    if (members.size() >= kLongest)
        members += QStringLiteral(", …");
    out += QLatin1Char('{') + members + QLatin1Char('}');
}

void describe(const QJsonValue &value, int depth, QString &out)
{
    if (value.isObject())
        describeObject(value.toObject(), depth, out);
    else if (value.isArray())
        describeArray(value.toArray(), depth, out);
    else
        out += scalar(value);
}

} // namespace

QString ofValue(const QJsonValue &value)
{
    QString out;
    describe(value, 0, out);
    return out;
}

QString ofJson(const QByteArray &utf8)
{
    QString out = QString::number(utf8.size()) + QStringLiteral(" bytes");
    if (utf8.isEmpty())
        return out;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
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
    return ofJson(QByteArray(utf8 ? utf8 : ""));
}

QString ofText(const QString &text)
{
    return QStringLiteral("<text of %1 chars>").arg(text.size());
}

QString ofPath(const QString &path)
{
    return QStringLiteral("<path of %1 chars>").arg(path.size());
}

} // namespace LogText
