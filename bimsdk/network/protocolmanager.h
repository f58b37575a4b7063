#pragma once

// Dispatch of the frames the server pushes, by command id. It runs on the network thread: a handler
// does what must happen before any task runs and hands the rest to the request worker, where the task
// writes the local cache, acknowledges the push and tells the client.
//
// The same object carries what the message pushes and the offline-message loaders share: the conversation
// row of an incoming message with its change notice, and the local file naming and thumbnail download of
// media messages.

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

    // --- conversations of incoming messages (request worker) ---

    // Creates the conversation row when the conversation is new (unread 1 for someone else's message without
    // "badgeMode", else 0), then notifies the client of the conversation as stored.
    void onReceiveNewMessageConversationUpdate(int itemType, const std::string &conversationId,
                                               const std::string &senderId, const std::string &receiverId,
                                               const std::string &itemId, const Json::Value &message);
    // Reads the conversation back and posts the conversation-event callback (2, {"conversationList": [...]})
    // to the callback worker; "null" when no row is stored, nothing when the read fails.
    void notifyConversationChanged(const std::string &conversationId, const std::string &itemId, int itemType,
                                   const Json::Value &lastMessage);

    // --- local files of media messages ---

    // out receives a copy of the message; true when its file name was checked against the names already in
    // its conversation's folder (the copy then carries the name to use).
    bool renameFileNameIfFileExist(const std::string &conversationId, const Json::Value &message, Json::Value &out);
    // Fetches the pictures the client shows in the chat (image thumbnail, video cover, sticker) and voice clips.
    void autoDownloadImageThumbnailFile(const std::string &conversationId, const Json::Value &message);

private:
    ProtocolManager();
    void initProtocols();
    // Adds a handler that is a member function taking (text, json).
    void add(int cmd, void (ProtocolManager::*handler)(const std::string &, const Json::Value &));

    // Accepted and ignored: no task, no acknowledgement, no log line.
    void ignoreMessage(const std::string &text, const Json::Value &json);

    // Acknowledgements of the user's own messages: the resend entry goes at once, on the network thread.
    void onMessageAck(int cmd, const std::string &text, const Json::Value &json);
    void onMessageTransferMessageAck(const std::string &text, const Json::Value &json);
    void onReceiveMessageUpdateAck(const std::string &text, const Json::Value &json);

    // Conversation and account notifications.
    void onMessageConverSationUpdate(const std::string &text, const Json::Value &json);
    void onMessageDeleteConversation(const std::string &text, const Json::Value &json);
    void onMessageUpdateUserSelfInfo(const std::string &text, const Json::Value &json);
    void onMessageInviteGroupMember(const std::string &text, const Json::Value &json);
    void onMessageKickedOffline(const std::string &text, const Json::Value &json);
    void onMessageAdminForceExitNotify(const std::string &text, const Json::Value &json);
    void onMessageAdminDelUserNotify(const std::string &text, const Json::Value &json);
    void onMessageUserForceExitNotify(const std::string &text, const Json::Value &json);
    void onMessageUserLogoutNotify(const std::string &text, const Json::Value &json);
    void onMessageUserLoginNotify(const std::string &text, const Json::Value &json);
    void onMessageRecallMsgAck(const std::string &text, const Json::Value &json);
    void onMessageReadedReceiptAck(const std::string &text, const Json::Value &json);

    std::map<int, CommandHandler> m_commands;
};

} // namespace IM
} // namespace Brevanto
