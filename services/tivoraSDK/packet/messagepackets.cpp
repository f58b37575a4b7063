/*
 * Sets the api names and ids of the connection and messaging packets and converts their payloads
 * from and to JSON. A packet built to be sent gets its api and id in the default constructor, then
 * the caller fills the payload. A received one is built from a JSON object, which the constructor
 * hands to fromJson. The payload classes know nothing of the fields around them, such as api or
 * from. A chat message's body stays a raw JSON object here, with subType naming its kind.
 */
#include "messagepackets.h"

#include "jsonrules.h"
#include "log/logtext.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

using namespace tivoraSDK::json;

namespace {

// Whether a debug line is written at all: a packet written out as text only for it costs a whole page's worth of
// JSON writing for nothing when it is not.
bool debugEnabled()
{
    // qDebug() writes to the default category, so this test agrees with what the guarded lines
    // would print.
    return QLoggingCategory::defaultCategory()->isDebugEnabled();
}

} // namespace

// The result carries the token in clear text, so it must not be passed to a log line as it is.
QJsonObject Auth::toJson() const
{
    return {{QStringLiteral("imei"), m_imei},
            {QStringLiteral("imVersion"), m_imVersion},
            {QStringLiteral("deviceModel"), m_deviceModel},
            {QStringLiteral("deviceOs"), m_deviceOs},
            {QStringLiteral("resourceType"), m_resourceType},
            {QStringLiteral("userType"), m_userType},
            {QStringLiteral("token"), m_token},
            {QStringLiteral("login"), m_login},
            {QStringLiteral("pcStatus"), m_pcStatus}};
}

AuthPacket::AuthPacket()
    : PayloadPacket(QStringLiteral("Auth"), 1002)
{}

// There is no payload class for this packet, so api and id are set through the setters and not
// through a PayloadPacket constructor.
LogoutPacket::LogoutPacket()
{
    setApi(QStringLiteral("Logout"));
    setApiId(1074);
    setAppId(0);
}

MessageConfirmPacket::MessageConfirmPacket()
{
    setApi(QStringLiteral("MessageConfirm"));
    setApiId(1045);
}

// Writes the fields directly, without a payload. appId is a fixed 0, so a value given to setAppId
// does not show up here.
QJsonObject MessageConfirmPacket::toJson() const
{
    return {{QStringLiteral("id"), id()},
            {QStringLiteral("api"), api()},
            {QStringLiteral("apiId"), apiId()},
            {QStringLiteral("appId"), 0},
            {QStringLiteral("from"), from()}};
}

void Message::fromJson(const QJsonObject &json)
{
    if (debugEnabled())
        qDebug() << "Message::fromJson jsonObject:" << LogText::ofValue(json);
    m_subType = readText(json, "subType");
    // Without this, reading into a Message already in use would add to the old ids.
    m_tokenIds.clear();
    const QJsonArray tokenIds = json.value(QStringLiteral("tokenIds")).toArray();
    // Ids may be numbers or strings: [5, "7"] gives 5 and 7. An entry that is neither becomes 0
    // and is not dropped, so positions match the received array.
    for (const QJsonValue &tokenId : tokenIds)
        m_tokenIds.append(readNumberOrText(tokenId));
    m_bodyJsonObject = json.value(QStringLiteral("body")).toObject();
}

QJsonObject Message::toJson() const
{
    QJsonArray tokenIds;
    // The ids 5 and 7 go out as ["5", "7"], a form that readNumberOrText in fromJson takes back.
    for (int tokenId : m_tokenIds)
        tokenIds.append(QString::number(tokenId));
    return {{QStringLiteral("subType"), m_subType},
            {QStringLiteral("body"), m_bodyJsonObject},
            {QStringLiteral("tokenIds"), tokenIds}};
}

MessagePacket::MessagePacket()
    : PayloadPacket(QStringLiteral("Message"), 1003)
{}

MessagePacket::MessagePacket(const QJsonObject &json)
{
    // Naming the class makes plain that no override in a derived class runs from a constructor.
    // Api and id are not preset on this path.
    MessagePacket::fromJson(json);
}

// The base is default constructed and then filled by copyFrom, as in the assignment operator, so
// both ways of copying share one path.
MessagePacket::MessagePacket(const MessagePacket &other)
    : PayloadPacket()
{
    copyFrom(other);
}

MessagePacket &MessagePacket::operator=(const MessagePacket &other)
{
    if (this != &other)
        copyFrom(other);
    return *this;
}

void MessagePacket::fromJson(const QJsonObject &json)
{
    QJsonObject payload;
    // When the envelope is refused, m_data keeps its earlier content. An accepted envelope with an
    // empty payload does reach Message::fromJson and clears the subType, ids and body.
    if (!readEnvelope(json, payload))
        return;
    qDebug() << "MessagePacket::fromJson msgData.isEmpty:" << payload.isEmpty();
    m_data.fromJson(payload);
}

