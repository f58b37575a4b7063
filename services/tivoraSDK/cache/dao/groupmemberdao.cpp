/*
 * Reads and maintains the members of each group, together with a record of when the group was last
 * synchronised. Selects share one statement builder and one row decoder, and come ordered by user
 * id. Members are taken out by setting a flag on their row, never by deleting it, so a reader has
 * to decide whether flagged rows count. Some getters return references to members of the object,
 * others return independent copies. Lists of user ids are converted to numbers before the database
 * is touched.
 */
#include "groupmemberdao.h"

#include "cache/cachetables.h"
#include "cache/tivoracontactdatabase.h"
#include "daoutil.h"
#include "rowcodec.h"

#include <QDebug>

#include <algorithm>

using tivoraSDK::daoutil::DatabaseLock;
namespace daoutil = tivoraSDK::daoutil;
namespace rowcodec = tivoraSDK::rowcodec;
using M = GroupMemberTable;
using S = GroupMemberSyncRecordTable;

namespace {

// "SELECT <member columns> FROM GroupMember WHERE <condition> order by UserId".
QString selectMembers(const QString &condition)
{
    // The condition becomes part of the SQL text, so it may hold only column names, fixed literals
    // and placeholders; values from callers are to be bound. Multi-argument arg() substitutes in
    // one pass and does not rescan the inserted condition.
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 order by %4")
        .arg(rowcodec::groupMemberColumns(), M::TableName, condition, M::ColumnUserId);
}

// Appends the members the statement selects; a failure is reported under the function's name and appends
// nothing.
void readMembers(const char *function, const QString &sql, const QVariantList &values, QList<GroupMemberEntity> &list)
{
    TVSDK_DAO_READ(TivoraContactDatabase::instance(), function, &daoutil::reportError,
                   "GroupMemberDao::getGroupMemberList error", sql, values, [&list](const QSqlQuery &query) {
                       // A fresh entity per row keeps values of the previous row from carrying
                       // over.
                       GroupMemberEntity member;
                       rowcodec::readGroupMember(query, member);
                       list.append(member);
                   });
}

// The member's row into member; false when there is none or it cannot be read.
bool readMember(const char *function, const char *head, int groupId, int userId, GroupMemberEntity &member)
{
    // Set only by the row callback, which lets callers tell a stored member from a missing one
    // without inspecting the entity. On a miss the entity passed in is left as it was.
    bool found = false;
    TVSDK_DAO_READ(TivoraContactDatabase::instance(), function, &daoutil::reportError, head,
                   selectMembers(QStringLiteral("%1 = ? and %2 = ?").arg(M::ColumnGroupId, M::ColumnUserId)),
                   QVariantList({groupId, userId}), [&](const QSqlQuery &query) {
                       rowcodec::readGroupMember(query, member);
                       found = true;
                   });
    return found;
}

// Marks the listed members of a group removed: the group id, then n user ids.
QString markRemoved(int n)
{
    // n must match the number of ids bound after the group id, so callers pass this function
    // itself and let the list helper supply the count.
    return QStringLiteral("UPDATE %1 SET %2 = 1 WHERE %3 = ? and %4 in(  %5 )")
        .arg(M::TableName, M::ColumnDelFlag, M::ColumnGroupId, M::ColumnUserId, daoutil::placeholders(n));
}

// The group's sync record, replaced whole.
QString syncRecordInsert()
{
    return QStringLiteral("INSERT OR REPLACE INTO %1 (%2,%3) VALUES (?,?)")
        .arg(S::TableName, S::ColumnGroupId, S::ColumnSyncDateTime);
}

} // namespace

GroupMemberDao::GroupMemberDao() = default;

bool GroupMemberDao::deleteGroupMember(int groupId, int userId)
{
    // Naming a user who has no row in the group changes nothing and is no SQL error. The values
    // stand in QVariantList({...}) because the preprocessor splits macro arguments at commas
    // inside braces but not inside parentheses.
    return TVSDK_DAO_WRITE(TivoraContactDatabase::instance(), "GroupMemberDao::deleteGroupMember",
                           "GroupMemberDao::deleteGroupMember error",
                           QStringLiteral("UPDATE %1 SET %2 = 1 WHERE %3 = ? and %4 = ?")
                               .arg(M::TableName, M::ColumnDelFlag, M::ColumnGroupId, M::ColumnUserId),
                           QVariantList({groupId, userId}));
}

