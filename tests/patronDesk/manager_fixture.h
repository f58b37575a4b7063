#pragma once

// The customer-service manager against the customer-service peer on 127.0.0.1: the deployment file names the
// peer as the customer-service base address, the sample agent is the current account, the desk's web wait is
// shortened, and every debug line is captured so that tests can look for secrets in it.

#include "customermannager/customermannager.h"
#include "customermannager/desktimings.h"
#include "customerservicescript.h"
#include "qt_test_env.h"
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

    void useCustomerServiceUrl(const QByteArray &url)
    {
        const QString ini = QString::fromStdString((m_dir / "server.ini").string());
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Server]\ncustomerServiceUrl=" + url + "\n");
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

    // The requests of the peer, waiting until count have arrived. The event loop turns meanwhile: the desk sends a
    // session status from it once the one before has ended.
    std::vector<tivora::peers::HttpRequestRecord> requests(std::size_t count)
    {
        EXPECT_TRUE(tivora::test::waitUntil([&] { return peer.requestCount() >= count; }, 10000));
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
