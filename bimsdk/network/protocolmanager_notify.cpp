// ProtocolManager: the pushes about conversations and the user's account, and the conversation notice that
// the message pushes share. Each handler runs on the network thread and posts one task to the request
// worker; the task writes the local cache, acknowledges the push (1045 {"msgId"}) and tells the client,
// in the order each command needs.

#include "bimsdk/network/protocolmanager.h"

#include "bimsdk/bimdefine.h"
#include "bimsdk/cache/dao/groupdao.h"
#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/cache/dao/userdao.h"
#include "bimsdk/enginecallbacktable.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/jsontext.h"
#include "bimsdk/network/packet.h"
#include "bimsdk/network/pipelineclient.h"
#include "bimsdk/network/pipelineframe.h"
#include "bimsdk/network/protocolmanager_p.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/threadpool.h"

#include <memory>
#include <utility>

namespace Brevanto {
namespace IM {

namespace {

using pushdetail::acknowledge;
using pushdetail::postTask;

// The standard task of a notice: acknowledge the push's "msgId", then hand its text to the client.
void postAcknowledgedNotice(const std::string &text, const Json::Value &json,
                            const PlainCallbackSlot<const char *> &slot)
{
    postTask([text, json, &slot] {
        acknowledge(json["msgId"].asString());
        slot.fire(text.c_str());
    });
}

// A conversation-update push as the settings store takes it: its settings as top-level members. They come at
// the top level or as "standardItem" {"key", "value"} pairs; a member given at the top level wins.
Json::Value settingsUpdateOf(const Json::Value &push)
{
    Json::Value update = push;
    for (const Json::Value &item : push["standardItem"]) {
        const std::string key = item["key"].asString();
        if ((key == "doNotDisturb" || key == "conversationTop") && !push.isMember(key))
            update[key] = item["value"];
    }
    return update;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Conversations

void ProtocolManager::onMessageConverSationUpdate(const std::string &text, const Json::Value &json)
{
    postTask([text, json] {
        const std::string msgId = json["msgId"].asString();
        if (!MessageDao().updateConverSationSetAndExtend(settingsUpdateOf(json))) {
            BIMLOG_ERROR("ProtocolManager::onMessageConverSationUpdate data base error!");
            return;
        }
        acknowledge(msgId);
        EngineCallbackTable::instance().convEvent.fire(kBIMConvEventChanged, text.c_str());
    });
}

void ProtocolManager::onMessageDeleteConversation(const std::string &text, const Json::Value &json)
{
    postTask([text, json] {
        const std::string msgId = json["msgId"].asString();
        const std::string conversationId = json["conversationId"].asString();
        acknowledge(msgId);
        if (!MessageDao().deleteConversationByConversationId(conversationId))
            BIMLOG_ERROR("ProtocolManager::onMessageDeleteConversation data base error");
        EngineCallbackTable::instance().deleteConversation.fire(text.c_str());
    });
}

void ProtocolManager::onReceiveNewMessageConversationUpdate(int itemType, const std::string &conversationId,
                                                            const std::string &senderId, const std::string &,
                                                            const std::string &itemId, const Json::Value &message)
{
    MessageDao dao;
    if (!dao.isConversationIdExist(conversationId)) {
        ConversationRecord conversation;
        conversation.conversationId = conversationId;
        conversation.itemId = itemId;
        conversation.itemType = itemType;
        // The user's own message from another device, or one that asks not to count, opens it as read.
        const bool counts = !message["badgeMode"].asBool() && senderId != SdkContext::instance().userId();
        conversation.unreadCount = counts ? 1 : 0;
        std::string created;
        // The row carries the message that made it, as it will after any later message.
        if (!dao.createConversationByToItemId(conversation, created, MessageDao::RowMessage::NewestStored))
            BIMLOG_ERROR("messageDao->createConversationByToItemId data base error!");
    }
    notifyConversationChanged(conversationId, itemId, itemType, message);
}

void ProtocolManager::notifyConversationChanged(const std::string &conversationId, const std::string &itemId,
                                                int itemType, const Json::Value &lastMessage,
                                                pushdetail::ConversationNotices *notices)
{
    const pushdetail::ConversationNoticeRows *rows = nullptr;
    if (notices) {
        const auto found = notices->find(conversationId);
        if (found != notices->end())
            rows = &found->second;
    }
    pushdetail::ConversationNoticeRows read;
    if (!rows) {
        read.showName = itemType != 0 ? GroupDao().getConverSationName(itemId) : UserDao().getConverSationName(itemId);
        if (!MessageDao().getConversationAndExtendInfo({conversationId}, read.conversations, read.settings, read.items,
                                                       MessageDao::SettingRows::OfListed))
            return;
        rows = notices ? &notices->emplace(conversationId, std::move(read)).first->second : &read;
    }

    Json::Value notice; // stays null when no row was read
    for (const ConversationRecord &row : rows->conversations) {
        Json::Value object(Json::objectValue);
        object["conversationId"] = row.conversationId;
        object["lastMsgContent"] = row.lastMsgContent;
        object["lastMsgTime"] = Json::Int64(row.lastMsgTime);
        object["draftMsg"] = row.draftMsg;
        object["unReadCount"] = row.unreadCount;
        object["showName"] = rows->showName;
        if (row.conversationId == conversationId)
            object["lastMessage"] = lastMessage;
        for (const ConversationSetRecord &setting : rows->settings) {
            if (setting.conversationId != row.conversationId)
                continue;
            object["doNotDistrub"] = setting.doNotDisturb;
            object["conversationTop"] = Json::Int64(setting.conversationTop);
        }
        for (const ExtendItemRecord &item : rows->items) {
            if (item.id != row.conversationId)
                continue;
            Json::Value pair(Json::objectValue);
            pair["key"] = item.key;
            pair["value"] = item.value;
            object["customItem"].append(pair);
        }
        notice["conversationList"].append(object);
    }
    const std::string text = writeCompactJson(notice);
    CallbackThreadPool::instance().enqueue(
        [text] { EngineCallbackTable::instance().convEvent.fire(kBIMConvEventChanged, text.c_str()); });
}

// ---------------------------------------------------------------------------------------------
// The user's account

void ProtocolManager::onMessageUpdateUserSelfInfo(const std::string &text, const Json::Value &json)
{
    postTask([text, json] {
        acknowledge(json["msgId"].asString());
        if (!UserDao().updateUserInfo(json))
            BIMLOG_ERROR("ProtocolManager::onMessageUpdateUserInfo data base error!");
        EngineCallbackTable::instance().userSelfInfoUpdate.fire(text.c_str());
    });
}

void ProtocolManager::onMessageInviteGroupMember(const std::string &text, const Json::Value &json)
{
    postAcknowledgedNotice(text, json, EngineCallbackTable::instance().inviteGroupMember);
}

void ProtocolManager::onMessageKickedOffline(const std::string &text, const Json::Value &json)
{
    // Another login has taken over: the server hears at once that the notice arrived, and this login ends
    // before the client is told.
    acknowledge(json["msgId"].asString());
    PipelineClient::getInstance()->logout(std::make_shared<LogoutRequest>(), BIMCommCallback());
    postTask([text] {
        EngineCallbackTable &table = EngineCallbackTable::instance();
        table.kickedOffline.fire(text.c_str());
        table.repeatLoginNotify.fire(text.c_str());
    });
}

void ProtocolManager::onMessageAdminForceExitNotify(const std::string &text, const Json::Value &json)
{
    postAcknowledgedNotice(text, json, EngineCallbackTable::instance().adminForceExitNotify);
}

void ProtocolManager::onMessageAdminDelUserNotify(const std::string &text, const Json::Value &json)
{
    postTask([text, json] {
        acknowledge(json["msgId"].asString());
        EngineCallbackTable &table = EngineCallbackTable::instance();
        table.adminDelUserNotify.fire(text.c_str());
        table.adminDeletedUserNotify.fire(text.c_str());
    });
}

void ProtocolManager::onMessageUserForceExitNotify(const std::string &text, const Json::Value &json)
{
    postAcknowledgedNotice(text, json, EngineCallbackTable::instance().userForceExitNotify);
}

void ProtocolManager::onMessageUserLogoutNotify(const std::string &text, const Json::Value &json)
{
    postAcknowledgedNotice(text, json, EngineCallbackTable::instance().userLogoutNotify);
}

void ProtocolManager::onMessageUserLoginNotify(const std::string &text, const Json::Value &json)
{
    postAcknowledgedNotice(text, json, EngineCallbackTable::instance().userLoginNotify);
}

// ---------------------------------------------------------------------------------------------
// The server's answers to the user's own operations

void ProtocolManager::onMessageRecallMsgAck(const std::string &text, const Json::Value &json)
{
    const Json::Value &data = json["data"];
    const std::string msgId = data["msgId"].asString();
    const std::string fromId = data["fromId"].asString();
    const std::string toId = data["toId"].asString();
    const int itemType = data["itemType"].asInt();
    postTask([msgId, fromId, toId, itemType, text] {
        if (!MessageDao().recallMessage(msgId, fromId, toId, itemType, kMsgStateRecalled)) {
            BIMLOG_ERROR("ProtocolManager::onMessageRecallMsgAck save data base error!");
            return;
        }
        acknowledge(msgId);
        EngineCallbackTable::instance().recallMsgAck.fire(text.c_str());
    });
}

void ProtocolManager::onMessageTransferMessageAck(const std::string &text, const Json::Value &json)
{
    const std::string msgId = json["msgId"].asString();
    PipelineClient::getInstance()->removeResendMessage(msgId);
    postTask([msgId, text] {
        // Every copy of the forward (one per target) is sent: left "sending", the next login would turn it failed.
        if (!MessageDao().updateMessageSendState(msgId, kMsgStateSent))
            BIMLOG_ERROR("ProtocolManager::onMessageTransferMessageAck save data base error!");
        acknowledge(msgId);
        EngineCallbackTable::instance().transferMessageAck.fire(text.c_str());
    });
}

void ProtocolManager::onMessageReadedReceiptAck(const std::string &text, const Json::Value &)
{
    postTask([text] { EngineCallbackTable::instance().messageReadedReceiptAck.fire(text.c_str()); });
}

} // namespace IM
} // namespace Brevanto
