// MessageService: file, image and video sends with their uploads, resends of stored media messages, single
// uploads and pausing video uploads.

#include "bimsdk/service/messageservice.h"

#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/cache/dao/messagerecord.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/enginetimings.h"
#include "bimsdk/jsontext.h"
#include "bimsdk/logtext.h"
#include "bimsdk/network/pipelineclient.h"
#include "bimsdk/network/pipelineframe.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/service/completion.h"
#include "bimsdk/service/filemessageinfo.h"
#include "bimsdk/service/mediafiles.h"
#include "bimsdk/threadpool.h"
#include "platform/objectstorage/objectstorageclient.h"

#include <fstream>
#include <thread>

#include <json/json.h>

namespace Brevanto::IM {

namespace objectstorage = tivora::objectstorage;

namespace {

// Only kBIMConvGroup leads to the group command; any other value is treated as a single
// conversation.
uint16_t commandOfConvType(BIMConvType convType)
{
    return convType == kBIMConvGroup ? PipelineCommand::kGroupMessage : PipelineCommand::kSingleMessage;
}

// The part of a source value after its last "/"; without "/" the whole value, or nothing when
// wholeWithoutSlash is false.
std::string nameOf(const std::string &value, bool wholeWithoutSlash)
{
    // "a/b/c.jpg" gives "c.jpg", and a value that ends in "/" gives an empty name. The separator
    // is "/" alone, so a path written with backslashes counts as having none.
    const auto slash = value.rfind('/');
    if (slash == std::string::npos)
        return wholeWithoutSlash ? value : std::string();
    return value.substr(slash + 1);
}

// The part of a value before its last "/"; without "/" the whole value, or nothing when wholeWithoutSlash is false.
std::string folderOf(const std::string &value, bool wholeWithoutSlash)
{
    // "a/b/c.jpg" gives "a/b". With the "/" in first place, as in "/c.jpg", the result is empty.
    const auto slash = value.rfind('/');
    if (slash == std::string::npos)
        return wholeWithoutSlash ? value : std::string();
    return value.substr(0, slash);
}

// prefix/name for the applications 10000 to 10002, appId/prefix/name for the others; empty without a name.
std::string objectKeyFor(const std::string &prefix, const std::string &name)
{
    // With prefix "chat" and name "a.png", application "10001" gets "chat/a.png" and application
    // "20000" gets "20000/chat/a.png". The empty result for an empty name avoids a key that ends
    // in "/".
    if (name.empty())
        return std::string();
    const std::string appId = SdkContext::instance().appId();
    if (appId == "10000" || appId == "10001" || appId == "10002")
        return prefix + "/" + name;
    return appId + "/" + prefix + "/" + name;
}

// The pointer is dereferenced as it comes, so the context must have its upload client before the
// first upload starts.
const objectstorage::Client &uploadClient()
{
    return *SdkContext::instance().ossUploadClient();
}

// Returns null for a file that is missing or cannot be opened, which callers also use as a plain
// readability test. The path must already be converted by utf8ToAnsi. The stream is shared because
// the job, its copies and the upload request all hold it; they also share one read position.
std::shared_ptr<std::istream> openForReading(const std::string &path)
{
    if (!isFilePresent(path))
        return nullptr;
    // Binary mode keeps the bytes as they are; text mode would translate line ends on Windows and
    // damage the upload.
    auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
    if (!*file)
        return nullptr;
    return file;
}

} // namespace

// What every upload of one message shares.
struct MediaSendJob
{
    // Names the message in the pipeline's resend map and in pendingVideoUploads, so a retry or a
    // resume finds the same message again.
    std::string msgId;
    // Goes back through the same send methods after a failure, so it must be the form from before
    // the object keys were filled in. The keys are worked out again on each run.
    std::string retryText; // the id form: what a retry sends again
    std::string sendText;  // what the end of the last upload sends
    uint16_t cmd = 0;
    BIMConvType convType = kBIMConvSingle;
    TransferProgressCallback progress = nullptr;
    void *userData = nullptr;
    // Stays null for files and images; the video senders create one or take over the one from a
    // resume.
    std::shared_ptr<objectstorage::TransferControl> control; // pauses a video

    // The value saveMessage expects as its first argument: 1 for a group, 0 for a single
    // conversation.
    int groupFlag() const { return cmd == PipelineCommand::kGroupMessage ? 1 : 0; }

    // The completion record of an upload that ends the message.
    FileMessageInfo completion(int kind, int fileIndex) const
    {
        // The handler gets a bare pointer to this record, so the caller must keep it alive until
        // the upload call has returned.
        return FileMessageInfo(kind, sendText, cmd, convType, progress, userData, fileIndex);
    }
};

// The two uploads of a video and what they need. The thumbnail travels as an open stream, while
// the video goes by path, because the resumable upload reads the file itself and keeps its
// checkpoint in checkpointFolder.
struct VideoUploadObjects
{
    std::string thumbnailKey;
    std::shared_ptr<std::istream> thumbnail;
    std::string videoKey;
    std::string videoPath;
    std::string checkpointFolder;
    // At most one of the two flags is set: some upload has to run, since it is the end of an
    // upload that sends the message.
    bool skipThumbnail = false;
    bool skipVideo = false;
};

namespace {

// The failures of one upload job. A cancelled upload (a paused video) is reported to the caller; any other
// failure files one retry record with the pipeline, however many uploads of the job failed.
class UploadFailures
{
public:
    // Only a reference to the job is kept, so the job must outlive this object.
    explicit UploadFailures(const MediaSendJob &send)
        : m_send(send)
    {}

