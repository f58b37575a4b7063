#pragma once

// The offline messages of one conversation, paged from the web API into the user's database at login: one
// loader for the one-to-one peers and the groups, which differ only in their requests, reports, sync type
// and conversation ids.

#include "bimsdk/cache/dao/messagerecord.h"

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Brevanto::IM {

struct OfflineStream
{
    const char *name;        // the loader's name in log lines
    int itemType;            // 0 one-to-one, 1 group
    int syncType;            // its position in im_sync_multi_item
    std::string id;          // the peer's user id, or the group id
    const char *storeFailed; // ERROR text of a page the database refused at the bound
    // Asks for the page after (sequence, last sync id); the reply text goes to reply.
    std::function<void(int64_t sequence, int64_t lastSyncId, std::string &reply)> requestPage;
    // Tells the server that the page (start, end] of sync ids is stored.
    std::function<void(int64_t syncIdStart, int64_t syncIdEnd)> reportPage;
};

// Pages the stream from its stored position until a page says it is the last: each page's messages are stored
// in one call, then its position, then the page is reported. A refused page ends the loader with true (the
// synchronisation goes on); an unreadable page, or one the database refuses, is asked for (or stored) again
// within the retry budget and ends the loader with false at the bound, as does a page of the wrong shape.
bool loadOfflineMessages(const OfflineStream &stream);

// The stored rows of one offline message, one per body element (a sticker element whose body cannot be read
// gives none). thumbnail tells whether a thumbnail download is due for the message.
std::vector<MessageRecord> offlineMessageRecords(int itemType, const std::string &groupId, const Json::Value &message,
                                                 bool &thumbnail);

// The object keys of a custom sticker element's "msgContent": its "data" is text holding JSON whose "data"
// object carries "thumbUrl" and "originalUrl". False, with an ERROR line, when that text cannot be read.
bool readStickerUrls(const Json::Value &content, std::string &thumbUrl, std::string &originalUrl);

} // namespace Brevanto::IM
