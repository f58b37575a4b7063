#pragma once

// The ground of the suites that run the message manager against the loopback IM server: user 1001 signed in
// with both user databases, the runtime cache on the test's thread, and the IM service stopped after each test
// so the next one connects afresh.

#include "imservice_testsupport.h"

#include "cache/dao/conversationdao.h"
#include "cache/tivoraruntimecache.h"
#include "client/client.h"
#include "client/tivoramessagemanager.h"
#include "impeer.h"
#include "log/tivoralog.h"
#include "tivoraimservice.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

#include <gtest/gtest.h>

namespace tivora::test {

class SdkImTest : public ImServiceTestBase
{
protected:
    void SetUp() override
    {
        ImServiceTestBase::SetUp();
        useDatabases();
        TivoraRuntimeCache::instance()->slot_logout();
        QCoreApplication::sendPostedEvents();
        // The log writer takes up this test's folder once the last test's user has signed out.
        TivoraLog::instance()->logStart();
    }

    void TearDown() override
    {
        TivoraIMService::intance()->stop();
        // Signs the log's user out, so the next test's records go to that test's folder.
        TivoraLog::instance()->slot_logout();
        settle(100);
    }

    void connect()
    {
        using namespace std::chrono_literals;
        connectService();
        ASSERT_TRUE(peer.waitForConnections(1, 5s));
    }

    std::vector<tivora::peers::ImFrame> framesOf(int apiId) const
    {
        std::vector<tivora::peers::ImFrame> found;
        for (const tivora::peers::ImFrame &f : peer.frames())
            if (!f.ping && f.header.apiId == apiId)
                found.push_back(f);
        return found;
    }

    static QJsonObject bodyOf(const tivora::peers::ImFrame &frame)
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(frame.body)).object();
    }

    static Tivora::IM::TivoraMessageManager &messages() { return Tivora::IM::Client::instance()->messageManager(); }

    // Stores a message with its conversation and has the cache show it (the conversation model made first).
    static ChatMsgEntity storeShown(const ChatMsgEntity &message, int chatMode, int peerId)
    {
        ConversationEntity conversation;
        conversation.setId(message.conversationId());
        conversation.setChatMode(chatMode);
        conversation.setUserId(peerId);
        conversation.setLocalMsgId(message.id());
        EXPECT_TRUE(ConversationDao().saveChatMsg(conversation, message));
        TivoraRuntimeCache *cache = TivoraRuntimeCache::instance();
        cache->createConversationModel(ChatModeClass::ChatMode(chatMode), ChatTypeClass::ChatType(0), peerId,
                                       conversation.id());
        EXPECT_NE(cache->registerMessageModel(conversation, message), nullptr) << message.msgId().toStdString();
        return message;
    }
};

} // namespace tivora::test
