// The client's start: the cache folder, the engine's configuration and callbacks, and a main window that
// does not load. The engine and the log are process-wide: the engine's first init in a process is the one that
// configures it.
#include "clienttest_support.h"
#include "engine_peers_support.h"

#include "app/clientstartup.h"
#include "cache/tivoraappdatabase.h"
#include "conversationservice/conversationservice.h"
#include "conversationservice/inputboxhtml.h"
#include "shell/appbackstageevents.h"
#include "shell/appsystemtrayicon.h"

#include "accountevents.h"
#include "log/tivoralog.h"
#include "tivorainfrastructure.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using tivora::test::HomeSandbox;
using tivora::test::readAll;
using tivora::test::waitUntil;
using tivora::test::writeFile;

namespace {

class StartupTest : public ::testing::Test
{
protected:
    QString databaseFolder() const { return sandbox.documents() + QStringLiteral("/tivora"); }

    HomeSandbox sandbox;
};

TEST_F(StartupTest, FirstStartStoresTheDatabaseFolderAsCacheFolder)
{
    ASSERT_FALSE(TivoraAppDatabase::instance()->checkTables());
    EXPECT_EQ(ClientStartup::prepareCacheFolder(), databaseFolder());
    EXPECT_TRUE(TivoraAppDatabase::instance()->checkTables());
    EXPECT_EQ(TivoraAppDatabase::instance()->CacheDir(), databaseFolder());
    EXPECT_EQ(TivoraInfrastructure::getDataPath(), databaseFolder() + QStringLiteral("/v3"));

    // The engine is told exactly that folder, in one compact key.
    EXPECT_EQ(ClientStartup::engineConfiguration(TivoraInfrastructure::getDataPath(), QString()),
              "{\"sdk_config_file_dir\":\"" + databaseFolder().toStdString() + "/v3\"}");
}

TEST_F(StartupTest, StoredCacheFolderIsKept)
{
    ClientStartup::prepareCacheFolder();
    const QString chosen = sandbox.home + QStringLiteral("/elsewhere");
    ASSERT_TRUE(TivoraAppDatabase::instance()->setDbCacheDir(chosen));
    EXPECT_EQ(ClientStartup::prepareCacheFolder(), chosen);
    EXPECT_EQ(TivoraInfrastructure::getDataPath(), chosen + QStringLiteral("/v3"));
    EXPECT_EQ(TivoraAppDatabase::instance()->CacheDir(), chosen);
}

TEST_F(StartupTest, EmptyStoredCacheFolderIsReplacedByTheDatabaseFolder)
{
    ClientStartup::prepareCacheFolder();
    ASSERT_TRUE(TivoraAppDatabase::instance()->setDbCacheDir(QString()));
    EXPECT_EQ(ClientStartup::prepareCacheFolder(), databaseFolder());
    EXPECT_EQ(TivoraAppDatabase::instance()->CacheDir(), databaseFolder());
}

TEST_F(StartupTest, DeploymentFileAddsOnlyTheKeysItGives)
{
    const QString file = sandbox.home + QStringLiteral("/server.ini");
    ASSERT_TRUE(writeFile(file, "[Server]\napiHost=127.0.0.1:8080\nossBucket=media\ndbPassphrase=s3cret\n"
                                "ossKeyId=\nfileServerUrl=http://files.test\n"));
    EXPECT_EQ(ClientStartup::engineConfiguration(QStringLiteral("/data/v3"), file),
              "{\"sdk_config_db_passphrase\":\"s3cret\",\"sdk_config_file_dir\":\"/data/v3\","
              "\"sdk_config_oss_bucket\":\"media\",\"sdk_config_web_api_host\":\"127.0.0.1:8080\"}");

    ASSERT_TRUE(writeFile(file, "[Server]\napiHost=h\nossEndpoint=http://o\nossBucket=b\nossKeyId=k\n"
                                "ossKeySecret=ks\ndbPassphrase=p\nwebAnswerMaxBytes=4194304\n"));
    const QJsonObject all =
        QJsonDocument::fromJson(QByteArray::fromStdString(ClientStartup::engineConfiguration("/d", file))).object();
    EXPECT_EQ(all.keys(), (QStringList{"sdk_config_db_passphrase", "sdk_config_file_dir", "sdk_config_oss_bucket",
                                       "sdk_config_oss_endpoint", "sdk_config_oss_key_id", "sdk_config_oss_key_secret",
                                       "sdk_config_web_answer_max_bytes", "sdk_config_web_api_host"}));
    EXPECT_EQ(all.value("sdk_config_web_answer_max_bytes").toString(), QStringLiteral("4194304"));
    EXPECT_EQ(all.value("sdk_config_oss_key_secret").toString(), QStringLiteral("ks"));

    EXPECT_EQ(ClientStartup::engineConfiguration(QStringLiteral("/d"), sandbox.home + QStringLiteral("/none.ini")),
              "{\"sdk_config_file_dir\":\"/d\"}");
}

// The log of a signed-in user, read back from its files.
class StartupLogTest : public StartupTest
{
protected:
    void SetUp() override
    {
        ClientStartup::prepareCacheFolder();
        // Whoever an earlier test of the process logged for logs out first, so that the log moves to this test's
        // user, as at a logout and the next login.
        emit AccountEvents::instance()->logout();
        QCoreApplication::processEvents();
        Account account;
        account.userId = QStringLiteral("1001");
        TivoraInfrastructure::instance()->setCurrentAccount(account);
        TivoraLog::instance()->logStart();
        AppBackstageEvents::instance(); // made on the GUI thread before any engine thread reports
    }

