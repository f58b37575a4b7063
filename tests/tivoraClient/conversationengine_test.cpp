// The conversation service against the real engine: pushes from the pipeline peer reaching the service's slots
// on the GUI thread, conversation settings and deletions, the stored list, conversations opened by key, read
// reports, sends and their acknowledgement, and a sender profile that arrives after its message was released.

#include "client_engine_fixture.h"

#include "bimsdk/enginetimings.h"
#include "clienttest_support.h"
#include "contactservice/contactservice.h"
#include "conversationservice/conversationcallbacks.h"
#include "conversationservice/messagebody.h"
#include "model/conversationmodel.h"
#include "model/messagemodel.h"
#include "models/contactlistmodel.h"
#include "models/conversationlistmodel.h"
#include "models/objectlistmodel.h"
#include "pushbodies.h"

#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

using tivora::peers::ConversationSettings;
using tivora::peers::PushedMessage;
using tivora::peers::WebAnswer;
using tivora::test::ClientEngineFixture;
using tivora::test::waitUntil;

namespace {

// Records, in order and with their thread, what a test connects it to.
class EventLog
{
public:
    // Event and thread are appended under one lock, so the same index in both lists describes the
    // same event even when the engine's thread and the GUI thread add at once.
    void add(const QString &event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.append(event);
        m_threads.append(QThread::currentThread());
    }
    // Returns a copy taken under the lock, so a test can compare it while another thread still
    // appends.
    QStringList events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    QList<QThread *> threads() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }

private:
    // Mutable, since the const readers have to lock it too.
    mutable std::mutex m_mutex;
    QStringList m_events;
    // Runs parallel to m_events. The tests compare these pointers with the current thread and do
    // not dereference them.
    QList<QThread *> m_threads;
};

// Qt's message handler is a plain function that can capture nothing, so it reaches the running
// test's log through this global. Null means that nothing is recorded.
EventLog *g_slotLog = nullptr;
QtMessageHandler g_previousHandler = nullptr;

// Notes the service's receive slot, which only writes its debug line.
void recordSlot(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The prefix picks out the slot's own line among all the output of the process, and the null
    // check lets the handler run harmlessly once the log is taken away.
    if (g_slotLog && message.startsWith(QLatin1String("ConversationService::slot_receiveNewMsg")))
        g_slotLog->add(QStringLiteral("slot"));
    // Passes each message on, recorded or not, so the usual output of the run stays visible.
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Builds the user list that the tests serve as the profile answer. Names and photos are derived
// from the id: {"u2", 1} becomes userName "name-u2", userPhoto "u2.png" and userType 1, and later
// checks rely on these derived texts.
Json::Value profiles(const std::vector<std::pair<std::string, int>> &users)
{
    // Typed as an array from the start, so an empty user list gives [] and not null.
    Json::Value list(Json::arrayValue);
    for (const auto &[id, type] : users) {
        Json::Value user;
        user["userId"] = id;
        user["userName"] = "name-" + id;
        user["userPhoto"] = id + ".png";
        user["userType"] = type;
        list.append(user);
    }
    return list;
}

class ConversationEngineTest : public ClientEngineFixture
{
protected:
    // Pushes conversation settings; returns once the engine's event reached the service on the GUI thread.
    void pushSettings(const ConversationSettings &settings)
    {
        // Atomic because the direct connections below count on whichever thread emits, while the
        // wait reads it here.
        std::atomic<int> reported{0};
        // Declared after the counter and so destroyed before it: the connections end with this
        // call and no later signal can touch a counter that is gone.
        QObject context;
        QObject::connect(
            service(), &ConversationService::signalUpdateConversationTop, &context, [&reported] { ++reported; },
            Qt::DirectConnection);
        QObject::connect(
            service(), &ConversationService::signalUpdateDoNotDisturb, &context, [&reported] { ++reported; },
            Qt::DirectConnection);
        // One signal is awaited for each setting that is present: pin and mute together wait for
        // two, a pin alone for one. With neither set the wait ends at once, so such a push would
        // need another sign of its arrival.
        const int expected = (settings.conversationTop ? 1 : 0) + (settings.doNotDisturb ? 1 : 0);
        push(5010, tivora::peers::conversationSettingsPush(settings));
        // A fatal failure here leaves this helper but not the test that called it, so the caller
        // still runs on to its own checks.
        ASSERT_TRUE(waitUntil([&] { return reported.load() >= expected; }));
        // The signals are counted during their emission. This lets work that is already queued on
        // the GUI thread finish before the caller reads the rows.
        QCoreApplication::processEvents();
    }

    // Opens nothing: the conversation is listed through initItemKey, then closed again.
    void listConversation(const QString &peer)
    {
        // Opening by key is what creates the row, and the empty key that follows closes the
        // conversation. Left open, it would show arriving messages and report them read, which
        // tests about unread counts must avoid.
        service()->initItemKey(0, 0, peer);
        service()->setCurrentConversationKey(QString());
        ASSERT_NE(rowOf(QStringLiteral("0_u1_") + peer), nullptr);
    }
};

} // namespace

