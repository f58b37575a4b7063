#pragma once

// patronDesk logged in for real: the client's login fixture (web API and pipeline peers, the engine, the services
// made as the program makes them) plus the customer-service peer, named by the deployment file, with the desk's
// web wait shortened and every log line captured.

#include "client_login_fixture.h"

#include "accountserivce/accountserivce.h"
#include "cache/tivoraappdatabase.h"
#include "customermannager/desktimings.h"
#include "customerservicescript.h"
#include "loginroadscript.h"
#include "manager_fixture.h"
#include "tvdatabase.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace desktest {

// The log is captured as the manager's tests capture it.
inline QString capturedText()
{
    return logText();
}

class DeskLoginFixture : public tivora::test::ClientLoginFixture
{
protected:
    void SetUp() override
    {
        // No secret store unless the test runs on a private session bus (with a keyring of its own, or with a
        // stand-in that never answers).
        if (qEnvironmentVariableIsEmpty("TIVORA_TEST_KEYRING") &&
            qEnvironmentVariableIsEmpty("TIVORA_TEST_SILENT_SECRETS"))
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tivora-test-bus");
        ClientLoginFixture::SetUp();
        // No test here waits for the engine's login time-out: a loaded machine may take longer than the client's.
        LoginTimings::instance()->loginTimeoutMs = 15000;
        // The engine login of the sample agent (its user id and the signature of its customer-service login).
        const int pipelinePort = pipe.port();
        web.setResponder("/v3/user/login", [pipelinePort](const tivora::peers::HttpRequestRecord &) {
            return tivora::peers::loginAnswer("127.0.0.1", pipelinePort);
        });
        ASSERT_TRUE(customerService.start());
        tivora::peers::scriptCustomerService(customerService);
        const QString config = sandbox.home + QStringLiteral("/server.ini");
        ASSERT_TRUE(tivora::test::writeFile(config, QStringLiteral("[Server]\napiHost=127.0.0.1:%1\nappSecret=%2\n"
                                                                   "customerServiceUrl=%3\n")
                                                        .arg(web.port())
                                                        .arg(QString::fromLatin1(kAppSecret))
                                                        .arg(QString::fromStdString(customerService.baseUrl()))
                                                        .toUtf8()));
        TivoraInfrastructure::instance()->initGlobalConfig();
        DeskTimings timings;
        timings.webWaitMs = 3000;
        DeskTimings::set(timings);
        {
            QMutexLocker locker(&logMutex());
            capturedLog().clear();
        }
        m_previousHandler = qInstallMessageHandler(captureMessage);
    }

    void TearDown() override
    {
        qInstallMessageHandler(m_previousHandler);
        customerService.stop();
        ClientLoginFixture::TearDown();
    }

    // The agent login through the desk's form; true once the engine accepted it.
    bool agentLogin(const QString &name, const QString &password, bool remember)
    {
        QSignalSpy succeeded(AccountSerivce::instance(), &AccountSerivce::loginImServerSuccessed);
        QSignalSpy failed(AccountSerivce::instance(), &AccountSerivce::loginImServerFailed);
        AccountSerivce::instance()->pcLogin(name, password, remember);
        const bool ended = tivora::test::waitUntil([&] { return succeeded.count() > 0 || failed.count() > 0; }, 20000);
        if (ended && succeeded.count() == 1)
            return true;
        ADD_FAILURE() << "the agent login did not succeed; log:\n" << capturedText().toStdString();
        return false;
    }

    static QString sampleName() { return QString::fromStdString(tivora::peers::sampleAgent().loginName); }
    static QString samplePassword() { return QString::fromStdString(tivora::peers::sampleAgent().password); }

    // Every LoginRecord row, column name to value.
    static QList<QVariantMap> loginRows()
    {
        QList<QVariantMap> rows;
        TVDatabaseHandle database(TivoraAppDatabase::instance()->newDatabase());
        if (!TivoraAppDatabase::openDatabase(database.get()))
            return rows;
        {
            QSqlQuery query(database->getHandle());
            if (query.exec(QStringLiteral("SELECT * FROM LoginRecord ORDER BY LastLoginTime DESC"))) {
                while (query.next()) {
                    QVariantMap row;
                    const QSqlRecord record = query.record();
                    for (int i = 0; i < record.count(); ++i)
                        row.insert(record.fieldName(i), query.value(i));
                    rows.append(row);
                }
            }
        }
        database->close();
        return rows;
    }

    tivora::peers::WebApiPeer customerService;

private:
    QtMessageHandler m_previousHandler = nullptr;
};

} // namespace desktest
