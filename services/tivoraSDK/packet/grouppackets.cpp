/*
 * Converts the payloads of the group packets between JSON objects and C++ fields. On the way in, a
 * packet's JSON constructor calls its own fromJson, which the header forwards to readPayload. On
 * the way out, toJson goes through writePayload. The payload methods here do the key by key work
 * with the readers and writers of tivoraSDK::json. Reading and writing are not mirror images
 * everywhere: some keys are only read and some fields stay local. List handling also differs by
 * type, so check what a null or missing list does before reusing an object for a second read.
 */
#include "grouppackets.h"

#include "jsonrules.h"

#include <QDebug>
#include <QJsonArray>

using namespace tivoraSDK::json;

namespace tivoraSDK {

// The class sits in namespace tivoraSDK, while its packet and the other payloads are global, so
// this definition needs the namespace block around it. Data flows outwards only: the reader in the
// class has an empty body and leaves both fields as they were.
QJsonObject CreateGroupRequest::toJson() const
{
    return {{QStringLiteral("items"), writeNumbers(m_items)}, {QStringLiteral("groupPhoto"), m_groupPhoto}};
}

} // namespace tivoraSDK

// The api name and the number go to the base together. CreateGroupResponsePacket passes the same
// pair, so "CreateGroup" and 1012 alone do not tell a request from a response.
CreateGroupRequestPacket::CreateGroupRequestPacket()
    : PayloadPacket(QStringLiteral("CreateGroup"), 1012)
{}

// Overwrites the eleven fields that toJson writes. The local fields sex, province, city and mobile
// are not touched, so values set on them earlier survive a new read.
void GroupMember::fromJson(const QJsonObject &json)
{
    m_userId = readNumber(json, "userId");
    m_userName = readText(json, "userName");
    m_photo = readText(json, "photo");
    m_groupId = readNumber(json, "groupId");
    m_auditUserId = readNumber(json, "auditUserId");
    m_recommendByUser = readNumber(json, "recommendByUser");
    m_memoInGroup = readText(json, "memoInGroup");
    m_userPower = readNumber(json, "userPower");
    m_groupTopTime = readTime(json, "groupTopTime");
    m_doNotDisturb = readFlag(json, "doNotDisturb");
    m_createTime = readTime(json, "createTime");
}

// The two times go through writeTime, the counterpart of the readTime used in fromJson; the pair
// must keep to one format for a member to survive being written and read again. The order of the
// entries carries no meaning, since QJsonObject keeps its keys sorted.
QJsonObject GroupMember::toJson() const
{
    return {{QStringLiteral("userId"), m_userId},
            {QStringLiteral("userName"), m_userName},
            {QStringLiteral("photo"), m_photo},
            {QStringLiteral("groupId"), m_groupId},
            {QStringLiteral("auditUserId"), m_auditUserId},
            {QStringLiteral("recommendByUser"), m_recommendByUser},
            {QStringLiteral("memoInGroup"), m_memoInGroup},
            {QStringLiteral("userPower"), m_userPower},
            {QStringLiteral("groupTopTime"), writeTime(m_groupTopTime)},
            {QStringLiteral("doNotDisturb"), m_doNotDisturb},
            {QStringLiteral("createTime"), writeTime(m_createTime)}};
}

void CreateGroupResponse::fromJson(const QJsonObject &json)
{
    m_groupId = readNumber(json, "groupId");
    m_groupName = readText(json, "groupName");
    m_groupPhoto = readText(json, "groupPhoto");
    // Cleared before the null test, so that a null "items" leaves an empty list and not the
    // members of an earlier read. A missing key ends the same way, because toArray() then gives an
    // empty array.
    m_items.clear();
    const QJsonValue items = json.value(QStringLiteral("items"));
    if (items.isNull())
        return;
    // Only the fields the server sends with a new group; the rest keep their initial values.
    for (const QJsonValue &entry : items.toArray()) {
        // An entry that is not an object becomes an empty object here and still adds a member, so
        // the list ends up as long as the array: three entries give three members.
        const QJsonObject object = entry.toObject();
        GroupMember member;
        member.setUserId(readNumber(object, "userId"));
        member.setGroupId(readNumber(object, "groupId"));
        member.setUserPower(readNumber(object, "userPower"));
        member.setAuditUserId(readNumber(object, "auditUserId"));
        member.setUserName(readText(object, "userName"));
        member.setPhoto(readText(object, "photo"));
        m_items.append(member);
    }
}