TEST_F(ConversationEngineTest, ANewMessageReachesItsSlotOnceOnTheGuiThreadAndTheEventSetsTheRowsCount)
{
    // Listed and closed first, so that the pushed message finds a row and counts there as unread.
    listConversation(QStringLiteral("u2"));
    EventLog log;
    // Set before the handler is installed, so the handler has a log from its first message on.
    g_slotLog = &log;
    g_previousHandler = qInstallMessageHandler(&recordSlot);
    // The handler and the log go whichever way the case ends: a failed step must leave no handler that records
    // into this case's gone log for the cases after it.
    const auto restoreHandler = qScopeGuard([] {
        // The log pointer also tells whether the handler is still installed. The normal path below
        // clears it, and the guard then does nothing; after an early return the guard restores the
        // handler, and it runs before the log is destroyed because it was declared later.
        if (g_slotLog) {
            qInstallMessageHandler(g_previousHandler);
            g_slotLog = nullptr;
        }
    });
    QObject receiver;
    // The direct connection runs the lambda inside the emission, so the log keeps the thread that
    // emitted the signal and not the receiver's.
    QObject::connect(
        service(), &ConversationService::signal_receiveNewMsg, &receiver,
        [&log](const QJsonObject &object) { log.add(QStringLiteral("signal|") + object.value("msgId").toString()); },
        Qt::DirectConnection);

    PushedMessage message;
    message.msgId = "n1";
    message.fromId = "u2";
    message.toId = "u1";
    message.msgTime = QDateTime::currentMSecsSinceEpoch();
    push(1103, tivora::peers::newMessagePush(message));
    ASSERT_TRUE(waitUntil([&] { return log.events().contains(QStringLiteral("slot")); }));
    // The unread count is awaited separately, because the slot's debug line does not show that the
    // count has been set.
    ASSERT_TRUE(waitUntil([] { return ConversationService::instance()->getUnreadMsgCount() == 1; }));
    // Lets anything still queued run while the recorder is in place, so a second delivery to the
    // slot would show up in the log.
    QCoreApplication::processEvents();
    qInstallMessageHandler(g_previousHandler);
    g_slotLog = nullptr;

    // The signal comes first because its lambda runs during the emission, while the slot has to
    // wait for the GUI thread's event loop. Comparing the whole list also proves that each
    // happened once.
    EXPECT_EQ(log.events(), (QStringList{QStringLiteral("signal|n1"), QStringLiteral("slot")}));
    EXPECT_NE(log.threads().at(0), QThread::currentThread()) << "the engine emits on a thread of its own";
    EXPECT_EQ(log.threads().at(1), QThread::currentThread()) << "the slot runs on the GUI thread";
    EXPECT_EQ(rowOf(QStringLiteral("0_u1_u2"))->unreadCount, 1);
}

