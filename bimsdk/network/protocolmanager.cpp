#include "bimsdk/network/protocolmanager.h"

#include "bimsdk/enginelog.h"
#include "bimsdk/network/pipelineclient.h"
#include "bimsdk/network/pipelineframe.h"

namespace Brevanto {
namespace IM {

namespace PushCommand {
constexpr int kUpdateUserSelfInfo = 1010;
constexpr int kInviteGroupMember = 1025;
constexpr int kRecallMsgAck = 1051;
constexpr int kUserLoginNotify = 1073;
constexpr int kUserLogoutNotify = 1074;
constexpr int kUserForceExitNotify = 1083;
constexpr int kKickedOffline = 1085;
constexpr int kReadedReceiptAck = 1107;
constexpr int kAdminForceExitNotify = 3000;
constexpr int kAdminDelUserNotify = 3001;
constexpr int kIgnoredFirst = 4002;
constexpr int kIgnoredSecond = 4003;
constexpr int kConversationUpdate = 5010;
constexpr int kDeleteConversation = 5011;
} // namespace PushCommand

ProtocolManager &ProtocolManager::instance()
{
    static ProtocolManager manager;
    return manager;
}

ProtocolManager::ProtocolManager()
{
    initProtocols();
}

void ProtocolManager::add(int cmd, void (ProtocolManager::*handler)(const std::string &, const Json::Value &))
{
    m_commands[cmd] = [this, handler](const std::string &text, const Json::Value &json) {
        (this->*handler)(text, json);
    };
}

void ProtocolManager::initProtocols()
{
    using namespace PushCommand;
    add(kUpdateUserSelfInfo, &ProtocolManager::onMessageUpdateUserSelfInfo);
    add(kInviteGroupMember, &ProtocolManager::onMessageInviteGroupMember);
    add(PipelineCommand::kTransferMessageAck, &ProtocolManager::onMessageTransferMessageAck);
    add(kRecallMsgAck, &ProtocolManager::onMessageRecallMsgAck);
    add(PipelineCommand::kMessageUpdateAck, &ProtocolManager::onReceiveMessageUpdateAck);
    add(kUserLoginNotify, &ProtocolManager::onMessageUserLoginNotify);
    add(kUserLogoutNotify, &ProtocolManager::onMessageUserLogoutNotify);
    add(kUserForceExitNotify, &ProtocolManager::onMessageUserForceExitNotify);
    add(kKickedOffline, &ProtocolManager::onMessageKickedOffline);
    add(kReadedReceiptAck, &ProtocolManager::onMessageReadedReceiptAck);
    add(kAdminForceExitNotify, &ProtocolManager::onMessageAdminForceExitNotify);
    add(kAdminDelUserNotify, &ProtocolManager::onMessageAdminDelUserNotify);
    add(kIgnoredFirst, &ProtocolManager::ignoreMessage);
    add(kIgnoredSecond, &ProtocolManager::ignoreMessage);
    add(kConversationUpdate, &ProtocolManager::onMessageConverSationUpdate);
    add(kDeleteConversation, &ProtocolManager::onMessageDeleteConversation);
}

void ProtocolManager::proto_run(int cmd, const std::string &text, const Json::Value &json)
{
    if (cmd == PipelineCommand::kSingleMessageAck || cmd == PipelineCommand::kGroupMessageAck ||
        cmd == PipelineCommand::kSingleOfflineMessageAck || cmd == PipelineCommand::kGroupOfflineMessageAck) {
        onMessageAck(cmd, text, json);
        return;
    }
    auto handler = m_commands.find(cmd);
    if (handler == m_commands.end()) {
        BIMLOG_WARN("ProtocolManager::proto_run cmd = %d, not found!", cmd);
        return;
    }
    handler->second(text, json);
}

void ProtocolManager::ignoreMessage(const std::string &, const Json::Value &) {}

void ProtocolManager::onMessageAck(int, const std::string &, const Json::Value &json)
{
    PipelineClient::getInstance()->removeResendMessage(json["data"]["msgId"].asString());
}

void ProtocolManager::onReceiveMessageUpdateAck(const std::string &, const Json::Value &json)
{
    PipelineClient::getInstance()->removeResendMessage(json["data"]["msgId"].asString());
}

} // namespace IM
} // namespace Brevanto