// The members are written with GroupMember::toJson, which gives more keys than fromJson above
// takes from an entry, such as memoInGroup and createTime. groupId and groupName are left out, so
// this output cannot restore the whole object.
QJsonObject CreateGroupResponse::toJson() const
{
    QJsonArray items;
    for (const GroupMember &member : m_items)
        items.append(member.toJson());
    return {{QStringLiteral("items"), items}, {QStringLiteral("groupPhoto"), m_groupPhoto}};
}

CreateGroupResponsePacket::CreateGroupResponsePacket()
    : PayloadPacket(QStringLiteral("CreateGroup"), 1012)
{}

// The base is built without an api name or number, unlike in the default constructor. The
// qualified call shows which reader runs: during construction a virtual call cannot reach an
// override in a derived class, so such a class would have to read its own data.
CreateGroupResponsePacket::CreateGroupResponsePacket(const QJsonObject &json)
{
    CreateGroupResponsePacket::fromJson(json);
}

// groupPhoto is neither read here nor written by toJson, so a value set on it locally stays
// through a read.
void UpdateGroup::fromJson(const QJsonObject &json)
{
    m_userId = readNumberThenText(json, "userId");
    m_groupId = readNumberThenText(json, "groupId");
    m_setType = readNumber(json, "setType");
    // The content is kept as text whatever the setting is. It is tried as a number first: a result
    // of 25 is stored as "25". A result of 0 counts as no number, and the content is then read as
    // text.
    const int number = readNumber(json, "content");
    m_content = number != 0 ? QString::number(number) : readText(json, "content");
}

QJsonObject UpdateGroup::toJson() const
{
    return {{QStringLiteral("userId"), m_userId},
            {QStringLiteral("content"), m_content},
            {QStringLiteral("groupId"), m_groupId},
            {QStringLiteral("setType"), m_setType}};
}

UpdateGroupPacket::UpdateGroupPacket()
    : PayloadPacket(QStringLiteral("UpdateGroup"), 1013)
{}

UpdateGroupPacket::UpdateGroupPacket(const QJsonObject &json)
{
    UpdateGroupPacket::fromJson(json);
}

// Has the same four keys as UpdateGroup but not the same rules: groupId and content use other
// readers here, and the choice between number and text for the content is left to the helper. Do
// not merge the two without comparing the readers.
void UpdateUserSetsInGroup::fromJson(const QJsonObject &json)
{
    m_userId = readNumberThenText(json, "userId");
    m_groupId = readNumberOrText(json, "groupId");
    m_setType = readNumber(json, "setType");
    m_content = readTextOrNumberText(json, "content");
}

QJsonObject UpdateUserSetsInGroup::toJson() const
{
    return {{QStringLiteral("userId"), m_userId},
            {QStringLiteral("content"), m_content},
            {QStringLiteral("groupId"), m_groupId},
            {QStringLiteral("setType"), m_setType}};
}

UpdateUserSetsInGroupPacket::UpdateUserSetsInGroupPacket()
    : PayloadPacket(QStringLiteral("UpdateUserSetsInGroup"), 1029)
{}

UpdateUserSetsInGroupPacket::UpdateUserSetsInGroupPacket(const QJsonObject &json)
{
    UpdateUserSetsInGroupPacket::fromJson(json);
}