TEST_F(ConversationEngineTest, SettingsPushesNameCountMuteAndPinTheRowsInOrder)
{
    listConversation(QStringLiteral("u2"));
    listConversation(QStringLiteral("u3"));
    EventLog log;
    // With direct connections the log holds the emitting thread, which is what the thread check
    // below is about. A queued connection would report the receiver's thread whatever the emitter
    // was.
    const auto direct = Qt::DirectConnection;
    // Declared after the log, so its connections are cut before the log goes away.
    QObject receiver;
    QObject::connect(
        service(), &ConversationService::updateConversationName, &receiver,
        [&log](const QString &id, const QString &name) { log.add("name|" + id + "|" + name); }, direct);
    QObject::connect(
        service(), &ConversationService::signalSetUnreadMsgCount, &receiver,
        [&log](const QString &id, int count) { log.add("count|" + id + "|" + QString::number(count)); }, direct);
    QObject::connect(
        service(), &ConversationService::signalUpdateDoNotDisturb, &receiver,
        [&log](const QString &id, bool mute) { log.add("mute|" + id + "|" + QString::number(mute)); }, direct);
    QObject::connect(
        service(), &ConversationService::signalUpdateConversationTop, &receiver,
        [&log](const QString &id, qlonglong top) { log.add("top|" + id + "|" + QString::number(top)); }, direct);

    ConversationSettings settings;
    settings.msgId = "s1";
    settings.conversationId = "0_u1_u2";
    settings.doNotDisturb = true;
    settings.conversationTop = 1700000000000LL;
    // Each entry holds a conversation, its name and its unread count. The mute and the pin set
    // above apply to u2 alone, the conversation named in conversationId.
    settings.conversationList = {{"0_u1_u2", "Two", 3}, {"0_u1_u3", "Three", 4}};
    pushSettings(settings);

    // The list entries are told first, name before count for each of them, and the mute and pin of
    // the named conversation follow.
    EXPECT_EQ(log.events(), (QStringList{"name|0_u1_u2|Two", "count|0_u1_u2|3", "name|0_u1_u3|Three", "count|0_u1_u3|4",
                                         "mute|0_u1_u2|1", "top|0_u1_u2|1700000000000"}));
    for (QThread *thread : log.threads())
        EXPECT_EQ(thread, QThread::currentThread()) << "the settings are told on the GUI thread";
    EXPECT_TRUE(rowOf("0_u1_u2")->isDoNotDisturb);
    EXPECT_TRUE(rowOf("0_u1_u2")->isShowTop);
    // The rows hold 3 and 4 unread messages. Muting u2 takes its 3 out of the total of 7, which
    // leaves 4.
    EXPECT_EQ(service()->getUnreadMsgCount(), 4) << "the muted row does not count";

    // The settings as "standardItem" pairs, as another device of the user sends them.
    ConversationSettings pairs;
    pairs.msgId = "s2";
    pairs.conversationId = "0_u1_u3";
    pairs.doNotDisturb = true;
    pairs.conversationTop = 1700000000500LL;
    pairs.asStandardItems = true;
    pushSettings(pairs);
    EXPECT_TRUE(rowOf("0_u1_u3")->isDoNotDisturb);
    // The pin is kept as a time, so the pushed milliseconds must come back unchanged.
    EXPECT_EQ(rowOf("0_u1_u3")->topTime.toMSecsSinceEpoch(), 1700000000500LL);
    // This push carries no counts, so u3's 4 leave the total through the mute alone: 4 - 4 = 0.
    EXPECT_EQ(service()->getUnreadMsgCount(), 0);
}

TEST_F(ConversationEngineTest, ADeletedConversationLeavesTheListButARefusedDeletionKeepsIt)
{
    listConversation(QStringLiteral("u2"));
    listConversation(QStringLiteral("u3"));
    // Opens u2 again, so the push deletes the conversation that is currently open and the service
    // has to close it as well.
    service()->initItemKey(0, 0, QStringLiteral("u2"));
    QSignalSpy cleared(service(), &ConversationService::clearConversationMsg);

    push(5011, tivora::peers::conversationDeletedPush("d1", "0_u1_u2"));
    ASSERT_TRUE(waitUntil([] { return rowOf("0_u1_u2") == nullptr; }));
    EXPECT_TRUE(service()->getCurrentConversationKey().isEmpty()) << "the open conversation was the deleted one";
    EXPECT_EQ(cleared.count(), 1);

    // A non-zero code in the envelope stands for a server that answered but refused.
    web.setAnswer("/v3/msgService/deleteConversation", WebAnswer::envelope(5, "refused"));
    std::atomic<bool> answered{false};
    // The client's real callback is wrapped so the test knows when it has run. Without that, a row
    // that is still listed might only mean that the answer has not arrived yet.
    engine.deleteConversation("0_u1_u3", Brevanto::IM::BIMCommCallback(
                                             [&answered](int code, const char *error, const char *data, const void *u) {
                                                 deleteConversationCallback(code, error, data, u);
                                                 answered = true;
                                             },
                                             nullptr));
    ASSERT_TRUE(waitUntil([&] { return answered.load(); }));
    // Runs a removal that the callback may have queued. The row has to survive this step for the
    // check below to mean anything.
    QCoreApplication::processEvents();
    EXPECT_NE(rowOf("0_u1_u3"), nullptr) << "the server kept the conversation";

    // Replaces the refusal on the same path, so the same deletion now succeeds and the row has to
    // go.
    web.setAnswer("/v3/msgService/deleteConversation", WebAnswer::envelope(0));
    answered = false;
    engine.deleteConversation("0_u1_u3", Brevanto::IM::BIMCommCallback(
                                             [&answered](int code, const char *error, const char *data, const void *u) {
                                                 deleteConversationCallback(code, error, data, u);
                                                 answered = true;
                                             },
                                             nullptr));
    ASSERT_TRUE(waitUntil([] { return rowOf("0_u1_u3") == nullptr; }));
}

