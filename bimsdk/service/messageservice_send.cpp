// MessageService: the send path of complete records, resends, recall requests and read receipts.

#include "bimsdk/service/messageservice.h"

#include "bimsdk/cache/dao/daoutil.h"
#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/enginetimings.h"
#include "bimsdk/jsontext.h"
#include "bimsdk/network/pipelineclient.h"
#include "bimsdk/network/pipelineframe.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/service/completion.h"
#include "bimsdk/service/messagerecord.h"
#include "bimsdk/service/storefailures.h"
#include "bimsdk/threadpool.h"

#include <atomic>
#include <functional>
#include <iostream>
#include <list>
#include <stdexcept>
#include <thread>

#include <json/json.h>

namespace Brevanto::IM {

namespace {

constexpr char kDataBaseError[] = "data base error";
constexpr char kMessageTooLong[] = "message too long";

// Maps a conversation type to its pipeline command. Any type other than single and group ends in
// 0, which sendNewMsg and resendMsg take as unsupported: they return at once, without storing,
// sending or calling back.
uint16_t commandOf(BIMConvType type)
{
    switch (type) {
    case kBIMConvSingle:
        return PipelineCommand::kSingleMessage;
    case kBIMConvGroup:
        return PipelineCommand::kGroupMessage;
    }
    return 0;
}

// "<item type>_<own id>_<peer>" of a read receipt: the group for a group, otherwise whichever of sender and
// receiver is not the own user.
std::string readReceiptConversationId(int itemType, const std::string &fromId, const std::string &toId)
{
    // The peer is toId for a group or for a message the own user sent, otherwise fromId, so both
    // directions of a one-to-one chat give the same id. With own id "a", item type 0 and a message
    // from "b" to "a", the result is "0_a_b", and so it is for one from "a" to "b".
    const std::string ownId = SdkContext::instance().userId();
    const std::string &peer = itemType == 1 || fromId == ownId ? toId : fromId;
    return std::to_string(itemType) + "_" + ownId + "_" + peer;
}

} // namespace

// Returns a pointer into a buffer that belongs to the calling thread. It holds until the next
// handBack on that thread, so a caller that needs the id longer has to copy it. Sends on other
// threads do not disturb it, as they would a pointer into m_lastMsgId itself.
const char *MessageService::handBack(const std::string &id)
{
    thread_local std::string buffer;
    buffer = id;
    return buffer.c_str();
}

std::string MessageService::lastMsgId() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_lastMsgId;
}

void MessageService::invokeCallbackDetached(int code, const BIMCommCallback &callback, const std::string &error,
                                            const std::string &data)
{
    // Without a callback there is nobody to tell, so no task is started. Otherwise the task
    // captures copies of everything, because the arguments may be gone by the time it runs.
    if (!callback.callback())
        return;
    runDetachedReport([callback, code, error, data] {
        complete(callback, code, error, data, "MessageService::invokeCallbackDetached");
    });
}

