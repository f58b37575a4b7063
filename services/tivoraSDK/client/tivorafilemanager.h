#pragma once

#include "tivorasdk_global.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class ChatMsgEntity;

namespace tivoraSDK {
class MessageModel;
}

namespace Tivora::IM {

// Moves message files between the user's folders and the object-storage bucket. The Client owns the one
// instance. Objects are named by the keys of the message bodies; a message's files live in
// "<kind folder>/<md5 of the conversation id>/<name>" (the Temp folder for every thumbnail and preview).
//
// Transfers block their thread until done and tell whether they succeeded; they run on the queue threads and the
// receive thread, all sharing one client. A transfer reads its model's values once at its start, on the model's
// own thread, and its progress reaches the model on that thread, skipped once the model is gone. Downloads go
// into a file beside their target that replaces it only when complete.
class TIVORASDK_EXPORT TivoraFileManager : public QObject
{
    Q_OBJECT
public:
    explicit TivoraFileManager(QObject *parent = nullptr);
    ~TivoraFileManager() override;

    // Starts the object-storage client from the server configuration (a second call puts a new one in place;
    // transfers still running keep the one they took).
    void initialize();
    // Makes the client refuse requests: running transfers end failed, later ones fail at once until the next
    // initialize.
    void release();
    int initializeCount() const { return m_initializeCount; }
    int releaseCount() const { return m_releaseCount; }

    // True when the object is in the bucket already, so its upload may be skipped.
    bool checkUploadFileExist(const QString &key);
    // Uploads one file under key, unless the object is there already.
    bool uploadFile(const QString &localFilePath, const QString &key);
    // Every object of a file (5), image (3), animated image (12) or video (4) message; false for another type.
    bool uploadFileMessageModel(tivoraSDK::MessageModel *messageModel);
    bool sendFile(tivoraSDK::MessageModel *messageModel);
    bool sendImageFile(tivoraSDK::MessageModel *messageModel);
    bool sendVideoFile(tivoraSDK::MessageModel *messageModel);

    // The object fileName into localDir (folders made), unless a file holds its name there already.
    bool downloadFile(const QString &fileName, const QString &localDir);
    // A message's own file; true when a complete file is at its place afterwards.
    bool downloadFileMessageModel(tivoraSDK::MessageModel *messageModel);
    // A message's thumbnail or preview into the Temp folder, unless it is there; true for a file message
    // without one.
    bool downloadThumbnaiFileMessageModel(tivoraSDK::MessageModel *messageModel);
    bool downloadThumbnaiFileChatMsgEntity(const ChatMsgEntity &chatMsgEntity);

    // What the progress handlers are given as user data: the model shown, its local id for the debug line, and
    // the last percentage handed on.
    struct ProgressTarget
    {
        QPointer<tivoraSDK::MessageModel> model;
        QString localMsgId;
        std::atomic<int> lastPercent{-1};
    };
    // Hand the percentage of a transfer to the target's model, once per change; null user data or a total of 0
    // change nothing.
    static void sendFileProgressCallback(std::size_t increment, std::int64_t transfered, std::int64_t total,
                                         void *userData);
    static void downloadFileProgressCallback(std::size_t increment, std::int64_t transfered, std::int64_t total,
                                             void *userData);

private:
    class Private;

    bool uploadFileFromMessageModel(const QString &localFilePath, const QString &key,
                                    tivoraSDK::MessageModel *messageModel);
    // The message's own file, the last step of a send; failed (%1 the local file) is reported on failure.
    bool sendOwnFile(const char *function, const QString &localFilePath, const QString &key,
                     tivoraSDK::MessageModel *messageModel, const QString &failed);

    std::unique_ptr<Private> d;
    std::atomic<int> m_initializeCount{0};
    std::atomic<int> m_releaseCount{0};
};

} // namespace Tivora::IM
