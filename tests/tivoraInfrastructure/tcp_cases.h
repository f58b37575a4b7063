/*
 * Checks the TCP calls and signals of a network class against a real QTcpServer on the loopback
 * address. The fixture listens on a free port; connectToServer() links the object under test to it
 * and hands back the peer socket, after which a case drives one end and watches the other. The
 * server side lives on the test's own thread, so its sockets make progress while a wait runs the
 * event loop. Signals are watched by spies that must exist before the call that may emit them.
 */
#pragma once

// TCP cases shared by every copy of the network class. The including test instantiates
// TcpFacadeTest with the class under test.

#include "signedhttppeer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <thread>

#include <gtest/gtest.h>

namespace tivora::test {

template<class Network> class TcpFacadeTest : public ::testing::Test
{
protected:
    // Port 0 lets the system choose a free port, so runs side by side do not collide. A failed
    // listen here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost, 0)); }

    // Connects the network object and returns the server's side of the connection.
    QTcpSocket *connectToServer()
    {
        // The spy comes before the connect call, so the signal cannot slip by unrecorded.
        QSignalSpy connected(&m_network, SIGNAL(tcp_connected()));
        m_network.tcp_connect(QStringLiteral("127.0.0.1"), m_server.serverPort());
        // The client can see the connection as made before the server object has taken it in. The
        // pending check comes first because the wait above may already have accepted it, and
        // waitForNewConnection() would then wait for another one.
        if (!connected.wait(3000) || !(m_server.hasPendingConnections() || m_server.waitForNewConnection(3000)))
            return nullptr;
        // The socket is a child of the server and is deleted with it, so a case must not delete
        // it.
        return m_server.nextPendingConnection();
    }

    // Declared before the network object and so destroyed after it: the server and its peer
    // sockets outlive the client.
    QTcpServer m_server;
    Network m_network;
};

TYPED_TEST_SUITE_P(TcpFacadeTest);

TYPED_TEST_P(TcpFacadeTest, EmptyHostOrZeroPortDoesNothing)
{
    // Each row spoils one argument and keeps the other usable, so a connection attempt can be
    // blamed on the bad one. Members are reached through this-> because the base class depends on
    // the type parameter.
    const struct
    {
        QString host;
        quint16 port;
    } cases[] = {{QString(), this->m_server.serverPort()}, {QStringLiteral("127.0.0.1"), 0}};
    for (const auto &c : cases) {
        QSignalSpy connected(&this->m_network, SIGNAL(tcp_connected()));
        QSignalSpy errors(&this->m_network, SIGNAL(tcp_error(QString)));
        this->m_network.tcp_connect(c.host, c.port);
        // There is no signal to wait for, so the event loop runs for a fixed time in which a wrong
        // one would show up.
        QTest::qWait(200);
        EXPECT_EQ(connected.count(), 0);
        EXPECT_EQ(errors.count(), 0);
        EXPECT_FALSE(this->m_server.hasPendingConnections());
    }
}

TYPED_TEST_P(TcpFacadeTest, RequestBeforeConnectingReturnsFalse)
{
    EXPECT_FALSE(this->m_network.tcp_request("hello"));
}

TYPED_TEST_P(TcpFacadeTest, RefusedConnectionIsReportedThroughSignals)
{
    QSignalSpy connected(&this->m_network, SIGNAL(tcp_connected()));
    QSignalSpy disconnected(&this->m_network, SIGNAL(tcp_disconnected()));
    QSignalSpy errors(&this->m_network, SIGNAL(tcp_error(QString)));
    this->m_network.tcp_connect(QStringLiteral("127.0.0.1"), closedPort());
    ASSERT_TRUE(errors.wait(3000));
    EXPECT_EQ(errors.at(0).at(0).toString(), QStringLiteral("Connection refused"));
    // Gives a late signal time to arrive: a connection that was never made must not be reported as
    // lost.
    QTest::qWait(50);
    EXPECT_EQ(connected.count(), 0);
    EXPECT_EQ(disconnected.count(), 0);
}

TYPED_TEST_P(TcpFacadeTest, ChunksArriveAsTheyComeSplitOrMerged)
{
    QTcpSocket *peer = this->connectToServer();
    ASSERT_NE(peer, nullptr);
    QSignalSpy responses(&this->m_network, SIGNAL(tcp_response(QByteArray)));

    // Split: the second part is written only after the first has been delivered.
    peer->write("0123456789");
    // Hands the bytes to the system now instead of on the next turn of the event loop.
    peer->flush();
    ASSERT_TRUE(responses.wait(3000));
    peer->write("abcde");
    peer->flush();
    ASSERT_TRUE(responses.wait(3000));
    // TCP keeps no message boundaries; two signals are certain here because the second part was
    // not written until the first had come up.
    ASSERT_EQ(responses.count(), 2);
    EXPECT_EQ(responses.at(0).at(0).toByteArray(), QByteArray("0123456789"));
    EXPECT_EQ(responses.at(1).at(0).toByteArray(), QByteArray("abcde"));

    // Merged: two writes before the client gets to read come up together.
    responses.clear();
    peer->write("0123456789");
    peer->write("abcde");
    peer->flush();
    // Pushes out what is left without running the event loop. The result is not checked, since it
    // is false when flush() has already written everything.
    peer->waitForBytesWritten(1000);
    ASSERT_TRUE(responses.wait(3000));
    QByteArray all;
    for (const auto &args : responses)
        all += args.at(0).toByteArray();
    // The parts are 10 and 5 bytes, 15 together. If they come up separately, the text is rebuilt
    // from all recorded signals, which is why it is cleared first.
    while (all.size() < 15 && responses.wait(1000)) {
        all.clear();
        for (const auto &args : responses)
            all += args.at(0).toByteArray();
    }
    EXPECT_EQ(all, QByteArray("0123456789abcde"));
    EXPECT_LE(responses.count(), 2);
}

TYPED_TEST_P(TcpFacadeTest, RequestsReachThePeerAlsoFromAnotherThread)
{
    QTcpSocket *peer = this->connectToServer();
    ASSERT_NE(peer, nullptr);
    EXPECT_TRUE(this->m_network.tcp_request("direct;"));
    // The emitting thread is not the one the network object lives on, so the request is queued.
    // After the join it is already posted, and the loop below can deliver it.
    std::thread other([this] { emit this->m_network.signal_tcp_request("queued;"); });
    other.join();
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    // Each text is 7 bytes, so 14 means both have arrived. After three seconds the loop gives up
    // and the comparison below reports what is missing.
    while (received.size() < 14 && clock.elapsed() < 3000) {
        QTest::qWait(20); // runs the queued request on this thread
        received += peer->readAll();
    }
    EXPECT_EQ(received, QByteArray("direct;queued;"));
}

TYPED_TEST_P(TcpFacadeTest, DisconnectClosesGracefully)
{
    QTcpSocket *peer = this->connectToServer();
    ASSERT_NE(peer, nullptr);
    QSignalSpy disconnected(&this->m_network, SIGNAL(tcp_disconnected()));
    QSignalSpy peerClosed(peer, &QTcpSocket::disconnected);
    emit this->m_network.signal_tcp_disconnect();
    // The signal may already have come during the emit. wait() looks for a further emission and
    // would then time out, so the count is checked first.
    ASSERT_TRUE(disconnected.count() == 1 || disconnected.wait(3000));
    EXPECT_TRUE(peerClosed.count() == 1 || peerClosed.wait(3000));
}

TYPED_TEST_P(TcpFacadeTest, DisconnectWhenNotConnectedEmitsNothing)
{
    QSignalSpy disconnected(&this->m_network, SIGNAL(tcp_disconnected()));
    QSignalSpy errors(&this->m_network, SIGNAL(tcp_error(QString)));
    emit this->m_network.signal_tcp_disconnect();
    QTest::qWait(100);
    EXPECT_EQ(disconnected.count(), 0);
    EXPECT_EQ(errors.count(), 0);
}

TYPED_TEST_P(TcpFacadeTest, NewConnectDropsTheEarlierConnection)
{
    QTcpSocket *first = this->connectToServer();
    ASSERT_NE(first, nullptr);
    QSignalSpy firstClosed(first, &QTcpSocket::disconnected);
    QSignalSpy disconnected(&this->m_network, SIGNAL(tcp_disconnected()));

    // A second server tells the new connection apart from the old one, which ends at the fixture's
    // server.
    QTcpServer second;
    ASSERT_TRUE(second.listen(QHostAddress::LocalHost, 0));
    QSignalSpy connected(&this->m_network, SIGNAL(tcp_connected()));
    this->m_network.tcp_connect(QStringLiteral("127.0.0.1"), second.serverPort());
    EXPECT_EQ(disconnected.count(), 1); // the abort is reported at once
    ASSERT_TRUE(connected.wait(3000));
    // The old peer learns of the abort through the event loop, perhaps already during the wait
    // above.
    EXPECT_TRUE(firstClosed.count() == 1 || firstClosed.wait(3000));
    EXPECT_TRUE(second.hasPendingConnections() || second.waitForNewConnection(1000));
}

// Each case defined with TYPED_TEST_P must be named here; googletest reports one that is left out.
REGISTER_TYPED_TEST_SUITE_P(TcpFacadeTest, EmptyHostOrZeroPortDoesNothing, RequestBeforeConnectingReturnsFalse,
                            RefusedConnectionIsReportedThroughSignals, ChunksArriveAsTheyComeSplitOrMerged,
                            RequestsReachThePeerAlsoFromAnotherThread, DisconnectClosesGracefully,
                            DisconnectWhenNotConnectedEmitsNothing, NewConnectDropsTheEarlierConnection);

} // namespace tivora::test
