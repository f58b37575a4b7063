// The QR-code login service against the loopback QR-code server: the request frames, the replies by apiId
// whole, split or joined, the apiIds that are not the client's, the closing and the next cycle, the reconnect
// timer of a finished cycle, the new-code task; the token never reaches a log.
#include "qt_test_env.h"
#include "sdk_db_fixture.h"
#include "wire_testsupport.h"

#include "appstate.h"
#include "jobDispatchService/jobdispatchservice.h"
#include "qrpeer.h"
#include "sdktimings.h"
#include "tivorainfrastructure.h"
#include "tivoraqrcodeservice.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using tivora::peers::QrPeer;
using tivora::test::waitUntil;

namespace {

const QString kToken = QStringLiteral("qr-secret-token-5f3a");

QString compactText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// What the service told the host, in order, as "signal:argument".
class Heard : public QObject
{
public:
    explicit Heard(TivoraQRCodeService *service)
    {
        using S = TivoraQRCodeService;
        auto note = [this](const char *name) {
            return [this, name](const QJsonObject &json) { lines.append(QString(name) + ":" + compactText(json)); };
        };
        connect(service, &S::responseQRScan, this, note("scan"));
        connect(service, &S::responseQRConfirm, this, note("confirm"));
        connect(service, &S::responseQRCancel, this, [this] { lines.append("cancel"); });
        connect(service, &S::responseLoginQRCodeExpired, this, note("expired"));
        connect(service, &S::responseLoginQRCode, this, note("code"));
        connect(service, &S::responseGetPCAutoLoginApply, this, note("autoLogin"));
        connect(service, &S::currentConnecteStateChanged, this,
                [this](bool online) { states.append(online ? "online" : "offline"); });
    }
    QStringList lines;
    QStringList states;
};

class QrServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto &timings = tivoraSDK::sdkTimings();
        timings.threadStartSleep = 10ms;
        timings.qrReconnectDelay = 300ms;
        timings.qrTaskPoll = 5ms;
        ASSERT_TRUE(peer.start());
        tivora::test::useSdkServers(cacheFolder(), QString(), 0, QStringLiteral("http://127.0.0.1:9"),
                                    "qrServerHost=127.0.0.1\nqrServerPort=" + QByteArray::number(peer.port()) + "\n");
        Account account;
        account.userId = QStringLiteral("1001");
        account.token = kToken;
        TivoraInfrastructure::instance()->setCurrentAccount(account);
    }
    void TearDown() override { TivoraQRCodeService::intance()->stop(); }

    void connectService()
    {
        TivoraQRCodeService::intance()->startConnect();
        ASSERT_TRUE(waitUntil([&] { return heard.states.contains("online"); }));
        ASSERT_TRUE(peer.waitForConnections(1, 15s));
    }

    std::string requestBody(std::int32_t apiId)
    {
        std::optional<tivora::peers::QrFrame> found;
        waitUntil(
            [&] {
                found = peer.waitForFrame(apiId, 0ms);
                return found.has_value();
            },
            5000);
        return found ? found->body : std::string();
    }

    static bool logged(const QString &text)
    {
        return waitUntil([&] { return !tivora::test::capturedQtMessages().filter(text).isEmpty(); });
    }

    QString cacheFolder() const { return QString::fromStdString(m_cache.path().string()); }

    tivora::test::HomeSandbox sandbox;
    tivora::test::TempDir m_cache;
    tivora::test::LogCapture log{cacheFolder()};
    QrPeer peer;
    Heard heard{TivoraQRCodeService::intance()};
};

TEST_F(QrServiceTest, ARequestBeforeTheWorkerRunsIsDropped)
{
    TivoraQRCodeService::intance()->requestGetLoginQRCode();
    TivoraQRCodeService::intance()->requestPCAutoLoginApply();
    EXPECT_TRUE(logged("TivoraQRCodeService::_tivoraNetwork is nullptr"));
    EXPECT_TRUE(logged("TivoraQRCodeService::slot_taskRequestPCAutoLoginApply is nullptr"));
    EXPECT_TRUE(peer.frames().empty());
}

// Both requests carry their compact JSON with sorted keys; their answers reach the host; the token travels
// but is never logged.
TEST_F(QrServiceTest, RequestsGoOutAndTheirAnswersComeBack)
{
    tivora::peers::answerLoginQRCode(peer, "code-1");
    tivora::peers::answerAutoLoginApply(peer, 0);
    connectService();
    const std::string imei = TivoraInfrastructure::instance()->getHardwareId().toStdString();

    TivoraQRCodeService::intance()->requestGetLoginQRCode();
    EXPECT_EQ(requestBody(1084), R"({"api":"GetLoginQRCode","apiId":1084,"data":{"imei":")" + imei + R"("}})");
    TivoraQRCodeService::intance()->requestPCAutoLoginApply();
    EXPECT_EQ(requestBody(1093), R"({"api":"PCAutoLoginApply","apiId":1093,"data":{"imei":")" + imei +
                                     R"(","token":")" + kToken.toStdString() + R"(","userId":1001}})");

    ASSERT_TRUE(waitUntil([&] { return heard.lines.size() == 2; }));
    EXPECT_EQ(heard.lines,
              (QStringList{R"(code:{"qrCode":"code-1"})", R"(autoLogin:{"apiId":1093,"code":0,"data":{"code":0}})"}));
    EXPECT_EQ(AppState::instance()->getNetworkState(), AppState::Connected);
    EXPECT_TRUE(tivora::test::capturedQtMessages().filter(kToken).isEmpty());
    EXPECT_TRUE(log.recordsContaining(kToken.toUtf8()).isEmpty());
}

