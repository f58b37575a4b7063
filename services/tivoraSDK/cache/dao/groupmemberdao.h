#pragma once

#include "groupmemberentity.h"
#include "groupmembersyncrecordentity.h"
#include "tivorasdk_global.h"

#include <QList>
#include <QString>

// The GroupMember and GroupMemberSyncRecord tables of the logged-in user's contact database: one row per member
// of each group (unique per user and group), and per group the server time of its last member
// synchronisation. Members are never removed here: one who leaves or is removed is flagged (DelFlag 1), the
// live lists and counts skip flagged rows and getGroupAllMemberList returns them all, so a synchronisation can
// tell which stored members the server no longer lists.
//
// Every operation holds the contact database's mutex for its whole run, so it must not be called by code that
// holds it. The held list and entity stay valid until the next call on the same object.
class TIVORASDK_EXPORT GroupMemberDao
{
public:
    GroupMemberDao();

    // Flags one member of the group deleted; true also when no row matches.
    bool deleteGroupMember(int groupId, int userId);
    // Flags the listed members (decimal user ids) deleted. An id that is not a number fails the call before
    // anything changes; an empty list changes nothing and succeeds.
    bool deleteGroupMembers(int groupId, QList<QString> userIds);
    // Every stored member of the group, flagged ones included, by user id; emptied first.
    const QList<GroupMemberEntity> &getGroupAllMemberList(int groupId);
    // The live members of the group, by user id; emptied first.
    const QList<GroupMemberEntity> &getGroupMemberList(int groupId);
    // The listed members of the group (decimal user ids), flagged ones included, by user id. Empty when an id is
    // not a number or the list is empty.
    QList<GroupMemberEntity> getGroupMemberList(int groupId, QList<QString> userIds);
    // The member's row, flagged or not. Without one the held entity stays as it was (a fresh object's userId 0
    // means "not stored").
    const GroupMemberEntity &getGroupMember(int groupId, int userId);
    // The member's row as a new entity, or a default one.
    GroupMemberEntity getGroupMemberEntity(int groupId, int userId);
    // The number of live members of the group; 0 when it cannot be counted.
    int getGroupMemberTotal(int groupId);
    // The group's member synchronisation time, or an empty text.
    QString getUpdateLastTime(int groupId);
    // Inserts the member's row in its group, replacing that row whole (memo included); the member's rows in
    // other groups stay as they are.
    bool saveGroupMember(const GroupMemberEntity &entity);
    // Writes a page of members and then the group's sync record, in one transaction.
    bool saveGroupMemberList(const QList<GroupMemberEntity> &list, const GroupMemberSyncRecordEntity &syncRecord);
    // A member synchronisation of one group, all or nothing: flags the members no longer listed (decimal user
    // ids) deleted, writes the listed members and stamps the group's sync record. An id that is not a number
    // fails the call before anything changes.
    bool syncGroupMemberList(int groupId, QList<QString> removedUserIds, const QList<GroupMemberEntity> &list,
                             const GroupMemberSyncRecordEntity &syncRecord);

private:
    QList<GroupMemberEntity> m_groupMemberList;
    GroupMemberEntity m_groupMemberEntity;
};
