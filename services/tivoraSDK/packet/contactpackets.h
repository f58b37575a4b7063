#pragma once

// The packets of friends and profiles: friend applications and their answers, removal of friends and of
// applications, changes of the friend relation, per-friend settings and profile changes.

#include "basepacket.h"
#include "packetfield.h"
#include "tivorasdk_global.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

// A friend application, sent (apiId 1015). approverId is read from "friendId" and written as "approverId".
class TIVORASDK_EXPORT AddFriendRequest
{
public:
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(int, applicantId, ApplicantId, 0)
    TVSDK_FIELD(QString, applicantName, ApplicantName, {})
    TVSDK_FIELD(QString, applicantPhoto, ApplicantPhoto, {})
    TVSDK_FIELD(int, approverId, ApproverId, 0)
    TVSDK_FIELD(QString, approverName, ApproverName, {})
    TVSDK_FIELD(QString, approverPhoto, ApproverPhoto, {})
    TVSDK_FIELD(QString, applyRemark, ApplyRemark, {})
    TVSDK_FIELD_REF(QString, approverMemo, ApproverMemo, {})
    TVSDK_FIELD(int, friendSource, FriendSource, 0)
    TVSDK_FIELD(QString, sourceGroup, SourceGroup, {})
    TVSDK_FIELD(QString, sourceGroupName, SourceGroupName, {})
};

class TIVORASDK_EXPORT AddFriendRequestPacket : public PayloadPacket<AddFriendRequest>
{
public:
    AddFriendRequestPacket();
    QJsonObject toJson() const override { return writePayload(); }
};

// A friend application, received (apiId 1015).
class TIVORASDK_EXPORT AddFriendResponse
{
public:
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(int, applicantId, ApplicantId, 0)
    TVSDK_FIELD(QString, applicantName, ApplicantName, {})
    TVSDK_FIELD(QString, applicantPhoto, ApplicantPhoto, {})
    TVSDK_FIELD(QString, applyRemark, ApplyRemark, {})
    TVSDK_FIELD_REF(QString, applicantMemo, ApplicantMemo, {})
    TVSDK_FIELD(bool, isAccepted, IsAccepted, false)
    TVSDK_FIELD(int, applicantSex, ApplicantSex, 0)
    TVSDK_FIELD(QDateTime, applyTime, ApplyTime, {})
    TVSDK_FIELD(int, approverId, ApproverId, 0)
    TVSDK_FIELD(QString, approverName, ApproverName, {})
    TVSDK_FIELD(QString, approverPhoto, ApproverPhoto, {})
    TVSDK_FIELD(int, friendSource, FriendSource, 0)
    TVSDK_FIELD(QString, sourceGroup, SourceGroup, {})
    TVSDK_FIELD(QString, sourceGroupName, SourceGroupName, {})
};

class TIVORASDK_EXPORT AddFriendResponsePacket : public PayloadPacket<AddFriendResponse>
{
public:
    explicit AddFriendResponsePacket(const QJsonObject &json);
    void fromJson(const QJsonObject &json) override { readPayload(json); }
};

// The answer to a friend application, sent (apiId 1016). Written only.
class TIVORASDK_EXPORT AddFriendAcceptedRequest
{
public:
    QJsonObject toJson() const;

    TVSDK_FIELD(int, applicantId, ApplicantId, 0)
    TVSDK_FIELD(QString, applicantName, ApplicantName, {})
    TVSDK_FIELD(QString, applicantPhoto, ApplicantPhoto, {})
    TVSDK_FIELD(int, approverId, ApproverId, 0)
    TVSDK_FIELD(QString, approverName, ApproverName, {})
    TVSDK_FIELD(QString, approverPhoto, ApproverPhoto, {})
    TVSDK_FIELD(int, auditStatus, AuditStatus, 0)
    TVSDK_FIELD(QString, auditRemark, AuditRemark, {})
    TVSDK_FIELD(QString, applicantMemo, ApplicantMemo, {})
};

class TIVORASDK_EXPORT AddFriendAcceptedRequestPacket : public PayloadPacket<AddFriendAcceptedRequest>
{
public:
    AddFriendAcceptedRequestPacket();
    QJsonObject toJson() const override { return writePayload(); }
};

// One message of the conversation that came with an application. Read only.
class TIVORASDK_EXPORT FriendApplyMsg
{
public:
    void fromJson(const QJsonObject &json);

    TVSDK_FIELD(int, applyMsgId, ApplyMsgId, 0)
    TVSDK_FIELD(QString, content, Content, {})
    TVSDK_FIELD(QDateTime, createTime, CreateTime, {})
    TVSDK_FIELD(int, speakerId, SpeakerId, 0)
};

