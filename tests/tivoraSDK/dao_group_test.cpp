// The group store and the group member store.
#include "dao_contact_support.h"

#include "cache/dao/daoutil.h"
#include "cache/dao/groupdao.h"
#include "cache/dao/groupmemberdao.h"

#include <algorithm>

using namespace tivora::test;

namespace {

// The quote and the "%1" in the name test that text is stored as it stands. The times end in 11
// and 1 milliseconds, so a format that dropped the leading zeros would read back a different time.
GroupEntity everyGroupField(int groupId)
{
    GroupEntity g;
    g.setGroupId(groupId);
    g.setGroupOwnerId(20002);
    g.setGroupName("Team 'A' %1");
    g.setGroupPhoto("photo");
    g.setGroupIntroduction("intro");
    g.setGroupLabel("label");
    g.setGroupNumMember(12);
    g.setGroupFrozenStatus(1);
    g.setGroupGroupUnfrozenTime(QDateTime(QDate(2024, 6, 7), QTime(8, 9, 10, 11)));
    g.setGroupSecurityKey("key");
    g.setGroupCreateTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0, 0, 1)));
    g.setJoinAuthType(2);
    g.setIsDismiss(true);
    g.setUserPower(2);
    g.setDelFlag(false);
    return g;
}

// The flags are written as numbers, so a bool shows as "1" or "0". As with friends, a field
// missing from this list is not covered by any round trip.
QStringList fieldsOf(const GroupEntity &g)
{
    return {QString::number(g.groupId()),
            QString::number(g.groupOwnerId()),
            g.groupName(),
            g.groupPhoto(),
            g.groupIntroduction(),
            g.groupLabel(),
            QString::number(g.groupNumMember()),
            QString::number(g.groupFrozenStatus()),
            g.groupUnfrozenTime().toString(Qt::ISODateWithMs),
            g.groupSecurityKey(),
            g.groupCreateTime().toString(Qt::ISODateWithMs),
            QString::number(g.joinAuthType()),
            QString::number(g.isDismiss()),
            QString::number(g.userPower()),
            QString::number(g.delFlag())};
}

// Builds on memberOf, which is given the group, the user, power 1 and the memo, and then sets
// further fields to values that are easy to tell apart in a failure message.
GroupMemberEntity everyMemberField(int groupId, int userId)
{
    GroupMemberEntity m = memberOf(groupId, userId, 1, "memo");
    m.setUserPhoto("photo");
    m.setAuditUserId(5);
    m.setRecommendByUser(6);
    m.setCreateTime(QDateTime(QDate(2021, 2, 3), QTime(4, 5, 6, 789)));
    m.setSex(1);
    m.setProvince("province");
    m.setCity("city");
    m.setMobile("mobile");
    m.setUserSign("sign");
    m.setBirthday(QDateTime(QDate(1999, 9, 9), QTime(9, 9)));
    m.setFavorite("favorite");
    m.setDelFlag(0);
    m.setUserSource(3);
    m.setSourceGroup(44);
    return m;
}

// The group id is part of the list, because a member is identified by group and user together and
// a row read from the wrong group must not pass as equal.
QStringList fieldsOf(const GroupMemberEntity &m)
{
    return {QString::number(m.userId()),
            m.userName(),
            m.userPhoto(),
            QString::number(m.groupId()),
            QString::number(m.auditUserId()),
            QString::number(m.recommendByUser()),
            m.memoInGroup(),
            QString::number(m.userPower()),
            m.createTime().toString(Qt::ISODateWithMs),
            QString::number(m.sex()),
            m.province(),
            m.city(),
            m.mobile(),
            m.userSign(),
            m.birthday().toString(Qt::ISODateWithMs),
            m.favorite(),
            QString::number(m.delFlag()),
            QString::number(m.userSource()),
            QString::number(m.sourceGroup())};
}

QList<int> idsOf(const QList<GroupEntity> &list)
{
    QList<int> ids;
    for (const GroupEntity &g : list)
        ids << g.groupId();
    return ids;
}

QList<int> idsOf(const QList<GroupMemberEntity> &list)
{
    QList<int> ids;
    for (const GroupMemberEntity &m : list)
        ids << m.userId();
    return ids;
}

