#pragma once

// The caches of GroupService, and what its source files share.

#include "groupservice/groupservice.h"

#include "model/groupmembermodel.h"
#include "utils/enginetext.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <functional>

class ObjectListModel;

class GroupServicePrivate
{
public:
    explicit GroupServicePrivate(GroupService *owner);

    // The list of a group, or null; its first member of a user id, or null. Under m_mutex.
    ObjectListModel *memberList(const QString &groupId) const { return m_groupMemberHash.value(groupId); }
    GroupMemberModel *firstMember(const QString &groupId, const QString &userId) const;
    // Makes list the group's entry and indexes it (the first entry of each user id).
    void setMemberList(const QString &groupId, ObjectListModel *list);
    // Adds one member to the group's index when it has none of that id.
    void indexMember(const QString &groupId, GroupMemberModel *member);

    GroupService *owner;
    ObjectListModel *m_joinGroupApplyListModel = nullptr;
    // The group the join-application list was last asked for.
    QString m_applyGroupId;
    QHash<QString, ObjectListModel *> m_groupMemberHash;
    QHash<QString, QHash<QString, GroupMemberModel *>> m_memberIndex;
    QHash<QString, ObjectListModel *> m_searchGroupMemberHash;
    GroupMemberModel m_addMember;
    GroupMemberModel m_removeMember;
    GroupMemberModel m_allMember;
};

namespace GroupServiceSupport {

QString ownUserId();
int clientType();
// The engine's text, copied.
inline QByteArray bytesOf(const char *data)
{
    return data ? QByteArray(data) : QByteArray();
}
// The data text of a completion or event into the suite's log, at debug level.
void logData(const char *function, const QByteArray &data);

// The engine's group events (groupservice_events.cpp): registered once by the constructor.
void registerEventHandlers();
// The completion of BIMManager::updateGroupRemark: sigUpdateGroupRemark 0 when the server took it, else its code
// (the drawer is told why through groupRequestFailed).
Brevanto::IM::BIMCommCallback remarkCompletion(const QString &groupId);

// Tells the page of a request on the group that failed (tell takes the result {"code", "error": the text to show,
// "groupId"}): at once, and, when the server may have done it all the same, once more after the group was asked for
// again (with "checked"), its members and details then being what the server holds. GUI thread.
void tellFailure(const QString &groupId, const QString &action, int code, const QString &error,
                 const std::function<void(const QJsonObject &)> &tell);
// The same, told to the detail drawer (groupRequestFailed).
void tellInDrawer(const QString &groupId, const QString &action, int code, const QString &error);

} // namespace GroupServiceSupport
