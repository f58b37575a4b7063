#pragma once

// Rules of the engine message record: summary texts, states of received elements and the
// conversation id of a message.

#include "bimsdk/cache/dao/messagerecord.h"

#include <cstdint>
#include <string>

#include <json/value.h>

namespace Brevanto::IM {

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
