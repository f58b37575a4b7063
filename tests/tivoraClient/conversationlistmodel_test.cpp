/*
 * Checks how the conversation list composes its preview texts, follows the conversation objects
 * behind its rows, and keeps an unread total that leaves out muted rows. The list tests share the
 * one list of ConversationService, so their fixture sets the account and zeroes the count before
 * each test and clears the list after it. Rows enter by insert, signal_push or resetRows and point
 * to their object; later changes to that object must reach the row and, for counts and muting, the
 * service's total. The last tests make such changes from a worker thread and wait for them on the
 * GUI thread.
 */
#include "clienttest_support.h"

#include "conversationservice/conversationservice.h"
#include "model/conversationmodel.h"
#include "models/conversationlistmodel.h"
#include "tivorainfrastructure.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tivora::test;

namespace {

// One row of the preview rule: the two inputs and the text expected from them.
struct PreviewCase
{
    const char *sender;
    const char *text;
    const char *preview;
};

// The test's name shows the case, the same in every build.
void PrintTo(const PreviewCase &c, std::ostream *os)
{
    *os << "sender '" << c.sender << "' text '" << c.text << "'";
}

class PreviewTest : public ::testing::TestWithParam<PreviewCase>
{};

TEST_P(PreviewTest, SenderPrefixesTheTextUnlessItHoldsIt)
{
    const PreviewCase &c = GetParam();
    EXPECT_EQ(ConversationListModel::previewText(c.sender, c.text), QString::fromUtf8(c.preview));
}

// "Bobby" already contains "Bob", so no prefix is added, and an empty text stays empty for the
// same reason. The check minds case: "bob" does not contain "Bob", which gives "bob:Bob". An empty
// sender puts no colon in front, and a text of only ":" comes out empty.
INSTANTIATE_TEST_SUITE_P(Rule, PreviewTest,
                         ::testing::Values(PreviewCase{"Bob", "hello", "Bob:hello"}, PreviewCase{"Bob", "", ""},
                                           PreviewCase{"Bobby", "Bob", "Bob"}, PreviewCase{"", "hello", "hello"},
                                           PreviewCase{"", ":", ""}, PreviewCase{"bob", "Bob", "bob:Bob"}));

// Holds the shared list together with the conversation objects its rows point to. The tests reach
// those objects through models, by order of creation.
class ConversationListModelTest : public ::testing::Test
{
protected:
    // The account has to be "me" before rows are added, because a group message from the current
    // user is previewed differently. The service outlives each test, so its unread count is put
    // back to 0 here.
    ConversationListModelTest()
    {
        Account account;
        account.userId = QStringLiteral("me");
        TivoraInfrastructure::instance()->setCurrentAccount(account);
        ConversationService::instance()->setUnreadMsgCount(0);
    }
    // The body runs before the members are destroyed, so the rows are gone before the objects they
    // point to are deleted.
    ~ConversationListModelTest() override { list->clear(); }

    // A conversation object with its last message, and the row the service would push for it.
    ConversationItem item(const QString &id, int chatMode, const QString &senderId, const QString &senderName,
                          const QString &lastMessage)
    {
        // The object is owned by models, not by the list or the row. Its index there is the order
        // of creation, which often differs from its row.
        auto *model = new ConversationModel;
        model->setConversationId(id);
        model->setLastMessage(lastMessage);
        model->setLastMessageSenderUserId(senderId);
        model->setLastMessageSenderName(senderName);
        models.emplace_back(model);
        ConversationItem row;
        row.conversationId = id;
        row.chatMode = chatMode;
        // Deliberately not the object's last message, so a test can see whether a preview was
        // composed from the object or taken over from the caller.
        row.lastMessage = QStringLiteral("caller text");
        row.lastMessageSenderUserId = senderId;
        row.lastMessageSenderName = senderName;
        row.conversationModel = model;
        return row;
    }
    QVariant value(int row, int role) { return list->data(list->index(row), role); }

