// FaceService: sticker files fetched into the user's sticker folder.

#include "bimsdk/service/faceservice.h"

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

// Puts a sticker file into the user's face folder on pool threads, reporting through the caller's
// progress callback. Both overloads build the same one-step MediaDownload and run it with
// runMediaDownload on OssDownloadFileThreadPool. The overload for a message first reads the stored
// message on ThreadPool to find the key and adds a recorder for that message's state; the other
// uses the URL as the key. Both return true once the work is queued, so the result says nothing
// about the download.
MediaDownload stickerDownload(const std::string &key, TransferProgressCallback progress, void *userData)
{
    MediaDownload download;
    download.progress = progress;
    download.userData = userData;
    download.steps.push_back({tivora::downloads::Kind::Sticker, key,
                              mediaPathForKey(SdkContext::instance().faceFolder(), key), true,
                              MediaDownloadStep::WhenPresent::Finish});
    return download;
}

} // namespace

bool FaceService::downloadFaceFile(const std::string &msgId, const std::string &conversationId,
                                   const TransferProgressCallback &progress, const void *userData)
{
    // The task runs after this method has returned, so it captures copies; userData stays a bare
    // pointer whose target must outlive the download.
    const TransferProgressCallback callback = progress;
    void *data = const_cast<void *>(userData);
    ThreadPool::instance().enqueue([msgId, conversationId, callback, data] {
        const std::string text = MessageDao().getMessageBodyByMessageId(msgId, conversationId, kMsgTypeSticker);
        Json::Value body;
        if (!readJson(text, body))
            return; // not stored, or not JSON
        std::string key;
        try {
            if (body["msgType"].asInt() != kMsgTypeSticker)
                return;
            Json::Value sticker;
            // The content's data field is itself JSON text, hence the second parse; the URL lies
            // one level deeper, in that text's own data object.
            if (!readJson(body["msgContent"]["data"].asString(), sticker))
                return;
            key = sticker["data"]["originalUrl"].asString();
        } catch (const std::exception &e) {
            BIMLOG_ERROR("FaceService::downloadFaceFile parse message error %s", e.what());
            return;
        }
        MediaDownload download = stickerDownload(key, callback, data);
        download.recordState = messageStateRecorder(msgId, conversationId, kMsgTypeSticker);
        OssDownloadFileThreadPool::instance().enqueue([download] { runMediaDownload(download); });
    });
    return true;
}

bool FaceService::downloadFaceFile(const std::string &faceUrl, const TransferProgressCallback &progress, void *userData)
{
    const TransferProgressCallback callback = progress;
    OssDownloadFileThreadPool::instance().enqueue([faceUrl, callback, userData] {
        BIMLOG_INFO("faceUrl = %s ", faceUrl.c_str());
        if (faceUrl.empty())
            return;
        const MediaDownload download = stickerDownload(faceUrl, callback, userData);
        // front() has an element because stickerDownload adds exactly one step.
        const std::string path = download.steps.front().path.value_or(std::string());
        BIMLOG_INFO("strThumbnailFileToSave = %s ", path.c_str());
        BIMLOG_INFO("strThumbnailFileToSave = %s ", SdkContext::utf8ToAnsi(path).c_str());
        runMediaDownload(download);
    });
    return true;
}

} // namespace Brevanto::IM
