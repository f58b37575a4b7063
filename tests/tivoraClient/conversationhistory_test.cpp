// History answers in the history list and its image array, recalls rewriting cached messages per sender, and
// deleted messages clearing the chat page.

#include "client_engine_fixture.h"
#include "clienttest_support.h"
#include "contactservice/contactservice.h"
#include "conversationservice/conversationservice.h"
#include "groupservice/groupservice.h"
#include "model/messagemodel.h"
#include "models/contactlistmodel.h"
#include "models/objectlistmodel.h"

#include <QSignalSpy>
#include <QSortFilterProxyModel>

using tivora::peers::WebAnswer;
using tivora::test::ClientEngineFixture;
using tivora::test::waitUntil;

namespace {

// Both paths are built from the id, so a test can tell which entry an image record came from: "i2"
// gives "i2.jpg" and "i2_t.jpg". The local id and the message id get the same value, so either can
// be compared with the argument.
MessageModel historyEntry(const QString &id, MsgTypeClass::MsgType type)
{
    MessageModel message;
    message.setLocalMsgId(id);
    message.setMsgId(id);
    message.setMsgType(type);
    message.setLocalFilePath(id + QStringLiteral(".jpg"));
    message.setThumbnailFilePath(id + QStringLiteral("_t.jpg"));
    return message;
}

// Returns the ids in list order, so one comparison checks both content and order. The cast result
// is used directly, so the list may hold only MessageModel objects.
QStringList historyIds(ObjectListModel *model)
{
    QStringList ids;
    for (QObject *object : model->objectList())
        ids << qobject_cast<MessageModel *>(object)->getMsgId();
    return ids;
}

class ConversationHistoryTest : public ClientEngineFixture
{
protected:
    // Appends a text message through the service's own slot and hands back the same pointer. The
    // recall test goes on reading that pointer, so a recall has to change this object and not put
    // another in its place. The sender name is filled in so that a recall which empties it can be
    // seen.
    MessageModel *cache(const QString &msgId, const QString &from, const QString &to, const QString &conversationId)
    {
        auto *message = new MessageModel;
        message->setMsgId(msgId);
        message->setFrom(from);
        message->setTo(to);
        message->setConversationId(conversationId);
        message->setMsgType(MsgTypeClass::TEXT);
        message->setMsgContent(QStringLiteral("hello"));
        message->setSenderName(QStringLiteral("sender"));
        service()->slot_appendMessage(message);
        return message;
    }
};

} // namespace

TEST_F(ConversationHistoryTest, AnAnswerFillsTheListAndImagesInOrderAndASecondAnswerReplacesEveryEntry)
{
    // The spy's count runs on over the whole test, so the first answer is awaited as 1 and the
    // second as 2.
    QSignalSpy done(service(), &ConversationService::requestChatHistorySuccessed);
    // This pointer is read after both answers and after the clear, so the service has to keep one
    // model object and change only its entries.
    ObjectListModel *model = service()->getMessageHistoryListModel();
    emit service()->requestChatHistoryResult({historyEntry(QStringLiteral("i1"), MsgTypeClass::IMAGE),
                                              historyEntry(QStringLiteral("f1"), MsgTypeClass::FILES),
                                              historyEntry(QStringLiteral("i2"), MsgTypeClass::IMAGE)});
    ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }));
    EXPECT_EQ(historyIds(model), QStringList({"i1", "f1", "i2"}));
    const QJsonArray images = service()->getMessageImageList();
    // The FILES entry "f1" is listed but is no image, so three entries leave two images, with "i2"
    // at index 1. The assertion stops the test before a missing element is read.
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images.at(0).toObject().value(QStringLiteral("localMsgId")).toString(), QStringLiteral("i1"));
    EXPECT_EQ(images.at(1).toObject().value(QStringLiteral("thumbnailFilePath")).toString(),
              QStringLiteral("i2_t.jpg"));

    // A second answer while the first is listed: every entry is a value of the new answer.
    emit service()->requestChatHistoryResult({historyEntry(QStringLiteral("n1"), MsgTypeClass::TEXT)});
    ASSERT_TRUE(waitUntil([&] { return done.count() == 2; }));
    EXPECT_EQ(historyIds(model), QStringList({"n1"}));
    // The second answer holds only a text, so the image array has to be built anew for each answer
    // and not added to.
    EXPECT_TRUE(service()->getMessageImageList().isEmpty());

    service()->clearMessageHistoryListModel();
    EXPECT_EQ(model->cnt(), 0);
    EXPECT_TRUE(service()->getMessageImageList().isEmpty());
}

