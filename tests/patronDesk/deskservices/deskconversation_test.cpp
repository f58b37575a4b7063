// The desk's members of the conversation service and the background events: the offline list and the session
// status it reports to the customer-service peer, quick replies, a customer's rename and the offline
// synchronisation's progress.

#include "../manager_fixture.h"

#include "accountevents.h"
#include "appstate.h"
#include "contactservice/contactservice.h"
#include "conversationservice/conversationservice.h"
#include "conversationservice/deskconversations.h"
#include "model/conversationmodel.h"
#include "model/messagemodel.h"
#include "models/contactlistmodel.h"
#include "models/conversationlistmodel.h"
#include "models/searchcontactmodel.h"
#include "shell/appbackstageevents.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QSortFilterProxyModel>

#include <gtest/gtest.h>

namespace {

// Drives the live conversation service and desk singletons against the scripted peer: rows are put
// into the service's list, moved by setConversationOffline or applyNotice, and read back from both
// lists and from the requests the peer recorded. Changes are checked only after settle() has run
// the pending events, and the network side only after statusReports() has waited for the requests.
// The fixture does not empty the singletons' lists between tests, so a test that needs a clean
// list has to log out or reload first. The role and progress tests need no peer and work on a bare
// model and on the background events.
ConversationService *service()
{
    return ConversationService::instance();
}

DeskConversations *desk()
{
    return DeskConversations::instance();
}

// The services' logout as the account service runs it: each service's, then the account's event.
void logout()
{
    service()->slot_logout();
    emit AccountEvents::instance()->logout();
}

// Three passes give events posted during one pass another chance to run. It does not wait for time
// to elapse, so anything the peer must receive is awaited through requests() instead.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Keeps the list's own order and any duplicates, so comparing the result with a literal list
// checks position and uniqueness as well as membership.
QStringList ids(ConversationListModel *list)
{
    QStringList result;
    for (const ConversationItem &item : list->getConversationList())
        result << item.conversationId;
    return result;
}

// A customer's conversation row, keyed "2_1234_<id>" as the desk keeps them.
void addRow(const QString &customerId, const QString &name)
{
    ConversationItem item;
    item.chatMode = 2;
    item.itemId = customerId;
    // Customer "c1" becomes "2_1234_c1". The middle part has to be the user id the fixture logs in
    // with, because a notice about a session of another id, such as "2_9999_c5", is ignored.
    item.conversationId = QStringLiteral("2_1234_") + customerId;
    item.itemName = name;
    // The service is the parent, so the model cannot outlive it even if no list lets go of the row
    // earlier.
    auto *model = new ConversationModel(service());
    model->setConversationId(item.conversationId);
    item.conversationModel = model;
    service()->conversationListModel()->prepend(item);
}

class DeskConversationTest : public desktest::ManagerTest
{
protected:
    // The session-status bodies the peer received, as "conversationId=status".
    QStringList statusReports(std::size_t count)
    {
        QStringList reports;
        // The count covers requests to every path, not only status reports. A test whose steps
        // also cause other requests has to include those in the number, or the wait ends too
        // early.
        for (const auto &request : requests(count)) {
            if (request.path != "/csIMSession/v1/pc/imSession/setStatus")
                continue;
            const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
            // A missing or non-numeric status becomes -1, so it cannot be mistaken for 0, which is
            // the value reported for a customer going offline.
            reports << QStringLiteral("%1=%2")
                           .arg(body.value("conversationId").toString())
                           .arg(body.value("conversationStatus").toInt(-1));
        }
        return reports;
    }
};

} // namespace

