#pragma once

// The packets of groups: creation, settings, join applications with their approval, invitations, members
// leaving or removed, member powers, a member's own settings in a group, dismissal and ownership transfer.

#include "basepacket.h"
#include "packetfield.h"
#include "tivorasdk_global.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace tivoraSDK {

// Group creation, sent (apiId 1012). Written only.
class TIVORASDK_EXPORT CreateGroupRequest
{
public:
    void fromJson(const QJsonObject &) {}
    QJsonObject toJson() const;

    TVSDK_FIELD(QList<int>, items, Items, {}) // the members' user ids
    TVSDK_FIELD(QString, groupPhoto, GroupPhoto, {})
};

} // namespace tivoraSDK

class TIVORASDK_EXPORT CreateGroupRequestPacket : public PayloadPacket<tivoraSDK::CreateGroupRequest>
{
public:
    CreateGroupRequestPacket();
    QJsonObject toJson() const override { return writePayload(); }
};

// One member of a group. sex, province, city and mobile are kept locally only.
class TIVORASDK_EXPORT GroupMember
{
public:
    GroupMember() = default;
    explicit GroupMember(const QJsonObject &json) { fromJson(json); }

    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(int, userId, UserId, 0)
    TVSDK_FIELD(QString, userName, UserName, {})
    TVSDK_FIELD(QString, photo, Photo, {})
    TVSDK_FIELD(int, groupId, GroupId, 0)
    TVSDK_FIELD(int, sex, Sex, 0)
    TVSDK_FIELD(QString, province, Province, {})
    TVSDK_FIELD(QString, city, City, {})
    TVSDK_FIELD(QString, mobile, Mobile, {})
    TVSDK_FIELD(int, auditUserId, AuditUserId, 0)
    TVSDK_FIELD(int, recommendByUser, RecommendByUser, 0)
    TVSDK_FIELD(QString, memoInGroup, MemoInGroup, {})
    TVSDK_FIELD(int, userPower, UserPower, 0)
    TVSDK_FIELD(QDateTime, groupTopTime, GroupTopTime, {})
    TVSDK_FIELD(bool, doNotDisturb, DoNotDisturb, false)
    TVSDK_FIELD(QDateTime, createTime, CreateTime, {})
};

// Group creation, received (apiId 1012). The writer gives only "items" and "groupPhoto": the body of the
// group's creation notice.
class TIVORASDK_EXPORT CreateGroupResponse
{
public:
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(int, groupId, GroupId, 0)
    TVSDK_FIELD(QString, groupName, GroupName, {})
    TVSDK_FIELD(QString, groupPhoto, GroupPhoto, {})
    TVSDK_FIELD(QList<GroupMember>, items, Items, {})
};

class TIVORASDK_EXPORT CreateGroupResponsePacket : public PayloadPacket<CreateGroupResponse>
{
public:
    CreateGroupResponsePacket();
    explicit CreateGroupResponsePacket(const QJsonObject &json);
    void fromJson(const QJsonObject &json) override { readPayload(json); }
};

// A change of a group's settings (apiId 1013): setType names the setting, content its new value.
class TIVORASDK_EXPORT UpdateGroup
{
public:
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(int, userId, UserId, 0)
    TVSDK_FIELD(int, groupId, GroupId, 0)
    TVSDK_FIELD(int, setType, SetType, 0)
    TVSDK_FIELD(QString, content, Content, {})
    TVSDK_FIELD(QString, groupPhoto, GroupPhoto, QStringLiteral("")) // local only
};

class TIVORASDK_EXPORT UpdateGroupPacket : public PayloadPacket<UpdateGroup>
{
public:
    UpdateGroupPacket();
    explicit UpdateGroupPacket(const QJsonObject &json);
    void fromJson(const QJsonObject &json) override { readPayload(json); }
    QJsonObject toJson() const override { return writePayload(); }
};

