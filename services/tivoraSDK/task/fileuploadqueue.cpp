/*
 * Takes outgoing file messages from a list in the order they were pushed, uploads each file on the
 * queue's own thread and passes the message on to TivoraIMService for sending. The model moves to
 * state 1 when its upload begins, and to -1 together with the stored message when it fails.
 * m_mutex guards the list, which pushes, logout and the thread share; the two atomic flags start
 * and end the loop.
 */
#include "task/fileuploadqueue.h"

#include "accountevents.h"
#include "cache/dao/conversationdao.h"
#include "client/client.h"
#include "client/tivorafilemanager.h"
#include "sdklog.h"
#include "sdktimings.h"
#include "tivoraimservice.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>

using tivoraSDK::MessageModel;

namespace {

void stopUploadQueue()
{
    FileUploadQueue::intance()->stop();
}

void setModelState(const QPointer<MessageModel> &model, int state)
{
    tivoraSDK::changeModel(model, [state](MessageModel *m) { m->setMsgState(MsgStateClass::MsgState(state)); });
}

} // namespace

FileUploadQueue *FileUploadQueue::intance()
{
    static FileUploadQueue *const queue = tivoraSDK::startQueue(new FileUploadQueue, stopUploadQueue);
    return queue;
}

FileUploadQueue::FileUploadQueue()
    : QThread(nullptr)
{
    connect(AccountEvents::instance(), &AccountEvents::logout, this, &FileUploadQueue::slot_logout,
            Qt::QueuedConnection);
}

void FileUploadQueue::startUpload()
{
    m_isStart = true;
}

void FileUploadQueue::stop()
{
    // An upload in progress is not interrupted: wait() returns once it is done and run() sees the
    // flag.
    m_stopping = true;
    wait();
}

void FileUploadQueue::pushFileUpload(MessageModel *messageModel)
{
    if (!messageModel) {
        TVSDKLOG_ERROR(QStringLiteral("tivorasdk"), QStringLiteral("FileUploadQueue::pushFileUpload: no message"));
        return;
    }
    QMutexLocker locker(&m_mutex);
    // The local id is kept beside the pointer so that a failure can be stored even after the model
    // is gone.
    m_fileMessageList.append({messageModel, messageModel->getLocalMsgId()});
}

int FileUploadQueue::waitingCount()
{
    QMutexLocker locker(&m_mutex);
    return m_fileMessageList.size();
}

void FileUploadQueue::slot_logout()
{
    qDebug() << "FileUploadQueue::slot_logout begin";
    QMutexLocker locker(&m_mutex);
    m_fileMessageList.clear();
    qDebug() << "FileUploadQueue::slot_logout end";
}

void FileUploadQueue::run()
{
    while (!m_stopping) {
        Item item;
        bool taken = false;
        if (m_isStart) {
            QMutexLocker locker(&m_mutex);
            // Goes on past deleted models until one is alive or the list is empty. The lock ends
            // with this block, before the upload starts.
            while (!m_fileMessageList.isEmpty() && !taken) {
                qDebug() << "FileUploadQueue::run m_fileMessageList.size:" << m_fileMessageList.size();
                item = m_fileMessageList.takeFirst();
                taken = !item.model.isNull();
            }
        }
        if (!taken) {
            tivoraSDK::waitOnePoll(m_stopping);
            continue;
        }
        setModelState(item.model, 1);
        const bool uploaded =
            item.model && Tivora::IM::Client::instance()->fileManager().uploadFileMessageModel(item.model.data());
        // Sending needs the model, so a message whose model was deleted during a successful upload
        // takes the failure path below as well.
        if (uploaded && item.model) {
            TivoraIMService::intance()->sendTxtMessage(item.model.data());
            continue;
        }
        // It has no server id yet: failed by its local id.
        TVSDKLOG_ERROR(QStringLiteral("tivorasdk"),
                       QStringLiteral("FileUploadQueue::run upload failed localId:%1").arg(item.key));
        ConversationDao().updateLocalMsgState(item.key, -1);
        setModelState(item.model, -1);
    }
}