// Checks the send window, completes the record on the calling thread and leaves storing and
// writing to postSend, so the returned id says nothing yet about success. An empty string comes
// back when the send is refused or the type is unsupported. The mutex is held throughout because
// m_timeSet and m_lastMsgId are shared between sends.
const char *MessageService::sendNewMsg(const char * /*conversationId*/, BIMConvType type, const char *record,
                                       const BIMCommCallback &callback)
{
    const std::string recordText = record ? record : "";
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Cleared first so that the early returns below hand back an empty id and not that of the
    // previous message.
    m_lastMsgId.clear();

    const SdkContext &context = SdkContext::instance();
    // m_timeSet holds at most the two latest send times, and the older one decides, which allows
    // two sends per window. With a window of 1000 ms and sends at 0 and 400, one at 900 is refused
    // (900 - 0 < 1000), while one at 1000 passes and leaves 400 and 1000 in the set. The newest
    // time is only logged.
    if (m_timeSet.size() >= 2) {
        // Differences in 64 bits: a gap of more than 24.8 days would wrap a 32-bit one negative.
        const int64_t now = context.serverTimeMs();
        const int64_t newest = *m_timeSet.rbegin();
        const int64_t older = *std::next(m_timeSet.rbegin());
        BIMLOG_INFO("sendNewMsg,serverTime: %lld,timeSet: %lld,inter: %lld", static_cast<long long>(now),
                    static_cast<long long>(newest), static_cast<long long>(now - newest));
        BIMLOG_INFO("sendNewMsg,mTimeTemp: %lld,timeSet: %lld,inter: %lld", static_cast<long long>(newest),
                    static_cast<long long>(older), static_cast<long long>(now - older));
        if (now - older < engineTimings().sendRefuseWindow.count()) {
            // A refused send reports code 2 with no error text and the record as it was given. Its
            // time is not added to the set, so repeated attempts do not prolong the wait.
            invokeCallbackDetached(2, callback, std::string(), recordText);
            return handBack(m_lastMsgId);
        }
    }
    // Noted before the type and size checks, so a send that one of them turns down still counts
    // towards the window.
    m_timeSet.insert(context.serverTimeMs());
    if (m_timeSet.size() > 2)
        m_timeSet.erase(m_timeSet.begin());

    const uint16_t command = commandOf(type);
    if (command == 0)
        return handBack(m_lastMsgId);

    std::string completed;
    const std::string msgId = buildNewMsgIdAndMsgTime(command, recordText, completed);
    // The size is checked on the completed text, since the added id, random number and time count
    // towards the frame as well. m_lastMsgId is still empty here, so the caller gets no id for a
    // record that was not taken.
    if (completed.size() > static_cast<size_t>(kMaxFrameBodyLength)) {
        // A frame's 16-bit length cannot carry it: refused before anything is stored.
        BIMLOG_ERROR("sendNewMsg record of %zu bytes does not fit a frame", completed.size());
        invokeCallbackDetached(2, callback, kMessageTooLong, completed);
        return handBack(m_lastMsgId);
    }
    m_lastMsgId = msgId;
    postSend(command == PipelineCommand::kGroupMessage, completed, callback, command, true);
    return handBack(m_lastMsgId);
}

// Rebuilds a stored message from its rows and posts it again under its old id. It neither consults
// nor fills m_timeSet, so resends do not count towards the window of sendNewMsg. The early returns
// give back the caller's own pointer, the last return one from handBack.
const char *MessageService::resendMsg(const char *msgId, const char *toId, BIMConvType type,
                                      const BIMCommCallback &callback)
{
    const uint16_t command = commandOf(type);
    if (command == 0 || !msgId)
        return msgId;
    const int itemType = command == PipelineCommand::kGroupMessage ? 1 : 0;
    const std::vector<MessageRecord> rows = MessageDao().getMessageByMsgId(msgId, toId ? toId : "", itemType);
    if (rows.empty())
        return msgId;

    Json::Value record(Json::objectValue);
    record["msgId"] = msgId;
    record["msgBody"] = Json::Value(Json::arrayValue);
    // Each row holds one body element, so the elements are collected in msgBody while the message
    // fields are simply written again; with several rows the last one determines them, badgeMode
    // included.
    for (const MessageRecord &row : rows) {
        record["fromId"] = row.fromId;
        record[itemType == 0 ? "toId" : "groupId"] = row.toId;
        record["msgRandom"] = Json::Int64(row.msgRandom);
        record["badgeMode"] = row.msgType == kMsgTypeText ? 0 : 1;
        Json::Value element;
        std::string errors;
        try {
            // A row whose body cannot be read is logged and left out, and the other elements are
            // still sent.
            if (readJson(row.msgBody, element, errors))
                record["msgBody"].append(element);
            else
                BIMLOG_ERROR("resendMsg body of %s is not JSON: %s", msgId, errors.c_str());
        } catch (const std::exception &e) {
            BIMLOG_ERROR("resendMsg body of %s: %s", msgId, e.what());
        }
    }

    // Taken only now, so that the store is read without holding up other sends; from here on
    // m_lastMsgId is written and read back.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::string completed;
    // The record already carries msgId, so completeRecord keeps it and the stored msgRandom and
    // renews only msgTime.
    m_lastMsgId = buildNewMsgIdAndMsgTime(command, writeCompactJsonEscaped(record), completed);
    postSend(itemType == 1, completed, callback, command, false);
    return handBack(m_lastMsgId);
}

