// The conversation service's own bookkeeping, with the engine logged in behind it: engine records turned into
// rows, the sorted views, unread totals, message lists with their paging and cut rules, time labels, @-me
// distances, the taskbar flash rule and what logout leaves behind.

#include "client_engine_fixture.h"
#include "clienttest_support.h"
#include "conversationservice/storedanswer.h"
#include "localtime.h"
#include "model/conversationmodel.h"
#include "model/messagemodel.h"
#include "models/conversationlistmodel.h"
#include "models/objectlistmodel.h"
#include "models/searchcontactmodel.h"
#include "shell/appbackstageevents.h"

#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QSortFilterProxyModel>

#include <limits>

using tivora::test::ClientEngineFixture;
using tivora::test::waitUntil;

namespace {

// The own name contains "Bo", the name of a group member.
class ConversationListsTest : public ClientEngineFixture
{
protected:
    QString ownName() const override { return QStringLiteral("Bonnie"); }

    // A message from `from` in its one-to-one conversation with u1.
    MessageModel *message(const QString &msgId, const QString &from, qint64 msgTime, bool atMy = false) const
    {
        auto *model = new MessageModel;
        model->setMsgId(msgId);
        model->setLocalMsgId(msgId);
        model->setFrom(from);
        model->setTo(QStringLiteral("u1"));
        model->setSenderName(QStringLiteral("name-") + from);
        model->setConversationId(QStringLiteral("0_u1_") + from);
        model->setMsgTime(msgTime);
        model->setMsgContent(QStringLiteral("text ") + msgId);
        model->setIsAtMy(atMy);
        return model;
    }

    QStringList listedIds(const QString &conversationId) const
    {
        QStringList ids;
        if (ObjectListModel *list = service()->messageList(conversationId))
            for (QObject *object : list->objectList())
                ids << qobject_cast<MessageModel *>(object)->getMsgId();
        return ids;
    }

    // A row from an engine record, with unread count and mute.
    QJsonObject record(const QString &peer, int unread, bool muted, qint64 lastTime = 1000, qint64 top = 0) const
    {
        return QJsonObject{{"conversationId", "0_u1_" + peer},
                           {"itemId", peer},
                           {"itemType", 0},
                           {"itemName", "name-" + peer},
                           {"fromId", peer},
                           {"lastMsgTime", lastTime},
                           {"conversationTop", top},
                           {"doNotDisturb", muted ? 1 : 0},
                           {"unreadCount", unread}};
    }

    void load(const QJsonArray &records) { service()->slot_getConversationList(QJsonObject{{"data", records}}); }
};

} // namespace