// A member's own settings in a group (apiId 1029): setType 2 pins the group at the top, 3 switches
// do-not-disturb (content "1" or "0").
class UpdateUserSetsInGroup
{
public:
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(int, userId, UserId, 0)
    TVSDK_FIELD(int, groupId, GroupId, 0)
    TVSDK_FIELD(int, setType, SetType, 0)
    TVSDK_FIELD(QString, content, Content, {})
};

class UpdateUserSetsInGroupPacket : public PayloadPacket<UpdateUserSetsInGroup>
{
public:
    UpdateUserSetsInGroupPacket();
    explicit UpdateUserSetsInGroupPacket(const QJsonObject &json);
    void fromJson(const QJsonObject &json) override { readPayload(json); }
    QJsonObject toJson() const override { return writePayload(); }
};

// A join application, sent (apiId 1023).
class TIVORASDK_EXPORT JoinGroup
{
public:
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(int, groupId, GroupId, 0)
    TVSDK_FIELD(int, userId, UserId, 0)
    TVSDK_FIELD(QString, userName, UserName, {})
    TVSDK_FIELD(QString, photo, Photo, {})
    TVSDK_FIELD(int, inviteUserId, InviteUserId, 0)
    TVSDK_FIELD(QString, remark, Remark, {})
    TVSDK_FIELD(int, comeFromChannel, ComeFromChannel, 2)
};

class TIVORASDK_EXPORT JoinGroupPacket : public PayloadPacket<JoinGroup>
{
public:
    JoinGroupPacket();
    void fromJson(const QJsonObject &json) override { readPayload(json); }
    QJsonObject toJson() const override { return writePayload(); }
};

// A join application, received (apiId 1023). adminIds are read, never written.
class TIVORASDK_EXPORT JoinGroupResponse
{
public:
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(int, groupId, GroupId, 0)
    TVSDK_FIELD(int, userId, UserId, 0)
    TVSDK_FIELD(QString, userName, UserName, {})
    TVSDK_FIELD(QString, photo, Photo, {})
    TVSDK_FIELD(int, inviteUserId, InviteUserId, 0)
    TVSDK_FIELD(int, joinAuthType, JoinAuthType, 2)
    TVSDK_FIELD(bool, isAccepted, IsAccepted, false)
    TVSDK_FIELD(QList<int>, adminIds, AdminIds, {})
};

class TIVORASDK_EXPORT JoinGroupResponsePacket : public PayloadPacket<JoinGroupResponse>
{
public:
    JoinGroupResponsePacket();
    explicit JoinGroupResponsePacket(const QJsonObject &json);
    void fromJson(const QJsonObject &json) override { readPayload(json); }
    QJsonObject toJson() const override { return writePayload(); }
};

// The approval of a join application (apiId 1024).
class TIVORASDK_EXPORT JoinGroupAccepted
{
public:
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(int, adminId, AdminId, 0)
    TVSDK_FIELD(int, memberId, MemberId, 0)
    TVSDK_FIELD(int, groupId, GroupId, 0)
    TVSDK_FIELD(QString, userName, UserName, {})
    TVSDK_FIELD(QString, photo, Photo, {})
    TVSDK_FIELD(int, auditStatus, AuditStatus, 0)
    TVSDK_FIELD(QString, auditRemark, AuditRemark, {})
};

class TIVORASDK_EXPORT JoinGroupAcceptedPacket : public PayloadPacket<JoinGroupAccepted>
{
public:
    JoinGroupAcceptedPacket();
    explicit JoinGroupAcceptedPacket(const QJsonObject &json);
    void fromJson(const QJsonObject &json) override { readPayload(json); }
    QJsonObject toJson() const override { return writePayload(); }
};