void MessageService::postSend(bool groupFlag, const std::string &record, const BIMCommCallback &callback,
                              uint16_t command, bool keepForResend)
{
    // The task shares ownership of the service, which keeps it alive until the worker is done.
    // This requires that the service is itself owned by a shared_ptr; otherwise shared_from_this
    // throws.
    std::shared_ptr<MessageService> self = shared_from_this();
    ThreadPool::instance().enqueue([self, groupFlag, record, callback, command, keepForResend] {
        // The message is stored in the sending state before anything is written to the pipeline.
        // If that fails the task ends here, so no message goes out that has no row.
        if (!self->saveMessage(groupFlag ? 1 : 0, kMsgStateSending, record)) {
            // A new send says why, with SQLite's words when it refused the write; a resend reports the failure
            // without a text unless SQLite gave one.
            invokeCallbackDetached(
                2, callback, StoreFailures::errorText(daoutil::lastStoreFailure(), keepForResend ? kDataBaseError : ""),
                record);
            return;
        }
        PipelineClient *pipeline = PipelineClient::getInstance();
        // True for a new send, false for a resend, which therefore goes out without being kept by
        // the pipeline a second time.
        if (keepForResend)
            pipeline->sendDataAndKeepForResend(command, record, callback);
        else
            pipeline->sendData(command, record, callback);
    });
}

// Fills in what the server needs and returns the message id. An id already in the record is kept;
// msgTime is overwritten in either case. It throws when the record is no object or a member has
// the wrong type, and both buildNewMsgIdAndMsgTime overloads turn that into an empty id.
std::string MessageService::completeRecord(uint16_t command, Json::Value &record)
{
    if (!record.isObject())
        throw std::invalid_argument("the record is not a JSON object");
    const Json::Value &given = record; // reads add no members
    std::string msgId = given["msgId"].asString();
    if (msgId.empty()) {
        const bool group = command == PipelineCommand::kGroupMessage;
        // A new id is built on the group id for a group and on the own user id for a one-to-one
        // message.
        const std::string prefix = group ? given["groupId"].asString() : SdkContext::instance().userId();
        std::string digits;
        msgId = PipelineClient::getInstance()->createMsgId(group ? 1 : 0, prefix, digits);
        record["msgId"] = msgId;
        // The random number is taken from the digits createMsgId returned along with the id, so
        // the two belong together. Text that is not a number makes stoul throw.
        record["msgRandom"] = Json::UInt(std::stoul(digits));
    }
    record["msgTime"] = Json::Int64(SdkContext::instance().messageTimeMs());
    return msgId;
}

// Text form, used by sendNewMsg and resendMsg. On failure it returns an empty id and leaves
// completed untouched. It does not set m_lastMsgId; the callers do that under their lock.
std::string MessageService::buildNewMsgIdAndMsgTime(uint16_t command, const std::string &record, std::string &completed)
{
    Json::Value value;
    std::string errors;
    std::string msgId;
    try {
        if (!readJson(record, value, errors)) {
            BIMLOG_ERROR("PipelineClient::sendData parse json error %s", errors.c_str());
            return std::string();
        }
        msgId = completeRecord(command, value);
    } catch (const std::exception &e) {
        BIMLOG_ERROR("PipelineClient::sendData parse json error %s", e.what());
        return std::string();
    }
    const SdkContext &context = SdkContext::instance();
    BIMLOG_INFO("create msgId(%s), currTime(%lld) diffTime(%lld), serverTimeMap(%lld)", msgId.c_str(),
                static_cast<long long>(SdkContext::currentTimeMs()), static_cast<long long>(context.diffTime()),
                static_cast<long long>(value["msgTime"].asInt64()));
    completed = writeCompactJsonEscaped(value);
    return msgId;
}

