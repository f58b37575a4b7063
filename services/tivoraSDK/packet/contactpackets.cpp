/*
 * Translates the payloads of the contact packets between JSON and their fields. The JSON handled
 * here is the inner "data" object; the header and the body around it are the work of BasePacket. A
 * packet built without arguments gets its fixed api name and number for sending, while one built
 * from a decoded object is filled at once and takes both from that object. The reader functions
 * are chosen field by field, so a key's accepted form can differ between packets.
 */
#include "contactpackets.h"

#include "jsonrules.h"

#include <QJsonArray>

using namespace tivoraSDK::json;

void AddFriendRequest::fromJson(const QJsonObject &json)
{
    m_applicantId = readNumber(json, "applicantId");
    m_applicantName = readText(json, "applicantName");
    m_applicantPhoto = readText(json, "applicantPhoto");
    m_approverId = readNumber(json, "friendId");
    m_approverName = readText(json, "approverName");
    m_approverPhoto = readText(json, "approverPhoto");
    m_applyRemark = readText(json, "applyRemark");
    m_approverMemo = readText(json, "approverMemo");
    m_friendSource = readNumber(json, "friendSource");
    m_sourceGroup = readText(json, "sourceGroup");
    m_sourceGroupName = readText(json, "sourceGroupName");
}

// Each key is written even when its field is empty or 0, so the object has the same set of keys
// every time.
QJsonObject AddFriendRequest::toJson() const
{
    return {{QStringLiteral("applicantId"), m_applicantId},        {QStringLiteral("applicantName"), m_applicantName},
            {QStringLiteral("applicantPhoto"), m_applicantPhoto},  {QStringLiteral("approverId"), m_approverId},
            {QStringLiteral("approverName"), m_approverName},      {QStringLiteral("approverPhoto"), m_approverPhoto},
            {QStringLiteral("applyRemark"), m_applyRemark},        {QStringLiteral("approverMemo"), m_approverMemo},
            {QStringLiteral("friendSource"), m_friendSource},      {QStringLiteral("sourceGroup"), m_sourceGroup},
            {QStringLiteral("sourceGroupName"), m_sourceGroupName}};
}

// The two values travel in different places: the name goes into the JSON body through toJson, the
// number into the frame header.
AddFriendRequestPacket::AddFriendRequestPacket()
    : PayloadPacket(QStringLiteral("AddFriend"), 1015)
{}

void AddFriendResponse::fromJson(const QJsonObject &json)
{
    m_applicantId = readNumber(json, "applicantId");
    m_applicantName = readText(json, "applicantName");
    m_applicantPhoto = readText(json, "applicantPhoto");
    m_applyRemark = readText(json, "applyRemark");
    m_applicantMemo = readText(json, "applicantMemo");
    m_isAccepted = readFlag(json, "isAccepted");
    m_applicantSex = readNumber(json, "applicantSex");
    // The time has its own pair of conversions, readTime here and writeTime in toJson. Change them
    // together, or a written time may no longer be readable.
    m_applyTime = readTime(json, "applyTime");
    m_approverId = readNumber(json, "approverId");
    m_approverName = readText(json, "approverName");
    m_approverPhoto = readText(json, "approverPhoto");
    m_friendSource = readNumber(json, "friendSource");
    m_sourceGroup = readText(json, "sourceGroup");
    m_sourceGroupName = readText(json, "sourceGroupName");
}

QJsonObject AddFriendResponse::toJson() const
{
    return {
        {QStringLiteral("applicantId"), m_applicantId},       {QStringLiteral("applicantName"), m_applicantName},
        {QStringLiteral("applicantPhoto"), m_applicantPhoto}, {QStringLiteral("applyRemark"), m_applyRemark},
        {QStringLiteral("applicantMemo"), m_applicantMemo},   {QStringLiteral("isAccepted"), m_isAccepted},
        {QStringLiteral("applicantSex"), m_applicantSex},     {QStringLiteral("applyTime"), writeTime(m_applyTime)},
        {QStringLiteral("approverId"), m_approverId},         {QStringLiteral("approverName"), m_approverName},
        {QStringLiteral("approverPhoto"), m_approverPhoto},   {QStringLiteral("friendSource"), m_friendSource},
        {QStringLiteral("sourceGroup"), m_sourceGroup},       {QStringLiteral("sourceGroupName"), m_sourceGroupName}};
}