    void add(const objectstorage::Outcome &outcome, int kind, int fileIndex)
    {
        BIMLOG_ERROR("PutObject fail code : %s message : %s, requestId: %s", outcome.code().c_str(),
                     outcome.message().c_str(), outcome.requestId().c_str());
        // A cancelled upload must not be filed for a retry, or the pipeline could start a video
        // that the user has just paused.
        if (outcome.code() == objectstorage::kErrorCancelled) {
            MessageService::reportFileFailure(m_send.progress, m_send.userData);
            return;
        }
        if (m_retryFiled)
            return;
        // Later failures of the same job find the flag set and are only logged. If all three
        // uploads of an image fail, one record is filed, with the kind and index of the first
        // failure.
        m_retryFiled = true;
        // The record carries retryText, not sendText, and resendUploadRecord picks the sender by
        // its kind.
        PipelineClient::getInstance()->saveMessageToResendMap(
            m_send.msgId, std::make_shared<FileMessageInfo>(kind, m_send.retryText, m_send.cmd, m_send.convType,
                                                            m_send.progress, m_send.userData, fileIndex));
    }

private:
    const MediaSendJob &m_send;
    bool m_retryFiled = false;
};

// Uploads one stream and returns when the outcome is known. With a null completion the handler
// returns at once, so such an upload shows no progress to the caller and sends nothing at its end.
objectstorage::Outcome putObject(const MediaSendJob &send, const std::string &key,
                                 const std::shared_ptr<std::istream> &file, FileMessageInfo *completion,
                                 void (*handler)(std::size_t, std::int64_t, std::int64_t, void *))
{
    objectstorage::PutObjectRequest request(SdkContext::instance().bucketName(), key, file);
    request.setTransferProgress({handler, completion});
    request.setTransferControl(send.control);
    return uploadClient().putObject(request);
}

// The streams are opened before the job is queued, so an unreadable file is found early. Copies of
// this struct in the queued lambdas share the same three streams.
struct ImageObjects
{
    std::string thumbnailKey;
    std::shared_ptr<std::istream> thumbnail;
    std::string originalKey;
    std::shared_ptr<std::istream> original;
    std::string bigKey;
    std::shared_ptr<std::istream> big;
};

// Thumbnail, original and big image in this order; the message goes out at the end of the big image only when
// the two before it are stored too.
void runImageUpload(const MediaSendJob &send, const ImageObjects &objects,
                    void (*handler)(std::size_t, std::int64_t, std::int64_t, void *))
{
    // One collector for all three uploads, so that they file a single retry between them.
    UploadFailures failures(send);
    bool earlierStored = true;
    objectstorage::Outcome outcome = putObject(send, objects.thumbnailKey, objects.thumbnail, nullptr, handler);
    // A failure here does not stop the next upload; it only keeps the message from going out at
    // the end.
    if (!outcome.isSuccess()) {
        failures.add(outcome, kMsgTypeImage, 1);
        earlierStored = false;
    }
    outcome = putObject(send, objects.originalKey, objects.original, nullptr, handler);
    if (!outcome.isSuccess()) {
        failures.add(outcome, kMsgTypeImage, 1);
        earlierStored = false;
    }
    FileMessageInfo completion = send.completion(kMsgTypeImage, 2);
    // With false here the big image still reports its progress, but the handler sends nothing. The
    // retry that was filed for the earlier failure brings the message out later.
    completion.sendAtEnd = earlierStored;
    outcome = putObject(send, objects.bigKey, objects.big, &completion, handler);
    if (!outcome.isSuccess())
        failures.add(outcome, kMsgTypeImage, 2);
}

// The values of an image message: "filePath" of the last element, each "url" of the last "imageArray" element of
// its type.
struct ImageValues
{
    std::string filePath;
    std::string thumbnailUrl;
    std::string originalUrl;
    std::string bigUrl;
};

// Members of the wrong kind make jsoncpp throw, which mediaFrontStep catches. Missing ones read as
// empty strings, since the message is const.
ImageValues imageValuesOf(const Json::Value &message)
{
    ImageValues values;
    for (const Json::Value &element : message["msgBody"]) {
        const Json::Value &content = element["msgContent"];
        values.filePath = content["filePath"].asString();
        for (const Json::Value &form : content["imageArray"]) {
            const int type = form["type"].asInt();
            // Type 1 is the original and type 2 the big image; any other number counts as the
            // thumbnail. When a type occurs twice, the later entry wins.
            std::string &target = type == 1 ? values.originalUrl : type == 2 ? values.bigUrl : values.thumbnailUrl;
            target = form["url"].asString();
        }
    }
    return values;
}

// For a fresh send, thumbUrl is a path on this machine as well as the source of the object's name.
// videoUrl only gives a name; the video itself is read from filePath.
struct VideoValues
{
    std::string filePath;
    std::string thumbUrl;
    std::string videoUrl;
};

// Each element overwrites the values of the one before, so the last one counts.
VideoValues videoValuesOf(const Json::Value &message)
{
    VideoValues values;
    for (const Json::Value &element : message["msgBody"]) {
        const Json::Value &content = element["msgContent"];
        values.filePath = content["filePath"].asString();
        values.thumbUrl = content["thumbUrl"].asString();
        values.videoUrl = content["videoUrl"].asString();
    }
    return values;
}

// The job's command, the caller's values and the message's id form. False when the send ends here: the record has
// no usable id, or (send.msgId set) the pipeline's re-run of this message is under way.
bool prepareMediaSend(MessageService &service, MediaSendJob &send, const Json::Value &message, BIMConvType convType,
                      TransferProgressCallback progress, void *userData, bool handedBack, Json::Value &idForm)
{
    send.cmd = commandOfConvType(convType);
    send.convType = convType;
    send.progress = progress;
    send.userData = userData;
    // Fills three outputs: the id in send.msgId, the record with its id as JSON in idForm, and the
    // same record as text in retryText.
    service.buildNewMsgIdAndMsgTime(send.msgId, send.cmd, message, idForm, send.retryText);
    if (send.msgId.empty())
        return false;
    // A run handed back by the pipeline skips the check below. Its own record can be the one
    // marked as resent, and it would otherwise stop itself.
    if (handedBack)
        return true;
    // A kept record with resent at 1 means that the re-run is already working on this message, and
    // a second upload beside it would be a duplicate. Callers then return send.msgId, which is set
    // here but empty in the case above.
    const auto kept = PipelineClient::getInstance()->getResendMessage(send.msgId);
    return !(kept && kept->resent.load() == 1);
}

} // namespace

// Reports a failure as a progress call with three zeros; a null function is passed over. The call
// is detached because the send methods get here while holding m_mutex, and the caller's function
// should not run under that lock.
void MessageService::reportFileFailure(const TransferProgressCallback &progress, const void *userData)
{
    if (!progress)
        return;
    const TransferProgressCallback callback = progress;
    void *data = const_cast<void *>(userData);
    // The lambda takes copies of the function and the pointer, since it runs after this method has
    // returned. What userData points to must live until then.
    runDetachedReport([callback, data] {
        std::this_thread::sleep_for(engineTimings().mediaReportDelay);
        callback(0, 0, 0, data);
    });
}

void MessageService::uploadProgressHandler(std::size_t increment, std::int64_t transferred, std::int64_t total,
                                           void *userData)
{
    // One lock for every upload: the caller's function is never entered twice at once, also not from the part
    // threads of one upload.
    // Never destroyed: an upload may still report while the process ends.
    static std::mutex *handlerMutex = new std::mutex;
    // Taken before the record is read, so the ended flag is guarded as well when several part
    // threads report the same upload.
    std::lock_guard<std::mutex> lock(*handlerMutex);
    // Null for uploads that only prepare the message, such as the thumbnail of an image. They must
    // neither report nor send.
    auto *record = static_cast<FileMessageInfo *>(userData);
    if (!record)
        return;
    // Voice is not among these kinds, so a voice upload has to pass its record as kMsgTypeFile, as
    // resendFileMsg does.
    if (record->kind != kMsgTypeImage && record->kind != kMsgTypeVideo && record->kind != kMsgTypeFile)
        return;
    if (record->progress)
        record->progress(static_cast<uint32_t>(increment), transferred, total, record->userData);
    // The end is a report with no new bytes at full length. For 10 bytes, (4, 10, 10) is the last
    // data and only passes on progress, then (0, 10, 10) ends the upload. A first report of (0, 0,
    // 10) does not count, while an empty file ends with (0, 0, 0).
    if (increment == 0 && transferred >= total && !record->ended) {
        // The upload has ended (an empty file may say so more than once): the message goes out once.
        record->ended = true;
        // Without sendAtEnd the upload still counts as ended, but the message waits for the retry
        // filed for an earlier failure.
        if (record->sendAtEnd)
            PipelineClient::getInstance()->sendDataAndKeepForResend(record->cmd, record->msgJson, BIMCommCallback());
    }
}

// The common frame of the file, image and video sends: it parses the text, runs the step under
// m_mutex and turns exceptions into a logged result. The name in operation is used for the log
// alone. An empty return means that no send was started.
std::string MessageService::mediaFrontStep(const char *operation, const std::string &msgJson,
                                           const std::function<std::string(const Json::Value &message)> &step)
{
    // The mutex is recursive, so the step may call other methods of the service that lock it again
    // on this thread.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Cleared first, so the return in the catch block below cannot give back the id of an earlier
    // message.
    m_lastMsgId.clear();
    try {
        Json::Value message;
        std::string errors;
        if (!readJson(msgJson, message, errors)) {
            BIMLOG_ERROR("MessageService::%s parse json error %s", operation, errors.c_str());
            return std::string();
        }
        return step(message);
    } catch (const std::exception &e) {
        BIMLOG_ERROR("MessageService::%s error %s", operation, e.what());
        return m_lastMsgId;
    }
}

// --- file ---

const char *MessageService::sendFile(const std::string &msgJson, BIMConvType convType,
                                     const TransferProgressCallback &progress, const void *userData)
{
    // The last argument marks this as the caller's own send, so prepareMediaSend checks whether a
    // re-run of the message is under way.
    return handBack(sendFileMessage(msgJson, convType, progress, const_cast<void *>(userData), false));
}

// Used by sendFile and by resendUploadRecord. Reading, checking and building the id happen on the
// calling thread, the save in the general pool and the transfer in the upload pool. The returned
// id therefore says nothing yet about the upload.
std::string MessageService::sendFileMessage(const std::string &msgJson, BIMConvType convType,
                                            TransferProgressCallback progress, void *userData, bool handedBack)
{
    return mediaFrontStep("sendFile", msgJson, [&](const Json::Value &message) -> std::string {
        std::string url;
        std::string filePath;
        // For a file the first element counts, unlike the image and video sends, which take the
        // last. A missing "msgBody" has size 0 and leaves both values empty, so the open below
        // fails.
        if (message["msgBody"].size() > 0) {
            const Json::Value &content = message["msgBody"][0]["msgContent"];
            url = content["url"].asString();
            filePath = content["filePath"].asString();
        }
        const SdkContext &context = SdkContext::instance();
        // A url of "D:/up/report.pdf" gives the object name "report.pdf" and, on the next line,
        // the checkpoint folder "D:/up". The file itself is read from filePath.
        const std::string key = objectKeyFor(context.chatObjectPrefix(), nameOf(url, true));
        const std::string checkpointFolder = SdkContext::utf8ToAnsi(folderOf(url, true));
        const std::string path = SdkContext::utf8ToAnsi(filePath);
        // Only a test: the stream closes at once, and the upload opens the file again by its path.
        // Testing before the id is built means that an unreadable file leaves no stored message.
        if (!openForReading(path)) {
            BIMLOG_ERROR("MessageService::sendFile  content fail, file: %s", describePath(filePath).c_str());
            reportFileFailure(progress, userData);
            return std::string();
        }

        MediaSendJob send;
        Json::Value idForm;
        if (!prepareMediaSend(*this, send, message, convType, progress, userData, handedBack, idForm))
            return send.msgId; // empty, or the id whose re-run is under way
        std::string stored;
        // Puts the object key into the record and yields two texts: the returned one is sent after
        // the upload, the one in stored goes into the database.
        send.sendText = fillFileMessageKeys(idForm, key, stored);

        std::shared_ptr<MessageService> self = shared_from_this();
        ThreadPool::instance().enqueue([self, send, stored, key, path, checkpointFolder] {
            // The save comes before the upload, so a message cannot go out without a stored row.
            // If it fails, nothing is uploaded and the caller gets the failure report.
            if (!self->saveMessage(send.groupFlag(), kMsgStateSending, stored)) {
                reportFileFailure(send.progress, send.userData);
                return;
            }
            // Transfers have their own pool, so a long upload does not hold up the database work
            // in the general one.
            OssUploadFileThreadPool::instance().enqueue([send, key, path, checkpointFolder] {
                // Lives on the stack of this job for as long as resumableUpload runs, which covers
                // the handler's use of its address.
                FileMessageInfo completion = send.completion(kMsgTypeFile, 1);
                objectstorage::UploadObjectRequest request(SdkContext::instance().bucketName(), key, path,
                                                           checkpointFolder);
                request.setTransferProgress({&MessageService::uploadProgressHandler, &completion});
                const objectstorage::Outcome outcome = uploadClient().resumableUpload(request);
                if (!outcome.isSuccess())
                    UploadFailures(send).add(outcome, kMsgTypeFile, 1);
            });
        });
        return send.msgId;
    });
}

// --- image ---

const char *MessageService::sendImageFile(const std::string &msgJson, BIMConvType convType,
                                          const TransferProgressCallback &progress, void *userData)
{
    // Passes false for handedBack, as the caller and not the pipeline starts this send.
    return handBack(sendImageMessage(msgJson, convType, progress, userData, false));
}

// The image counterpart of sendFileMessage, with the same order of open, id, save and upload, but
// for three objects. The handler shows the caller the progress of the big image only.
std::string MessageService::sendImageMessage(const std::string &msgJson, BIMConvType convType,
                                             TransferProgressCallback progress, void *userData, bool handedBack)
{
    return mediaFrontStep("sendImageFile", msgJson, [&](const Json::Value &message) -> std::string {
        const ImageValues values = imageValuesOf(message);
        ImageObjects objects;
        // The thumbnail and the big image are opened from their "url" values, which are still
        // local paths at this point. The original is opened from "filePath", and its "url" only
        // supplies the object's name.
        objects.thumbnail = openForReading(SdkContext::utf8ToAnsi(values.thumbnailUrl));
        objects.original = openForReading(SdkContext::utf8ToAnsi(values.filePath));
        objects.big = openForReading(SdkContext::utf8ToAnsi(values.bigUrl));
        // All three files are needed, and a single missing one ends the send before an id exists.
        // In the log a 0 stands for a readable file and a 1 for an unreadable one.
        if (!objects.thumbnail || !objects.original || !objects.big) {
            BIMLOG_ERROR("apid_1003 content thumbnail file %s %d, original file %s %d, big file %s %d is fail !",
                         describePath(values.thumbnailUrl).c_str(), objects.thumbnail ? 0 : 1,
                         describePath(values.originalUrl).c_str(), objects.original ? 0 : 1,
                         describePath(values.bigUrl).c_str(), objects.big ? 0 : 1);
            reportFileFailure(progress, userData);
            return std::string();
        }
        const SdkContext &context = SdkContext::instance();
        // Thumbnails go under the head portrait prefix, the other two images under the chat
        // prefix.
        objects.thumbnailKey = objectKeyFor(context.headPortraitObjectPrefix(), nameOf(values.thumbnailUrl, false));
        objects.originalKey = objectKeyFor(context.chatObjectPrefix(), nameOf(values.originalUrl, false));
        objects.bigKey = objectKeyFor(context.chatObjectPrefix(), nameOf(values.bigUrl, false));

        MediaSendJob send;
        Json::Value idForm;
        if (!prepareMediaSend(*this, send, message, convType, progress, userData, handedBack, idForm))
            return send.msgId; // empty, or the id whose re-run is under way
        std::string stored;
        // The returned text with the three object keys is what the end of the big image sends; the
        // text in stored is for the database.
        send.sendText = fillImageMessageKeys(idForm, objects.thumbnailKey, objects.bigKey, objects.originalKey, stored);

        std::shared_ptr<MessageService> self = shared_from_this();
        // Copying objects copies the shared pointers, so the files stay open until the upload job
        // has let go of them.
        ThreadPool::instance().enqueue([self, send, stored, objects] {
            if (!self->saveMessage(send.groupFlag(), kMsgStateSending, stored)) {
                reportFileFailure(send.progress, send.userData);
                return;
            }
            OssUploadFileThreadPool::instance().enqueue(
                [send, objects] { runImageUpload(send, objects, &MessageService::uploadProgressHandler); });
        });
        return send.msgId;
    });
}

// --- video ---

const char *MessageService::sendVideoFile(const std::string &msgJson, BIMConvType convType,
                                          const TransferProgressCallback &progress, void *userData)
{
    // The null control makes sendVideoMessage create its own.
    return handBack(sendVideoMessage(msgJson, convType, progress, userData, false, nullptr));
}

// Starts a video send, or resumes one when control is given. On top of the steps of a file send it
// looks up which objects are in the bucket already, and registers the upload so that
// stopUploadVideo can pause it.
std::string MessageService::sendVideoMessage(const std::string &msgJson, BIMConvType convType,
                                             TransferProgressCallback progress, void *userData, bool handedBack,
                                             std::shared_ptr<objectstorage::TransferControl> control)
{
    return mediaFrontStep("sendVideoFile", msgJson, [&](const Json::Value &message) -> std::string {
        const VideoValues values = videoValuesOf(message);
        VideoUploadObjects objects;
        objects.thumbnail = openForReading(SdkContext::utf8ToAnsi(values.thumbUrl));
        objects.videoPath = SdkContext::utf8ToAnsi(values.filePath);
        // The temporary stream only shows that the video can be opened; the thumbnail's stream, in
        // contrast, is kept and uploaded.
        const bool videoReadable = openForReading(objects.videoPath) != nullptr;
        if (!objects.thumbnail || !videoReadable) {
            BIMLOG_ERROR("apid_1003 content thumbnail file %s %d, original file %s %d !",
                         describePath(values.thumbUrl).c_str(), objects.thumbnail ? 0 : 1,
                         describePath(values.videoUrl).c_str(), videoReadable ? 0 : 1);
            reportFileFailure(progress, userData);
            return std::string();
        }
        const SdkContext &context = SdkContext::instance();
        objects.thumbnailKey = objectKeyFor(context.headPortraitObjectPrefix(), nameOf(values.thumbUrl, false));
        objects.videoKey = objectKeyFor(context.chatObjectPrefix(), nameOf(values.videoUrl, false));
        objects.checkpointFolder = folderOf(values.filePath, false);

        MediaSendJob send;
        // A resume hands in the control it has already put into the pending entry, so a pause that
        // arrives before the upload starts still reaches it.
        send.control = control ? std::move(control) : std::make_shared<objectstorage::TransferControl>();
        Json::Value idForm;
        if (!prepareMediaSend(*this, send, message, convType, progress, userData, handedBack, idForm))
            return send.msgId; // empty, or the id whose re-run is under way
        std::string stored;
        send.sendText = fillVideoMessageKeys(idForm, objects.thumbnailKey, objects.videoKey, stored);

        std::shared_ptr<MessageService> self = shared_from_this();
        // The lambda is mutable because the skip flags are set in its own copy of objects.
        ThreadPool::instance().enqueue([self, send, stored, objects]() mutable {
            if (!self->saveMessage(send.groupFlag(), kMsgStateSending, stored)) {
                reportFileFailure(send.progress, send.userData);
                return;
            }
            // An object already in the bucket is not uploaded again while the other one is missing.
            const std::string bucket = SdkContext::instance().bucketName();
            const bool videoExists = uploadClient().doesObjectExist(bucket, objects.videoKey);
            const bool thumbnailExists = uploadClient().doesObjectExist(bucket, objects.thumbnailKey);
            // If just one object exists, only the other is uploaded. If both exist, both flags
            // stay false and both are uploaded again, because with two skips no upload would end
            // and the message would not be sent.
            objects.skipVideo = videoExists && !thumbnailExists;
            objects.skipThumbnail = thumbnailExists && !videoExists;
            // Registered before the upload is queued, so a video that still waits in the pool can
            // be paused. The record holds retryText, which a resume feeds back into
            // sendVideoMessage.
            self->registerPendingVideo(send.msgId,
                                       std::make_shared<FileMessageInfo>(kMsgTypeVideo, send.retryText, send.cmd,
                                                                         send.convType, send.progress, send.userData,
                                                                         1),
                                       send.control);
            OssUploadFileThreadPool::instance().enqueue([self, send, objects] { self->runVideoUpload(send, objects); });
        });
        return send.msgId;
    });
}

// Uploads the thumbnail and then the video, leaving out the one marked as skipped. A failure ends
// the run at once, and the pending entry then stays. Only a run without failures removes it.
void MessageService::runVideoUpload(const MediaSendJob &send, const VideoUploadObjects &objects)
{
    UploadFailures failures(send);
    if (!objects.skipThumbnail) {
        // The thumbnail ends the message only when the video is in the bucket already.
        FileMessageInfo completion = send.completion(kMsgTypeVideo, 1);
        const objectstorage::Outcome outcome =
            putObject(send, objects.thumbnailKey, objects.thumbnail, objects.skipVideo ? &completion : nullptr,
                      &MessageService::uploadProgressHandler);
        // Without its thumbnail the video is not started, since the end of the video would send a
        // message that names a missing object.
        if (!outcome.isSuccess()) {
            failures.add(outcome, kMsgTypeVideo, 1);
            return;
        }
    }
    if (!objects.skipVideo) {
        // The video always ends the message: when this block runs, the thumbnail is in the bucket,
        // either from just now or from before.
        FileMessageInfo completion = send.completion(kMsgTypeVideo, 1);
        objectstorage::UploadObjectRequest request(SdkContext::instance().bucketName(), objects.videoKey,
                                                   objects.videoPath, objects.checkpointFolder);
        request.setTransferProgress({&MessageService::uploadProgressHandler, &completion});
        // The same control as for the thumbnail, so one cancel stops whichever of the two is
        // running.
        request.setTransferControl(send.control);
        const objectstorage::Outcome outcome = uploadClient().resumableUpload(request);
        if (!outcome.isSuccess()) {
            failures.add(outcome, kMsgTypeVideo, 1);
            return; // kept for a resume
        }
    }
    finishPendingVideo(send.msgId, send.control);
}

// Keeps one entry per message id. A first upload adds its record and control, and a later one for
// the same id only replaces the control.
void MessageService::registerPendingVideo(const std::string &msgId, const std::shared_ptr<FileMessageInfo> &record,
                                          const std::shared_ptr<objectstorage::TransferControl> &control)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto entry = pendingVideoUploads.find(msgId);
    if (entry == pendingVideoUploads.end()) {
        pendingVideoUploads.emplace(msgId, PendingVideoUpload{record, control, false});
        return;
    }
    // The record stays; the pause now reaches the new upload.
    entry->second.control = control;
    // The new upload is running, so a resume has nothing to do until the next pause.
    entry->second.paused = false;
}

