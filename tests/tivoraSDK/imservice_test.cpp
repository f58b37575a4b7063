// The IM service against the loopback IM server and the id service: the first connection, the login, the
// reconnection after a loss, the end of the connection on purpose, a refused first connection, and one thread
// however often it is started. Each case runs in a process of its own; the process ends with the threads joined.
#include "imservice_testsupport.h"

#include "faultypeer.h"
#include "task/filedownloadqueue.h"
#include "task/fileuploadqueue.h"
#include "task/messagereceivedqueue.h"
#include "task/messagesendqueue.h"
#include "tivoraqrcodeservice.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using tivora::peers::ImPeer;
using tivora::peers::WebAnswer;
using tivora::peers::WebApiPeer;
using tivora::test::LogCapture;
using tivora::test::TempDir;
using tivora::test::waitUntil;

namespace {

using tivora::test::settle;

class ImServiceTest : public tivora::test::ImServiceTestBase
{
protected:
    void SetUp() override
    {
        ImServiceTestBase::SetUp();
        tivora::peers::answerAuth(peer);
        Account account = TivoraInfrastructure::instance()->getCurrentAccount();
        account.token = QStringLiteral("tok-secret-123");
        TivoraInfrastructure::instance()->setCurrentAccount(account);

        TivoraIMService *service = TivoraIMService::intance();
        QObject::connect(service, &TivoraIMService::startConnectedResult, &context,
                         [this](bool ok, const QString &error) {
                             started.append({ok, error});
                         });
        QObject::connect(service, &TivoraIMService::currentConnecteStateChanged, &context,
                         [this](bool online) { online ? ++onlines : ++offlines; });
        QObject::connect(service, &TivoraIMService::im_disconnected, &context, [this] { ++disconnects; });
        QObject::connect(service, &TivoraIMService::responseImLogin, &context,
                         [this](const QJsonObject &json) { logins.append(json); });
    }

    std::vector<tivora::peers::ImFrame> framesOf(int apiId) const
    {
        std::vector<tivora::peers::ImFrame> found;
        for (const auto &frame : peer.frames())
            if (!frame.ping && frame.header.apiId == apiId)
                found.push_back(frame);
        return found;
    }

    void connectFirst()
    {
        TivoraIMService::intance()->startConnect();
        ASSERT_TRUE(waitUntil([&] { return started.size() == 1; }));
    }

    QList<QPair<bool, QString>> started;
    int onlines = 0;
    int offlines = 0;
    int disconnects = 0;
    QList<QJsonObject> logins;
};

TEST_F(ImServiceTest, FirstConnectionSendsNothingAndLoginSendsAuth)
{
    connectFirst();
    EXPECT_EQ(started.value(0), qMakePair(true, QString()));
    EXPECT_TRUE(waitUntil([&] { return onlines == 1; }));
    EXPECT_EQ(TivoraIMService::intance()->getConnectingState(), TivoraIMService::Connected);
    settle(300);
    EXPECT_TRUE(framesOf(1002).empty());
    EXPECT_TRUE(web.requests().empty());

    TivoraIMService::intance()->loginImServer();
    const auto auth = peer.waitForFrame(1002, 15s);
    ASSERT_TRUE(auth);
    EXPECT_EQ(std::to_string(auth->header.id), QString::number(900000000001LL).toStdString());
    ASSERT_EQ(web.requests().size(), 1u);
    EXPECT_EQ(web.requests()[0].query, "entrytype=3");

    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(auth->body)).object();
    const QJsonObject data = body.value("data").toObject();
    const AppConfig app = TivoraInfrastructure::instance()->getAppConfig();
    EXPECT_EQ(body.value("api").toString(), "Auth");
    EXPECT_EQ(data.value("imei").toString(), TivoraInfrastructure::instance()->getHardwareId());
    EXPECT_EQ(data.value("imVersion").toString(), app.version);
    EXPECT_EQ(data.value("deviceModel").toString(), app.prettyProductName);
    EXPECT_EQ(data.value("deviceOs").toString(), app.productType);
    EXPECT_EQ(data.value("resourceType").toInt(), app.clientType);
    EXPECT_EQ(data.value("userType").toInt(-1), 0);
    EXPECT_EQ(data.value("token").toString(), "tok-secret-123");
    EXPECT_EQ(data.value("login").toInt(), 2);
    EXPECT_EQ(data.value("pcStatus").toInt(), 2);

