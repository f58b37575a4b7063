/*
 * Runs one background loop that empties three lists which other threads fill: head photo keys,
 * thumbnail models and file models. Each pass takes at most one item under m_mutex, releases the
 * lock, downloads, and then reports a state and a progress value to the model. Results for message
 * files are also written to the conversation store by message id. Pushing is possible before
 * startDownload(), but the items wait until it is called. Logout empties the lists, and stop()
 * ends the loop between items.
 */
#include "task/filedownloadqueue.h"

#include "accountevents.h"
#include "cache/dao/conversationdao.h"
#include "client/client.h"
#include "client/tivorafilemanager.h"
#include "sdktimings.h"
#include "tivorainfrastructure.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>

using tivoraSDK::MessageModel;

namespace {

void stopDownloadQueue()
{
    FileDownloadQueue::intance()->stop();
}

void settleModel(const QPointer<MessageModel> &model, int state, int progress)
{
    tivoraSDK::changeModel(model, [state, progress](MessageModel *m) {
        m->setMsgState(MsgStateClass::MsgState(state));
        m->setProcessValue(progress);
    });
}

} // namespace

FileDownloadQueue *FileDownloadQueue::intance()
{
    static FileDownloadQueue *const queue = tivoraSDK::startQueue(new FileDownloadQueue, stopDownloadQueue);
    return queue;
}

FileDownloadQueue::FileDownloadQueue()
    : QThread(nullptr)
{
    connect(AccountEvents::instance(), &AccountEvents::logout, this, &FileDownloadQueue::slot_logout,
            Qt::QueuedConnection);
}

void FileDownloadQueue::startDownload()
{
    qDebug() << "FileDownloadQueue::startDownload";
    m_isStart = true;
}

void FileDownloadQueue::stop()
{
    // run() looks at the flag between items, so wait() lasts until a download in progress has
    // returned.
    m_stopping = true;
    wait();
}

void FileDownloadQueue::pushFileDownload(MessageModel *messageModel)
{
    if (!messageModel) {
        qWarning() << "FileDownloadQueue::pushFileDownload: no model";
        return;
    }
    QMutexLocker locker(&m_mutex);
    // The id is copied now because run() still needs it for the store when the model has been
    // deleted in the meantime.
    m_fileMessageList.append({messageModel, messageModel->getMsgId()});
}

void FileDownloadQueue::pushThumbnaiDownload(MessageModel *messageModel)
{
    if (!messageModel) {
        qWarning() << "FileDownloadQueue::pushThumbnaiDownload: no model";
        return;
    }
    QMutexLocker locker(&m_mutex);
    m_thumbnaiFileList.append({messageModel, messageModel->getMsgId()});
}

void FileDownloadQueue::pushHeadPhotoDownload(const QString &headPhoto)
{
    QMutexLocker locker(&m_mutex);
    m_headPhotoList.append(headPhoto);
}

// The caller must hold m_mutex. Entries whose model is gone are dropped on the way; on false the
// list is empty and item may hold such a dead entry, so it must not be used.
bool FileDownloadQueue::takeLive(QList<Item> &list, Item &item)
{
    while (!list.isEmpty()) {
        item = list.takeFirst();
        if (item.model)
            return true;
    }
    return false;
}

MessageModel *FileDownloadQueue::takeFileDownload()
{
    QMutexLocker locker(&m_mutex);
    Item item;
    return takeLive(m_fileMessageList, item) ? item.model.data() : nullptr;
}

void FileDownloadQueue::slot_logout()
{
    qDebug() << "FileDownloadQueue::slot_logout begin";
    // Only waiting items are dropped. One that run() has already taken is still downloaded and
    // settled.
    QMutexLocker locker(&m_mutex);
    m_fileMessageList.clear();
    m_thumbnaiFileList.clear();
    m_headPhotoList.clear();
    qDebug() << "FileDownloadQueue::slot_logout end";
}

void FileDownloadQueue::run()
{
    Tivora::IM::TivoraFileManager &files = Tivora::IM::Client::instance()->fileManager();
    while (!m_stopping) {
        if (!m_isStart) {
            QThread::msleep(5);
            continue;
        }
        QString headPhoto;
        Item thumbnail;
        Item file;
        bool hasHeadPhoto = false;
        bool hasThumbnail = false;
        bool hasFile = false;
        {
            // The lock covers only the taking, so a push never waits for a download. The lists are
            // looked at afresh on each pass, so a head photo pushed during a download goes ahead
            // of files that waited longer.
            QMutexLocker locker(&m_mutex);
            if (!m_headPhotoList.isEmpty()) {
                qDebug() << "FileDownloadQueue::run m_headPhotoList.size:" << m_headPhotoList.size();
                headPhoto = m_headPhotoList.takeFirst();
                hasHeadPhoto = true;
            } else if (takeLive(m_thumbnaiFileList, thumbnail)) {
                hasThumbnail = true;
            } else if (takeLive(m_fileMessageList, file)) {
                hasFile = true;
            }
        }
        if (hasHeadPhoto) {
            files.downloadFile(headPhoto, TivoraInfrastructure::instance()->getCurrentAccount().headDir);
        } else if (hasThumbnail) {
            if (!files.downloadThumbnaiFileMessageModel(thumbnail.model.data()))
                qDebug() << "FileDownloadQueue::run downloadThumbnaiFileMessageModel is fail";
            settleModel(thumbnail.model, 4, 100);
        } else if (hasFile) {
            settleModel(file.model, 2, 0);
            // The model can vanish after it was taken. That counts as a failed download, and -1 is
            // still stored under the key.
            const bool downloaded = file.model && files.downloadFileMessageModel(file.model.data());
            qDebug() << "FileDownloadQueue::run downloadFileMessageModel bl:" << downloaded;
            const int state = downloaded ? 3 : -1;
            ConversationDao().updateSingleMsgState(file.key, state);
            settleModel(file.model, state, 100);
        } else {
            tivoraSDK::waitOnePoll(m_stopping);
        }
    }
}
