// The friend store and the friend applications it keeps beside the friends.
#include "dao_contact_support.h"

#include "cache/dao/frienddao.h"

using namespace tivora::test;

namespace {

// The quote and the accented letter in the name and the "%2" in the remark would be damaged if the
// statement were put together by pasting or by QString::arg. The 678 milliseconds check that the
// creation time is not cut to seconds.
FriendEntity everyField(int userId)
{
    FriendEntity f;
    f.setUserId(userId);
    f.setUserName("Zoë O'Brien");
    f.setUserPinyinCode("zoe");
    f.setUserPhoto("photo/1.png");
    f.setUserRemark("remark %2");
    f.setRelationType(1);
    f.setRelationDelType(2);
    f.setCreateTime(QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5, 678)));
    f.setSex(0);
    f.setProvince("province");
    f.setCity("city");
    f.setMobile("13800000000");
    f.setUserSign("sign");
    f.setBirthday(QDateTime(QDate(1990, 5, 6), QTime(0, 0)));
    f.setFavorite("favorite");
    f.setDelFlag(0);
    f.setUserSource(4);
    f.setSourceGroup(77);
    return f;
}

// Turns an entity into text so that one comparison covers the whole row and a failure prints the
// differing values. Times keep their milliseconds, and an invalid time becomes an empty string, so
// two default entities compare equal. A field added to the entity must be added here too, or the
// round trips will not notice its loss.
QStringList fieldsOf(const FriendEntity &f)
{
    return {QString::number(f.userId()),
            f.userName(),
            f.userPinyinCode(),
            f.userPhoto(),
            f.userRemark(),
            QString::number(f.relationType()),
            QString::number(f.relationDelType()),
            f.createTime().toString(Qt::ISODateWithMs),
            QString::number(f.sex()),
            f.province(),
            f.city(),
            f.mobile(),
            f.userSign(),
            f.birthday().toString(Qt::ISODateWithMs),
            f.favorite(),
            QString::number(f.delFlag()),
            QString::number(f.userSource()),
            QString::number(f.sourceGroup())};
}

// The read flag is a bool and appears as "1" or "0". The source group is already text here, while
// a friend holds it as a number.
QStringList fieldsOf(const NewFriendApplyEntity &a)
{
    return {QString::number(a.applyUserId()),
            a.applyUserName(),
            a.applyUserPhoto(),
            QString::number(a.auditStatus()),
            a.applyTime().toString(Qt::ISODateWithMs),
            a.friendMemo(),
            QString::number(a.friendSource()),
            QString::number(a.sex()),
            a.province(),
            a.city(),
            a.applyRemark(),
            QString::number(a.isReaded()),
            a.sourceGroup(),
            a.sourceGroupName()};
}

// Keeps the order of the list, so the tests can check the sorting of a read as well as its
// contents.
QList<int> idsOf(const QList<FriendEntity> &list)
{
    QList<int> ids;
    for (const FriendEntity &f : list)
        ids << f.userId();
    return ids;
}

QList<int> idsOf(const QList<NewFriendApplyEntity> &list)
{
    QList<int> ids;
    for (const NewFriendApplyEntity &a : list)
        ids << a.applyUserId();
    return ids;
}

using FriendDaoTest = SdkDatabaseTest;

TEST_F(FriendDaoTest, AFriendRoundTripsWithEveryFieldAndASecondSaveReplacesTheRow)
{
    FriendDao dao;
    ASSERT_TRUE(dao.saveFriend(everyField(20002)));
    // The temporary dao lives until the end of the whole expression, so its result can still be
    // read while fieldsOf copies it into strings.
    EXPECT_EQ(fieldsOf(everyField(20002)), fieldsOf(FriendDao().getFriendEntityById(20002)));

    FriendEntity removed = friendOf(20002, "renamed");
    removed.setRelationDelType(3);
    removed.setDelFlag(1);
    ASSERT_TRUE(dao.saveFriend(removed));
    // The whole row is compared, so a column the second save left alone would show its old value
    // wherever the two entities differ.
    EXPECT_EQ(fieldsOf(removed), fieldsOf(FriendDao().getFriendEntityById(20002)));
    EXPECT_EQ(1, countRows(contacts(), "Friend"));
}