    ASSERT_TRUE(waitUntil([&] { return logins.size() == 1; }));
    EXPECT_EQ(logins[0].value("apiId").toInt(), 1002);
    EXPECT_FALSE(log.everything().contains("tok-secret-123"));
}

TEST_F(ImServiceTest, ALostConnectionIsMadeAgainAndLogsInByItself)
{
    connectFirst();
    ASSERT_TRUE(peer.waitForConnections(1, 15s));
    ASSERT_TRUE(peer.closeConnection(0));
    ASSERT_TRUE(waitUntil([&] { return disconnects == 1 && offlines >= 1; }));
    ASSERT_TRUE(peer.waitForConnections(2, 15s));
    ASSERT_TRUE(peer.waitForFrame(1002, 15s));
    EXPECT_EQ(peer.waitForFrame(1002, 15s)->connection, 2);
    EXPECT_TRUE(waitUntil([&] { return started.size() == 2 && logins.size() == 1; }));
}

TEST_F(ImServiceTest, AConnectionEndedOnPurposeStaysDown)
{
    connectFirst();
    ASSERT_TRUE(peer.waitForConnections(1, 15s));
    TivoraIMService::intance()->disCurrentConnect(); // from another thread than the IM thread
    ASSERT_TRUE(peer.waitForDisconnect(1, 15s));
    settle(600);
    EXPECT_EQ(peer.connectionCount(), 1u);
    EXPECT_EQ(disconnects, 0);
    EXPECT_EQ(offlines, 0);
}

TEST_F(ImServiceTest, ARefusedFirstConnectionIsTriedAgain)
{
    peer.stopListening();
    TivoraIMService::intance()->startConnect();
    settle(400); // a few refused attempts
    EXPECT_TRUE(started.isEmpty());
    ASSERT_TRUE(peer.resumeListening());
    ASSERT_TRUE(waitUntil([&] { return started.size() == 1; }));
    EXPECT_EQ(disconnects, 0);
}

TEST_F(ImServiceTest, ASecondStartMakesNoSecondConnection)
{
    connectFirst();
    TivoraIMService::intance()->startConnect();
    settle(500);
    EXPECT_EQ(peer.connectionCount(), 1u);
    EXPECT_EQ(started.size(), 1);
}

TEST_F(ImServiceTest, ALoginWithoutAnIdIsTriedAgain)
{
    web.queueAnswer("/msgid", WebAnswer::raw(200, R"({"id":null})"));
    web.queueAnswer("/msgid", WebAnswer::raw(200, R"({"id":"4711","time":3})"));
    connectFirst();
    TivoraIMService::intance()->loginImServer();
    const auto auth = peer.waitForFrame(1002, 15s);
    ASSERT_TRUE(auth);
    EXPECT_EQ(auth->header.id, 4711);
    EXPECT_EQ(web.requests().size(), 2u);
    EXPECT_EQ(framesOf(1002).size(), 1u);
}

// The login's id is fetched off the IM thread: while a silent id service keeps the login of a reconnection waiting,
// the IM thread goes on pinging and sending; stop() does not wait for the id service.
TEST_F(ImServiceTest, ASilentIdServiceNeitherHoldsTheImThreadNorDelaysStop)
{
    tivoraSDK::sdkTimings().msgIdWaitConnected = 30s;
    tivoraSDK::sdkTimings().msgIdWaitUnconnected = 30s;
    tivoraSDK::sdkTimings().pingInterval = 100ms;
    tivora::peers::FaultyPeer idService(tivora::peers::FaultyPeer::Fault::Silent);
    ASSERT_TRUE(idService.start());
    tivora::test::useSdkServers(cacheFolder(), QStringLiteral("127.0.0.1"), peer.port(),
                                QStringLiteral("http://127.0.0.1:%1").arg(idService.port()));
    connectFirst();
    ASSERT_TRUE(peer.waitForConnections(1, 15s));
    ASSERT_TRUE(peer.closeConnection(1)); // the reconnection logs in by itself, from the IM thread
    ASSERT_TRUE(peer.waitForConnections(2, 15s));
    ASSERT_TRUE(waitUntil([&] { return idService.bytesReceived() > 0; }));

    const std::size_t pings = peer.pingTimes().size();
    ASSERT_TRUE(peer.waitForPings(pings + 3, 15s)) << "the IM thread pings while the login waits for its id";
    tivora::peers::ImHeader receipt;
    receipt.apiId = 1045;
    TivoraIMService::intance()->sendPacket(
        QByteArray::fromStdString(tivora::peers::encodeImFrame(receipt, R"({"api":"Receipt"})")));
    EXPECT_TRUE(peer.waitForFrame(1045, 15s)) << "and sends";
    EXPECT_TRUE(framesOf(1002).empty());

    QElapsedTimer stopping;
    stopping.start();
    TivoraIMService::intance()->stop();
    EXPECT_LT(stopping.elapsed(), tivoraSDK::sdkTimings().msgIdWaitConnected.count()) << "the id wait is cut short";
    EXPECT_TRUE(peer.waitForDisconnect(2, 15s));
    EXPECT_TRUE(framesOf(1002).empty());
}

