// The engine's customer-service notices reaching the manager: the real engine logged in as the sample agent
// through the web API and pipeline peers; the pipeline peer pushes each notice, the two transfer notices arrive as
// the manager's UI signals on the GUI thread, and the other three reach their hooks once.

#include "customermannager/customermannager.h"
#include "customerservicepushes.h"
#include "loginroadscript.h"
#include "manager_fixture.h"
#include "pipelineanswers.h"
#include "pipelinepeer.h"

#include "bimsdk/bimcallback.h"
#include "bimsdk/bimmanager.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <functional>

using tivora::peers::CustomerServiceNotice;

namespace {

// Logs a real engine in against two loopback servers, then pushes five notices and counts what
// each one causes. Engine callbacks write the two globals here, and SetUp polls them through
// waitUntil until the login is complete. The test compares three traces of a notice: the manager's
// signals, the hooks' text in the captured log, and the acknowledgement frames the pipeline peer
// got back. TearDown logs out before it stops the peers and uninitialises the engine.
std::atomic<int> g_loadStatus{-1};
// Global because the callbacks that write it capture nothing; atomic so that a write from another
// thread is read correctly by the polling loop.
std::atomic<bool> g_connected{false};

// Tests the condition before the clock, so a condition that already holds returns true even with
// no time left. Events are processed between checks, because signals queued to this thread would
// otherwise never be delivered while the test waits.
bool waitUntil(const std::function<bool()> &done, int ms = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending, so this pause keeps the loop from
        // spinning.
        QThread::msleep(5);
    }
    return true;
}

class EngineNoticeTest : public desktest::ManagerTest
{
protected:
    void SetUp() override
    {
        desktest::ManagerTest::SetUp();
        using namespace Brevanto::IM;
        // Both callbacks are registered before the login, so no status change can be missed.
        BIMSetAfterLoginLoadStatusCallback(
            [](BIMLoadingStatus status, int, const char *, const void *) { g_loadStatus = static_cast<int>(status); },
            nullptr);
        BIMSetConnectStatusCallback(
            [](BIMLoginStatus status, int, const char *, const void *) {
                // Latches: a later status other than connected does not clear it.
                if (status == kBIMLoginStatusConnected)
                    g_connected = true;
            },
            nullptr);
        // Both peers must be listening before their ports are read for the login script and the
        // engine's configuration.
        ASSERT_TRUE(web.start() && pipe.start());
        tivora::peers::answerLogins(pipe, 0);
        tivora::peers::answerHeartbeats(pipe, 1700000000);
        tivora::peers::scriptLoginRoad(web, "127.0.0.1", pipe.port());
        QJsonObject config{{"sdk_config_file_dir", QString::fromStdString(engineDir.str())},
                           {"sdk_config_web_api_host", QStringLiteral("127.0.0.1:%1").arg(web.port())}};
        ASSERT_EQ(engine.init("10001", QJsonDocument(config).toJson(QJsonDocument::Compact).toStdString()), 0);
        const tivora::peers::SampleAgent &agent = tivora::peers::sampleAgent();
        engine.login(std::to_string(agent.serviceId).c_str(), agent.userSig.c_str(), Brevanto::IM::BIMCommCallback());
        // The two statuses come through separate callbacks in no assumed order, so both must hold
        // before a test may push.
        ASSERT_TRUE(waitUntil([] { return g_loadStatus.load() == 5 && g_connected.load(); })) << "the engine login";
    }

    void TearDown() override
    {
        engine.logout(Brevanto::IM::BIMCommCallback());
        // The logout was given an empty callback and reports nothing back, so its effect is
        // watched from the peer's side, for two seconds at most.
        if (pipe.openConnectionCount() > 0)
            pipe.waitForDisconnect(static_cast<int>(pipe.connectionCount()), std::chrono::seconds(2));
        pipe.stop();
        web.stop();
        engine.uninit();
        desktest::ManagerTest::TearDown();
    }

    // The acknowledgements (1045) of msgId the pipeline peer received.
    int acknowledgements(const std::string &msgId) const
    {
        // Counts frames, not mentions. The quotes around the id make the match exact: "n1" does
        // not match a body holding "n10".
        int count = 0;
        for (const auto &frame : pipe.frames())
            if (frame.command == 1045 && frame.body.find("\"" + msgId + "\"") != std::string::npos)
                ++count;
        return count;
    }