// An invitation into a group (apiId 1025): one message id per invited user, in the same order.
class TIVORASDK_EXPORT InviteJoinGroup
{
public:
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(QStringList, msgIds, MsgIds, {})
    TVSDK_FIELD(QList<int>, userIds, UserIds, {})
    TVSDK_FIELD(int, groupId, GroupId, 0)
    TVSDK_FIELD(QString, groupName, GroupName, {})
    TVSDK_FIELD(QString, groupPhoto, GroupPhoto, {})
    TVSDK_FIELD(int, inviteUserId, InviteUserId, 0)
    TVSDK_FIELD(QString, inviteUserName, InviteUserName, {})
    TVSDK_FIELD(QString, inviteUserPhoto, InviteUserPhoto, {})
};

class TIVORASDK_EXPORT InviteJoinGroupPacket : public PayloadPacket<InviteJoinGroup>
{
public:
    InviteJoinGroupPacket();
    explicit InviteJoinGroupPacket(const QJsonObject &json);
    void fromJson(const QJsonObject &json) override { readPayload(json); }
    QJsonObject toJson() const override { return writePayload(); }
};

// Members leaving or removed from a group (apiId 1026). userNames are read, never written.
class TIVORASDK_EXPORT ExitGroup
{
public:
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(QList<int>, userIds, UserIds, {})
    TVSDK_FIELD(QStringList, userNames, UserNames, {})
    TVSDK_FIELD(int, adminId, AdminId, 0)
    TVSDK_FIELD(int, groupId, GroupId, 0)
};

class TIVORASDK_EXPORT ExitGroupPacket : public PayloadPacket<ExitGroup>
{
public:
    ExitGroupPacket();
    explicit ExitGroupPacket(const QJsonObject &json);
    void fromJson(const QJsonObject &json) override { readPayload(json); }
    QJsonObject toJson() const override { return writePayload(); }
};

// A change of member powers (apiId 1027): type "admin" makes the listed users administrators, any other
// type ordinary members.
class SetMemberPower
{
public:
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(int, adminId, AdminId, 0)
    TVSDK_FIELD(int, groupId, GroupId, 0)
    TVSDK_FIELD(QString, type, Type, {})
    TVSDK_FIELD(QList<int>, userIds, UserIds, {})
    TVSDK_FIELD(QStringList, userNames, UserNames, {})
};

class SetMemberPowerPacket : public PayloadPacket<SetMemberPower>
{
public:
    explicit SetMemberPowerPacket(const QJsonObject &json);
    void fromJson(const QJsonObject &json) override { readPayload(json); }
    QJsonObject toJson() const override { return writePayload(); }
};

// The dismissal of a group (apiId 1040).
class TIVORASDK_EXPORT DismissGroup
{
public:
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(int, groupId, GroupId, 0)
    TVSDK_FIELD(int, ownerId, OwnerId, 0)
};

class TIVORASDK_EXPORT DismissGroupPacket : public PayloadPacket<DismissGroup>
{
public:
    DismissGroupPacket();
    explicit DismissGroupPacket(const QJsonObject &json);
    const DismissGroup &data() const { return m_data; }
    void fromJson(const QJsonObject &json) override { readPayload(json); }
    QJsonObject toJson() const override { return writePayload(); }
};

// The transfer of a group's ownership (apiId 1097).
class TransferGroupOwner
{
public:
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(int, groupId, GroupId, 0)
    TVSDK_FIELD(QString, groupName, GroupName, {})
    TVSDK_FIELD(int, newGroupOwnerId, NewGroupOwnerId, 0)
    TVSDK_FIELD(QString, newGroupOwnerName, NewGroupOwnerName, {})
    TVSDK_FIELD(int, oldGroupOwnerId, OldGroupOwnerId, 0)
    TVSDK_FIELD(QString, oldGroupOwnerName, OldGroupOwnerName, {})
};

class TransferGroupOwnerPacket : public PayloadPacket<TransferGroupOwner>
{
public:
    explicit TransferGroupOwnerPacket(const QJsonObject &json);
    void fromJson(const QJsonObject &json) override { readPayload(json); }
    QJsonObject toJson() const override { return writePayload(); }
};
