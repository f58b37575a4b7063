#pragma once

// Dispatch of the frames the server pushes, by command id. It runs on the network thread: a handler
// does what must happen before any task runs and hands the rest to the request worker.

#include <json/json.h>

#include <functional>
#include <map>
#include <string>

namespace Brevanto {
namespace IM {

class ProtocolManager
{
public:
    using CommandHandler = std::function<void(const std::string &text, const Json::Value &json)>;

    // Created on first use, thread-safe.
    static ProtocolManager &instance();

    ProtocolManager(const ProtocolManager &) = delete;
    ProtocolManager &operator=(const ProtocolManager &) = delete;

    // Hands one pushed frame (its body as compact JSON text and parsed) to the handler of its command.
    void proto_run(int cmd, const std::string &text, const Json::Value &json);

private:
    ProtocolManager();
    void initProtocols();

    // Acknowledgements of the user's own messages: the resend entry goes at once, on the network thread.
    void onMessageAck(int cmd, const std::string &text, const Json::Value &json);
    void onMessageTransferMessageAck(const std::string &text, const Json::Value &json);
    void onReceiveMessageUpdateAck(const std::string &text, const Json::Value &json);

    std::map<int, CommandHandler> m_commands;
};

} // namespace IM
} // namespace Brevanto