TEST_F(FriendDaoTest, ALookupThatFindsNothingResetsTheEntity)
{
    ASSERT_TRUE(FriendDao().saveFriend(everyField(20002)));
    // The same object first finds a friend and then misses, because only a used object can show
    // whether old values linger.
    FriendDao dao;
    EXPECT_EQ(20002, dao.getFriendEntityById(20002).userId());
    const FriendEntity &missed = dao.getFriendEntityById(30003);
    EXPECT_EQ(fieldsOf(FriendEntity()), fieldsOf(missed)) << "the friend read before is not kept";
    // An id of -1 is how a caller recognises a miss; the accepted reply test below relies on it to
    // show that no friend was stored.
    EXPECT_EQ(-1, missed.userId());
    EXPECT_EQ(-1, missed.relationType());
    EXPECT_EQ(-1, missed.relationDelType());
    EXPECT_EQ(-1, missed.sex());
}

TEST_F(FriendDaoTest, AClosedConnectionIsReopenedAndReported)
{
    {
        // The connection is closed under its lock, and the scope releases that lock before the dao
        // is called.
        QMutexLocker locker(contacts()->mutex());
        contacts()->database()->close();
    }
    // Has to exist before the save, since the message it looks for is logged during that call.
    MessageCapture capture;
    EXPECT_TRUE(FriendDao().saveFriend(friendOf(20002)));
    EXPECT_TRUE(capture.contains("FriendDao::saveFriend _db is close"));
    EXPECT_EQ(1, countRows(contacts(), "Friend"));
}

TEST_F(FriendDaoTest, TheListHoldsEveryRowByPinyinAndIsReadAfreshEachTime)
{
    FriendDao dao;
    ASSERT_TRUE(dao.saveFriend(friendOf(1, "c", "c")));
    // The last argument marks this friend as deleted. Sorted by "a", "b" and "c", the ids 1, 2 and
    // 3 come out as 2, 3, 1.
    ASSERT_TRUE(dao.saveFriend(friendOf(2, "a", "a", 1)));
    ASSERT_TRUE(dao.saveFriend(friendOf(3, "b", "b")));
    EXPECT_EQ(QList<int>({2, 3, 1}), idsOf(dao.getFriendList())) << "deleted rows included";
    ASSERT_TRUE(dao.saveFriend(friendOf(4, "0", "0")));
    // The digit sorts before the letters, so friend 4 comes first. Four entries rather than seven
    // show that the second read does not append to the first.
    EXPECT_EQ(QList<int>({4, 2, 3, 1}), idsOf(dao.getFriendList()));
}

TEST_F(FriendDaoTest, DeletingAFriendFlagsTheRowAndKeepsIt)
{
    FriendDao dao;
    FriendEntity removedByPeer = friendOf(20002);
    removedByPeer.setRelationDelType(2);
    ASSERT_TRUE(dao.saveFriend(removedByPeer));
    ASSERT_TRUE(dao.saveFriend(friendOf(30003)));

    // Friend 20002 already has a relation deletion type of 2 and still counts as not deleted, so
    // the answer rests on the row's own flag. An id without a row also gives false, which
    // therefore does not prove that the friend exists.
    const struct
    {
        int userId;
        bool deleted;
    } before[] = {{20002, false}, {30003, false}, {40004, false}};
    for (const auto &c : before)
        EXPECT_EQ(c.deleted, dao.isDeletedFriend(c.userId)) << c.userId;

    ASSERT_TRUE(dao.deleteFriend(20002));
    ASSERT_TRUE(dao.deleteFriend(40004)) << "no row: nothing to flag, still a success";
    EXPECT_TRUE(dao.isDeletedFriend(20002));
    EXPECT_FALSE(dao.isDeletedFriend(30003));
    EXPECT_FALSE(dao.isDeletedFriend(40004));
    EXPECT_EQ(2, countRows(contacts(), "Friend"));
    const FriendEntity &read = dao.getFriendEntityById(20002);
    EXPECT_EQ(1, read.delFlag());
    EXPECT_EQ(2, read.relationDelType()) << "the relation is kept";
    // The list still returns the flagged friend, so a caller that wants live friends has to filter
    // by the flag.
    EXPECT_EQ(2, dao.getFriendList().size());
}

