#pragma once

// Row records of the message store: one im_msg row, one im_conversation row, one im_conversation_set row.

#include <cstdint>
#include <string>

namespace Brevanto::IM {

// Message states (msg_state / "msgState").
enum MessageState : int
{
    kMsgStateSending = 1,
    kMsgStateSent = 2,
    kMsgStateFailed = 3,
    kMsgStateRecalled = 4,
    kMsgStateReceived = 5,
    kMsgStateNotDownloaded = 6,
    kMsgStateDownloadFailed = 7,
    kMsgStateDownloaded = 8,
};

// Message types of a body element ("msgType").
enum MessageType : int
{
    kMsgTypeText = 1,
    kMsgTypeSticker = 2,
    kMsgTypeImage = 4,
    kMsgTypeVoice = 5,
    kMsgTypeVideo = 6,
    kMsgTypeFile = 7,
    kMsgTypeCommand = 8,
    kMsgTypeCustom = 255,
};

// One stored body element of a message (a message with N elements is stored as N rows).
struct MessageRecord
{
    std::string msgId;          // msg_id
    std::string fromId;         // from_id
    std::string toId;           // to_id: the receiving user, or the group id of a group message
    std::string conversationId; // conversation_id
    int itemType = 0;           // item_type: 0 one-to-one, 1 group
    int msgType = 0;            // msg_type of this element
    std::string msgContent;     // msg_content: the element's summary text
    std::string msgBody;        // msg_body: the element as compact JSON text
    int64_t msgTime = 0;        // msg_time, milliseconds since 1970
    int64_t msgRandom = 0;      // msg_random
    int64_t msgSequence = 0;    // msg_sequence, 0 until the server gives one
    int msgState = 0;           // msg_state
    int isReaded = 0;           // is_readed
    int msgIndex = 0;           // msg_index: position of the element
    int msgCount = 0;           // msg_count: number of elements of the message
    bool badgeMode = false;     // not stored: true when the message must not count as unread
    std::string atMemberList;   // at_member_list
    int64_t lifeTime = 0;       // not stored: a pushed message with a life time of 0 or less is dropped
};

// One row of the conversation list.
struct ConversationRecord
{
    std::string conversationId; // conversation_id
    std::string itemId;         // item_id: the peer's user id or the group id
    int itemType = 0;           // item_type
    std::string lastMsgId;      // last_msg_id
    std::string lastMsgContent; // last_msg_content
    int64_t lastMsgTime = 0;    // last_msg_time, milliseconds since 1970
    int unreadCount = 0;        // unread_count
    std::string draftMsg;       // draft_msg
};

// The settings of one conversation.
struct ConversationSetRecord
{
    std::string conversationId;  // conversation_id
    std::string itemId;          // item_id
    int itemType = 0;            // item_type
    int doNotDisturb = 0;        // do_not_disturb
    int64_t conversationTop = 0; // conversation_top: the server's pinning value, 0 when not pinned
    int64_t readedSequence = 0;  // readed_msg_sequence: read up to this sequence
};

} // namespace Brevanto::IM