// Going offline is reported as status 0 and coming back as status 1. The row travels with its
// data, which the name "Ann" read from the offline list shows.
TEST_F(DeskConversationTest, ConversationsMoveBetweenTheListsAndEveryMoveReportsItsStatus)
{
    addRow(QStringLiteral("c1"), QStringLiteral("Ann"));
    addRow(QStringLiteral("c2"), QStringLiteral("Ben"));
    ConversationListModel *offline = desk()->offlineList();
    // Ties the proxy to the desk's list, so that the row count read through the proxy further down
    // says something about the same rows.
    ASSERT_EQ(service()->getConversationListOfflineDataModel()->sourceModel(), offline);

    service()->setConversationOffline(QStringLiteral("2_1234_c1"), true);
    settle();
    EXPECT_EQ(ids(service()->conversationListModel()), QStringList{"2_1234_c2"});
    EXPECT_EQ(ids(offline), QStringList{"2_1234_c1"});
    EXPECT_EQ(offline->getConversationItem(QStringLiteral("2_1234_c1")).itemName, QStringLiteral("Ann"));

    // Unknown in both lists: nothing moves, the status is still reported.
    service()->setConversationOffline(QStringLiteral("2_1234_nobody"), true);
    service()->setConversationOffline(QStringLiteral("2_1234_c1"), false);
    settle();
    EXPECT_EQ(ids(offline), QStringList{});
    // Only membership is checked here; the place a returning row takes in the list is left open.
    EXPECT_TRUE(ids(service()->conversationListModel()).contains("2_1234_c1"));
    EXPECT_EQ(service()->getConversationListOfflineDataModel()->rowCount(), 0);

    // Three calls were made, so three reports are due: c1 out, nobody out, c1 back. They are
    // looked up with contains, so their order of arrival does not matter.
    const QStringList reports = statusReports(3);
    EXPECT_EQ(reports.size(), 3);
    EXPECT_TRUE(reports.contains("2_1234_c1=0"));
    EXPECT_TRUE(reports.contains("2_1234_nobody=0"));
    EXPECT_TRUE(reports.contains("2_1234_c1=1"));
    for (const auto &request : peer.requests())
        EXPECT_FALSE(request.hasHeader("cstoken")) << "the session status goes through the signed transport";
}

TEST_F(DeskConversationTest, LogoutEmptiesTheOfflineList)
{
    addRow(QStringLiteral("c3"), QStringLiteral("Cai"));
    service()->setConversationOffline(QStringLiteral("2_1234_c3"), true);
    settle();
    // Without this check the test could pass for the wrong reason: a row that never reached the
    // offline list would also leave it empty after logout.
    ASSERT_EQ(ids(desk()->offlineList()), QStringList{"2_1234_c3"});
    logout();
    settle();
    EXPECT_EQ(ids(desk()->offlineList()), QStringList{});
    EXPECT_EQ(ids(service()->conversationListModel()), QStringList{});
}

TEST_F(DeskConversationTest, ARowMovedOfflineKeepsItsModelWhenTheListReloads)
{
    // Builds one entry of a conversation list answer. The last argument becomes lastMsgContent,
    // which the test later reads back from the row's model to prove that it is still the same,
    // filled model.
    const auto record = [](const QString &customerId, const QString &last) {
        return QJsonObject{{"conversationId", "2_1234_" + customerId},
                           {"itemId", customerId},
                           {"itemType", 2},
                           {"itemName", "name-" + customerId},
                           {"fromId", customerId},
                           {"lastMsgTime", 1000},
                           {"lastMsgContent", last}};
    };
    service()->slot_getConversationList(QJsonObject{{"data", QJsonArray{record("c1", "hello"), record("c2", "")}}});
    service()->setConversationOffline(QStringLiteral("2_1234_c1"), true);
    settle();
    ConversationListModel *offline = desk()->offlineList();
    // A QPointer turns null when its object is destroyed, so the test can see whether the model
    // was deleted without touching a dangling pointer.
    const QPointer<ConversationModel> moved =
        offline->getConversationItem(QStringLiteral("2_1234_c1")).conversationModel;
    ASSERT_FALSE(moved.isNull());
    const QPointer<ConversationModel> replaced =
        service()->conversationListModel()->getConversationItem(QStringLiteral("2_1234_c2")).conversationModel;

    // The second list names c2 again and leaves c1 out. The c2 row is rebuilt and its old model
    // destroyed, while c1, now held only by the offline list, must not lose its model to the
    // reload.
    service()->slot_getConversationList(QJsonObject{{"data", QJsonArray{record("c2", ""), record("c3", "")}}});
    settle();
    EXPECT_TRUE(replaced.isNull()) << "the reload lets go of the row it replaced";
    ASSERT_FALSE(moved.isNull()) << "the offline row still shows its model";
    EXPECT_EQ(moved->getLastMessage(), QStringLiteral("hello"));
    EXPECT_EQ(offline->getConversationItem(QStringLiteral("2_1234_c1")).conversationModel, moved.data());

    // Moved back after the reload, then let go with the rest at logout.
    service()->setConversationOffline(QStringLiteral("2_1234_c1"), false);
    settle();
    // The same object is expected, not an equal copy: a view still bound to the model would
    // otherwise be left with a deleted one.
    EXPECT_EQ(service()->conversationListModel()->getConversationItem(QStringLiteral("2_1234_c1")).conversationModel,
              moved.data());
    logout();
    settle();
    // With the row gone from both lists nothing may keep the model alive, so a pointer that is
    // still set here means a leak per moved customer.
    EXPECT_TRUE(moved.isNull());
}

