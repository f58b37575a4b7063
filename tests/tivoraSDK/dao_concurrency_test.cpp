// The threads of the library share one connection per database under its lock, also while a new login binds
// another user's files.
#include "sdk_db_fixture.h"

#include "cache/dao/chatmsgdao.h"
#include "cache/dao/contactsyncrecorddao.h"
#include "cache/dao/conversationdao.h"
#include "cache/dao/frienddao.h"
#include "dao_contact_support.h"

#include <QThread>

#include <atomic>
#include <iostream>
#include <memory>
#include <vector>

using namespace tivora::test;

namespace {

ChatMsgEntity message(const QString &id, const QString &conversationId)
{
    ChatMsgEntity m;
    m.setId(id);
    m.setMsgId("s-" + id);
    m.setConversationId(conversationId);
    m.setMsgType("txt");
    m.setMsgState(3);
    return m;
}

class ConcurrencyTest : public SdkDatabaseTest
{
protected:
    void SetUp() override
    {
        // Thousands of statement traces would only slow the run down.
        QLoggingCategory::setFilterRules("default.debug=false");
        SdkDatabaseTest::SetUp();
    }
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }

    // Runs body(thread, i) for i in [0, rounds) on each of two threads; returns once both are done.
    template<typename Body> static void onTwoThreads(int rounds, Body body, const std::function<void()> &meanwhile = {})
    {
        std::unique_ptr<QThread> threads[2];
        for (int t = 0; t < 2; ++t) {
            threads[t].reset(QThread::create([t, rounds, body] {
                for (int i = 0; i < rounds; ++i)
                    body(t, i);
            }));
            threads[t]->start();
        }
        if (meanwhile)
            meanwhile();
        for (auto &thread : threads)
            ASSERT_TRUE(thread->wait(100000)) << "a thread did not finish";
    }
};

TEST_F(ConcurrencyTest, TwoThreadsOnOneDatabaseBothFinishWithEveryRow)
{
    const int rounds = 300;
    std::atomic<int> failures{0};
    onTwoThreads(rounds, [&](int t, int i) {
        const QString conversationId = "1__10001__" + QString::number(t);
        ConversationEntity conversation;
        conversation.setId(conversationId);
        conversation.setUnreadCount(i);
        const QString id = QString("t%1-%2").arg(t).arg(i);
        bool ok = (i % 2 == 0) ? ConversationDao().saveChatMsg(conversation, message(id, conversationId))
                               : ChatMsgDao().saveChatMsg(message(id, conversationId));
        ok = ok && ChatMsgDao().getChatMsgById(id).id() == id;
        ok = ok && ChatMsgDao().getChatMsgList(conversationId, 5).size() == 5 - qMax(0, 4 - i);
        ok = ok && !ContactSyncRecordDao().getContactSyncRecordList().isEmpty();
        if (!ok)
            ++failures;
    });
    EXPECT_EQ(0, failures);
    EXPECT_EQ(2 * rounds, countRows(messages(), "ChatMsg"));
    EXPECT_EQ(2, countRows(messages(), "Conversation"));
}

TEST_F(ConcurrencyTest, TwoThreadsKeepWorkingAcrossAUserSwitch)
{
    const int rounds = 400;
    std::atomic<int> saved{0};
    std::atomic<int> started{0};
    onTwoThreads(
        rounds,
        [&](int t, int i) {
            ++started;
            const QString conversationId = "1__x__" + QString::number(t);
            if (ChatMsgDao().saveChatMsg(message(QString("t%1-%2").arg(t).arg(i), conversationId)))
                ++saved;
            ChatMsgDao().getChatMsgList(conversationId, 3);
            ChatMsgDao().getUnreadMsgCount();
        },
        [&] {
            // A logout and the next login while the queue threads keep running.
            ASSERT_TRUE(waitUntil([&] { return started > 50; }));
            signIn("20002");
            ASSERT_TRUE(prepareUserDatabases());
        });

    // Every save that succeeded landed in one of the two users' files, none twice.
    const int second = countRows(messages(), "ChatMsg");
    signIn(kUser);
    ASSERT_TRUE(prepareUserDatabases());
    const int first = countRows(messages(), "ChatMsg");
    EXPECT_EQ(saved.load(), first + second);
    EXPECT_GT(first, 0);
}

// Eight threads read both user databases while the main thread closes and reopens them (each new binding of the
// user's files, as every login makes, closes the connection; the next statement opens it again): every read finds
// what is stored. 250 times here; scripts/sdk-harness runs it with TIVORA_SDK_REOPENINGS=1000.
TEST_F(ConcurrencyTest, EveryReadFindsItsRowsWhileTheDatabasesAreClosedAndReopened)
{
    const QString conversationId = QStringLiteral("1__10001__20002");
    ConversationEntity conversation;
    conversation.setId(conversationId);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(ConversationDao().saveChatMsg(conversation, message(QString("r%1").arg(i), conversationId)));
    ASSERT_TRUE(FriendDao().saveFriend(friendOf(20002, "Ann")));

    std::atomic<bool> done{false};
    std::atomic<long> reads{0};
    std::atomic<long> failed{0};
    std::vector<std::unique_ptr<QThread>> readers;
    for (int t = 0; t < 8; ++t) {
        readers.emplace_back(QThread::create([&, t] {
            for (int i = 0; !done; ++i) {
                const QString id = QString("r%1").arg((t + i) % 20);
                const bool found = ChatMsgDao().getChatMsgById(id).id() == id &&
                                   ChatMsgDao().getChatMsgList(conversationId, 5).size() == 5 &&
                                   FriendDao().getFriendEntityById(20002).userName() == "Ann";
                ++reads;
                if (!found)
                    ++failed;
            }
        }));
        readers.back()->start();
    }
    const int reopenings = qEnvironmentVariableIntValue("TIVORA_SDK_REOPENINGS") > 0
                               ? qEnvironmentVariableIntValue("TIVORA_SDK_REOPENINGS")
                               : 250;
    for (int i = 0; i < reopenings; ++i) {
        tivoraSDK::tivoraMsgDatabase::instance()->init();
        TivoraContactDatabase::instance()->init();
        QThread::usleep(200);
    }
    done = true;
    for (auto &reader : readers)
        ASSERT_TRUE(reader->wait(100000));
    RecordProperty("reads", int(reads));
    std::cout << reads << " reads of three statements each while both databases were closed and reopened " << reopenings
              << " times; " << failed << " failed" << std::endl;
    EXPECT_EQ(failed, 0);
    EXPECT_GT(reads, reopenings);
}

} // namespace
