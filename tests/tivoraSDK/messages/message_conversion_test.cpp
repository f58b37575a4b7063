// Chat messages as the message manager turns them into the conversation and message records it stores. User 42
// is signed in; the runtime cache runs on the test's thread.
#include "cache_runtime_support.h"
#include "dao_contact_support.h"

#include "cache/dao/groupmemberdao.h"
#include "cache/groupmembermodel.h"
#include "client/tivoramessagemanager.h"
#include "packet/messagepackets.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace Tivora::IM {

// Reaches the manager's private conversion.
class MessageConversionProbe
{
public:
    // Both records are filled in place through references, so the caller owns them and decides
    // what they hold before the call.
    static void convert(const QJsonObject &frame, ConversationEntity &conversation, ChatMsgEntity &message)
    {
        Client::instance()->messageManager().messagePacketToEntity(MessagePacket(frame), conversation, message);
    }
};

} // namespace Tivora::IM

namespace {

using Tivora::IM::MessageConversionProbe;
using tivora::test::friendOf;
using tivora::test::memberOf;

// A decoded 1003 frame as the frame reader hands it on.
QJsonObject frame(int from, int to, int chatMode, int chatType, const QString &subType, const QJsonObject &body,
                  const QJsonArray &tokenIds = {})
{
    // The kind of message and its body sit two levels down, under "data" inside "data". An empty
    // tokenIds leaves the key out altogether instead of adding an empty array, which is the form
    // the messages without addressed members take below.
    QJsonObject message{{"subType", subType}, {"body", body}};
    if (!tokenIds.isEmpty())
        message.insert("tokenIds", tokenIds);
    // The time is a JSON double. 1700000000123 is well below 2^53, so the milliseconds survive
    // exactly and the tests can compare them for equality.
    return QJsonObject{{"id", "900"},
                       {"apiId", 1003},
                       {"from", from},
                       {"to", to},
                       {"time", 1700000000123.0},
                       {"chatMode", chatMode},
                       {"chatType", chatType},
                       {"data", QJsonObject{{"api", "Message"}, {"data", message}}}};
}

class MessageConversionTest : public tivora::test::CacheTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before anything here uses the inherited cache pointer.
        CacheTest::SetUp();
        Account account;
        account.userId = QStringLiteral("42");
        account.userIdMd5 = tivora::test::userIdMd5(account.userId);
        account.userName = QStringLiteral("Me");
        account.userPhoto = QStringLiteral("me.png");
        TivoraInfrastructure::instance()->setCurrentAccount(account);
        ASSERT_TRUE(tivora::test::prepareUserDatabases());
        // Friend 7 is the only friend handed to the cache. The name and photo expected for the
        // other side of a one-to-one chat come from this entry, so settle() has to follow the
        // signal before a test converts anything.
        FriendEntity seven = friendOf(7, QStringLiteral("Seven"));
        seven.setUserPhoto(QStringLiteral("seven.png"));
        emit cache->signal_setFriendEntityHash({seven});
        settle();
    }

    struct Converted
    {
        ConversationEntity conversation;
        ChatMsgEntity message;
    };

    // Each call starts from two new records, so a field the conversion leaves alone shows its
    // default and not a value from an earlier frame.
    static Converted convert(const QJsonObject &frame)
    {
        Converted out;
        MessageConversionProbe::convert(frame, out.conversation, out.message);
        return out;
    }
};

TEST_F(MessageConversionTest, FileAssistantAndOneToOneSentAndReceived)
{
    // Sender and receiver are both the signed-in user, with chatType 3. The id still follows mode,
    // own id, other id, which gives 1__42__42, and the sender name stays empty although the
    // account has one.
    const Converted helper = convert(frame(42, 42, 1, 3, "txt", {{"text", "note"}}));
    EXPECT_EQ(helper.conversation.id(), "1__42__42");
    EXPECT_EQ(helper.conversation.userName(), "文件小助手");
    EXPECT_EQ(helper.conversation.userPhoto(), "qrc:/images/ico_file_helper.png");
    EXPECT_EQ(helper.conversation.unreadCount(), 0);
    EXPECT_TRUE(helper.message.isReaded());
    EXPECT_TRUE(helper.message.isSyncMsg());
    EXPECT_TRUE(helper.message.senderName().isEmpty());

    // For a sent message the other side is the frame's "to": 42 to 7 gives 1__42__7, named after
    // the friend, while the sender's name and photo come from the account.
    const Converted sent = convert(frame(42, 7, 1, 0, "txt", {{"text", "hi"}}));
    EXPECT_EQ(sent.conversation.id(), "1__42__7");
    EXPECT_EQ(sent.conversation.userId(), 7);
    EXPECT_EQ(sent.conversation.userName(), "Seven");
    EXPECT_EQ(sent.conversation.unreadCount(), 0);
    EXPECT_EQ(sent.message.senderName(), "Me");
    EXPECT_EQ(sent.message.senderPhoto(), "me.png");
    EXPECT_TRUE(sent.message.isReaded());
    EXPECT_TRUE(sent.message.isSyncMsg());

    // The direction is reversed but the id is the same, because the own id goes first whoever sent
    // the message. Both directions therefore land in one conversation.
    const Converted received = convert(frame(7, 42, 1, 0, "txt", {{"text", "hi"}}));
    EXPECT_EQ(received.conversation.id(), "1__42__7");
    EXPECT_EQ(received.conversation.unreadCount(), 1);
    EXPECT_EQ(received.conversation.lastMessage(), "hi");
    EXPECT_EQ(received.conversation.lastMessageTime(), 1700000000123);
    // The conversation points at its last message by the local id, not by the server's id 900.
    EXPECT_EQ(received.conversation.localMsgId(), received.message.id());
    EXPECT_EQ(received.message.senderName(), "Seven");
    EXPECT_EQ(received.message.senderPhoto(), "seven.png");
    EXPECT_FALSE(received.message.isReaded());
    EXPECT_FALSE(received.message.isSyncMsg());
    EXPECT_EQ(received.message.msgState(), 3);
    EXPECT_EQ(received.message.msgContent(), "hi");
    EXPECT_EQ(received.message.msgId(), "900");
    EXPECT_EQ(received.message.conversationId(), "1__42__7");
    EXPECT_EQ(received.message.msgTime(), 1700000000123);
    // The body is kept as compact JSON text, so a change of spacing in the serialisation would
    // fail this comparison.
    EXPECT_EQ(received.message.msgBody(), R"({"text":"hi"})");
    EXPECT_TRUE(received.message.id().startsWith('{') && received.message.id().endsWith('}'));

    // A fresh local id on every conversion of the same packet.
    EXPECT_NE(convert(frame(7, 42, 1, 0, "txt", {{"text", "hi"}})).message.id(), received.message.id());
}

