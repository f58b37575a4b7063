// The fans and blacklist stores, and what every contact store promises alike: list saves stored with their
// synchronisation time or not at all, no transaction left open on the shared connection, id lists that hold
// only numbers, and failure values before a contact database is bound.
#include "dao_contact_support.h"

#include "cache/dao/blacklistdao.h"
#include "cache/dao/fansattentiondao.h"
#include "cache/dao/frienddao.h"
#include "cache/dao/groupdao.h"
#include "cache/dao/groupmemberdao.h"
#include "log/tivoralog.h"

#include <QDir>

#include <functional>

using namespace tivora::test;

namespace {

// Keeps order and duplicates, since the tests check both the sorting and the repeated rows.
QList<int> idsOf(const QList<FansAttentionEntity> &list)
{
    QList<int> ids;
    for (const FansAttentionEntity &f : list)
        ids << f.userId();
    return ids;
}

QList<int> idsOf(const QList<BlacklistEntity> &list)
{
    QList<int> ids;
    for (const BlacklistEntity &b : list)
        ids << b.userId();
    return ids;
}

using FansAttentionDaoTest = SdkDatabaseTest;

TEST_F(FansAttentionDaoTest, FansAreListedByNameAndAppendedAgainOnReuse)
{
    FansAttentionDao dao;
    // The names run against the ids, so a list in id order cannot pass for one in name order.
    ASSERT_TRUE(dao.saveFansAttentionList({fanOf(1, "c"), fanOf(2, "a"), fanOf(3, "x")},
                                          stampOf("strangerLastUpdateTime", "t1")));
    FansAttentionEntity renamed = fanOf(3, "b");
    renamed.setAttentionType(2);
    // Saves user 3 again as "b", which moves it from last place to the middle: a (2), b (3), c
    // (1).
    ASSERT_TRUE(dao.saveFansAttentionList({renamed}, stampOf("strangerLastUpdateTime", "t2")));

    FansAttentionDao reader;
    // Held as a copy, so the second read through the same object cannot change what is checked
    // here.
    const QList<FansAttentionEntity> first = reader.getFansAttentionList();
    EXPECT_EQ(QList<int>({2, 3, 1}), idsOf(first)) << "one row per user, by name";
    // Index 1 is user 3, so the second save replaced the other columns along with the name.
    EXPECT_EQ(2, first.at(1).attentionType());
    EXPECT_EQ(1, first.at(0).attentionStatus());
    EXPECT_EQ(fanOf(2, "a").attentionTime(), first.at(0).attentionTime());
    // The object keeps its list between calls and adds the rows it reads, so three rows become
    // six. Callers that want a clean list need a new object.
    EXPECT_EQ(QList<int>({2, 3, 1, 2, 3, 1}), idsOf(reader.getFansAttentionList()));
}

using BlacklistDaoTest = SdkDatabaseTest;

TEST_F(BlacklistDaoTest, RowsAreReplacedRemovedAndAppendedAgainOnReuse)
{
    BlacklistDao dao;
    ASSERT_TRUE(dao.saveBlacklist(blockedOf(34, "x")));
    BlacklistEntity again = blockedOf(34, "b");
    again.setDelFlag(1);
    // The same user id with another name and flag has to replace the first row, which the two
    // lookups below confirm.
    ASSERT_TRUE(dao.saveBlacklist(again));
    ASSERT_TRUE(dao.saveBlacklist(blockedOf(35, "a")));
    // Each lookup uses a new object, because one that has already found a record would return it
    // again on a miss.
    EXPECT_EQ("b", BlacklistDao().getBlacklist(34).userName());
    EXPECT_EQ(1, BlacklistDao().getBlacklist(34).delFlag());

    BlacklistDao reader;
    EXPECT_EQ(QList<int>({35, 34}), idsOf(reader.getBlacklistList())) << "by name";
    // Like the fans store, a reused object appends: two rows read twice give four entries.
    EXPECT_EQ(QList<int>({35, 34, 35, 34}), idsOf(reader.getBlacklistList()));

    // Loads user 34 into the reader before the row is deleted, which sets up the check for a miss
    // further down.
    EXPECT_EQ(34, reader.getBlacklist(34).userId());
    ASSERT_TRUE(dao.deleteBlacklist(34));
    ASSERT_TRUE(dao.deleteBlacklist(99)) << "no row: still a success";
    // Users 34 and 35 were stored and 34 was deleted, so one row is left. A delete that only set
    // DelFlag would still count two.
    EXPECT_EQ(1, countRows(contacts(), "Blacklist")) << "removed, not flagged";
    EXPECT_EQ(34, reader.getBlacklist(34).userId()) << "kept on a miss";
    // A new object has nothing to keep, so its miss shows as user id 0.
    EXPECT_EQ(0, BlacklistDao().getBlacklist(34).userId());
}

TEST_F(BlacklistDaoTest, AStampForAnUnknownItemWritesTheListAndNoStampRow)
{
    // The stamp is an update of an existing row, so an unknown item name matches nothing. That
    // does not count as a failure, and the list is still committed.
    EXPECT_TRUE(BlacklistDao().saveBlacklistList({blockedOf(1, "a")}, stampOf("noSuchItem", "t1")));
    EXPECT_EQ(1, countRows(contacts(), "Blacklist"));
    // The rows for the four known items are there before the save. A fifth would mean that the
    // stamp had been inserted.
    EXPECT_EQ(4, countRows(contacts(), "ContactSyncRecord"));
}

TEST_F(BlacklistDaoTest, FailuresOfTheFansAndBlacklistStoresReachTheErrorLog)
{
    // The log folder read below is made up of this path and the signed-in user's id, so both are
    // set before logging starts.
    TivoraInfrastructure::setCacheDataPath(sandbox.home);
    signIn(kUser);
    TivoraLog::instance()->logStart();
    // The condition "1" holds for every row, so each insert into the table is refused.
    ASSERT_TRUE(refuse(contacts(), "INSERT", "Blacklist", "1"));
    ASSERT_TRUE(refuse(contacts(), "INSERT", "FansAttention", "1"));
    EXPECT_FALSE(BlacklistDao().saveBlacklist(blockedOf(1, "a")));
    EXPECT_FALSE(FansAttentionDao().saveFansAttentionList({fanOf(1, "a")}, stampOf("strangerLastUpdateTime", "t")));

    const QString folder = sandbox.home + "/v3/" + kUser + "/Log";
    // Polls because the log text may reach the file after the store call has returned.
    EXPECT_TRUE(waitUntil([&] {
        QByteArray content;
        // Starts from empty content on each poll and joins all the error files, so it does not
        // matter whether the two messages share one.
        for (const QString &name : QDir(folder).entryList({"error_*"}, QDir::Files))
            content += readAll(folder + "/" + name);
        return content.contains("BlacklistDao::saveBlacklist error:refused by the test") &&
               content.contains("FansAttentionDao::saveFansAttentionList error:refused by the test");
    }));
}

// A list save of synchronised data and where its time is kept.
struct StampedListCase
{
    const char *name;
    const char *table;
    // Column that the refusing trigger compares, so that one chosen row of a list fails.
    const char *key;
    // The write that stores the time: an update where the item row already exists, an insert where
    // the group's first save creates it. A trigger on the wrong event would refuse nothing.
    const char *stampEvent;
    const char *stampTable;
    // Only the returned value differs between the stores for an empty list; the time is written in
    // both cases.
    bool emptyListSucceeds;
    std::function<bool(const QList<int> &keys, const QString &time)> save;
    // Reads the stored time back, so one test body can serve both stamp tables.
    std::function<QString()> stamp;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of the raw bytes of the struct.
void PrintTo(const StampedListCase &c, std::ostream *os)
{
    *os << c.name;
}

// A lambda does not let the compiler deduce Entity from std::function, so callers name it, as in
// listOf<FriendEntity>(keys, ...).
template<typename Entity> QList<Entity> listOf(const QList<int> &keys, const std::function<Entity(int)> &make)
{
    QList<Entity> list;
    for (int key : keys)
        list << make(key);
    return list;
}

// One entry for each store that saves a list with its time. The save and stamp functions of an
// entry must use the same item name or group id, or the test reads a time the save did not write.
const StampedListCase kStampedLists[] = {
    {"friends", "Friend", "UserId", "UPDATE", "ContactSyncRecord", true,
     [](const QList<int> &keys, const QString &time) {
         return FriendDao().saveFriendList(listOf<FriendEntity>(keys, [](int k) { return friendOf(k); }),
                                           stampOf("contactLastUpdateTime", time));
     },
     [] { return stampedTime("contactLastUpdateTime"); }},
    {"fans", "FansAttention", "UserId", "UPDATE", "ContactSyncRecord", false,
     [](const QList<int> &keys, const QString &time) {
         return FansAttentionDao().saveFansAttentionList(
             listOf<FansAttentionEntity>(keys, [](int k) { return fanOf(k, "fan"); }),
             stampOf("strangerLastUpdateTime", time));
     },
     [] { return stampedTime("strangerLastUpdateTime"); }},
    {"groups", "GroupList", "GroupId", "UPDATE", "ContactSyncRecord", true,
     [](const QList<int> &keys, const QString &time) {
         return GroupDao().saveGroupList(listOf<GroupEntity>(keys, [](int k) { return groupOf(k); }),
                                         stampOf("myGroupLastUpdateTime", time));
     },
     [] { return stampedTime("myGroupLastUpdateTime"); }},
    {"blacklist", "Blacklist", "UserId", "UPDATE", "ContactSyncRecord", false,
     [](const QList<int> &keys, const QString &time) {
         return BlacklistDao().saveBlacklistList(
             listOf<BlacklistEntity>(keys, [](int k) { return blockedOf(k, "blocked"); }),
             stampOf("myBlackLastUpdateTime", time));
     },
     [] { return stampedTime("myBlackLastUpdateTime"); }},
    {"group members", "GroupMember", "UserId", "INSERT", "GroupMemberSyncRecord", true,
     [](const QList<int> &keys, const QString &time) {
         // Members are stamped per group in a table of their own, so the group id 12 here has to
         // match the members built below and the lookup in the stamp function.
         GroupMemberSyncRecordEntity record;
         record.setGroupId(12);
         record.setSyncDateTime(time);
         return GroupMemberDao().saveGroupMemberList(
             listOf<GroupMemberEntity>(keys, [](int k) { return memberOf(12, k); }), record);
     },
     [] { return GroupMemberDao().getUpdateLastTime(12); }},
};

class StampedListTest : public SdkDatabaseTest, public ::testing::WithParamInterface<StampedListCase>
{};

TEST_P(StampedListTest, RowsAndTheirTimeAreStoredTogether)
{
    const StampedListCase &c = GetParam();
    EXPECT_TRUE(c.save({1, 2, 3}, "t1"));
    EXPECT_EQ(3, countRows(contacts(), c.table));
    EXPECT_EQ("t1", c.stamp());

    // The second save brings no rows but a new time. The three stored rows must stay, so an empty
    // list means "nothing new" and not "delete all".
    EXPECT_EQ(c.emptyListSucceeds, c.save({}, "t2")) << "an empty list stamps the time all the same";
    EXPECT_EQ("t2", c.stamp());
    EXPECT_EQ(3, countRows(contacts(), c.table));
}

TEST_P(StampedListTest, AFailingThirdRowOrStampLeavesNeitherRowsNorTime)
{
    const StampedListCase &c = GetParam();
    // A first good save leaves one row and the time "t1", the state both failures below have to
    // return to.
    ASSERT_TRUE(c.save({1}, "t1"));

    // For the friends this gives "new.UserId = 4". Rows 2 and 3 are accepted before 4 is refused,
    // so the failure comes with part of the list already written.
    ASSERT_TRUE(refuse(contacts(), "INSERT", c.table, QStringLiteral("new.%1 = 4").arg(c.key)));
    EXPECT_FALSE(c.save({2, 3, 4, 5}, "t2"));
    EXPECT_EQ(1, countRows(contacts(), c.table));
    EXPECT_EQ("t1", c.stamp());
    // Lifts the row trigger, so that the next failure can come only from the stamp.
    ASSERT_TRUE(refuseNothing(contacts()));

    // Now the rows are acceptable and the time is not. Rows 2 and 3 must disappear with it;
    // otherwise the next synchronisation would start from a time that does not fit the stored
    // rows.
    ASSERT_TRUE(refuse(contacts(), c.stampEvent, c.stampTable, "1"));
    EXPECT_FALSE(c.save({2, 3}, "t3"));
    EXPECT_EQ(1, countRows(contacts(), c.table));
    EXPECT_EQ("t1", c.stamp());
}

INSTANTIATE_TEST_SUITE_P(ContactStores, StampedListTest, ::testing::ValuesIn(kStampedLists),
                         [](const ::testing::TestParamInfo<StampedListCase> &info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "group members" becomes "groupmembers".
                             return QString::fromLatin1(info.param.name).remove(' ').toStdString();
                         });

// A store operation that writes in one transaction, and the write that, while it runs, leaves a deferred
// foreign-key violation behind so that its commit is refused.
struct TransactionCase
{
    const char *name;
    // Event and table say where the guard trigger is attached. The call must make this write on at
    // least one row, or the trigger does not fire and the commit goes through.
    const char *event;
    const char *table;
    std::function<bool()> call;
};

void PrintTo(const TransactionCase &c, std::ostream *os)
{
    *os << c.name;
}

// The ids fit the rows stored in SetUp: group 12 with members 1 and 2, and an application from
// user 5. Cases that insert use new ids such as 7 and 13, while deletes and updates need the
// stored rows to act on.
const TransactionCase kTransactions[] = {
    {"saveFriendList", "INSERT", "Friend",
     [] { return FriendDao().saveFriendList({friendOf(7)}, stampOf("contactLastUpdateTime", "t")); }},
    {"saveFriendAcceptedReply", "INSERT", "Friend", [] { return FriendDao().saveFriendAcceptedReply(friendOf(5)); }},
    {"saveNewFriendApply", "INSERT", "NewFriendApply",
     [] { return FriendDao().saveNewFriendApply(applyOf(7), friendOf(7)); }},
    {"saveFansAttentionList", "INSERT", "FansAttention",
     [] { return FansAttentionDao().saveFansAttentionList({fanOf(7, "f")}, stampOf("strangerLastUpdateTime", "t")); }},
    {"createSaveGroup", "INSERT", "GroupList",
     [] { return GroupDao().createSaveGroup(groupOf(13), {memberOf(13, 1)}); }},
    {"saveGroupList", "INSERT", "GroupList",
     [] { return GroupDao().saveGroupList({groupOf(13)}, stampOf("myGroupLastUpdateTime", "t")); }},
    {"deleteGroupAndMembers", "DELETE", "GroupList", [] { return GroupDao().deleteGroupAndMembers(12); }},
    {"deleteMyGroupInfo", "DELETE", "GroupList", [] { return GroupDao().deleteMyGroupInfo(12, 1); }},
    {"setGroupAdmin", "UPDATE", "GroupList", [] { return GroupDao().setGroupAdmin(12, 1, {"2"}, 1); }},
    {"transferGroupOwner", "UPDATE", "GroupList", [] { return GroupDao().transferGroupOwner(12, 0, 2, 2, 1, 0); }},
    {"updateGroupNumber", "UPDATE", "GroupList", [] { return GroupDao().updateGroupNumber(12, 9); }},
    {"saveGroupMemberList", "INSERT", "GroupMember",
     [] {
         GroupMemberSyncRecordEntity record;
         record.setGroupId(12);
         record.setSyncDateTime("t");
         return GroupMemberDao().saveGroupMemberList({memberOf(12, 3)}, record);
     }},
    {"saveBlacklistList", "INSERT", "Blacklist",
     [] { return BlacklistDao().saveBlacklistList({blockedOf(7, "b")}, stampOf("myBlackLastUpdateTime", "t")); }},
};

class TransactionTest : public SdkDatabaseTest, public ::testing::WithParamInterface<TransactionCase>
{
protected:
    void SetUp() override
    {
        // The base fixture has to run first, since the stores called below need its contact
        // database.
        SdkDatabaseTest::SetUp();
        // Row triggers fire once for each changed row, so without a stored group 12 the delete and
        // update cases would never reach the guard.
        ASSERT_TRUE(GroupDao().createSaveGroup(groupOf(12, {}, 2), {memberOf(12, 1, 2), memberOf(12, 2)}));
        ASSERT_TRUE(FriendDao().saveNewFriendApply(applyOf(5)));
    }
};

TEST_P(TransactionTest, ARefusedCommitAnswersFalseAndLeavesNoTransactionOpen)
{
    ASSERT_TRUE(execOn(contacts(), "PRAGMA foreign_keys = ON;"
                                   "CREATE TABLE GuardParent (Id INTEGER PRIMARY KEY);"
                                   "CREATE TABLE GuardChild (ParentId INTEGER REFERENCES GuardParent (Id) "
                                   "DEFERRABLE INITIALLY DEFERRED)"));
    // For saveFriendList this becomes AFTER INSERT ON Friend. The inserted 1 has no parent, yet
    // the store's statement itself succeeds, so the error first shows at the commit.
    ASSERT_TRUE(execOne(contacts(), QStringLiteral("CREATE TRIGGER guard AFTER %1 ON %2 BEGIN INSERT INTO GuardChild "
                                                   "VALUES (1); END")
                                        .arg(QLatin1String(GetParam().event), QLatin1String(GetParam().table))));
    const QStringList before = contactSnapshot();

    MessageCapture capture;
    // SQLite keeps a transaction open when a deferred violation refuses its commit. The store
    // therefore has to roll back itself, and the checks below look for the result of that.
    EXPECT_FALSE(GetParam().call());
    EXPECT_TRUE(capture.contains("commit refused")) << "the statements ran; the commit was refused";
    EXPECT_EQ(before, contactSnapshot());
    // The guard row was written in the same transaction, so it has to be gone as well.
    EXPECT_EQ(0, countRows(contacts(), "GuardChild"));
    // Outside any transaction, so a new one begins.
    EXPECT_TRUE(execOne(contacts(), "BEGIN"));
    // Ends the trial transaction, so none is left open on the shared connection.
    EXPECT_TRUE(execOne(contacts(), "ROLLBACK"));
}

TEST_P(TransactionTest, ATransactionThatCannotBeginRunsNothing)
{
    const QStringList before = contactSnapshot();
    // SQLite does not nest transactions, so the store's own BEGIN fails while this one is open.
    ASSERT_TRUE(execOne(contacts(), "BEGIN"));
    EXPECT_FALSE(GetParam().call());
    EXPECT_EQ(before, contactSnapshot()) << "read inside the open transaction: nothing was written";
    // Succeeds only if the outer transaction is still open, which shows that the store did not end
    // a transaction it had not begun.
    EXPECT_TRUE(execOne(contacts(), "ROLLBACK"));
}

INSTANTIATE_TEST_SUITE_P(ContactStores, TransactionTest, ::testing::ValuesIn(kTransactions),
                         [](const ::testing::TestParamInfo<TransactionCase> &info) { return info.param.name; });

using ContactStoresTest = SdkDatabaseTest;

TEST_F(ContactStoresTest, AnIdListWithANonNumericIdIsRefusedBeforeAnyStatement)
{
    // Members 1 and 2 and the application from user 1 match the numeric ids in the lists below. A
    // store that handled the good id before it met the bad one would change the snapshot.
    ASSERT_TRUE(GroupDao().createSaveGroup(groupOf(12), {memberOf(12, 1), memberOf(12, 2)}));
    ASSERT_TRUE(FriendDao().saveNewFriendApply(applyOf(1)));
    const QStringList before = contactSnapshot();

    const struct
    {
        const char *name;
        std::function<bool()> call;
    } cases[] = {
        {"deleteNewFriendApplyList",
         [] {
             // Placed in an IN list as it stands, the second id would close the bracket and make
             // the condition true for all rows.
             return FriendDao().deleteNewFriendApplyList({"1", "1) OR (1=1"});
         }},
        {"setGroupAdmin",
         [] {
             return GroupDao().setGroupAdmin(12, 1, {"1", "2 OR 1=1"}, 1);
         }},
        {"deleteGroupMembers",
         [] {
             return GroupMemberDao().deleteGroupMembers(12, {"1", "x"});
         }},
        {"getGroupMemberList",
         [] {
             // A read has no success flag, so rows coming back count as true, and the refused list
             // must give none. "1.5" shows that an id has to be a whole number.
             return !GroupMemberDao().getGroupMemberList(12, {"1", "1.5"}).isEmpty();
         }},
    };
    for (const auto &c : cases) {
        // A new capture for each case, so a message from an earlier case cannot satisfy the check.
        MessageCapture capture;
        EXPECT_FALSE(c.call()) << c.name;
        EXPECT_TRUE(capture.contains("is not a number")) << c.name;
        EXPECT_EQ(before, contactSnapshot()) << c.name;
    }
}

TEST_F(ContactStoresTest, BeforeAContactDatabaseIsBoundEveryOperationGivesItsFailureValue)
{
    // Stores rows for the first user and then reads them through objects that live to the end of
    // the test. What these objects hold tells "kept as it was" from "reset" once the database is
    // gone.
    ASSERT_TRUE(GroupDao().saveGroup(groupOf(12)));
    ASSERT_TRUE(GroupMemberDao().saveGroupMember(memberOf(12, 34)));
    ASSERT_TRUE(BlacklistDao().saveBlacklist(blockedOf(34, "b")));
    GroupDao groups;
    GroupMemberDao members;
    BlacklistDao blacklist;
    FansAttentionDao fans;
    ASSERT_EQ(12, groups.getGroupEntityById(12).groupId());
    ASSERT_EQ(34, members.getGroupMember(12, 34).userId());
    ASSERT_EQ(34, blacklist.getBlacklist(34).userId());
    ASSERT_EQ(1, blacklist.getBlacklistList().size());
    ASSERT_TRUE(fans.saveFansAttentionList({fanOf(1, "f")}, stampOf("strangerLastUpdateTime", "t")));
    ASSERT_EQ(1, fans.getFansAttentionList().size());

    // Switches to a user whose contact database is not bound, which the null handle below confirms
    // before any store is tried.
    signIn("20002", false);
    contacts()->init();
    {
        // The handle is read under the database's own mutex, and the inner scope releases it
        // before the stores are called.
        QMutexLocker locker(contacts()->mutex());
        ASSERT_EQ(nullptr, contacts()->database());
    }

    const ContactSyncRecordEntity record = stampOf("contactLastUpdateTime", "t");
    FriendDao friends;
    // The failure value differs by store: a friend lookup answers -1 as the user id, while the
    // application lookup after it answers 0.
    EXPECT_EQ(-1, friends.getFriendEntityById(34).userId());
    EXPECT_TRUE(friends.getFriendList().isEmpty());
    EXPECT_TRUE(friends.getNewFriendApplyList().isEmpty());
    EXPECT_EQ(0, friends.getNewFriendApplyById(34).applyUserId());
    EXPECT_EQ(12, groups.getGroupEntityById(12).groupId()) << "kept as it was";
    EXPECT_TRUE(groups.getGroupList().isEmpty());
    EXPECT_TRUE(groups.getGroupHash().isEmpty());
    EXPECT_EQ(34, members.getGroupMember(12, 34).userId()) << "kept as it was";
    // Unlike getGroupMember on the same object, this lookup returns a blank record and not the
    // member held from before.
    EXPECT_EQ(0, members.getGroupMemberEntity(12, 34).userId());
    EXPECT_TRUE(members.getGroupAllMemberList(12).isEmpty());
    EXPECT_TRUE(members.getGroupMemberList(12).isEmpty());
    EXPECT_TRUE(members.getGroupMemberList(12, {"34"}).isEmpty());
    EXPECT_EQ(0, members.getGroupMemberTotal(12));
    EXPECT_EQ("", members.getUpdateLastTime(12));
    EXPECT_EQ(34, blacklist.getBlacklist(34).userId()) << "kept as it was";
    // The list held one entry and still does. An object that had read again would have appended
    // and shown two.
    EXPECT_EQ(1, blacklist.getBlacklistList().size()) << "kept as it was";
    EXPECT_EQ(1, fans.getFansAttentionList().size()) << "kept as it was";

    // The two isDeleted questions stand among the writers because they also answer false here, so
    // false from them does not prove that the friend or group exists.
    const struct
    {
        const char *name;
        std::function<bool()> call;
    } writers[] = {
        {"saveFriend", [&] { return friends.saveFriend(friendOf(1)); }},
        {"saveFriendList", [&] { return friends.saveFriendList({friendOf(1)}, record); }},
        {"saveFriendAcceptedReply", [&] { return friends.saveFriendAcceptedReply(friendOf(1)); }},
        {"deleteFriend", [&] { return friends.deleteFriend(1); }},
        {"isDeletedFriend", [&] { return friends.isDeletedFriend(1); }},
        {"saveNewFriendApply", [&] { return friends.saveNewFriendApply(applyOf(1)); }},
        {"saveNewFriendApply with the applicant", [&] { return friends.saveNewFriendApply(applyOf(1), friendOf(1)); }},
        {"saveNewFriendApplyList", [&] { return friends.saveNewFriendApplyList({applyOf(1)}); }},
        {"deleteNewFriendApplyList", [&] { return friends.deleteNewFriendApplyList({"1"}); }},
        {"saveFansAttentionList", [&] { return fans.saveFansAttentionList({fanOf(1, "f")}, record); }},
        {"createSaveGroup", [&] { return groups.createSaveGroup(groupOf(1), {}); }},
        {"saveGroup", [&] { return groups.saveGroup(groupOf(1)); }},
        {"saveGroupList", [&] { return groups.saveGroupList({groupOf(1)}, record); }},
        {"isDeletedGroup", [&] { return groups.isDeletedGroup(12); }},
        {"deleteGroup", [&] { return groups.deleteGroup(12); }},
        {"deleteGroupAndMembers", [&] { return groups.deleteGroupAndMembers(12); }},
        {"deleteMyGroupInfo", [&] { return groups.deleteMyGroupInfo(12, 34); }},
        {"deleteGroupForLogic", [&] { return groups.deleteGroupForLogic(12); }},
        {"setGroupAdmin", [&] { return groups.setGroupAdmin(12, 1, {"34"}, 1); }},
        {"transferGroupOwner", [&] { return groups.transferGroupOwner(12, 0, 34, 2, 1, 0); }},
        {"updateGroupNumber", [&] { return groups.updateGroupNumber(12, 3); }},
        {"deleteGroupMember", [&] { return members.deleteGroupMember(12, 34); }},
        {"deleteGroupMembers", [&] { return members.deleteGroupMembers(12, {"34"}); }},
        {"saveGroupMember", [&] { return members.saveGroupMember(memberOf(12, 34)); }},
        {"saveGroupMemberList", [&] { return members.saveGroupMemberList({memberOf(12, 34)}, {}); }},
        {"deleteBlacklist", [&] { return blacklist.deleteBlacklist(34); }},
        {"saveBlacklist", [&] { return blacklist.saveBlacklist(blockedOf(1, "b")); }},
        {"saveBlacklistList", [&] { return blacklist.saveBlacklistList({blockedOf(1, "b")}, record); }},
    };
    for (const auto &writer : writers)
        EXPECT_FALSE(writer.call()) << writer.name;

    // The first user's file was left alone.
    signIn(kUser);
    // Opens the first user's databases again, so the counts below are taken from that user's file.
    ASSERT_TRUE(prepareUserDatabases());
    EXPECT_EQ(1, countRows(contacts(), "GroupList"));
    // Counting only rows with DelFlag = 0 also catches a member that was flagged as deleted while
    // its row stayed.
    EXPECT_EQ(1, countRows(contacts(), "GroupMember", "DelFlag = 0"));
    EXPECT_EQ(1, countRows(contacts(), "Blacklist"));
}

} // namespace
