// MessageService: forwarding messages to several conversations at once (command 1120).

#include "bimsdk/service/messageservice.h"

#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/cache/dao/messagerecord.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/jsontext.h"
#include "bimsdk/logtext.h"
#include "bimsdk/network/pipelineclient.h"
#include "bimsdk/network/pipelineframe.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/service/mediafiles.h"
#include "bimsdk/threadpool.h"

#include <filesystem>
#include <functional>
#include <set>

#include <json/json.h>

namespace Brevanto::IM {

namespace fs = std::filesystem;

namespace {

// Stores the forwarded message once per target (state 1) and sends it, kept for resending. A record too long for
// one frame, or one that cannot be stored, goes nowhere: fail gets the error text.
void storeAndSendForward(MessageService &service, const std::string &stored, const std::string &sent,
                         const BIMCommCallback &callback, const std::function<void(const std::string &error)> &fail)
{
    // The length is checked on the text that travels, not on the stored one, which may be longer
    // because it can still hold local paths. A body of exactly kMaxFrameBodyLength bytes passes.
    // Checking before the save means that a refused message leaves no row waiting in the sending
    // state.
    if (sent.size() > static_cast<size_t>(kMaxFrameBodyLength)) {
        BIMLOG_ERROR("MessageService forward of %zu bytes does not fit a frame", sent.size());
        fail("message too long");
        return;
    }
    // The rows are written before the frame goes out, so a message that reaches the pipeline has
    // its stored counterpart. The empty error text tells a failed save apart from the length
    // error.
    if (!service.saveForwardMessage(stored, kMsgStateSending)) {
        fail(std::string());
        return;
    }
    // From here on the pipeline owns the outcome: it gets the callback, and fail is not used on
    // this path.
    PipelineClient::getInstance()->sendDataAndKeepForResend(PipelineCommand::kFileMessage, sent, callback);
}

// The local files of the message to forward (from its last body element).
struct ForwardMedia
{
    // The paths are kept as UTF-8 and pass through utf8ToAnsi just before a file is touched. An
    // empty path means that nothing was found.
    std::string filePath;
    // Keys are the "url" values of the message. Together with a conversation folder a key gives
    // the local path, so the same key serves for the source and for each target.
    std::string thumbnailKey;
    std::string thumbnailPath;
    std::string bigKey;
    std::string bigPath;
};

// Fills each element's "filePath" where it has none (the file lies where its download put it) and collects the
// files of the last element. Throws on members of the wrong kind.
ForwardMedia localMediaOf(int msgType, Json::Value &record, const std::string &folderName)
{
    const SdkContext &context = SdkContext::instance();
    ForwardMedia media;
    // The loop takes the elements by reference, so a path that is filled in below lands in the
    // caller's record.
    for (Json::Value &element : record["msgBody"]) {
        Json::Value &content = element["msgContent"];
        // Reading goes through a const reference because the non-const operator[] of jsoncpp
        // inserts a null member for a missing name, and that would end up in the forwarded
        // message. Through the const one a missing member reads as an empty string.
        const Json::Value &given = content;
        const std::string fileName = given["fileName"].asString();
        std::string folder;
        std::string key;
        // Starting afresh for each element keeps the keys of an earlier one from mixing with those
        // of the last.
        media = ForwardMedia();
        if (msgType == kMsgTypeFile) {
            folder = context.fileFolder() + "/" + folderName;
            key = given["url"].asString();
        } else if (msgType == kMsgTypeImage) {
            // Of the image forms, type 1 is the original and only helps to find the file by name,
            // type 2 is the big image and type 3 the thumbnail. Other types are passed over.
            folder = context.imageFolder() + "/" + folderName;
            for (const Json::Value &form : given["imageArray"]) {
                const int type = form["type"].asInt();
                if (type == 1)
                    key = form["url"].asString();
                else if (type == 2)
                    media.bigKey = form["url"].asString();
                else if (type == 3)
                    media.thumbnailKey = form["url"].asString();
            }
            media.thumbnailPath = mediaPathForKey(folder, media.thumbnailKey).value_or(std::string());
            media.bigPath = mediaPathForKey(folder, media.bigKey).value_or(std::string());
        } else if (msgType == kMsgTypeVideo) {
            folder = context.videoFolder() + "/" + folderName;
            key = given["videoUrl"].asString();
            media.thumbnailKey = given["thumbUrl"].asString();
            media.thumbnailPath = mediaPathForKey(folder, media.thumbnailKey).value_or(std::string());
        } else {
            continue;
        }
        // A "filePath" is only ever the own user's: received messages are stored without one.
        media.filePath = given["filePath"].asString();
        // A path already in the message wins. Otherwise the file is looked up in the source
        // conversation's folder, and "filePath" is written only if something was found.
        if (media.filePath.empty()) {
            media.filePath = mediaPathForName(folder, fileName, key).value_or(std::string());
            if (!media.filePath.empty())
                content["filePath"] = media.filePath;
        }
    }
    return media;
}

// Copies the thumbnail (and big image) into each target conversation's folder, where their downloads would put
// them. A source that cannot be read is not copied: an empty file would count as present and hide the real one.
void copyMediaToTargets(int msgType, const ForwardMedia &media, const std::set<std::string> &targetFolders)
{
    const SdkContext &context = SdkContext::instance();
    // Anything but an image counts as a video here, so the caller must pass one of these two
    // types.
    const std::string base = msgType == kMsgTypeImage ? context.imageFolder() : context.videoFolder();
    auto copy = [](const std::string &source, const std::optional<std::string> &target) {
        if (source.empty() || !target || !isFilePresent(SdkContext::utf8ToAnsi(source)))
            return;
        const std::string to = SdkContext::utf8ToAnsi(*target);
        makeParentFolders(to);
        std::error_code ec;
        // The error_code overload reports a failure without throwing. A failed copy is logged and
        // the forward goes on, since the message itself does not depend on it.
        fs::copy_file(SdkContext::utf8ToAnsi(source), to, fs::copy_options::overwrite_existing, ec);
        if (ec)
            BIMLOG_ERROR("MessageService::forwardMessage cannot copy %s to %s: %s", describePath(source).c_str(),
                         describePath(*target).c_str(), ec.message().c_str());
    };
    // The folder names come as a set, so a target listed twice is copied to once.
    for (const std::string &folderName : targetFolders) {
        const std::string folder = base + "/" + folderName;
        copy(media.thumbnailPath, mediaPathForKey(folder, media.thumbnailKey));
        if (msgType == kMsgTypeImage)
            copy(media.bigPath, mediaPathForKey(folder, media.bigKey));
    }
}

} // namespace

// Takes a finished record, adds the id and time, and leaves storing and sending to the pool. The
// id is returned before either has happened; a later failure comes as code 2 through the callback.
// Stored and sent text are the same here, with no local paths removed.
const char *MessageService::forwardMsg(const std::string &record, const BIMCommCallback &callback)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::string completed;
    m_lastMsgId = buildNewMsgIdAndMsgTime(PipelineCommand::kFileMessage, record, completed);
    // The shared pointer keeps the service alive until the job has run, even if its other owners
    // let go of it.
    std::shared_ptr<MessageService> self = shared_from_this();
    ThreadPool::instance().enqueue([self, completed, callback] {
        storeAndSendForward(*self, completed, completed, callback,
                            [&](const std::string &error) { invokeCallbackDetached(2, callback, error, completed); });
    });
    return handBack(m_lastMsgId);
}

