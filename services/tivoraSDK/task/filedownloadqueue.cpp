#include "task/filedownloadqueue.h"

#include <QMutexLocker>

FileDownloadQueue *FileDownloadQueue::intance()
{
    static FileDownloadQueue *const queue = new FileDownloadQueue;
    return queue;
}

FileDownloadQueue::FileDownloadQueue()
    : QThread(nullptr)
{}

void FileDownloadQueue::pushFileDownload(tivoraSDK::MessageModel *messageModel)
{
    QMutexLocker locker(&m_mutex);
    m_fileMessageList.append(QPointer<tivoraSDK::MessageModel>(messageModel));
}

tivoraSDK::MessageModel *FileDownloadQueue::takeFileDownload()
{
    QMutexLocker locker(&m_mutex);
    while (!m_fileMessageList.isEmpty()) {
        if (tivoraSDK::MessageModel *model = m_fileMessageList.takeFirst())
            return model;
    }
    return nullptr;
}
