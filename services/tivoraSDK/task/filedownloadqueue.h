#pragma once

#include "cache/messagemodel.h"
#include "task/queuesupport.h"

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>

// Fetches head photos, message thumbnails and message files in the background, in that order of priority, one
// at a time. Callers push from the thread that owns the model; the queue keeps a guarded pointer (and the
// model's message id, read at push), so a model deleted while it waits (the runtime cache's clearing or logout)
// is skipped instead of being used. Changes to a model are queued to the model's thread.
//
// The thread starts with the queue and fetches nothing before startDownload(). stop() ends and joins it; it
// also runs when the application object goes.
class FileDownloadQueue : public QThread
{
    Q_OBJECT
public:
    // The process-wide queue, made and started on the first call.
    static FileDownloadQueue *intance();

    void startDownload();
    // Queue a model's file, a model's thumbnail, or a head photo's object key.
    void pushFileDownload(tivoraSDK::MessageModel *messageModel);
    void pushThumbnaiDownload(tivoraSDK::MessageModel *messageModel);
    void pushHeadPhotoDownload(const QString &headPhoto);

    // Takes the oldest waiting file model that still exists, or null when none waits.
    tivoraSDK::MessageModel *takeFileDownload();

    // Ends the queue's thread and waits for it.
    void stop();

private slots:
    void slot_logout();

private:
    using Item = tivoraSDK::QueuedModel; // key: the message id

    FileDownloadQueue();
    void run() override;
    // Takes the oldest waiting item of the list whose model still exists.
    static bool takeLive(QList<Item> &list, Item &item);

    QMutex m_mutex;
    QList<Item> m_fileMessageList;
    QList<Item> m_thumbnaiFileList;
    QList<QString> m_headPhotoList;
    std::atomic<bool> m_isStart{false};
    std::atomic<bool> m_stopping{false};
};