bool GroupMemberDao::deleteGroupMembers(int groupId, QList<QString> userIds)
{
    const char *function = "GroupMemberDao::deleteGroupMembers";
    QVariantList values;
    // One id that does not convert fails the whole call, before any member is marked.
    if (!daoutil::idValues(userIds, values, function))
        return false;
    qDebug() << "GroupMemberDao::deleteGroupMembers members:" << values.size();
    return TVSDK_DAO_WRITE_ALL(
        TivoraContactDatabase::instance(), function,
        {daoutil::listStep("GroupMemberDao::deleteGroupMember error", &markRemoved, {groupId}, values)});
}

// Includes members flagged as removed. It shares m_groupMemberList with getGroupMemberList(int),
// so calling either one replaces the result of the other, even through a reference already handed
// out.
const QList<GroupMemberEntity> &GroupMemberDao::getGroupAllMemberList(int groupId)
{
    m_groupMemberList.clear();
    readMembers("GroupMemberDao::getGroupAllMemberList", selectMembers(M::ColumnGroupId + QStringLiteral(" = ?")),
                {groupId}, m_groupMemberList);
    return m_groupMemberList;
}

// Leaves out flagged members by testing for DelFlag = 0; in SQL a row whose flag is NULL fails
// that test as well.
const QList<GroupMemberEntity> &GroupMemberDao::getGroupMemberList(int groupId)
{
    m_groupMemberList.clear();
    readMembers("GroupMemberDao::getGroupMemberList",
                selectMembers(QStringLiteral("%1 = ? AND %2 = 0").arg(M::ColumnGroupId, M::ColumnDelFlag)), {groupId},
                m_groupMemberList);
    return m_groupMemberList;
}

// Returns its own list and leaves m_groupMemberList alone. Flagged members are included, as the
// condition does not test the flag, and ids without a row are simply absent, so the result can be
// shorter than the list of ids.
QList<GroupMemberEntity> GroupMemberDao::getGroupMemberList(int groupId, QList<QString> userIds)
{
    qDebug() << "GroupMemberDao::getGroupMemberList for userIds";
    QList<GroupMemberEntity> members;
    QVariantList values;
    if (!daoutil::idValues(userIds, values, "GroupMemberDao::getGroupMemberList"))
        return members;
    // Declared before the query so that it is destroyed after it: the handle stays locked for as
    // long as the query uses it.
    DatabaseLock lock(TivoraContactDatabase::instance());
    if (!lock.open())
        return members;
    QSqlQuery query(lock.handle());
    query.setForwardOnly(true);
    // Takes the number of ids because a long list may be run in slices, each needing its own count
    // of placeholders.
    const auto sql = [](int n) {
        return selectMembers(
            QStringLiteral("%1 = ? and %2 in (%3)").arg(M::ColumnGroupId, M::ColumnUserId, daoutil::placeholders(n)));
    };
    // Rows of all slices collect in one list. Slices yielding users 3, 9 and then 5, 7 leave it as
    // 3, 9, 5, 7, which is why it is sorted again below.
    const bool read = daoutil::runWithList(query, sql, {groupId}, values, {}, [&members](const QSqlQuery &row) {
        GroupMemberEntity member;
        rowcodec::readGroupMember(row, member);
        members.append(member);
    });
    if (!read) {
        TVSDK_DAO_REPORT("GroupMemberDao::getGroupMemberList", "GroupMemberDao::getGroupMemberList error",
                         query.lastError());
        // Drops rows read before the failure, so a partial list is not taken for the full answer.
        // The caller sees the same empty list as when nobody matched.
        return {};
    }
    // Each slice comes ordered by user id; so does the whole.
    std::stable_sort(members.begin(), members.end(),
                     [](const GroupMemberEntity &a, const GroupMemberEntity &b) { return a.userId() < b.userId(); });
    return members;
}

const GroupMemberEntity &GroupMemberDao::getGroupMember(int groupId, int userId)
{
    GroupMemberEntity found;
    // The member is replaced only on a hit. If user 20 was found earlier and user 99 has no row,
    // the call for 99 returns user 20 again, so compare the ids or use getGroupMemberEntity, which
    // returns a default entity on a miss.
    if (readMember("GroupMemberDao::getGroupMember", "GroupMemberDao::getGroupMember error", groupId, userId, found))
        m_groupMemberEntity = found;
    return m_groupMemberEntity;
}

GroupMemberEntity GroupMemberDao::getGroupMemberEntity(int groupId, int userId)
{
    GroupMemberEntity found;
    if (!readMember("GroupMemberDao::getGroupMemberEntity", "GroupMemberDao::getGroupMemberEntity error", groupId,
                    userId, found))
        return GroupMemberEntity();
    return found;
}