    // Declared before the tester and therefore destroyed after it.
    std::vector<std::unique_ptr<ConversationModel>> models;
    ConversationListModel *list = ConversationService::instance()->conversationListModel();
    // Stays attached during the whole test, the final clear included, and checks the model's
    // signals at every change. As the last member it is destroyed first.
    std::unique_ptr<QAbstractItemModelTester> tester = attachTester(list);
};

TEST_F(ConversationListModelTest, InsertComposesThePreviewByChatMode)
{
    list->insert(0, item("g1", 1, "u2", "Bob", "hello"));
    list->insert(1, item("g2", 1, "me", "Me", "mine"));
    list->insert(2, item("s1", 0, "u3", "Carol", "single text"));
    // With three rows this asks for position 4, one beyond the last allowed place, and the row
    // must be refused.
    list->insert(list->rowCount() + 1, item("x", 0, "u", "n", "t"));
    ASSERT_EQ(list->rowCount(), 3);
    // Three outcomes: a group message from someone else gets the sender's name, an own group
    // message keeps the caller's text, and a single chat shows the object's text without a name.
    EXPECT_EQ(value(0, ConversationListModel::LastMessageRole), QVariant("Bob:hello"));
    EXPECT_EQ(value(1, ConversationListModel::LastMessageRole), QVariant("caller text")) << "own group message";
    EXPECT_EQ(value(2, ConversationListModel::LastMessageRole), QVariant("single text"));

    // The row that was not inserted follows nothing.
    models.back()->setUnreadCount(4);
    // The refused row's object was just given 4 unread messages; the total stays 0 because nothing
    // listens to that object.
    EXPECT_FALSE(list->isExist("x"));
    EXPECT_EQ(ConversationService::instance()->getUnreadMsgCount(), 0);

    QSignalSpy changed(list, &QAbstractItemModel::dataChanged);
    // This signal composes the preview anew from the given name and the object's last message, so
    // here even a single chat shows the name.
    emit list->signal_updateLastMsg("s1", "Carol", 0);
    EXPECT_EQ(value(2, ConversationListModel::LastMessageRole), QVariant("Carol:single text"));
    EXPECT_EQ(value(2, ConversationListModel::LastMessageSenderNameRole), QVariant("Carol"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 2);

    // The same message again (a conversation opened on the message its row shows) changes nothing and is not
    // reported; a new sender or text is.
    emit list->signal_updateLastMsg("s1", "Carol", 0);
    EXPECT_EQ(changed.count(), 1);
    emit list->signal_updateLastMsg("s1", "Dave", 0);
    EXPECT_EQ(value(2, ConversationListModel::LastMessageRole), QVariant("Dave:single text"));
    EXPECT_EQ(changed.count(), 2);
    models[2]->setLastMessage("other text");
    // Taken after setLastMessage, which may report a change of its own, so that only the signal's
    // single report is counted.
    const int beforeText = changed.count();
    emit list->signal_updateLastMsg("s1", "Dave", 0);
    EXPECT_EQ(value(2, ConversationListModel::LastMessageRole), QVariant("Dave:other text"));
    EXPECT_EQ(changed.count(), beforeText + 1);
}

TEST_F(ConversationListModelTest, RowsFollowTheirConversationModel)
{
    emit list->signal_push(item("g1", 1, "u2", "Bob", "hello"));
    emit list->signal_push(item("s1", 0, "u3", "Carol", "hi"));
    ConversationModel *group = models[0].get();
    ConversationModel *single = models[1].get();
    // The row must refer to the very object that was pushed, since it is that object's changes it
    // follows.
    ASSERT_EQ(list->getConversationItem("g1").conversationModel, group);

    // The text is set before the sender's name, yet the row must end as "Dan:news", so a later
    // change of name has to compose the preview again.
    group->setLastMessage("news");
    group->setLastMessageSenderUserId("u4");
    group->setLastMessageSenderName("Dan");
    group->setLastMessageTime(QDateTime::fromSecsSinceEpoch(1700000000));
    group->setLocalMsgId("m-9");
    // This is a copy of the row, so it is taken only after all setters have run.
    const ConversationItem row = list->getConversationItem("g1");
    EXPECT_EQ(row.lastMessage, QStringLiteral("Dan:news"));
    EXPECT_EQ(row.lastMesssageId, QStringLiteral("m-9"));
    EXPECT_EQ(row.lastMessageSenderUserId, QStringLiteral("u4"));
    EXPECT_EQ(row.lastMessageTime, QDateTime::fromSecsSinceEpoch(1700000000));

    // The object is the source of the count, not the signal's argument.
    single->setUnreadCount(3);
    emit single->unreadCountChanged(QStringLiteral("s1"), 7);
    EXPECT_EQ(list->getConversationItem("s1").unreadCount, 3);

    // The top time doubles as the pinned flag: zero seconds since the epoch means not pinned, and
    // one second is already enough to pin the row.
    single->setTopTime(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    EXPECT_FALSE(list->getConversationItem("s1").isShowTop);
    single->setTopTime(QDateTime::fromSecsSinceEpoch(1, Qt::UTC));
    EXPECT_TRUE(list->getConversationItem("s1").isShowTop);

    single->setDraftMessage(QJsonObject{{"text", "draft"}});
    EXPECT_EQ(list->getConversationItem("s1").draftMessage.value("text").toString(), QStringLiteral("draft"));
    single->setIsAtMsg(true);
    EXPECT_TRUE(list->getConversationItem("s1").isAtMy);
}

TEST_F(ConversationListModelTest, UnreadTotalSkipsMutedRows)
{
    emit list->signal_push(item("a", 0, "u1", "A", "x"));
    emit list->signal_push(item("b", 0, "u2", "B", "y"));
    QSignalSpy total(ConversationService::instance(), &ConversationService::unreadMsgCountChanged);
    models[0]->setUnreadCount(2);
    models[1]->setUnreadCount(5);
    EXPECT_EQ(ConversationService::instance()->getUnreadMsgCount(), 7);
    // Muting takes the row's 5 out of the total, 7 - 5 = 2, without changing the row's own count.
    models[1]->setDoNotDisturb(1);
    EXPECT_TRUE(list->getConversationItem("b").isDoNotDisturb);
    EXPECT_EQ(ConversationService::instance()->getUnreadMsgCount(), 2);
    // The total was reported once per change: 2, then 7, then 2 again.
    EXPECT_EQ(total.count(), 3);
}

TEST_F(ConversationListModelTest, RowsAreFoundByIdAndTheTotalKeptThroughInsertsResetsAndRemoves)
{
    ConversationService *service = ConversationService::instance();
    emit list->signal_push(item("a", 0, "u1", "A", "x"));
    // A push goes to the top, so after the insert at 1 the rows read b, c, a, while models holds
    // a, b, c.
    emit list->signal_push(item("b", 0, "u2", "B", "y")); // before a
    list->insert(1, item("c", 0, "u3", "C", "z"));        // between them
    EXPECT_EQ(list->rowOf("b"), 0);
    EXPECT_EQ(list->rowOf("c"), 1);
    EXPECT_EQ(list->rowOf("a"), 2);
    EXPECT_EQ(list->rowOf("nobody"), -1);
    // With counts of 1, 2 and 4 every set of rows has a different sum, so a wrong total shows
    // which row was missed or counted twice.
    models[0]->setUnreadCount(1);
    models[1]->setUnreadCount(2);
    models[2]->setUnreadCount(4);
    EXPECT_EQ(value(2, ConversationListModel::UnreadCountRole), QVariant(1)) << "a's change reaches a's row";
    EXPECT_EQ(service->getUnreadMsgCount(), 7);

    list->remove("c");
    // Row a moves from 2 to 1 when c goes, so the lookup by id must be updated for the rows behind
    // a removed one.
    EXPECT_EQ(list->rowOf("a"), 1);
    EXPECT_EQ(service->getUnreadMsgCount(), 3);
    models[0]->setLocalMsgId("m-1"); // takes the model's count again, unchanged
    EXPECT_EQ(service->getUnreadMsgCount(), 3);

    // A reset replaces the rows, their index and their total.
    ConversationItem muted = item("d", 0, "u4", "D", "w");
    muted.unreadCount = 5;
    muted.isDoNotDisturb = true;
    // models.back() is d's object only until the next call of item(), so it has to be muted before
    // e is made.
    models.back()->setDoNotDisturb(1);
    ConversationItem loud = item("e", 0, "u5", "E", "v");
    loud.unreadCount = 6;
    list->resetRows({muted, loud});
    EXPECT_EQ(list->rowOf("a"), -1);
    EXPECT_EQ(list->rowOf("e"), 1);
    // Only e's 6 count; d's 5 are muted.
    EXPECT_EQ(list->unreadTotal(), 6);
    models.back()->setUnreadCount(9);
    EXPECT_EQ(service->getUnreadMsgCount(), 9);
    // models[3] is d's object. The 5 messages its row brought into the reset were kept while it
    // was muted, and now join e's 9 to make 14.
    models[3]->setDoNotDisturb(0);
    EXPECT_EQ(service->getUnreadMsgCount(), 14);
}

TEST_F(ConversationListModelTest, UpdateTypesSetTheirField)
{
    emit list->signal_push(item("a", 0, "u1", "A", "x"));
    // The spy starts after the push, so it counts only the updates below.
    QSignalSpy changed(list, &QAbstractItemModel::dataChanged);
    emit list->signal_update("a", 1, "true name");
    // Types 2 and 3 both set the photo, so the later "p3.png" remains.
    emit list->signal_update("a", 2, "p2.png");
    emit list->signal_update("a", 3, "p3.png");
    emit list->signal_update("a", 4, "shown");
    emit list->signal_update("a", 5, 3);
    emit list->signal_update("a", 6, "ignored");
    emit list->signal_update("nobody", 1, "ignored");
    // Seven signals give five changes: the unknown type 6 and the unknown id are dropped without a
    // report.
    EXPECT_EQ(changed.count(), 5);
    EXPECT_EQ(value(0, ConversationListModel::ItemTrueNameRole), QVariant("true name"));
    EXPECT_EQ(value(0, ConversationListModel::ItemPhotoRole), QVariant("p3.png"));
    EXPECT_EQ(value(0, ConversationListModel::ItemNameRole), QVariant("shown"));
    EXPECT_EQ(value(0, ConversationListModel::ChatModeRole), QVariant(3));
    // 272 is not a role of this list: it has no value and no name. The last check asks for row 1
    // of a one-row list, which gives an invalid value as well.
    EXPECT_FALSE(value(0, 272).isValid());
    EXPECT_FALSE(list->roleNames().contains(272));
    EXPECT_FALSE(value(1, ConversationListModel::ConversationIdRole).isValid());
}

TEST_F(ConversationListModelTest, RemoveRecountsOnlyANonEmptyList)
{
    ConversationService *service = ConversationService::instance();
    // 99 is a marker that no row accounts for. It survives if nothing is recounted and turns into
    // the real sum if something is.
    service->setUnreadMsgCount(99);
    list->remove("a");
    EXPECT_EQ(service->getUnreadMsgCount(), 99) << "an empty list recounts nothing";

    emit list->signal_push(item("a", 0, "u1", "A", "x"));
    service->setUnreadMsgCount(99);
    // The id is unknown, but the list has a row, so the total is recounted from it: 99 becomes 0.
    list->remove("nobody");
    EXPECT_EQ(service->getUnreadMsgCount(), 0);

    emit list->signal_remove("a");
    EXPECT_EQ(list->rowCount(), 0);
    models[0]->setUnreadCount(8); // still connected, finds no row
    EXPECT_EQ(service->getUnreadMsgCount(), 0);
}

TEST_F(ConversationListModelTest, OnlyARowsOwnModelChangesTheRowFromAnyThread)
{
    emit list->signal_push(item("s1", 0, "u3", "Carol", "hi"));
    ConversationModel *own = models[0].get();

    // Another object of the same conversation (a copy handed to a page) changes nothing of the row.
    auto *other = new ConversationModel;
    models.emplace_back(other);
    // The second object has the same conversation id, so a row that matched changes by id instead
    // of by object would pick up the values set below.
    other->setConversationId(QStringLiteral("s1"));
    other->setDraftMessage(QJsonObject{{"text", "stray"}});
    other->setIsAtMsg(true);
    other->setUnreadCount(5);
    EXPECT_TRUE(list->getConversationItem("s1").draftMessage.isEmpty());
    EXPECT_FALSE(list->getConversationItem("s1").isAtMy);
    EXPECT_EQ(list->getConversationItem("s1").unreadCount, 0);

    // The row's own model, changed on a worker thread, reaches the row on the GUI thread.
    onWorkerThread([&] {
        own->setDraftMessage(QJsonObject{{"text", "typed"}});
        // The count is set last and is what the wait looks for. Queued changes from one thread
        // arrive in order, so the draft is in the row by then.
        own->setUnreadCount(2);
    });
    ASSERT_TRUE(waitUntil([&] { return list->getConversationItem("s1").unreadCount == 2; }));
    EXPECT_EQ(list->getConversationItem("s1").draftMessage.value("text").toString(), QStringLiteral("typed"));
    EXPECT_EQ(list->unreadTotal(), 2);
}

TEST_F(ConversationListModelTest, WorkerThreadSignalsReachTheGuiThread)
{
    const ConversationItem a = item("a", 1, "u1", "A", "x");
    const ConversationItem b = item("b", 0, "u2", "B", "y");
    // Pushed on the GUI thread, so row a exists before the worker's updates and its removal
    // arrive.
    emit list->signal_push(a);
    onWorkerThread([&] {
        emit list->signal_push(b);
        emit list->signal_update("a", 4, "from worker");
        emit list->signal_updateLastMsg("a", "Eve", 1);
        emit models[0]->unreadCountChanged(QStringLiteral("a"), 1);
        // The removal is sent last, so once a is gone and b is listed, the worker's earlier
        // signals have been handled too.
        emit list->signal_remove("a");
    });
    ASSERT_TRUE(waitUntil([&] { return list->isExist("b") && !list->isExist("a"); }));
    EXPECT_EQ(list->rowCount(), 1);
    list->clear();
    EXPECT_EQ(list->rowCount(), 0);
}

} // namespace