// "group|user|power" of every member row.
QStringList memberPowers()
{
    // Sorted by group and user, so the expected lists do not depend on the order in which the rows
    // were written.
    return rowsOf(TivoraContactDatabase::instance(),
                  "SELECT GroupId, UserId, UserPower FROM GroupMember ORDER BY GroupId, UserId");
}

// Gives "owner|own power" for a stored group. A missing row gets a text of its own, so a deleted
// group cannot be mistaken for one with empty or zero values.
QString groupRow(int groupId)
{
    const QStringList rows =
        rowsOf(TivoraContactDatabase::instance(),
               QStringLiteral("SELECT GroupOwnerId, UserPower FROM GroupList WHERE GroupId = %1").arg(groupId));
    return rows.isEmpty() ? QStringLiteral("<no row>") : rows.first();
}

// Member lists are stamped per group, so the key is a group id where the contact stores use an
// item name. The time is free text here as well.
GroupMemberSyncRecordEntity memberStamp(int groupId, const QString &time)
{
    GroupMemberSyncRecordEntity record;
    record.setGroupId(groupId);
    record.setSyncDateTime(time);
    return record;
}

using GroupDaoTest = SdkDatabaseTest;

TEST_F(GroupDaoTest, AGroupRoundTripsWithEveryFieldAndASecondSaveReplacesTheRow)
{
    GroupDao dao;
    ASSERT_TRUE(dao.saveGroup(everyGroupField(12)));
    EXPECT_EQ(fieldsOf(everyGroupField(12)), fieldsOf(GroupDao().getGroupEntityById(12)));

    // The third argument is the user's own power in the group. It goes from 2 to 0 and the flag
    // from false to true, so both must be replaced along with the name.
    GroupEntity left = groupOf(12, "renamed", 0);
    left.setDelFlag(true);
    ASSERT_TRUE(dao.saveGroup(left));
    EXPECT_EQ(fieldsOf(left), fieldsOf(GroupDao().getGroupEntityById(12))) << "power and flag included";
    EXPECT_EQ(1, countRows(contacts(), "GroupList"));

    // Written by SQL because the entity holds the flag as a bool and could not carry a 5.
    ASSERT_TRUE(execOn(contacts(), "UPDATE GroupList SET DelFlag = 5"));
    EXPECT_TRUE(GroupDao().getGroupEntityById(12).delFlag()) << "any stored non-zero flag is a deleted group";
}

TEST_F(GroupDaoTest, ALookupThatFindsNothingResetsTheEntity)
{
    ASSERT_TRUE(GroupDao().saveGroup(everyGroupField(12)));
    // One object makes both lookups: it has to hold group 12 before the miss on 13 can show that
    // the entity is reset.
    GroupDao dao;
    EXPECT_EQ(12, dao.getGroupEntityById(12).groupId());
    EXPECT_EQ(fieldsOf(GroupEntity()), fieldsOf(dao.getGroupEntityById(13)));
}

TEST_F(GroupDaoTest, TheWholeTableReadsHoldDeletedGroupsAndAreReadAfresh)
{
    GroupDao dao;
    ASSERT_TRUE(dao.saveGroup(groupOf(1, "c")));
    GroupEntity deleted = groupOf(2, "a");
    deleted.setDelFlag(true);
    ASSERT_TRUE(dao.saveGroup(deleted));
    ASSERT_TRUE(dao.saveGroup(groupOf(3, "b")));
    // Sorted by the names "a", "b" and "c", which puts the groups in the order 2, 3, 1. Group 2 is
    // flagged as deleted and is still listed.
    EXPECT_EQ(QList<int>({2, 3, 1}), idsOf(dao.getGroupList()));
    EXPECT_EQ(3, dao.getGroupHash().size());
    EXPECT_TRUE(dao.getGroupHash().value(2).delFlag());

    // This delete removes the row itself, so group 3 leaves both reads, while the merely flagged
    // group 2 stays in them.
    ASSERT_TRUE(dao.deleteGroup(3));
    EXPECT_EQ(QList<int>({2, 1}), idsOf(dao.getGroupList()));
    // QHash gives its keys in no fixed order, so they are sorted before the comparison.
    EXPECT_EQ(QList<int>({1, 2}), [&] {
        QList<int> keys = dao.getGroupHash().keys();
        std::sort(keys.begin(), keys.end());
        return keys;
    }());
}

