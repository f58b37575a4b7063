/*
 * Builds two reply shapes. The fans and followings reply keeps its list beside "code" at the top
 * level, so it is serialised here and sent raw, while the merged forward contents go through the
 * common envelope. Callers make the forwarded messages with transmitItem and pass the collected
 * array to transmitAnswer.
 */
#include "fansforwardanswers.h"

#include "pipelineanswers.h"

namespace tivora::peers {

WebAnswer fansAttentionAnswer(const std::vector<FansEntry> &items, int code)
{
    Json::Value reply(Json::objectValue);
    reply["code"] = code;
    // Set before the loop, so an empty list still sends "items":[] instead of leaving the key out.
    reply["items"] = Json::Value(Json::arrayValue);
    for (const FansEntry &entry : items) {
        Json::Value item(Json::objectValue);
        item["userId"] = entry.userId;
        item["userName"] = entry.userName;
        item["photo"] = entry.photo;
        reply["items"].append(item);
    }
    // The 200 does not depend on code: a non-zero code shows only in the body.
    return WebAnswer::raw(200, compactJson(reply));
}

Json::Value transmitItem(const std::string &msgId, const std::string &fromId, const std::string &toId,
                         std::int64_t msgTime, int chatMode, int msgType, const Json::Value &content)
{
    Json::Value item(Json::objectValue);
    item["msgId"] = msgId;
    item["fromId"] = fromId;
    item["toId"] = toId;
    item["msgTime"] = Json::Int64(msgTime);
    item["chatMode"] = chatMode;
    Json::Value body(Json::objectValue);
    body["msgType"] = msgType;
    body["msgContent"] = content;
    item["msgBody"] = Json::Value(Json::arrayValue);
    item["msgBody"].append(body);
    return item;
}

WebAnswer transmitAnswer(const Json::Value &items)
{
    return WebAnswer::envelope(0, "", items);
}

} // namespace tivora::peers
