#pragma once

// The engine's message service: turns engine message records into stored rows and makes the stored and the
// sent copy of media messages.

#include "bimsdk/bimcommcallback.h"
#include "bimsdk/bimdefine.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <json/value.h>

namespace tivora::objectstorage {
class TransferControl;
}

namespace Brevanto::IM {

struct FileMessageInfo;
struct MediaSendJob;
struct MessageRecord;
struct VideoUploadObjects;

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
    // The rows a pushed message is stored as, one per body element; false, with an ERROR line, when the push
    // cannot be read. Touches no database.
    static bool receivedRecords(int groupFlag, const Json::Value &record, std::vector<MessageRecord> &records);
    // A pushed message; false with duplicate set when it was stored before.
    bool saveReceiveMessage(int groupFlag, const Json::Value &record, int64_t sequence, bool &duplicate,
                            bool *conversationMissing = nullptr);
    // One pushed message of a batch: what it is in, what became of it out.
    struct ReceivedMessage
    {
        int groupFlag = 0;
        const Json::Value *record = nullptr;
        int64_t sequence = 0;
        bool duplicate = false; // in: found stored before; out: also when the batch's store found it
        bool stored = false;
        bool conversationMissing = false; // out: stored while its conversation had no row yet
    };
    // Pushed messages from the front in one transaction, in their order (MessageDao::saveReceiveMessages says
    // where a transaction ends); taken receives how many were handled. True when the transaction committed: each
    // message handled is then stored, a duplicate or (when it could not be read) neither. False when the store
    // failed and nothing was stored.
    bool saveReceiveMessages(std::vector<ReceivedMessage> &messages, size_t &taken);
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

    // --- media: file, image and video sends ---
    // Each checks its local files on the caller's thread, gives the message its id and time, stores it (state 1)
    // on the request worker, uploads its files on the upload worker and sends the message when the last upload
    // has ended. Returns the message id (valid on the calling thread until its next id-returning call), or an
    // empty text when the record does not parse or a file cannot be read. Outcomes reach progress: the uploads'
    // own reports, and (0, 0, 0) for a send that failed or was paused. A failed upload is tried again by the
    // pipeline once it is connected. convType 2 is a group conversation; any other value one-to-one.

    // msgBody[0].msgContent: "filePath" (the local file), "url" (whose name the object key takes).
    const char *sendFile(const std::string &msgJson, BIMConvType convType, const TransferProgressCallback &progress,
                         const void *userData);
    // "filePath" (the original), "imageArray" {"type" 1 original, 2 big, 3 thumbnail; "url"}: sent once all three
    // uploads have succeeded; progress follows the big image.
    const char *sendImageFile(const std::string &msgJson, BIMConvType convType,
                              const TransferProgressCallback &progress, void *userData);
    // "filePath" (the video), "videoUrl", "thumbUrl"; an object already in the bucket is not uploaded again when
    // the other one is missing. The upload can be paused and resumed with stopUploadVideo.
    const char *sendVideoFile(const std::string &msgJson, BIMConvType convType,
                              const TransferProgressCallback &progress, void *userData);
    // Sends a stored file, voice, image or video message of the own user again under a new id, uploading its
    // local files again under the keys it carries. Returns the new id, or msgId itself when nothing is stored.
    const char *resendFileMsg(const char *msgId, const char *toId, BIMConvType type,
                              const TransferProgressCallback &progress, const void *userData);
    // On the caller's thread: puts the file under "HeadPortrait/<name>" (not when the object exists). Returns the
    // key, or an empty text when the file cannot be read or the upload failed.
    std::string uploadFile(const std::string &localPath, const std::string &name);
    // stop: pauses the video upload of msgId (false is returned all the same). Otherwise resumes a paused upload
    // from where it stopped and returns true; false when msgId has no paused upload.
    bool stopUploadVideo(const std::string &msgId, bool stop);
    // A retry record the pipeline hands back: runs its send again under the same id.
    void resendUploadRecord(const FileMessageInfo &record);
    // Reports (0, 0, 0) to progress from a thread of its own after the media report delay.
    static void reportFileFailure(const TransferProgressCallback &progress, const void *userData);

    // --- media downloads ---
    // The message downloads read the stored body on the request worker and fetch on the download worker into the
    // conversation's folder (named by the MD5 digest of the conversation id); the message's state becomes 8 when
    // all arrived, 7 when a fetch failed. They return true at once; progress gets the transfers' reports, (0, -1,
    // 0) for a failed fetch and (0, 100, 100) for a file already present. The re-download forms fetch again even
    // when a file is present; a failed fetch never replaces a file that is there.

