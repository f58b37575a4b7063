/*
 * Builds the JSON bodies of group requests and turns replies into flat records or member models.
 * The free functions keep no state: ids, contents and client type come in as arguments. Numeric
 * reply fields pass through intOf() or int64Of() and texts through toString(), so an absent field
 * becomes 0 or an empty string rather than an error. fillMember() moves a reply entry into a
 * model, memberRecord() reads a model back into JSON, and handoverCandidate() compares the create
 * times that models hold.
 */
#include "groupservice/grouprequests.h"

#include "log/logtext.h"
#include "model/groupmembermodel.h"

#include <QJsonDocument>
#include <QVariant>
#include <QtDebug>

namespace GroupRequests {

namespace {

// Order and duplicates are kept; an empty list gives an empty array, not null.
QJsonArray arrayOf(const QList<QString> &ids)
{
    QJsonArray array;
    for (const QString &id : ids)
        array.append(id);
    return array;
}

} // namespace

// The detour through QVariant accepts numbers sent as text: 3 and "3" both give 3, where
// QJsonValue::toInt() would give 0 for the string. A missing, null or unreadable value gives 0 and
// cannot be told from a real 0.
int intOf(const QJsonValue &value)
{
    return value.toVariant().toInt();
}

// Needed for millisecond times: 1700000000000 does not fit a 32-bit int.
qint64 int64Of(const QJsonValue &value)
{
    return value.toVariant().toLongLong();
}

// The object is written only on success, so after false it still holds its earlier content. Valid
// JSON with another top level, such as [1], also returns false.
bool parseObject(const QByteArray &data, QJsonObject &object)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    object = document.object();
    return true;
}

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject CreateGroupRequest::toJson(int clientType) const
{
    QJsonArray members;
    for (const QString &id : m_items)
        members.append(QJsonObject{{QStringLiteral("groupMemberId"), id}});
    // The owner goes last and is the one entry with a role: items a and b with owner c give {a},
    // {b}, {c, role 3}.
    members.append(QJsonObject{{QStringLiteral("groupMemberId"), m_ownerId}, {QStringLiteral("groupMemberRole"), 3}});
    const QJsonObject object{
        {QStringLiteral("clientType"), clientType}, {QStringLiteral("groupName"), m_groupName},
        {QStringLiteral("groupType"), m_groupType}, {QStringLiteral("groupMemberList"), members},
        {QStringLiteral("ownerId"), m_ownerId},     {QStringLiteral("groupPhoto"), m_groupPhoto},
        {QStringLiteral("filePath"), m_filePath},
    };
    qDebug() << "CreateGroupRequest::toJson():" << LogText::ofValue(object);
    return object;
}

// The keys stay the same except that the reply's memberNum becomes groupMemberNum. toString() does
// not convert, so a text field that arrives as a number ends up empty.
QJsonObject groupRecord(const QString &itemKey, const QJsonObject &entry)
{
    return QJsonObject{
        {QStringLiteral("itemKey"), itemKey},
        {QStringLiteral("groupId"), entry.value(QLatin1String("groupId")).toString()},
        {QStringLiteral("groupName"), entry.value(QLatin1String("groupName")).toString()},
        {QStringLiteral("groupRemark"), entry.value(QLatin1String("groupRemark")).toString()},
        {QStringLiteral("groupPhoto"), entry.value(QLatin1String("groupPhoto")).toString()},
        {QStringLiteral("groupType"), intOf(entry.value(QLatin1String("groupType")))},
        {QStringLiteral("ownerId"), entry.value(QLatin1String("ownerId")).toString()},
        {QStringLiteral("applyJoinOption"), intOf(entry.value(QLatin1String("applyJoinOption")))},
        {QStringLiteral("groupMemberNum"), intOf(entry.value(QLatin1String("memberNum")))},
        {QStringLiteral("groupMemberRole"), intOf(entry.value(QLatin1String("groupMemberRole")))},
    };
}

// insert() overwrites existing keys, so the caller's photo and the owner role replace whatever
// groupRecord() read from the reply.
QJsonObject createdGroupRecord(const QString &itemKey, const QJsonObject &data, const QString &groupPhoto)
{
    QJsonObject record = groupRecord(itemKey, data);
    record.insert(QStringLiteral("groupPhoto"), groupPhoto);
    record.insert(QStringLiteral("code"), 0);
    // The creator owns a group it created.
    record.insert(QStringLiteral("groupMemberRole"), 3);
    return record;
}

// An empty object means there is nothing to send, so callers must check for it; content of blanks
// alone gives this result. Otherwise the content is used untrimmed.
QJsonObject updateGroupRequest(const QString &groupId, int type, const QString &content, int clientType)
{
    if (content.trimmed().isEmpty())
        return QJsonObject();
    QJsonObject request{{QStringLiteral("groupId"), groupId}};
    // Type 1 with "Team" adds groupName "Team"; type 4 with "2" adds applyJoinOption 2, and text
    // that is not a number adds 0. Other types leave just the group id and client type.
    if (type == 1)
        request.insert(QStringLiteral("groupName"), content);
    else if (type == 4)
        request.insert(QStringLiteral("applyJoinOption"), content.toInt(nullptr, 10));
    request.insert(QStringLiteral("clientType"), clientType);
    return request;
}

// Unlike updateGroupRequest(), empty content is not stopped here: setType 1 with "" sends an empty
// groupMemberName, and setType 4 with "" sends role 0.
QJsonObject memberSettingsRequest(const QString &groupId, const QString &userId, int setType, const QString &content,
                                  int clientType)
{
    QJsonObject request{{QStringLiteral("groupId"), groupId},
                        {QStringLiteral("groupMemberId"), userId},
                        {QStringLiteral("clientType"), clientType}};
    if (setType == 1)
        request.insert(QStringLiteral("groupMemberName"), content);
    else if (setType == 4)
        request.insert(QStringLiteral("groupMemberRole"), content.toInt(nullptr, 10));
    return request;
}

