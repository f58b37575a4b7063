#pragma once

// What the group service sends and reads, as plain functions: the request objects of the group operations, the
// records it hands on, and the member and handover rules. No engine and no state; the service and its tests
// share them.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

class GroupMemberModel;

namespace GroupRequests {

// A number sent as a number or as text; 0 when it is neither.
int intOf(const QJsonValue &value);
qint64 int64Of(const QJsonValue &value);
// The data of an engine completion as a JSON object; false when it is not one.
bool parseObject(const QByteArray &data, QJsonObject &object);
// Compact JSON text.
QString compact(const QJsonObject &object);

// Creation request: "clientType", "filePath", "groupMemberList" (the ids, then the creator with role 3),
// "groupName", "groupPhoto", "groupType" (1 for 4 or more ids, else 2), "ownerId".
class CreateGroupRequest
{
public:
    void setItems(const QList<QString> &items) { m_items = items; }
    void setGroupName(const QString &groupName) { m_groupName = groupName; }
    void setOwnerId(const QString &ownerId) { m_ownerId = ownerId; }
    void setGroupPhoto(const QString &groupPhoto) { m_groupPhoto = groupPhoto; }
    void setFilePath(const QString &filePath) { m_filePath = filePath; }
    void setGroupType(int groupType) { m_groupType = groupType; }
    QList<QString> items() const { return m_items; }
    QString groupName() const { return m_groupName; }
    QString ownerId() const { return m_ownerId; }
    QString groupPhoto() const { return m_groupPhoto; }
    QString filePath() const { return m_filePath; }
    int groupType() const { return m_groupType; }

    // clientType is the platform code; the creator is ownerId.
    QJsonObject toJson(int clientType) const;

    static int groupTypeFor(int memberCount) { return memberCount >= 4 ? 1 : 2; }

private:
    QList<QString> m_items;
    QString m_groupName;
    QString m_ownerId;
    QString m_groupPhoto;
    QString m_filePath;
    int m_groupType = 2;
};

// The group conversation record of a joined-group entry (and, with creation set, of a created group).
QJsonObject groupRecord(const QString &itemKey, const QJsonObject &entry);
// The record of a new group: the creator owns it (role 3), "code" 0, picture as given.
QJsonObject createdGroupRecord(const QString &itemKey, const QJsonObject &data, const QString &groupPhoto);

// {"groupId", then "groupName" (type 1) or "applyJoinOption" (type 4, 0 when not a number), "clientType"}; an
// empty object for blank content.
QJsonObject updateGroupRequest(const QString &groupId, int type, const QString &content, int clientType);
// {"groupId", "groupMemberId", "clientType", and "groupMemberName" (type 1) or "groupMemberRole" (type 4)}.
QJsonObject memberSettingsRequest(const QString &groupId, const QString &userId, int setType, const QString &content,
                                  int clientType);
QJsonObject joinGroupRequest(const QString &groupId, const QString &inviterId, const QString &ownId,
                             int inviteSequence);
QJsonObject agreeInviteRequest(const QString &groupId, const QString &inviterId, const QList<QString> &userIds,
                               const QString &inviteSequence, const QString &msgId);
QJsonObject inviteRequest(const QString &groupId, const QString &userId, const QList<QString> &userIds, int clientType);
QJsonObject addMembersRequest(const QString &groupId, const QList<QString> &userIds, int clientType);
QJsonObject removeMembersRequest(const QString &groupId, const QList<QString> &userIds, int clientType);

// A member of an engine member list, with the group id of the enclosing object; "groupMemberName" empty shows
// "userName".
void fillMember(GroupMemberModel *member, const QString &groupId, const QJsonObject &entry);
// The record getGroupMemberModel answers for a member.
QJsonObject memberRecord(const GroupMemberModel *member);

// The member, other than ownId, with the latest join time above 0; the first of equal times. Empty when none.
QString handoverCandidate(const QList<GroupMemberModel *> &members, const QString &ownId);

} // namespace GroupRequests