    // Counts occurrences of the text, which equals the number of lines as long as a line holds it
    // once.
    static int linesWith(const QString &text) { return desktest::logText().count(text); }

    // Members are destroyed in reverse order, so the engine goes before the peers and its
    // directory goes last.
    tivora::test::TempDir engineDir;
    tivora::peers::WebApiPeer web;
    tivora::peers::PipelinePeer pipe;
    Brevanto::IM::BIMManager engine;
};

} // namespace

TEST_F(EngineNoticeTest, EachNoticeReachesTheManagerOnce)
{
    QSignalSpy asked(manager, &CustomerMannager::sigUITransferConversation);
    QSignalSpy answered(manager, &CustomerMannager::sigUIApprovConversationNotify);
    QThread *askedOn = nullptr;
    QThread *answeredOn = nullptr;
    // Connected without a receiver object, the lambda runs directly in the thread that emits, so
    // it records where the signal was raised.
    QObject::connect(manager, &CustomerMannager::sigUITransferConversation,
                     [&] { askedOn = QThread::currentThread(); });
    QObject::connect(manager, &CustomerMannager::sigUIApprovConversationNotify,
                     [&] { answeredOn = QThread::currentThread(); });

    // Each notice carries its own message id, so its acknowledgement can be counted separately at
    // the end.
    ASSERT_TRUE(tivora::peers::pushCustomerServiceNotice(pipe, CustomerServiceNotice::ApplyTransfer, "n1"));
    ASSERT_TRUE(tivora::peers::pushCustomerServiceNotice(pipe, CustomerServiceNotice::ApproveTransfer, "n2"));
    ASSERT_TRUE(tivora::peers::pushCustomerServiceNotice(pipe, CustomerServiceNotice::AdminDeletedUser, "n3"));
    ASSERT_TRUE(tivora::peers::pushCustomerServiceNotice(pipe, CustomerServiceNotice::CreateConversation, "n4"));
    // Waits for at least one of each, so a duplicate does not stall the wait but fails the exact
    // counts below.
    ASSERT_TRUE(waitUntil([&] {
        return asked.size() >= 1 && answered.size() >= 1 && linesWith("bimAdminDeleteUserNotifycallback") >= 1 &&
               linesWith("bimCreateConversationNotify") >= 1;
    }));
    // Sent alone, after the other four have shown their effect.
    ASSERT_TRUE(tivora::peers::pushCustomerServiceNotice(pipe, CustomerServiceNotice::RepeatLogin, "n5"));
    ASSERT_TRUE(waitUntil([&] { return linesWith("bimRepeatLoginNotifyCallback") >= 1 && acknowledgements("n5"); }));
    // One more pass delivers events already queued, so a repeated signal would be counted below.
    QCoreApplication::processEvents();

    // Asserted rather than expected, because at(0) below needs a recorded signal.
    ASSERT_EQ(asked.size(), 1);
    ASSERT_EQ(answered.size(), 1);
    EXPECT_EQ(askedOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(answeredOn, QCoreApplication::instance()->thread());
    const QJsonObject request = object(asked.at(0));
    EXPECT_EQ(request.value("toId").toString(), "1234");
    EXPECT_EQ(request.value("fromId").toString(), "1235");
    EXPECT_EQ(request.value("userName").toString(), QStringLiteral("客服002"));
    EXPECT_EQ(request.value("conversationId").toString(), "0_1235_9001");
    EXPECT_EQ(object(answered.at(0)).value("approvStatus").toInt(), 1);
    // The longer text with "jsonObject:" is matched here, and exactly one occurrence is required.
    for (const char *hook : {"bimApplyTransferConversationNotifyCabllback jsonObject:",
                             "bimApprovTransferConversationApplyNotifyCallback jsonObject:",
                             "bimAdminDeleteUserNotifycallback jsonObject:", "bimCreateConversationNotify jsonObject:",
                             "bimRepeatLoginNotifyCallback jsonObject:"})
        EXPECT_EQ(linesWith(hook), 1) << hook;
    for (const char *msgId : {"n1", "n2", "n3", "n4", "n5"})
        EXPECT_EQ(acknowledgements(msgId), 1) << msgId;
}
