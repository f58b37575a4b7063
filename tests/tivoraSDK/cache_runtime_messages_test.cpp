// Messages and conversations kept in step by the cache: when a conversation is new and announced, how the
// summary and the unread counts move, handed-in models, retractions, the conversation list and downloads.
#include "cache_runtime_support.h"

#include <QPointer>
#include <QThread>

#include <ostream>

using namespace tivora::test;
using tivoraSDK::ConversationModel;
using tivoraSDK::MessageModel;

namespace {

class SdkCacheMessages : public CacheTest
{
protected:
    void add(int chatMode, int chatType, const ChatMsgEntity &message)
    {
        emit cache->signal_addMessageModel(chatMode, chatType, message);
        settle();
    }
    ConversationModel *conversation(const QString &id) { return cache->getConversationModel(id); }

    HostRecord host{TivoraRuntimeCache::instance()};
};

TEST_F(SdkCacheMessages, UnreadMessageOfAnUnseenConversationAnnouncesTheConversationBeforeTheMessage)
{
    add(1, 0, chatMsg("L1", oneToOne(20002), 20002));
    EXPECT_EQ(host.events, (QStringList{"conversation:" + oneToOne(20002), "message:L1"}));
    ConversationModel *c = conversation(oneToOne(20002));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getUnreadCount(), 1);
    EXPECT_EQ(c->getItemId(), 20002); // the peer sent it
    EXPECT_EQ(c->getLastMessage(), "content of L1");
    EXPECT_EQ(c->getLastMessageTime(), QDateTime::fromMSecsSinceEpoch(atMinute(0)));
    EXPECT_EQ(total(), 1);
    ASSERT_NE(cache->getMessageModel(oneToOne(20002), "L1"), nullptr);
    EXPECT_EQ(cache->getMessageModel(oneToOne(20002), "L1")->parent(), cache);
}

TEST_F(SdkCacheMessages, ConversationRecordFirstAnnouncesOnlyTheMessage)
{
    emit cache->signal_addMessageModel(conversationOf(oneToOne(20002), 1, 0, 20002),
                                       chatMsg("L1", oneToOne(20002), 20002));
    settle();
    EXPECT_EQ(host.events, QStringList{"message:L1"});
    ASSERT_NE(conversation(oneToOne(20002)), nullptr);
    EXPECT_EQ(conversation(oneToOne(20002))->getUnreadCount(), 1);
    EXPECT_EQ(total(), 1);
}

TEST_F(SdkCacheMessages, FirstUnreadMessageOfAListedConversationCountsWithoutAnnouncingIt)
{
    ConversationView view;
    view.setId(oneToOne(20002));
    view.setUserId(20002);
    view.setChatMode(1);
    emit cache->signal_initConversationViewHash({view});
    settle();
    add(1, 0, chatMsg("L1", oneToOne(20002), 20002));
    EXPECT_EQ(host.events, (QStringList{"list:1", "message:L1"}));
    EXPECT_EQ(conversation(oneToOne(20002))->getUnreadCount(), 1);
}

TEST_F(SdkCacheMessages, OwnMessageNamesThePeerAsItemAndTheFileHelperTheUser)
{
    ChatMsgEntity mine = chatMsg("L1", oneToOne(20002), kMe, "txt", true);
    add(1, 0, mine);
    EXPECT_EQ(conversation(oneToOne(20002))->getItemId(), 20002);
    EXPECT_EQ(conversation(oneToOne(20002))->getUnreadCount(), 0);

    add(1, 3, chatMsg("L2", oneToOne(kMe), kMe, "txt", true));
    EXPECT_EQ(conversation(oneToOne(kMe))->getItemId(), kMe);

    add(2, 0, chatMsg("L3", groupChat(300), 20002));
    EXPECT_EQ(conversation(groupChat(300))->getItemId(), 0); // a group keeps its own
}

TEST_F(SdkCacheMessages, HistoryPageAddsOldestFirstAndNeverMovesTheSummaryBack)
{
    const ConversationEntity row = conversationOf(groupChat(300), 2, 0, 300);
    // Pages come newest first; a shared dynamic is not shown.
    emit cache->signal_initMessageModelList(row, {chatMsg("L3", groupChat(300), 20002, "txt", false, atMinute(3)),
                                                  chatMsg("L2", groupChat(300), 20002, "shareDyn", false, atMinute(2)),
                                                  chatMsg("L1", groupChat(300), 20002, "txt", false, atMinute(1))});
    settle();
    EXPECT_EQ(host.events, (QStringList{"conversation:" + groupChat(300), "message:L1", "message:L3"}));
    EXPECT_EQ(conversation(groupChat(300))->getLastMessage(), "content of L3");
    EXPECT_EQ(conversation(groupChat(300))->getUnreadCount(), 2);

    emit cache->signal_initMessageModelList(row, {chatMsg("L0", groupChat(300), 20002, "txt", true, atMinute(0))});
    settle();
    EXPECT_EQ(conversation(groupChat(300))->getLastMessage(), "content of L3");
    EXPECT_EQ(conversation(groupChat(300))->getLastMessageTime(), QDateTime::fromMSecsSinceEpoch(atMinute(3)));
    EXPECT_EQ(conversation(groupChat(300))->getUnreadCount(), 2);
    EXPECT_NE(cache->getMessageModel(groupChat(300), "L0"), nullptr);
    EXPECT_EQ(total(), 2);
}