void MessageService::finishPendingVideo(const std::string &msgId,
                                        const std::shared_ptr<objectstorage::TransferControl> &control)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The controls are compared because an older upload may finish after a resume has put a new
    // one in its place. Erasing by id alone would leave the newer upload without a pause.
    auto entry = pendingVideoUploads.find(msgId);
    if (entry != pendingVideoUploads.end() && entry->second.control == control)
        pendingVideoUploads.erase(entry);
}

// Pauses or resumes the upload of one video. True means that a resume was started; a pause gives
// false, just like an unknown id or a resume of a video that is not paused.
bool MessageService::stopUploadVideo(const std::string &msgId, bool stop)
{
    // A unique_lock, because the resume path has to let go of the mutex before the method ends.
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    auto entry = pendingVideoUploads.find(msgId);
    if (entry == pendingVideoUploads.end())
        return false;
    if (stop) {
        // Only this message's upload stops; other uploads go on.
        entry->second.control->cancel();
        entry->second.paused = true;
        return false;
    }
    // Guards against a double resume: the first call sets paused to false below, so a second one
    // stops here and does not start another upload.
    if (!entry->second.paused)
        return false;
    // A full copy, since the entry may be changed or erased once the lock is released.
    const FileMessageInfo record(*entry->second.record);
    // The old control has been cancelled, so the new upload needs a fresh one. It is put into the
    // entry while the lock is still held, so a pause from another thread finds it right away.
    auto control = std::make_shared<objectstorage::TransferControl>();
    entry->second.control = control;
    entry->second.paused = false;
    lock.unlock();
    // The record's text is the id form, so the send keeps to the same message. With handedBack
    // false it ends early if the pipeline is already running this message again.
    sendVideoMessage(record.msgJson, static_cast<BIMConvType>(record.convType), record.progress, record.userData, false,
                     control);
    return true;
}

