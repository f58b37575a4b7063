#pragma once

// A logged-in client for the contact suites: the web API and pipeline peers, the real engine initialised against
// them, the client's services created on the GUI thread, and the user "me" logged in until the engine reported
// the end of its load (status 5). A suite scripts the login synchronisation pages in scriptLogin() before the
// login. The engine is process-wide: each test runs in a process of its own.

#include "clienttest_support.h"
#include "engine_peers_support.h"

#include "contactservice/contactservice.h"
#include "conversationservice/conversationservice.h"
#include "groupservice/groupservice.h"
#include "shell/appbackstageevents.h"

#include "bimsdk/bimmanager.h"
#include "tivorainfrastructure.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <string>

namespace contacttest {

using tivora::peers::WebAnswer;

inline const char kOwnId[] = "me";

// One entry of a friend or black-list synchronisation page. The users have no photo unless one is given: the
// suites' peers keep no photos, and a photo the file server lacks would only be a broken picture on the pages.
inline Json::Value syncEntry(const std::string &userId, const std::string &userName, const std::string &remark,
                             const char *listKey = "friendType", const std::string &userPhoto = std::string())
{
    Json::Value entry(Json::objectValue);
    entry["userId"] = userId;
    entry[listKey] = 1;
    entry["remark"] = remark;
    entry["userProfile"]["userId"] = userId;
    entry["userProfile"]["userName"] = userName;
    entry["userProfile"]["userPhoto"] = userPhoto;
    entry["userProfile"]["userSex"] = "1";
    return entry;
}

// The one and last page of a synchronisation path.
inline WebAnswer syncPage(const Json::Value &entries)
{
    WebAnswer answer = tivora::peers::lastEmptyPage();
    answer.data["dataList"] = entries;
    answer.data["maxSequence"] = 1;
    return answer;
}

inline Json::Value jsonOf(const std::string &text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    Json::parseFromStream(builder, in, &value, &errors);
    return value;
}

class ContactEngineFixture : public ::testing::Test
{
protected:
    // Further lines of the deployment file's [Server] group.
    virtual QString serverIniLines() const { return QString(); }

    void SetUp() override
    {
        ASSERT_TRUE(tivora::test::startLoginPeers(web, pipe));
        web.setAnswer("/v3/account/getUserInfo", WebAnswer::envelope(0, "", Json::Value(Json::arrayValue)));
        scriptLogin();

        const QString host = QStringLiteral("127.0.0.1:%1").arg(web.port());
        const QString serverIni = sandbox.home + QStringLiteral("/server.ini");
        QFile ini(serverIni);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Server]\napiHost=%1\n").arg(host).toUtf8() + serverIniLines().toUtf8());
        ini.close();
        qputenv("TIVORA_SERVER_CONFIG", serverIni.toUtf8());
        TivoraInfrastructure::instance()->initGlobalConfig();
        TivoraInfrastructure::setCacheDataPath(sandbox.home + QStringLiteral("/cache"));
        Account account;
        account.userId = QString::fromLatin1(kOwnId);
        TivoraInfrastructure::instance()->setCurrentAccount(account);

        // The services exist before the engine, as at program start: the contact service registers its event
        // handlers in its constructor.
        ConversationService::instance();
        GroupService::instance();
        service = ContactService::instance();
        // The first group list of a login ends the data load and reloads the applications and the black list;
        // the contact suites load those themselves, so for them the first load counts as over.
        AppBackstageEvents::instance()->isDataInitPending = keepsFirstLoad();

        ASSERT_EQ(tivora::test::initEngineAgainst(manager, web, engineConfig()), 0);

        QSignalSpy loaded(AppBackstageEvents::instance(), &AppBackstageEvents::dataInitProgressBarValue);
        manager.login(kOwnId, "sig", Brevanto::IM::BIMCommCallback());
        // The earlier statuses reach the same signal later, queued through the progress bar's slot.
        ASSERT_TRUE(tivora::test::waitUntil(
            [&] {
                return std::any_of(loaded.begin(), loaded.end(),
                                   [](const QList<QVariant> &args) { return args.at(0).toInt() == 90; });
            },
            20000))
            << "the engine never reported the end of its load";
    }

    void TearDown() override { tivora::test::logoutAndStopPeers(manager, web, pipe); }

    // Scripts the web API before the login; by default every synchronisation page is empty.
    virtual void scriptLogin() {}
    // Whether the first group list of the login ends the data load (and reloads applications and black list).
    virtual bool keepsFirstLoad() const { return false; }
    // Further members of the engine's configuration (peers a suite starts in scriptLogin()).
    virtual QJsonObject engineConfig() const { return QJsonObject(); }

    // The number of requests the web API peer received on path.
    std::size_t requestsOf(const std::string &path) const { return tivora::test::requestsTo(web, path); }

    tivora::test::HomeSandbox sandbox;
    tivora::peers::WebApiPeer web;
    tivora::peers::PipelinePeer pipe;
    Brevanto::IM::BIMManager manager;
    ContactService *service = nullptr;
};

} // namespace contacttest
