// MessageService: downloads of the media of stored image, video and file messages, and of single objects.

#include "bimsdk/service/messageservice.h"

#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/cache/dao/messagerecord.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/jsontext.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/service/mediafiles.h"
#include "bimsdk/threadpool.h"

#include <json/json.h>

namespace Brevanto::IM {

namespace {

using WhenPresent = MediaDownloadStep::WhenPresent;
using Kind = tivora::downloads::Kind;

// The steps of a message download from its stored body; false when nothing is to be fetched.
bool stepsOf(int msgType, bool again, const Json::Value &body, const std::string &folderName,
             std::vector<MediaDownloadStep> &steps)
{
    const SdkContext &context = SdkContext::instance();
    // The reads on const JSON yield a null value for a missing member, so an absent field becomes
    // an empty text or zero further down. A member of the wrong type throws instead, which
    // postMessageDownload catches.
    const Json::Value &content = body["msgContent"];
    const WhenPresent refetch = WhenPresent::FetchAgain;
    switch (msgType) {
    case kMsgTypeImage: {
        // Each form of the picture is bounded by the size the message gives it.
        MediaDownloadStep thumbnail{Kind::Thumbnail, {}, {}, false, again ? refetch : WhenPresent::Skip};
        MediaDownloadStep original{Kind::Picture, {}, {}, true, again ? refetch : WhenPresent::Skip};
        MediaDownloadStep big{Kind::Preview, {}, {}, true, again ? refetch : WhenPresent::SkipReporting};
        // Array order does not matter: each entry fills the step its type selects, and the pushes
        // below fix the sequence as thumbnail, original, big. With [{type 1, url "b"}, {type 3,
        // url "a"}] the steps are "a" then "b", and big is left out because its key stayed empty.
        // When a type occurs twice, the later entry's key and size win.
        for (const Json::Value &form : content["imageArray"]) {
            const int type = form["type"].asInt();
            // Any other type has no step to fill, so the entry is skipped and the remaining forms
            // are still fetched.
            MediaDownloadStep *step = type == 1 ? &original : type == 2 ? &big : type == 3 ? &thumbnail : nullptr;
            if (!step)
                continue;
            step->key = form["url"].asString();
            step->announcedSize = announcedSizeOf(form["size"]);
        }
        const std::string fileName = content["fileName"].asString();
        const std::string folder = context.imageFolder() + "/" + folderName;
        if (!thumbnail.key.empty()) {
            thumbnail.path = mediaPathForKey(folder, thumbnail.key);
            steps.push_back(thumbnail);
        }
        if (!original.key.empty()) {
            // Only the original takes the message's fileName for its path; the other two forms are
            // named from their object keys. The path has to be set before push_back, which copies
            // the step.
            original.path = mediaPathForName(folder, fileName, original.key);
            steps.push_back(original);
        }
        if (!big.key.empty()) {
            big.path = mediaPathForKey(folder, big.key);
            steps.push_back(big);
        }
        return true;
    }
    case kMsgTypeVideo: {
        const std::string videoKey = content["videoUrl"].asString();
        const std::string fileName = content["fileName"].asString();
        const std::string thumbnailKey = content["thumbUrl"].asString();
        // Without a video key the whole message is given up, its thumbnail included.
        if (videoKey.empty())
            return false;
        const std::string folder = context.videoFolder() + "/" + folderName;
        // For a video message, the again flag changes this step alone.
        steps.push_back({Kind::Thumbnail, thumbnailKey, mediaPathForKey(folder, thumbnailKey), false,
                         again ? refetch : WhenPresent::Skip, announcedSizeOf(content["thumbSize"])});
        // A video on disk is fetched again by both forms; a failed fetch keeps it.
        steps.push_back({Kind::Video, videoKey, mediaPathForName(folder, fileName, videoKey), true, refetch,
                         announcedSizeOf(content["videoSize"])});
        return true;
    }
    case kMsgTypeFile: {
        const std::string fileKey = content["url"].asString();
        const std::string fileName = content["fileName"].asString();
        // The local path is built from the message's file name, so a file message without one has
        // nothing to fetch.
        if (fileName.empty())
            return false;
        const std::string folder = context.fileFolder() + "/" + folderName;
        steps.push_back({Kind::File, fileKey, mediaPathForName(folder, fileName, fileKey), true,
                         again ? refetch : WhenPresent::Finish, announcedSizeOf(content["fileSize"])});
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// Works in two stages: a request worker task reads the stored body and turns it into steps, then a
// download worker task runs them. The caller has usually returned by then, so ids and callback are
// captured by value. userData is captured as a bare pointer and must stay valid until the last
// report. The service itself is not captured, so the queued work does not depend on its lifetime.
void MessageService::postMessageDownload(int msgType, bool again, const std::string &msgId,
                                         const std::string &conversationId, TransferProgressCallback progress,
                                         void *userData)
{
    ThreadPool::instance().enqueue([msgType, again, msgId, conversationId, progress, userData] {
        const std::string text = MessageDao().getMessageBodyByMessageId(msgId, conversationId, msgType);
        Json::Value body;
        // This early return, like the others in this task, ends the request without a call to
        // progress; the caller has already been given true.
        if (!readJson(text, body))
            return; // not stored, or not JSON
        MediaDownload download;
        try {
            // The type inside the body must agree with the requested one, because stepsOf reads
            // different fields for each type.
            if (body["msgType"].asInt() != msgType)
                return;
            // The folder name is the digest of the conversation id, so media of one conversation
            // share a folder under each of the image, video and file roots.
            if (!stepsOf(msgType, again, body, SdkContext::md5Hex(conversationId), download.steps))
                return;
        } catch (const std::exception &e) {
            if (msgType == kMsgTypeVideo)
                BIMLOG_ERROR("MessageService::downloadVideoFile parseMessage error %s", e.what());
            else
                BIMLOG_ERROR("MessageService::downloadImgFile parseMessage error %s", e.what());
            // Nothing has been queued at this point, so steps collected before the exception are
            // dropped with the local download and no partial set is fetched.
            return;
        }
        download.progress = progress;
        download.userData = userData;
        // Attached only once there are steps to run, so a request that ended above leaves the
        // message's state as it was.
        download.recordState = messageStateRecorder(msgId, conversationId, msgType);
        // The transfer moves to the download worker so that a long fetch does not hold up the
        // request worker. The job takes its own copy of download, as the local one ends with this
        // task.
        OssDownloadFileThreadPool::instance().enqueue([download] { runMediaDownload(download); });
    });
}

// True means only that the request was queued; whether the message exists is found out later on
// the worker.
bool MessageService::downloadImgFile(const std::string &msgId, const std::string &conversationId,
                                     const TransferProgressCallback &progress, void *userData)
{
    postMessageDownload(kMsgTypeImage, false, msgId, conversationId, progress, userData);
    return true;
}

bool MessageService::reDownloadImgFile(const std::string &msgId, const std::string &conversationId,
                                       const TransferProgressCallback &progress, void *userData)
{
    // The true flag gives all three picture forms FetchAgain in place of their separate rules for
    // a file already present.
    postMessageDownload(kMsgTypeImage, true, msgId, conversationId, progress, userData);
    return true;
}

bool MessageService::downloadVideoFile(const std::string &msgId, const std::string &conversationId,
                                       const TransferProgressCallback &progress, void *userData)
{
    postMessageDownload(kMsgTypeVideo, false, msgId, conversationId, progress, userData);
    return true;
}

bool MessageService::reDownloadVideoFile(const std::string &msgId, const std::string &conversationId,
                                         const TransferProgressCallback &progress, void *userData)
{
    postMessageDownload(kMsgTypeVideo, true, msgId, conversationId, progress, userData);
    return true;
}

bool MessageService::downloadFile_obsolete(const std::string &msgId, const std::string &conversationId,
                                           const TransferProgressCallback &progress, const void *userData)
{
    // The cast only fits the shared void pointer parameter; the pointer is passed along here and
    // not written through.
    postMessageDownload(kMsgTypeFile, false, msgId, conversationId, progress, const_cast<void *>(userData));
    return true;
}

bool MessageService::reDownloadFile(const std::string &msgId, const std::string &conversationId,
                                    const TransferProgressCallback &progress, const void *userData)
{
    postMessageDownload(kMsgTypeFile, true, msgId, conversationId, progress, const_cast<void *>(userData));
    return true;
}

void MessageService::downloadFile(const std::string &objectKey, const std::string &folder,
                                  const TransferProgressCallback &progress, void *userData)
{
    // No stored message belongs to this object, so there is no body to look up and recordState
    // stays unset. The job can therefore go straight to the download worker without passing the
    // request worker.
    MediaDownload download;
    download.progress = progress;
    download.userData = userData;
    download.delayedReports = false;
    // Photos and the like: single pictures of the user's folders.
    download.steps.push_back({Kind::Preview, objectKey, mediaPathInside(folder, objectKey), true, WhenPresent::Finish});
    OssDownloadFileThreadPool::instance().enqueue([download] { runMediaDownload(download); });
}

} // namespace Brevanto::IM
