#pragma once

// Bodies of the pipeline server's pushes that the client tests send: new messages (1103 one-to-one, 1104
// group), conversation settings (5010) and a deleted conversation (5011). Compact JSON text.

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tivora::peers {

struct PushedMessage
{
    std::string msgId;
    std::string fromId;
    std::string toId; // the receiver, or the group for a group message
    bool group = false;
    std::int64_t msgTime = 0;
    std::int64_t sequence = 1;
    int msgType = 1;
    Json::Value msgContent = Json::Value(Json::objectValue); // {"text": text} when left empty
    std::string text = "hi";
    Json::Value atMemberList = Json::Value(Json::nullValue); // written when it is an array
};

// 1103 or 1104: {"fromId", "toId" or "groupId", "msgBody": [{"msgContent", "msgType"}], "msgId", ...}.
std::string newMessagePush(const PushedMessage &message);

// One element of a 5010 "conversationList".
struct ListedConversation
{
    std::string conversationId;
    std::string showName;
    int unReadCount = 0;
};

struct ConversationSettings
{
    std::string msgId;
    std::string conversationId;
    std::optional<bool> doNotDisturb;
    std::optional<std::int64_t> conversationTop;
    bool asStandardItems = false; // the two settings as {"key", "value"} pairs instead of top-level keys
    std::vector<ListedConversation> conversationList;
};

// 5010.
std::string conversationSettingsPush(const ConversationSettings &settings);

// 5011: {"conversationId", "msgId"}.
std::string conversationDeletedPush(const std::string &msgId, const std::string &conversationId);

} // namespace tivora::peers
