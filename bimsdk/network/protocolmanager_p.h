#pragma once

// Shared pieces of the ProtocolManager source files: how a handler hands its task to the request worker and how
// a task acknowledges a push.

#include "bimsdk/cache/dao/messagerecord.h"
#include "bimsdk/cache/extenditemrecord.h"

#include <json/json.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Brevanto::IM {
class ProtocolManager;
}

namespace Brevanto::IM::pushdetail {

// A new-message push waiting for the rest of its burst.
struct HeldMessage
{
    int command = 0;
    std::string text;
    Json::Value json;
};

// The new messages held for one task of the request worker.
struct HeldMessages
{
    std::vector<HeldMessage> messages;
    size_t bytes = 0;
    bool posted = false; // its task is on the request worker's queue
};

// What the conversation notice of a new message is written from.
struct ConversationNoticeRows
{
    std::string showName;
    std::vector<ConversationRecord> conversations;
    std::vector<ConversationSetRecord> settings;
    std::vector<ExtendItemRecord> items;
};

// The conversation notices of one stored batch of new messages, by conversation id: the rows of each conversation
// are read once, after the batch's commit, and serve the notice of each of its messages. Request worker only.
using ConversationNotices = std::map<std::string, ConversationNoticeRows>;

// Request worker: stores the held messages of a burst in one transaction, then acknowledges and reports each in
// arrival order; when the transaction fails, each message is stored on its own instead.
void receiveNewMessages(ProtocolManager &manager, std::vector<HeldMessage> held);

// The transactions the new-message pushes were stored in since the process started: how many, and how many
// messages they held (a message stored on its own counts as a transaction of one).
struct ReceiveBatchCounts
{
    std::uint64_t transactions = 0;
    std::uint64_t messages = 0;
};
ReceiveBatchCounts receiveBatchCounts();
// storeTime: how long the store call of the transaction took, its commit included.
void countReceiveTransaction(std::size_t messages, std::chrono::steady_clock::duration storeTime);
// The store times of the latest transactions (up to 4,096), oldest first; the list is emptied.
std::vector<std::chrono::steady_clock::duration> takeReceiveStoreTimes();

// Runs between a batch's commit and its acknowledgements; tests set it to stop the process there. Empty by default.
void setAfterBatchCommit(std::function<void()> hook);
void afterBatchCommit();

// Posts the task of a push to the request worker.
void postTask(std::function<void()> task);

// The receipt of a push: 1045 {"msgId": msgId}.
void acknowledge(const std::string &msgId);

} // namespace Brevanto::IM::pushdetail
