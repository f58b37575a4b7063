#pragma once

// Access to the messages and conversations of the per-user database.
//
// Every method borrows the single connection of the "sdk_user" pool for the whole call and gives it back at the
// end. A call that finds the connection taken touches nothing and returns its failure value. Values always reach
// SQL as bound parameters; only the fixed table names are part of a statement's text.

#include "bimsdk/cache/dao/messagerecord.h"
#include "bimsdk/cache/extenditemrecord.h"

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

namespace Brevanto::IM {

class MessageDao
{
public:
    // --- storing and deleting messages ---

    // Outgoing messages (a send, or the rows of a forward): rows replaced by key; the first record of each
    // conversation becomes its last message.
    bool saveMessage(const std::vector<MessageRecord> &messages);
    // One pushed message. Stores nothing and sets duplicate when the message is stored already; otherwise stores the
    // rows, updates the conversation (unread count included) and advances the synchronisation cursor.
    // conversationMissing, when given, receives whether the stored message's conversation had no row.
    bool saveReceiveMessage(int itemType, int64_t sequence, const std::vector<MessageRecord> &messages, bool &duplicate,
                            bool *conversationMissing = nullptr);
    // One pushed message of a batch: its rows in, whether it was found stored already out.
    struct ReceivedRows
    {
        int itemType = 0;
        int64_t sequence = 0;
        std::vector<MessageRecord> records;
        bool duplicate = false;
        bool conversationMissing = false; // out: its conversation had no row (the batch ends with it)
    };
    // Pushed messages from the front of the batch in one transaction, each as saveReceiveMessage stores it, in their
    // order; a message stored before (or earlier in the batch) is marked duplicate and left out. taken receives how
    // many were handled: the transaction ends after a message whose conversation has no row yet, since the unread
    // counts of the messages after it count on the row its push handler makes. False when any store fails: the
    // transaction is rolled back and nothing of the batch is stored.
    bool saveReceiveMessages(std::vector<ReceivedRows> &batch, size_t &taken);
    // One page of offline messages; unread counts follow the read sequences of the conversation settings.
    bool saveOfflineMessage(const std::vector<MessageRecord> &messages);
    // Rewrites stored rows of a pushed message; no conversation or cursor is touched.
    bool replaceReceiveMessage(const std::vector<MessageRecord> &messages);
    // Whether a row with the message's "fromId", "toId" and "msgId" is stored. Database errors reach the caller.
    bool isMessageExist(const Json::Value &message);
    // Deletes one element of a message and repairs the conversation row.
    bool deleteMessage(const std::string &conversationId, const std::string &msgId, const std::string &fromId,
                       const std::string &toId, int msgIndex);
    // Deletes the listed messages of one conversation and repairs the conversation row.
    bool deleteMessage(const std::string &conversationId, const std::vector<std::string> &msgIds);

    // --- conversation list, conversation rows, unread counts and drafts ---

    bool getConversationList(std::string &result);
    // What a new conversation row says of its last message.
    enum class RowMessage
    {
        None,         // none: a conversation the user starts
        NewestStored, // the newest stored message of the conversation: the one that made it
    };
    bool createConversationByToItemId(const ConversationRecord &conversation, std::string &result,
                                      RowMessage message = RowMessage::None);
    bool isConversationIdExist(const std::string &conversationId);
    bool saveConversionList(const std::vector<ConversationRecord> &conversations);
    bool deleteConversationByConversationId(const std::string &conversationId);
    bool deleteConversationList(const std::vector<std::string> &conversationIds);
    bool resetConversationUnReadCount(const std::string &conversationId);
    // The read sequence that updateConversationMessageReaded stores.
    enum class ReadSequence
    {
        Given,   // the sequence passed in
        Highest, // the highest sequence stored for the conversation, so no older message counts as unread again
    };
    // Marks the conversation read: unread count 0, every row read, the stored read sequence as `stored` says.
    // sequence comes back as the conversation's highest sequence (0 without messages).
    bool updateConversationMessageReaded(const std::string &conversationId, int64_t &sequence,
                                         ReadSequence stored = ReadSequence::Given);
    bool setConversationDraft(const std::string &conversationId, const std::string &draft);

    // --- history pages, lookups and state updates ---

    bool getConversationMessage(const std::string &conversationId, int count, int64_t beforeTime, std::string &result);
    // kind: 0 every message, 1 images and videos, 2 files.
    bool getConversationMessageByType(const std::string &conversationId, int kind, int64_t beforeTime, int count,
                                      std::string &result);
    std::string getMessageBodyByMessageId(const std::string &msgId, const std::string &conversationId, int msgType);
    std::vector<MessageRecord> getMessageByMsgId(const std::string &msgId, const std::string &toId, int itemType);
    std::vector<MessageRecord> getMessageByMsgIdAndConversationId(const std::string &msgId,
                                                                  const std::string &conversationId);
    bool getSequenceByMessageId(const std::string &fromId, const std::string &toId, int itemType,
                                const std::string &msgId, int64_t &sequence, int64_t &msgTime);
    bool updateMessageSendState(const std::string &msgId, const std::string &conversationId, int state,
                                int64_t sequence);
    bool updateMessageSendState(const std::string &msgId, int state);
    int getItemTypeByupdateMessageState(const std::string &msgId, int state, int64_t sequence, std::string &itemId,
                                        std::string &result);
    // In one transaction: the state of the message's rows, and, for a message of someone else, one unread message
    // less in its conversation (never below 0).
    bool updateMessageState(const std::string &msgId, const std::string &fromId, const std::string &toId, int itemType,
                            int state);
    // A recalled message: updateMessageState under the name the recall pushes use.
    bool recallMessage(const std::string &msgId, const std::string &fromId, const std::string &toId, int itemType,
                       int state)
    {
        return updateMessageState(msgId, fromId, toId, itemType, state);
    }
    bool updateMessageState(const std::string &msgId, const std::string &conversationId, uint8_t msgType, int state);
    bool updateMessageBodyAndSequence(const Json::Value &update);

    // --- conversation settings and custom items ---

    bool saveConversationSetList(const std::vector<ConversationSetRecord> &settings,
                                 const std::vector<ExtendItemRecord> &items);
    bool deleteAllConversationSet();
    // Which settings rows getConversationAndExtendInfo reads: every stored one, or those of the listed conversations
    // (what a notice about them needs, without reading every conversation's row for each message received).
    enum class SettingRows
    {
        All,
        OfListed,
    };
    bool getConversationAndExtendInfo(const std::vector<std::string> &conversationIds,
                                      std::vector<ConversationRecord> &conversations,
                                      std::vector<ConversationSetRecord> &settings,
                                      std::vector<ExtendItemRecord> &items, SettingRows settingRows = SettingRows::All);
    bool updateConverSationSetAndExtend(const std::string &update);
    bool updateConverSationSetAndExtend(const Json::Value &update);
};

// Reading a conversation id ("<item type>_<own id>_<item id>").
int conversationItemType(const std::string &conversationId);
std::string conversationItemId(const std::string &conversationId);

// The conversation list keeps at most this many bytes of a summary text, cut on a character boundary.
std::string cutSummaryText(const std::string &text, bool stopAtNul);

} // namespace Brevanto::IM