TEST_F(GroupDaoTest, CreatingAGroupStoresItWithItsMembersOrNothing)
{
    GroupDao dao;
    // A group may be created without members; the empty list is a success and not a refusal.
    ASSERT_TRUE(dao.createSaveGroup(groupOf(12), {}));
    EXPECT_EQ(1, countRows(contacts(), "GroupList"));
    EXPECT_EQ(0, countRows(contacts(), "GroupMember"));

    // Each member keeps its own group id; the store copies nothing from the group.
    ASSERT_TRUE(dao.createSaveGroup(groupOf(13), {memberOf(13, 1, 2), memberOf(13, 2), memberOf(99, 3)}));
    EXPECT_EQ(QStringList({"13|1|2", "13|2|0", "99|3|0"}), memberPowers());

    // The refused user comes last, after the group and two members. None of them may remain, so
    // the group and its whole member list are one transaction.
    ASSERT_TRUE(refuse(contacts(), "INSERT", "GroupMember", "new.UserId = 3"));
    EXPECT_FALSE(dao.createSaveGroup(groupOf(14), {memberOf(14, 1), memberOf(14, 2), memberOf(14, 3)}));
    EXPECT_EQ("<no row>", groupRow(14));
    EXPECT_EQ(0, countRows(contacts(), "GroupMember", "GroupId = 14"));
}

TEST_F(GroupDaoTest, DeletesRemoveOrFlagWhatTheyName)
{
    GroupDao dao;
    // Each kind of delete gets a group of its own, so the effect of one cannot hide that of
    // another.
    for (int group : {12, 13, 14, 15}) {
        ASSERT_TRUE(dao.createSaveGroup(groupOf(group), {memberOf(group, 1), memberOf(group, 2)}));
    }

    ASSERT_TRUE(dao.deleteGroup(12));
    EXPECT_EQ("<no row>", groupRow(12));
    EXPECT_EQ(2, countRows(contacts(), "GroupMember", "GroupId = 12")) << "members stay";

    ASSERT_TRUE(dao.deleteGroupAndMembers(13));
    EXPECT_EQ("<no row>", groupRow(13));
    EXPECT_EQ(0, countRows(contacts(), "GroupMember", "GroupId = 13"));

    // Removes the group row and the member row of the given user only; user 2 of the same group
    // stays.
    ASSERT_TRUE(dao.deleteMyGroupInfo(14, 1));
    EXPECT_EQ("<no row>", groupRow(14));
    EXPECT_EQ(QStringList({"14|2|0"}), rowsOf(contacts(), "SELECT GroupId, UserId, UserPower FROM GroupMember WHERE "
                                                          "GroupId = 14"));

    EXPECT_FALSE(dao.isDeletedGroup(15));
    EXPECT_FALSE(dao.isDeletedGroup(99)) << "no row";
    // Sets the flag and keeps the group row and its members, so the updates and lookups further
    // down still find group 15.
    ASSERT_TRUE(dao.deleteGroupForLogic(15));
    EXPECT_TRUE(dao.isDeletedGroup(15));
    EXPECT_EQ(2, countRows(contacts(), "GroupMember", "GroupId = 15"));

    // The number is stored as given and not counted from the member rows: group 15 has two of them
    // and reports 42.
    ASSERT_TRUE(dao.updateGroupNumber(15, 42));
    EXPECT_EQ(42, dao.getGroupEntityById(15).groupNumMember());

    // A refused second delete keeps the group row of the first.
    ASSERT_TRUE(refuse(contacts(), "DELETE", "GroupMember", "old.GroupId = 15"));
    // The refusal covers each member row of the group, so it also stops the second call, which is
    // aimed at user 1 alone. In both calls the group row has to come back.
    EXPECT_FALSE(dao.deleteGroupAndMembers(15));
    EXPECT_FALSE(dao.deleteMyGroupInfo(15, 1));
    EXPECT_EQ(15, dao.getGroupEntityById(15).groupId());
}