TEST_F(FriendDaoTest, AnAcceptedReplyStoresTheFriendAndAcceptsItsApplicationTogether)
{
    FriendDao dao;
    ASSERT_TRUE(dao.saveNewFriendApply(applyOf(20002)));
    ASSERT_TRUE(dao.saveNewFriendApply(applyOf(30003)));
    ASSERT_TRUE(dao.saveFriendAcceptedReply(friendOf(20002)));
    // Only the application with the friend's own id moves to status 1; the other one stays at 0.
    EXPECT_EQ(QStringList({"20002|1", "30003|0"}),
              rowsOf(contacts(), "SELECT ApplyUserId, AuditStatus FROM NewFriendApply ORDER BY 1"));
    EXPECT_EQ(20002, dao.getFriendEntityById(20002).userId());

    ASSERT_TRUE(dao.saveFriendAcceptedReply(friendOf(40004))) << "no application: the friend alone";
    EXPECT_EQ(40004, dao.getFriendEntityById(40004).userId());

    // Either half refused: neither is stored.
    ASSERT_TRUE(refuse(contacts(), "INSERT", "Friend", "new.UserId = 30003"));
    // The friend row is the half that fails here, so the application must still have status 0
    // afterwards.
    EXPECT_FALSE(dao.saveFriendAcceptedReply(friendOf(30003)));
    EXPECT_EQ(0, dao.getNewFriendApplyById(30003).auditStatus());
    // The first refusal must be lifted, or the next call would fail on the friend insert again and
    // never test the other half.
    ASSERT_TRUE(refuseNothing(contacts()));
    // Accepting changes an existing application row, so the refusal is set on UPDATE. The friend
    // written in the same call has to vanish with it.
    ASSERT_TRUE(refuse(contacts(), "UPDATE", "NewFriendApply", "new.ApplyUserId = 30003"));
    EXPECT_FALSE(dao.saveFriendAcceptedReply(friendOf(30003)));
    EXPECT_EQ(-1, dao.getFriendEntityById(30003).userId());
}

TEST_F(FriendDaoTest, AnApplicationRoundTripsAndASecondOneReplacesIt)
{
    FriendDao dao;
    // A copy, so that later lookups on the same dao cannot change it.
    const NewFriendApplyEntity none = dao.getNewFriendApplyById(20002);
    EXPECT_EQ(fieldsOf(NewFriendApplyEntity()), fieldsOf(none));

    NewFriendApplyEntity apply = applyOf(20002);
    apply.setApplyUserPhoto("photo");
    apply.setApplyTime(QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6, 7)));
    apply.setFriendSource(3);
    apply.setApplyRemark("remark 'quoted'");
    apply.setSex(2);
    apply.setProvince("p");
    apply.setCity("c");
    apply.setIsReaded(true);
    apply.setSourceGroup("77");
    apply.setSourceGroupName("group 77");
    ASSERT_TRUE(dao.saveNewFriendApply(apply));
    EXPECT_EQ(fieldsOf(apply), fieldsOf(dao.getNewFriendApplyById(20002)));

    const NewFriendApplyEntity again = applyOf(20002, 1);
    ASSERT_TRUE(dao.saveNewFriendApply(again));
    // The second application sets far fewer fields, and the full comparison shows that the photo,
    // remark and group of the first are gone rather than merged.
    EXPECT_EQ(fieldsOf(again), fieldsOf(dao.getNewFriendApplyById(20002))) << "status and read flag included";

    ASSERT_TRUE(dao.saveNewFriendApply(applyOf(10, 1)));
    EXPECT_EQ(QList<int>({10, 20002}), idsOf(dao.getNewFriendApplyList())) << "pending and accepted, by id";
    // A single lookup between two list reads must not leave its record in the next list.
    dao.getNewFriendApplyById(10);
    EXPECT_EQ(QList<int>({10, 20002}), idsOf(dao.getNewFriendApplyList())) << "read afresh";
}