TEST_F(ConversationListsTest, EngineRecordsBecomeRowsWithTheirPreviewsNamesAndMentions)
{
    struct Case
    {
        const char *name;
        QJsonObject record;
        QString lastMessage;
        QString itemName;
        bool isAtMy;
    };
    const auto base = [](const QString &id, int itemType, const QString &fromId, QJsonObject extra) {
        QJsonObject object{{"conversationId", QStringLiteral("%1_u1_%2").arg(itemType).arg(id)},
                           {"itemId", id},
                           {"itemType", itemType},
                           {"itemName", "name-" + id},
                           {"fromId", fromId},
                           {"userName", "Bo"},
                           {"lastMsgType", 1},
                           {"lastMsgContent", "hello"},
                           {"lastMsgTime", 1000}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            object.insert(it.key(), it.value());
        return object;
    };
    const std::vector<Case> cases{
        {"own recall", base("p1", 0, "u1", {{"lastMsgState", 4}}), "您撤回了一条消息", "name-p1", false},
        {"member recall", base("g1", 1, "u9", {{"lastMsgState", 4}}), "Bo撤回了一条消息", "name-g1", false},
        {"peer recall", base("p2", 0, "p2", {{"lastMsgState", 4}}), "对方撤回了一条消息", "name-p2", false},
        {"picture", base("p3", 0, "p3", {{"lastMsgType", 4}}), "[图片]", "name-p3", false},
        {"audio", base("p4", 0, "p4", {{"lastMsgType", 5}}), "[音频]", "name-p4", false},
        {"video", base("p5", 0, "p5", {{"lastMsgType", 6}}), "[视频]", "name-p5", false},
        {"file", base("p6", 0, "p6", {{"lastMsgType", 7}}), "[文件]", "name-p6", false},
        {"gif", base("p7", 0, "p7", {{"lastMsgType", 14}}), "hello", "name-p7", false},
        {"all mentioned, unread", base("g2", 1, "u9", {{"atMemberList", R"(["all"])"}, {"unreadCount", 2}}), "Bo:hello",
         "name-g2", true},
        {"all mentioned, read", base("g3", 1, "u9", {{"atMemberList", R"(["all"])"}, {"unreadCount", 0}}), "Bo:hello",
         "name-g3", false},
        // The conversation with oneself is the file helper.
        {"with oneself", base("u1", 0, "u1", {}), "hello", "文件小助手", false},
        // A member whose name the own name contains still shows as the sender.
        {"member named like the user", base("g4", 1, "u9", {}), "Bo:hello", "name-g4", false},
        {"own group message", base("g5", 1, "u1", {}), "hello", "name-g5", false},
        {"no sender, name or photo", QJsonObject{{"conversationId", "0_u1_x"}, {"itemId", "x"}}, "", "", false},
    };
    QJsonArray records;
    for (const Case &c : cases)
        records.append(c.record);
    load(records);

    for (const Case &c : cases) {
        const ConversationItem *item = rowOf(c.record.value("conversationId").toString());
        if (c.itemName.isEmpty()) {
            EXPECT_EQ(item, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(item->lastMessage, c.lastMessage) << c.name;
        EXPECT_EQ(item->itemName, c.itemName) << c.name;
        EXPECT_EQ(item->isAtMy, c.isAtMy) << c.name;
    }
    EXPECT_EQ(rowOf("0_u1_u1")->itemPhoto, QStringLiteral("qrc:/images/ico_file_helper.png"));
    EXPECT_EQ(rowOf("0_u1_u1")->chatType, ChatTypeClass::FILEHELPER);
}

// The engine's answer arrives as text and a long one is parsed in parts on threads of their own: the rows are
// those the parsed object gives, and text Qt's reader refuses lists nothing and leaves the list as it was.
TEST_F(ConversationListsTest, AnAnswerTextListsTheRowsOfItsParsedObjectAndAnUnreadableOneNothing)
{
    QJsonArray records;
    for (int i = 0; i < 3000; ++i) {
        const QString peer = QStringLiteral("p%1").arg(i);
        QJsonObject one = record(peer, i % 3, i % 7 == 0, 1'000 + i * 17 % 5'000, i % 500 == 0 ? 20'000 + i : 0);
        one.insert("itemType", i % 4 == 0 ? 1 : 0);
        one.insert("userName", "Bo");
        one.insert("lastMsgType", i % 5 == 0 ? 4 : 1);
        one.insert("lastMsgState", i % 11 == 0 ? 4 : 2);
        // What a split must not be misled by: brackets, commas, quotes and escapes in the texts.
        one.insert("lastMsgContent", QStringLiteral("],}{[,\"\\ 中文 %1").arg(i));
        one.insert("atMemberList", i % 13 == 0 ? R"(["all"])" : "");
        one.insert("extra", QJsonArray{QJsonObject{{"data", "]"}}, QJsonArray{}});
        records.append(one);
    }
    load(records);
    const auto rows = [this] {
        QStringList shown;
        for (const QString &id : proxyOrder(service()->getConversationListDataModel())) {
            const ConversationItem *row = rowOf(id);
            shown << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                         .arg(id, row->lastMessage, row->itemName)
                         .arg(row->isAtMy)
                         .arg(row->unreadCount)
                         .arg(row->lastMessageTime.toMSecsSinceEpoch())
                         .arg(row->topTime.toMSecsSinceEpoch());
        }
        return shown;
    };
    const QStringList parsed = rows();
    ASSERT_EQ(parsed.size(), 3000);

    load({record("other", 0, false)});
    QSignalSpy listed(service(), &ConversationService::sigGetConversationSuccess);
    service()->conversationListArrived(
        QJsonDocument(QJsonObject{{"code", 0}, {"data", records}}).toJson(QJsonDocument::Indented));
    ASSERT_TRUE(waitUntil([&] { return listed.count() == 1; }));
    EXPECT_EQ(rows(), parsed);

    const QByteArray good = QJsonDocument(QJsonObject{{"data", records}}).toJson(QJsonDocument::Compact);
    const QByteArray head = good.left(good.size() - 2); // without "]}"
    for (const QByteArray &text : {head + ",{\"itemName\":\"\xff\"}]}", head + ",{\"itemName\":tru}]}", good + " x",
                                   head, QByteArray("{\"data\":[]}"), QByteArray("[]")}) {
        SCOPED_TRACE(text.right(30).toStdString());
        listed.clear();
        service()->conversationListArrived(text);
        QCoreApplication::processEvents();
        EXPECT_EQ(listed.count(), 0);
        EXPECT_EQ(rows(), parsed);
    }
}

TEST_F(ConversationListsTest, PinnedRowsComeFirstByPinTimeThenTheNewestLastMessage)
{
    load({record("a", 0, false, 12'000), record("b", 0, false, 9'000), record("c", 0, false, 1'000, 10'000),
          record("d", 0, false, 1'000, 11'000)});
    EXPECT_EQ(proxyOrder(service()->getConversationListDataModel()),
              (QStringList{"0_u1_d", "0_u1_c", "0_u1_a", "0_u1_b"}));

    // A pin time at or before the epoch unpins; any later time pins, also one before the current pin.
    QSignalSpy tops(service(), &ConversationService::sigMsgTop);
    service()->updateConversationTop("0_u1_d", 5'000);
    EXPECT_TRUE(rowOf("0_u1_d")->isShowTop);
    EXPECT_EQ(rowOf("0_u1_d")->topTime.toMSecsSinceEpoch(), 5'000);
    service()->updateConversationTop("0_u1_d", 0);
    EXPECT_FALSE(rowOf("0_u1_d")->isShowTop);
    EXPECT_EQ(tops.count(), 2);
    EXPECT_TRUE(tops.at(0).at(1).toBool());
    EXPECT_FALSE(tops.at(1).at(1).toBool());
}

TEST_F(ConversationListsTest, TheUnreadTotalLeavesMutedRowsOutAndLogoutEmptiesEveryCache)
{
    load({record("a", 2, false), record("b", 5, true), record("c", 7, false)});
    EXPECT_EQ(service()->getUnreadMsgCount(), 9);
    service()->updateDoNotDisturb("0_u1_c", true);
    EXPECT_EQ(service()->getUnreadMsgCount(), 2);
    QSignalSpy total(service(), &ConversationService::unreadMsgCountChanged);
    service()->setUnreadMsgCount(2);
    EXPECT_EQ(total.count(), 0);

    // Fill the per-account caches, then log out.
    service()->slot_createGroupInfo("1_u1_g1", QJsonObject{{"groupId", "g1"}, {"groupName", "G"}});
    service()->setConversationName("1_u1_g1", "G");
    service()->slot_addNewMessage(message("m1", "a", 1000));
    service()->slot_addNewMessage(message("m2", "a", 2000, true));
    service()->setCurrentConversationTotalPage("0_u1_a", 30);
    service()->setCurrentUnreadMsgCount("0_u1_a", 1);
    service()->getPrivateMessageListModel("0_u1_z");
    SearchContactItem found;
    found.id = "a";
    service()->getSearchContactModel()->append(found);
    QCoreApplication::processEvents();
    const QMap<QString, int> before = service()->accountCacheSizes();
    for (const char *member : {"m_conversationListModel", "m_conversationMsgHash", "m_msgUnreadHash",
                               "m_conversationGroupHash", "m_conversationNameHash", "m_atMyMsgHash",
                               "m_msgPageTotalMap", "m_privateMessageListHash", "m_searchContactModel"})
        EXPECT_GT(before.value(member), 0) << member << " was filled";

    total.clear();
    QSignalSpy cleared(service(), &ConversationService::clearConversationMsg);
    service()->slot_logout();
    QCoreApplication::processEvents();
    EXPECT_EQ(total.count(), 1);
    EXPECT_EQ(total.at(0).at(0).toInt(), 0);
    EXPECT_EQ(cleared.count(), 1);
    const QMap<QString, int> after = service()->accountCacheSizes();
    for (auto it = after.begin(); it != after.end(); ++it)
        EXPECT_EQ(it.value(), 0) << it.key().toStdString();
    EXPECT_TRUE(AppBackstageEvents::instance()->isDataInitPending);
}

TEST_F(ConversationListsTest, AReloadLetsGoOfTheModelsOfTheRowsItReplacesAndLogoutOfTheRest)
{
    const auto modelOf = [this](const QString &conversationId) {
        return QPointer<ConversationModel>(
            service()->conversationListModel()->getConversationItem(conversationId).conversationModel);
    };
    load({record("a", 0, false), record("b", 0, false)});
    QCoreApplication::processEvents();
    const QPointer<ConversationModel> firstA = modelOf("0_u1_a");
    ASSERT_FALSE(firstA.isNull());
    const int children = service()->children().size();

    for (int i = 1; i <= 5; ++i)
        load({record("a", i, false), record("c", 0, false)});
    QCoreApplication::processEvents();
    EXPECT_TRUE(firstA.isNull()) << "the first load's row model is let go";
    const QPointer<ConversationModel> lastA = modelOf("0_u1_a");
    ASSERT_FALSE(lastA.isNull());
    EXPECT_EQ(lastA->getUnreadCount(), 5);
    EXPECT_EQ(service()->children().size(), children) << "the reloads' models are not kept by the service";

    service()->slot_logout();
    QCoreApplication::processEvents();
    EXPECT_TRUE(lastA.isNull());
}

TEST_F(ConversationListsTest, NewMessagesEnterTheirListOnceAndAFullListIsCut)
{
    // The first two messages of a new conversation, before the event loop runs.
    service()->slot_addNewMessage(message("m1", "a", 1000));
    service()->slot_addNewMessage(message("m2", "a", 2000));
    EXPECT_EQ(listedIds("0_u1_a"), (QStringList{"m1", "m2"}));
    ASSERT_NE(rowOf("0_u1_a"), nullptr);
    EXPECT_EQ(service()->conversationListModel()->rowCount(), 1);

    // A repeated id changes only time and label of the listed message.
    auto *listed = qobject_cast<MessageModel *>(service()->messageList("0_u1_a")->objectList().at(0));
    MessageModel *again = message("m1", "a", 1500);
    again->setMsgContent("changed");
    again->setMsgTimeFormatted("12:34");
    QPointer<MessageModel> refused(again);
    service()->slot_addNewMessage(again);
    EXPECT_EQ(listedIds("0_u1_a"), (QStringList{"m1", "m2"}));
    EXPECT_EQ(listed->getMsgTime(), 1500);
    EXPECT_EQ(listed->getMsgTimeFormatted(), QStringLiteral("12:34"));
    EXPECT_EQ(listed->getMsgContent(), QStringLiteral("text m1"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(refused.isNull()) << "the refused duplicate is released";

    // 500 messages become 450, the newest last.
    for (int i = 3; i <= 500; ++i)
        service()->slot_addNewMessage(message(QStringLiteral("m%1").arg(i), "a", 1000 + i));
    const QStringList ids = listedIds("0_u1_a");
    EXPECT_EQ(ids.size(), 450);
    EXPECT_EQ(ids.first(), QStringLiteral("m51"));
    EXPECT_EQ(ids.last(), QStringLiteral("m500"));
}

// The chat page lists a held conversation a part at a time: the newest part, then the parts before the oldest one
// listed, found by its local id or its id, down to the first message; an id the list does not hold gives none.
TEST_F(ConversationListsTest, AHeldConversationIsHandedOutInPartsFromItsNewest)
{
    for (int i = 1; i <= 25; ++i)
        service()->slot_addNewMessage(message(QStringLiteral("m%1").arg(i), "a", 1000 + i));
    const auto ids = [](const QJsonArray &part) {
        QStringList listed;
        for (const QJsonValue &object : part)
            listed << object.toObject().value(QStringLiteral("msgId")).toString();
        return listed;
    };
    const QJsonArray whole = service()->getConversationMsgListModel("0_u1_a");
    ASSERT_EQ(whole.size(), 25);
    const QJsonArray newest = service()->getConversationMsgListPart("0_u1_a", QString(), 10);
    ASSERT_EQ(ids(newest), ids(QJsonArray::fromVariantList(whole.toVariantList().mid(15))));
    // The objects are those of the whole list.
    EXPECT_EQ(newest.first(), whole.at(15));
    auto *local = qobject_cast<MessageModel *>(service()->messageList("0_u1_a")->objectList().at(15));
    local->setLocalMsgId(QStringLiteral("local-16"));
    EXPECT_EQ(ids(service()->getConversationMsgListPart("0_u1_a", "local-16", 10)),
              ids(QJsonArray::fromVariantList(whole.toVariantList().mid(5, 10))));
    EXPECT_EQ(ids(service()->getConversationMsgListPart("0_u1_a", "m6", 10)),
              (QStringList{"m1", "m2", "m3", "m4", "m5"}));
    EXPECT_TRUE(service()->getConversationMsgListPart("0_u1_a", "m1", 10).isEmpty());
    EXPECT_TRUE(service()->getConversationMsgListPart("0_u1_a", "gone", 10).isEmpty());
    EXPECT_TRUE(service()->getConversationMsgListPart("0_u1_none", QString(), 10).isEmpty());
}

TEST_F(ConversationListsTest, PageTotalsAndOpeningACachedConversationEmptiesTheCache)
{
    struct Case
    {
        int total;
        int pages;
    };
    for (const Case &c : std::vector<Case>{{0, 0}, {1, 1}, {10, 1}, {11, 3}, {20, 3}, {21, 4}, {30, 4}}) {
        service()->setCurrentConversationTotalPage("0_u1_p", c.total);
        EXPECT_EQ(service()->getCurrentMessagePageTotal("0_u1_p"), c.pages) << c.total;
    }
    EXPECT_EQ(service()->getCurrentMessagePageTotal("0_u1_never"), 1);

    service()->slot_addNewMessage(message("a1", "a", 1000));
    service()->slot_addNewMessage(message("b1", "b", 1000));
    service()->getMessageListModel("0_u1_a");
    EXPECT_EQ(service()->messageList("0_u1_a"), nullptr);
    EXPECT_EQ(service()->messageList("0_u1_b"), nullptr);
    EXPECT_TRUE(service()->getConversationMsgListModel("0_u1_a").isEmpty());
}

TEST_F(ConversationListsTest, TheTaskbarFlashesOnlyForAnotherUsersUnmutedMessageInTheBackground)
{
    struct Case
    {
        const char *name;
        bool windowActive;
        bool flashing;
        bool ownMessage;
        bool muted;
        bool flashes;
    };
    const std::vector<Case> cases{
        {"background", false, false, false, false, true},
        {"window active", true, false, false, false, false},
        {"already flashing", false, true, false, false, false},
        {"own message", false, false, true, false, false},
        {"muted", false, false, false, true, false},
    };
    AppBackstageEvents *backstage = AppBackstageEvents::instance();
    int n = 0;
    for (const Case &c : cases) {
        const QString peer = QStringLiteral("f%1").arg(++n);
        load({record(peer, 0, c.muted)});
        backstage->setIsActiveOfMainWindow(c.windowActive);
        backstage->setIsStopTaskbarFlashing(!c.flashing);
        MessageModel *model = message("x" + peer, peer, 1000);
        if (c.ownMessage) {
            model->setFrom("u1");
            model->setTo(peer);
        }
        service()->slot_addNewMessage(model);
        EXPECT_EQ(!backstage->isStopTaskbarFlashing(), c.flashes || c.flashing) << c.name;
    }
}

TEST_F(ConversationListsTest, TimeLabelsFollowGapsRunsAndMidnight)
{
    // The first message is labelled; a gap of exactly five minutes is not, one millisecond more is.
    const qint64 t0 = QDateTime::currentMSecsSinceEpoch() - 3'600'000;
    MessageModel *first = message("t1", "a", t0);
    service()->slot_addNewMessage(first);
    EXPECT_TRUE(first->getIsShowMsgTimeFormatted());
    MessageModel *close = message("t2", "a", t0 + 300'000);
    service()->slot_addNewMessage(close);
    EXPECT_FALSE(close->getIsShowMsgTimeFormatted());
    MessageModel *apart = message("t3", "a", t0 + 600'001);
    service()->slot_addNewMessage(apart);
    EXPECT_TRUE(apart->getIsShowMsgTimeFormatted());

    // Nine unlabelled messages after a label; the tenth is labelled.
    QList<MessageModel *> run;
    for (int i = 1; i <= 10; ++i) {
        run << message(QStringLiteral("r%1").arg(i), "a", t0 + 600'001 + i);
        service()->slot_addNewMessage(run.last());
    }
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE(run.at(i)->getIsShowMsgTimeFormatted()) << i;
    EXPECT_TRUE(run.at(9)->getIsShowMsgTimeFormatted());

    const QDate today(2026, 12, 14);
    const qint64 todayStart = QDateTime(today, QTime(0, 0)).toMSecsSinceEpoch();
    const qint64 yesterdayStart = QDateTime(today.addDays(-1), QTime(0, 0)).toMSecsSinceEpoch();
    struct Case
    {
        qint64 time;
        const char *label;
    };
    for (const Case &c : std::vector<Case>{{todayStart + 1, "00:00"},
                                           {todayStart - 60'000, "昨天 23:59"},
                                           {todayStart, "2026/12/14 00:00"},
                                           {yesterdayStart, "2026/12/13 00:00"},
                                           {todayStart + 2 * 86'400'000LL, "00:00"}})
        EXPECT_EQ(ConversationService::timeLabel(c.time, todayStart, yesterdayStart), QString::fromUtf8(c.label))
            << c.time;
}

// An older page is labelled from its oldest message down, each message against the one above it: a gap of more than
// five minutes or a run of ten shows a label, a message of the same minute as the one above never does; the listed
// message below the page keeps the label it had for standing at the top only for a gap of its own.
TEST_F(ConversationListsTest, OlderPagesAreLabelledAgainstTheMessagesAboveThem)
{
    const QString key = QStringLiteral("0_u1_a");
    const qint64 base = LocalTime::startOfDay(LocalTime::currentDate().addDays(-3)) + 10 * 3'600'000LL;
    constexpr qint64 minute = 60'000;
    MessageModel *top = message("e", "a", base + 20 * minute + 40'000);
    top->setIsShowMsgTimeFormatted(true);
    service()->slot_addBufferMsg(top);
    service()->setCurrentConversationKey(key);
    QSignalSpy paged(service(), &ConversationService::sigPageMessage);
    QSignalSpy changed(service(), &ConversationService::signalUIAddLinkMessage);
    // Each page newest first, as the engine answers; the labels read oldest first.
    const auto olderPage = [&](const QList<QPair<QString, qint64>> &oldestFirst) {
        QJsonArray records;
        for (const auto &entry : oldestFirst)
            records.prepend(QJsonObject{
                {"msgId", entry.first},
                {"fromId", "a"},
                {"toId", "u1"},
                {"msgTime", entry.second},
                {"msgState", 2},
                {"isReaded", 1},
                {"msgBody",
                 QJsonArray{QJsonObject{{"msgType", 1}, {"msgContent", QJsonObject{{"text", entry.first}}}}}}});
        paged.clear();
        changed.clear();
        service()->slot_conversationPageMsg({{"conversationId", key}, {"data", records}});
        QCoreApplication::processEvents();
        QMap<QString, bool> shown;
        for (const QList<QVariant> &signal : qAsConst(paged)) {
            const QJsonObject object = signal.at(0).toJsonObject();
            shown.insert(object.value("msgId").toString(), object.value("isShowMsgTimeFormatted").toBool());
        }
        return shown;
    };

    // The top of the page; the same minute; a gap of three minutes; of seventeen.
    const QMap<QString, bool> first =
        olderPage({{"a", base}, {"b", base + 30'000}, {"c", base + 3 * minute}, {"d", base + 20 * minute}});
    EXPECT_EQ(first, (QMap<QString, bool>{{"a", true}, {"b", false}, {"c", false}, {"d", true}}));
    // "e", in the minute of "d", loses its label, in the list and in the chat.
    EXPECT_FALSE(top->getIsShowMsgTimeFormatted());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).toJsonObject().value("msgId").toString(), QStringLiteral("e"));
    EXPECT_FALSE(changed.first().at(0).toJsonObject().value("isShowMsgTimeFormatted").toBool());

    // Twelve messages a minute apart: the top one and the eleventh are labelled; "a", a minute after the newest,
    // loses its label.
    QList<QPair<QString, qint64>> run;
    for (int i = 0; i < 12; ++i)
        run.append({QStringLiteral("r%1").arg(i), base - (12 - i) * minute});
    const QMap<QString, bool> second = olderPage(run);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(second.value(QStringLiteral("r%1").arg(i)), i == 0 || i == 10) << i;
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).toJsonObject().value("msgId").toString(), QStringLiteral("a"));
    EXPECT_EQ(listedIds(key).size(), 17);
}

TEST_F(ConversationListsTest, TimeLabelsAreTheTextsOfTheLocalDateTimesFormat)
{
    // The label as the local date-time's own formatting writes it.
    const auto formatted = [](qint64 time, qint64 todayStart, qint64 yesterdayStart) {
        const QDateTime local = LocalTime::fromMSecsSinceEpoch(time);
        const QString hourMinute = local.toString(QStringLiteral("hh:mm"));
        if (time > todayStart)
            return hourMinute;
        if (time > yesterdayStart && time < todayStart)
            return QStringLiteral("昨天 %1").arg(hourMinute);
        return local.toString(QStringLiteral("yyyy/MM/dd hh:mm"));
    };
    const QDate today = LocalTime::currentDate();
    const qint64 todayStart = LocalTime::startOfDay(today);
    const qint64 yesterdayStart = LocalTime::startOfDay(today.addDays(-1));
    std::vector<qint64> times{todayStart - 1,
                              todayStart,
                              todayStart + 1,
                              yesterdayStart - 1,
                              yesterdayStart,
                              yesterdayStart + 1,
                              todayStart + 86'399'999,
                              0,
                              -1,
                              -86'400'001,
                              -30'610'224'000'001,                  // the last instant before the year 1000
                              -30'610'224'000'000 + 2 * 86'400'000, // early in the year 1000
                              253'402'300'799'999,                  // the last instant of the year 9999
                              253'402'300'800'000,                  // the year 10000
                              std::numeric_limits<qint64>::min() / 2,
                              std::numeric_limits<qint64>::max() / 2};
    // Every quarter hour of the last days (the local offset changes on quarter hours), and a walk over the years
    // that lands on many times of day.
    for (qint64 time = yesterdayStart - 3 * 86'400'000; time < todayStart + 2 * 86'400'000; time += 900'000)
        times.insert(times.end(), {time - 1, time, time + 59'999});
    for (qint64 time = -2'208'988'800'000; time < 4'102'444'800'000; time += 7 * 86'400'000 + 11'171'123)
        times.push_back(time);
    for (const qint64 time : times)
        ASSERT_EQ(ConversationService::timeLabel(time, todayStart, yesterdayStart),
                  formatted(time, todayStart, yesterdayStart))
            << time;
}

TEST_F(ConversationListsTest, MentionsAreCountedBackFromTheNewestAndJumpsWalkOldestFirst)
{
    service()->slot_addNewMessage(message("a0", "a", 1000, true)); // makes the list: not recorded
    service()->slot_addNewMessage(message("a1", "a", 1001, true));
    service()->slot_addNewMessage(message("a2", "a", 1002, true));
    service()->slot_addNewMessage(message("a3", "a", 1003, true));
    QVector<int> distances;
    for (const auto &entry : service()->atMyEntries("0_u1_a"))
        distances << entry.distance;
    EXPECT_EQ(distances, (QVector<int>{3, 2, 1}));
    service()->slot_addNewMessage(message("a4", "a", 1004));
    EXPECT_EQ(service()->pressedAtJumpPosition("0_u1_a"), 4);
    EXPECT_EQ(service()->pressedAtJumpPosition("0_u1_a"), 3);
    EXPECT_EQ(service()->pressedAtJumpPosition("0_u1_a"), 2);
    EXPECT_EQ(service()->pressedAtJumpPosition("0_u1_a"), 0);
    EXPECT_EQ(service()->pressedAtJumpPosition("0_u1_none"), 0);
}

// A long history answer is read in parts on threads of their own: the values, the member recalls and the records
// left out are those of the answer read whole, and a fault in any part refuses the answer with the whole's reason.
TEST_F(ConversationListsTest, ALongHistoryReadInPartsGivesTheValuesOfTheWholeAnswer)
{
    constexpr int kRecords = 1100;
    const qint64 newest = QDateTime::currentMSecsSinceEpoch();
    QJsonArray records;
    for (int i = 0; i < kRecords; ++i) {
        const bool typing = i % 50 == 7; // a typing notice: no message
        const QJsonObject content = typing ? QJsonObject{{"ext", QJsonObject{{"command", "inputting"}}}}
                                           : QJsonObject{{"text", QStringLiteral("t],\"{ %1").arg(i)}};
        records.append(
            QJsonObject{{"msgId", QStringLiteral("h%1").arg(i)},
                        {"fromId", i % 3 == 0 ? QStringLiteral("u1") : QStringLiteral("u%1").arg(i % 5 + 2)},
                        {"toId", "g1"},
                        {"msgState", i % 17 == 0 ? MsgStateClass::FAILUNNORMAL : MsgStateClass::SUCCESS},
                        {"msgTime", newest - qint64(i) * 40'000},
                        {"isReaded", 1},
                        {"userName", QStringLiteral("name %1").arg(i % 5)},
                        {"msgBody", QJsonArray{QJsonObject{{"msgType", typing ? MsgTypeClass::CMD : MsgTypeClass::TEXT},
                                                           {"msgContent", content}}}}});
    }
    const QByteArray text =
        QJsonDocument(QJsonObject{{"conversationId", "1_u1_g1"}, {"data", records}, {"totalCount", kRecords}})
            .toJson(QJsonDocument::Indented);

    ConversationService::HistoryValues inParts;
    bool empty = true;
    QString error;
    ASSERT_TRUE(ConversationService::makeHistoryValues(text, inParts, empty, error)) << error.toStdString();
    EXPECT_FALSE(empty);
    StoredAnswer::Page page;
    ASSERT_TRUE(StoredAnswer::read(text.constData(), text.size(), page, error));
    const ConversationService::HistoryValues whole = ConversationService::makeHistoryValues(page);

    ASSERT_EQ(inParts.messages.size(), whole.messages.size());
    EXPECT_EQ(inParts.messages.size(), kRecords - kRecords / 50);
    for (int i = 0; i < whole.messages.size(); ++i) {
        const MessageModel &a = inParts.messages.at(i);
        const MessageModel &b = whole.messages.at(i);
        ASSERT_EQ(a.getMsgId(), b.getMsgId()) << i;
        EXPECT_EQ(a.getMsgContent(), b.getMsgContent()) << i;
        EXPECT_EQ(a.getMsgTimeFormatted(), b.getMsgTimeFormatted()) << i;
        EXPECT_EQ(a.getMsgType(), b.getMsgType()) << i;
        EXPECT_EQ(a.getMsgState(), b.getMsgState()) << i;
        EXPECT_EQ(a.getSenderName(), b.getSenderName()) << i;
        EXPECT_EQ(a.thread(), qApp->thread()) << i;
        EXPECT_EQ(inParts.entries.at(i), &inParts.messages.at(i)) << i;
    }
    EXPECT_EQ(inParts.messages.last().getMsgId(), QStringLiteral("h0")); // newest last
    EXPECT_EQ(inParts.memberRecalls, whole.memberRecalls);
    EXPECT_FALSE(inParts.memberRecalls.isEmpty());

    // A body no reader takes, in a late part: refused, with the reason the whole answer's reading gives.
    QByteArray broken = text;
    broken.replace("t],\\\"{ 1000\"", "t],\\\"{ \xff\"");
    ASSERT_NE(broken, text);
    QString wholeError;
    EXPECT_FALSE(StoredAnswer::read(broken.constData(), broken.size(), page, wholeError));
    ConversationService::HistoryValues none;
    EXPECT_FALSE(ConversationService::makeHistoryValues(broken, none, empty, error));
    EXPECT_EQ(error, wholeError);
    EXPECT_TRUE(none.messages.isEmpty());
}
