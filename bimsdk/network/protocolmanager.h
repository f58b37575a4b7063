#pragma once

// Dispatch of the frames the server pushes, by command id. It runs on the network thread: a handler
// does what must happen before any task runs and hands the rest to the request worker, where the task
// writes the local cache, acknowledges the push and tells the client.
//
// The same object carries what the message pushes and the offline-message loaders share: the conversation
// row of an incoming message with its change notice, and the local file naming and thumbnail download of
// media messages.

#include <json/json.h>

#include "bimsdk/network/protocolmanager_p.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Brevanto {
namespace IM {

class TcpCustomEmoji;

class ProtocolManager
{
public:
    using CommandHandler = std::function<void(const std::string &text, const Json::Value &json)>;

    // Created on first use, thread-safe.
    static ProtocolManager &instance();

    ProtocolManager(const ProtocolManager &) = delete;
    ProtocolManager &operator=(const ProtocolManager &) = delete;

    // Hands one pushed frame (its body as compact JSON text and parsed) to the handler of its command. New messages
    // (1103, 1104, 1108, 1109) are stored by the request worker several in one transaction (group commit): they
    // are held while moreWaiting says that the next frame of the same burst has arrived, and those that arrive
    // while their task waits behind other work join it, at most kMaxHeldMessages or kMaxHeldBytes of text
    // together. Any other frame closes the group first, so the worker keeps the frames' order.
    void proto_run(int cmd, const std::string &text, const Json::Value &json, bool moreWaiting = false);
    // Puts the task of the held new messages on the request worker's queue (later messages may still join it).
    void flushNewMessages();
    // The same, and the messages after it wait for a task of their own.
    void closeHeldMessages();
    static bool isNewMessageCommand(int command);

    static constexpr size_t kMaxHeldMessages = 64;
    static constexpr size_t kMaxHeldBytes = 256 * 1024;

    // For protocol objects that register their own commands while the table is built; an entry of the same id is
    // replaced.
    void registerCommand(int cmd, CommandHandler handler);

    // Every command proto_run hands to a handler, in ascending order.
    std::vector<int> commands() const;

    // --- conversations of incoming messages (request worker) ---

    // Creates the conversation row when the conversation is new (unread 1 for someone else's message without
    // "badgeMode", else 0), then notifies the client of the conversation as stored.
    void onReceiveNewMessageConversationUpdate(int itemType, const std::string &conversationId,
                                               const std::string &senderId, const std::string &receiverId,
                                               const std::string &itemId, const Json::Value &message);
    // Reads the conversation back and posts the conversation-event callback (2, {"conversationList": [...]})
    // to the callback worker; "null" when no row is stored, nothing when the read fails. With notices, the rows
    // read for an earlier message of the same stored batch are used again.
    void notifyConversationChanged(const std::string &conversationId, const std::string &itemId, int itemType,
                                   const Json::Value &lastMessage, pushdetail::ConversationNotices *notices = nullptr);

    // --- local files of media messages ---

    // out receives a copy of the message. The message's "fileName" is checked against the names already used in
    // its conversation's media folder (in memory and on disk); a clash gives it a numbered name, "photo(1).jpg"
    // for "photo.jpg". True when the name met a clash (the copy then carries the name to use); either way the
    // name used is remembered for the next message. Safe to call from several threads.
    bool renameFileNameIfFileExist(const std::string &conversationId, const Json::Value &message, Json::Value &out);
    // Fetches the pictures the client shows in the chat (image thumbnail, video cover, sticker) and voice clips
    // into the user's folders and returns when they are on disk or failed. Reports nothing but log lines.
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

    void holdNewMessage(int command, const std::string &text, const Json::Value &json);
    // Posts the task of the held messages unless it is posted; m_heldMutex held.
    void postHeld();

    // Message pushes.
    void onReceiveSingleNewMessage(const std::string &text, const Json::Value &json);
    void onReceiveSingleOfflineNewMessage(const std::string &text, const Json::Value &json);
    void onReceiveGroupChatNewMessage(const std::string &text, const Json::Value &json);
    void onReceiveGroupChatOfflineNewMessage(const std::string &text, const Json::Value &json);
    void onMessageRecallMessage(const std::string &text, const Json::Value &json);
    void onMessageMessageReadedReceipt(const std::string &text, const Json::Value &json);
    void onReceiveMessageUpdate(const std::string &text, const Json::Value &json);

    // Friend and black-list pushes.
    void onMessageUpdateFriendProfile(const std::string &text, const Json::Value &json);
    void onMessageApplyFriend(const std::string &text, const Json::Value &json);
    void onMessageAddFriendOK(const std::string &text, const Json::Value &json);
    void onMessageDeleteFriend(const std::string &text, const Json::Value &json);
    void onMessageApproveFriendApply(const std::string &text, const Json::Value &json);
    void onMessageFriendApplyReaded(const std::string &text, const Json::Value &json);
    void onMessageAddFriendGroup(const std::string &text, const Json::Value &json);
    void onMessageRenameFriendGroup(const std::string &text, const Json::Value &json);
    void onMessageAddUserToBlackList(const std::string &text, const Json::Value &json);
    void onMessageDelUserFromBlackList(const std::string &text, const Json::Value &json);

    // Group pushes.
    void onMessageCreateGroup(const std::string &text, const Json::Value &json);
    void onMessageUpdateGroup(const std::string &text, const Json::Value &json);
    void onMessageApplyJoinGroup(const std::string &text, const Json::Value &json);
    void onMessageApproveJoinGroupApply(const std::string &text, const Json::Value &json);
    void onMessageQuitGroup(const std::string &text, const Json::Value &json);
    void onMessageAddedGroupNewMember(const std::string &text, const Json::Value &json);
    void onMessageModifyGroupMember(const std::string &text, const Json::Value &json);
    void onMessageDeleteGroupMember(const std::string &text, const Json::Value &json);
    void onMessageDismissGroup(const std::string &text, const Json::Value &json);
    void onMessageUpdateGroupRemark(const std::string &text, const Json::Value &json);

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
    std::mutex m_heldMutex;
    std::shared_ptr<pushdetail::HeldMessages> m_held; // the open group: later messages join it
    // Registers the sticker pushes (1030-1032) in the table.
    std::shared_ptr<TcpCustomEmoji> m_customEmoji;
};

} // namespace IM
} // namespace Brevanto
