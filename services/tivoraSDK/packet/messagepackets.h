#pragma once

// The packets of the connection itself and of messaging: login, logout, the receipt of a received message, the
// chat message, the pages of offline messages, the read-status report and the system notification.

#include "basepacket.h"
#include "packetfield.h"
#include "tivorasdk_global.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// The login request (apiId 1002). Written only.
class Auth
{
public:
    void fromJson(const QJsonObject &) {}
    QJsonObject toJson() const;

    TVSDK_FIELD(QString, imei, Imei, {})
    TVSDK_FIELD(QString, imVersion, ImVersion, {})
    TVSDK_FIELD(QString, deviceModel, DeviceModel, {})
    TVSDK_FIELD(QString, deviceOs, DeviceOs, {})
    TVSDK_FIELD(int, resourceType, ResourceType, 0)
    TVSDK_FIELD(int, userType, UserType, 0)
    TVSDK_FIELD(QString, token, Token, {}) // the account's login token: never logged in the clear
    TVSDK_FIELD(int, login, Login, 0)
    TVSDK_FIELD(int, pcStatus, PcStatus, 0)
};

class AuthPacket : public PayloadPacket<Auth>
{
public:
    AuthPacket();
    void fromJson(const QJsonObject &) override {}
    QJsonObject toJson() const override { return writePayload(); }
};

// apiId 1074; its body on the wire is assembled by the user manager.
class LogoutPacket : public BasePacket
{
public:
    LogoutPacket();
};

// apiId 1045: confirms a received message; id is the confirmed message's id, from the own user.
class MessageConfirmPacket : public BasePacket
{
public:
    MessageConfirmPacket();
    void fromJson(const QJsonObject &) override {}
    // {"id", "api", "apiId", "appId": 0, "from"}.
    QJsonObject toJson() const override;
};

// The chat message (apiId 1003). subType names the body's kind (see MessageEnum).
class TIVORASDK_EXPORT Message
{
public:
    Message() = default;
    explicit Message(const QJsonObject &json) { fromJson(json); }

    void fromJson(const QJsonObject &json);
    // tokenIds are written as decimal texts.
    QJsonObject toJson() const;

    TVSDK_FIELD(QString, subType, SubType, {})
    TVSDK_FIELD(QList<int>, tokenIds, TokenIds, {}) // the addressed members of a group message
    TVSDK_FIELD(QJsonObject, bodyJsonObject, BodyJsonObject, {})
};

class TIVORASDK_EXPORT MessagePacket : public PayloadPacket<Message>
{
public:
    MessagePacket();
    explicit MessagePacket(const QJsonObject &json);
    MessagePacket(const MessagePacket &other);
    MessagePacket &operator=(const MessagePacket &other);

    void fromJson(const QJsonObject &json) override;
    QJsonObject toJson() const override { return writePayload(); }
};

// The request for a page of offline messages (apiId 1101). Written only.
class TIVORASDK_EXPORT GetMessageRequest
{
public:
    void fromJson(const QJsonObject &) {}
    QJsonObject toJson() const;

    TVSDK_FIELD(int, appId, AppId, 0)
    TVSDK_FIELD(int, userId, UserId, 0)
    TVSDK_FIELD(int, resourceType, ResourceType, 1)
    TVSDK_FIELD(int, clientState, ClientState, 0)
    TVSDK_FIELD(qint64, lastTime, LastTime, 0) // the page starts after the last message already received
    TVSDK_FIELD(int, pageSize, PageSize, 100)
};

class TIVORASDK_EXPORT GetMessageRequestPacket : public PayloadPacket<GetMessageRequest>
{
public:
    GetMessageRequestPacket();
    void fromJson(const QJsonObject &) override {}
    QJsonObject toJson() const override { return writePayload(); }
};

// One entry of an offline page: content is a whole frame as the server stored it, in Base64.
class TIVORASDK_EXPORT MessageInfo
{
public:
    MessageInfo() = default;
    explicit MessageInfo(const QJsonObject &json) { fromJson(json); }

    void fromJson(const QJsonObject &json);

    TVSDK_FIELD(int, apiId, ApiId, 0)
    TVSDK_FIELD(qint64, time, Time, 0)
    TVSDK_FIELD(QString, content, Content, {})
    TVSDK_FIELD(bool, readStatus, ReadStatus, false)
    TVSDK_FIELD(int, entryType, EntryType, 0)
    TVSDK_FIELD(QString, entryId, EntryId, {})
    TVSDK_FIELD(QString, messageId, MessageId, {})
};

// A page of offline messages (the answer to 1101). Read only.
class TIVORASDK_EXPORT GetMessageResponse
{
public:
    GetMessageResponse() = default;
    explicit GetMessageResponse(const QJsonObject &json) { fromJson(json); }

    void fromJson(const QJsonObject &json);

    TVSDK_FIELD(int, userId, UserId, 0)
    TVSDK_FIELD(QList<MessageInfo>, msgList, MsgList, {})
    TVSDK_FIELD(int, pageSize, PageSize, 0)
};

// api and apiId come from the received packet.
class TIVORASDK_EXPORT GetMessageResponsePacket : public PayloadPacket<GetMessageResponse>
{
public:
    GetMessageResponsePacket() = default;
    explicit GetMessageResponsePacket(const QJsonObject &json);
    GetMessageResponsePacket(const GetMessageResponsePacket &other);
    GetMessageResponsePacket &operator=(const GetMessageResponsePacket &other);

    void fromJson(const QJsonObject &json) override { readPayload(json); }
};

// The read-status report of a conversation (apiId 1031).
class SyncMsgStatus
{
public:
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(int, deviceType, DeviceType, 0)
    TVSDK_FIELD(int, groupId, GroupId, 0)
    TVSDK_FIELD(int, partnerId, PartnerId, 0)
    TVSDK_FIELD(int, readNum, ReadNum, 0)
    TVSDK_FIELD(QString, lastMsgID, LastMsgID, {})
};

class SyncMsgStatusPackage : public PayloadPacket<SyncMsgStatus>
{
public:
    SyncMsgStatusPackage();
    explicit SyncMsgStatusPackage(const QJsonObject &json);
    void fromJson(const QJsonObject &json) override { readPayload(json); }
    QJsonObject toJson() const override { return writePayload(); }
};

// A system notification (apiId 1100): the payload's "body" object, kept whole and read into the fields.
class SysNotifyData
{
public:
    void fromJson(const QJsonObject &json);

    TVSDK_FIELD(int, userId, UserId, 0)
    TVSDK_FIELD(int, groupId, GroupId, 0)
    TVSDK_FIELD(int, disableTime, DisableTime, 0)
    TVSDK_FIELD(int, imSysNotifyType, ImSysNotifyType, 0)
    TVSDK_FIELD(qint64, sysTimeTimestamp, SysTimeTimestamp, 0)
    TVSDK_FIELD(int, parentType, ParentType, 0)
    TVSDK_FIELD(QString, parentTypeName, ParentTypeName, {})
    TVSDK_FIELD(int, reportType, ReportType, 0)
    TVSDK_FIELD(QString, reportTypeName, ReportTypeName, {})
    TVSDK_FIELD(QJsonObject, body, Body, {})
};

class SysNotifyPacket : public PayloadPacket<SysNotifyData>
{
public:
    explicit SysNotifyPacket(const QJsonObject &json);
    void fromJson(const QJsonObject &json) override { readPayload(json); }
};
