#pragma once

#include "cache/messagemodel.h"

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QThread>

// Fetches message files in the background. Callers on any thread queue a message model; the queue keeps a
// guarded pointer, so a model deleted while it waits (the runtime cache's clearing or logout) is skipped
// instead of being used.
class FileDownloadQueue : public QThread
{
    Q_OBJECT
public:
    // The process-wide queue, made on the first call.
    static FileDownloadQueue *intance();

    // Queues the model's file for download.
    void pushFileDownload(tivoraSDK::MessageModel *messageModel);

    // Takes the oldest waiting model that still exists, or null when none waits.
    tivoraSDK::MessageModel *takeFileDownload();

private:
    FileDownloadQueue();

    QMutex m_mutex;
    QList<QPointer<tivoraSDK::MessageModel>> m_fileMessageList;
};