TEST_F(GroupDaoTest, AdminsAreSetTogetherWithTheUsersOwnPower)
{
    GroupDao dao;
    ASSERT_TRUE(dao.createSaveGroup(groupOf(12, {}, 0), {memberOf(12, 1), memberOf(12, 2), memberOf(12, 3)}));
    ASSERT_TRUE(dao.createSaveGroup(groupOf(13, {}, 0), {memberOf(13, 2)}));

    // The cases build on each other and must keep their order. The first gives user 2 power 1, the
    // empty list of the second leaves it there, and the third takes it away. User 10001 has no row
    // and none is created, and user 2 in group 13 is never touched.
    const struct
    {
        const char *name;
        int userPower;
        QList<QString> ids;
        int memberPower;
        bool result;
        QString group12;
        QStringList members;
    } cases[] = {
        {"listed members, one without a row",
         1,
         {"2", "10001"},
         1,
         true,
         "1|1",
         {"12|1|0", "12|2|1", "12|3|0", "13|2|0"}},
        {"an empty list sets only the own power", 0, {}, 1, true, "1|0", {"12|1|0", "12|2|1", "12|3|0", "13|2|0"}},
        {"the right taken away", 0, {"2", "3"}, 0, true, "1|0", {"12|1|0", "12|2|0", "12|3|0", "13|2|0"}},
        {"an id that is not a number", 1, {"1", "2 OR 1=1"}, 1, false, "1|0", {"12|1|0", "12|2|0", "12|3|0", "13|2|0"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.result, dao.setGroupAdmin(12, c.userPower, c.ids, c.memberPower)) << c.name;
        EXPECT_EQ(c.group12, groupRow(12)) << c.name;
        EXPECT_EQ(c.members, memberPowers()) << c.name;
    }

    // Only the member update is refused, so a stored own power of 1 would show that the two writes
    // were not tied together.
    ASSERT_TRUE(refuse(contacts(), "UPDATE", "GroupMember", "new.UserId = 3"));
    EXPECT_FALSE(dao.setGroupAdmin(12, 1, {"3"}, 1));
    EXPECT_EQ("1|0", groupRow(12)) << "the own power rolls back with the members'";
}

TEST_F(GroupDaoTest, OwnershipMovesOnTheGroupAndBothMembersTogether)
{
    GroupDao dao;
    ASSERT_TRUE(dao.createSaveGroup(groupOf(12, {}, 2), {memberOf(12, 1, 2), memberOf(12, 2)}));
    // The arguments are the group, the user's own new power, the new owner with their power, and
    // the old owner with theirs. Group 12 thus gets owner 2 and own power 0, member 2 rises to 2
    // and member 1 falls to 0.
    ASSERT_TRUE(dao.transferGroupOwner(12, 0, 2, 2, 1, 0));
    EXPECT_EQ("2|0", groupRow(12));
    EXPECT_EQ(QStringList({"12|1|0", "12|2|2"}), memberPowers());

    ASSERT_TRUE(dao.saveGroup(groupOf(13, {}, 0)));
    // Neither user has a member row in group 13. The group row changes all the same, and no member
    // is added.
    EXPECT_TRUE(dao.transferGroupOwner(13, 2, 10001, 2, 1, 0)) << "member rows that are not stored are left alone";
    EXPECT_EQ("10001|2", groupRow(13));
    EXPECT_EQ(2, countRows(contacts(), "GroupMember"));

    // This would hand the group back to user 1, but the row of user 2 refuses its change. The
    // owner, the own power and both members must all stay as they were.
    ASSERT_TRUE(refuse(contacts(), "UPDATE", "GroupMember", "new.UserId = 2"));
    EXPECT_FALSE(dao.transferGroupOwner(12, 2, 1, 2, 2, 0));
    EXPECT_EQ("2|0", groupRow(12));
    EXPECT_EQ(QStringList({"12|1|0", "12|2|2"}), memberPowers());
}

using GroupMemberDaoTest = SdkDatabaseTest;

TEST_F(GroupMemberDaoTest, AMemberRoundTripsAndIsKeptPerGroup)
{
    GroupMemberDao dao;
    ASSERT_TRUE(dao.saveGroupMember(everyMemberField(12, 34)));
    EXPECT_EQ(fieldsOf(everyMemberField(12, 34)), fieldsOf(GroupMemberDao().getGroupMember(12, 34)));
    EXPECT_EQ(fieldsOf(everyMemberField(12, 34)), fieldsOf(GroupMemberDao().getGroupMemberEntity(12, 34)));

    // A row is identified by group and user together: the first save replaces the member of group
    // 12, while the second adds the same user to group 13.
    ASSERT_TRUE(dao.saveGroupMember(memberOf(12, 34, 2)));
    ASSERT_TRUE(dao.saveGroupMember(memberOf(13, 34)));
    EXPECT_EQ(QStringList({"12|34|2", "13|34|0"}), memberPowers());
}

TEST_F(GroupMemberDaoTest, AMemoIsSavedInItsOwnGroupOnlyWhateverItHolds)
{
    GroupMemberDao dao;
    for (int group : {12, 13})
        ASSERT_TRUE(dao.saveGroupMember(memberOf(group, 34, 1, "old")));
    ASSERT_TRUE(dao.saveGroupMember(memberOf(12, 35, 0, "other")));

    GroupMemberEntity member = dao.getGroupMember(12, 34);
    // Shaped like a piece of an UPDATE statement. If it were pasted into the SQL, the power could
    // become 9 or the memo "x"; the stored row must keep power 1 and the full text.
    const QString memo = "O'Brien %2 ', UserPower = 9, MemoInGroup = 'x";
    member.setMemoInGroup(memo);
    ASSERT_TRUE(dao.saveGroupMember(member));
    EXPECT_EQ(QStringList({"12|34|1|" + memo, "12|35|0|other", "13|34|1|old"}),
              rowsOf(contacts(), "SELECT GroupId, UserId, UserPower, MemoInGroup FROM GroupMember ORDER BY 1, 2"));
}

TEST_F(GroupMemberDaoTest, LogicalDeletesShowInLiveCountsAndListsOnly)
{
    GroupMemberDao dao;
    for (int user : {33, 34, 35, 36})
        ASSERT_TRUE(dao.saveGroupMember(memberOf(12, user)));
    ASSERT_TRUE(dao.saveGroupMember(memberOf(13, 34)));
    EXPECT_EQ(4, dao.getGroupMemberTotal(12));

    // Sets the flag and leaves the row. The live count falls from 4 to 3, while the full list
    // still has four entries with user 34 in second place.
    ASSERT_TRUE(dao.deleteGroupMember(12, 34));
    ASSERT_TRUE(dao.deleteGroupMember(12, 99)) << "no row: still a success";
    EXPECT_EQ(3, dao.getGroupMemberTotal(12));
    EXPECT_EQ(QList<int>({33, 35, 36}), idsOf(dao.getGroupMemberList(12)));
    const QList<GroupMemberEntity> all = dao.getGroupAllMemberList(12);
    EXPECT_EQ(QList<int>({33, 34, 35, 36}), idsOf(all));
    EXPECT_EQ(1, all.at(1).delFlag());
    EXPECT_EQ(34, GroupMemberDao().getGroupMember(12, 34).userId()) << "flagged rows are still found";
    EXPECT_EQ(1, dao.getGroupMemberTotal(13)) << "the same user in another group stays live";

    // The cases run on the same rows. The empty list leaves 3 live members, the second case flags
    // two and leaves 1, and the bad id in the last rejects the list, so user 33 stays live.
    const struct
    {
        QList<QString> ids;
        bool result;
        int total;
    } cases[] = {{{}, true, 3}, {{"35", "36"}, true, 1}, {{"33", "x"}, false, 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(c.result, dao.deleteGroupMembers(12, c.ids)) << QStringList(c.ids).join(',').toStdString();
        EXPECT_EQ(c.total, dao.getGroupMemberTotal(12)) << QStringList(c.ids).join(',').toStdString();
    }

    // Saving writes the whole row again, flag included, so nothing has to clear the flag first.
    ASSERT_TRUE(dao.saveGroupMember(memberOf(12, 34))) << "a rejoin saves the row live again";
    EXPECT_EQ(QList<int>({33, 34}), idsOf(dao.getGroupMemberList(12)));
    EXPECT_EQ(0, dao.getGroupMemberTotal(99));
    EXPECT_TRUE(dao.getGroupMemberList(99).isEmpty());
}

TEST_F(GroupMemberDaoTest, MemberLookupsKeepOrResetAsEachPromises)
{
    GroupMemberDao seed;
    ASSERT_TRUE(seed.saveGroupMember(everyMemberField(12, 34)));
    ASSERT_TRUE(seed.saveGroupMember(memberOf(12, 35)));
    ASSERT_TRUE(seed.deleteGroupMember(12, 35));

    GroupMemberDao dao;
    // A member's default user id is 0, unlike the -1 of a friend, so a check for a miss cannot be
    // carried over between the two.
    EXPECT_EQ(0, dao.getGroupMember(12, 99).userId()) << "a fresh object's defaults";
    EXPECT_EQ(34, dao.getGroupMember(12, 34).userId());
    // getGroupMember keeps the member it read before, while getGroupMemberEntity resets to the
    // defaults. After the first, a caller must compare the ids to know whether the row was found.
    EXPECT_EQ(fieldsOf(everyMemberField(12, 34)), fieldsOf(dao.getGroupMember(12, 99))) << "kept on a miss";
    EXPECT_EQ(fieldsOf(GroupMemberEntity()), fieldsOf(dao.getGroupMemberEntity(12, 99)));

    // The result follows the user ids and not the order asked for. Flagged member 35 is included,
    // 99 without a row is left out, and one id that is not a number gives an empty list even
    // though 34 exists.
    const struct
    {
        QList<QString> ids;
        QList<int> found;
    } cases[] = {{{}, {}}, {{"35", "34", "99"}, {34, 35}}, {{"34", "abc"}, {}}};
    for (const auto &c : cases)
        EXPECT_EQ(c.found, idsOf(dao.getGroupMemberList(12, c.ids))) << QStringList(c.ids).join(',').toStdString();
}

// More members than one statement binds (999 at most in older builds of SQLite, a slice of 500 here): the lists are
// read, flagged and synchronised whole.
TEST_F(GroupMemberDaoTest, MemberListsLongerThanOneStatementBindsAreHandledWhole)
{
    int limit = 0;
    {
        // The limit belongs to the open connection, so the handle is asked only after the lock has
        // opened it. The scope gives the lock back before the dao calls below.
        tivoraSDK::daoutil::DatabaseLock lock(contacts());
        ASSERT_TRUE(lock.open());
        limit = tivoraSDK::daoutil::variableLimit(lock.handle().driver());
    }
    ASSERT_GE(limit, 999) << "the library's own limit";
    // Above 999, and with slices of 500 it takes three statements of 500, 500 and 200 ids, so the
    // last slice is a partial one.
    const int count = 1200;
    QList<GroupMemberEntity> members;
    QList<QString> ids;
    for (int i = 1; i <= count; ++i) {
        members << memberOf(12, i);
        ids << QString::number(i);
    }
    GroupMemberDao dao;
    ASSERT_TRUE(dao.saveGroupMemberList(members, memberStamp(12, "t1")));

    const QList<GroupMemberEntity> read = dao.getGroupMemberList(12, ids);
    ASSERT_EQ(read.size(), count);
    // Compares the ids as numbers. Sorted as text, "10" would come before "2" and this check would
    // fail.
    EXPECT_TRUE(std::is_sorted(read.begin(), read.end(), [](const GroupMemberEntity &a, const GroupMemberEntity &b) {
        return a.userId() < b.userId();
    })) << "in the order of the user ids, as one statement gives them";

    // This test stores no row for group 12, so the own power has nothing to update, and the call
    // still succeeds.
    ASSERT_TRUE(GroupDao().setGroupAdmin(12, 1, ids, 1));
    EXPECT_EQ(count, dao.getGroupMemberList(12).size());
    ASSERT_TRUE(dao.deleteGroupMembers(12, ids));
    EXPECT_EQ(0, dao.getGroupMemberTotal(12)) << "every member flagged";
    ASSERT_TRUE(dao.syncGroupMemberList(12, ids, {}, memberStamp(12, "t2")));
}

TEST_F(GroupMemberDaoTest, APageIsStoredWithItsGroupsSyncTime)
{
    GroupMemberDao dao;
    EXPECT_EQ("", dao.getUpdateLastTime(12));
    ASSERT_TRUE(dao.saveGroupMemberList({memberOf(12, 1), memberOf(12, 2)}, memberStamp(12, "2024-01-01 00:00:00")));
    EXPECT_EQ("2024-01-01 00:00:00", dao.getUpdateLastTime(12));
    EXPECT_EQ(2, dao.getGroupMemberTotal(12));

    // An empty page counts as a success here, while an empty list of conversation settings stores
    // its stamp and returns false.
    ASSERT_TRUE(dao.saveGroupMemberList({}, memberStamp(12, "t2"))) << "an empty page stores the time alone";
    EXPECT_EQ("t2", dao.getUpdateLastTime(12));
    // The time stored for group 12 must not show up under another group; a group without a stamp
    // gives an empty string.
    EXPECT_EQ("", dao.getUpdateLastTime(13));
}

} // namespace