TEST_F(DeskConversationTest, QuickRepliesAreInsertedAsEscapedTextEndedByALineBreak)
{
    // setQuickReplyBody takes only the text; the conversation it is meant for comes from this
    // global state and returns as the signal's first argument.
    AppState::instance()->setCurrentConversationId(QStringLiteral("abc"));
    QSignalSpy inserted(service(), &ConversationService::insertMsgToInput);
    // Replies are plain text, so markup in them has to be shown as typed: "<b>x</b>" arrives as
    // "&lt;b&gt;x&lt;/b&gt;" followed by the one real tag, the line break. Unescaped, the last
    // case would become an image element in the input. An empty reply still inserts the break.
    const struct
    {
        const char *reply;
        const char *html;
    } cases[] = {{"你好", "你好<br />"},
                 {"<b>x</b>", "&lt;b&gt;x&lt;/b&gt;<br />"},
                 {"", "<br />"},
                 {"<img src=\"image://syncFileSendImage//etc/passwd\">",
                  "&lt;img src=&quot;image://syncFileSendImage//etc/passwd&quot;&gt;<br />"}};
    for (const auto &c : cases) {
        // Clearing the spy each round keeps the count at one and lets index 0 mean the current
        // case.
        inserted.clear();
        service()->setQuickReplyBody(QString::fromUtf8(c.reply));
        ASSERT_EQ(inserted.count(), 1) << c.reply;
        EXPECT_EQ(inserted.at(0).at(0).toString(), QStringLiteral("abc"));
        EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
        EXPECT_EQ(inserted.at(0).at(2).toString(), QString::fromUtf8(c.html)) << c.reply;
    }
}

TEST_F(DeskConversationTest, ARenameReachesTheRowAndTheCustomersMessagesOnly)
{
    addRow(QStringLiteral("c4"), QStringLiteral("Dora"));
    addRow(QStringLiteral("c5"), QStringLiteral("Eve"));
    const auto load = [](const QString &from, const QString &conversationId) {
        auto *message = new MessageModel;
        message->setFrom(from);
        message->setConversationId(conversationId);
        message->setSenderName(QStringLiteral("old name"));
        service()->slot_appendMessage(message);
        return message;
    };
    // The three messages separate the conditions: the renamed customer's own, the agent's in the
    // same conversation, and another customer's elsewhere. Matching by conversation alone would
    // wrongly rename the agent's message too.
    MessageModel *fromDora = load(QStringLiteral("c4"), QStringLiteral("2_1234_c4"));
    MessageModel *fromAgent = load(QStringLiteral("1234"), QStringLiteral("2_1234_c4"));
    MessageModel *fromEve = load(QStringLiteral("c5"), QStringLiteral("2_1234_c5"));
    QSignalSpy renamed(service(), &ConversationService::sigUIUpdatedGroupName);

    service()->slot_updateFrindName(QStringLiteral("c4"), QStringLiteral("Dora K"));
    settle();
    EXPECT_EQ(service()->conversationListModel()->getConversationItem("2_1234_c4").itemName, QStringLiteral("Dora K"));
    EXPECT_EQ(service()->conversationListModel()->getConversationItem("2_1234_c5").itemName, QStringLiteral("Eve"));
    EXPECT_EQ(fromDora->getSenderName(), QStringLiteral("Dora K"));
    EXPECT_EQ(fromAgent->getSenderName(), QStringLiteral("old name"));
    EXPECT_EQ(fromEve->getSenderName(), QStringLiteral("old name"));
    ASSERT_EQ(renamed.count(), 1);
    // The slot was given the bare customer id "c4", but listeners receive the full conversation
    // id.
    EXPECT_EQ(renamed.at(0).at(0).toString(), QStringLiteral("2_1234_c4"));
    EXPECT_EQ(renamed.at(0).at(1).toString(), QStringLiteral("Dora K"));
}

