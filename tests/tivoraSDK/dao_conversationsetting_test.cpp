// Conversation settings and the synchronisation times they and the contact stores are stamped with.
#include "sdk_db_fixture.h"

#include "cache/dao/contactsyncrecorddao.h"
#include "cache/dao/conversationsettingdao.h"

#include <QThread>

#include <atomic>

using namespace tivora::test;

namespace {

// Only the id and the do-not-disturb flag vary; the rest are fixed values the round-trip test
// compares against. The top time ends in 123 milliseconds, so a store that kept whole seconds
// would read back 1700000000000 and fail.
ConversationSettingEntity setting(const QString &id, int doNotDisturb = 0)
{
    ConversationSettingEntity s;
    s.setId(id);
    s.setUserId(7);
    s.setMsgItemId(8);
    s.setTopTime(QDateTime::fromMSecsSinceEpoch(1700000000123LL));
    s.setDoNotDisturb(doNotDisturb);
    s.setEndChat(1);
    s.setDelFlag(0);
    s.setItemType(2);
    return s;
}

// The sync time is carried as text, which is why the tests can use short marks such as "t1" in
// place of a date.
ContactSyncRecordEntity stamp(const QString &item, const QString &time)
{
    ContactSyncRecordEntity record;
    record.setItemName(item);
    record.setSyncDateTime(time);
    return record;
}

const QString kSettingsItem = "myMsgItemSetLastUpdateTime";

using ConversationSettingDaoTest = SdkDatabaseTest;

TEST_F(ConversationSettingDaoTest, ASettingRoundTripsToTheMillisecond)
{
    ConversationSettingDao fresh;
    const ConversationSettingEntity &none = fresh.getConversationSettingEntity("1__10001__2");
    EXPECT_FALSE(none.topTime().isValid());
    EXPECT_EQ(0, none.doNotDisturb() + none.endChat() + none.delFlag() + none.userId());

    ASSERT_TRUE(ConversationSettingDao().saveConversationSetting(setting("1__10001__2", 1)));
    // A new object has read nothing yet, so the values compared below can only come from the
    // stored row.
    ConversationSettingDao dao;
    const ConversationSettingEntity &read = dao.getConversationSettingEntity("1__10001__2");
    EXPECT_EQ(1700000000123LL, read.topTime().toMSecsSinceEpoch());
    EXPECT_EQ(QStringList({"7", "8", "1", "1", "0", "2"}),
              QStringList({QString::number(read.userId()), QString::number(read.msgItemId()),
                           QString::number(read.doNotDisturb()), QString::number(read.endChat()),
                           QString::number(read.delFlag()), QString::number(read.itemType())}));
    // A miss leaves the last entity in place here, so a caller that reuses one object has to
    // compare the id before trusting the fields. FriendDao resets its entity instead.
    EXPECT_EQ("1__10001__2", dao.getConversationSettingEntity("other").id()) << "kept from the earlier read";

    ConversationSettingEntity unpinned = setting("1__10001__2");
    // A null time has to overwrite the stored one. If the save skipped invalid times, the
    // conversation would keep its old top time.
    unpinned.setTopTime(QDateTime());
    ASSERT_TRUE(ConversationSettingDao().saveConversationSetting(unpinned));
    EXPECT_FALSE(ConversationSettingDao().getConversationSettingEntity("1__10001__2").topTime().isValid());
}

TEST_F(ConversationSettingDaoTest, AListIsSavedWithItsStampOrNotAtAll)
{
    ConversationSettingDao dao;
    EXPECT_TRUE(dao.saveConversationSettingList({setting("a"), setting("b")}, stamp(kSettingsItem, "t1")));
    EXPECT_EQ(2, countRows(messages(), "ConversationSetting"));
    EXPECT_EQ("t1", ConversationSettingDao().getLastTimeByItemName(kSettingsItem));

    // False does not mean that nothing was stored: the empty list still commits its stamp, as the
    // "t2" read next shows.
    EXPECT_FALSE(dao.saveConversationSettingList({}, stamp(kSettingsItem, "t2"))) << "no row written";
    EXPECT_EQ("t2", ConversationSettingDao().getLastTimeByItemName(kSettingsItem));

    // Row "c" comes before the refused "d". The count staying at 2 and the stamp at "t2" show that
    // the rows and the stamp share one transaction.
    ASSERT_TRUE(refuse(messages(), "INSERT", "ConversationSetting", "new.Id = 'd'"));
    EXPECT_FALSE(dao.saveConversationSettingList({setting("c"), setting("d")}, stamp(kSettingsItem, "t3")));
    EXPECT_EQ(2, countRows(messages(), "ConversationSetting"));
    EXPECT_EQ("t2", ConversationSettingDao().getLastTimeByItemName(kSettingsItem));
}

TEST_F(ConversationSettingDaoTest, WithoutItsSyncTableTheMessageDatabaseKeepsNoSettings)
{
    // Without the table the stamp cannot be written, so the setting "a" has to be undone with it.
    ASSERT_TRUE(execOn(messages(), "DROP TABLE ContactSyncRecord"));
    EXPECT_FALSE(ConversationSettingDao().saveConversationSettingList({setting("a")}, stamp(kSettingsItem, "t1")));
    EXPECT_EQ(0, countRows(messages(), "ConversationSetting"));
    // Nothing to read there: the lookup falls back to the contact database, which has no such item.
    EXPECT_EQ("", ConversationSettingDao().getLastTimeByItemName(kSettingsItem));
}

TEST_F(ConversationSettingDaoTest, SyncTimesAreFoundByTheirExactItemName)
{
    ASSERT_TRUE(execOn(contacts(), "UPDATE ContactSyncRecord SET SyncDateTime = '2024-03-05 10:00:00' WHERE "
                                   "ItemName = 'contactLastUpdateTime'"));
    ContactSyncRecordDao dao;
    EXPECT_EQ("2024-03-05 10:00:00", dao.getLastTimeByItemName("contactLastUpdateTime"));
    EXPECT_EQ("", dao.getLastTimeByItemName("myGroupLastUpdateTime")) << "seeded with an empty time";
    // Differs from the stored name only in the case of its first letter, so the match is case
    // sensitive.
    EXPECT_EQ("", dao.getLastTimeByItemName("ContactLastUpdateTime"));
    EXPECT_EQ("", dao.getLastTimeByItemName("unknown"));

    // One read per object: a time stamped later is not seen by it.
    ASSERT_TRUE(execOn(contacts(), "UPDATE ContactSyncRecord SET SyncDateTime = 'later'"));
    EXPECT_EQ("2024-03-05 10:00:00", dao.getLastTimeByItemName("contactLastUpdateTime"));
    EXPECT_EQ("later", ContactSyncRecordDao().getLastTimeByItemName("contactLastUpdateTime"));
}

TEST_F(ConversationSettingDaoTest, AHandleReadTwiceYieldsItsRecordsTwice)
{
    TVDatabase *handle = nullptr;
    {
        QMutexLocker locker(contacts()->mutex());
        handle = contacts()->database();
    }
    // The overload taking a handle appends to the list the object already holds, hence 4 and then
    // 8. The other two reads start empty: 4 for the contact database and 5, not 9, for the message
    // database.
    ContactSyncRecordDao dao;
    EXPECT_EQ(4, dao.getContactSyncRecordList(handle).size());
    EXPECT_EQ(8, dao.getContactSyncRecordList(handle).size());
    EXPECT_EQ(4, dao.getContactSyncRecordList().size()) << "the contact read starts empty";
    EXPECT_EQ(5, dao.getContactSyncRecordList(messages()).size());
}

TEST_F(ConversationSettingDaoTest, SyncReadsWaitForTheirDatabasesLock)
{
    // The flag is read while the reader may still be running, so it is atomic. The plain string is
    // read only after the thread has ended.
    std::atomic<bool> done{false};
    QString time;
    QThread *reader = nullptr;
    {
        // The scope has to close before the long wait below, or the reader could never get the
        // lock and finish.
        QMutexLocker locker(messages()->mutex());
        reader = QThread::create([&] {
            time = ConversationSettingDao().getLastTimeByItemName(kSettingsItem);
            done = true;
        });
        reader->start();
        // Holding the lock, the reader cannot get through however long it is given.
        EXPECT_FALSE(reader->wait(300));
        EXPECT_FALSE(done);
    }
    // A QThread must not be deleted while it runs, so a failed wait leaves the test before the
    // delete.
    ASSERT_TRUE(reader->wait(30000));
    delete reader;
    EXPECT_TRUE(done);
    EXPECT_EQ("", time);
}

} // namespace