// A deletion whose answer is lost on its way back (the server deleted the conversation, then answered after the
// engine stopped waiting): the list says so, asks the server again for the conversations' settings and, as the
// server holds the conversation deleted, the row goes, saying so.
TEST_F(ConversationEngineTest, ADeletionWhoseAnswerIsLostLeavesTheListAsTheServerHoldsIt)
{
    listConversation(QStringLiteral("u2"));
    listConversation(QStringLiteral("u3"));
    // The process's other tests keep the engine's own time-out.
    auto &timeout = Brevanto::IM::engineTimings().conversationWebTimeout;
    // The old value is copied into the guard when it is created, before the next line overwrites
    // it, and it is put back on each way out of the test, failed steps included.
    const auto restore = qScopeGuard([&timeout, kept = timeout] { timeout = kept; });
    timeout = std::chrono::milliseconds(1000);
    // The answer comes after 4000 ms and the engine waits 1000 ms, so the client sees no answer
    // although the server did accept the deletion.
    web.setAnswer("/v3/msgService/deleteConversation", WebAnswer::envelope(0).late(std::chrono::milliseconds(4000)));
    Json::Value deleted;
    deleted["conversationId"] = "0_u1_u3";
    deleted["toId"] = "u3";
    deleted["itemType"] = 0;
    // This flag is how the server's settings list says that u3 is deleted. It is the source from
    // which the client learns the outcome, as the deletion's own answer is lost.
    deleted["conversationDelFlag"] = true;
    Json::Value page;
    page["maxSequence"] = 9;
    page["isCompleted"] = true;
    page["dataList"].append(deleted);
    // Prepared before the deletion is requested, because the service asks for this list by itself
    // as soon as the time-out has passed.
    web.setAnswer("/v3/msgService/syncConversationSetList", WebAnswer::envelope(0, "", page));
    QSignalSpy told(service(), &ConversationService::conversationSettingRefused);

    service()->deleteConversation(QStringLiteral("0_u1_u3"));
    // Two signals are expected, one when the time-out passes and one after the settings have been
    // fetched. The longer limit leaves room for both steps.
    ASSERT_TRUE(waitUntil([&] { return told.count() == 2; }, 20000)) << "no answer, then what the server holds";
    EXPECT_EQ(told.at(0).at(1).toString(), QStringLiteral("删除聊天：服务器没有应答（1011），正在向服务器核实…"));
    // Argument 1 is the text for the user. Argument 2 is true while a further message is to come
    // and false on the last one.
    EXPECT_TRUE(told.at(0).at(2).toBool()) << "a word follows";
    EXPECT_EQ(told.at(1).at(1).toString(), QStringLiteral("删除聊天：服务器没有应答，已按服务器上的现状显示"));
    EXPECT_FALSE(told.at(1).at(2).toBool());
    EXPECT_EQ(rowOf("0_u1_u3"), nullptr) << "the server deleted it";
    // The settings answer does not mention u2, and a conversation that is missing from it must not
    // be taken for a deleted one.
    EXPECT_NE(rowOf("0_u1_u2"), nullptr);
}