QJsonObject GetMessageRequest::toJson() const
{
    return {{QStringLiteral("appId"), m_appId},
            {QStringLiteral("userId"), m_userId},
            {QStringLiteral("resourceType"), m_resourceType},
            {QStringLiteral("clientState"), m_clientState},
            {QStringLiteral("lastTime"), m_lastTime},
            {QStringLiteral("pageSize"), m_pageSize}};
}

GetMessageRequestPacket::GetMessageRequestPacket()
    : PayloadPacket(QStringLiteral("GetMessage"), 1101)
{
    // This is the packet's own appId; the payload has a separate field of that name, written by
    // GetMessageRequest::toJson.
    setAppId(0);
}

void MessageInfo::fromJson(const QJsonObject &json)
{
    m_apiId = readNumber(json, "apiId");
    // Needs 64 bits: a time in milliseconds such as 1700000000000 is beyond int, and readNumber
    // would give 0.
    m_time = readInt64(json, "time");
    m_content = readText(json, "content");
    m_readStatus = readFlag(json, "readStatus");
    m_entryType = readNumber(json, "entryType");
    m_entryId = readText(json, "entryId");
    m_messageId = readText(json, "messageId");
}

void GetMessageResponse::fromJson(const QJsonObject &json)
{
    if (debugEnabled())
        qDebug() << "GetMessageResponse::fromJson :" << LogText::ofValue(json);
    m_userId = readNumber(json, "userId");
    m_pageSize = readNumber(json, "pageSize");
    const QJsonArray entries = json.value(QStringLiteral("msgList")).toArray();
    // An entry that is not an object still adds a MessageInfo, with its fields at 0, false or
    // empty.
    for (const QJsonValue &entry : entries)
        m_msgList.append(MessageInfo(entry.toObject()));
}

GetMessageResponsePacket::GetMessageResponsePacket(const QJsonObject &json)
{
    GetMessageResponsePacket::fromJson(json);
}

GetMessageResponsePacket::GetMessageResponsePacket(const GetMessageResponsePacket &other)
    : PayloadPacket()
{
    copyFrom(other);
}

GetMessageResponsePacket &GetMessageResponsePacket::operator=(const GetMessageResponsePacket &other)
{
    if (this != &other)
        copyFrom(other);
    return *this;
}

void SyncMsgStatus::fromJson(const QJsonObject &json)
{
    // The numeric fields are accepted as 12 or "12", but toJson writes them as numbers in either
    // case.
    m_deviceType = readNumberOrText(json, "deviceType");
    m_groupId = readNumberOrText(json, "groupId");
    m_partnerId = readNumberOrText(json, "partnerId");
    m_readNum = readNumberOrText(json, "readNum");
    m_lastMsgID = readText(json, "lastMsgID");
}

QJsonObject SyncMsgStatus::toJson() const
{
    return {{QStringLiteral("deviceType"), m_deviceType},
            {QStringLiteral("groupId"), m_groupId},
            {QStringLiteral("partnerId"), m_partnerId},
            {QStringLiteral("readNum"), m_readNum},
            {QStringLiteral("lastMsgID"), m_lastMsgID}};
}

SyncMsgStatusPackage::SyncMsgStatusPackage()
    : PayloadPacket(QStringLiteral("SyncMsgStatus"), 1031)
{}

SyncMsgStatusPackage::SyncMsgStatusPackage(const QJsonObject &json)
{
    SyncMsgStatusPackage::fromJson(json);
}

void SysNotifyData::fromJson(const QJsonObject &json)
{
    m_body = json.value(QStringLiteral("body")).toObject();
    // m_body has been replaced by now, but the other fields stay as they were, at their defaults
    // in a new object. Otherwise they are read from inside the body: {"body": {"userId": 5}} gives
    // 5, and a userId beside "body" is ignored.
    if (m_body.isEmpty())
        return;
    m_userId = readNumber(m_body, "userId");
    m_groupId = readNumber(m_body, "groupId");
    m_disableTime = readNumber(m_body, "disableTime");
    m_imSysNotifyType = readNumber(m_body, "imSysNotifyType");
    m_sysTimeTimestamp = readInt64(m_body, "sysTimeTimestamp");
    m_parentType = readNumber(m_body, "parentType");
    m_parentTypeName = readText(m_body, "parentTypeName");
    m_reportType = readNumber(m_body, "reportType");
    m_reportTypeName = readText(m_body, "reportTypeName");
}

SysNotifyPacket::SysNotifyPacket(const QJsonObject &json)
{
    SysNotifyPacket::fromJson(json);
}
