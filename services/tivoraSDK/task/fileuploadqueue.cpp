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
    if (!model)
        return;
    QMetaObject::invokeMethod(
        model.data(),
        [model, state] {
            if (model)
                model->setMsgState(MsgStateClass::MsgState(state));
        },
        Qt::QueuedConnection);
}

} // namespace

FileUploadQueue *FileUploadQueue::intance()
{
    static FileUploadQueue *const queue = [] {
        auto *created = new FileUploadQueue;
        if (QCoreApplication::instance())
            created->moveToThread(QCoreApplication::instance()->thread());
        connect(AccountEvents::instance(), &AccountEvents::logout, created, &FileUploadQueue::slot_logout,
                Qt::QueuedConnection);
        created->start(QThread::InheritPriority);
        qAddPostRoutine(stopUploadQueue);
        return created;
    }();
    return queue;
}

FileUploadQueue::FileUploadQueue()
    : QThread(nullptr)
{}

void FileUploadQueue::startUpload()
{
    m_isStart = true;
}

void FileUploadQueue::stop()
{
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
            while (!m_fileMessageList.isEmpty() && !taken) {
                qDebug() << "FileUploadQueue::run m_fileMessageList.size:" << m_fileMessageList.size();
                item = m_fileMessageList.takeFirst();
                taken = !item.model.isNull();
            }
        }
        if (!taken) {
            const auto poll = tivoraSDK::sdkTimings().queuePoll;
            for (auto slept = std::chrono::milliseconds(0); slept < poll && !m_stopping;
                 slept += std::chrono::milliseconds(5))
                QThread::msleep(5);
            continue;
        }
        setModelState(item.model, 1);
        const bool uploaded =
            item.model && Tivora::IM::Client::instance()->fileManager().uploadFileMessageModel(item.model.data());
        if (uploaded && item.model) {
            TivoraIMService::intance()->sendTxtMessage(item.model.data());
            continue;
        }
        // It has no server id yet: failed by its local id.
        TVSDKLOG_ERROR(QStringLiteral("tivorasdk"),
                       QStringLiteral("FileUploadQueue::run upload failed localId:%1").arg(item.localId));
        ConversationDao().updateLocalMsgState(item.localId, -1);
        setModelState(item.model, -1);
    }
}
