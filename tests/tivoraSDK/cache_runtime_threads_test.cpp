// The cache used from other threads: producers emit while a reader looks models up and copies the containers,
// and the operations that make models, called from another thread, make them on the cache's thread.
#include "cache_runtime_support.h"

#include "cache/dao/groupmemberdao.h"

#include <QLoggingCategory>
#include <QThread>

#include <atomic>
#include <memory>

using namespace tivora::test;
using tivoraSDK::MessageModel;

namespace {

// Exercises the runtime cache from threads other than the one it lives on, the test's main thread.
// Worker threads emit the cache's signals, look models up or call its model-making operations, and
// the main thread has to keep delivering posted calls meanwhile, or the queued slots would not
// run. Each test waits for its workers to end before it checks the results, so values written by a
// worker can be read without a lock. The checks cover both the stored contents and the thread on
// which models were made or changed.
class SdkCacheThreads : public CacheTest
{
protected:
    void SetUp() override
    {
        CacheTest::SetUp();
        // Filter rules apply to the whole process, so TearDown has to reset them or later tests in
        // the same run would lose their debug output too.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false")); // the cache traces every lookup
    }
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }

    // Runs the work on a thread of its own and keeps the cache's thread (this one) delivering until it ends.
    static void runElsewhere(const std::function<void()> &work)
    {
        std::unique_ptr<QThread> thread(QThread::create(work));
        thread->start();
        // wait(0) only polls. A blocking wait would stop this thread from delivering, and work
        // that needs the cache's thread could then never end. A failed ASSERT here leaves only
        // this helper, and the calling test goes on.
        ASSERT_TRUE(waitUntil([&] { return thread->wait(0); }, 60000));
    }
};

TEST_F(SdkCacheThreads, LookupsAndCopiesFromASecondThreadWhileSlotsRun)
{
    constexpr int kRounds = 1000;
    for (int groupId : {300, 301})
        ASSERT_TRUE(GroupMemberDao().saveGroupMember(memberOf(groupId, 40004)));

    std::atomic<bool> reading{true};
    std::atomic<int> found{0};
    std::unique_ptr<QThread> producer(QThread::create([&] {
        // Each round touches its own contact and alternates between groups 300 and 301. Round 7
        // makes contact 20007, group 301, member 40011 and message L7, then sets the name to "name
        // 7", which is checked at the end. Group 300 is cleared after round 500 and set again from
        // round 502 on, while 301 is never cleared and must exist at the end.
        for (int i = 0; i < kRounds; ++i) {
            emit cache->signal_setFriendEntityHash({friendOf(20000 + i)});
            emit cache->signal_setGroupEntityHash({groupOf(300 + i % 2)});
            emit cache->signal_setGroupMemberModel(memberOf(300 + i % 2, 40004 + i));
            emit cache->signal_addMessageModel(1, 0,
                                               chatMsg(QStringLiteral("L%1").arg(i), oneToOne(20000 + i), 20000 + i));
            emit cache->signal_updateContactName(20000 + i, QStringLiteral("name %1").arg(i));
            if (i == kRounds / 2)
                emit cache->signal_clearGroupModel(300);
        }
    }));
    std::unique_ptr<QThread> reader(QThread::create([&] {
        while (reading) {
            // Steps of 7 give 143 contacts a pass, 0 to 994. The returned pointers are only tested
            // for null, since the models are changed on the cache's thread while this loop runs.
            for (int i = 0; i < kRounds; i += 7) {
                found += cache->getContactModel(20000 + i) ? 1 : 0;
                found += cache->isExistContact(20000 + i) ? 1 : 0;
                found += cache->getConversationModel(oneToOne(20000 + i)) ? 1 : 0;
                found += cache->getMessageModel(oneToOne(20000 + i), QStringLiteral("L%1").arg(i)) ? 1 : 0;
                found += cache->getGroupMemberModel(301, 40004 + i) ? 1 : 0;
            }
            found += cache->isExistGroup(301) ? 1 : 0;
            found += cache->getGroupModel(300) ? 1 : 0;
            const QHash<int, FriendEntity> friends = cache->friendEntityHashCopy();
            for (const FriendEntity &f : friends)
                found += f.userRemark().isEmpty() ? 0 : 1;
            found += cache->contactModelHashCopy().size();
            found += cache->groupModelHashCopy().size();
            found += cache->groupMemberHashCopy(301).size();
        }
    }));
    reader->start();
    producer->start();
    // The reader keeps going while this thread runs the slots, until everything has been delivered.
    const QString lastLocalId = QStringLiteral("L%1").arg(kRounds - 1);
    EXPECT_TRUE(waitUntil(
        [&] { return producer->wait(0) && cache->getMessageModel(oneToOne(20000 + kRounds - 1), lastLocalId); },
        60000));
    // The last round emits its name update after its message, so that update may still be queued
    // when the wait above finds the message.
    settle();
    // The reader stops only after the last delivery, so its lookups overlap the slots throughout.
    reading = false;
    EXPECT_TRUE(waitUntil([&] { return reader->wait(0); }, 60000));

    EXPECT_GT(found.load(), 0);
    EXPECT_EQ(cache->contactModelHashCopy().size(), kRounds);
    EXPECT_EQ(cache->friendEntityHashCopy().value(20007).userRemark(), "name 7");
    EXPECT_NE(cache->getMessageModel(oneToOne(20000 + kRounds - 1), QStringLiteral("L%1").arg(kRounds - 1)), nullptr);
    // The 1000 messages are all unread and come from other users, so each adds one to the total.
    EXPECT_EQ(total(), kRounds);
    EXPECT_TRUE(cache->isExistGroup(301));
}

