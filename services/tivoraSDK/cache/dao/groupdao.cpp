/*
 * Turns group operations into SQL with bound values and runs them against the shared contact
 * database. Rows pass through a common set of helpers: one column list serves both inserts and
 * selects, one function turns an entity into bound values and another turns a row back into an
 * entity. Operations that touch more than one row hand an ordered list of steps to a single write
 * call, while simple ones issue one statement. Lookups and listings fill members of the object and
 * return references to them, so a later call of the same getter changes what the caller holds.
 * Removal exists in two forms, a real DELETE and a flag on the row.
 */
#include "groupdao.h"

#include "cache/cachetables.h"
#include "cache/tivoracontactdatabase.h"
#include "daoutil.h"
#include "rowcodec.h"

#include <QDebug>

using tivoraSDK::daoutil::DatabaseLock;
namespace daoutil = tivoraSDK::daoutil;
namespace rowcodec = tivoraSDK::rowcodec;
using daoutil::text;
using G = GroupTable;
using M = GroupMemberTable;

namespace {

// The order here fixes the order of groupValues, because the insert binds by position. A new
// column must be added in both places and the placeholder count in groupInsert raised; readGroup
// fetches by name, so its order is free.
QString groupColumns()
{
    return daoutil::columns({G::ColumnGroupId, G::ColumnGroupOwnerId, G::ColumnGroupName, G::ColumnGroupPhoto,
                             G::ColumnGroupIntroduction, G::ColumnGroupLabel, G::ColumnGroupNumMember,
                             G::ColumnGroupFrozenStatus, G::ColumnGroupUnfrozenTime, G::ColumnGroupSecurityKey,
                             G::ColumnGroupCreateTime, G::ColumnJoinAuthType, G::ColumnIsDismiss, G::ColumnUserPower,
                             G::ColumnDelFlag});
}

QString groupInsert()
{
    // The 15 must equal the number of names in groupColumns and of values in groupValues, or the
    // statement cannot be prepared or bound. REPLACE drops the conflicting row and inserts a new
    // one, so nothing of the old row is merged in.
    return QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
        .arg(G::TableName, groupColumns(), daoutil::placeholders(15));
}

// Position decides which column gets which value: the first goes to GroupId, the fifteenth to
// DelFlag. Swapping two entries of similar type would raise no error and would store them in each
// other's column.
QVariantList groupValues(const GroupEntity &g)
{
    return {g.groupId(),
            g.groupOwnerId(),
            text(g.groupName()),
            text(g.groupPhoto()),
            text(g.groupIntroduction()),
            text(g.groupLabel()),
            g.groupNumMember(),
            g.groupFrozenStatus(),
            g.groupUnfrozenTime(),
            text(g.groupSecurityKey()),
            g.groupCreateTime(),
            g.joinAuthType(),
            g.isDismiss(),
            g.userPower(),
            g.delFlag()};
}

// Converts the row the query stands on. A NULL column becomes the empty value of its type: 0, an
// empty string, an invalid date or false.
GroupEntity readGroup(const QSqlQuery &query)
{
    GroupEntity g;
    g.setGroupId(query.value(G::ColumnGroupId).toInt());
    g.setGroupOwnerId(query.value(G::ColumnGroupOwnerId).toInt());
    g.setGroupName(query.value(G::ColumnGroupName).toString());
    g.setGroupPhoto(query.value(G::ColumnGroupPhoto).toString());
    g.setGroupIntroduction(query.value(G::ColumnGroupIntroduction).toString());
    g.setGroupLabel(query.value(G::ColumnGroupLabel).toString());
    g.setGroupNumMember(query.value(G::ColumnGroupNumMember).toInt());
    g.setGroupFrozenStatus(query.value(G::ColumnGroupFrozenStatus).toInt());
    // The setter carries a doubled word in its name; it fills the same field that
    // groupUnfrozenTime() returns.
    g.setGroupGroupUnfrozenTime(query.value(G::ColumnGroupUnfrozenTime).toDateTime());
    g.setGroupSecurityKey(query.value(G::ColumnGroupSecurityKey).toString());
    g.setGroupCreateTime(query.value(G::ColumnGroupCreateTime).toDateTime());
    g.setJoinAuthType(query.value(G::ColumnJoinAuthType).toInt());
    g.setIsDismiss(query.value(G::ColumnIsDismiss).toBool());
    g.setUserPower(query.value(G::ColumnUserPower).toInt());
    g.setDelFlag(query.value(G::ColumnDelFlag).toBool());
    return g;
}

// Has no condition on the delete flag, so callers get flagged groups too and must test delFlag()
// themselves. The ordering matters to getGroupList only, as a hash keeps none.
QString selectAllGroups()
{
    return QStringLiteral("SELECT %1 FROM %2 order by %3").arg(groupColumns(), G::TableName, G::ColumnGroupName);
}

} // namespace

