#pragma once

// The engine's message service: turns engine message records into stored rows and makes the stored and the
// sent copy of media messages.

#include "bimsdk/bimcommcallback.h"
#include "bimsdk/bimdefine.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <json/value.h>

namespace Brevanto::IM {

// Posted work holds the service through shared ownership: create it with std::make_shared.
class MessageService : public std::enable_shared_from_this<MessageService>
{
public:
    // --- sending ---
    // The texts that sendNewMsg and resendMsg return stay valid on the calling thread until its next call of
    // either; copy them before handing them to another thread.

    // Checks the send rate on the server clock, completes the record (UTF-8 JSON text) with id, random number and
    // time, and posts the store and the write to the request worker. Returns the message id, or an empty text
    // when the send was refused, the type is neither one-to-one nor group, or the record did not parse. The write
    // is reported to callback from the network thread; a refusal or a failed store from a thread of its own.
    // The conversation id is not read: the record's "toId" or "groupId" addresses the message.
    const char *sendNewMsg(const char *conversationId, BIMConvType type, const char *record,
                           const BIMCommCallback &callback);
    // Sends a stored message of the own user again with its id and random number and a new time. Returns msgId
    // itself when the type is unknown or no such message is stored (nothing is reported then).
    const char *resendMsg(const char *msgId, const char *toId, BIMConvType type, const BIMCommCallback &callback);

    // Completes a record for a send with `command`: a new "msgId" and "msgRandom" when it has no id, and always a
    // new "msgTime" on the server clock. Returns the id (empty when the record does not parse) and writes the
    // compact completed record into `completed`.
    std::string buildNewMsgIdAndMsgTime(uint16_t command, const std::string &record, std::string &completed);
    // The same for a parsed record; also makes the id the service's last message id.
    void buildNewMsgIdAndMsgTime(std::string &msgId, uint16_t command, const Json::Value &record,
                                 Json::Value &completed, std::string &completedText);

    // Calls callback once with (code, error, data) on a new thread and returns at once.
    static void invokeCallbackDetached(int code, const BIMCommCallback &callback, const std::string &error,
                                       const std::string &data);

    // Recall request (1050) and read receipt (1106): the request worker completes the request from the store and
    // writes it; only the write is reported.
    void recallMessage(const std::string &request, const BIMCommCallback &callback);
    void setMessageReaded(const std::string &request, const BIMCommCallback &callback);

    // The id built by the latest operation that built one.
    std::string lastMsgId() const;
    // Guards the send state (last id, recent send times) and the media sends' upload records.
    std::recursive_mutex &mutex() const { return m_mutex; }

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

private:
    // Fills "msgId" and "msgRandom" when the record has no id, and "msgTime"; returns the id. Throws when the
    // record is not an object or a member has the wrong type.
    static std::string completeRecord(uint16_t command, Json::Value &record);
    // The per-thread text behind a returned id.
    static const char *handBack(const std::string &id);
    void postSend(bool groupFlag, const std::string &record, const BIMCommCallback &callback, uint16_t command,
                  bool keepForResend);

    mutable std::recursive_mutex m_mutex;
    std::string m_lastMsgId;
    // Server times of the latest accepted sendNewMsg calls; at most two after each.
    std::set<int64_t> m_timeSet;
};

} // namespace Brevanto::IM