TEST_F(ConversationEngineTest, StoredConversationsAreListedPinnedFirstThenNewestAndRobotsLeaveTheForwardView)
{
    web.setAnswer("/v3/account/getUserStandardInfo",
                  WebAnswer::envelope(0, "", profiles({{"r9", 3}, {"u2", 1}, {"u3", 1}, {"u4", 1}})));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    pushMessage("m2", "u2", now - 3000);
    pushMessage("m3", "u3", now - 1000);
    pushMessage("m4", "u4", now - 2000);

    // A robot conversation opened by key: listed at once with mode 3, stored by the engine with mode 0.
    EXPECT_EQ(service()->initItemKey(3, 0, QStringLiteral("r9")), QStringLiteral("0_u1_r9"));
    ASSERT_NE(rowOf("0_u1_r9"), nullptr);
    EXPECT_EQ(rowOf("0_u1_r9")->chatMode, 3);
    // The service hands out a proxy for the contacts, and isExist belongs to the model beneath it.
    ContactListModel *contacts =
        qobject_cast<ContactListModel *>(ContactService::instance()->getContactModel()->sourceModel());
    // The profile arrives asynchronously. Once the robot is among the contacts, its name is
    // expected on the row as well.
    ASSERT_TRUE(waitUntil([&] { return contacts->isExist(QStringLiteral("r9")); })) << "the robot joins the contacts";
    EXPECT_EQ(rowOf("0_u1_r9")->itemName, QStringLiteral("name-r9"));

    ConversationSettings pin;
    pin.msgId = "p1";
    pin.conversationId = "0_u1_u4";
    pin.conversationTop = now;
    pushSettings(pin);

    // The spy has to exist before the load is requested, or a quick answer could be missed.
    QSignalSpy loaded(service(), &ConversationService::sigGetConversationSuccess);
    service()->getConversationListModel();
    ASSERT_TRUE(waitUntil([&] { return loaded.count() > 0; }));
    ASSERT_NE(rowOf("0_u1_r9"), nullptr);
    // The store holds mode 0 for this conversation, so the 3 has to be worked out again from the
    // user's type during the load.
    EXPECT_EQ(rowOf("0_u1_r9")->chatMode, 3) << "read back as a one-to-one conversation with a robot user";

    // The engine lists every stored conversation with the same last-message time, so the order after the pinned
    // row is the record table's case below.
    const QStringList order = proxyOrder(service()->getConversationListDataModel());
    // Three conversations come from the pushed messages and one from opening the robot by key. The
    // size is asserted because the next line reads the first entry.
    ASSERT_EQ(order.size(), 4);
    EXPECT_EQ(order.at(0), QStringLiteral("0_u1_u4")) << "pinned first";

    service()->sortConversationListFilterRobot();
    EXPECT_FALSE(proxyOrder(service()->getConversationFilterRobotModel()).contains("0_u1_r9"));
    // Of the four listed conversations the filter drops r9 and keeps u2, u3 and u4.
    EXPECT_EQ(proxyOrder(service()->getConversationFilterRobotModel()).size(), 3);
}

// The list, a page and a history search leave their whole answers to the log's thread once their rows are on the
// way: the debug stream still gets every line, the answers described by their ids and lengths, the per-record and
// filter lines of one load as one block each.
TEST_F(ConversationEngineTest, WholeAnswersStillReachTheDebugStreamAfterTheirRows)
{
    web.setAnswer("/v3/account/getUserStandardInfo", WebAnswer::envelope(0, "", profiles({{"u2", 1}, {"u3", 1}})));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    pushMessage("m2", "u2", now - 2000);
    pushMessage("m3", "u3", now - 1000);
    // Created after the messages were pushed and before the list is requested, so that the load's
    // own lines are captured.
    tivora::test::MessageCapture capture;
    // Whether one message of the output holds the text and every part.
    const auto shows = [&capture](const QString &text, const QStringList &parts) {
        // Polls, because the lines are written on the log's thread and may come after the signal
        // that reports the rows. Text and parts must meet in one message; parts spread over
        // several messages do not count.
        return waitUntil([&] {
            for (const QString &message : capture.lines()) {
                bool all = message.contains(text);
                for (const QString &part : parts)
                    all = all && message.contains(part);
                if (all)
                    return true;
            }
            return false;
        });
    };

    QSignalSpy loaded(service(), &ConversationService::sigGetConversationSuccess);
    service()->getConversationListModel();
    ASSERT_TRUE(waitUntil([&] { return loaded.count() > 0; }));
    EXPECT_TRUE(shows("app getConversationListCallback code: 0", {}));
    // The answer is shown by its length in bytes and by its number of entries: "[2" stands for the
    // two conversations u2 and u3.
    EXPECT_TRUE(shows("app getConversationListCallback data: \"", {" bytes {", "data=[2 {conversationId=0_u1_u"}));
    EXPECT_TRUE(shows("ConversationService::slot_getConversationList dataObject: \"{", {"data=[2 {"}));
    // The parts begin with a line break, so they match only when the lines of both records were
    // written as one message. One message for each record would fail here.
    EXPECT_TRUE(shows("ConversationService::slot_getConversationList,conversationId: 0_u1_u2,lastMsgType: ",
                      {"\n\"ConversationService::slot_getConversationList,conversationId: 0_u1_u3,lastMsgType: ",
                       "\nConversationService::slot_getConversationList:itemPhoto: \"u3.png\""}));
    // Rows 0 and 1 must likewise share one message, the second following the first after a line
    // break.
    EXPECT_TRUE(shows("ConversationListSortFilterProxyModel::filterAcceptsRow:  0 QModelIndex(-1,-1,0x0,QObject(0x0))",
                      {"\nConversationListSortFilterProxyModel::filterAcceptsRow:  1 QModelIndex(-1,-1,0x0,"}));

    service()->setCurrentConversationKey(QStringLiteral("0_u1_u2"));
    service()->getMessageListModel(QStringLiteral("0_u1_u2"));
    EXPECT_TRUE(shows("conversationMessageCallback code: 0 error: ", {"data: \"", " bytes {"}));
    EXPECT_TRUE(shows("conversationMessageCallback:msgType: MsgTypeClass::", {"\"m2\""}));

    QSignalSpy history(service(), &ConversationService::requestChatHistorySuccessed);
    // The time given lies 60 seconds ahead of the clock, so it is later than m2, which was sent 2
    // seconds before the test began.
    service()->requestMessageHistoryListModel(QStringLiteral("0_u1_u2"), 0, QDateTime::currentDateTime().addSecs(60));
    ASSERT_TRUE(waitUntil([&] { return history.count() > 0; }));
    // One message is found: m2 belongs to this conversation, m3 to the one with u3.
    EXPECT_EQ(service()->getMessageHistoryListModel()->cnt(), 1);
    EXPECT_TRUE(shows("getConversationHistoryMessageCallback: 0", {}));
    EXPECT_TRUE(shows("ObjectListModel::append objectList.size(): 0", {}));
}