GroupDao::GroupDao() = default;

bool GroupDao::createSaveGroup(const GroupEntity &group, const QList<GroupMemberEntity> &members)
{
    QList<daoutil::Step> steps;
    // One step for the group plus one per member: 3 members give 4 steps.
    steps.reserve(members.size() + 1);
    // The group goes first. The numbered error texts tell which statement failed: error1 is the
    // group row, error2 a member row.
    steps.append({"GroupDao::createSaveGroup error1", groupInsert(), groupValues(group)});
    // The text is the same for each member, so it is built once and only the bound values differ.
    const QString sql = rowcodec::groupMemberInsert();
    for (const GroupMemberEntity &member : members)
        steps.append({"GroupDao::createSaveGroup error2", sql, rowcodec::groupMemberValues(member)});
    return TVSDK_DAO_WRITE_ALL(TivoraContactDatabase::instance(), "GroupDao::createSaveGroup", steps);
}

// The stored flag and power are overwritten as well: saving an entity whose delFlag was left at
// its default false turns a group flagged deleted into a live one. Fill the whole entity before
// saving.
bool GroupDao::saveGroup(const GroupEntity &group)
{
    return TVSDK_DAO_WRITE(TivoraContactDatabase::instance(), "GroupDao::saveGroup", "GroupDao::saveGroup error",
                           groupInsert(), groupValues(group));
}

bool GroupDao::saveGroupList(const QList<GroupEntity> &groupList, const ContactSyncRecordEntity &contactSyncRecord)
{
    qDebug() << "GroupDao::saveGroupList groupList.count():" << groupList.count();
    // The list write below works on a bare handle, so the lock is taken here and must stay in
    // scope until that call has returned. When the database cannot be opened, nothing is written.
    DatabaseLock lock(TivoraContactDatabase::instance());
    if (!lock.open())
        return false;
    return TVSDK_DAO_WRITE_LIST(lock.handle(), "GroupDao::saveGroupList", &daoutil::reportError,
                                "GroupDao::saveGroupList error", groupInsert(), groupList, groupValues,
                                daoutil::syncStamp("GroupDao::saveGroupList error2", contactSyncRecord));
}

const GroupEntity &GroupDao::getGroupEntityById(int groupId)
{
    DatabaseLock lock(TivoraContactDatabase::instance());
    // Tested apart from open(): with no database the earlier result is kept, while a database that
    // does not open leads on to the default entity below.
    if (!lock.database()) {
        qWarning() << "GroupDao::getGroupEntityById _db is null";
        return m_groupEntity;
    }
    // Starts as a default entity and is filled only when a row arrives. Assigning it outside the
    // if makes a miss clear the previous result: after a hit on group 7, asking for an absent
    // group 9 returns groupId 0, not group 7.
    GroupEntity found;
    if (lock.open())
        TVSDK_DAO_READ(
            lock, "GroupDao::getGroupEntityById", &daoutil::reportError, "GroupDao::getGroupEntityById error",
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ").arg(groupColumns(), G::TableName, G::ColumnGroupId),
            QVariantList{groupId}, [&found](const QSqlQuery &query) { found = readGroup(query); });
    m_groupEntity = found;
    return m_groupEntity;
}

