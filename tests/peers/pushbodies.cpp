/*
 * Writes the JSON bodies of server pushes from plain structs. Optional parts are left out of the
 * body when they are not set, so a test can tell an absent key from one with a zero value. Only
 * the body is made here; the caller picks the command and frames it.
 */
#include "pushbodies.h"

#include "pipelineanswers.h"

namespace tivora::peers {

std::string newMessagePush(const PushedMessage &message)
{
    Json::Value body(Json::objectValue);
    body["msgId"] = message.msgId;
    body["fromId"] = message.fromId;
    // The same field goes out under one of two keys, so toId must hold the group's id when group
    // is set.
    body[message.group ? "groupId" : "toId"] = message.toId;
    body["msgTime"] = Json::Int64(message.msgTime);
    body["msgRandom"] = 12345678;
    body["msgSequence"] = Json::Int64(message.sequence);
    Json::Value element(Json::objectValue);
    // Works on a copy, as the caller's message is const. text is used only when msgContent is
    // empty; otherwise it is ignored.
    Json::Value content = message.msgContent;
    if (content.empty())
        content["text"] = message.text;
    element["msgContent"] = content;
    element["msgType"] = message.msgType;
    body["msgBody"].append(element);
    if (message.atMemberList.isArray())
        body["atMemberList"] = message.atMemberList;
    return compactJson(body);
}

std::string conversationSettingsPush(const ConversationSettings &settings)
{
    Json::Value body(Json::objectValue);
    body["msgId"] = settings.msgId;
    body["conversationId"] = settings.conversationId;
    if (settings.asStandardItems) {
        Json::Value items(Json::arrayValue);
        // Tests whether the setting is present, not its value: a doNotDisturb of false is still
        // written, as 0.
        if (settings.doNotDisturb) {
            Json::Value item;
            item["key"] = "doNotDisturb";
            item["value"] = *settings.doNotDisturb ? 1 : 0;
            items.append(item);
        }
        if (settings.conversationTop) {
            Json::Value item;
            item["key"] = "conversationTop";
            item["value"] = Json::Int64(*settings.conversationTop);
            items.append(item);
        }
        // Written even when neither setting is present, as an empty array.
        body["standardItem"] = items;
    } else {
        if (settings.doNotDisturb)
            body["doNotDisturb"] = *settings.doNotDisturb ? 1 : 0;
        if (settings.conversationTop)
            body["conversationTop"] = Json::Int64(*settings.conversationTop);
    }
    // An empty list leaves the key out altogether, so a push with "conversationList": [] cannot be
    // made here.
    if (!settings.conversationList.empty()) {
        Json::Value list(Json::arrayValue);
        for (const ListedConversation &conversation : settings.conversationList) {
            Json::Value item;
            item["conversationId"] = conversation.conversationId;
            item["showName"] = conversation.showName;
            item["unReadCount"] = conversation.unReadCount;
            list.append(item);
        }
        body["conversationList"] = list;
    }
    return compactJson(body);
}

std::string conversationDeletedPush(const std::string &msgId, const std::string &conversationId)
{
    Json::Value body(Json::objectValue);
    body["conversationId"] = conversationId;
    body["msgId"] = msgId;
    return compactJson(body);
}

} // namespace tivora::peers
