// ProtocolManager: the pushes about messages. New messages (1103, 1104 and their offline forms 1108, 1109) are
// stored, acknowledged with their sequence, given their conversation, local file name and thumbnails, and
// handed to the client; a message stored before is only acknowledged again. Recalls (1052), read receipts (1053,
// 1106) and updates (1060) change stored messages; the server's acknowledgements of the user's own messages
// (1046, 1047, 1146, 1147) and message updates (1061) mark them sent.

#include "bimsdk/network/protocolmanager.h"

#include "bimsdk/cache/dao/daoutil.h"
#include "bimsdk/cache/dao/frienddao.h"
#include "bimsdk/cache/dao/groupdao.h"
#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/enginecallbacktable.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/enginetimings.h"
#include "bimsdk/jsontext.h"
#include "bimsdk/logtext.h"
#include "bimsdk/network/pipelineclient.h"
#include "bimsdk/network/pipelineframe.h"
#include "bimsdk/network/protocolmanager_p.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/service/messagerecord.h"
#include "bimsdk/service/messageservice.h"
#include "bimsdk/service/storefailures.h"
#include "bimsdk/sessionepoch.h"
#include "bimsdk/threadpool.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

namespace Brevanto {
namespace IM {

namespace {

using pushdetail::acknowledge;
using pushdetail::postTask;

constexpr const char *kMessageSequenceItem = "syncMsgList";

// The four new-message commands differ in their item type, their acknowledgement and whether a message stored
// before is looked for ahead of the store.
struct NewMessageKind
{
    int command;
    int itemType;
    std::uint16_t ackCommand;
    bool checkStoredFirst;
};

constexpr NewMessageKind kSingleMessage{PipelineCommand::kSingleMessage, 0, PipelineCommand::kSingleMessageAck, false};
constexpr NewMessageKind kSingleOfflineMessage{1108, 0, PipelineCommand::kSingleOfflineMessageAck, true};
constexpr NewMessageKind kGroupMessage{PipelineCommand::kGroupMessage, 1, PipelineCommand::kGroupMessageAck, true};
constexpr NewMessageKind kGroupOfflineMessage{1109, 1, PipelineCommand::kGroupOfflineMessageAck, true};

void logReceived(int command, const std::string &id, const std::string &msgId, const std::string &text)
{
    switch (command) {
    case PipelineCommand::kSingleMessage:
        BIMLOG_INFO("Receive Single message from user id = %s, msgId = %s, data %s", id.c_str(), msgId.c_str(),
                    describeJsonText(text).c_str());
        break;
    case kSingleOfflineMessage.command:
        BIMLOG_INFO("Receive Single offline message from user id = %s, msgId = %s, data %s", id.c_str(), msgId.c_str(),
                    describeJsonText(text).c_str());
        break;
    case PipelineCommand::kGroupMessage:
        BIMLOG_INFO("Receive Group message gruop id = %s, msgId = %s, data %s", id.c_str(), msgId.c_str(),
                    describeJsonText(text).c_str());
        break;
    default:
        BIMLOG_INFO("Receive Group offline message gruop id = %s, msgId = %s, data %s", id.c_str(), msgId.c_str(),
                    describeJsonText(text).c_str());
        break;
    }
}

void logHandedOver(int command, const std::string &id, const std::string &msgId, const std::string &text)
{
    switch (command) {
    case PipelineCommand::kSingleMessage:
        BIMLOG_INFO("Call back Single message to UI user id = %s, msgId = %s, data %s", id.c_str(), msgId.c_str(),
                    describeJsonText(text).c_str());
        break;
    case kSingleOfflineMessage.command:
        BIMLOG_INFO("Call back Single offline message to UI from user id = %s, msgId = %s, data %s", id.c_str(),
                    msgId.c_str(), describeJsonText(text).c_str());
        break;
    case PipelineCommand::kGroupMessage:
        BIMLOG_INFO("Call back Group message to UI user id = %s, msgId = %s, data %s", id.c_str(), msgId.c_str(),
                    describeJsonText(text).c_str());
        break;
    default:
        BIMLOG_INFO("Call back Group offline message to UI gruop id = %s, msgId = %s, data %s", id.c_str(),
                    msgId.c_str(), describeJsonText(text).c_str());
        break;
    }
}

// The local files of a stored message: its file name made clash-free (the stored rows rewritten when it
// changed) and its thumbnails fetched. Returns the text the client gets: the push's own, or the message with its
// new file name.
std::string prepareLocalFiles(ProtocolManager &manager, int itemType, const std::string &conversationId,
                              const Json::Value &message, std::int64_t sequence, const std::string &text)
{
    Json::Value renamed;
    const bool changed = manager.renameFileNameIfFileExist(conversationId, message, renamed);
    manager.autoDownloadImageThumbnailFile(conversationId, message);
    if (!changed)
        return text;
    if (!std::make_shared<MessageService>()->replaceReceiveMessage(itemType, renamed, sequence))
        BIMLOG_ERROR("replaceReceiveMessage data base error!");
    return writeCompactJson(renamed);
}

// A pushed new message with what its store, acknowledgement and report need.
struct Incoming
{
    const NewMessageKind *kind = nullptr;
    std::string text;
    Json::Value json;
    std::string msgId;
    std::string senderOrGroup;
    std::string fromId;
    std::string receiverId;
    std::string peerId;
    std::string conversationId;
    std::int64_t sequence = 0;
    bool duplicate = false;
    // Stored by a transaction that found its conversation row (so the row needs no second look).
    bool conversationKnown = false;
};

Incoming incoming(const NewMessageKind &kind, std::string text, Json::Value json)
{
    Incoming in;
    in.kind = &kind;
    const bool group = kind.itemType == 1;
    in.msgId = json["msgId"].asString();
    in.senderOrGroup = group ? json["groupId"].asString() : json["fromId"].asString();
    logReceived(kind.command, in.senderOrGroup, in.msgId, text);
    in.sequence = json["msgSequence"].asInt64();
    in.duplicate = kind.checkStoredFirst && MessageService().isMessageExist(json);

    const std::string ownId = SdkContext::instance().userId();
    if (group) {
        in.fromId = json["fromId"].asString();
        in.receiverId = in.senderOrGroup;
        in.peerId = in.senderOrGroup;
    } else {
        in.fromId = in.senderOrGroup;
        in.receiverId = json["toId"].asString();
        // A message the user sent from another device belongs to the conversation with its receiver.
        in.peerId = in.receiverId == ownId ? in.fromId : in.receiverId;
    }
    in.conversationId = makeConversationId(kind.itemType, ownId, in.peerId);
    in.text = std::move(text);
    in.json = std::move(json);
    return in;
}

// What follows the store of a pushed message, once the transaction holding it has committed: the acknowledgement,
// the conversation row and the report to the client. notices: those of the message's batch, if any.
void finishReceived(ProtocolManager &manager, const Incoming &in, bool stored,
                    pushdetail::ConversationNotices *notices = nullptr)
{
    PipelineClient &pipe = *PipelineClient::getInstance();
    const NewMessageKind &kind = *in.kind;
    if (!stored) {
        // A message stored before is acknowledged again, so the server stops delivering it; one that could not be
        // stored is left for the server to deliver again.
        if (in.duplicate)
            pipe.sendMessageAck(kind.ackCommand, in.msgId, in.conversationId, in.sequence);
        return;
    }
    pipe.sendMessageAck(kind.ackCommand, in.msgId, in.conversationId, in.sequence);
    if (in.conversationKnown)
        manager.notifyConversationChanged(in.conversationId, in.peerId, kind.itemType, in.json, notices);
    else
        manager.onReceiveNewMessageConversationUpdate(kind.itemType, in.conversationId, in.fromId, in.receiverId,
                                                      in.peerId, in.json);
    const std::string callbackText =
        prepareLocalFiles(manager, kind.itemType, in.conversationId, in.json, in.sequence, in.text);

    const auto &slot = EngineCallbackTable::instance().recvNewMsg;
    if (!slot.isSet())
        return;
    logHandedOver(kind.command, in.senderOrGroup, in.msgId, callbackText);
    slot.fire(callbackText.c_str());
}

void receiveOne(ProtocolManager &manager, Incoming &in)
{
    const auto start = std::chrono::steady_clock::now();
    bool conversationMissing = true;
    const bool stored = MessageService().saveReceiveMessage(in.kind->itemType, in.json, in.sequence, in.duplicate,
                                                            &conversationMissing);
    in.conversationKnown = stored && !conversationMissing;
    pushdetail::countReceiveTransaction(1, std::chrono::steady_clock::now() - start);
    finishReceived(manager, in, stored);
}

const NewMessageKind *newMessageKind(int command)
{
    for (const NewMessageKind *kind : {&kSingleMessage, &kSingleOfflineMessage, &kGroupMessage, &kGroupOfflineMessage})
        if (kind->command == command)
            return kind;
    return nullptr;
}

// The recalled message as the store takes it, from the recall push and the original message it carries.
Json::Value recalledMessage(const Json::Value &json, int itemType)
{
    const Json::Value &original = json["originalMsg"];
    Json::Value message(Json::objectValue);
    message["fromId"] = json["fromId"].asString();
    message[itemType == 1 ? "groupId" : "toId"] = json["toId"].asString();
    message["msgId"] = json["msgId"].asString();
    message["msgSequence"] = Json::Int64(json["msgSequence"].asInt64());
    message["msgTime"] = Json::Int64(original["msgTime"].asInt64());
    message["msgBody"] = original["msgBody"];
    return message;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// New messages

void ProtocolManager::onReceiveSingleNewMessage(const std::string &text, const Json::Value &json)
{
    holdNewMessage(kSingleMessage.command, text, json);
}

void ProtocolManager::onReceiveSingleOfflineNewMessage(const std::string &text, const Json::Value &json)
{
    holdNewMessage(kSingleOfflineMessage.command, text, json);
}

void ProtocolManager::onReceiveGroupChatNewMessage(const std::string &text, const Json::Value &json)
{
    holdNewMessage(kGroupMessage.command, text, json);
}

void ProtocolManager::onReceiveGroupChatOfflineNewMessage(const std::string &text, const Json::Value &json)
{
    holdNewMessage(kGroupOfflineMessage.command, text, json);
}

void ProtocolManager::holdNewMessage(int command, const std::string &text, const Json::Value &json)
{
    // Noted as it arrives, before it is stored or shown: a text the user types after seeing it is dated after it.
    if (json["msgTime"].isIntegral())
        SdkContext::instance().noteReceivedTime(json["msgTime"].asInt64());
    std::lock_guard<std::mutex> lock(m_heldMutex);
    if (!m_held)
        m_held = std::make_shared<pushdetail::HeldMessages>();
    m_held->bytes += text.size();
    m_held->messages.push_back({command, text, json});
    if (m_held->messages.size() >= kMaxHeldMessages || m_held->bytes >= kMaxHeldBytes) {
        postHeld();
        m_held.reset();
    }
}

void ProtocolManager::postHeld()
{
    if (!m_held || m_held->posted)
        return;
    m_held->posted = true;
    // The task takes the messages held when it starts: those that arrive while it waits behind other work join
    // the same transaction.
    postTask([this, held = m_held] {
        std::vector<pushdetail::HeldMessage> messages;
        {
            std::lock_guard<std::mutex> lock(m_heldMutex);
            messages.swap(held->messages);
            if (m_held == held)
                m_held.reset();
        }
        if (!messages.empty())
            pushdetail::receiveNewMessages(*this, std::move(messages));
    });
}

void ProtocolManager::flushNewMessages()
{
    std::lock_guard<std::mutex> lock(m_heldMutex);
    postHeld();
}

void ProtocolManager::closeHeldMessages()
{
    std::lock_guard<std::mutex> lock(m_heldMutex);
    postHeld();
    m_held.reset();
}

bool ProtocolManager::isNewMessageCommand(int command)
{
    return newMessageKind(command) != nullptr;
}

namespace pushdetail {

void receiveNewMessages(ProtocolManager &manager, std::vector<HeldMessage> held)
{
    std::vector<Incoming> batch;
    batch.reserve(held.size());
    for (HeldMessage &message : held)
        batch.push_back(incoming(*newMessageKind(message.command), std::move(message.text), std::move(message.json)));
    if (batch.size() == 1) {
        receiveOne(manager, batch.front());
        return;
    }
    size_t next = 0;
    while (next < batch.size()) {
        std::vector<MessageService::ReceivedMessage> rows(batch.size() - next);
        for (size_t i = 0; i < rows.size(); ++i) {
            const Incoming &in = batch[next + i];
            rows[i].groupFlag = in.kind->itemType;
            rows[i].record = &in.json;
            rows[i].sequence = in.sequence;
            rows[i].duplicate = in.duplicate;
        }
        size_t taken = 0;
        const auto start = std::chrono::steady_clock::now();
        if (!MessageService().saveReceiveMessages(rows, taken) || taken == 0) {
            // One record the store refuses must not cost its neighbours: each is stored on its own instead. When
            // the database refuses every write (a full disk), the stores one by one say so, once.
            if (!StoreFailures::refusesWrites(daoutil::lastStoreFailure()))
                BIMLOG_WARN("receiveNewMessages: a batch of %zu messages was not stored, storing them one by one",
                            rows.size());
            for (size_t i = next; i < batch.size(); ++i)
                receiveOne(manager, batch[i]);
            return;
        }
        countReceiveTransaction(taken, std::chrono::steady_clock::now() - start);
        afterBatchCommit();
        ConversationNotices notices;
        for (size_t i = 0; i < taken; ++i) {
            Incoming &in = batch[next + i];
            in.duplicate = rows[i].duplicate;
            in.conversationKnown = rows[i].stored && !rows[i].conversationMissing;
            finishReceived(manager, in, rows[i].stored, &notices);
        }
        next += taken;
    }
}

} // namespace pushdetail

// ---------------------------------------------------------------------------------------------
// Recall, read receipt, update

void ProtocolManager::onMessageRecallMessage(const std::string &text, const Json::Value &json)
{
    postTask([this, text, json] {
        const std::string msgId = json["msgId"].asString();
        const int itemType = json["itemType"].asInt();
        const std::string fromId = json["fromId"].asString();
        const std::string toId = json["toId"].asString();
        const std::int64_t sequence = json["msgSequence"].asInt64();
        const std::string ownId = SdkContext::instance().userId();
        const std::string peerId = itemType == 0 && fromId != ownId ? fromId : toId;
        const std::string conversationId = makeConversationId(itemType, ownId, peerId);

        const Json::Value message = recalledMessage(json, itemType);
        // A recall can overtake its message: the message is stored from the copy the recall carries.
        bool duplicate = false;
        const bool stored =
            std::make_shared<MessageService>()->saveReceiveMessage(itemType, message, sequence, duplicate);
        if (!stored && !duplicate && StoreFailures::refusesWrites(daoutil::lastStoreFailure())) {
            // Neither the message nor its recall can be kept now: left unacknowledged, the server delivers the
            // recall again.
            BIMLOG_ERROR("ProtocolManager::onMessageRecallMessage msgId = %s not stored, not acknowledged",
                         msgId.c_str());
            return;
        }
        if (!stored)
            BIMLOG_ERROR("ProtocolManager::onMessageRecallMessage save message data base error!");
        if (!MessageDao().recallMessage(msgId, fromId, toId, itemType, kMsgStateRecalled)) {
            BIMLOG_ERROR("ProtocolManager::onMessageRecallMessage data base error!");
            return;
        }
        acknowledge(msgId);
        onReceiveNewMessageConversationUpdate(itemType, conversationId, fromId, toId, peerId, message);
        if (stored) {
            const std::string callbackText =
                prepareLocalFiles(*this, itemType, conversationId, message, sequence, text);
            EngineCallbackTable::instance().recvNewMsg.fire(callbackText.c_str());
        }
        // The recall notice follows the new message, on the callback worker.
        CallbackThreadPool::instance().enqueue([text] {
            std::this_thread::sleep_for(engineTimings().recallNoticeDelay);
            EngineCallbackTable::instance().msgRevoke.fire(text.c_str());
        });
    });
}

void ProtocolManager::onMessageMessageReadedReceipt(const std::string &text, const Json::Value &json)
{
    postTask([this, json] {
        acknowledge(json["msgId"].asString());
        const int itemType = json["itemType"].asInt();
        const std::string fromId = json["fromId"].asString();
        const std::string toId = json["toId"].asString();
        const std::string ownId = SdkContext::instance().userId();
        const std::string peerId = itemType == 1 || fromId == ownId ? toId : fromId;
        const std::string conversationId = makeConversationId(itemType, ownId, peerId);
        // The conversation is read up to its newest stored message, so older ones never count as unread again.
        std::int64_t sequence = 0;
        if (!MessageDao().updateConversationMessageReaded(conversationId, sequence, MessageDao::ReadSequence::Highest))
            BIMLOG_ERROR("ProtocolManager::onMessageMessageReadedReceipt data base error!");
        notifyConversationChanged(conversationId, peerId, itemType, json);
    });
}

void ProtocolManager::onReceiveMessageUpdate(const std::string &text, const Json::Value &json)
{
    postTask([text, json] {
        const std::string msgId = json["msgId"].asString();
        const std::string groupId = json["groupId"].asString();
        const int itemType = json["itemType"].asInt();
        // A sender's local path means nothing on this machine.
        Json::Value update = json;
        removeLocalFilePaths(update);
        if (!MessageDao().updateMessageBodyAndSequence(update)) {
            BIMLOG_ERROR("ProtocolManager::onReceiveMessageUpdate message %s not updated",
                         writeCompactJsonEscaped(Json::Value(msgId)).c_str());
            return;
        }
        const std::int64_t sequence = json["msgSequence"].asInt64();
        const bool saved = itemType == 1
                               ? GroupDao().saveSyncMultiItemSequence(groupId, sequence, SyncGroupOfflineMessages)
                               : FriendDao().saveLastSeqence(kMessageSequenceItem, sequence);
        if (!saved) {
            BIMLOG_ERROR("ProtocolManager::onReceiveMessageUpdate data base error!");
            return;
        }
        acknowledge(msgId);
        EngineCallbackTable::instance().recvMsgUpdate.fire(text.c_str());
    });
}

// ---------------------------------------------------------------------------------------------
// The server's acknowledgements of the user's own messages

void ProtocolManager::onReceiveMessageUpdateAck(const std::string &, const Json::Value &json)
{
    PipelineClient::getInstance()->removeResendMessage(json["data"]["msgId"].asString());
    postTask([json] {
        const Json::Value &data = json["data"];
        const std::string msgId = data["msgId"].asString();
        const std::int64_t sequence = data["msgSequence"].asInt64();
        std::string itemId;
        std::string message;
        // -1 also when the update itself failed: then no sequence is stored and the client hears nothing.
        const int itemType =
            MessageDao().getItemTypeByupdateMessageState(msgId, kMsgStateSent, sequence, itemId, message);
        if (itemType == -1) {
            BIMLOG_ERROR("PipelineClient::onReceiveMessageUpdateAck");
            return;
        }
        const bool saved = itemType == 1
                               ? GroupDao().saveSyncMultiItemSequence(itemId, sequence, SyncGroupOfflineMessages)
                               : FriendDao().saveLastSeqence(kMessageSequenceItem, sequence);
        if (!saved) {
            BIMLOG_ERROR("ProtocolManager::onReceiveMessageUpdate data base error!");
            return;
        }
        EngineCallbackTable::instance().recvMsgUpdate.fire(message.c_str());
    });
}

namespace {

// Stores the sent state the server acknowledged and tells the client. The database's one connection may be out
// to another thread at that moment (a read of a page, a download's record): the state is not lost for it, the
// store is tried again, in turn with the worker's other tasks, until the connection comes back or the wait ends.
void storeAcknowledgement(const Json::Value &json, std::chrono::steady_clock::time_point since, bool again)
{
    const Json::Value &data = json["data"];
    const std::string msgId = data["msgId"].asString();
    const std::string conversationId = data["conversationId"].asString();
    const std::int64_t sequence = data["msgSequence"].asInt64();
    if (!MessageDao().updateMessageSendState(msgId, conversationId, kMsgStateSent, sequence)) {
        const DatabaseFailure cause = daoutil::lastStoreFailure();
        const EngineTimings &timings = engineTimings();
        // No connection, and no refusal of SQLite: the connection is out, unless the login has ended.
        if (!cause && sessionepoch::thisThreadIsCurrent() &&
            std::chrono::steady_clock::now() - since < timings.ackStoreWait) {
            if (!again)
                BIMLOG_INFO("PipelineClient::onMessageAck: the database's connection is out; the sent state of %s "
                            "waits for it",
                            msgId.c_str());
            std::this_thread::sleep_for(timings.ackStoreRetryDelay);
            postTask([json, since] { storeAcknowledgement(json, since, true); });
            return;
        }
        BIMLOG_ERROR("PipelineClient::onMessageAck: the sent state of %s was not stored: %d %s", msgId.c_str(),
                     cause.code, cause.text.c_str());
        return;
    }
    const auto &slot = EngineCallbackTable::instance().sendMessage;
    if (!slot.isSet())
        return;
    Json::Value report = data;
    report["code"] = json["code"].asInt();
    slot.fire(writeCompactJson(report).c_str());
}

} // namespace

void ProtocolManager::onMessageAck(int, const std::string &, const Json::Value &json)
{
    // From here on the message is not written again, however long the request worker takes to reach the task.
    PipelineClient::getInstance()->removeResendMessage(json["data"]["msgId"].asString());
    const auto received = std::chrono::steady_clock::now();
    postTask([json, received] { storeAcknowledgement(json, received, false); });
}

} // namespace IM
} // namespace Brevanto