const QHash<int, GroupEntity> &GroupDao::getGroupHash()
{
    // Emptied before the read, so groups from an earlier call never mix with the new ones;
    // references into the old content become invalid.
    m_groupHash.clear();
    qDebug() << "GroupDao::getGroupHash";
    TVSDK_DAO_READ(TivoraContactDatabase::instance(), "GroupDao::getGroupHash", &daoutil::reportError,
                   "GroupDao::getGroupHash error", selectAllGroups(), QVariantList(), [this](const QSqlQuery &query) {
                       GroupEntity group = readGroup(query);
                       // groupId() returns a reference into group, so the id is copied before
                       // group is given away on the next line.
                       const int id = group.groupId();
                       m_groupHash.insert(id, std::move(group));
                   });
    return m_groupHash;
}

const QList<GroupEntity> &GroupDao::getGroupList()
{
    // The same list object is refilled on each call; a caller that needs the old result must have
    // copied it.
    m_groupList.clear();
    qDebug() << "GroupDao::getGroupList";
    TVSDK_DAO_READ(TivoraContactDatabase::instance(), "GroupDao::getGroupList", &daoutil::reportError,
                   "GroupDao::getGroupList error", selectAllGroups(), QVariantList(),
                   [this](const QSqlQuery &query) { m_groupList.append(readGroup(query)); });
    return m_groupList;
}

bool GroupDao::isDeletedGroup(int groupId)
{
    // A group that is not stored counts 0, just like a stored one that is not flagged, so false
    // does not prove that the group exists.
    return TVSDK_DAO_COUNT(TivoraContactDatabase::instance(), "GroupDao::isDeletedGroup",
                           "GroupDao::isDeletedGroup error",
                           QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = 1 and %3 = ?")
                               .arg(G::TableName, G::ColumnDelFlag, G::ColumnGroupId),
                           QVariantList{groupId}) >= 1;
}

// Really removes the row, after which isDeletedGroup no longer reports the group as deleted; use
// deleteGroupForLogic to keep that knowledge. An id without a row is no SQL error.
bool GroupDao::deleteGroup(int groupId)
{
    qDebug() << "GroupDao::deleteGroup groupId:" << groupId;
    return TVSDK_DAO_WRITE(TivoraContactDatabase::instance(), "GroupDao::deleteGroup", "GroupDao::deleteGroup error",
                           QStringLiteral("DELETE FROM %1 WHERE %2 = ? ").arg(G::TableName, G::ColumnGroupId),
                           QVariantList{groupId});
}

bool GroupDao::deleteGroupAndMembers(int groupId)
{
    qDebug() << "GroupDao::deleteGroupAndMembers groupId:" << groupId;
    // Both statements bind the same id, but each against the GroupId column of its own table.
    return TVSDK_DAO_WRITE_ALL(TivoraContactDatabase::instance(), "GroupDao::deleteGroupAndMembers",
                               {{"GroupDao::deleteGroupAndMembers error1",
                                 QStringLiteral("DELETE FROM %1 WHERE %2 = ? ").arg(G::TableName, G::ColumnGroupId),
                                 {groupId}},
                                {"GroupDao::deleteGroupAndMembers error2",
                                 QStringLiteral("DELETE FROM %1 WHERE %2 = ? ").arg(M::TableName, M::ColumnGroupId),
                                 {groupId}}});
}

bool GroupDao::deleteMyGroupInfo(int groupId, int userId)
{
    qDebug() << "GroupDao::deleteMyGroupInfo groupId:" << groupId;
    // The second statement is narrowed by user id, so the rows of the other members stay in the
    // member table without a group row.
    return TVSDK_DAO_WRITE_ALL(TivoraContactDatabase::instance(), "GroupDao::deleteMyGroupInfo",
                               {{"GroupDao::deleteMyGroupInfo error1",
                                 QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(G::TableName, G::ColumnGroupId),
                                 {groupId}},
                                {"GroupDao::deleteMyGroupInfo error2",
                                 QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND %3 = ? ")
                                     .arg(M::TableName, M::ColumnGroupId, M::ColumnUserId),
                                 {groupId, userId}}});
}

