// The IM service against the loopback IM server and the id service: the first connection, the login, the
// reconnection after a loss, the end of the connection on purpose, a refused first connection, and one thread
// however often it is started. Each case runs in a process of its own; the process ends with the threads joined.
#include "imservice_testsupport.h"

#include "task/filedownloadqueue.h"
#include "task/fileuploadqueue.h"
#include "task/messagereceivedqueue.h"
#include "task/messagesendqueue.h"
#include "tivoraqrcodeservice.h"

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
    const auto auth = peer.waitForFrame(1002, 5s);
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
    ASSERT_TRUE(peer.waitForConnections(1, 5s));
    ASSERT_TRUE(peer.closeConnection(0));
    ASSERT_TRUE(waitUntil([&] { return disconnects == 1 && offlines >= 1; }));
    ASSERT_TRUE(peer.waitForConnections(2, 5s));
    ASSERT_TRUE(peer.waitForFrame(1002, 5s));
    EXPECT_EQ(peer.waitForFrame(1002, 1s)->connection, 2);
    EXPECT_TRUE(waitUntil([&] { return started.size() == 2 && logins.size() == 1; }));
}

TEST_F(ImServiceTest, AConnectionEndedOnPurposeStaysDown)
{
    connectFirst();
    ASSERT_TRUE(peer.waitForConnections(1, 5s));
    TivoraIMService::intance()->disCurrentConnect(); // from another thread than the IM thread
    ASSERT_TRUE(peer.waitForDisconnect(1, 5s));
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
    const auto auth = peer.waitForFrame(1002, 5s);
    ASSERT_TRUE(auth);
    EXPECT_EQ(auth->header.id, 4711);
    EXPECT_EQ(web.requests().size(), 2u);
    EXPECT_EQ(framesOf(1002).size(), 1u);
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
    ASSERT_TRUE(peer.waitForFrame(1002, 5s));
    EXPECT_TRUE(MessageReceivedQueue::intance()->isRunning());
    EXPECT_TRUE(FileDownloadQueue::intance()->isRunning());
    EXPECT_TRUE(FileUploadQueue::intance()->isRunning());
    EXPECT_TRUE(MessageSendQueue::instance()->isRunning());
}

} // namespace