TEST_F(ConversationEngineTest, OpeningAListedConversationCreatesNothingAndClearsItsMention)
{
    web.setAnswer("/v3/account/getUserStandardInfo", WebAnswer::envelope(0, "", profiles({{"u2", 1}})));
    listConversation(QStringLiteral("u2"));
    const ConversationItem *row = rowOf("0_u1_u2");
    // The mention is set through the row's own model, and the next line confirms that it reached
    // the row. Without that the later check could pass without anything having been cleared.
    row->conversationModel->setIsAtMsg(true);
    ASSERT_TRUE(rowOf("0_u1_u2")->isAtMy);
    // Taken before the conversation is opened, so that an additional row would show as a
    // difference.
    const int rows = service()->conversationListModel()->rowCount();

    EXPECT_EQ(service()->initItemKey(0, 0, QStringLiteral("u2")), QStringLiteral("0_u1_u2"));
    EXPECT_EQ(service()->conversationListModel()->rowCount(), rows);
    EXPECT_FALSE(rowOf("0_u1_u2")->isAtMy);
    EXPECT_EQ(service()->getCurrentConversationKey(), QStringLiteral("0_u1_u2"));
    // The name comes from a profile that is fetched in the background, so it is awaited, whereas
    // the cleared mention and the current key are checked at once.
    EXPECT_TRUE(waitUntil([] { return rowOf("0_u1_u2")->itemName == QStringLiteral("name-u2"); }))
        << "a stranger's profile names the row";

    // The file helper.
    service()->initItemKey(0, 3, QStringLiteral("helper"));
    EXPECT_EQ(rowOf("0_u1_helper")->itemName, QStringLiteral("文件小助手"));
    EXPECT_EQ(rowOf("0_u1_helper")->itemPhoto, QStringLiteral("qrc:/images/ico_file_helper.png"));
    // The engine stores its conversation: the list the engine answers next holds it. (Its creation ends before the
    // logout, which would leave it storing on a closed database until its retries run out.)
    struct Listed
    {
        // Set after the data is written, so a waiting thread that sees true can read the string
        // without a lock.
        std::atomic<bool> done{false};
        std::string data;
    };
    // Shared with the callback, so an answer that arrives after a failed wait still writes into
    // memory that exists.
    auto listed = std::make_shared<Listed>();
    engine.getConversationList(Brevanto::IM::BIMCommCallback(
        [listed](int, const char *, const char *data, const void *) {
            // A std::string must not be built from a null pointer, so a missing answer becomes an
            // empty text.
            listed->data = data ? data : "";
            listed->done = true;
        },
        nullptr));
    ASSERT_TRUE(waitUntil([&] { return listed->done.load(); })) << "the engine's conversation list";
    EXPECT_NE(listed->data.find("0_u1_helper"), std::string::npos) << listed->data;
}