// The row stays readable through the getters with its flag set, and isDeletedGroup turns true. A
// group that is not stored gets no row, since an UPDATE only changes existing ones.
bool GroupDao::deleteGroupForLogic(int groupId)
{
    qDebug() << "GroupDao::deleteGroupForLogic groupId:" << groupId;
    return TVSDK_DAO_WRITE(
        TivoraContactDatabase::instance(), "GroupDao::deleteGroupForLogic", "GroupDao::deleteGroupForLogic error",
        QStringLiteral("UPDATE %1 SET %2 = 1 WHERE %3 = ? ").arg(G::TableName, G::ColumnDelFlag, G::ColumnGroupId),
        QVariantList{groupId});
}

bool GroupDao::setGroupAdmin(int groupId, int userPower, QList<QString> userIds, int memberPower)
{
    const char *function = "GroupDao::setGroupAdmin";
    QVariantList memberValues;
    // Converted before any step is built, so a bad id such as "12x" ends the call with both tables
    // untouched.
    if (!daoutil::idValues(userIds, memberValues, function))
        return false;
    // Builds the statement for n ids, as the number of placeholders depends on the list. Its fixed
    // values come first, power and then group id, followed by the ids; the value list given to
    // listStep has to keep that order.
    const auto members = [](int n) {
        return QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ? AND %4 in (%5) ")
            .arg(M::TableName, M::ColumnUserPower, M::ColumnGroupId, M::ColumnUserId, daoutil::placeholders(n));
    };
    return TVSDK_DAO_WRITE_ALL(
        TivoraContactDatabase::instance(), function,
        {{"GroupDao::setGroupAdmin error1",
          QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ? ").arg(G::TableName, G::ColumnUserPower, G::ColumnGroupId),
          {userPower, groupId}},
         daoutil::listStep("GroupDao::setGroupAdmin error2", members, {memberPower, groupId}, memberValues)});
}

bool GroupDao::transferGroupOwner(int groupId, int userPower, int newOwnerId, int newOwnerPower, int oldOwnerId,
                                  int oldOwnerPower)
{
    // Binds power, user id, group id, with the user ahead of the group, unlike the other member
    // statements here. Both ids are ints, so swapped values would go unnoticed and match the wrong
    // rows.
    const QString memberPower = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ? AND %4 = ? ")
                                    .arg(M::TableName, M::ColumnUserPower, M::ColumnUserId, M::ColumnGroupId);
    // Example: group 7 passes from user 10, who is logged in, to user 20 with the call (7, 0, 20,
    // 2, 10, 0). The group row gets owner 20 and own power 0, member 20 gets power 2 and member 10
    // gets power 0.
    return TVSDK_DAO_WRITE_ALL(
        TivoraContactDatabase::instance(), "GroupDao::transferGroupOwner",
        {{"GroupDao::transferGroupOwner error1",
          QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ? WHERE %4 = ? ")
              .arg(G::TableName, G::ColumnGroupOwnerId, G::ColumnUserPower, G::ColumnGroupId),
          {newOwnerId, userPower, groupId}},
         {"GroupDao::transferGroupOwner error2", memberPower, {newOwnerPower, newOwnerId, groupId}},
         {"GroupDao::transferGroupOwner error3", memberPower, {oldOwnerPower, oldOwnerId, groupId}}});
}

bool GroupDao::updateGroupNumber(int groupId, int count)
{
    // Stores count as given and does not derive it from the member rows: with 12 stored, passing 1
    // leaves 1, not 13. Callers that add or remove members have to pass the new total.
    return TVSDK_DAO_WRITE_ALL(TivoraContactDatabase::instance(), "GroupDao::updateGroupNumber",
                               {{"GroupDao::updateGroupNumber error2",
                                 QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ? ")
                                     .arg(G::TableName, G::ColumnGroupNumMember, G::ColumnGroupId),
                                 {count, groupId}}});
}