TEST_F(FriendDaoTest, AnApplicationAndItsApplicantAreStoredTogether)
{
    FriendDao dao;
    FriendEntity applicant = friendOf(20002);
    applicant.setRelationDelType(3);
    ASSERT_TRUE(dao.saveNewFriendApply(applyOf(20002), applicant));
    EXPECT_EQ(3, dao.getFriendEntityById(20002).relationDelType());
    EXPECT_EQ(20002, dao.getNewFriendApplyById(20002).applyUserId());

    // Each table is refused in turn, so whichever half is written first is also tested for being
    // rolled back when the other fails.
    const struct
    {
        const char *table;
        const char *condition;
    } refusals[] = {{"Friend", "new.UserId = 30003"}, {"NewFriendApply", "new.ApplyUserId = 30003"}};
    for (const auto &refusal : refusals) {
        ASSERT_TRUE(refuse(contacts(), "INSERT", refusal.table, refusal.condition));
        EXPECT_FALSE(dao.saveNewFriendApply(applyOf(30003), friendOf(30003))) << refusal.table;
        EXPECT_EQ(0, countRows(contacts(), "NewFriendApply", "ApplyUserId = 30003")) << refusal.table;
        EXPECT_EQ(0, countRows(contacts(), "Friend", "UserId = 30003")) << refusal.table;
        // Lifted at the end of each pass; otherwise the second pass could fail because of the
        // first refusal and prove nothing about its own table.
        ASSERT_TRUE(refuseNothing(contacts()));
    }
}

TEST_F(FriendDaoTest, AnApplicationListKeepsWhatWasWrittenBeforeAFailure)
{
    FriendDao dao;
    EXPECT_FALSE(dao.saveNewFriendApplyList({})) << "nothing written";
    ASSERT_TRUE(refuse(contacts(), "INSERT", "NewFriendApply", "new.ApplyUserId = 3"));
    // Unlike the save of an application with its applicant, this list is not one transaction.
    // Applications 1 and 2 stay, 3 is refused and 4 is not written, so after a false the caller
    // may find part of the list stored.
    EXPECT_FALSE(dao.saveNewFriendApplyList({applyOf(1), applyOf(2), applyOf(3), applyOf(4)}));
    EXPECT_EQ(QList<int>({1, 2}), idsOf(dao.getNewFriendApplyList()));
    ASSERT_TRUE(refuseNothing(contacts()));
    EXPECT_TRUE(dao.saveNewFriendApplyList({applyOf(3), applyOf(4)}));
    EXPECT_EQ(4, countRows(contacts(), "NewFriendApply"));
}

TEST_F(FriendDaoTest, ApplicationsAreDeletedByTheirNumericIds)
{
    // An id without a row, such as "9", is no failure, and an empty list succeeds, unlike an empty
    // save. One id that is not a number rejects the whole list before anything is deleted: with
    // "1" and "x", application 1 is still there.
    const struct
    {
        QList<QString> ids;
        bool result;
        QList<int> left;
    } cases[] = {
        {{}, true, {1, 2, 3}},          {{"2", "9"}, true, {1, 3}},
        {{"1", "x"}, false, {1, 2, 3}}, {{"1) OR (1=1"}, false, {1, 2, 3}},
        {{"3", ""}, false, {1, 2, 3}},
    };
    for (const auto &c : cases) {
        FriendDao dao;
        // Stores the three applications again for each case, since the second case removes
        // application 2.
        ASSERT_TRUE(dao.saveNewFriendApplyList({applyOf(1), applyOf(2), applyOf(3)}));
        EXPECT_EQ(c.result, dao.deleteNewFriendApplyList(c.ids)) << QStringList(c.ids).join(',').toStdString();
        EXPECT_EQ(c.left, idsOf(dao.getNewFriendApplyList())) << QStringList(c.ids).join(',').toStdString();
    }
}

} // namespace
