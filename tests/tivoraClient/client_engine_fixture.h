#pragma once

// The client's services against the real engine: the web API, pipeline and object-storage peers on loopback,
// the engine initialised with their addresses, "u1" logged in through the scripted login road, the engine's
// loading finished (status 5) and the infrastructure's current account set. Engine state is process-wide: the
// tests of one process share the engine's peers' ports and data folder (EngineDeployment); ctest runs each test in
// a process of its own.

#include "bimsdk/bimcallback.h"
#include "bimsdk/bimmanager.h"
#include "contactservice/contactservice.h"
#include "conversationservice/conversationservice.h"
#include "engine_peers_support.h"
#include "model/conversationmodel.h"
#include "models/conversationlistmodel.h"
#include "objectstoragepeer.h"
#include "pipelineanswers.h"
#include "pipelinepeer.h"
#include "pushbodies.h"
#include "qt_test_env.h"
#include "tivorainfrastructure.h"
#include "webapipeer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSortFilterProxyModel>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

namespace tivora::test {

class ClientEngineFixture : public testing::Test
{
protected:
    static constexpr int kWaitMs = 20000;

    void SetUp() override
    {
        // The service registers its engine callbacks before the engine starts, as the program does.
        ConversationService::instance();
        Brevanto::IM::BIMSetAfterLoginLoadStatusCallback(&onLoadStatus, nullptr);
        // The connect statuses stay with the account service, which takes them in the program; the pipe login is
        // seen on the pipeline peer.
        AccountSerivce::instance();
        Brevanto::IM::BIMSetNetworkStatusListenerCallback(&onNetworkStatus, nullptr);
        s_loadStatus = -1;
        s_pipeLost = false;

        ASSERT_TRUE(startLoginPeers(web, pipe));
        ASSERT_TRUE(EngineDeployment::instance().start(storage));
        tivora::peers::answerHeartbeats(pipe, 1700000000);
        beforeLogin();

        const QJsonObject storageConfig{{"sdk_config_oss_endpoint", QString::fromStdString(storage.baseUrl())},
                                        {"sdk_config_oss_bucket", QStringLiteral("tivora")}};
        ASSERT_EQ(initEngineAgainst(engine, web, storageConfig), 0);

        Account account;
        account.userId = QStringLiteral("u1");
        account.userName = ownName();
        account.userPhoto = QStringLiteral("me.png");
        TivoraInfrastructure::instance()->setCurrentAccount(account);

        engine.login("u1", "s1", Brevanto::IM::BIMCommCallback());
        ASSERT_TRUE(waitUntil([] { return s_loadStatus.load() == 5; }, kWaitMs)) << "the engine's loading ended";
        // The engine sends its first heartbeat once the pipe login is accepted, and its clock follows the server's
        // from the first pong on (the peer answers the heartbeat at once): a message sent before it would carry no
        // time.
        ASSERT_TRUE(waitUntil([&] { return !written(0xFFFF).empty(); }, kWaitMs)) << "the pipe login's first heartbeat";
        ASSERT_TRUE(
            waitUntil([&] { return engine.getLoginStatus() == Brevanto::IM::kBIMLoginStatusConnected; }, kWaitMs))
            << "the pipe login";
    }

    void TearDown() override
    {
        logoutAndStopPeers(engine, web, pipe);
        engine.uninit();
        storage.stop();
        // The engine's load reports go back to the contact service, which takes them in the program, so that a
        // later test of the process sees its logins' loads end as the program does.
        ContactService::instance();
        Brevanto::IM::BIMSetAfterLoginLoadStatusCallback(&toContactService, nullptr);
    }

    // Scripts the peers further once they run, before the engine starts and logs in.
    virtual void beforeLogin() {}
    virtual QString ownName() const { return QStringLiteral("Me"); }
    // The engine's data folder.
    static QString engineDataDir() { return EngineDeployment::instance().engineFolder(); }
    // Puts the account's folders into the engine's data folder, as in the program: media the engine writes are
    // found through the account's folders. Before SetUp.
    static void shareDataFolder()
    {
        TivoraInfrastructure::setCacheDataPath(EngineDeployment::instance().cacheFolder());
    }

    void push(std::uint16_t command, const std::string &body) { ASSERT_TRUE(pipe.sendFrame(command, body)); }