TEST_F(ConversationEngineTest, TheOpenConversationIsShownAndReportedReadAClosedOneNeither)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    pushMessage("m2", "u2", now - 2000);
    pushMessage("m3", "u3", now - 1000);
    listConversation(QStringLiteral("u2"));
    listConversation(QStringLiteral("u3"));
    // Leaves u2 open and u3 closed, the two cases that are compared below.
    service()->initItemKey(0, 0, QStringLiteral("u2"));
    // A receiver of the page's answer gets the engine's whole answer object.
    QSignalSpy answers(service(), &ConversationService::signal_getConversationMsg);
    service()->getMessageListModel(QStringLiteral("0_u1_u2"));
    ASSERT_TRUE(waitUntil([&] { return !written(1106).empty(); })) << "opening reports the conversation read";
    ASSERT_TRUE(waitUntil([&] { return answers.count() == 1; }));
    const QJsonObject answer = answers.at(0).at(0).toJsonObject();
    EXPECT_EQ(answer.value("conversationId").toString(), QStringLiteral("0_u1_u2"));
    EXPECT_EQ(answer.value("data").toArray().at(0).toObject().value("msgId").toString(), QStringLiteral("m2"));
    // Drops the report written for opening the conversation, so the frames counted from here on
    // belong to the messages added below.
    pipe.clearFrames();
    QSignalSpy shown(service(), &ConversationService::signalUIAddMessage);

    // Builds a message addressed to u1 whose conversation key follows from the sender: "u3" gives
    // "0_u1_u3", the closed conversation.
    const auto message = [now](const QString &id, const QString &from) {
        auto *model = new MessageModel;
        model->setMsgId(id);
        model->setFrom(from);
        model->setTo(QStringLiteral("u1"));
        model->setConversationId(QStringLiteral("0_u1_") + from);
        model->setMsgTime(now);
        model->setMsgContent(QStringLiteral("hello"));
        return model;
    };
    // The slot is called directly on the GUI thread, so the spy can be read right after it. The
    // closed conversation goes first: anything shown for it would be counted before the open one's
    // message arrives.
    service()->slot_addNewMessage(message(QStringLiteral("c1"), QStringLiteral("u3")));
    EXPECT_EQ(shown.count(), 0);
    service()->slot_addNewMessage(message(QStringLiteral("o1"), QStringLiteral("u2")));
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).toJsonObject().value("msgId").toString(), QStringLiteral("o1"));
    // Pins the number of fields handed to the interface, so a field that is added or dropped shows
    // up here.
    EXPECT_EQ(shown.at(0).at(0).toJsonObject().size(), 24);

    ASSERT_TRUE(waitUntil([&] { return !written(1106).empty(); }));
    // A read report of the closed conversation would have been written before this ping's answer.
    Brevanto::IM::BIMManager().setMsgReaded(R"({"fromId":"u1","toId":"u2","itemType":0})",
                                            Brevanto::IM::BIMCommCallback());
    // One frame is the report for o1 and the second is the request just made. Once both are there,
    // a report for u3, which would have been asked for earlier, would be among them.
    ASSERT_TRUE(waitUntil([&] { return written(1106).size() >= 2; }));
    for (const QJsonObject &read : written(1106))
        EXPECT_EQ(QJsonDocument(read).toJson(QJsonDocument::Compact).indexOf("u3"), -1) << "the closed one";
}

