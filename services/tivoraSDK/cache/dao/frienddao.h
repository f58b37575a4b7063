#pragma once

#include "contactsyncrecordentity.h"
#include "friendentity.h"
#include "newfriendapplyentity.h"
#include "tivorasdk_global.h"

#include <QList>
#include <QString>

// The Friend and NewFriendApply tables of the logged-in user's contact database. Friend holds one row per user
// whose profile is kept: friends, former friends (DelFlag 1, never removed) and users kept for their profile
// only. NewFriendApply holds the applications other users sent, one per applicant (AuditStatus 0 pending,
// 1 accepted).
//
// Every operation holds the contact database's mutex for its whole run, so it must not be called by code that
// holds it. Results stay in the object until the next call of the same getter.
class TIVORASDK_EXPORT FriendDao
{
public:
    FriendDao();

    // The user's row, or the default entity (userId -1) when the user is not stored, the query fails or there
    // is no usable database: a miss replaces a friend read earlier through this object.
    const FriendEntity &getFriendEntityById(int userId);
    // Every row, deleted and profile-only ones included, by pinyin code; emptied first.
    const QList<FriendEntity> &getFriendList();
    // Inserts the row, replacing the user's stored row whole.
    bool saveFriend(const FriendEntity &friendEntity);
    // Writes every row and then stamps syncRecord's time on its item, in one transaction ("contactLastUpdateTime"
    // for contacts, "myBlackLastUpdateTime" for blacklisted users). An empty list only stamps the time.
    bool saveFriendList(const QList<FriendEntity> &friendList, const ContactSyncRecordEntity &syncRecord);
    // Stores the friend and marks that user's application accepted, both or neither. Without an application
    // row only the friend is stored.
    bool saveFriendAcceptedReply(const FriendEntity &friendEntity);
    // Flags the user's row deleted (DelFlag 1); the row and its RelationDelType stay.
    bool deleteFriend(int userId);
    // True when the user's stored row is flagged deleted.
    bool isDeletedFriend(int userId);

    // The applicant's application, or a default entity (applyUserId 0); touches no member.
    NewFriendApplyEntity getNewFriendApplyById(int applyUserId);
    // Every application, pending and accepted, by applicant id; emptied first.
    const QList<NewFriendApplyEntity> &getNewFriendApplyList();
    // Inserts the application, replacing the applicant's earlier one whole.
    bool saveNewFriendApply(const NewFriendApplyEntity &apply);
    // Stores the application and the applicant's friend row, both or neither.
    bool saveNewFriendApply(const NewFriendApplyEntity &apply, const FriendEntity &applicant);
    // Writes the applications one by one without a transaction: the first failure stops the call and keeps
    // those written before it. False for an empty list.
    bool saveNewFriendApplyList(const QList<NewFriendApplyEntity> &applyList);
    // Removes the applications of the applicants (decimal ids). An id that is not a number fails the call
    // before anything is removed; an empty list removes nothing and succeeds.
    bool deleteNewFriendApplyList(QList<QString> applyUserIds);

private:
    QList<FriendEntity> m_friendList;
    QList<NewFriendApplyEntity> m_newFriendApplyList;
    FriendEntity m_friendEntity;
};