// Runs a failed upload again from the record that UploadFailures filed. It passes true for
// handedBack, so the senders do not mistake this very run for another one under way.
void MessageService::resendUploadRecord(const FileMessageInfo &record)
{
    const auto convType = static_cast<BIMConvType>(record.convType);
    switch (record.kind) {
    case kMsgTypeFile:
        sendFileMessage(record.msgJson, convType, record.progress, record.userData, true);
        break;
    case kMsgTypeVideo:
        // With a null control the sender creates a new one, which registerPendingVideo then puts
        // into an existing entry.
        sendVideoMessage(record.msgJson, convType, record.progress, record.userData, true, nullptr);
        break;
    case kMsgTypeImage:
        sendImageMessage(record.msgJson, convType, record.progress, record.userData, true);
        break;
    default:
        BIMLOG_WARN("MessageService::resendUploadRecord kind %d has no sender", record.kind);
        break;
    }
}

// --- resend of a stored media message ---

const char *MessageService::resendFileMsg(const char *msgId, const char *toId, BIMConvType type,
                                          const TransferProgressCallback &progress, const void *userData)
{
    // For a null id or another conversation type the caller gets its own pointer back and nothing
    // is sent. The same goes for an id without stored rows.
    if (!msgId || (type != kBIMConvSingle && type != kBIMConvGroup))
        return msgId;
    const int itemType = type == kBIMConvGroup ? 1 : 0;
    // A null toId is searched as an empty string, since a std::string must not be built from a
    // null pointer.
    const std::vector<MessageRecord> rows = MessageDao().getMessageByMsgId(msgId, toId ? toId : "", itemType);
    if (rows.empty())
        return msgId;

    Json::Value rebuilt(Json::objectValue);
    rebuilt["msgBody"] = Json::Value(Json::arrayValue);
    // Each row adds one body element, while the other members are overwritten and end with the
    // last row's values. The receiver goes under "toId" or "groupId", depending on the
    // conversation type.
    for (const MessageRecord &row : rows) {
        rebuilt["fromId"] = row.fromId;
        rebuilt[itemType == 0 ? "toId" : "groupId"] = row.toId;
        rebuilt["msgRandom"] = Json::Int64(row.msgRandom);
        rebuilt["badgeMode"] = 0;
        // A row that cannot be parsed is logged and left out; the rest of the message is still
        // rebuilt.
        try {
            Json::Value element;
            if (readJson(SdkContext::ansiToUtf8(row.msgBody), element))
                rebuilt["msgBody"].append(element);
        } catch (const std::exception &e) {
            BIMLOG_ERROR("MessageService::resendFileMsg error %s", e.what());
        }
    }
    const int msgType = rows.back().msgType;
    // Names the conversation's media folder, where thumbnails and big images are looked up in the
    // job below.
    const std::string folderName = SdkContext::md5Hex(rows.back().conversationId);

    std::string filePath;
    std::string fileKey;
    std::string thumbnailKey;
    std::string videoKey;
    std::string originalKey;
    std::string bigKey;
    try {
        for (const Json::Value &element : rebuilt["msgBody"]) {
            const Json::Value &content = element["msgContent"];
            filePath = content["filePath"].asString();
            // Voice messages take the same path as files here: one object, with its key in "url".
            if (msgType == kMsgTypeFile || msgType == kMsgTypeVoice)
                fileKey = content["url"].asString();
            if (msgType == kMsgTypeVideo) {
                videoKey = content["videoUrl"].asString();
                thumbnailKey = content["thumbUrl"].asString();
            }
            if (msgType == kMsgTypeImage) {
                for (const Json::Value &form : content["imageArray"]) {
                    const int formType = form["type"].asInt();
                    std::string &target = formType == 1 ? originalKey : formType == 2 ? bigKey : thumbnailKey;
                    // The reference falls back to the thumbnail for any number but 1 and 2, so
                    // this check keeps an unknown type from overwriting the thumbnail's key.
                    if (formType >= 1 && formType <= 3)
                        target = form["url"].asString();
                }
            }
        }
    } catch (const std::exception &e) {
        BIMLOG_ERROR("MessageService::resendFileMsg error %s", e.what());
    }

    // Taken only now, so that the database read and the parsing above do not hold up other calls.
    // It is held to the end, because m_lastMsgId is set and handed back under it.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    MediaSendJob send;
    send.cmd = itemType == 1 ? PipelineCommand::kGroupMessage : PipelineCommand::kSingleMessage;
    send.convType = type;
    send.progress = progress;
    send.userData = const_cast<void *>(userData);
    // This overload gives the completed record back as text, so it is parsed again below to take
    // out the local paths.
    send.msgId = buildNewMsgIdAndMsgTime(send.cmd, writeCompactJsonEscaped(rebuilt), send.retryText);
    m_lastMsgId = send.msgId;
    if (send.msgId.empty())
        return handBack(m_lastMsgId);
    Json::Value idForm;
    readJson(send.retryText, idForm);
    // Local paths of the sender's machine never travel.
    send.sendText = stripLocalFilePaths(idForm);

    std::shared_ptr<MessageService> self = shared_from_this();
    ThreadPool::instance().enqueue([self, send, itemType, msgType, folderName, filePath, fileKey, thumbnailKey,
                                    videoKey, originalKey, bigKey]() mutable {
        // The text that is saved keeps the local paths, so a later resend can find the files
        // again.
        if (!self->saveMessage(itemType, kMsgStateSending, send.retryText)) {
            reportFileFailure(send.progress, send.userData);
            return;
        }
        const SdkContext &context = SdkContext::instance();
        // Thumbnails and big images lie where their downloads put them.
        auto downloadedPath = [&](const std::string &folder, const std::string &key) {
            return mediaPathForKey(folder + "/" + folderName, key).value_or(std::string());
        };
        if (msgType == kMsgTypeFile || msgType == kMsgTypeVoice) {
            const std::string path = SdkContext::utf8ToAnsi(filePath);
            std::shared_ptr<std::istream> file = openForReading(path);
            if (!file) {
                BIMLOG_ERROR("MessageService::sendFile file %s content fail", describePath(path).c_str());
                reportFileFailure(send.progress, send.userData);
                return;
            }
            // The key comes from the stored message and is used as it stands, without another
            // prefix. The file goes up as a stream, with no checkpoint folder.
            OssUploadFileThreadPool::instance().enqueue([send, fileKey, file] {
                // The kind is kMsgTypeFile for voice as well: the progress handler passes over
                // other kinds, and resendUploadRecord has no sender for voice.
                FileMessageInfo completion = send.completion(kMsgTypeFile, 1);
                const objectstorage::Outcome outcome =
                    putObject(send, fileKey, file, &completion, &MessageService::uploadProgressHandler);
                if (!outcome.isSuccess())
                    UploadFailures(send).add(outcome, kMsgTypeFile, 1);
            });
        } else if (msgType == kMsgTypeVideo) {
            VideoUploadObjects objects;
            objects.videoPath = SdkContext::utf8ToAnsi(filePath);
            // The thumbnail is taken from the conversation's media folder, while the video comes
            // from the sender's own "filePath".
            const std::string thumbnailPath =
                SdkContext::utf8ToAnsi(downloadedPath(context.videoFolder(), thumbnailKey));
            objects.thumbnail = openForReading(thumbnailPath);
            const bool videoReadable = openForReading(objects.videoPath) != nullptr;
            if (!videoReadable || !objects.thumbnail) {
                BIMLOG_ERROR("MessageService::resendFile video file %s content %d fail, thumbNailVideo file %s, %d",
                             describePath(objects.videoPath).c_str(), videoReadable ? 0 : 1,
                             describePath(thumbnailPath).c_str(), objects.thumbnail ? 0 : 1);
                reportFileFailure(send.progress, send.userData);
                return;
            }
            // The skip flags keep their default of false, so a resend uploads both objects without
            // asking the bucket first.
            objects.thumbnailKey = thumbnailKey;
            objects.videoKey = videoKey;
            objects.checkpointFolder = folderOf(objects.videoPath, false);
            send.control = std::make_shared<objectstorage::TransferControl>();
            // As in sendVideoMessage, the entry must exist before the upload is queued, or a pause
            // could miss it.
            self->registerPendingVideo(send.msgId,
                                       std::make_shared<FileMessageInfo>(kMsgTypeVideo, send.retryText, send.cmd,
                                                                         send.convType, send.progress, send.userData,
                                                                         1),
                                       send.control);
            OssUploadFileThreadPool::instance().enqueue([self, send, objects] { self->runVideoUpload(send, objects); });
        } else if (msgType == kMsgTypeImage) {
            ImageObjects objects;
            const std::string thumbnailPath =
                SdkContext::utf8ToAnsi(downloadedPath(context.imageFolder(), thumbnailKey));
            // The original comes from "filePath", the two other images from the download folder.
            // All three must open, as runImageUpload uploads each of them.
            const std::string originalPath = SdkContext::utf8ToAnsi(filePath);
            const std::string bigPath = SdkContext::utf8ToAnsi(downloadedPath(context.imageFolder(), bigKey));
            objects.thumbnail = openForReading(thumbnailPath);
            objects.original = openForReading(originalPath);
            objects.big = openForReading(bigPath);
            if (!objects.thumbnail || !objects.original || !objects.big) {
                BIMLOG_ERROR("apid_1003 content thumbnail file %s %d, original file %s %d, big file %s %d is fail !",
                             describePath(thumbnailPath).c_str(), objects.thumbnail ? 0 : 1,
                             describePath(originalPath).c_str(), objects.original ? 0 : 1,
                             describePath(bigPath).c_str(), objects.big ? 0 : 1);
                reportFileFailure(send.progress, send.userData);
                return;
            }
            objects.thumbnailKey = thumbnailKey;
            objects.originalKey = originalKey;
            objects.bigKey = bigKey;
            OssUploadFileThreadPool::instance().enqueue(
                [send, objects] { runImageUpload(send, objects, &MessageService::uploadProgressHandler); });
        } else {
            // Other types have nothing to upload, so the message goes straight to the pipeline,
            // with the local paths taken out.
            PipelineClient::getInstance()->sendData(send.cmd, send.sendText, BIMCommCallback());
        }
    });
    // The id is returned while the save and the upload may still be waiting in their pools;
    // failures follow through the progress function.
    return handBack(m_lastMsgId);
}

// --- single upload ---

std::string MessageService::uploadFile(const std::string &localPath, const std::string &name)
{
    const std::string path = SdkContext::utf8ToAnsi(localPath);
    std::shared_ptr<std::istream> file = openForReading(path);
    if (!file) {
        BIMLOG_ERROR("apid_1003 content file %s %d fail !", describePath(path).c_str(), 1);
        return std::string();
    }
    const SdkContext &context = SdkContext::instance();
    // The prefix and name are joined directly, without the application id that objectKeyFor may
    // add.
    const std::string key = context.headPortraitObjectPrefix() + "/" + name;
    const std::string bucket = context.bucketName();
    // An existing object counts as uploaded and is not compared with the file, so a changed file
    // needs a new name. The local file must be readable even in this case, as it is opened first.
    if (uploadClient().doesObjectExist(bucket, key))
        return key;
    const objectstorage::Outcome outcome = uploadClient().putObject(objectstorage::PutObjectRequest(bucket, key, file));
    if (outcome.isSuccess())
        return key;
    BIMLOG_ERROR("PutObject fail code : %s message : %s, requestId: %s", outcome.code().c_str(),
                 outcome.message().c_str(), outcome.requestId().c_str());
    return std::string();
}

} // namespace Brevanto::IM