// Builds a new message from the stored rows of an old one and sends it to the targets. The work
// runs in the pool, so the return value is an empty string and the outcome comes through the
// callback: 3 for a message that is missing or cannot be parsed, 2 for an unreadable media file or
// a failed store or length check.
const char *MessageService::forwardMessage(const std::string &msgId, const std::string &conversationId,
                                           const std::string &targets, const BIMCommCallback &callback)
{
    const std::string folderName = SdkContext::md5Hex(conversationId);
    std::shared_ptr<MessageService> self = shared_from_this();
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_lastMsgId.clear();
    }
    ThreadPool::instance().enqueue([self, msgId, conversationId, targets, callback, folderName] {
        const std::vector<MessageRecord> rows = MessageDao().getMessageByMsgIdAndConversationId(msgId, conversationId);
        if (rows.empty()) {
            invokeCallbackDetached(3, callback, std::string(), msgId);
            return;
        }
        const std::string ownId = SdkContext::instance().userId();
        Json::Value record(Json::objectValue);
        int msgType = 0;
        ForwardMedia media;
        std::set<std::string> targetFolders;
        try {
            record["fromId"] = ownId;
            record["msgBody"] = Json::Value(Json::arrayValue);
            // Each row carries one body element: a message stored as two rows becomes one record
            // with two entries in "msgBody". msgRandom is overwritten on each pass, so the last
            // row's value stays.
            for (const MessageRecord &row : rows) {
                record["msgRandom"] = Json::Int64(row.msgRandom);
                record["badgeMode"] = 0;
                Json::Value element;
                std::string errors;
                // One unreadable row ends the whole forward, so no message goes out with a part
                // missing. sendForwardVideoMessage differs: it leaves such a row out.
                if (!readJson(row.msgBody, element, errors)) {
                    BIMLOG_ERROR("MessageService::forwardMessage json error %s", errors.c_str());
                    invokeCallbackDetached(3, callback, std::string(), msgId);
                    return;
                }
                record["msgBody"].append(element);
            }
            // The last row decides the type, which matches localMediaOf, whose result describes
            // the last element.
            msgType = rows.back().msgType;

            Json::Value targetList;
            if (readJson(targets, targetList)) {
                record["toId"] = targetList;
                // The name built here must match the conversation id whose hash names the media
                // folder. With own id "u1", a target of itemType 0 and itemId "u2" gives
                // "0_u1_u2", and the MD5 of that is the folder.
                for (const Json::Value &target : targetList) {
                    const std::string targetConversation =
                        std::to_string(target["itemType"].asInt()) + "_" + ownId + "_" + target["itemId"].asString();
                    targetFolders.insert(SdkContext::md5Hex(targetConversation));
                }
            }

            // This must come before the id is built below, because it adds the found paths to the
            // record that gets stored.
            media = localMediaOf(msgType, record, folderName);
            if (msgType == kMsgTypeImage || msgType == kMsgTypeVideo || msgType == kMsgTypeFile) {
                const bool fileReadable =
                    !media.filePath.empty() && isFilePresent(SdkContext::utf8ToAnsi(media.filePath));
                const bool bigReadable = !media.bigPath.empty() && isFilePresent(SdkContext::utf8ToAnsi(media.bigPath));
                // One readable file is enough. bigPath is filled for images only, so a file or
                // video depends on filePath alone, while an image may still go out with just its
                // big form.
                if (!fileReadable && !bigReadable) {
                    BIMLOG_ERROR("MessageService::forwardMessage file %s of %s cannot be read",
                                 describePath(media.filePath).c_str(), msgId.c_str());
                    invokeCallbackDetached(2, callback, std::string(), msgId);
                    return;
                }
            }
        } catch (const std::exception &e) {
            BIMLOG_ERROR("MessageService::forwardMessage json error %s", e.what());
            invokeCallbackDetached(3, callback, std::string(), msgId);
            return;
        }

        // Copying waits until the last check has passed, so a refused forward leaves no files
        // behind. It precedes the save, so the thumbnails are in place when the new rows appear.
        if (msgType == kMsgTypeImage || msgType == kMsgTypeVideo)
            copyMediaToTargets(msgType, media, targetFolders);

        std::string newId;
        Json::Value completed;
        std::string stored;
        self->buildNewMsgIdAndMsgTime(newId, PipelineCommand::kFileMessage, record, completed, stored);
        // Two texts leave this point: the stored one keeps "filePath" for this machine, the sent
        // one has the local paths taken out.
        const std::string sent = self->stripLocalFilePaths(completed);
        storeAndSendForward(*self, stored, sent, callback,
                            [&](const std::string &error) { invokeCallbackDetached(2, callback, error, sent); });
    });
    return handBack(std::string());
}

