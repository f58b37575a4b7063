#pragma once

#include "contactsyncrecordentity.h"
#include "groupentity.h"
#include "groupmemberentity.h"
#include "tivorasdk_global.h"

#include <QHash>
#include <QList>
#include <QString>

// The GroupList table of the logged-in user's contact database: one row per group the user belongs or
// belonged to (DelFlag true once left), with the user's own power in it (0 member, 1 administrator, 2 owner).
// The composite operations also write the group's GroupMember rows.
//
// Every operation holds the contact database's mutex for its whole run, so it must not be called by code that
// holds it. Results stay in the object until the next call of the same getter.
class TIVORASDK_EXPORT GroupDao
{
public:
    GroupDao();

    // Stores the group and its members (each with its own groupId), all or nothing.
    bool createSaveGroup(const GroupEntity &group, const QList<GroupMemberEntity> &members);
    // Inserts the row, replacing the group's stored row whole.
    bool saveGroup(const GroupEntity &group);
    // Writes every row and then stamps contactSyncRecord's time on its item, in one transaction. An empty list
    // only stamps the time.
    bool saveGroupList(const QList<GroupEntity> &groupList, const ContactSyncRecordEntity &contactSyncRecord);
    // The group's row, or the default entity (groupId 0) when it is not stored or the query fails: a miss
    // replaces a group read earlier through this object. Without a database the member stays as it was.
    const GroupEntity &getGroupEntityById(int groupId);
    // Every row, deleted ones included, keyed by group id; emptied first.
    const QHash<int, GroupEntity> &getGroupHash();
    // Every row, deleted ones included, by group name; emptied first.
    const QList<GroupEntity> &getGroupList();
    // True when the group's stored row is flagged deleted.
    bool isDeletedGroup(int groupId);
    // Removes the group's row; its member rows stay.
    bool deleteGroup(int groupId);
    // Removes the group's row and all its member rows, both or neither.
    bool deleteGroupAndMembers(int groupId);
    // Removes the group's row and the given user's member row in it (the user has left), both or neither.
    bool deleteMyGroupInfo(int groupId, int userId);
    // Flags the group's row deleted; its member rows stay.
    bool deleteGroupForLogic(int groupId);
    // Sets the user's own power in the group and the power of the listed members (decimal user ids), together.
    // An id that is not a number fails the call before anything changes; an empty list sets only the user's
    // own power.
    bool setGroupAdmin(int groupId, int userPower, QList<QString> userIds, int memberPower);
    // Records the new owner and the user's own power on the group row and the new and the old owner's powers on
    // their member rows, all or nothing. Member rows that are not stored are left alone.
    bool transferGroupOwner(int groupId, int userPower, int newOwnerId, int newOwnerPower, int oldOwnerId,
                            int oldOwnerPower);
    // Sets the group's member count.
    bool updateGroupNumber(int groupId, int count);

private:
    QList<GroupEntity> m_groupList;
    QHash<int, GroupEntity> m_groupHash;
    GroupEntity m_groupEntity;
};
