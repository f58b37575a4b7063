#pragma once

// The ground of the suites that run the message manager against the loopback IM server: user 1001 signed in
// with both user databases, the runtime cache on the test's thread, the client in step with the server (as after
// the start's pull), and the IM service stopped after each test so the next one connects afresh.

#include "imservice_testsupport.h"

#include "cache/dao/conversationdao.h"
#include "cache/tivoraruntimecache.h"
#include "client/client.h"
#include "client/receivedtime.h"
#include "client/tivoramessagemanager.h"
#include "impeer.h"
#include "log/tivoralog.h"
#include "tivoraimservice.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tivora::test {

// The header of a chat message (1003) pushed by the IM server.
inline tivora::peers::ImHeader chatHeader(long long id, int from, int to, long long time, int chatMode = 1,
                                          int chatType = 0)
{
    tivora::peers::ImHeader header;
    header.apiId = 1003;
    header.id = id;
    header.from = from;
    header.to = to;
    header.time = double(time);
    header.chatMode = std::uint8_t(chatMode);
    header.chatType = std::uint8_t(chatType);
    return header;
}

// A whole chat message frame: its subType and its body object as JSON text.
inline std::string chatFrame(const tivora::peers::ImHeader &header, const std::string &subType, const std::string &body)
{
    return tivora::peers::encodeImFrame(header, R"({"api":"Message","version":"1","data":{"subType":")" + subType +
                                                    R"(","body":)" + body + "}}");
}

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
        // As after the start's pull found nothing more: what is pushed moves the received time.
        tivoraSDK::ReceivedTime::instance().reset();
        tivoraSDK::ReceivedTime::instance().pullEnded(0);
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
        ASSERT_TRUE(peer.waitForConnections(1, 15s));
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