    // Lines of the user's files of one kind ("debug_" or "error_") that contain the text.
    QList<QByteArray> linesWith(const QString &prefix, const QByteArray &text) const
    {
        QList<QByteArray> found;
        const QString folder = TivoraInfrastructure::getDataPath() + QStringLiteral("/1001/Log");
        for (const QString &name : QDir(folder).entryList({prefix + "*"}, QDir::Files)) {
            for (const QByteArray &line : readAll(folder + "/" + name).split('\n')) {
                if (line.contains(text))
                    found.append(line);
            }
        }
        return found;
    }

    // Waits until a marker logged last has been written, so everything before it is in the files.
    bool flushed(const QString &prefix, int level)
    {
        const QString marker = QStringLiteral("end-of-case-%1").arg(level);
        TivoraLog::instance()->log(__FILE__, "marker", __LINE__, level, "-", "-", "3.4.0", "marker", marker);
        return waitUntil([&] { return !linesWith(prefix, marker.toUtf8()).isEmpty(); });
    }
};

TEST_F(StartupLogTest, NetworkStatusSetsTheOnlineFlagOnTheGuiThread)
{
    struct Case
    {
        int status;
        bool before;
        bool after;
    };
    const Case cases[] = {{0, false, true}, {1, true, false}, {2, true, false},
                          {3, true, false}, {4, true, true},  {4, false, false}};
    AppBackstageEvents *events = AppBackstageEvents::instance();
    int index = 0;
    for (const Case &c : cases) {
        events->setIsOnline(c.before);
        const QByteArray text = "case-" + QByteArray::number(index++);
        tivora::test::onWorkerThread([&] {
            networkStatusListenerCallback(static_cast<Brevanto::IM::BIMNetworkStatus>(c.status), 1001, text.constData(),
                                          nullptr);
        });
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(events->isOnline(), c.after) << "status " << c.status;
    }
    ASSERT_TRUE(flushed(QStringLiteral("debug_"), TivoraLog::Debug));
    for (int i = 0; i < index; ++i) {
        const QList<QByteArray> lines = linesWith(QStringLiteral("debug_"), ",error:case-" + QByteArray::number(i));
        ASSERT_EQ(lines.size(), 1) << "case " << i;
        EXPECT_TRUE(lines.first().contains("title:apId_1001log:app NetworkStatusListenerCallback networkStatus:"))
            << lines.first().constData();
    }
}

TEST_F(StartupLogTest, EngineLinesAreLoggedOnceAtTheirOwnLevel)
{
    using namespace Brevanto::IM;
    struct Case
    {
        BIMLogLevel level;
        const char *file; // the log that takes the line
        const char *type; // the line's "type"
    };
    // Warnings and errors to the error log, the rest to the debug log.
    const Case cases[] = {{kBIMLogDebug, "debug_", "debug"},
                          {kBIMLogInfo, "debug_", "info"},
                          {kBIMLogWarn, "error_", "error"},
                          {kBIMLogError, "error_", "error"},
                          {kBIMLogAll, "debug_", "debug"}};
    auto textOf = [](BIMLogLevel level) { return "engine line of level " + QByteArray::number(level) + " 中文"; };
    for (const Case &c : cases) {
        const QByteArray text = textOf(c.level);
        tivora::test::onWorkerThread([&] { logCallback(c.level, text.constData(), nullptr); });
    }
    ASSERT_TRUE(flushed(QStringLiteral("error_"), TivoraLog::Error));
    ASSERT_TRUE(flushed(QStringLiteral("debug_"), TivoraLog::Debug));
    for (const Case &c : cases) {
        const QByteArray text = textOf(c.level);
        const QString other =
            QLatin1String(c.file) == QLatin1String("error_") ? QStringLiteral("debug_") : QStringLiteral("error_");
        const QList<QByteArray> lines = linesWith(QLatin1String(c.file), text);
        ASSERT_EQ(lines.size(), 1) << "level " << c.level;
        EXPECT_TRUE(lines.first().contains("\"type\": \"" + QByteArray(c.type) + "\"")) << lines.first().constData();
        EXPECT_TRUE(lines.first().contains("title:apid_1000log:" + text)) << lines.first().constData();
        EXPECT_TRUE(linesWith(other, text).isEmpty()) << "level " << c.level;
    }
}

// What the input box's walk leaves out and a send it refuses are written to the log, at the debug level under the
// sending title; the sent HTML, by its length, under its own title.
TEST_F(StartupLogTest, TheInputBoxsLeftOutPartsAndRefusedSendsReachTheLog)
{
    QString error;
    InputBoxHtml::walk(QStringLiteral("<html><body><div>a</div><p>b<!--note--><img src=\"image://unknown/x\"/></p>"
                                      "</body></html>"),
                       &error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(ConversationService::instance()->sendHtmlMessage(QString(), QStringLiteral("u2"), 0, 0,
                                                                  QStringLiteral("<p>left alone</p>"), {}));
    // HTML that is no document is refused, by its length; characters XML does not take are named by their codes.
    EXPECT_FALSE(ConversationService::instance()->sendHtmlMessage(QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0, 0,
                                                                  QStringLiteral("<html><body><p>unclosed words"), {}));
    InputBoxHtml::walk(QStringLiteral("<html><body><p>odd") + QChar(0xFFFE) + QStringLiteral("words") + QChar(0xFFFF) +
                           QStringLiteral("</p></body></html>"),
                       &error);
    EXPECT_TRUE(error.isEmpty());
    ASSERT_TRUE(flushed(QStringLiteral("debug_"), TivoraLog::Debug));
    const QList<QByteArray> refused = linesWith(QStringLiteral("debug_"), "sendHtmlMessage input error1: ");
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused.first().contains("of 29 characters")) << refused.first().constData();
    EXPECT_TRUE(linesWith(QStringLiteral("debug_"), "unclosed words").isEmpty());
    EXPECT_EQ(linesWith(QStringLiteral("debug_"), "2 characters that cannot be sent are sent as U+FFFD: U+FFFE U+FFFF")
                  .size(),
              1);
    EXPECT_TRUE(linesWith(QStringLiteral("debug_"), "odd").isEmpty());
    const struct
    {
        QByteArray text;
        QByteArray title;
    } cases[] = {
        {"imgElement error src: <path of 17 chars>", "title:apid_1003log:"},
        {"domNode error domNode.nodeName(): #comment", "title:apid_1003log:"},
        {"rootNode error rootNode.nodeName():: div", "title:apid_1003log:"},
        {"sendHtmlMessage input error:itemKey:,toUserId:u2,chatMode:0,htmlMsg:<text of 17 chars>",
         "title:apid_1003log:"},
        {"<text of 17 chars>", "title:apid_1003:htmlMsg:log:"},
    };
    // The input's HTML and the picture's source are described by their lengths, never written.
    EXPECT_TRUE(linesWith(QStringLiteral("debug_"), "left alone").isEmpty());
    EXPECT_TRUE(linesWith(QStringLiteral("debug_"), "image://unknown").isEmpty());
    for (const auto &c : cases) {
        const QList<QByteArray> lines = linesWith(QStringLiteral("debug_"), c.title + c.text);
        ASSERT_EQ(lines.size(), 1) << c.text.constData();
        EXPECT_TRUE(lines.first().contains("\"type\": \"debug\"")) << lines.first().constData();
        EXPECT_TRUE(linesWith(QStringLiteral("error_"), c.text).isEmpty()) << c.text.constData();
    }
}

TEST_F(StartupLogTest, EngineStartsWithItsCallbacksInPlaceAndNoSecretInTheLog)
{
    const QString deployment = sandbox.home + QStringLiteral("/server.ini");
    ASSERT_TRUE(writeFile(deployment, "[Server]\napiHost=127.0.0.1:9\nossKeySecret=TopSecretKey\n"
                                      "dbPassphrase=TopSecretPass\n"));
    qputenv("TIVORA_SERVER_CONFIG", deployment.toUtf8());
    auto capture = std::make_unique<tivora::test::MessageCapture>();
    const int result = ClientStartup::startEngine();
    const QStringList messages = capture->lines();
    capture.reset();
    EXPECT_EQ(result, 0);

    // The engine's own lines written during init reached the client's log, so its sink was set before.
    ASSERT_TRUE(flushed(QStringLiteral("error_"), TivoraLog::Error));
    ASSERT_TRUE(flushed(QStringLiteral("debug_"), TivoraLog::Debug));
    // (A debug line of the engine: the debug log.)
    const QList<QByteArray> lines = linesWith(QStringLiteral("debug_"), "BIMManager:: init:webApiUrl:");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains("title:apid_1000log:")) << lines.first().constData();
    EXPECT_TRUE(lines.first().contains("127.0.0.1:9")) << lines.first().constData();

