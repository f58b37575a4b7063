// The conversation column through the real window: a message pushed by the pipeline peer updates its row in the
// conversation list (unread count, time); a search typed into the search field folds seven friend hits to five with the
// footer "显示全部(2)", which a click unfolds. Screenshots are kept in the test artifacts.

#include "contactservice/contactservice.h"
#include "conversationservice/conversationservice.h"
#include "engineqmlfixture.h"
#include "model/messagemodel.h"
#include "models/contactlistmodel.h"
#include "models/conversationlistmodel.h"
#include "pushbodies.h"
#include "qmlfixture.h"
#include "quickitems.h"
#include "shell/appbackstageevents.h"

#include <QDir>
#include <QGuiApplication>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <memory>

using tivora::test::waitUntil;

namespace {

// The shown items of the window with the object name (view delegates included).
QList<QQuickItem *> visibleItems(QQuickWindow *window, const QString &name)
{
    // Starts at the content item and follows the item tree, where view delegates are found; they
    // need not be reachable as QObject children of the window.
    QList<QQuickItem *> found;
    tivora::test::findAll(window->contentItem(), name, found);
    return found;
}

// Finds rows of the conversation list by their key and reads the texts in them. Nothing is cached:
// a delegate can be destroyed and made again when the list changes, so a row pointer should not be
// kept across a wait.
class ConversationListEngineTest : public tivora::test::EngineQmlFixture
{
protected:
    // The row of the conversation with key, or null.
    QQuickItem *row(const QString &key) const
    {
        // Matches on the delegate's conversationKey, not on its position, as a new message may
        // move a row.
        for (QQuickItem *item : visibleItems(window.get(), QStringLiteral("conversationItem"))) {
            if (item->property("conversationKey").toString() == key)
                return item;
        }
        return nullptr;
    }

    // An empty result can mean no row, no such child or an empty text. A test that expects an
    // empty text should therefore know that the row exists.
    QString rowText(const QString &key, const char *name) const
    {
        QQuickItem *item = row(key);
        if (!item)
            return QString();
        // The search begins at the row itself, so the equally named items of other rows are not
        // picked up.
        QObject *child = tivora::test::findItem(item, QLatin1String(name));
        return child ? child->property("text").toString() : QString();
    }
};

} // namespace

