#pragma once

#include "tivorasdk_global.h"

#include <QObject>
#include <QString>

#include <atomic>

class ChatMsgEntity;

namespace tivoraSDK {
class MessageModel;
}

namespace Tivora::IM {

// Moves message files between the user's folders and object storage. The Client owns the one instance.
class TIVORASDK_EXPORT TivoraFileManager : public QObject
{
    Q_OBJECT
public:
    explicit TivoraFileManager(QObject *parent = nullptr);

    // Start and stop the object-storage client. Until it is built they only count their calls.
    void initialize();
    void release();
    int initializeCount() const { return m_initializeCount; }
    int releaseCount() const { return m_releaseCount; }

    // Transfers of the queues and utilities; each blocks until done and tells whether it succeeded. Until they
    // are filled in each only notes its call and fails.
    bool downloadFile(const QString fileName, const QString localDir);
    bool downloadFileMessageModel(tivoraSDK::MessageModel *messageModel);
    bool downloadThumbnaiFileMessageModel(tivoraSDK::MessageModel *messageModel);
    bool uploadFileMessageModel(tivoraSDK::MessageModel *messageModel);
    // Fetches the thumbnail of a stored media message; fails until object storage is built.
    bool downloadThumbnaiFileChatMsgEntity(ChatMsgEntity &chatMsgEntity);

private:
    std::atomic<int> m_initializeCount{0};
    std::atomic<int> m_releaseCount{0};
};

} // namespace Tivora::IM