TEST_F(MessageConversionTest, GroupMessagesNameTheSenderAndTheAddressedMembers)
{
    // The member is saved only through the DAO and not signalled to the cache, so the nickname has
    // to be read from the store.
    GroupMemberEntity nine = memberOf(300, 9, 0, QStringLiteral("Nick"));
    ASSERT_TRUE(GroupMemberDao().saveGroupMember(nine));
    // In chat mode 2 the conversation is keyed by the group in "to", giving 2__42__300, and the
    // sender 9 is looked up as a member of group 300. The token ids 5, 6 and 7 become one
    // comma-separated string.
    const Converted group = convert(frame(9, 300, 2, 0, "txt", {{"text", "@all"}}, QJsonArray{5, 6, 7}));
    EXPECT_EQ(group.conversation.id(), "2__42__300");
    EXPECT_EQ(group.message.groupId(), 300);
    EXPECT_EQ(group.message.senderName(), "Nick");
    EXPECT_EQ(group.message.toUserIds(), "5,6,7");
    EXPECT_EQ(group.conversation.unreadCount(), 1);
    settle();
    // The member read from the store is handed to the cache.
    const tivoraSDK::GroupMemberModel *model = cache->getGroupMemberModel(300, 9);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->getMemoInGroup(), "Nick");

    // Now from the cache: without a nickname the member's name.
    ASSERT_TRUE(GroupMemberDao().saveGroupMember(memberOf(300, 11)));
    // This time the cache is given the member before the conversion runs.
    emit cache->signal_setGroupMemberModel(memberOf(300, 11));
    settle();
    const Converted plain = convert(frame(11, 300, 2, 0, "txt", {{"text", "x"}}));
    EXPECT_EQ(plain.message.senderName(), "member 11");
    EXPECT_TRUE(plain.message.toUserIds().isEmpty());
}

TEST_F(MessageConversionTest, ContentSummaryAndStateByBodyType)
{
    struct Case
    {
        int from;
        const char *subType;
        QJsonObject body;
        const char *content;
        int state;
    };
    // Audio appears twice because its text depends on who sent it. The last three rows carry a
    // text yet get no content and state 0; "Txt" shows that the kind is matched by case. An empty
    // "txt" also has no content but gets state 3, so the state tells the two apart.
    const Case cases[] = {
        {7, "userCard", {{"name", "Ann"}}, "[名片]Ann", 3},
        {7, "file", {}, "[文件]", 2},
        {7, "img", {}, "[图片]", 2},
        {7, "gif", {}, "[图片]", 2},
        {42, "audio", {}, "你发送一条语音消息", 3},
        {7, "audio", {}, "你收到一条语音消息", 3},
        {7, "video", {}, "[视频]", 2},
        {7, "smallVideo", {}, "[视频]", 2},
        {7, "addGroupNotice", {{"content", "rules"}}, "[群公告]rules", 3},
        {7, "foreignDyn", {{"text", "site"}}, "[链接]site", 3},
        {7, "txt", {}, "", 3},
        {7, "face", {{"text", "smile"}}, "", 0},
        {7, "retract", {{"text", "gone"}}, "", 0},
        {7, "Txt", {{"text", "case"}}, "", 0},
    };
    for (const Case &c : cases) {
        // The receiver is whichever of 7 and 42 did not send, so every row belongs to conversation
        // 1__42__7.
        const Converted out = convert(frame(c.from, c.from == 42 ? 7 : 42, 1, 0, c.subType, c.body));
        EXPECT_EQ(out.message.msgContent(), QString::fromUtf8(c.content)) << c.subType;
        EXPECT_EQ(out.conversation.lastMessage(), QString::fromUtf8(c.content)) << c.subType;
        EXPECT_EQ(out.message.msgState(), c.state) << c.subType;
        // The type is stored as it arrived, even for the kinds that produce no content.
        EXPECT_EQ(out.message.msgType(), c.subType);
        EXPECT_EQ(out.message.conversationId(), "1__42__7") << c.subType;
    }
}

} // namespace