TEST_F(SdkCacheThreads, ModelsMadeForAnotherThreadAreMadeOnTheCachesThread)
{
    FriendEntity ann = friendOf(20002, "Ann");
    ann.setUserRemark("Annie");
    // Called directly on the cache's thread, so the contact is in place before the worker starts.
    // Its remark "Annie" must win over the name "Ann" as the sender name.
    cache->slot_updateContactModel(ann);

    tivoraSDK::ConversationModel *conversation = nullptr;
    MessageModel *registered = nullptr;
    QString senderName;
    runElsewhere([&] {
        conversation = cache->createConversationModel(ChatModeClass::ChatMode(1), ChatTypeClass::ChatType(0), 20002,
                                                      oneToOne(20002));
        registered = cache->registerMessageModel(conversationOf(oneToOne(20002), 1, 0, 20002),
                                                 chatMsg("L1", oneToOne(20002), 20002));
        // A history task converting on its own thread: the sender is looked up where the models live.
        MessageModel converted;
        cache->chatMsgEntityToMessageModel(ChatModeClass::ChatMode(1), ChatTypeClass::ChatType(0),
                                           chatMsg("L2", oneToOne(20002), 20002), converted);
        senderName = converted.getSenderName();
    });
    ASSERT_NE(conversation, nullptr);
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(conversation->thread(), cache->thread());
    EXPECT_EQ(conversation->parent(), cache);
    EXPECT_EQ(registered->thread(), cache->thread());
    EXPECT_EQ(registered->parent(), cache);
    EXPECT_EQ(cache->getMessageModel(oneToOne(20002), "L1"), registered);
    EXPECT_EQ(senderName, "Annie");
}

TEST_F(SdkCacheThreads, CurrentUserSetFromAnotherThreadIsChangedOnTheCachesThread)
{
    QThread *changedOn = nullptr;
    // A direct connection runs the lambda on whichever thread emits userNameChanged. With a queued
    // one it would run on the cache's thread in any case and prove nothing.
    QObject::connect(
        cache->getCurrentUserModel(), &tivoraSDK::UserModel::userNameChanged, cache,
        [&] { changedOn = QThread::currentThread(); }, Qt::DirectConnection);
    runElsewhere([&] {
        tivoraSDK::UserModel user;
        user.setUserName("from elsewhere");
        user.setToken("t");
        emit cache->signal_setCurrentUserModel(user);
    });
    // No settle() is needed before these checks: the change must have arrived by the time
    // runElsewhere returns.
    EXPECT_EQ(cache->getCurrentUserModel()->getUserName(), "from elsewhere");
    EXPECT_EQ(cache->getCurrentUserModel()->getToken(), "t");
    EXPECT_EQ(changedOn, cache->thread());
}

} // namespace