    for (const QByteArray &secret : {QByteArray("TopSecretKey"), QByteArray("TopSecretPass")}) {
        EXPECT_TRUE(linesWith(QStringLiteral("error_"), secret).isEmpty()) << secret.constData();
        EXPECT_TRUE(linesWith(QStringLiteral("debug_"), secret).isEmpty()) << secret.constData();
        for (const QString &message : messages)
            EXPECT_FALSE(message.contains(QString::fromLatin1(secret))) << message.toStdString();
    }
}

TEST_F(StartupTest, BrokenMainWindowEndsTheStartWithMinusOne)
{
    const QString broken = sandbox.home + QStringLiteral("/WinWindow.qml");
    ASSERT_TRUE(writeFile(broken, "import QtQuick 2.12\nimport QtQuick.Window 2.12\nWindow { visible: true\n"));
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    // The engine keeps the deployment of its first init for the process; the start's own init leaves it as it is.
    ASSERT_EQ(tivora::test::initEngineForTheProcess(), 0);

    EXPECT_EQ(ClientStartup::run(*app, QUrl::fromLocalFile(broken)), -1);
    for (QWindow *window : QGuiApplication::topLevelWindows())
        EXPECT_FALSE(window->isVisible()) << window->objectName().toStdString();
    EXPECT_EQ(AppSystemTrayIcon::instance()->trayIcon(), nullptr);
}

} // namespace
