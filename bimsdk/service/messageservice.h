#pragma once

// The engine's message service: turns engine message records into stored rows and makes the stored and the
// sent copy of media messages.

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

namespace Brevanto::IM {

class MessageService
{
public:
    // --- storing sent and received messages ---

    // A message the own user sends (or a record the client stores locally) with the given state.
    bool saveMessage(int groupFlag, int state, const std::string &record);
    // A pushed message; false with duplicate set when it was stored before.
    bool saveReceiveMessage(int groupFlag, const Json::Value &record, int64_t sequence, bool &duplicate);
    // Rewrites the stored rows of a pushed message after the push handler changed it.
    bool replaceReceiveMessage(int groupFlag, const Json::Value &record, int64_t sequence);
    // A forwarded message, stored once for each target of its "toId" array.
    bool saveForwardMessage(const std::string &record, int state);
    // Whether the pushed message is stored already. Database errors reach the caller.
    bool isMessageExist(const Json::Value &record);
    bool deleteLocalMessage(const std::string &conversationId, const std::vector<std::string> &msgIds);

    // --- the two copies of a media message ---
    // Each returns the compact text of the copy that is sent (without "filePath") and writes the compact text
    // of the copy that is stored into storedCopy.

    std::string fillFileMessageKeys(const Json::Value &record, const std::string &fileKey, std::string &storedCopy);
    std::string fillImageMessageKeys(const Json::Value &record, const std::string &thumbnailKey,
                                     const std::string &bigImageKey, const std::string &originalKey,
                                     std::string &storedCopy);
    std::string fillVideoMessageKeys(const Json::Value &record, const std::string &thumbnailKey,
                                     const std::string &videoKey, std::string &storedCopy);
    std::string stripLocalFilePaths(const Json::Value &record);
};

} // namespace Brevanto::IM
