// What the data initialisation loads from the stores into the runtime cache: friends, groups, conversation
// views and the newest messages of each conversation; a group conversation whose group is missing asks the
// server once.
#include "datainit_support.h"

#include "cache/dao/conversationdao.h"
#include "cache/dao/frienddao.h"
#include "cache/dao/groupdao.h"

#include <gtest/gtest.h>

namespace tivora::test {
namespace {

ChatMsgEntity messageIn(const QString &conversationId, int n, int state)
{
    ChatMsgEntity m;
    // The number is padded to two digits, so 3 becomes "-m03" after the conversation id. The text
    // order used by ORDER BY Id then equals the order of the messages, up to 99.
    m.setId(QStringLiteral("%1-m%2").arg(conversationId).arg(n, 2, 10, QLatin1Char('0')));
    m.setMsgId(QStringLiteral("srv-") + m.id());
    m.setConversationId(conversationId);
    m.setFrom(1001);
    m.setTo(2001);
    m.setMsgType(QStringLiteral("txt"));
    // Each number is one second later than the one before, so n alone decides which messages are
    // the newest.
    m.setMsgTime(1700000000000LL + n * 1000);
    m.setMsgContent(QStringLiteral("text %1").arg(n));
    m.setMsgState(state);
    return m;
}

// For a group conversation, chat mode 2 in this suite, userId carries the group's id; for chat
// mode 1 it is the other user's id.
ConversationEntity conversation(const QString &id, int chatMode, int userId)
{
    ConversationEntity c;
    c.setId(id);
    c.setChatMode(chatMode);
    c.setChatType(0);
    c.setUserId(userId);
    c.setUserName(QStringLiteral("name of %1").arg(userId));
    return c;
}

using DataInitLoadingTest = DataInitTest;

TEST_F(DataInitLoadingTest, AnEmptyStoreStillSendsTheEmptyConversationList)
{
    runTask();

    // An empty list is still announced, as "views:0", while no message list is sent and no group
    // is asked for.
    const QStringList events = cacheEvents();
    EXPECT_TRUE(events.contains(QStringLiteral("views:0"))) << events.join(' ').toStdString();
    EXPECT_TRUE(events.filter(QStringLiteral("messages:")).isEmpty());
    EXPECT_TRUE(requestsTo(kGetGroupPath).empty());
}

TEST_F(DataInitLoadingTest, StoredListsAndTheTenNewestMessagesReachTheCache)
{
    // The fixture starts without databases, so they are made here; the saves below need their
    // tables before the task runs.
    ASSERT_TRUE(prepareAppDatabase());
    ASSERT_TRUE(prepareUserDatabases());
    ASSERT_TRUE(FriendDao().saveFriend(friendOf(2001, QStringLiteral("Ann"))));
    ASSERT_TRUE(GroupDao().saveGroup(groupOf(5)));
    // The ids are built from the chat mode, the signed-in user 1001 and the partner or group. Only
    // group 5 has been saved, so the conversation with 7 is the one that lacks its group.
    const QString single = QStringLiteral("1__1001__2001");
    const QString stored = QStringLiteral("2__1001__5");
    const QString missing = QStringLiteral("2__1001__7");
    // Twelve messages; the two newest were left sending and fetching by an earlier run.
    for (int n = 1; n <= 12; ++n)
        ASSERT_TRUE(ConversationDao().saveChatMsg(conversation(single, 1, 2001), messageIn(single, n,
                                                                                           n == 12   ? 1
                                                                                           : n == 11 ? 2
                                                                                                     : 3)));
    ASSERT_TRUE(ConversationDao().saveChatMsg(conversation(stored, 2, 5), messageIn(stored, 1, 3)));
    ASSERT_TRUE(ConversationDao().saveChatMsg(conversation(missing, 2, 7), messageIn(missing, 1, 3)));
    // Set before the run, because the task asks for the group while it loads. Only the name in
    // this answer can explain the "seven" found in the store afterwards.
    web.setResponder(kGetGroupPath, [](const tivora::peers::HttpRequestRecord &) {
        Json::Value data(Json::objectValue);
        data["userIsInGroup"] = true;
        data["item"]["groupId"] = 7;
        data["item"]["groupName"] = "seven";
        data["item"]["groupPhoto"] = "http://cdn.example/7.png";
        return tivora::peers::WebAnswer::envelope(0, {}, data);
    });

    runTask();

    const QStringList events = cacheEvents();
    SCOPED_TRACE(events.join('\n').toStdString());
    // value(0) gives an empty string when no such event was recorded, so a missing event fails the
    // comparison and does not index past the end.
    EXPECT_EQ(events.filter(QStringLiteral("friends:")).value(0), QStringLiteral("friends:2001"));
    EXPECT_EQ(events.filter(QStringLiteral("groups:")).value(0), QStringLiteral("groups:5"));
    // The conversation without a stored group is counted too: one single and two group
    // conversations.
    EXPECT_TRUE(events.contains(QStringLiteral("views:3")));
    EXPECT_TRUE(events.contains(QStringLiteral("group:7:1")));

    const QStringList lists = events.filter(QStringLiteral("messages:"));
    ASSERT_EQ(lists.size(), 3);
    // The first two parts, the word messages and the conversation id, are cut off at the colons
    // and the rest is split into message ids. This works as long as the ids themselves hold no
    // colon.
    const QStringList singleIds = lists.filter(single).value(0).section(':', 2).split(',');
    ASSERT_EQ(singleIds.size(), 10);
    // Of twelve messages the ten newest are m03 to m12; m01 and m02 stay in the store. The state
    // given here does not matter, since only the id is used.
    for (int n = 3; n <= 12; ++n)
        EXPECT_TRUE(singleIds.contains(messageIn(single, n, 3).id())) << n;
    // The missing group does not keep its conversation's messages from being loaded.
    EXPECT_EQ(lists.filter(missing).size(), 1);

    // Messages left in flight are failed; the missing group was asked once and kept as deleted.
    EXPECT_EQ(rowsOf(tivoraSDK::tivoraMsgDatabase::instance(),
                     QStringLiteral("SELECT Id, MsgState FROM ChatMsg WHERE MsgState <> 3 ORDER BY Id")),
              (QStringList{single + "-m11|-1", single + "-m12|-1"}));
    const auto groupRequests = requestsTo(kGetGroupPath);
    ASSERT_EQ(groupRequests.size(), 1u);
    EXPECT_EQ(dataOf(groupRequests.front()).value(QStringLiteral("groupId")).toInt(), 7);
    // Group 5 is untouched. Group 7 had no row before the run and now has one with the name from
    // the reply and DelFlag 1, matching the event "group:7:1".
    EXPECT_EQ(rowsOf(TivoraContactDatabase::instance(),
                     QStringLiteral("SELECT GroupId, GroupName, DelFlag FROM GroupList ORDER BY GroupId")),
              (QStringList{QStringLiteral("5|group 5|0"), QStringLiteral("7|seven|1")}));
}

} // namespace
} // namespace tivora::test