int GroupMemberDao::getGroupMemberTotal(int groupId)
{
    // Applies the same flag test as getGroupMemberList(int), so the two agree; change them
    // together.
    return TVSDK_DAO_COUNT(TivoraContactDatabase::instance(), "GroupMemberDao::getGroupMemberTotal",
                           "GroupMemberDao::getGroupMemberTotal error",
                           QStringLiteral("SELECT count(*) as total FROM %1 WHERE %2 = ? and %3 = 0 ")
                               .arg(M::TableName, M::ColumnGroupId, M::ColumnDelFlag),
                           QVariantList{groupId});
}

QString GroupMemberDao::getUpdateLastTime(int groupId)
{
    // Stays empty when the group has no sync record, which a caller can read as "never
    // synchronised".
    QString time;
    TVSDK_DAO_READ(
        TivoraContactDatabase::instance(), "GroupMemberDao::getUpdateLastTime", &daoutil::reportError,
        "GroupMemberDao::getUpdateLastTime error",
        QStringLiteral("SELECT %1,%2 FROM %3 WHERE %1 = ? ").arg(S::ColumnGroupId, S::ColumnSyncDateTime, S::TableName),
        QVariantList{groupId},
        [&time](const QSqlQuery &query) { time = query.value(S::ColumnSyncDateTime).toString(); });
    return time;
}

bool GroupMemberDao::saveGroupMember(const GroupMemberEntity &entity)
{
    qDebug() << "GroupMemberDao::saveGroupMember groupMemberEntity.userId:" << entity.userId();
    // Replaces the stored row whole, so the entity has to be complete and not just hold the
    // changed fields.
    return TVSDK_DAO_WRITE(TivoraContactDatabase::instance(), "GroupMemberDao::saveGroupMember",
                           "GroupMemberDao::saveGroupMember error", rowcodec::groupMemberInsert(),
                           rowcodec::groupMemberValues(entity));
}

bool GroupMemberDao::saveGroupMemberList(const QList<GroupMemberEntity> &list,
                                         const GroupMemberSyncRecordEntity &syncRecord)
{
    // Held until the return because the list write gets only the handle. If the database does not
    // open, neither members nor sync time are written.
    DatabaseLock lock(TivoraContactDatabase::instance());
    if (!lock.open())
        return false;
    // The sync record travels with the members in the same call instead of being saved separately.
    // The outer parentheses around the Step are needed to keep the commas in its braces from
    // splitting the macro's arguments.
    return TVSDK_DAO_WRITE_LIST(lock.handle(), "GroupMemberDao::saveGroupMemberList", &daoutil::reportError,
                                "GroupMemberDao::saveGroupMemberList error 1", rowcodec::groupMemberInsert(), list,
                                rowcodec::groupMemberValues,
                                (daoutil::Step{"GroupMemberDao::saveGroupMemberList error 2",
                                               syncRecordInsert(),
                                               {syncRecord.groupId(), daoutil::text(syncRecord.syncDateTime())}}));
}

bool GroupMemberDao::syncGroupMemberList(int groupId, QList<QString> removedUserIds,
                                         const QList<GroupMemberEntity> &list,
                                         const GroupMemberSyncRecordEntity &syncRecord)
{
    const char *function = "GroupMemberDao::syncGroupMemberList";
    QVariantList removed;
    // Checked ahead of everything else: a bad id among the removed users also keeps the new
    // members and the sync time from being written.
    if (!daoutil::idValues(removedUserIds, removed, function))
        return false;
    // Removals must come before the inserts. With removed ids 5 and 8 and a list that holds user
    // 8, both rows are flagged first and the insert then replaces row 8, so 5 ends up removed and
    // 8 as the list gives it; the reverse order would flag 8 again.
    QList<daoutil::Step> steps{
        daoutil::listStep("GroupMemberDao::syncGroupMemberList error 1", &markRemoved, {groupId}, removed)};
    const QString insert = rowcodec::groupMemberInsert();
    for (const GroupMemberEntity &member : list)
        steps.append({"GroupMemberDao::syncGroupMemberList error 2", insert, rowcodec::groupMemberValues(member)});
    // Placed last, after the changes it vouches for. The group id comes from syncRecord, not from
    // the groupId parameter, so the caller must pass matching ones.
    steps.append({"GroupMemberDao::syncGroupMemberList error 3",
                  syncRecordInsert(),
                  {syncRecord.groupId(), daoutil::text(syncRecord.syncDateTime())}});
    return TVSDK_DAO_WRITE_ALL(TivoraContactDatabase::instance(), function, steps);
}