struct Counting
{
    int chatMode;
    int chatType;
    bool isReaded;
    int total;
};

void PrintTo(const Counting &c, std::ostream *os)
{
    *os << "mode " << c.chatMode << " type " << c.chatType << (c.isReaded ? " read" : " unread");
}

class SdkCacheTotalUnread : public SdkCacheMessages, public ::testing::WithParamInterface<Counting>
{};

TEST_P(SdkCacheTotalUnread, CountsUnreadMessagesOfOrdinaryChatsOnly)
{
    const Counting &c = GetParam();
    const QString id = c.chatMode == 1 ? oneToOne(20002) : groupChat(300);
    add(c.chatMode, c.chatType, chatMsg("L1", id, 20002, "txt", c.isReaded));
    add(c.chatMode, c.chatType, chatMsg("L2", id, 20002, "txt", c.isReaded, atMinute(1)));
    EXPECT_EQ(total(), c.total);
    EXPECT_EQ(conversation(id)->getUnreadCount(), c.isReaded ? 0 : 2);
}

INSTANTIATE_TEST_SUITE_P(Table, SdkCacheTotalUnread,
                         ::testing::Values(Counting{1, 0, false, 2}, Counting{2, 0, false, 2}, Counting{1, 3, false, 0},
                                           Counting{1, 1, false, 0}, Counting{2, 2, false, 0},
                                           Counting{1, 0, true, 0}));

TEST_F(SdkCacheMessages, UnshownKindChangesNothing)
{
    add(1, 0, chatMsg("L1", oneToOne(20002), 20002, "face"));
    EXPECT_TRUE(host.events.isEmpty());
    EXPECT_EQ(conversation(oneToOne(20002)), nullptr);
    EXPECT_EQ(total(), 0);
}

TEST_F(SdkCacheMessages, HandedInModelIsCachedAnnouncedAndCountedOnce)
{
    auto *model = new MessageModel;
    model->setConversationId(oneToOne(20002));
    model->setLocalMsgId("L1");
    model->setFrom(20002);
    model->setMsgContent("sent");
    model->setChatMode(ChatModeClass::ChatMode(1));
    QPointer<MessageModel> cached(model);
    emit cache->signal_addMessageModel(model);
    emit cache->signal_addMessageModel(model); // the same model twice
    settle();
    EXPECT_EQ(host.events, (QStringList{"conversation:" + oneToOne(20002), "message:L1"}));
    EXPECT_EQ(cache->getMessageModel(oneToOne(20002), "L1"), model);
    EXPECT_EQ(model->parent(), cache);
    EXPECT_EQ(conversation(oneToOne(20002))->getLastMessage(), "sent");
    EXPECT_EQ(total(), 1);

    // Another model under the taken local id stays its sender's: not announced, counted or freed.
    MessageModel duplicate;
    duplicate.setConversationId(oneToOne(20002));
    duplicate.setLocalMsgId("L1");
    duplicate.setMsgContent("again");
    emit cache->signal_addMessageModel(&duplicate);
    settle();
    EXPECT_EQ(host.events.size(), 2);
    EXPECT_EQ(cache->getMessageModel(oneToOne(20002), "L1"), model);
    EXPECT_EQ(duplicate.parent(), nullptr);
    EXPECT_EQ(total(), 1);
    EXPECT_EQ(conversation(oneToOne(20002))->getLastMessage(), "sent");

    cache->slot_logout();
    EXPECT_TRUE(cached.isNull()); // the cached one went with the cache's models
    EXPECT_EQ(duplicate.getMsgContent(), "again");
}

TEST_F(SdkCacheMessages, HandedInModelOfAnotherThreadIsNotTaken)
{
    QThread elsewhere;
    MessageModel model;
    model.setConversationId(oneToOne(20002));
    model.setLocalMsgId("L1");
    model.moveToThread(&elsewhere);
    emit cache->signal_addMessageModel(&model);
    settle();
    EXPECT_TRUE(host.events.isEmpty());
    EXPECT_EQ(cache->getMessageModel(oneToOne(20002), "L1"), nullptr);
    EXPECT_EQ(model.parent(), nullptr);
}