    // Whether the engine has reported its pipeline connection lost since the test began.
    static bool enginePipelineLost() { return s_pipeLost.load(); }

    // A text message from `from` to u1, pushed; returns once the engine's conversation event for it reached the
    // service (the queued count may still be on its way to the GUI thread).
    void pushMessage(const std::string &msgId, const std::string &from, std::int64_t msgTime)
    {
        tivora::peers::PushedMessage message;
        message.msgId = msgId;
        message.fromId = from;
        message.toId = "u1";
        message.msgTime = msgTime;
        message.sequence = ++m_sequence;
        QSignalSpy counts(service(), &ConversationService::signalSetUnreadMsgCount);
        push(1103, tivora::peers::newMessagePush(message));
        ASSERT_TRUE(waitUntil([&] { return counts.count() > 0; })) << msgId;
        QCoreApplication::processEvents();
    }

    // The listed row of a conversation, or null.
    static const ConversationItem *rowOf(const QString &conversationId)
    {
        for (const ConversationItem &row :
             ConversationService::instance()->conversationListModel()->getConversationList())
            if (row.conversationId == conversationId)
                return &row;
        return nullptr;
    }

    // A row of the conversation list, keyed "mode_u1_itemId", with its own conversation model.
    void addRow(int chatMode, const QString &itemId, const QString &itemName, const QString &trueName = {})
    {
        ConversationItem item;
        item.chatMode = chatMode;
        item.itemId = itemId;
        item.conversationId = QStringLiteral("%1_u1_%2").arg(chatMode).arg(itemId);
        item.itemName = itemName;
        item.itemTrueName = trueName;
        auto *model = new ConversationModel(service());
        model->setConversationId(item.conversationId);
        item.conversationModel = model;
        service()->conversationListModel()->prepend(item);
    }

    // The group model of a group conversation, as the group's info reply creates it.
    void addGroupModel(const QString &groupId, const QString &name, const QString &remark)
    {
        QJsonObject group;
        group.insert(QStringLiteral("groupId"), groupId);
        group.insert(QStringLiteral("groupName"), name);
        group.insert(QStringLiteral("groupRemark"), remark);
        service()->slot_createGroupInfo(QStringLiteral("1_u1_") + groupId, group);
    }

    static QStringList proxyOrder(QSortFilterProxyModel *proxy)
    {
        QStringList ids;
        for (int i = 0; i < proxy->rowCount(); ++i)
            ids << proxy->index(i, 0).data(ConversationListModel::ConversationIdRole).toString();
        return ids;
    }

    // Frames of one command the engine wrote, bodies parsed.
    std::vector<QJsonObject> written(std::uint16_t command) const { return writtenBodies(pipe, command); }

    ConversationService *service() const { return ConversationService::instance(); }

    HomeSandbox home;
    TempDir dataDir;
    tivora::peers::WebApiPeer web;
    tivora::peers::PipelinePeer pipe;
    tivora::peers::ObjectStoragePeer storage;
    Brevanto::IM::BIMManager engine;

private:
    std::int64_t m_sequence = 0;

    static void onLoadStatus(Brevanto::IM::BIMLoadingStatus status, int code, const char *text, const void *userData)
    {
        Q_UNUSED(code)
        Q_UNUSED(text)
        Q_UNUSED(userData)
        s_loadStatus = static_cast<int>(status);
    }

    static void toContactService(Brevanto::IM::BIMLoadingStatus status, int code, const char *text,
                                 const void *userData)
    {
        Q_UNUSED(userData)
        ContactService::instance()->handleLoadStatus(static_cast<int>(status), code, QString::fromUtf8(text));
    }

    // Set once the engine has seen its pipeline connection end (it reports the loss, then reconnects).
    static void onNetworkStatus(Brevanto::IM::BIMNetworkStatus status, int code, const char *text, const void *userData)
    {
        Q_UNUSED(code)
        Q_UNUSED(text)
        Q_UNUSED(userData)
        if (status == Brevanto::IM::kBIMNetworkDisconnected)
            s_pipeLost = true;
    }

    static inline std::atomic<int> s_loadStatus{-1};
    static inline std::atomic<bool> s_pipeLost{false};
};

} // namespace tivora::test
