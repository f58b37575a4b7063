#pragma once

#include "tivorasdk_global.h"

#include <QObject>
#include <QString>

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

    // Transfers of the queues and utilities; each blocks until done and tells whether it succeeded. Until they
    // are filled in each only notes its call and fails.
    bool downloadFile(const QString fileName, const QString localDir);
    bool downloadFileMessageModel(tivoraSDK::MessageModel *messageModel);
    bool downloadThumbnaiFileMessageModel(tivoraSDK::MessageModel *messageModel);
    bool uploadFileMessageModel(tivoraSDK::MessageModel *messageModel);
};

} // namespace Tivora::IM
