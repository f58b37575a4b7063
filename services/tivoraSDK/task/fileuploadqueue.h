#pragma once

#include "cache/messagemodel.h"
#include "task/queuesupport.h"

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>

// Uploads the local file of outgoing file messages, one at a time, and sends each message once its file is up.
// A message whose upload fails is failed (-1) by its local id, in the store and the model. Callers push from the
// thread that owns the model; a model deleted while it waits is skipped; changes to a model are queued to its
// thread.
//
// The thread starts with the queue and uploads nothing before startUpload(). stop() ends and joins it; it also
// runs when the application object goes.
class FileUploadQueue : public QThread
{
    Q_OBJECT
public:
    // The process-wide queue, made and started on the first call.
    static FileUploadQueue *intance();

    void startUpload();
    void pushFileUpload(tivoraSDK::MessageModel *messageModel);
    // The number of models waiting.
    int waitingCount();
    // Ends the queue's thread and waits for it.
    void stop();

private slots:
    void slot_logout();

private:
    using Item = tivoraSDK::QueuedModel; // key: the local message id

    FileUploadQueue();
    void run() override;

    QMutex m_mutex;
    QList<Item> m_fileMessageList;
    std::atomic<bool> m_isStart{false};
    std::atomic<bool> m_stopping{false};
};