    bool downloadImgFile(const std::string &msgId, const std::string &conversationId,
                         const TransferProgressCallback &progress, void *userData);
    bool reDownloadImgFile(const std::string &msgId, const std::string &conversationId,
                           const TransferProgressCallback &progress, void *userData);
    bool downloadVideoFile(const std::string &msgId, const std::string &conversationId,
                           const TransferProgressCallback &progress, void *userData);
    bool reDownloadVideoFile(const std::string &msgId, const std::string &conversationId,
                             const TransferProgressCallback &progress, void *userData);
    bool downloadFile_obsolete(const std::string &msgId, const std::string &conversationId,
                               const TransferProgressCallback &progress, const void *userData);
    bool reDownloadFile(const std::string &msgId, const std::string &conversationId,
                        const TransferProgressCallback &progress, const void *userData);
    // Fetches objectKey into folder + "/" + objectKey on the download worker; reports only through progress.
    void downloadFile(const std::string &objectKey, const std::string &folder, const TransferProgressCallback &progress,
                      void *userData);

    // --- forwards (command 1120) ---
    // Each stores the forwarded message once per target of its "toId" and sends it, kept for resending.

    // A complete record; returns its id. A failed store is reported with code 2 from a thread of its own, the
    // write from the network thread.
    const char *forwardMsg(const std::string &record, const BIMCommCallback &callback);
    // A stored message to the targets (a JSON array of {"itemType", "itemId"}), its media copied into the
    // targets' folders. Returns an empty text: the new id travels in the reports' data. Code 3 when no sent or
    // received message qualifies, 2 when its local file is missing or the copy cannot be stored.
    const char *forwardMessage(const std::string &msgId, const std::string &conversationId, const std::string &targets,
                               const BIMCommCallback &callback);
    // A stored message to the targets, keeping its sender; a failed store reports (0, 0, 0) to progress, nothing
    // else is reported. Returns the current last message id.
    const char *sendForwardVideoMessage(const std::string &msgId, const std::string &conversationId,
                                        const std::string &targets, const TransferProgressCallback &progress,
                                        const void *userData);

private:
    // Fills "msgId" and "msgRandom" when the record has no id, and "msgTime"; returns the id. Throws when the
    // record is not an object or a member has the wrong type.
    static std::string completeRecord(uint16_t command, Json::Value &record);
    // The per-thread text behind a returned id.
    static const char *handBack(const std::string &id);
    void postSend(bool groupFlag, const std::string &record, const BIMCommCallback &callback, uint16_t command,
                  bool keepForResend);

    // --- media ---
    struct PendingVideoUpload
    {
        std::shared_ptr<FileMessageInfo> record;
        std::shared_ptr<tivora::objectstorage::TransferControl> control;
        bool paused = false;
    };

    // A media send's front step: the last id cleared, the record parsed, an exception logged with the operation.
    std::string mediaFrontStep(const char *operation, const std::string &msgJson,
                               const std::function<std::string(const Json::Value &message)> &step);
    std::string sendFileMessage(const std::string &msgJson, BIMConvType convType, TransferProgressCallback progress,
                                void *userData, bool handedBack);
    std::string sendImageMessage(const std::string &msgJson, BIMConvType convType, TransferProgressCallback progress,
                                 void *userData, bool handedBack);
    std::string sendVideoMessage(const std::string &msgJson, BIMConvType convType, TransferProgressCallback progress,
                                 void *userData, bool handedBack,
                                 std::shared_ptr<tivora::objectstorage::TransferControl> control);
    void runVideoUpload(const MediaSendJob &send, const VideoUploadObjects &objects);
    // Files the message's unfinished video upload under its own id, with the control that pauses it.
    void registerPendingVideo(const std::string &msgId, const std::shared_ptr<FileMessageInfo> &record,
                              const std::shared_ptr<tivora::objectstorage::TransferControl> &control);
    void finishPendingVideo(const std::string &msgId,
                            const std::shared_ptr<tivora::objectstorage::TransferControl> &control);
    static void uploadProgressHandler(std::size_t increment, std::int64_t transferred, std::int64_t total,
                                      void *record);
    void postMessageDownload(int msgType, bool again, const std::string &msgId, const std::string &conversationId,
                             TransferProgressCallback progress, void *userData);

    mutable std::recursive_mutex m_mutex;
    std::string m_lastMsgId;
    // Unfinished video uploads by message id.
    std::map<std::string, PendingVideoUpload> pendingVideoUploads;
    // Server times of the latest accepted sendNewMsg calls; at most two after each.
    std::set<int64_t> m_timeSet;
};

} // namespace Brevanto::IM