TEST(DeskListRolesTest, TheDeskRowsHaveNoTrueNameAndTheirOwnNumbers)
{
    ConversationListModel model;
    const QHash<int, QByteArray> roles = model.roleNames();
    // The whole table is compared, so adding, dropping or renumbering a role fails here. Numbers
    // start at Qt::UserRole + 1, which is 257, and 271 stays unused between unreadCount and
    // isDoNotDisturb. Names count letter for letter, lastMesssageId included, since QML delegates
    // find the roles by them.
    const QHash<int, QByteArray> expected = {{257, "conversationId"},
                                             {258, "topTime"},
                                             {259, "isShowTop"},
                                             {260, "chatMode"},
                                             {261, "chatType"},
                                             {262, "itemId"},
                                             {263, "itemName"},
                                             {264, "itemPhoto"},
                                             {265, "lastMesssageId"},
                                             {266, "lastMessageTime"},
                                             {267, "lastMessage"},
                                             {268, "lastMessageSenderName"},
                                             {269, "lastMessageSenderUserId"},
                                             {270, "unreadCount"},
                                             {272, "isDoNotDisturb"},
                                             {273, "draftMessage"},
                                             {274, "isAtMy"}};
    EXPECT_EQ(roles, expected);
}

TEST(DeskProgressTest, OfflineSynchronisationHalvesWhatIsLeftAndIsShownOnlyBeforeTheFirstCompletion)
{
    AppBackstageEvents *events = AppBackstageEvents::instance();
    // The flag lives in a singleton and this test leaves it set, so the test needs a process in
    // which no synchronisation has completed yet.
    ASSERT_FALSE(events->getIsAutoReconnected());
    QSignalSpy progress(events, &AppBackstageEvents::dataInitProgressBarValue);
    for (int i = 0; i < 5; ++i)
        events->slot_getOfflineProgressMsgCount(7);
    ASSERT_EQ(progress.count(), 5);
    // Each call adds half of what is left to 100, rounded up at a half: 0 gives 50, then 75, then
    // 87.5 becomes 88, then 94 and 97. The message count passed in does not affect the step.
    const int expected[] = {50, 75, 88, 94, 97};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(progress.at(i).at(0).toInt(), expected[i]);
        EXPECT_EQ(progress.at(i).at(1).toString(), QStringLiteral("正在同步离线消息"));
    }

    // The first completion; later synchronisations only move the stored value.
    events->slot_initProgressBarValue(100, QStringLiteral("done"));
    ASSERT_TRUE(events->getIsAutoReconnected());
    // Puts the stored value back to 60, so the next step gives 60 + 40 / 2 = 80 and shows that the
    // value still moves although no signal is sent.
    events->slot_initProgressBarValue(60, QStringLiteral("again"));
    progress.clear();
    events->slot_getOfflineProgressMsgCount(0);
    EXPECT_EQ(progress.count(), 0);
    EXPECT_EQ(events->currentProgressBarValue(), 80);
    for (int i = 0; i < 10; ++i)
        events->slot_getOfflineProgressMsgCount(0);
    // Rounding up is what lets the value arrive: 80, 90, 95, 98, 99, 100. Rounded down, it would
    // stay at 99 for good.
    EXPECT_EQ(events->currentProgressBarValue(), 100);
}

