#include "bimsdk/network/protocolmanager.h"

#include "bimsdk/enginelog.h"
#include "bimsdk/network/pipelineclient.h"
#include "bimsdk/network/pipelineframe.h"

namespace Brevanto {
namespace IM {

ProtocolManager &ProtocolManager::instance()
{
    static ProtocolManager manager;
    return manager;
}

ProtocolManager::ProtocolManager()
{
    initProtocols();
}

void ProtocolManager::initProtocols()
{
    m_commands[PipelineCommand::kTransferMessageAck] = [this](const std::string &text, const Json::Value &json) {
        onMessageTransferMessageAck(text, json);
    };
    m_commands[PipelineCommand::kMessageUpdateAck] = [this](const std::string &text, const Json::Value &json) {
        onReceiveMessageUpdateAck(text, json);
    };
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

void ProtocolManager::onMessageAck(int, const std::string &, const Json::Value &json)
{
    PipelineClient::getInstance()->removeResendMessage(json["data"]["msgId"].asString());
}

void ProtocolManager::onMessageTransferMessageAck(const std::string &, const Json::Value &json)
{
    PipelineClient::getInstance()->removeResendMessage(json["msgId"].asString());
}

void ProtocolManager::onReceiveMessageUpdateAck(const std::string &, const Json::Value &json)
{
    PipelineClient::getInstance()->removeResendMessage(json["data"]["msgId"].asString());
}

} // namespace IM
} // namespace Brevanto