// Form for a record that is already parsed. Unlike the text form it stores the id in m_lastMsgId
// itself, and a failure empties both that and msgId while completed and completedText keep what
// they held.
void MessageService::buildNewMsgIdAndMsgTime(std::string &msgId, uint16_t command, const Json::Value &record,
                                             Json::Value &completed, std::string &completedText)
{
    // completeRecord changes its argument, so it works on a copy and the caller's record stays as
    // it was.
    Json::Value value = record;
    std::string id;
    try {
        id = completeRecord(command, value);
    } catch (const std::exception &e) {
        BIMLOG_ERROR("PipelineClient::sendData parse json error %s", e.what());
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_lastMsgId = id;
    }
    msgId = id;
    if (id.empty())
        return;
    BIMLOG_INFO("create msgId(%s), currServerTime(%lld) diffTime(%lld)", id.c_str(),
                static_cast<long long>(value["msgTime"].asInt64()),
                static_cast<long long>(SdkContext::instance().diffTime()));
    // The text has to be written before the next line moves the value away.
    completedText = writeCompactJsonEscaped(value);
    completed = std::move(value);
}

namespace {

// Posts a client request that the request worker completes from the store (fill adds members to it) and writes
// with command. Only the write is reported: a request that is not JSON is dropped silently, one whose members
// cannot be read with an ERROR line.
void postCompletedRequest(const std::string &request, const BIMCommCallback &callback, uint16_t command,
                          const char *operation, std::function<void(const Json::Value &given, Json::Value &out)> fill)
{
    ThreadPool::instance().enqueue([request, callback, command, operation, fill = std::move(fill)] {
        Json::Value value;
        if (!readJson(request, value))
            return;
        std::string text;
        try {
            // fill reads from this unchanged copy while it writes to value, so a member it
            // replaces can still be read in its original form.
            const Json::Value given = value; // reads add no members
            fill(given, value);
            text = writeCompactJsonEscaped(value);
        } catch (const std::exception &e) {
            BIMLOG_ERROR("%s pase json catch exception %s!", operation, e.what());
            return;
        }
        PipelineClient::getInstance()->sendData(command, text, callback);
    });
}

} // namespace

void MessageService::recallMessage(const std::string &request, const BIMCommCallback &callback)
{
    postCompletedRequest(request, callback, PipelineCommand::kRecallMessage, "MessageService::recallMessage",
                         [](const Json::Value &given, Json::Value &out) {
                             int64_t sequence = 0;
                             int64_t msgTime = 0;
                             // If the store does not know the message, the request goes out as the
                             // client gave it, without a sequence or time from here.
                             if (MessageDao().getSequenceByMessageId(
                                     given["fromId"].asString(), given["toId"].asString(), given["itemType"].asInt(),
                                     given["msgId"].asString(), sequence, msgTime)) {
                                 out["msgSequence"] = Json::Int64(sequence);
                                 out["msgTime"] = Json::Int64(msgTime);
                             }
                         });
}

void MessageService::setMessageReaded(const std::string &request, const BIMCommCallback &callback)
{
    postCompletedRequest(request, callback, PipelineCommand::kReadReceipt, "MessageService::setMessageReaded",
                         [](const Json::Value &given, Json::Value &out) {
                             const std::string conversationId = readReceiptConversationId(
                                 given["itemType"].asInt(), given["fromId"].asString(), given["toId"].asString());
                             // The highest sequence is stored as read, so older messages never count as unread
                             // again.
                             int64_t sequence = 0;
                             MessageDao().updateConversationMessageReaded(conversationId, sequence,
                                                                          MessageDao::ReadSequence::Highest);
                             // Written whether or not the update found anything; the sequence
                             // starts at 0 and stays there unless the call above sets it.
                             out["msgSequence"] = Json::Int64(sequence);
                         });
}

} // namespace Brevanto::IM