TEST_F(ConversationListEngineTest, APushedMessageUpdatesItsConversationRow)
{
    // One base for the times of the three messages, which keeps their order fixed: +0, +1 and
    // +1000 milliseconds.
    const qint64 firstTime = QDateTime::currentMSecsSinceEpoch();
    // Two: the engine lists a conversation's first message without its sender, and such a row is not shown.
    pushMessage("m1", "u2", firstTime);
    pushMessage("m2", "u2", firstTime + 1);

    // A failed ASSERT inside a called function leaves that function alone, not the test, hence the
    // check for a fatal failure after the call.
    openMainWindow();
    if (HasFatalFailure())
        return;
    const QString key = QStringLiteral("0_u1_u2");
    const bool listed = waitUntil([&] { return row(key) != nullptr; });
    ASSERT_TRUE(listed) << "the conversation is listed";
    EXPECT_TRUE(waitUntil([&] { return rowText(key, "unreadBadge") == QStringLiteral("2"); }))
        << rowText(key, "unreadBadge").toStdString();

    // Filled in by hand because this message needs its own text and time, which the row is
    // compared with below.
    tivora::peers::PushedMessage second;
    second.msgId = "m3";
    second.fromId = "u2";
    second.toId = "u1";
    second.sequence = 3;
    second.msgTime = firstTime + 1000;
    // The tags and the line break are there to show that the row neither renders markup nor grows
    // to two lines.
    second.text = "second <b>words</b>\nnext line";
    push(1103, tivora::peers::newMessagePush(second));
    // Two unread messages before and one now make 3.
    EXPECT_TRUE(waitUntil([&] { return rowText(key, "unreadBadge") == QStringLiteral("3"); }))
        << rowText(key, "unreadBadge").toStdString();
    // The expected text is made from the same time stamp in local time, so the check does not
    // depend on the machine's time zone.
    const QString time = QDateTime::fromMSecsSinceEpoch(second.msgTime).toString(QStringLiteral("hh:mm"));
    EXPECT_TRUE(waitUntil([&] { return rowText(key, "conversationTime") == time; }))
        << rowText(key, "conversationTime").toStdString();
    // The row shows the model's last message on one line, as plain text.
    auto *model = service()->getConversationListDataModel();
    // Row 0 is the right one because u2's is the single conversation in this test.
    const QString last = model->data(model->index(0, 0), ConversationListModel::LastMessageRole).toString();
    // The line break becomes a space and the rest, tags included, has to stay as the model holds
    // it.
    EXPECT_EQ(rowText(key, "conversationMessage"), QString(last).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    EXPECT_TRUE(tivora::test::saveScreenshot(window.get(), QStringLiteral("conversation-list.png")));
}

// What is typed into a conversation's input and left there shows in its list row as "[草稿]" and the text once
// another conversation is opened, all through real clicks and key presses in the main window.
TEST_F(ConversationListEngineTest, TextLeftInTheInputShowsAsTheDraftInItsRowAfterSwitchingAway)
{
    const qint64 firstTime = QDateTime::currentMSecsSinceEpoch();
    // Two each: the engine lists a conversation's first message without its sender, and such a row is not shown.
    pushMessage("d1", "u2", firstTime);
    // Both conversations get their two messages before the window opens, since the test needs a
    // second row to switch to.
    pushMessage("d2", "u2", firstTime + 1);
    pushMessage("d3", "u3", firstTime + 2);
    pushMessage("d4", "u3", firstTime + 3);

    emit AppBackstageEvents::instance()->initProgressBarValue(100, QStringLiteral("done"));
    openMainWindow();
    if (HasFatalFailure())
        return;
    const QString bo = QStringLiteral("0_u1_u2");
    const QString cy = QStringLiteral("0_u1_u3");
    ASSERT_TRUE(waitUntil([&] { return row(bo) && row(cy); })) << "both conversations are listed";
    activateMainWindowAlone();
    if (HasFatalFailure())
        return;

    // Accepts an item only if it is also visible, so a chat page that exists but is hidden does
    // not count as opened.
    auto visible = [&](const char *name) {
        QQuickItem *item = tivora::test::findItem(window->contentItem(), QLatin1String(name));
        return item && item->isVisible() ? item : nullptr;
    };
    // Lets pending events run, as rows that are already in the tree may still be moved by the
    // layout and the click goes to a position.
    QTest::qWait(100);
    // The row is looked up again for the click instead of reusing a pointer from before the wait.
    tivora::test::clickItem(window.get(), row(bo));
    ASSERT_TRUE(waitUntil([&] { return visible("txtMsg") != nullptr; })) << "the chat page opened";
    QTest::qWait(200);
    // The input needs the focus before the keys are sent, because they go to the window and from
    // there to the focused item.
    tivora::test::clickItem(window.get(), visible("txtMsg"));
    for (const char c : std::string("see you at 5"))
        QTest::keyClick(window.get(), c);
    EXPECT_EQ(rowText(bo, "conversationMark"), QString()) << "no draft while the page is open";

    // Leaving the conversation is what turns the typed text into a draft. The mark is polled for;
    // once it is there, the text must already be in the row.
    tivora::test::clickItem(window.get(), row(cy));
    EXPECT_TRUE(waitUntil([&] { return rowText(bo, "conversationMark") == QStringLiteral("[草稿]"); }))
        << rowText(bo, "conversationMark").toStdString();
    EXPECT_EQ(rowText(bo, "conversationMessage"), QStringLiteral("see you at 5"));
    // The draft must stay with the conversation it was typed in and not follow to the one just
    // opened.
    EXPECT_EQ(rowText(cy, "conversationMark"), QString());
    EXPECT_TRUE(tivora::test::saveScreenshot(window.get(), QStringLiteral("conversation-draft.png")));
}

namespace {

// Tests the search without an engine: the friends are put straight into the source model of the
// contact service. That service and the conversation service are singletons, so what a test leaves
// in them would be met by the next one.
class ConversationSearchPageTest : public tivora::test::ClientQmlFixture
{
protected:
    // The window goes first, so that no page is still bound to the models while the search hits
    // and the friends are emptied.
    void TearDown() override
    {
        window.reset();
        ConversationService::instance()->clearSearchContact();
        setFriends({});
    }

    // Returns void because the ASSERT macros need that in a function of their own.
    static void setFriends(const QList<Contact> &friends)
    {
        // The service hands out a proxy model; the contacts can be set only in the list model
        // behind it, and the cast is checked before use.
        auto *contacts = qobject_cast<ContactListModel *>(ContactService::instance()->getContactModel()->sourceModel());
        ASSERT_NE(contacts, nullptr);
        contacts->setContactList(friends);
    }

    // As a member of the derived class it is destroyed before the members of the base, and so
    // before the engine its objects belong to.
    std::unique_ptr<QQuickWindow> window;
};

} // namespace

TEST_F(ConversationSearchPageTest, SevenFriendHitsFoldToFiveUntilTheFooterIsClicked)
{
    QList<Contact> friends;
    for (int i = 1; i <= 7; ++i) {
        Contact contact;
        contact.userId = QStringLiteral("f%1").arg(i);
        contact.userName = QStringLiteral("Ann%1").arg(i);
        friends << contact;
    }
    setFriends(friends);

    // The page is loaded into a small window of its own, which stands in for the main window and
    // is enough for typing and clicking.
    QQmlComponent component(engine.get());
    component.setData("import QtQuick 2.12\nimport QtQuick.Window 2.12\n"
                      "Window { width: 320; height: 640; visible: true\n"
                      "  Loader { anchors.fill: parent; source: \"qrc:/pages/ConversationListPage.qml\" } }",
                      QUrl(QStringLiteral("qrc:/test/SearchHost.qml")));
    window.reset(qobject_cast<QQuickWindow *>(component.create()));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    auto *field = window->findChild<QQuickItem *>(QStringLiteral("txtSearch"));
    ASSERT_TRUE(field);
    tivora::test::clickItem(window.get(), field);
    for (char key : {'A', 'n', 'n'})
        QTest::keyClick(window.get(), key);

    // Empty unless exactly one footer is found, so a match also proves that there is just one.
    auto footerText = [&] {
        const auto footers = visibleItems(window.get(), QStringLiteral("friendFoldFooter"));
        return footers.size() == 1 ? footers.first()->property("text").toString() : QString();
    };
    // Seven hits less the five listed leave 2 for the footer.
    ASSERT_TRUE(waitUntil([&] { return footerText() == QStringLiteral("显示全部(2)"); })) << footerText().toStdString();
    EXPECT_EQ(visibleItems(window.get(), QStringLiteral("searchItem")).size(), 5);
    EXPECT_TRUE(tivora::test::saveScreenshot(window.get(), QStringLiteral("conversation-search.png")));

    // The footer is fetched anew for the click; first() has an item to give because the text was
    // matched before.
    tivora::test::clickItem(window.get(), visibleItems(window.get(), QStringLiteral("friendFoldFooter")).first());
    EXPECT_TRUE(waitUntil([&] { return visibleItems(window.get(), QStringLiteral("searchItem")).size() == 7; }));
    EXPECT_TRUE(waitUntil([&] { return footerText() == QStringLiteral("收起"); })) << footerText().toStdString();
}

namespace {

// Shows the chat panel in a window made from QML text. Most tests take the panel for 0_me_u2 from
// conversationPanel and feed it through the conversation service; the drawing test writes its
// messages into the panel's model directly.
class ChatOutputPanelTest : public tivora::test::ClientQmlFixture
{
protected:
    // A shown window with the panel of the conversation 0_me_u2 as its property "panel"; null (with the
    // component's error in error) when it cannot be made.
    std::unique_ptr<QQuickWindow> conversationPanel(QString &error)
    {
        QQmlComponent component(engine.get());
        component.setData(
            "import QtQuick 2.12\nimport QtQuick.Window 2.12\nimport \"qrc:/panels\"\n"
            "Window { width: 600; height: 500; visible: true; property alias panel: panel\n"
            "  ChatOutputPanel { id: panel; anchors.fill: parent; itemKey: \"0_me_u2\"; friendId: \"u2\" } }",
            QUrl(QStringLiteral("qrc:/test/ConversationPanelHost.qml")));
        // The window does not need the local component any longer once it is created, but it does
        // need the engine, which the fixture keeps.
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
        // Copied before the return, because the component that holds the text is destroyed with
        // this function.
        error = component.errorString();
        // A window that never gets exposed is given back as null too, and in that case the error
        // can be empty.
        if (window && !QTest::qWaitForWindowExposed(window.get()))
            window.reset();
        return window;
    }
};

} // namespace

TEST_F(ChatOutputPanelTest, MessagesOfEveryKindAreDrawnAndARightClickOpensTheMenu)
{
    QQmlComponent component(engine.get());
    // message() builds a complete record with default values and lets extra overwrite some of
    // them, so a call names just what sets its message apart. The eight calls, from t1 to a1,
    // cover different message types; t2 alone is a sent message, and a failed one.
    component.setData(R"(import QtQuick 2.12
import QtQuick.Window 2.12
import TivoraService 1.0
import "qrc:/panels"
Window {
    width: 720; height: 980; visible: true
    property alias panel: panel
    function message(id, type, extra) {
        var m = {localMsgId: id, msgId: id, from: "u2", to: "u1", senderName: "Bob <i>Li</i>", senderPhoto: "",
                 chatMode: 0, chatType: 0, msgType: type, msgState: MsgState.SUCCESS,
                 msgTime: 1700000000000, msgContent: "", isSyncMsg: false, isReaded: true,
                 conversationId: "0_u1_u2", isSelfMsg: false, msgTimeFormatted: "", isShowMsgTimeFormatted: false,
                 msgBody: [], processValue: 0, thumbnailFilePath: "", localFilePath: "", msgLinkStatus: 0,
                 extData: ""}
        for (var key in extra)
            m[key] = extra[key]
        panel.msgConversationModel.append(panel.toElement(m))
    }
    ChatOutputPanel { id: panel; anchors.fill: parent; title: "Bob" }
    Component.onCompleted: {
        message("t1", MsgType.TEXT, {msgContent: "你好[微笑] see www.example.com/a?b=1 <b>not bold</b>",
                                     isShowMsgTimeFormatted: true, msgTimeFormatted: "10:05"})
        message("t2", MsgType.TEXT, {msgContent: "on my way", isSelfMsg: true, from: "u1", to: "u2",
                                     msgState: MsgState.FAIL})
        message("f1", MsgType.FILES, {msgBody: [{msgType: 7, msgContent: {fileName: "Report.PDF",
                                                                          fileSize: 204800}}]})
        message("c1", MsgType.UserCard, {msgBody: [{msgType: 255, msgContent: {data: JSON.stringify(
            {photo: "file:///etc/passwd", name: "Carol", userId: "u9"})}}]})
        message("r1", MsgType.RETRACT, {msgContent: "Bob撤回了一条消息"})
        message("x1", MsgType.Customize, {})
        message("l1", MsgType.LOCATION, {msgBody: [{msgType: 3, msgContent: {description: "Main Street 1"}}]})
        message("a1", MsgType.VOICE, {})
    }
}
)",
                      QUrl(QStringLiteral("qrc:/test/PanelHost.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // One row for each of the eight appended records, whatever its type; a type without a delegate
    // of its own would leave the count short.
    ASSERT_TRUE(waitUntil([&] { return visibleItems(window.get(), QStringLiteral("msgRect")).size() == 8; }))
        << visibleItems(window.get(), QStringLiteral("msgRect")).size();

    // c1 is the only card among the records. Its photo is a local file path, which must give way
    // to the default picture.
    QQuickItem *card = tivora::test::findItem(window->contentItem(), QStringLiteral("cardPicture"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->property("source").toUrl(), QUrl(QStringLiteral("qrc:/images/ico_default_head.svg")))
        << "a card photo that is no web address is not loaded";
    EXPECT_TRUE(tivora::test::saveScreenshot(window.get(), QStringLiteral("chat-output-panel.png")));

    const auto bubbles = visibleItems(window.get(), QStringLiteral("messageBubble"));
    ASSERT_FALSE(bubbles.isEmpty());
    // The menu check below needs a received message, and t1, the first record, is one; on t2, the
    // sent message, a missing 撤回 would mean something else.
    QQuickItem *bubble = bubbles.first();
    // The click takes window coordinates, so the centre of the bubble is mapped from its own
    // coordinates to the scene.
    const QPoint centre = bubble->mapToScene(QPointF(bubble->width() / 2, bubble->height() / 2)).toPoint();
    QTest::mouseClick(window.get(), Qt::RightButton, Qt::NoModifier, centre);
    auto menuTexts = [&] {
        QStringList texts;
        // Menu entries are recognised by their class. They are found below the content item, since
        // Qt Quick Controls puts popups into an overlay there.
        for (QQuickItem *item : visibleItems(window.get(), QString())) {
            if (item->inherits("QQuickMenuItem"))
                texts << item->property("text").toString();
        }
        return texts;
    };
    // Waiting for 删除 makes sure the menu is open; without that, the absence of 撤回 would also hold
    // for a menu not yet shown.
    EXPECT_TRUE(waitUntil([&] { return menuTexts().contains(QStringLiteral("删除")); }))
        << menuTexts().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(menuTexts().contains(QStringLiteral("转发")));
    EXPECT_FALSE(menuTexts().contains(QStringLiteral("撤回"))) << "a received message cannot be recalled";
    EXPECT_TRUE(tivora::test::saveScreenshot(window.get(), QStringLiteral("chat-output-menu.png"), 300));
}

TEST_F(ChatOutputPanelTest, TheServicesSignalsReachOnlyTheirConversation)
{
    QString error;
    std::unique_ptr<QQuickWindow> window = conversationPanel(error);
    ASSERT_TRUE(window) << error.toStdString();
    // The panel is reached through the alias of the window, and its list through the panel's own
    // property.
    auto *list = window->property("panel").value<QObject *>()->property("listView").value<QObject *>();
    ASSERT_TRUE(list);

    // Makes two messages that differ in id and conversation alone, so nothing else can explain why
    // one is listed and the other is not.
    auto message = [](const char *key, const char *id) {
        return QJsonObject{{"localMsgId", id},   {"msgId", id},           {"from", "u2"},
                           {"to", "me"},         {"senderName", "Bob"},   {"senderPhoto", ""},
                           {"chatMode", 0},      {"chatType", 0},         {"msgType", 1},
                           {"msgState", 2},      {"msgTime", 1700000000}, {"msgContent", "hello"},
                           {"isSelfMsg", false}, {"conversationId", key}, {"msgBody", QJsonArray()}};
    };
    ConversationService *service = ConversationService::instance();
    // The foreign message is sent first: when the own one has been listed, the panel has had its
    // chance to take the other as well.
    emit service->signalUIAddMessage(message("0_me_u3", "other"));
    emit service->signalUIAddMessage(message("0_me_u2", "own"));
    ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == 1; }));
    // A short extra wait, so that a foreign message added late would still raise the count to 2.
    QTest::qWait(50);
    EXPECT_EQ(list->property("count").toInt(), 1) << "a message of another conversation is ignored";

    // No failure mark may be there beforehand, or the one counted next could not be put down to
    // the signal.
    EXPECT_TRUE(visibleItems(window.get(), QStringLiteral("messageFailed")).isEmpty());
    emit service->sigUpdateMessageStatus(QStringLiteral("0_me_u2"), QStringLiteral("own"), MsgStateClass::FAIL);
    EXPECT_TRUE(waitUntil([&] { return visibleItems(window.get(), QStringLiteral("messageFailed")).size() == 1; }))
        << "the failure mark follows the state";
}

// Filled from a conversation the service holds 100 messages of (as after a refused send, once they were read), the
// panel lists the newest part of them; the parts before come from the service, without asking the engine, as
// older messages are asked for.
TEST_F(ChatOutputPanelTest, AFillListsTheNewestHeldMessagesAndTheOlderOnesComeFromTheServiceAPartAtATime)
{
    QString error;
    std::unique_ptr<QQuickWindow> window = conversationPanel(error);
    ASSERT_TRUE(window) << error.toStdString();
    QObject *panel = window->property("panel").value<QObject *>();
    auto *list = panel->property("listView").value<QObject *>();
    ConversationService *service = ConversationService::instance();
    // h1 to h100 are one second apart, so h1 is the oldest and h100 the newest, and an id tells
    // the place in the conversation.
    for (int i = 1; i <= 100; ++i) {
        auto *message = new MessageModel;
        message->setMsgId(QStringLiteral("h%1").arg(i));
        message->setLocalMsgId(message->getMsgId());
        message->setConversationId(QStringLiteral("0_me_u2"));
        message->setFrom(QStringLiteral("u2"));
        message->setTo(QStringLiteral("me"));
        message->setMsgType(MsgTypeClass::TEXT);
        message->setMsgState(MsgStateClass::SUCCESS);
        message->setMsgTime(1700000000000LL + i * 1000);
        message->setMsgContent(message->getMsgId());
        // Puts the message into the service's list for the conversation, the store that the panel
        // is later filled from.
        service->slot_addBufferMsg(message);
    }
    const int part = panel->property("listedPart").toInt();
    // The size is read from the panel but pinned to 40, because the ids and counts expected below
    // are worked out from it.
    ASSERT_EQ(part, 40);
    // Calls get() of the QML model through the meta-object, as its rows are JavaScript objects
    // without a C++ type here.
    const auto listed = [&](int row) {
        QJSValue element;
        QMetaObject::invokeMethod(panel->property("msgConversationModel").value<QObject *>(), "get",
                                  Q_RETURN_ARG(QJSValue, element), Q_ARG(int, row));
        return element.property(QStringLiteral("msgId")).toString();
    };
    // This signal makes the panel fill itself from the service; the hundred messages are in place
    // before it is sent.
    emit service->sigConversationMessageSuccess();
    ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == part; }));
    // Of 100 messages the last 40 are listed, so the first 60 are left out and the list starts at
    // h61.
    EXPECT_EQ(listed(0), QStringLiteral("h61"));
    EXPECT_EQ(listed(part - 1), QStringLiteral("h100"));
    EXPECT_TRUE(panel->property("hasOlderPages").toBool());
    // 40 + 40 = 80, then the remaining 20 give 100. The count is checked right after the call,
    // without a wait, since the messages are already held.
    for (const int count : {80, 100}) {
        QMetaObject::invokeMethod(panel, "requestOlder");
        EXPECT_EQ(list->property("count").toInt(), count) << "at once";
    }
    EXPECT_EQ(listed(0), QStringLiteral("h1"));
    EXPECT_FALSE(panel->property("hasOlderPages").toBool());
    EXPECT_EQ(panel->property("pagesRequested").toInt(), 0) << "the engine was asked for what the service holds";
    // The service outlives the test and other tests use the same key, so the held messages are
    // removed again.
    service->clearMessageListModel(QStringLiteral("0_me_u2"));
}