// A server that streams bytes which never form a frame and never answers the login: the connection is dropped
// once the login bound has passed, and made again.
TEST_F(ImServiceTest, AConnectionWithoutALoginAnswerIsDroppedAndMadeAgain)
{
    tivoraSDK::sdkTimings().imLoginTimeout = 500ms;
    tivora::peers::FaultyPeer server(tivora::peers::FaultyPeer::Fault::Garbage);
    ASSERT_TRUE(server.start());
    server.streamGarbage(30ms);
    tivora::test::useSdkServers(cacheFolder(), QStringLiteral("127.0.0.1"), server.port(),
                                QString::fromStdString(web.baseUrl()));
    connectFirst();
    TivoraIMService::intance()->loginImServer();
    ASSERT_TRUE(server.waitForDisconnect(1, 15s));
    EXPECT_TRUE(log.waitForRecord("no answer within 500 ms"));
    ASSERT_TRUE(server.waitForConnections(2, 15s));
    EXPECT_TRUE(waitUntil([&] { return started.size() == 2 && disconnects == 1; }));
    EXPECT_TRUE(logins.isEmpty());
}

// An answered login keeps its connection past the login bound; after that, bytes that can never become a frame do
// not keep a connection alive whose pings stay unanswered.
TEST_F(ImServiceTest, AnAnsweredLoginKeepsItsConnectionButBytesOfNoFrameDoNot)
{
    // The login answer comes within a few milliseconds; the bound is far above it.
    tivoraSDK::sdkTimings().imLoginTimeout = 2s;
    tivoraSDK::sdkTimings().pingInterval = 100ms;
    tivoraSDK::sdkTimings().pingTimeout = 1s;
    connectFirst();
    TivoraIMService::intance()->loginImServer();
    ASSERT_TRUE(waitUntil([&] { return logins.size() == 1; }));
    EXPECT_FALSE(peer.waitForDisconnect(1, 2500ms)) << "answered pings and login keep it";

    peer.setAnswerPings(false);
    bool dropped = false;
    for (int i = 0; i < 100 && !dropped; ++i) {
        peer.sendRaw(tivora::peers::FaultyPeer::defaultGarbage(), 1);
        dropped = peer.waitForDisconnect(1, 50ms);
    }
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(log.waitForRecord("solt_pingTimeout"));
    EXPECT_TRUE(peer.waitForConnections(2, 15s));
}

TEST_F(ImServiceTest, SendsBeforeTheClientExistsAreDroppedWithARecord)
{
    EXPECT_TRUE(TivoraIMService::intance()->sendPacket(QByteArray("frame")));
    EXPECT_TRUE(log.waitForRecord("no IM connection yet"));
}

// Every thread of the library runs when the test ends: the process still ends cleanly, each joined when the
// application object goes (ctest fails the case on a crash or a hang at exit).
TEST_F(ImServiceTest, AProcessWithEveryThreadRunningEndsCleanly)
{
    connectFirst();
    MessageReceivedQueue::intance()->startReceived();
    FileDownloadQueue::intance()->startDownload();
    FileUploadQueue::intance()->startUpload();
    MessageSendQueue::instance()->startSend();
    TivoraQRCodeService::intance()->startConnect();
    TivoraIMService::intance()->loginImServer(); // a request on the HTTP helper thread
    ASSERT_TRUE(peer.waitForFrame(1002, 15s));
    EXPECT_TRUE(MessageReceivedQueue::intance()->isRunning());
    EXPECT_TRUE(FileDownloadQueue::intance()->isRunning());
    EXPECT_TRUE(FileUploadQueue::intance()->isRunning());
    EXPECT_TRUE(MessageSendQueue::instance()->isRunning());
}

} // namespace
