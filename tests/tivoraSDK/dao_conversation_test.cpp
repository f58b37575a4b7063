// The conversation store: conversation rows and the message writes that go with them.
#include "sdk_db_fixture.h"

#include "cache/dao/chatmsgdao.h"
#include "cache/dao/conversationdao.h"
#include "cache/dao/conversationsettingdao.h"

using namespace tivora::test;

namespace {

// The text fields contain the id and the time contains the user id, so mixed-up rows show in a
// comparison: user 2 gets 1700000000002.
ConversationEntity conversation(const QString &id, int userId, const QString &lastMessage, int unread = 0)
{
    ConversationEntity c;
    c.setId(id);
    c.setUserId(userId);
    c.setUserName("name of " + id);
    c.setUserPhoto("photo/" + id);
    c.setLocalMsgId("local-of-" + id);
    c.setLastMessage(lastMessage);
    c.setLastMessageTime(1700000000000LL + userId);
    c.setLastMessageState(3);
    c.setUnreadCount(unread);
    c.setChatMode(1);
    c.setChatType(0);
    return c;
}

// The first argument is the local id and the second the server's id. Tests pass them separately
// because the store treats a repeated server id as the same message.
ChatMsgEntity message(const QString &id, const QString &msgId, const QString &conversationId, int state = 3,
                      bool isReaded = false)
{
    ChatMsgEntity m;
    m.setId(id);
    m.setMsgId(msgId);
    m.setConversationId(conversationId);
    m.setMsgType("txt");
    m.setMsgContent("content of " + id);
    m.setMsgState(state);
    m.setIsReaded(isReaded);
    return m;
}

// Turns a conversation into strings, so that a failed comparison shows the differing field. It
// covers the fields that conversation() sets; a new column has to be added in both places to be
// checked.
QStringList fieldsOf(const ConversationEntity &c)
{
    return {c.id(),
            QString::number(c.userId()),
            c.userName(),
            c.userPhoto(),
            c.localMsgId(),
            c.lastMessage(),
            QString::number(c.lastMessageTime()),
            QString::number(c.lastMessageState()),
            QString::number(c.unreadCount()),
            QString::number(c.chatMode()),
            QString::number(c.chatType())};
}

using ConversationDaoTest = SdkDatabaseTest;

TEST_F(ConversationDaoTest, AMessageAndItsConversationAreStoredTogether)
{
    const ConversationEntity chat = conversation("1__10001__20002", 20002, "hello", 1);
    // The message has to carry the conversation's id, since the two rows are tied together only by
    // that value.
    ASSERT_TRUE(ConversationDao().saveChatMsg(chat, message("m1", "s1", chat.id())));
    EXPECT_EQ(fieldsOf(chat), fieldsOf(ConversationDao().getConversationEntity(chat.id())));
    EXPECT_EQ("m1", ChatMsgDao().getChatMsg("s1").id());

    // The message is the second statement: when it fails the conversation row is as it was.
    ASSERT_TRUE(refuse(messages(), "INSERT", "ChatMsg", "new.Id = 'm2'"));
    // Name and photo stay the same while the text and the unread count (9 instead of 1) differ, so
    // a conversation row left behind by the failed save would show in the next comparison.
    EXPECT_FALSE(
        ConversationDao().saveChatMsg(conversation(chat.id(), 20002, "changed", 9), message("m2", "s2", chat.id())));
    EXPECT_EQ(fieldsOf(chat), fieldsOf(ConversationDao().getConversationEntity(chat.id())));

    // A new local id with a stored server id replaces the stored message.
    ASSERT_TRUE(ConversationDao().saveChatMsg(chat, message("m1-again", "s1", chat.id())));
    EXPECT_EQ("m1-again", ChatMsgDao().getChatMsg("s1").id());
    EXPECT_EQ(1, countRows(messages(), "ChatMsg"));
}

TEST_F(ConversationDaoTest, ABatchKeepsStoredMessagesAndRollsBackAsAWhole)
{
    // Stored with state 4 and read, while the batch below brings the same message with state 1 and
    // unread. The result "kept|4|1" shows that a batch does not set a stored message back.
    ASSERT_TRUE(ChatMsgDao().saveChatMsg(message("kept", "sk", "1__10001__1", 4, true)));
    QMap<QString, ConversationEntity> conversations;
    conversations.insert("1__10001__1", conversation("1__10001__1", 1, "first"));
    conversations.insert("1__10001__2", conversation("1__10001__2", 2, "second"));
    QList<ChatMsgEntity> batch = {message("kept", "sk", "1__10001__1", 1, false), message("new", "sn", "1__10001__2")};
    ASSERT_TRUE(ConversationDao().saveChatMsgList(conversations, batch));
    EXPECT_EQ(QStringList({"kept|4|1", "new|3|0"}),
              rowsOf(messages(), "SELECT Id, MsgState, IsReaded FROM ChatMsg ORDER BY Id"));
    EXPECT_EQ(2, countRows(messages(), "Conversation"));
    // An empty batch is a success, so callers need no check of their own.
    EXPECT_TRUE(ConversationDao().saveChatMsgList({}, {}));

    // The third message fails: neither the conversations nor the first two messages of this batch remain.
    conversations.clear();
    conversations.insert("1__10001__2", conversation("1__10001__2", 2, "replaced"));
    conversations.insert("1__10001__3", conversation("1__10001__3", 3, "third"));
    // Messages a and b are accepted before c is refused, so there is something to undo.
    batch = {message("a", "sa", "1__10001__3"), message("b", "sb", "1__10001__3"), message("c", "sc", "1__10001__3")};
    ASSERT_TRUE(refuse(messages(), "INSERT", "ChatMsg", "new.Id = 'c'"));
    EXPECT_FALSE(ConversationDao().saveChatMsgList(conversations, batch));
    // The two rows are "kept" and "new" from the first batch.
    EXPECT_EQ(2, countRows(messages(), "ChatMsg"));
    // The text is still "second" and not "replaced", and conversation 3 is absent, so both the
    // update and the insert were undone.
    EXPECT_EQ(QStringList({"1__10001__1|first", "1__10001__2|second"}),
              rowsOf(messages(), "SELECT Id, LastMessage FROM Conversation ORDER BY Id"));
}

TEST_F(ConversationDaoTest, ReceivedMessagesAreStoredInOneCommitWhereARefusedOneUndoesOnlyItself)
{
    const ConversationEntity chat = conversation("1__10001__20002", 20002, "hello");
    const ConversationEntity other = conversation("1__10001__30003", 30003, "other");
    ASSERT_TRUE(ChatMsgDao().saveChatMsg(message("stored", "s0", chat.id())));
    // Takes the conversation by value, because the local id set on it must not reach the shared
    // originals.
    const auto received = [](ConversationEntity c, const QString &id, const QString &msgId) {
        c.setLocalMsgId(id);
        // The last two fields are filled beforehand, so the test can tell that the store clears
        // them for a new message and does not merely leave them empty.
        return ReceivedChatMsg{c, message(id, msgId, c.id()), "left over", "left over"};
    };
    // The third message's second statement is refused: its message row goes with it, the fourth is not written.
    ASSERT_TRUE(refuse(messages(), "INSERT", "Conversation", "new.Id = '1__10001__30003'"));
    // Four situations in a row: a new message, one whose server id s0 is already stored, one whose
    // conversation is refused, and one that follows the refusal.
    QList<ReceivedChatMsg> page = {received(chat, "m1", "s1"), received(chat, "m0-again", "s0"),
                                   received(other, "m2", "s2"), received(chat, "m3", "s3")};
    // Counts the entries stored before the refusal, m1 and the repeated s0. A caller can use the
    // number to see where the list stopped.
    EXPECT_EQ(2, ConversationDao().saveReceivedChatMsgs(page));
    EXPECT_TRUE(page[0].earlierId.isEmpty());
    // A message delivered again takes the stored row's local id.
    EXPECT_EQ("stored", page[1].earlierId);
    EXPECT_EQ("content of stored", page[1].earlierContent);
    EXPECT_EQ("stored", page[1].chatMsg.id());
    // There is no row for m2 although its insert came before the refused one, and none for
    // m0-again, because that message kept the local id "stored".
    EXPECT_EQ(QStringList({"m1|s1", "stored|s0"}), rowsOf(messages(), "SELECT Id, MsgId FROM ChatMsg ORDER BY Id"));
    // The conversation points to "stored" and not to "m0-again". With the delivered id it would
    // refer to a message row that does not exist.
    EXPECT_EQ(QStringList({"1__10001__20002|stored"}), rowsOf(messages(), "SELECT Id, LocalMsgId FROM Conversation"));

    // A commit that is refused leaves nothing of the list, and the connection takes the next list.
    ASSERT_TRUE(refuseNothing(messages()));
    // The statements for s5 run and only the commit fails, so this undoes m4 as well, unlike the
    // refused statement above, which left the earlier entries in place.
    ASSERT_TRUE(refuseCommit(messages(), "ChatMsg", "new.MsgId = 's5'"));
    page = {received(chat, "m4", "s4"), received(chat, "m5", "s5")};
    // The answer is 0 and not 2: entries count only once they are committed.
    EXPECT_EQ(0, ConversationDao().saveReceivedChatMsgs(page));
    EXPECT_EQ(2, countRows(messages(), "ChatMsg"));
    EXPECT_EQ(QStringList({"1__10001__20002|stored"}), rowsOf(messages(), "SELECT Id, LocalMsgId FROM Conversation"));
    ASSERT_TRUE(refuseNothing(messages()));
    // The same list goes through on the second try, which shows that the refused commit left no
    // transaction open. Two rows and two new ones make four, and the conversation now names the
    // last message, m5.
    EXPECT_EQ(2, ConversationDao().saveReceivedChatMsgs(page));
    EXPECT_EQ(4, countRows(messages(), "ChatMsg"));
    EXPECT_EQ(QStringList({"1__10001__20002|m5"}), rowsOf(messages(), "SELECT Id, LocalMsgId FROM Conversation"));
}

TEST_F(ConversationDaoTest, TheListJoinsEachConversationWithItsSetting)
{
    ASSERT_TRUE(ConversationDao().saveChatMsg(conversation("1__10001__1", 1, "a"), message("m1", "s1", "1__10001__1")));
    ASSERT_TRUE(ConversationDao().saveChatMsg(conversation("1__10001__2", 2, "b"), message("m2", "s2", "1__10001__2")));
    // Only the second conversation gets a setting, so the list has to handle one with and one
    // without.
    ConversationSettingEntity setting;
    setting.setId("1__10001__2");
    setting.setUserId(2);
    setting.setMsgItemId(44);
    setting.setTopTime(QDateTime::fromMSecsSinceEpoch(1700000000123LL));
    setting.setDoNotDisturb(1);
    setting.setEndChat(1);
    setting.setDelFlag(1);
    setting.setItemType(5);
    ASSERT_TRUE(ConversationSettingDao().saveConversationSetting(setting));

    ConversationDao dao;
    const QList<ConversationView> &list = dao.getConversationList();
    ASSERT_EQ(2, list.size());
    QHash<QString, ConversationView> byId;
    // Looked up by id, so the test does not depend on the order of the list.
    for (const ConversationView &view : list)
        byId.insert(view.id(), view);
    const ConversationView bare = byId.value("1__10001__1");
    EXPECT_EQ(fieldsOf(conversation("1__10001__1", 1, "a")), fieldsOf(bare));
    // A conversation without a setting is still listed, with an invalid top time and zeros in
    // place of the absent columns.
    EXPECT_FALSE(bare.topTime().isValid());
    EXPECT_EQ(0, bare.doNotDisturb() + bare.endChat() + bare.delFlag());

    const ConversationView set = byId.value("1__10001__2");
    EXPECT_EQ(2, set.userId());
    // The view is also a setting with an id of its own. The cast reaches that one, which the list
    // has to fill along with the conversation's.
    EXPECT_EQ("1__10001__2", static_cast<const ConversationSettingEntity &>(set).id());
    EXPECT_EQ(1700000000123LL, set.topTime().toMSecsSinceEpoch());
    EXPECT_EQ(1, set.doNotDisturb());
    EXPECT_EQ(1, set.endChat());
    EXPECT_EQ(1, set.delFlag()) << "deleted settings are listed too";
    // 44 was stored, so the 0 comes from the list query and not from the saved setting. Read the
    // setting itself when this value is needed.
    EXPECT_EQ(0, set.msgItemId()) << "not among the selected columns";
    EXPECT_EQ(0, set.itemType());
    // The object has already been read once, so a list that appended would show four.
    EXPECT_EQ(2, dao.getConversationList().size()) << "every read starts empty";
}

TEST_F(ConversationDaoTest, MessageStateUpdates)
{
    const QString chat = "1__10001__20002";
    // A message as it is before the server answers: a local id, an empty server id and state 1.
    ASSERT_TRUE(ConversationDao().saveChatMsg(conversation(chat, 20002, "x", 3), message("local", "", chat, 1)));
    ASSERT_TRUE(ChatMsgDao().saveChatMsg(message("read", "sr", chat, 3, true)));
    ASSERT_TRUE(ChatMsgDao().saveChatMsg(message("other", "so", "1__10001__9", 3, false)));

    // Finds the message by its local id and fills in the server's id and time. The state stays 1
    // and has to be updated separately.
    ASSERT_TRUE(ConversationDao().updateMsgId("local", "server-1", 1700000000999LL));
    EXPECT_EQ(QStringList{"server-1|1700000000999|1"},
              rowsOf(messages(), "SELECT MsgId, MsgTime, MsgState FROM ChatMsg WHERE Id = 'local'"));

    ASSERT_TRUE(ConversationDao().updateSingleMsgState("server-1", 3));
    // Matching no row is a success, so true does not prove that a message was changed. The state 3
    // read next shows that the 4 was not written.
    EXPECT_TRUE(ConversationDao().updateSingleMsgState("local", 4)) << "a local id matches no server id";
    EXPECT_EQ(3, ChatMsgDao().getChatMsgById("local").msgState());

    // Writes two tables: 1 goes to IsReaded of this conversation's messages and 0 to its unread
    // count. The message "other" belongs to another conversation and stays unread.
    ASSERT_TRUE(ConversationDao().updateMsgReadState(chat, 1, 0));
    EXPECT_EQ(0, ConversationDao().getConversationEntity(chat).unreadCount());
    EXPECT_EQ(QStringList({"local|1", "other|0", "read|1"}),
              rowsOf(messages(), "SELECT Id, IsReaded FROM ChatMsg ORDER BY Id"));

    // A refused message update rolls the unread reset back.
    ASSERT_TRUE(execOn(messages(), "UPDATE Conversation SET UnreadCount = 5"));
    ASSERT_TRUE(refuse(messages(), "UPDATE", "ChatMsg", "new.IsReaded = 0"));
    EXPECT_FALSE(ConversationDao().updateMsgReadState(chat, 0, 1));
    // The call would have set the count to 1, so 5 shows that the conversation update was undone
    // with the refused message update.
    EXPECT_EQ(5, ConversationDao().getConversationEntity(chat).unreadCount());
}

TEST_F(ConversationDaoTest, DeletingAConversationRemovesItsMessagesButNotItsSetting)
{
    const QString chat = "1__10001__20002";
    ASSERT_TRUE(ConversationDao().saveChatMsg(conversation(chat, 20002, "x"), message("m1", "s1", chat)));
    ASSERT_TRUE(ChatMsgDao().saveChatMsg(message("m2", "s2", chat)));
    ASSERT_TRUE(ChatMsgDao().saveChatMsg(message("m3", "s3", "1__10001__9")));
    ConversationSettingEntity setting;
    setting.setId(chat);
    ASSERT_TRUE(ConversationSettingDao().saveConversationSetting(setting));

    // Refuses only m2, so the delete fails even though the conversation's other message could be
    // removed.
    ASSERT_TRUE(refuse(messages(), "DELETE", "ChatMsg", "old.Id = 'm2'"));
    EXPECT_FALSE(ConversationDao().deleteAllMsg(chat));
    EXPECT_EQ(1, countRows(messages(), "Conversation")) << "rolled back";
    ASSERT_TRUE(refuseNothing(messages()));

    EXPECT_TRUE(ConversationDao().deleteAllMsg(chat));
    EXPECT_EQ(0, countRows(messages(), "Conversation"));
    // m3 belongs to another conversation and has to survive.
    EXPECT_EQ(QStringList{"m3"}, rowsOf(messages(), "SELECT Id FROM ChatMsg"));
    EXPECT_EQ(1, countRows(messages(), "ConversationSetting"));
    // Deleting an unknown conversation counts as done, so repeating a delete does no harm.
    EXPECT_TRUE(ConversationDao().deleteAllMsg("no-such-conversation"));
}

TEST_F(ConversationDaoTest, ALookupThatFindsNothingKeepsWhatTheObjectHeld)
{
    // A new object has no earlier record, so a miss gives the default values.
    EXPECT_EQ(fieldsOf(ConversationEntity()), fieldsOf(ConversationDao().getConversationEntity("none")));
    const ConversationEntity chat = conversation("1__10001__20002", 20002, "x");
    ASSERT_TRUE(ConversationDao().saveChatMsg(chat, message("m1", "s1", chat.id())));
    ConversationDao dao;
    ASSERT_EQ(chat.id(), dao.getConversationEntity(chat.id()).id());
    // The object still holds the conversation found just before. Callers that reuse one must
    // compare the returned id with the one they asked for to notice a miss.
    EXPECT_EQ(chat.id(), dao.getConversationEntity("none").id());
    EXPECT_EQ(chat.id(), dao.getConversationEntity("x' OR '1'='1").id());
}

} // namespace