// Each reply reaches its signal once, with the data object (empty when missing or null) or the whole reply,
// whether it came whole, split over two writes, or joined with another in one write.
TEST_F(QrServiceTest, RepliesReachTheirSignalsWholeSplitOrJoined)
{
    connectService();
    ASSERT_TRUE(peer.sendRaw(QrPeer::reply(1078, R"({"nick":"a"})")));
    ASSERT_TRUE(peer.sendSplit(QrPeer::reply(1078, "null"), {7}));
    ASSERT_TRUE(peer.sendCoalesced({QrPeer::reply(1081, ""), QrPeer::reply(1080, R"({"x":1})")}));
    const std::string confirm = QrPeer::reply(1079, R"({"token":"t"})");
    ASSERT_TRUE(peer.sendSplit(confirm + QrPeer::reply(1084, R"({"qrCode":"c2"})"), {confirm.size() - 3, 8}));

    ASSERT_TRUE(waitUntil([&] { return heard.lines.size() >= 6; }));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(heard.lines,
              (QStringList{R"(scan:{"nick":"a"})", "scan:{}", "expired:{}", "cancel",
                           R"(confirm:{"apiId":1079,"code":0,"data":{"token":"t"}})", R"(code:{"qrCode":"c2"})"}));
}

TEST_F(QrServiceTest, OtherApiIdsAreLoggedAsErrorData)
{
    connectService();
    const QList<int> others{1082, 1083, 1085, 1086, 1087, 1088, 1089, 1090, 1091, 1092};
    std::vector<std::string> frames;
    for (int apiId : others)
        frames.push_back(QrPeer::reply(apiId, "{}"));
    ASSERT_TRUE(peer.sendCoalesced(frames));
    ASSERT_TRUE(waitUntil([&] {
        return log.recordsContaining("TivoraQRCodeService::slot_response error data:").size() == others.size();
    }));
    for (int apiId : others)
        EXPECT_EQ(log.recordsContaining("apiId\\\":" + QByteArray::number(apiId)).size(), 1) << apiId;
    EXPECT_TRUE(heard.lines.isEmpty());
}

// Closing on request ends the cycle; the next cycle connects again by itself. The timer-driven reconnection
// stays off: later losses and socket errors are not reported and start no timer.
TEST_F(QrServiceTest, ClosingOnRequestEndsTheCycleAndTheNextConnects)
{
    connectService();
    emit TivoraQRCodeService::intance()->signal_disCurrentConnect();
    EXPECT_TRUE(peer.waitForDisconnect(1, 15s));
    EXPECT_TRUE(peer.waitForConnections(2, 15s));
    EXPECT_TRUE(waitUntil([&] { return heard.states.count("online") == 2; }));

    peer.stopListening();
    ASSERT_TRUE(peer.closeConnection(2));
    EXPECT_TRUE(logged("TivoraQRCodeService::solt_tcp_error"));
    waitUntil([] { return false; }, 3 * int(tivoraSDK::sdkTimings().qrReconnectDelay.count()));
    EXPECT_FALSE(heard.states.contains("offline"));
    EXPECT_TRUE(tivora::test::capturedQtMessages().filter("TivoraQRCodeService::slot_reconnect()").isEmpty());
}

// A refused connect is tried again by the cycle's timer; a connection the server drops ends its cycle, and that
// cycle's timer does not fire into the next cycle's connection.
TEST_F(QrServiceTest, TheTimerRetriesARefusedConnectAndDiesWithItsCycle)
{
    peer.stopListening();
    TivoraQRCodeService::intance()->reconnect();
    ASSERT_TRUE(waitUntil([&] { return heard.states.contains("offline"); }));
    ASSERT_TRUE(peer.resumeListening());
    ASSERT_TRUE(peer.waitForConnections(1, 15s));
    ASSERT_TRUE(waitUntil([&] { return heard.states.contains("online"); }));

    ASSERT_TRUE(peer.closeConnection(1));
    ASSERT_TRUE(peer.waitForConnections(2, 15s));
    // Well past the reconnect delay: the second connection stays, and no third is made.
    waitUntil([] { return false; }, 3 * int(tivoraSDK::sdkTimings().qrReconnectDelay.count()));
    EXPECT_EQ(peer.connectionCount(), 2u);
    EXPECT_EQ(peer.openConnectionCount(), 1u);
}

// The task waits for the connection at most its number of polls, then asks all the same; every new code the
// service hands up is passed on by the task object while it lives.
TEST_F(QrServiceTest, TheNewCodeTaskAsksAfterItsPollsRunOut)
{
    connectService();
    AppState::instance()->setNetworkState(AppState::Disconnected);
    tivora::test::clearCapturedQtMessages();
    (new RequestNewQRCodeTask)->runTask();
    EXPECT_FALSE(requestBody(1084).empty());
    EXPECT_EQ(tivora::test::capturedQtMessages().filter("RequestNewQRCodeTask::work not ConnectedAuthServer!").size(),
              tivoraSDK::sdkTimings().qrTaskPolls);
    EXPECT_EQ(AppState::instance()->getNetworkState(), AppState::Connected);

    RequestNewQRCodeTask listener;
    QStringList passed;
    QObject::connect(&listener, &RequestNewQRCodeTask::responseLoginQRCode, &listener,
                     [&](const QJsonObject &json) { passed.append(compactText(json)); });
    ASSERT_TRUE(peer.sendRaw(QrPeer::reply(1084, R"({"qrCode":"c3"})")));
    ASSERT_TRUE(waitUntil([&] { return !passed.isEmpty(); }));
    EXPECT_EQ(passed, QStringList{R"({"qrCode":"c3"})"});
}

} // namespace
