/*
 * Derives stored message fields from message JSON: summary text, initial state, conversation id,
 * peer and member list, and strips local paths. The functions share no state and can be called in
 * any order.
 */
#include "bimsdk/service/messagerecord.h"

namespace Brevanto::IM {

std::string messageSummaryText(const Json::Value &element)
{
    const Json::Value &content = element["msgContent"];
    switch (element["msgType"].asInt()) {
    case kMsgTypeText:
    case kMsgTypeCommand:
    case kMsgTypeCustom:
        return content["text"].asString();
    case kMsgTypeSticker:
        return "[表情]";
    case kMsgTypeVoice:
        return "[语音]";
    case kMsgTypeImage:
    case kMsgTypeVideo:
    case kMsgTypeFile:
        return content["fileName"].asString();
    // Unknown types get an empty summary, not an error.
    default:
        return {};
    }
}

int receivedMessageState(int msgType)
{
    switch (msgType) {
    case kMsgTypeText:
    case kMsgTypeVoice:
    case kMsgTypeCommand:
    case kMsgTypeCustom:
        return kMsgStateReceived;
    default:
        return kMsgStateNotDownloaded;
    }
}

std::string makeConversationId(int itemType, const std::string &ownId, const std::string &itemId)
{
    // Type 0, own id "u1" and peer "u2" give "0_u1_u2", so the two users hold different ids for
    // one chat.
    return std::to_string(itemType) + "_" + ownId + "_" + itemId;
}

std::string oneToOnePeer(const Json::Value &record, const std::string &ownId)
{
    const std::string fromId = record["fromId"].asString();
    return fromId == ownId ? record["toId"].asString() : fromId;
}

std::string storedAtMemberList(const Json::Value &record)
{
    const Json::Value &members = record["atMemberList"];
    return members.isNull() ? std::string() : members.toStyledString();
}

void removeLocalFilePaths(Json::Value &record)
{
    // Checked first because jsoncpp throws when a value that is neither object nor null is indexed
    // by name; such a record is left unchanged.
    if (!record.isObject() || !record["msgBody"].isArray())
        return;
    for (Json::Value &element : record["msgBody"]) {
        if (element.isObject() && element.isMember("msgContent") && element["msgContent"].isObject())
            element["msgContent"].removeMember("filePath");
    }
}

} // namespace Brevanto::IM