TEST_F(ConversationEngineTest, ASentTextIsAcknowledgedAndAnErrorWithItsIdUnderDataFails)
{
    // Set up before anything is sent, so the peer answers the very first message.
    tivora::peers::acknowledgeMessages(pipe, 1103, 1046);
    listConversation(QStringLiteral("u2"));
    MessageEnvelope envelope;
    envelope.setFromId(QStringLiteral("u1"));
    envelope.setToId(QStringLiteral("u2"));
    envelope.setMsgType(1);
    envelope.setText(QStringLiteral("hello"));
    const QByteArray json = QJsonDocument(envelope.toJson()).toJson(QJsonDocument::Compact);

    QSignalSpy status(service(), &ConversationService::sigUpdateMessageStatus);
    // Written by a direct connection on whichever thread emits, hence atomic. The lambda can turn
    // it on but not off again, so one emission from a wrong thread is remembered until the check
    // at the end.
    std::atomic<bool> offGuiThread{false};
    QObject receiver;
    QObject::connect(
        service(), &ConversationService::sigUpdateMessageStatus, &receiver,
        [&offGuiThread] { offGuiThread = offGuiThread || QThread::currentThread() != qApp->thread(); },
        Qt::DirectConnection);
    const QString msgId = QString::fromUtf8(
        engine.sendNewMsg("0_u1_u2", Brevanto::IM::kBIMConvSingle, json.constData(), Brevanto::IM::BIMCommCallback()));
    ASSERT_FALSE(msgId.isEmpty());
    // The engine assigns the id, so the model can only be built after the send. The
    // acknowledgement is applied on this thread, which handles events in the wait below, by which
    // time the model is listed.
    auto *model = new MessageModel;
    model->setMsgId(msgId);
    model->setFrom(QStringLiteral("u1"));
    model->setTo(QStringLiteral("u2"));
    model->setConversationId(QStringLiteral("0_u1_u2"));
    // Starts as SENDING, so that SUCCESS below must come from the acknowledgement.
    model->setMsgState(MsgStateClass::SENDING);
    service()->slot_addNewMessage(model);

    ASSERT_TRUE(waitUntil([&] { return status.count() > 0; }));
    const std::vector<QJsonObject> sent = written(1103);
    // Exactly one frame: the text was not sent a second time before its acknowledgement.
    ASSERT_EQ(sent.size(), 1u);
    const QJsonObject content =
        sent.front().value("msgBody").toArray().first().toObject().value("msgContent").toObject();
    EXPECT_EQ(content.value("text").toString(), QStringLiteral("hello"));
    EXPECT_EQ(status.at(0).at(1).toString(), msgId);
    EXPECT_EQ(status.at(0).at(2).toInt(), MsgStateClass::SUCCESS);
    EXPECT_EQ(model->getMsgState(), MsgStateClass::SUCCESS);

    // A final failure whose id stands only under "data".
    status.clear();
    ASSERT_TRUE(pipe.sendRaw(tivora::peers::pipelineErrorAnswer(1046, 23001, msgId.toStdString())));
    ASSERT_TRUE(waitUntil([&] { return status.count() > 0; }));
    // The same message moves from SUCCESS to FAIL, which shows that the id was found where the
    // error answer carries it.
    EXPECT_EQ(model->getMsgState(), MsgStateClass::FAIL);
    EXPECT_FALSE(offGuiThread.load()) << "the send states are set on the GUI thread";
}

TEST_F(ConversationEngineTest, ASenderProfileAnsweredAfterLogoutReachesNoReleasedMessage)
{
    listConversation(QStringLiteral("u2"));
    auto *model = new MessageModel;
    model->setMsgId(QStringLiteral("x1"));
    model->setFrom(QStringLiteral("u2"));
    model->setTo(QStringLiteral("u1"));
    model->setConversationId(QStringLiteral("0_u1_u2"));
    service()->slot_addNewMessage(model);
    // Becomes null by itself when the model is destroyed, so the release can be checked without
    // touching freed memory.
    QPointer<MessageModel> guarded(model);
    // Made while the message is alive, as for a request that is under way when the user logs out.
    const Brevanto::IM::BIMCommCallback callback = service()->senderProfileCallback(model);

    service()->slot_logout();
    // An object released through deleteLater goes away when its deferred event is handled. Sending
    // those events here makes the deletion happen now instead of at some later turn of the loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(guarded.isNull()) << "logout released the listed message";

    // The answer does hold a profile for u2, so the callback has a name to deliver and the silence
    // below is not due to an empty answer.
    web.setAnswer("/v3/account/getUserStandardInfo", WebAnswer::envelope(0, "", profiles({{"u2", 1}})));
    QSignalSpy names(service(), &ConversationService::signal_updateGroupContactName);
    std::atomic<bool> answered{false};
    engine.getUsersInfo({"u2"},
                        Brevanto::IM::BIMCommCallback(
                            [callback, &answered](int code, const char *error, const char *data, const void *u) {
                                // Hands the real answer to the saved callback on the thread where
                                // the engine delivers it, after the message is gone.
                                callback.callback()(code, error, data, u);
                                answered = true;
                            },
                            nullptr));
    ASSERT_TRUE(waitUntil([&] { return answered.load(); }));
    // Two passes, so that work posted while the first one runs also gets its turn before the
    // signal count is checked.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(names.count(), 0);
}

TEST_F(ConversationEngineTest, TheReadReceiptCallbackOnAWorkerThreadOnlyLogs)
{
    // The engine stores this callback but never fires it; it is called here as an engine thread would.
    QSignalSpy anything(service(), &ConversationService::sigUpdateMessageStatus);
    // Called once with a valid body and once with text that is not JSON: neither may change a
    // message's state.
    tivora::test::onWorkerThread([] { bimMsgReadedReceiptCallback(R"({"msgId":"r1"})", nullptr); });
    tivora::test::onWorkerThread([] { bimMsgReadedReceiptCallback("not json", nullptr); });
    // A state change that was queued for the GUI thread would be delivered here, before the count
    // is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(anything.count(), 0);
}