QJsonObject joinGroupRequest(const QString &groupId, const QString &inviterId, const QString &ownId, int inviteSequence)
{
    return QJsonObject{{QStringLiteral("groupId"), groupId},
                       {QStringLiteral("inviterId"), inviterId},
                       {QStringLiteral("joinUserId"), ownId},
                       {QStringLiteral("approvStatus"), 1},
                       {QStringLiteral("inviteSequence"), inviteSequence}};
}

// Covers several users at once, where joinGroupRequest() names one. The sequence is a string under
// groupInviterBatch here, but a number under inviteSequence there.
QJsonObject agreeInviteRequest(const QString &groupId, const QString &inviterId, const QList<QString> &userIds,
                               const QString &inviteSequence, const QString &msgId)
{
    return QJsonObject{{QStringLiteral("groupId"), groupId},
                       {QStringLiteral("inviterId"), inviterId},
                       {QStringLiteral("joinUserList"), arrayOf(userIds)},
                       {QStringLiteral("approvStatus"), 1},
                       {QStringLiteral("groupInviterBatch"), inviteSequence},
                       {QStringLiteral("msgId"), msgId}};
}

// groupMemberId holds the single userId, while the invited users go into userList as plain
// strings.
QJsonObject inviteRequest(const QString &groupId, const QString &userId, const QList<QString> &userIds, int clientType)
{
    return QJsonObject{{QStringLiteral("groupId"), groupId},
                       {QStringLiteral("clientType"), clientType},
                       {QStringLiteral("groupMemberId"), userId},
                       {QStringLiteral("userList"), arrayOf(userIds)}};
}

// Each id is wrapped in an object of its own, as in CreateGroupRequest::toJson(), but none carries
// a role.
QJsonObject addMembersRequest(const QString &groupId, const QList<QString> &userIds, int clientType)
{
    QJsonArray members;
    for (const QString &id : userIds)
        members.append(QJsonObject{{QStringLiteral("groupMemberId"), id}});
    return QJsonObject{{QStringLiteral("groupId"), groupId},
                       {QStringLiteral("clientType"), clientType},
                       {QStringLiteral("memberList"), members}};
}

// groupMemberId holds an array here, although inviteRequest() and memberSettingsRequest() put a
// single id under the same key.
QJsonObject removeMembersRequest(const QString &groupId, const QList<QString> &userIds, int clientType)
{
    return QJsonObject{{QStringLiteral("groupId"), groupId},
                       {QStringLiteral("clientType"), clientType},
                       {QStringLiteral("groupMemberId"), arrayOf(userIds)}};
}

// The member must not be null. Province and city are not touched, so memberRecord() returns
// whatever the model already had for them.
void fillMember(GroupMemberModel *member, const QString &groupId, const QJsonObject &entry)
{
    const QString nickname = entry.value(QLatin1String("groupMemberName")).toString();
    member->setGroupId(groupId);
    // The name in the group wins over the account name: groupMemberName "" with userName "Ann"
    // shows "Ann", while the memo below stays empty, so the two cases remain distinguishable.
    member->setUserName(nickname.isEmpty() ? entry.value(QLatin1String("userName")).toString() : nickname);
    member->setUserId(entry.value(QLatin1String("groupMemberId")).toString());
    member->setUserPhoto(entry.value(QLatin1String("userPhoto")).toString());
    member->setUserPower(intOf(entry.value(QLatin1String("groupMemberRole"))));
    member->setSex(intOf(entry.value(QLatin1String("userSex"))));
    member->setMemoInGroup(nickname);
    member->setUserSign(entry.value(QLatin1String("userSign")).toString());
    // joinTime counts milliseconds since the epoch; a missing one becomes the epoch itself, which
    // handoverCandidate() passes over.
    member->setCreateTime(QDateTime::fromMSecsSinceEpoch(int64Of(entry.value(QLatin1String("joinTime")))));
}

QJsonObject memberRecord(const GroupMemberModel *member)
{
    return QJsonObject{{QStringLiteral("userId"), member->getUserId()},
                       {QStringLiteral("userName"), member->getUserName()},
                       {QStringLiteral("userPhoto"), member->getUserPhoto()},
                       {QStringLiteral("userSign"), member->getUserSign()},
                       {QStringLiteral("sex"), member->getSex()},
                       {QStringLiteral("userPower"), member->getUserPower()},
                       {QStringLiteral("memoInGroup"), member->getMemoInGroup()},
                       {QStringLiteral("province"), member->getProvince()},
                       {QStringLiteral("city"), member->getCity()}};
}

// Returns the id of the member who joined last, leaving out ownId and null entries, or an empty
// string when nobody qualifies.
QString handoverCandidate(const QList<GroupMemberModel *> &members, const QString &ownId)
{
    QString candidate;
    qint64 latest = 0;
    for (const GroupMemberModel *member : members) {
        if (!member || member->getUserId() == ownId)
            continue;
        const qint64 joined = member->getCreateTime().toMSecsSinceEpoch();
        // The strict comparison keeps the first of equal times: A at 1000, B at 3000 and C at 3000
        // give B. As latest starts at 0, a join time of 0 is not chosen.
        if (joined > latest) {
            latest = joined;
            candidate = member->getUserId();
        }
    }
    return candidate;
}

} // namespace GroupRequests