// Uses the default base constructor, so the api name and number come from the decoded object. If
// that has no body, the name stays empty and the payload keeps its initial values.
AddFriendResponsePacket::AddFriendResponsePacket(const QJsonObject &json)
{
    AddFriendResponsePacket::fromJson(json);
}

QJsonObject AddFriendAcceptedRequest::toJson() const
{
    return {{QStringLiteral("applicantId"), m_applicantId},       {QStringLiteral("applicantName"), m_applicantName},
            {QStringLiteral("applicantPhoto"), m_applicantPhoto}, {QStringLiteral("approverId"), m_approverId},
            {QStringLiteral("approverName"), m_approverName},     {QStringLiteral("approverPhoto"), m_approverPhoto},
            {QStringLiteral("auditStatus"), m_auditStatus},       {QStringLiteral("auditRemark"), m_auditRemark},
            {QStringLiteral("applicantMemo"), m_applicantMemo}};
}

AddFriendAcceptedRequestPacket::AddFriendAcceptedRequestPacket()
    : PayloadPacket(QStringLiteral("AddFriendAccepted"), 1016)
{}

// Reads one entry of the friendApplyMsgList that AddFriendAcceptedResponse receives.
void FriendApplyMsg::fromJson(const QJsonObject &json)
{
    m_applyMsgId = readNumber(json, "applyMsgId");
    m_content = readText(json, "content");
    m_createTime = readTime(json, "createTime");
    m_speakerId = readNumber(json, "speakerId");
}

void AddFriendAcceptedResponse::fromJson(const QJsonObject &json)
{
    m_applicantId = readNumber(json, "applicantId");
    m_applicantName = readText(json, "applicantName");
    m_applicantPhoto = readText(json, "applicantPhoto");
    m_approverId = readNumber(json, "approverId");
    m_approverName = readText(json, "approverName");
    m_approverPhoto = readText(json, "approverPhoto");
    m_auditStatus = readNumber(json, "auditStatus");
    m_auditRemark = readText(json, "auditRemark");
    const QJsonValue messages = json.value(QStringLiteral("friendApplyMsgList"));
    // Without an array the list stays as it was and the fields read above remain valid. This
    // return ends the whole method, so a new field must be read before it or it would be skipped
    // for packets without messages.
    if (!messages.isArray())
        return;
    // Entries are appended in the order of the array, and the list is not cleared first, so the
    // record should be a fresh one. An entry that is no object is read as an empty object and
    // still adds a message: an array of three entries with one null gives three messages.
    for (const QJsonValue &entry : messages.toArray()) {
        FriendApplyMsg message;
        message.fromJson(entry.toObject());
        m_friendApplyMsgList.append(message);
    }
}

// The message list is not written, so a record turned into JSON and read again comes back without
// its messages.
QJsonObject AddFriendAcceptedResponse::toJson() const
{
    return {{QStringLiteral("applicantId"), m_applicantId},       {QStringLiteral("applicantName"), m_applicantName},
            {QStringLiteral("applicantPhoto"), m_applicantPhoto}, {QStringLiteral("approverId"), m_approverId},
            {QStringLiteral("approverName"), m_approverName},     {QStringLiteral("approverPhoto"), m_approverPhoto},
            {QStringLiteral("auditStatus"), m_auditStatus},       {QStringLiteral("auditRemark"), m_auditRemark}};
}

AddFriendAcceptedResponsePacket::AddFriendAcceptedResponsePacket(const QJsonObject &json)
{
    // Naming the class makes it plain which fromJson runs; inside a constructor a virtual call
    // would not reach a further derived class anyway.
    AddFriendAcceptedResponsePacket::fromJson(json);
}

void DeleteFriend::fromJson(const QJsonObject &json)
{
    m_userId = readNumber(json, "userId");
    m_friendId = readNumber(json, "friendId");
    m_type = readNumber(json, "type");
}

QJsonObject DeleteFriend::toJson() const
{
    return {{QStringLiteral("userId"), m_userId},
            {QStringLiteral("friendId"), m_friendId},
            {QStringLiteral("type"), m_type}};
}

DeleteFriendPacket::DeleteFriendPacket()
    : PayloadPacket(QStringLiteral("DeleteFriend"), 1019)
{}