TEST_F(ConversationHistoryTest, ARecallRewritesTheCachedMessagePerSender)
{
    // Profile answer for u9, who is neither a friend nor a held group member. Its name can only
    // come from this request, after the recall text has been written with the bare id.
    web.setAnswer("/v3/account/getUserStandardInfo", WebAnswer::envelope(0, "", [] {
                      Json::Value list(Json::arrayValue);
                      Json::Value user;
                      user["userId"] = "u9";
                      user["userName"] = "Nina";
                      user["userPhoto"] = "nina.png";
                      list.append(user);
                      return list;
                  }()));
    // The friend has both a user name and a remark. The expected text uses "Evie", so the remark
    // goes before the name.
    Contact friendU5;
    friendU5.userId = QStringLiteral("u5");
    friendU5.userName = QStringLiteral("Eve");
    friendU5.remark = QStringLiteral("Evie");
    // The contact model is a proxy over the real list, so the friends have to be set on its source
    // model.
    qobject_cast<ContactListModel *>(ContactService::instance()->getContactModel()->sourceModel())
        ->setContactList({friendU5});
    // u3 is known only as a member of g1, which makes the group's member data the one source for
    // "Xu".
    GroupService::instance()->holdGroupMember(
        QStringLiteral("g1"), {{QStringLiteral("userId"), QStringLiteral("u3")}, {QStringLiteral("userName"), "Xu"}});

    // One recall: the cached message's fields, the recall's itemType, and the text and receiver
    // the message must have afterwards.
    struct Case
    {
        const char *name;
        QString msgId, from, to, conversationId;
        int itemType;
        QString content, sentTo;
    };
    // The receiver after a recall is the other side of the chat. In the second row u2 wrote to u1,
    // yet the message must end with "u2" as its receiver, the same as in the first row. Group rows
    // keep "g1".
    const QList<Case> cases = {
        {"own", "m1", "u1", "u2", "0_u1_u2", 0, QStringLiteral("您撤回了一条消息"), "u2"},
        {"the peer", "m2", "u2", "u1", "0_u1_u2", 0, QStringLiteral("对方撤回了一条消息"), "u2"},
        {"a listed member", "m3", "u3", "g1", "1_u1_g1", 1, QStringLiteral("Xu撤回了一条消息"), "g1"},
        {"a friend in the group", "m5", "u5", "g1", "1_u1_g1", 1, QStringLiteral("Evie撤回了一条消息"), "g1"},
        {"an unlisted member, by id", "m4", "u9", "g1", "1_u1_g1", 1, QStringLiteral("u9撤回了一条消息"), "g1"},
    };
    // The open chat is given the one changed row, in place of the message.
    QSignalSpy done(service(), &ConversationService::signalUIAddLinkMessage);
    MessageModel *unlisted = nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageModel *message = cache(c.msgId, c.from, c.to, c.conversationId);
        if (c.from == QStringLiteral("u9"))
            unlisted = message;
        // The recalled message's conversation is made the open one first, because the awaited
        // signal is the one that updates the open chat.
        service()->setCurrentConversationKey(c.conversationId);
        QJsonObject recall{{"msgId", c.msgId}, {"fromId", c.from}, {"toId", c.to}, {"itemType", c.itemType}};
        // The spy collects over all cases, so each case waits for exactly one more signal than it
        // started with; the third goes from 2 to 3.
        const int before = done.count();
        emit service()->retractMessage(recall);
        ASSERT_TRUE(waitUntil([&] { return done.count() == before + 1; }));
        const QJsonObject row = done.last().at(0).toJsonObject();
        EXPECT_EQ(row.value("localMsgId").toString(), c.msgId);
        EXPECT_EQ(row.value("msgContent").toString(), c.content);
        EXPECT_EQ(message->getMsgContent(), c.content);
        EXPECT_EQ(message->getMsgType(), MsgTypeClass::CMD);
        EXPECT_EQ(message->getMsgState(), MsgStateClass::FAILUNNORMAL);
        EXPECT_EQ(message->getTo(), c.sentTo);
        // The name of u9 is left out because the profile answer may already have filled it by now.
        // For an own message nothing is asserted about the name.
        if (c.from != QStringLiteral("u1") && c.from != QStringLiteral("u9")) {
            EXPECT_TRUE(message->getSenderName().isEmpty());
        }
    }
    // The unlisted member's profile names the sender later; the content keeps the id.
    EXPECT_TRUE(waitUntil([&] { return unlisted->getSenderName() == QStringLiteral("Nina"); }));
    EXPECT_EQ(unlisted->getMsgContent(), QStringLiteral("u9撤回了一条消息"));

    // A conversation without a cached list: no signal.
    const int before = done.count();
    // The slot is called directly, so the count can be compared at once. No message between u7 and
    // u1 was cached before.
    service()->slot_retractMessage({{"msgId", "x"}, {"fromId", "u7"}, {"toId", "u1"}, {"itemType", 0}});
    EXPECT_EQ(done.count(), before);
}

TEST_F(ConversationHistoryTest, ASuccessfulDeletionClearsTheChatPageAndAFailedOneNothing)
{
    QSignalSpy cleared(service(), &ConversationService::clearConversationMsg);
    // Only code 0 counts as success: code 1 leaves the spy at 0, and the same id with code 0 gives
    // the single signal.
    service()->slot_deletedConversationMessage({{"code", 1}, {"conversationId", "0_u1_u2"}});
    EXPECT_EQ(cleared.count(), 0);
    service()->slot_deletedConversationMessage({{"code", 0}, {"conversationId", "0_u1_u2"}});
    ASSERT_EQ(cleared.count(), 1);
    EXPECT_EQ(cleared.at(0).at(0).toString(), QStringLiteral("0_u1_u2"));

    cache(QStringLiteral("m1"), QStringLiteral("u2"), QStringLiteral("u1"), QStringLiteral("0_u1_u2"));
    // Clearing another conversation must leave this list's one message alone. After its own clear
    // the list can still be fetched and is empty, not gone.
    service()->clearMessageListModel(QStringLiteral("0_u1_u7"));
    EXPECT_EQ(service()->messageList(QStringLiteral("0_u1_u2"))->cnt(), 1);
    service()->clearMessageListModel(QStringLiteral("0_u1_u2"));
    EXPECT_EQ(service()->messageList(QStringLiteral("0_u1_u2"))->cnt(), 0);
}