// The customers are no friends: the search above the conversations finds them among the conversations in session and
// offline, by name or by id, each once.
TEST_F(DeskConversationTest, TheSearchFindsCustomersByNameOrIdInBothLists)
{
    addRow(QStringLiteral("9001"), QStringLiteral("顾客小林"));
    addRow(QStringLiteral("9002"), QStringLiteral("Ann"));
    // Leaves one customer in each list, so a search that skipped either list would miss an
    // expected id.
    service()->setConversationOffline(QStringLiteral("2_1234_9002"), true);
    settle();
    SearchContactModel *found = service()->getSearchContactModel();
    const auto foundIds = [found] {
        QStringList result;
        for (int row = 0; row < found->rowCount(); ++row)
            result << found->data(found->index(row), SearchContactModel::IdRole).toString();
        return result;
    };
    // Part of an id is enough: "900" finds both customers, the one in session before the one
    // offline. The ids are compared as a list, so a customer found twice fails as well.
    const struct
    {
        const char *keywords;
        QStringList ids;
    } cases[] = {{"小林", {"9001"}}, {"9001", {"9001"}}, {"900", {"9001", "9002"}}, {"Ann", {"9002"}}, {"nobody", {}}};
    for (const auto &c : cases) {
        service()->clearSearchContact();
        service()->searchContact(QString::fromUtf8(c.keywords), true);
        EXPECT_EQ(foundIds(), c.ids) << c.keywords;
    }
}

// The service's notice moves a customer, once; a notice that names no session of this agent moves nothing. Only a
// conversation with someone who is neither the agent nor one of his contacts is a customer's.
TEST_F(DeskConversationTest, OnlyTheServicesNoticeOfThisAgentsSessionMovesACustomer)
{
    addRow(QStringLiteral("c5"), QStringLiteral("Eve"));
    ConversationListModel *offline = desk()->offlineList();
    // Each notice breaks one condition: no status, a status other than 0 or 1, a status sent as a
    // string, another agent's session, and an empty conversation id.
    const QJsonObject ignored[] = {
        {{"conversationId", "2_1234_c5"}},
        {{"conversationId", "2_1234_c5"}, {"conversationStatus", 5}},
        {{"conversationId", "2_1234_c5"}, {"conversationStatus", "0"}},
        {{"conversationId", "2_9999_c5"}, {"conversationStatus", 0}},
        {{"conversationId", ""}, {"conversationStatus", 0}},
    };
    for (const QJsonObject &notice : ignored)
        desk()->applyNotice(notice);
    settle();
    EXPECT_EQ(ids(offline), QStringList{});

    const QJsonObject left{{"conversationId", "2_1234_c5"}, {"conversationStatus", 0}};
    desk()->applyNotice(left);
    settle();
    // A repeated notice must change nothing: no second row in the offline list and no second
    // "2_1234_c5=0" among the reports checked below.
    desk()->applyNotice(left);
    settle();
    EXPECT_EQ(ids(offline), QStringList{"2_1234_c5"});
    desk()->applyNotice({{"conversationId", "2_1234_c5"}, {"conversationStatus", 1}});
    settle();
    EXPECT_EQ(ids(offline), QStringList{});
    EXPECT_EQ(statusReports(2), (QStringList{"2_1234_c5=0", "2_1234_c5=1"}));

    // The service hands out a proxy, and contacts can only be set on the model beneath it; the
    // cast is checked before use.
    auto *contacts = qobject_cast<ContactListModel *>(ContactService::instance()->getContactModel()->sourceModel());
    ASSERT_TRUE(contacts);
    Contact colleague;
    colleague.userId = QStringLiteral("1235");
    colleague.userName = QStringLiteral("客服002");
    contacts->setContactList({colleague});
    EXPECT_TRUE(desk()->isCustomer(QStringLiteral("c5")));
    EXPECT_FALSE(desk()->isCustomer(QStringLiteral("1235"))) << "a colleague";
    EXPECT_FALSE(desk()->isCustomer(QStringLiteral("1234"))) << "the agent himself";
    EXPECT_FALSE(desk()->isCustomer(QString()));
}