// Each field is assigned whatever the JSON holds, so the initial value 2 of comeFromChannel only
// lasts in an object that was filled through its setters and not read.
void JoinGroup::fromJson(const QJsonObject &json)
{
    m_groupId = readNumber(json, "groupId");
    m_userId = readNumber(json, "userId");
    m_userName = readText(json, "userName");
    m_photo = readText(json, "photo");
    m_inviteUserId = readNumber(json, "inviteUserId");
    m_remark = readText(json, "remark");
    m_comeFromChannel = readNumber(json, "comeFromChannel");
}

QJsonObject JoinGroup::toJson() const
{
    return {{QStringLiteral("groupId"), m_groupId},
            {QStringLiteral("userId"), m_userId},
            {QStringLiteral("userName"), m_userName},
            {QStringLiteral("photo"), m_photo},
            {QStringLiteral("inviteUserId"), m_inviteUserId},
            {QStringLiteral("remark"), m_remark},
            {QStringLiteral("comeFromChannel"), m_comeFromChannel}};
}

// Shares its name and number with JoinGroupResponsePacket. This packet has no JSON constructor, so
// a received one is built empty first and then filled through fromJson.
JoinGroupPacket::JoinGroupPacket()
    : PayloadPacket(QStringLiteral("JoinGroup"), 1023)
{}

void JoinGroupResponse::fromJson(const QJsonObject &json)
{
    m_groupId = readNumber(json, "groupId");
    m_userId = readNumber(json, "userId");
    m_userName = readText(json, "userName");
    m_photo = readText(json, "photo");
    m_inviteUserId = readNumber(json, "inviteUserId");
    m_joinAuthType = readNumber(json, "joinAuthType");
    m_isAccepted = readFlag(json, "isAccepted");
    // The list is rebuilt on each read. A null, a missing key or a value that is no array gives an
    // empty array, and so an empty list.
    m_adminIds.clear();
    const QJsonArray adminIds = json.value(QStringLiteral("adminIds")).toArray();
    for (const QJsonValue &adminId : adminIds)
        m_adminIds.append(readNumberOrText(adminId));
}

// Leaves out adminIds, so an object read back from this output has no administrators listed.
QJsonObject JoinGroupResponse::toJson() const
{
    return {{QStringLiteral("groupId"), m_groupId},           {QStringLiteral("userId"), m_userId},
            {QStringLiteral("userName"), m_userName},         {QStringLiteral("photo"), m_photo},
            {QStringLiteral("inviteUserId"), m_inviteUserId}, {QStringLiteral("joinAuthType"), m_joinAuthType},
            {QStringLiteral("isAccepted"), m_isAccepted}};
}

JoinGroupResponsePacket::JoinGroupResponsePacket()
    : PayloadPacket(QStringLiteral("JoinGroup"), 1023)
{}

JoinGroupResponsePacket::JoinGroupResponsePacket(const QJsonObject &json)
{
    JoinGroupResponsePacket::fromJson(json);
}

// Reads the same seven keys that toJson writes. auditStatus is passed on as a plain number; no
// value is checked or interpreted here.
void JoinGroupAccepted::fromJson(const QJsonObject &json)
{
    m_adminId = readNumber(json, "adminId");
    m_memberId = readNumber(json, "memberId");
    m_groupId = readNumber(json, "groupId");
    m_userName = readText(json, "userName");
    m_photo = readText(json, "photo");
    m_auditStatus = readNumber(json, "auditStatus");
    m_auditRemark = readText(json, "auditRemark");
}

QJsonObject JoinGroupAccepted::toJson() const
{
    return {{QStringLiteral("adminId"), m_adminId},
            {QStringLiteral("memberId"), m_memberId},
            {QStringLiteral("groupId"), m_groupId},
            {QStringLiteral("userName"), m_userName},
            {QStringLiteral("photo"), m_photo},
            {QStringLiteral("auditStatus"), m_auditStatus},
            {QStringLiteral("auditRemark"), m_auditRemark}};
}