const char *MessageService::sendForwardVideoMessage(const std::string &msgId, const std::string &conversationId,
                                                    const std::string &targets,
                                                    const TransferProgressCallback &progress, const void *userData)
{
    // The parameter is a reference that may be gone when the job runs, so the job captures a copy.
    // userData is passed on as a bare pointer and must stay valid until the report.
    const TransferProgressCallback callback = progress;
    std::shared_ptr<MessageService> self = shared_from_this();
    ThreadPool::instance().enqueue([self, msgId, conversationId, targets, callback, userData] {
        const std::vector<MessageRecord> rows = MessageDao().getMessageByMsgIdAndConversationId(msgId, conversationId);
        Json::Value record(Json::objectValue);
        for (const MessageRecord &row : rows) {
            record["fromId"] = row.fromId;
            record["msgRandom"] = Json::Int64(row.msgRandom);
            record["badgeMode"] = 0;
            // The try block sits inside the loop, so a row that throws is logged and the others
            // are still added.
            try {
                Json::Value element;
                if (readJson(row.msgBody, element))
                    record["msgBody"].append(element);
            } catch (const std::exception &e) {
                BIMLOG_ERROR("MessageService::sendForwardVideoMessage json error %s", e.what());
            }
        }
        Json::Value targetList;
        if (readJson(targets, targetList))
            record["toId"] = targetList;

        std::string stored;
        {
            // The lock covers only the building of the id and its assignment to the shared
            // m_lastMsgId; storing and sending run without it.
            std::lock_guard<std::recursive_mutex> lock(self->m_mutex);
            self->m_lastMsgId =
                self->buildNewMsgIdAndMsgTime(PipelineCommand::kFileMessage, writeCompactJsonEscaped(record), stored);
        }
        // This overload returns the completed record as text, so it is parsed again to take out
        // the local paths.
        Json::Value completed;
        readJson(stored, completed);
        // The pipeline gets an empty callback. The caller hears only of a failure, as a progress
        // report of zeros.
        storeAndSendForward(*self, stored, self->stripLocalFilePaths(completed), BIMCommCallback(),
                            [&](const std::string &) { reportFileFailure(callback, userData); });
    });
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return handBack(m_lastMsgId);
}

} // namespace Brevanto::IM
