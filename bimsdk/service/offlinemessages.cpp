/*
 * Fetches the messages that arrived while the user was offline, page by page, and turns them into
 * rows for the store. loadOfflineMessages starts from the stored sequence of a stream and repeats
 * until the server marks a page as completed. Each message loses its local paths, may get new file
 * names, and is split by offlineMessageRecords into one row per body element. The rows are saved
 * before the position, so an interruption between the two makes the page come again and loses
 * nothing. Reporting the page and queueing its thumbnails follow only after both writes.
 */
#include "bimsdk/service/offlinemessages.h"

#include "bimsdk/cache/dao/groupdao.h"
#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/jsontext.h"
#include "bimsdk/network/protocolmanager.h"
#include "bimsdk/network/webapi/response/httpresponse.h"
#include "bimsdk/network/webapi/webapicall.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/service/mediafiles.h"
#include "bimsdk/service/messagerecord.h"
#include "bimsdk/service/pageretries.h"
#include "bimsdk/threadpool.h"

#include <exception>

namespace Brevanto::IM {

namespace {

constexpr int kDeletedFlag = 2;

// Whether the sticker picture of the key is in the sticker folder, where the downloads put it.
bool stickerPresent(const std::string &key)
{
    const auto path = mediaPathForKey(SdkContext::instance().faceFolder(), key);
    // A key that yields no path counts as not present, so its picture is treated as still to be
    // downloaded.
    return path && isFilePresent(*path);
}

// Summary text and state of one element of an offline message, and whether it asks for a thumbnail download;
// false for a sticker whose body cannot be read (it gets no row).
bool describeElement(int itemType, const Json::Value &element, MessageRecord &row, bool &thumbnail)
{
    // The thumbnail flag is shared by all elements of a message: it is only ever raised here, so
    // one element that needs a download is enough.
    const Json::Value &content = element["msgContent"];
    row.msgType = element["msgType"].asInt();
    row.msgContent = messageSummaryText(element);
    switch (row.msgType) {
    case kMsgTypeSticker: {
        std::string thumbUrl;
        std::string originalUrl;
        if (!readStickerUrls(content, thumbUrl, originalUrl))
            return false;
        // The state follows the original picture, the download request the thumbnail, and the two
        // are independent. With the original in the folder and the thumbnail missing, the row is
        // marked downloaded and a thumbnail is still requested.
        row.msgState = stickerPresent(originalUrl) ? kMsgStateDownloaded : kMsgStateNotDownloaded;
        thumbnail = thumbnail || !stickerPresent(thumbUrl);
        return true;
    }
    // Images and videos ask for a thumbnail without looking for an existing file; voice and file
    // elements below are marked as not downloaded but ask for none.
    case kMsgTypeImage:
    case kMsgTypeVideo:
        row.msgState = kMsgStateNotDownloaded;
        thumbnail = true;
        return true;
    case kMsgTypeVoice:
        // A group's voice element is summarised by its file name.
        if (itemType == 1)
            row.msgContent = content["fileName"].asString();
        row.msgState = kMsgStateNotDownloaded;
        return true;
    case kMsgTypeFile:
        row.msgState = kMsgStateNotDownloaded;
        return true;
    default:
        row.msgState = kMsgStateReceived;
        return true;
    }
}

// "1_<own id>_<group id>" for a group, "0_<own id>_<peer>" for a one-to-one message.
std::string conversationIdOf(int itemType, const std::string &groupId, const Json::Value &message)
{
    const std::string ownId = SdkContext::instance().userId();
    return itemType == 1 ? makeConversationId(1, ownId, groupId)
                         : makeConversationId(0, ownId, oneToOnePeer(message, ownId));
}

// The thumbnails of a stored page are fetched on the download worker, each task with its own copies.
void postThumbnailDownloads(std::vector<std::pair<std::string, Json::Value>> messages)
{
    if (messages.empty())
        return;
    // One task serves the whole page and goes through its messages in turn. The list is moved in,
    // since the caller has finished with it.
    OssDownloadFileThreadPool::instance().enqueue([messages = std::move(messages)] {
        for (const auto &[conversationId, message] : messages)
            ProtocolManager::instance().autoDownloadImageThumbnailFile(conversationId, message);
    });
}

} // namespace

// The sticker sits in JSON within JSON: content's "data" is a string that itself holds an object
// named "data". For the string {"data":{"thumbUrl":"t","originalUrl":"o"}} the results are "t" and
// "o". A missing address gives an empty string and still true; after false the outputs are not to
// be used.
bool readStickerUrls(const Json::Value &content, std::string &thumbUrl, std::string &originalUrl)
{
    try {
        const std::string text = content["data"].asString();
        Json::Value sticker;
        std::string errors;
        if (!readJson(text, sticker, errors)) {
            BIMLOG_ERROR("parseEmojiMessagbody parse json error:%s, string of %zu bytes", errors.c_str(), text.size());
            return false;
        }
        // The cast selects the const operator[], which yields a null value for a missing member
        // where the other one would insert it. The isObject check then catches that null.
        const Json::Value &data = static_cast<const Json::Value &>(sticker)["data"];
        if (!data.isObject()) {
            BIMLOG_ERROR("parseEmojiMessagbody parse json error:%s, string of %zu bytes", "no \"data\" object",
                         text.size());
            return false;
        }
        thumbUrl = data["thumbUrl"].asString();
        originalUrl = data["originalUrl"].asString();
        return true;
    } catch (const std::exception &e) {
        BIMLOG_ERROR("GroupService::parseEmojiMessagbody catch exception %s", e.what());
    }
    return false;
}

// Builds one row per body element, each starting as a copy of the fields the whole message shares.
// A message without a body gives no rows. It catches nothing itself: a member of the wrong type
// throws, and loadOfflineMessages deals with that.
std::vector<MessageRecord> offlineMessageRecords(int itemType, const std::string &groupId, const Json::Value &message,
                                                 bool &thumbnail)
{
    MessageRecord common;
    common.msgId = message["msgId"].asString();
    common.fromId = message["fromId"].asString();
    common.itemType = itemType;
    common.toId = itemType == 1 ? groupId : message["toId"].asString();
    common.conversationId = conversationIdOf(itemType, groupId, message);
    common.msgTime = message["msgTime"].asInt64();
    common.msgRandom = message["msgRandom"].asInt64();
    common.msgSequence = message["msgSequence"].asInt64();
    common.isReaded = 0;
    common.badgeMode = message["badgeMode"].asBool();
    common.atMemberList = storedAtMemberList(message);
    // A message without its own life time gets the current time in seconds.
    common.lifeTime = message.isMember("msgLifeTime") ? message["msgLifeTime"].asInt64() : webapi::nowSeconds();
    const bool deleted = message["delFlag"].asInt() == kDeletedFlag;

    std::vector<MessageRecord> rows;
    const Json::Value &body = message["msgBody"];
    const int count = static_cast<int>(body.size());
    for (int i = 0; i < count; ++i) {
        const Json::Value &element = body[Json::ArrayIndex(i)];
        MessageRecord row = common;
        if (!describeElement(itemType, element, row, thumbnail))
            continue;
        // Set after describeElement so that it replaces the state chosen there; every row of a
        // deleted message ends up as recalled.
        if (deleted)
            row.msgState = kMsgStateRecalled;
        row.msgBody = writeCompactJsonEscaped(element);
        // Index and count refer to the original body, including skipped elements. If the second of
        // three is an unreadable sticker, the rows have the indexes 0 and 2 and both a count of 3.
        row.msgIndex = i;
        row.msgCount = count;
        rows.push_back(std::move(row));
    }
    return rows;
}

// True means that the synchronisation can go on, either because the stream is complete or because
// the server refused the page. False means that it broke off; pages stored by then stay, and the
// next call resumes from the last saved sequence.
bool loadOfflineMessages(const OfflineStream &stream)
{
    GroupDao groupDao;
    int64_t sequence = groupDao.getSyncItemSequence(stream.id, stream.syncType);
    // Only the sequence is kept in the store; the sync id starts at 0 on each call and is carried
    // from page to page in memory.
    int64_t lastSyncId = 0;
    PageRetries retries(stream.name);
    HttpResponse response;
    for (;;) {
        std::string reply;
        stream.requestPage(sequence, lastSyncId, reply);
        response.setBody(reply);
        if (!response.parseMessage()) {
            // Neither sequence nor lastSyncId has changed, so going round again asks for the same
            // page.
            if (!retries.retry("reply is not readable"))
                return false;
            continue;
        }
        if (response.getCode() != 0) {
            // The server keeps these messages for the next login; the synchronisation goes on.
            BIMLOG_ERROR("%s %s: the server refused the page (code %d, %s)", stream.name, stream.id.c_str(),
                         response.getCode(), response.getError().c_str());
            return true;
        }

        int64_t maxSequence = 0;
        int64_t maxSyncId = 0;
        bool completed = false;
        std::vector<MessageRecord> rows;
        std::vector<std::pair<std::string, Json::Value>> thumbnails;
        try {
            const Json::Value &data = response.getRoot()["data"];
            maxSequence = data["maxSequence"].asInt64();
            maxSyncId = data["maxSyncId"].asInt64();
            completed = data["isCompleted"].asBool();
            // Taken by value because the message is altered below, while the reply itself stays as
            // received.
            for (Json::Value message : data["dataList"]) {
                // A sender's local path means nothing here.
                removeLocalFilePaths(message);
                const std::string conversationId = conversationIdOf(stream.itemType, stream.id, message);
                Json::Value renamed;
                // Renaming comes before the rows are built, so that the stored bodies and the
                // thumbnail downloads use the same file names.
                if (ProtocolManager::instance().renameFileNameIfFileExist(conversationId, message, renamed))
                    message["msgBody"] = renamed["msgBody"];
                bool thumbnail = false;
                const std::vector<MessageRecord> messageRows =
                    offlineMessageRecords(stream.itemType, stream.id, message, thumbnail);
                rows.insert(rows.end(), messageRows.begin(), messageRows.end());
                if (thumbnail)
                    thumbnails.emplace_back(conversationId, message);
            }
        } catch (const std::exception &e) {
            // Not retried. The rows gathered so far are dropped with nothing of this page stored,
            // so the position still points before it.
            BIMLOG_ERROR("%s catch exception %s", stream.name, e.what());
            return false;
        }
        // Either value moving is enough. After sequence 40 and sync id 7, an uncompleted page with
        // 40 and 9 is accepted, one with 40 and 7 is asked for again and its rows are dropped. A
        // completed page may repeat both, as it ends the loop anyway.
        if (!completed && maxSyncId == lastSyncId && maxSequence == sequence) {
            // A page that neither ends the stream nor moves on would be asked for forever.
            if (!retries.retry("the page does not move on"))
                return false;
            continue;
        }

        // The position moves, and the page is reported, only once its messages are stored.
        if (!retries.attempt("the page was not stored", [&] { return MessageDao().saveOfflineMessage(rows); })) {
            BIMLOG_ERROR("%s", stream.storeFailed);
            return false;
        }
        // If this fails for good, the messages are stored but the old position remains, so a later
        // run fetches the page again and saveOfflineMessage has to cope with rows it has already
        // seen.
        if (!retries.attempt("the position was not stored", [&] {
                return groupDao.saveSyncMultiItemSequence(stream.id, maxSequence, stream.syncType);
            })) {
            BIMLOG_ERROR("%s", stream.storeFailed);
            return false;
        }
        // What the user sends next is dated after the messages that came in meanwhile.
        for (const MessageRecord &row : rows)
            SdkContext::instance().noteReceivedTime(row.msgTime);
        // Needs the previous sync id along with the new one, so it must run before lastSyncId is
        // advanced below.
        stream.reportPage(lastSyncId, maxSyncId);
        postThumbnailDownloads(std::move(thumbnails));
        // The page is done, so the next one starts with a fresh count of retries.
        retries.reset();
        sequence = maxSequence;
        lastSyncId = maxSyncId;
        // Tested only at the end, so that the last page is stored and reported like the others.
        if (completed)
            return true;
    }
}

} // namespace Brevanto::IM