// For received packets: unlike the constructor above, it presets no api name or number and leaves
// them to the decoded object.
DeleteFriendPacket::DeleteFriendPacket(const QJsonObject &json)
{
    DeleteFriendPacket::fromJson(json);
}

void DeleteFriendApply::fromJson(const QJsonObject &json)
{
    // This kind uses readNumberOrText for its ids where DeleteFriend uses readNumber, so code for
    // one should not be copied to the other without checking the form the server sends.
    m_userId = readNumberOrText(json, "userId");
    // A missing key or a value that is no array becomes an empty array, and the loop then adds
    // nothing.
    const QJsonArray friendIds = json.value(QStringLiteral("friendIds")).toArray();
    // Order and duplicates are kept as received, and the ids are added to those already in the
    // list.
    for (const QJsonValue &friendId : friendIds)
        m_friendIds.append(readNumberOrText(friendId));
}

QJsonObject DeleteFriendApply::toJson() const
{
    // The ids go out as one array, so a single packet can cover several applications.
    return {{QStringLiteral("userId"), m_userId}, {QStringLiteral("friendIds"), writeNumbers(m_friendIds)}};
}

DeleteFriendApplyPacket::DeleteFriendApplyPacket()
    : PayloadPacket(QStringLiteral("DeleteFriendApply"), 1048)
{}

DeleteFriendApplyPacket::DeleteFriendApplyPacket(const QJsonObject &json)
{
    DeleteFriendApplyPacket::fromJson(json);
}

void UpdateFriendRelation::fromJson(const QJsonObject &json)
{
    m_relationType = readNumber(json, "relationType");
    m_userId = readNumber(json, "userId");
    m_friendId = readNumber(json, "friendId");
}

QJsonObject UpdateFriendRelation::toJson() const
{
    // The change is described by both ids and the new type; the former type is not part of the
    // message.
    return {{QStringLiteral("relationType"), m_relationType},
            {QStringLiteral("userId"), m_userId},
            {QStringLiteral("friendId"), m_friendId}};
}

UpdateFriendRelationPacket::UpdateFriendRelationPacket()
    : PayloadPacket(QStringLiteral("UpdateFriendRelation"), 1020)
{}

UpdateFriendRelationPacket::UpdateFriendRelationPacket(const QJsonObject &json)
{
    UpdateFriendRelationPacket::fromJson(json);
}

void UpdateFriendSet::fromJson(const QJsonObject &json)
{
    m_userId = readNumberOrText(json, "userId");
    m_friendId = readNumberOrText(json, "friendId");
    m_setType = readNumberOrText(json, "setType");
    // The new value is held as text whatever setType says, so converting it is up to the code that
    // applies the setting.
    m_content = readTextOrNumberText(json, "content");
}

QJsonObject UpdateFriendSet::toJson() const
{
    return {{QStringLiteral("userId"), m_userId},
            {QStringLiteral("friendId"), m_friendId},
            {QStringLiteral("setType"), m_setType},
            {QStringLiteral("content"), m_content}};
}

UpdateFriendSetPacket::UpdateFriendSetPacket()
    : PayloadPacket(QStringLiteral("UpdateFriendSet"), 1011)
{}

UpdateFriendSetPacket::UpdateFriendSetPacket(const QJsonObject &json)
{
    UpdateFriendSetPacket::fromJson(json);
}

void UpdateUser::fromJson(const QJsonObject &json)
{
    // The user id has a reader of its own here, readTextOnly, unlike updateType two lines below.
    // TivoraUserManager::receivedUpdateUser refuses the packet when the resulting id is below 1.
    m_userId = readTextOnly(json, "userId");
    m_content = readText(json, "content");
    // Tells which profile field the content belongs to. With type 6 and content "2", for example,
    // the receiver converts the text and stores 2 as the sex; with type 0 the same text would
    // become the user name.
    m_updateType = readNumber(json, "updateType");
}

QJsonObject UpdateUser::toJson() const
{
    return {{QStringLiteral("userId"), m_userId},
            {QStringLiteral("content"), m_content},
            {QStringLiteral("updateType"), m_updateType}};
}

UpdateUserPacket::UpdateUserPacket()
    : PayloadPacket(QStringLiteral("UpdateUser"), 1010)
{}

// The payload is read even when the body reports an error code, so a receiver has to look at
// code() before it uses data().
UpdateUserPacket::UpdateUserPacket(const QJsonObject &json)
{
    UpdateUserPacket::fromJson(json);
}
