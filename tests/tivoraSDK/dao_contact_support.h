/*
 * Builds filled-in contact records for tests and reads back what the stores have written. Where no
 * name is passed, the builders that allow it derive one from the id, so rows with different ids
 * can be told apart in a failed comparison. The two readers at the end bypass the stores and run
 * plain SQL on the shared contact database, so a fault in a store's own reading cannot hide a
 * wrong write. They need that database to be open.
 */
#pragma once

// Records for the contact stores' tests and a look at every table they write.

#include "sdk_db_fixture.h"

#include "cache/dao/blacklistentity.h"
#include "cache/dao/contactsyncrecordentity.h"
#include "cache/dao/fansattentionentity.h"
#include "cache/dao/friendentity.h"
#include "cache/dao/groupentity.h"
#include "cache/dao/groupmemberentity.h"
#include "cache/dao/newfriendapplyentity.h"

#include <QDateTime>
#include <QStringList>

namespace tivora::test {

inline FriendEntity friendOf(int userId, const QString &name = QString(), const QString &pinyin = QString(),
                             int delFlag = 0)
{
    FriendEntity f;
    f.setUserId(userId);
    f.setUserName(name.isEmpty() ? QStringLiteral("user %1").arg(userId) : name);
    // Without a pinyin code the name set just above is used, so the name has to be set first:
    // friendOf(7) carries "user 7" in both fields.
    f.setUserPinyinCode(pinyin.isEmpty() ? f.userName() : pinyin);
    f.setRelationType(0);
    f.setRelationDelType(0);
    f.setSex(1);
    f.setDelFlag(delFlag);
    return f;
}

inline NewFriendApplyEntity applyOf(int applyUserId, int auditStatus = 0)
{
    NewFriendApplyEntity a;
    a.setApplyUserId(applyUserId);
    a.setApplyUserName(QStringLiteral("applicant %1").arg(applyUserId));
    a.setAuditStatus(auditStatus);
    a.setFriendMemo(QStringLiteral("hello"));
    return a;
}

inline GroupEntity groupOf(int groupId, const QString &name = QString(), int userPower = 0)
{
    GroupEntity g;
    g.setGroupId(groupId);
    g.setGroupOwnerId(1);
    g.setGroupName(name.isEmpty() ? QStringLiteral("group %1").arg(groupId) : name);
    g.setUserPower(userPower);
    return g;
}

inline GroupMemberEntity memberOf(int groupId, int userId, int userPower = 0, const QString &memo = QString())
{
    GroupMemberEntity m;
    m.setGroupId(groupId);
    m.setUserId(userId);
    m.setUserName(QStringLiteral("member %1").arg(userId));
    m.setUserPower(userPower);
    m.setMemoInGroup(memo);
    return m;
}

inline FansAttentionEntity fanOf(int userId, const QString &name)
{
    FansAttentionEntity f;
    f.setUserId(userId);
    f.setUserName(name);
    f.setAttentionStatus(1);
    // The 250 milliseconds are there on purpose: a test compares this time with the stored one, so
    // a store that cut it to whole seconds would fail.
    f.setAttentionTime(QDateTime(QDate(2024, 3, 5), QTime(10, 0, 1, 250)));
    return f;
}

inline BlacklistEntity blockedOf(int userId, const QString &name)
{
    BlacklistEntity b;
    b.setUserId(userId);
    b.setUserName(name);
    b.setUserPhoto(QStringLiteral("photo/%1").arg(userId));
    return b;
}

inline ContactSyncRecordEntity stampOf(const QString &itemName, const QString &time)
{
    ContactSyncRecordEntity record;
    record.setItemName(itemName);
    record.setSyncDateTime(time);
    return record;
}

// The time stored for a contact synchronisation item.
inline QString stampedTime(const QString &itemName)
{
    const QStringList rows = rowsOf(TivoraContactDatabase::instance(),
                                    "SELECT SyncDateTime FROM ContactSyncRecord WHERE ItemName = '" + itemName + "'");
    // The marker keeps a missing row apart from a row whose time is empty.
    return rows.isEmpty() ? QStringLiteral("<no row>") : rows.first();
}

// Every row of every table the contact stores write, so a test can tell that a call changed nothing.
inline QStringList contactSnapshot()
{
    QStringList rows;
    // A table left out of this list can change without a test noticing, so add any further table
    // the contact stores write.
    for (const char *table : {"Friend", "NewFriendApply", "FansAttention", "GroupList", "GroupMember",
                              "GroupMemberSyncRecord", "Blacklist", "ContactSyncRecord"}) {
        rows << QStringLiteral("-- %1").arg(QLatin1String(table));
        // Sorting by the first two columns keeps the order independent of how rows were inserted,
        // and it requires each table to have at least two columns.
        rows << rowsOf(TivoraContactDatabase::instance(),
                       QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(QLatin1String(table)));
    }
    return rows;
}

} // namespace tivora::test
