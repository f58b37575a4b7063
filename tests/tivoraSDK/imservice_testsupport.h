#pragma once

// The ground of the suites that run the IM service: a sandbox with the log captured, the loopback IM server and
// the loopback id service, the deployment pointing at both, short timings, and the first connection.

#include "qt_test_env.h"
#include "sdk_db_fixture.h"
#include "wire_testsupport.h"

#include "impeer.h"
#include "sdktimings.h"
#include "tivoraimservice.h"
#include "webapipeer.h"

#include <QObject>

#include <gtest/gtest.h>

namespace tivora::test {

class ImServiceTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using namespace std::chrono_literals;
        auto &timings = tivoraSDK::sdkTimings();
        timings.reconnectDelay = 150ms;
        timings.threadStartSleep = 10ms;
        timings.queuePoll = 10ms;
        timings.msgIdWaitUnconnected = 2000ms;
        timings.msgIdWaitConnected = 2000ms;
        ASSERT_TRUE(peer.start());
        ASSERT_TRUE(web.start());
        web.serveMessageIds("/msgid", "/msgid/multi");
        useSdkServers(cacheFolder(), QStringLiteral("127.0.0.1"), peer.port(), QString::fromStdString(web.baseUrl()));
    }

    // User 1001 signed in with both user databases ready.
    void useDatabases()
    {
        signIn(QStringLiteral("1001"));
        ASSERT_TRUE(prepareUserDatabases());
    }

    // Starts the IM service and waits for its first connection.
    void connectService()
    {
        int started = 0;
        QObject::connect(TivoraIMService::intance(), &TivoraIMService::startConnectedResult, &context,
                         [&] { ++started; });
        TivoraIMService::intance()->startConnect();
        ASSERT_TRUE(waitUntil([&] { return started == 1; }));
        QObject::disconnect(TivoraIMService::intance(), &TivoraIMService::startConnectedResult, &context, nullptr);
    }

    QString cacheFolder() const { return QString::fromStdString(m_cache.path().string()); }

    HomeSandbox sandbox;
    TempDir m_cache;
    LogCapture log{cacheFolder()};
    tivora::peers::ImPeer peer;
    tivora::peers::WebApiPeer web;
    QObject context;
};

} // namespace tivora::test
