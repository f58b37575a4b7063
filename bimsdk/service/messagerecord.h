#pragma once

// Rules of the engine message record: summary texts, states of received elements and the
// conversation id of a message.

#include <cstdint>
#include <string>

#include <json/value.h>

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

// The element's one-line summary; throws Json::Exception when the element is not an object.
std::string messageSummaryText(const Json::Value &element);

// State of a received element: 5 for text, voice, command and custom elements, 6 (media not downloaded)
// otherwise.
int receivedMessageState(int msgType);

// "<item type>_<own id>_<item id>".
std::string makeConversationId(int itemType, const std::string &ownId, const std::string &itemId);

// The peer of a one-to-one message as the own user sees it: the receiver of a message the own user sent,
// the sender otherwise.
std::string oneToOnePeer(const Json::Value &record, const std::string &ownId);

// How "atMemberList" is stored: its styled JSON text, or an empty text when the record has none.
std::string storedAtMemberList(const Json::Value &record);

// Removes "filePath" from the "msgContent" of every body element.
void removeLocalFilePaths(Json::Value &record);

} // namespace Brevanto::IM