JoinGroupAcceptedPacket::JoinGroupAcceptedPacket()
    : PayloadPacket(QStringLiteral("JoinGroupAccepted"), 1024)
{}

JoinGroupAcceptedPacket::JoinGroupAcceptedPacket(const QJsonObject &json)
{
    JoinGroupAcceptedPacket::fromJson(json);
}

void InviteJoinGroup::fromJson(const QJsonObject &json)
{
    const QJsonValue msgIds = json.value(QStringLiteral("msgIds"));
    // isNull() is true only for an explicit JSON null, not for a missing key, which is undefined.
    // With two ids held, a null keeps both, a missing key leaves none, and an array of one leaves
    // one.
    if (!msgIds.isNull()) {
        m_msgIds.clear();
        for (const QJsonValue &msgId : msgIds.toArray())
            m_msgIds.append(readText(msgId));
    }
    // Same null rule as for msgIds. Position links the two lists, the first message id belonging
    // to the first user, so both loops add one element per entry in array order and must not skip
    // or sort any.
    const QJsonValue userIds = json.value(QStringLiteral("userIds"));
    if (!userIds.isNull()) {
        m_userIds.clear();
        for (const QJsonValue &userId : userIds.toArray())
            m_userIds.append(readNumberOrText(userId));
    }
    m_groupId = readNumberThenText(json, "groupId");
    qDebug() << "InviteJoinGroup::fromJson groupId:" << m_groupId;
    m_groupName = readText(json, "groupName");
    m_groupPhoto = readText(json, "groupPhoto");
    m_inviteUserId = readNumberOrText(json, "inviteUserId");
    m_inviteUserName = readText(json, "inviteUserName");
    m_inviteUserPhoto = readText(json, "inviteUserPhoto");
}

// Writes both lists in their stored order, which keeps the pairing of message ids and users for
// the receiver.
QJsonObject InviteJoinGroup::toJson() const
{
    return {{QStringLiteral("userIds"), writeNumbers(m_userIds)},
            {QStringLiteral("msgIds"), writeTexts(m_msgIds)},
            {QStringLiteral("groupId"), m_groupId},
            {QStringLiteral("groupName"), m_groupName},
            {QStringLiteral("groupPhoto"), m_groupPhoto},
            {QStringLiteral("inviteUserId"), m_inviteUserId},
            {QStringLiteral("inviteUserName"), m_inviteUserName},
            {QStringLiteral("inviteUserPhoto"), m_inviteUserPhoto}};
}

InviteJoinGroupPacket::InviteJoinGroupPacket()
    : PayloadPacket(QStringLiteral("InviteJoinGroup"), 1025)
{}

InviteJoinGroupPacket::InviteJoinGroupPacket(const QJsonObject &json)
{
    InviteJoinGroupPacket::fromJson(json);
}

void ExitGroup::fromJson(const QJsonObject &json)
{
    const QJsonValue userIds = json.value(QStringLiteral("userIds"));
    // As in InviteJoinGroup, an explicit null keeps the ids already held, while a missing key
    // empties the list.
    if (!userIds.isNull()) {
        m_userIds.clear();
        for (const QJsonValue &userId : userIds.toArray())
            m_userIds.append(readNumber(userId));
    }
    const QJsonValue userNames = json.value(QStringLiteral("userNames"));
    if (!userNames.isNull()) {
        for (const QJsonValue &userName : userNames.toArray())
            m_userNames.append(readText(userName));
    }
    m_adminId = readNumber(json, "adminId");
    m_groupId = readNumber(json, "groupId");
}

// Gives only the ids: a receiver of this output has to find the names of the members by itself.
QJsonObject ExitGroup::toJson() const
{
    return {{QStringLiteral("userIds"), writeNumbers(m_userIds)},
            {QStringLiteral("adminId"), m_adminId},
            {QStringLiteral("groupId"), m_groupId}};
}

