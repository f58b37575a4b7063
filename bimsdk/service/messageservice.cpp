// MessageService: storing sent and received messages, and the two copies of a media message.

#include "bimsdk/service/messageservice.h"

#include "bimsdk/cache/dao/daoutil.h"
#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/cache/dao/messagerecord.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/jsontext.h"
#include "bimsdk/logtext.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/service/messagerecord.h"
#include "bimsdk/service/storefailures.h"

#include <memory>

#include <json/json.h>

namespace Brevanto::IM {

namespace {

// The values every row of a sent or pushed message shares: ids, conversation, item type, time and random number.
MessageRecord commonOf(int groupFlag, const Json::Value &record)
{
    const std::string ownId = SdkContext::instance().userId();
    MessageRecord common;
    common.msgId = record["msgId"].asString();
    common.fromId = record["fromId"].asString();
    if (groupFlag != 0) {
        common.toId = record["groupId"].asString();
        common.conversationId = makeConversationId(groupFlag, ownId, common.toId);
    } else {
        // Whatever its state, a one-to-one message belongs to the conversation of the own user and the peer.
        common.toId = record["toId"].asString();
        common.conversationId = makeConversationId(0, ownId, oneToOnePeer(record, ownId));
    }
    common.itemType = groupFlag;
    common.msgTime = record["msgTime"].asInt64();
    common.msgRandom = record["msgRandom"].asUInt();
    return common;
}

// A pushed message adds the server's sequence and badge mode. Pushed records never keep a local path: a
// "filePath" of the sender's machine means nothing here, and our own paths are set only by our own downloads.
MessageRecord pushedCommon(int groupFlag, const Json::Value &pushed)
{
    MessageRecord common = commonOf(groupFlag, pushed);
    common.msgSequence = pushed["msgSequence"].asInt64();
    common.badgeMode = pushed["badgeMode"].asBool();
    return common;
}

// The rows of a record: one per body element, each with the common values of the message.
// receivedStates: state 5 or 6 by element type instead of the common state; forward: stickers get no summary.
std::vector<MessageRecord> buildRecords(const Json::Value &record, const MessageRecord &common, bool receivedStates,
                                        bool forward)
{
    std::vector<MessageRecord> records;
    const Json::Value &body = record["msgBody"];
    const int count = static_cast<int>(body.size());
    for (int i = 0; i < count; ++i) {
        const Json::Value &element = body[Json::ArrayIndex(i)];
        MessageRecord r = common;
        r.msgType = element["msgType"].asInt();
        r.msgContent = forward && r.msgType == kMsgTypeSticker ? std::string() : messageSummaryText(element);
        r.msgBody = writeCompactJsonEscaped(element);
        if (receivedStates)
            r.msgState = receivedMessageState(r.msgType);
        r.isReaded = 1;
        r.msgIndex = i;
        r.msgCount = count;
        records.push_back(std::move(r));
    }
    return records;
}

} // namespace

bool MessageService::saveMessage(int groupFlag, int state, const std::string &record)
{
    Json::Value value;
    std::string errors;
    if (!readJson(record, value, errors)) {
        BIMLOG_ERROR("saveMessage pase json error = %s", errors.c_str());
        return false;
    }
    std::vector<MessageRecord> records;
    try {
        BIMLOG_INFO("saveMessage pase json, sendDataValue %s", describeJson(value).c_str());
        MessageRecord common = commonOf(groupFlag, value);
        common.msgState = state;
        common.atMemberList = storedAtMemberList(value);
        for (const Json::Value &element : value["msgBody"])
            BIMLOG_INFO("saveMessage pase json, msgType %s, contentValue %s", describeJson(element["msgType"]).c_str(),
                        describeJson(element["msgContent"]).c_str());
        records = buildRecords(value, common, false, false);
    } catch (const std::exception &e) {
        BIMLOG_ERROR("saveMessage pase json catch exception %s!", e.what());
        return false;
    }
    if (!MessageDao().saveMessage(records)) {
        // The caller's completion says why; the log says it once per run of refusals.
        StoreFailures::instance().failed("saveMessage", daoutil::lastStoreFailure(), false);
        return false;
    }
    StoreFailures::instance().stored();
    return true;
}

bool MessageService::receivedRecords(int groupFlag, const Json::Value &record, std::vector<MessageRecord> &records)
{
    try {
        Json::Value pushed = record;
        removeLocalFilePaths(pushed);
        MessageRecord common = pushedCommon(groupFlag, pushed);
        common.atMemberList = storedAtMemberList(pushed);
        common.lifeTime =
            pushed.isMember("msgLifeTime") ? pushed["msgLifeTime"].asInt64() : SdkContext::currentTimeMs() / 1000;
        records = buildRecords(pushed, common, true, false);
        return true;
    } catch (const std::exception &e) {
        BIMLOG_ERROR("saveReceiveMessage pase json catch exception %s!", e.what());
        return false;
    }
}

bool MessageService::saveReceiveMessage(int groupFlag, const Json::Value &record, int64_t sequence, bool &duplicate,
                                        bool *conversationMissing)
{
    std::vector<MessageRecord> records;
    if (!receivedRecords(groupFlag, record, records))
        return false;
    if (!MessageDao().saveReceiveMessage(groupFlag, sequence, records, duplicate, conversationMissing)) {
        // A pushed message has no request to complete: the client hears of a database that refuses writes once
        // per run.
        StoreFailures::instance().failed("saveReceiveMessage", daoutil::lastStoreFailure(), true);
        return false;
    }
    StoreFailures::instance().stored();
    return true;
}

bool MessageService::saveReceiveMessages(std::vector<ReceivedMessage> &messages, size_t &taken)
{
    taken = 0;
    std::vector<MessageDao::ReceivedRows> batch;
    std::vector<ReceivedMessage *> inBatch;
    for (ReceivedMessage &message : messages) {
        message.stored = false;
        message.conversationMissing = false;
        MessageDao::ReceivedRows rows;
        rows.itemType = message.groupFlag;
        rows.sequence = message.sequence;
        // A push that cannot be read stays out of the batch, neither stored nor acknowledged.
        if (!receivedRecords(message.groupFlag, *message.record, rows.records))
            continue;
        batch.push_back(std::move(rows));
        inBatch.push_back(&message);
    }
    if (batch.empty()) {
        taken = messages.size();
        return true;
    }
    size_t rowsTaken = 0;
    if (!MessageDao().saveReceiveMessages(batch, rowsTaken)) {
        // The messages are stored one by one next, where a database that refuses writes is logged and told.
        if (!StoreFailures::refusesWrites(daoutil::lastStoreFailure()))
            BIMLOG_ERROR("saveReceiveMessages data base error, %zu messages not stored together", batch.size());
        return false;
    }
    StoreFailures::instance().stored();
    for (size_t i = 0; i < rowsTaken; ++i) {
        inBatch[i]->duplicate = inBatch[i]->duplicate || batch[i].duplicate;
        inBatch[i]->stored = !batch[i].duplicate;
        inBatch[i]->conversationMissing = batch[i].conversationMissing;
    }
    // Unreadable pushes before the last message handled are handled too (as not stored).
    taken =
        rowsTaken == batch.size() ? messages.size() : static_cast<size_t>(inBatch[rowsTaken - 1] - messages.data()) + 1;
    return true;
}

bool MessageService::replaceReceiveMessage(int groupFlag, const Json::Value &record, int64_t /*sequence*/)
{
    std::vector<MessageRecord> records;
    try {
        Json::Value pushed = record;
        removeLocalFilePaths(pushed);
        records = buildRecords(pushed, pushedCommon(groupFlag, pushed), true, false);
    } catch (const std::exception &e) {
        BIMLOG_ERROR("replaceReceiveMessage pase json catch exception %s!", e.what());
        return false;
    }
    if (!MessageDao().replaceReceiveMessage(records)) {
        StoreFailures::instance().failed("replaceReceiveMessage", daoutil::lastStoreFailure(), true);
        return false;
    }
    return true;
}

bool MessageService::saveForwardMessage(const std::string &record, int state)
{
    Json::Value value;
    std::string errors;
    if (!readJson(record, value, errors)) {
        BIMLOG_ERROR("saveForwardMessage parse json error = %s", errors.c_str());
        return false;
    }
    try {
        const std::string ownId = SdkContext::instance().userId();
        MessageRecord common;
        common.msgId = value["msgId"].asString();
        common.fromId = value["fromId"].asString();
        common.msgTime = value["msgTime"].asInt64();
        common.msgRandom = value["msgRandom"].asUInt();
        common.msgSequence = value["msgSequence"].asInt64();
        common.msgState = state;
        common.atMemberList = storedAtMemberList(value);

        std::vector<MessageRecord> records;
        for (const Json::Value &target : value["toId"]) {
            MessageRecord perTarget = common;
            perTarget.toId = target["itemId"].asString();
            perTarget.itemType = target["itemType"].asInt();
            perTarget.conversationId = makeConversationId(perTarget.itemType != 0 ? 1 : 0, ownId, perTarget.toId);
            const auto built = buildRecords(value, perTarget, false, true);
            records.insert(records.end(), built.begin(), built.end());
            if (!MessageDao().saveMessage(records)) {
                BIMLOG_ERROR("saveForwardMessage data base error!");
                return false;
            }
        }
    } catch (const std::exception &e) {
        BIMLOG_ERROR("saveForwardMessage pase json catch exception %s!", e.what());
        return false;
    }
    return true;
}

bool MessageService::isMessageExist(const Json::Value &record)
{
    return MessageDao().isMessageExist(record);
}

bool MessageService::deleteLocalMessage(const std::string &conversationId, const std::vector<std::string> &msgIds)
{
    return MessageDao().deleteMessage(conversationId, msgIds);
}

namespace {

// Walks the body elements of both copies: fill writes the object keys into an element's "msgContent"; the sent
// copy loses "filePath".
template<typename Fill> std::string makeCopies(const Json::Value &record, std::string &storedCopy, Fill fill)
{
    Json::Value stored = record;
    Json::Value sent = record;
    const Json::ArrayIndex count = record["msgBody"].size();
    for (Json::ArrayIndex i = 0; i < count; ++i) {
        Json::Value &sentContent = sent["msgBody"][i]["msgContent"];
        sentContent.removeMember("filePath");
        fill(stored["msgBody"][i]["msgContent"]);
        fill(sentContent);
    }
    storedCopy = writeCompactJsonEscaped(stored);
    return writeCompactJsonEscaped(sent);
}

} // namespace

std::string MessageService::fillFileMessageKeys(const Json::Value &record, const std::string &fileKey,
                                                std::string &storedCopy)
{
    return makeCopies(record, storedCopy, [&](Json::Value &content) { content["url"] = fileKey; });
}

std::string MessageService::fillVideoMessageKeys(const Json::Value &record, const std::string &thumbnailKey,
                                                 const std::string &videoKey, std::string &storedCopy)
{
    return makeCopies(record, storedCopy, [&](Json::Value &content) {
        content["videoUrl"] = videoKey;
        content["thumbUrl"] = thumbnailKey;
    });
}

std::string MessageService::fillImageMessageKeys(const Json::Value &record, const std::string &thumbnailKey,
                                                 const std::string &bigImageKey, const std::string &originalKey,
                                                 std::string &storedCopy)
{
    Json::Value stored = record;
    Json::Value sent = record;
    try {
        const Json::ArrayIndex count = record["msgBody"].size();
        for (Json::ArrayIndex i = 0; i < count; ++i) {
            Json::Value &sentContent = sent["msgBody"][i]["msgContent"];
            sentContent.removeMember("filePath");
            for (Json::Value *content : {&stored["msgBody"][i]["msgContent"], &sentContent}) {
                if (!content->isMember("imageArray"))
                    continue;
                for (Json::Value &form : (*content)["imageArray"]) {
                    const int type = form["type"].asInt();
                    form["url"] = type == 1 ? originalKey : type == 2 ? bigImageKey : thumbnailKey;
                }
            }
        }
    } catch (const Json::Exception &) {
        // A malformed element ends the walk; the copies stay as far as they were made.
    }
    storedCopy = writeCompactJsonEscaped(stored);
    return writeCompactJsonEscaped(sent);
}

std::string MessageService::stripLocalFilePaths(const Json::Value &record)
{
    std::string stored;
    return makeCopies(record, stored, [](Json::Value &) {});
}

} // namespace Brevanto::IM