// The first page of an opened conversation gives the panel the conversation's page total, so that scrolling to
// the top can ask for the older pages ("totalCount" 25: three more pages of ten, and the rule's one more).
TEST_F(ChatOutputPanelTest, TheFirstPageOfTheOpenConversationLetsThePanelAskForOlderPages)
{
    QString error;
    std::unique_ptr<QQuickWindow> window = conversationPanel(error);
    ASSERT_TRUE(window) << error.toStdString();
    QObject *panel = window->property("panel").value<QObject *>();
    ASSERT_TRUE(panel);
    // Zero before the page arrives, so the value checked later must come from that page.
    EXPECT_EQ(panel->property("pageTotal").toInt(), 0);

    QJsonArray records;
    // Two records are enough, because the number of pages follows from totalCount and not from how
    // many records the page brings.
    for (const char *id : {"m25", "m24"}) {
        records.append(QJsonObject{
            {"msgId", id},
            {"fromId", "u2"},
            {"toId", "me"},
            {"msgTime", 1700000000000LL},
            {"msgState", 2},
            {"msgBody", QJsonArray{QJsonObject{{"msgType", 1}, {"msgContent", QJsonObject{{"text", id}}}}}}});
    }
    ConversationService *service = ConversationService::instance();
    // Set before the page is handed over, so that the page is one of the conversation that is
    // open.
    service->setCurrentConversationKey(QStringLiteral("0_me_u2"));
    // The slot is called directly with an answer in the engine's form, so no engine has to run.
    service->slot_getConversationMsg(
        QJsonObject{{"conversationId", "0_me_u2"}, {"totalCount", 25}, {"unReadCount", 0}, {"data", records}});
    auto *list = panel->property("listView").value<QObject *>();
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == 2; }));
    // 25 messages at ten a page fill 3 pages, and one more makes 4.
    EXPECT_EQ(panel->property("pageTotal").toInt(), 4);
    EXPECT_TRUE(waitUntil([&] { return visibleItems(window.get(), QStringLiteral("moreMessages")).size() == 1; }))
        << "the list's head tells that older messages can be loaded";
    // The current key lives in the shared service; it is reset so that the next test starts with
    // no conversation open.
    service->setCurrentConversationKey(QString());
}
