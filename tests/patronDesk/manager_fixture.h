#pragma once

// The customer-service manager against the customer-service peer on 127.0.0.1: the deployment file names the
// peer as the customer-service base address, the sample agent is the current account, the desk's web wait is
// shortened, and every debug line is captured so that tests can look for secrets in it.

#include "customermannager/customermannager.h"
#include "customermannager/desktimings.h"
#include "customerservicescript.h"
#include "tempdir.h"
#include "tivorainfrastructure.h"
#include "webapipeer.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>

namespace desktest {

inline QStringList &capturedLog()
{
    static QStringList lines;
    return lines;
}

inline QMutex &logMutex()
{
    static QMutex mutex;
    return mutex;
}

inline void captureMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    QMutexLocker locker(&logMutex());
    capturedLog().append(text);
}

inline QString logText()
{
    QMutexLocker locker(&logMutex());
    return capturedLog().join('\n');
}

// The production wait, which the fixture shortens.
inline const int kProductionWebWaitMs = DeskTimings().webWaitMs;

class ManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.start());
        tivora::peers::scriptCustomerService(peer);
        TivoraInfrastructure::setCacheDataPath(QString::fromStdString(m_dir.str()));
        useCustomerServiceUrl(QByteArray::fromStdString(peer.baseUrl()));
        useAgent(QString::fromStdString(tivora::peers::sampleAgent().token), "1234");
        DeskTimings timings;
        timings.webWaitMs = 3000;
        DeskTimings::set(timings);
        {
            QMutexLocker locker(&logMutex());
            capturedLog().clear();
        }
        m_previousHandler = qInstallMessageHandler(captureMessage);
        manager = CustomerMannager::instance();
    }

    void TearDown() override
    {
        qInstallMessageHandler(m_previousHandler);
        // Kept-alive connections would hold the peer's stop until they time out.
        if (auto *network = manager ? manager->findChild<QNetworkAccessManager *>() : nullptr)
            network->clearConnectionCache();
        QCoreApplication::processEvents();
        peer.stop();
    }

    // extraLines: further lines of the deployment's [Server] group, each ended by a line break.
    void useCustomerServiceUrl(const QByteArray &url, const QByteArray &extraLines = {})
    {
        const QString ini = QString::fromStdString((m_dir / "server.ini").string());
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Server]\ncustomerServiceUrl=" + url + "\n" + extraLines);
        file.close();
        qputenv("TIVORA_SERVER_CONFIG", ini.toUtf8());
        TivoraInfrastructure::instance()->initGlobalConfig();
    }

    static void useAgent(const QString &token, const QString &userId)
    {
        Account account;
        account.token = token;
        account.userId = userId;
        account.userName = QString::fromStdString(tivora::peers::sampleAgent().accountName);
        TivoraInfrastructure::instance()->setCurrentAccount(account);
    }

    static void shortenWebWait(int ms)
    {
        DeskTimings timings;
        timings.webWaitMs = ms;
        DeskTimings::set(timings);
    }

    // The requests of the peer, waiting until count have arrived. The wait serves this thread's events: a
    // request the manager sends once an earlier one has ended starts from them.
    std::vector<tivora::peers::HttpRequestRecord> requests(std::size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool arrived = false;
        while (!(arrived = peer.waitForRequests(count, std::chrono::milliseconds(20))) &&
               std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents();
        EXPECT_TRUE(arrived);
        return peer.requests();
    }

    static QJsonObject object(const QList<QVariant> &signalArguments) { return signalArguments.at(0).toJsonObject(); }

    tivora::peers::WebApiPeer peer;
    CustomerMannager *manager = nullptr;

private:
    tivora::test::TempDir m_dir;
    QtMessageHandler m_previousHandler = nullptr;
};

} // namespace desktest