// The answer to a friend application, received (apiId 1016).
class TIVORASDK_EXPORT AddFriendAcceptedResponse
{
public:
    // Appends the messages of "friendApplyMsgList" when it is an array.
    void fromJson(const QJsonObject &json);
    // Everything but the message list.
    QJsonObject toJson() const;

    TVSDK_FIELD(int, applicantId, ApplicantId, 0)
    TVSDK_FIELD(QString, applicantName, ApplicantName, {})
    TVSDK_FIELD(QString, applicantPhoto, ApplicantPhoto, {})
    TVSDK_FIELD(int, approverId, ApproverId, 0)
    TVSDK_FIELD(QString, approverName, ApproverName, {})
    TVSDK_FIELD(QString, approverPhoto, ApproverPhoto, {})
    TVSDK_FIELD(int, auditStatus, AuditStatus, 0)
    TVSDK_FIELD(QString, auditRemark, AuditRemark, {})
    TVSDK_FIELD_REF(QList<FriendApplyMsg>, friendApplyMsgList, FriendApplyMsgList, {})
};

// api and apiId come from the received packet.
class TIVORASDK_EXPORT AddFriendAcceptedResponsePacket : public PayloadPacket<AddFriendAcceptedResponse>
{
public:
    AddFriendAcceptedResponsePacket() = default;
    explicit AddFriendAcceptedResponsePacket(const QJsonObject &json);
    void fromJson(const QJsonObject &json) override { readPayload(json); }
};

// Removal of a friend (apiId 1019).
class TIVORASDK_EXPORT DeleteFriend
{
public:
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(int, userId, UserId, 0)
    TVSDK_FIELD(int, friendId, FriendId, 0)
    TVSDK_FIELD(int, type, Type, 0)
};

class TIVORASDK_EXPORT DeleteFriendPacket : public PayloadPacket<DeleteFriend>
{
public:
    DeleteFriendPacket();
    explicit DeleteFriendPacket(const QJsonObject &json);
    void fromJson(const QJsonObject &json) override { readPayload(json); }
    QJsonObject toJson() const override { return writePayload(); }
};

// Removal of friend applications (apiId 1048).
class DeleteFriendApply
{
public:
    // Appends the ids of "friendIds".
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(int, userId, UserId, 0)
    TVSDK_FIELD(QList<int>, friendIds, FriendIds, {})
};

class DeleteFriendApplyPacket : public PayloadPacket<DeleteFriendApply>
{
public:
    DeleteFriendApplyPacket();
    explicit DeleteFriendApplyPacket(const QJsonObject &json);
    void fromJson(const QJsonObject &json) override { readPayload(json); }
    QJsonObject toJson() const override { return writePayload(); }
};

// A change of the friend relation (apiId 1020).
class TIVORASDK_EXPORT UpdateFriendRelation
{
public:
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(int, relationType, RelationType, 0)
    TVSDK_FIELD(int, userId, UserId, 0)
    TVSDK_FIELD(int, friendId, FriendId, 0)
};

class TIVORASDK_EXPORT UpdateFriendRelationPacket : public PayloadPacket<UpdateFriendRelation>
{
public:
    UpdateFriendRelationPacket();
    explicit UpdateFriendRelationPacket(const QJsonObject &json);
    void fromJson(const QJsonObject &json) override { readPayload(json); }
    QJsonObject toJson() const override { return writePayload(); }
};

// A per-friend setting (apiId 1011): setType 1 pins the friend at the top, 2 switches do-not-disturb (content
// "1" or "0"), 3 sets the remark (content the text).
class TIVORASDK_EXPORT UpdateFriendSet
{
public:
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(int, userId, UserId, 0)
    TVSDK_FIELD(int, friendId, FriendId, 0)
    TVSDK_FIELD(int, setType, SetType, 0)
    TVSDK_FIELD(QString, content, Content, {})
};

class TIVORASDK_EXPORT UpdateFriendSetPacket : public PayloadPacket<UpdateFriendSet>
{
public:
    UpdateFriendSetPacket();
    explicit UpdateFriendSetPacket(const QJsonObject &json);
    void fromJson(const QJsonObject &json) override { readPayload(json); }
    QJsonObject toJson() const override { return writePayload(); }
};

// A change of a user's profile (apiId 1010). userId is read only from a decimal text.
class TIVORASDK_EXPORT UpdateUser
{
public:
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(int, userId, UserId, 0)
    TVSDK_FIELD(QString, content, Content, {})
    TVSDK_FIELD(int, updateType, UpdateType, 0)
};

class TIVORASDK_EXPORT UpdateUserPacket : public PayloadPacket<UpdateUser>
{
public:
    UpdateUserPacket();
    explicit UpdateUserPacket(const QJsonObject &json);
    void fromJson(const QJsonObject &json) override { readPayload(json); }
    QJsonObject toJson() const override { return writePayload(); }
};