ExitGroupPacket::ExitGroupPacket()
    : PayloadPacket(QStringLiteral("ExitGroup"), 1026)
{}

ExitGroupPacket::ExitGroupPacket(const QJsonObject &json)
{
    ExitGroupPacket::fromJson(json);
}

// type is stored as it comes, without a check against known values, so deciding what it means is
// left to the code that uses the payload.
void SetMemberPower::fromJson(const QJsonObject &json)
{
    m_adminId = readNumberOrText(json, "adminId");
    m_groupId = readNumberOrText(json, "groupId");
    m_type = readText(json, "type");
    // Both lists are emptied without a null test, unlike in InviteJoinGroup, so reading the same
    // JSON twice gives the same lists and no duplicates. A null or missing key leaves the list
    // empty.
    m_userIds.clear();
    for (const QJsonValue &userId : json.value(QStringLiteral("userIds")).toArray())
        m_userIds.append(readNumberOrText(userId));
    m_userNames.clear();
    for (const QJsonValue &userName : json.value(QStringLiteral("userNames")).toArray())
        m_userNames.append(readText(userName));
}

// Unlike ExitGroup, this writes userNames along with userIds.
QJsonObject SetMemberPower::toJson() const
{
    return {{QStringLiteral("adminId"), m_adminId},
            {QStringLiteral("groupId"), m_groupId},
            {QStringLiteral("type"), m_type},
            {QStringLiteral("userIds"), writeNumbers(m_userIds)},
            {QStringLiteral("userNames"), writeTexts(m_userNames)}};
}

// The only constructor, so a packet of this type always starts from received JSON and no api name
// or number is set here. TransferGroupOwnerPacket works the same way.
SetMemberPowerPacket::SetMemberPowerPacket(const QJsonObject &json)
{
    SetMemberPowerPacket::fromJson(json);
}

void DismissGroup::fromJson(const QJsonObject &json)
{
    m_groupId = readNumber(json, "groupId");
    m_ownerId = readNumber(json, "ownerId");
}

QJsonObject DismissGroup::toJson() const
{
    return {{QStringLiteral("groupId"), m_groupId}, {QStringLiteral("ownerId"), m_ownerId}};
}

DismissGroupPacket::DismissGroupPacket()
    : PayloadPacket(QStringLiteral("DismissGroup"), 1040)
{}

DismissGroupPacket::DismissGroupPacket(const QJsonObject &json)
{
    DismissGroupPacket::fromJson(json);
}

// Carries both owners, so a receiver can update the two members from one packet. Nothing here
// checks that the old and the new owner differ.
void TransferGroupOwner::fromJson(const QJsonObject &json)
{
    m_groupId = readNumberOrText(json, "groupId");
    m_groupName = readText(json, "groupName");
    m_newGroupOwnerId = readNumberOrText(json, "newGroupOwnerId");
    m_newGroupOwnerName = readText(json, "newGroupOwnerName");
    m_oldGroupOwnerId = readNumberOrText(json, "oldGroupOwnerId");
    m_oldGroupOwnerName = readText(json, "oldGroupOwnerName");
}

QJsonObject TransferGroupOwner::toJson() const
{
    return {{QStringLiteral("groupId"), m_groupId},
            {QStringLiteral("groupName"), m_groupName},
            {QStringLiteral("newGroupOwnerId"), m_newGroupOwnerId},
            {QStringLiteral("newGroupOwnerName"), m_newGroupOwnerName},
            {QStringLiteral("oldGroupOwnerId"), m_oldGroupOwnerId},
            {QStringLiteral("oldGroupOwnerName"), m_oldGroupOwnerName}};
}

TransferGroupOwnerPacket::TransferGroupOwnerPacket(const QJsonObject &json)
{
    TransferGroupOwnerPacket::fromJson(json);
}
