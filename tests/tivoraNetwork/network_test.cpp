/*
 * Runs the shared signed HTTP and TCP test suites against this library's facade, and adds one test
 * for a way its own TCP client behaves.
 */
#include "../tivoraInfrastructure/signedhttp_cases.h"
#include "../tivoraInfrastructure/tcp_cases.h"
#include "tivoraNetwork/tivoranetwork.h"

#include "tivoraNetwork/tcpclient.h"

namespace tivora::test {

INSTANTIATE_TYPED_TEST_SUITE_P(NetworkLibrary, SignedHttpTest, ::testing::Types<tivoraNetwork::TivoraNetwork>);
INSTANTIATE_TYPED_TEST_SUITE_P(NetworkLibrary, TcpFacadeTest, ::testing::Types<tivoraNetwork::TivoraNetwork>);

// This library's client refuses to write while it is not connected: the bytes are dropped, not
// queued for later.
TEST(NetworkLibraryTcpClient, SendWhileConnectingIsDroppedForGood)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    tivoraNetwork::TcpClient client;
    QSignalSpy connected(&client, SIGNAL(tcp_connected()));
    client.requestServer(QStringLiteral("127.0.0.1"), server.serverPort());
    // requestServer only starts the connection; its completion needs the event loop, which has not
    // run yet.
    EXPECT_FALSE(client.sendMessage("early"));
    ASSERT_TRUE(connected.wait(3000));
    ASSERT_TRUE(server.hasPendingConnections() || server.waitForNewConnection(3000));
    QTcpSocket *peer = server.nextPendingConnection();
    EXPECT_TRUE(client.sendMessage("late"));
    QByteArray received;
    // The bytes may arrive in pieces, so they are gathered for up to 50 rounds of 20 ms. Had
    // "early" been queued, it would come first and spoil the comparison.
    for (int i = 0; i < 50 && received.size() < 4; ++i) {
        QTest::qWait(20);
        received += peer->readAll();
    }
    EXPECT_EQ(received, QByteArray("late"));
}

} // namespace tivora::test