TEST_F(SdkCacheMessages, RetractionReplacesTheModelInPlace)
{
    add(1, 0, chatMsg("L1", oneToOne(20002), 20002));
    MessageModel *original = cache->getMessageModel(oneToOne(20002), "L1");
    ASSERT_NE(original, nullptr);
    ASSERT_EQ(conversation(oneToOne(20002))->getUnreadCount(), 1);
    host.events.clear();

    ChatMsgEntity notice = chatMsg("L1", oneToOne(20002), 20002, "retract", true, atMinute(1));
    notice.setMsgContent("Ann recalled a message");
    emit cache->signal_retractMessage("L1", 1, 0, notice);
    settle();
    EXPECT_EQ(host.events, QStringList{"retract:L1:L1"});
    EXPECT_EQ(cache->getMessageModel(oneToOne(20002), "L1"), original);
    EXPECT_EQ(int(original->getMsgType()), 8);
    EXPECT_EQ(original->getMsgContent(), "Ann recalled a message");
    EXPECT_EQ(conversation(oneToOne(20002))->getUnreadCount(), 0); // a read notice takes one out
    EXPECT_EQ(conversation(oneToOne(20002))->getLastMessage(), "Ann recalled a message");
    EXPECT_EQ(total(), 1); // the total is not touched by a retraction

    // A second read notice finds the count at 0 and leaves it there.
    emit cache->signal_retractMessage("L1", 1, 0, notice);
    settle();
    EXPECT_EQ(conversation(oneToOne(20002))->getUnreadCount(), 0);
}

TEST_F(SdkCacheMessages, RetractionInAnUnseenConversationAnnouncesConversationAndMessage)
{
    emit cache->signal_retractMessage("L9", 1, 0, chatMsg("L9", oneToOne(20002), 20002, "retract", false));
    settle();
    EXPECT_EQ(host.events, (QStringList{"conversation:" + oneToOne(20002), "message:L9"}));
    EXPECT_EQ(conversation(oneToOne(20002))->getUnreadCount(), 1);
}

TEST_F(SdkCacheMessages, ConversationListNamesEveryCachedConversation)
{
    emit cache->signal_initConversationViewHash({});
    settle();
    EXPECT_TRUE(host.events.isEmpty());

    for (int peer = 1; peer <= 5; ++peer)
        cache->createConversationModel(ChatModeClass::ChatMode(1), ChatTypeClass::ChatType(0), peer, oneToOne(peer));
    QList<ConversationView> views;
    for (int peer : {1, 2, 6}) {
        ConversationView view;
        view.setId(oneToOne(peer));
        view.setUserId(peer);
        view.setChatMode(1);
        view.setLastMessage(QStringLiteral("stored %1").arg(peer));
        view.setLastMessageTime(atMinute(peer));
        view.setTopTime(QDateTime(QDate(2024, 1, peer), QTime(0, 0)));
        view.setDoNotDisturb(1);
        views << view;
    }
    emit cache->signal_initConversationViewHash(views);
    settle();
    EXPECT_EQ(host.events, QStringList{"list:6"});
    ConversationModel *six = conversation(oneToOne(6));
    ASSERT_NE(six, nullptr);
    EXPECT_TRUE(host.lastList.contains(six));
    EXPECT_EQ(six->getLastMessage(), "stored 6");
    EXPECT_EQ(six->getItemId(), 6);
    EXPECT_EQ(six->getDoNotDisturb(), 1);
    EXPECT_EQ(six->getTopTime(), QDateTime(QDate(2024, 1, 6), QTime(0, 0)));
    EXPECT_EQ(six->getUnreadCount(), 0);
}

TEST_F(SdkCacheMessages, DownloadQueuesTheCachedModelAndNothingForAnUnshownKind)
{
    const ConversationEntity row = conversationOf(oneToOne(20002), 1, 0, 20002);
    emit cache->signal_downloadMessageModel(row, chatMsg("L1", oneToOne(20002), 20002, "face"));
    settle();
    ASSERT_NE(conversation(oneToOne(20002)), nullptr);
    EXPECT_EQ(conversation(oneToOne(20002))->getLastMessage(), "last of " + oneToOne(20002));
    EXPECT_EQ(cache->getMessageModel(oneToOne(20002), "L1"), nullptr);
    EXPECT_EQ(FileDownloadQueue::intance()->takeFileDownload(), nullptr);

    emit cache->signal_downloadMessageModel(row, chatMsg("L2", oneToOne(20002), 20002, "file"));
    emit cache->signal_downloadMessageModel(row, chatMsg("L3", oneToOne(20002), 20002, "file"));
    settle();
    EXPECT_EQ(FileDownloadQueue::intance()->takeFileDownload(), cache->getMessageModel(oneToOne(20002), "L2"));

    // A model deleted while it waits (logout) is skipped, never handed out.
    cache->slot_logout();
    EXPECT_EQ(FileDownloadQueue::intance()->takeFileDownload(), nullptr);
}

} // namespace
