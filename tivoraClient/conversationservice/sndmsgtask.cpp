/*
 * Sends queued messages first in, first out: enqueue fills the queue, and doSend hands each entry
 * to sendQueuedMessage. A stop leaves unsent entries in the queue.
 */
#include "conversationservice/sndmsgtask.h"

#include "conversationservice/conversationsend.h"
#include "log/logtext.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QtDebug>

SndMsgTask::SndMsgTask(Brevanto::IM::BIMManager *manager, QObject *parent)
    : QObject(parent)
    , m_bimMgr(manager)
{}

void SndMsgTask::enqueue(const QueuedMessage &message)
{
    QMutexLocker locker(&m_mutex);
    m_queue.push_back(message);
}

int SndMsgTask::queuedCount() const
{
    QMutexLocker locker(&m_mutex);
    return static_cast<int>(m_queue.size());
}

void SndMsgTask::stop()
{
    QMutexLocker locker(&m_mutex);
    // Not reset here, so a doSend started later sends nothing.
    m_stopping = true;
    m_wake.wakeAll();
}

void SndMsgTask::doSend(int msec)
{
    qDebug() << "doSend:currentThreadId: " << QThread::currentThreadId();
    if (!m_bimMgr) {
        qWarning() << ":SndMsgTask::doSend, m_bimMgr is null";
        return;
    }
    for (;;) {
        QueuedMessage message;
        {
            // Released before the send, so enqueue need not wait for it.
            QMutexLocker locker(&m_mutex);
            if (m_stopping || m_queue.empty())
                break;
            message = m_queue.front();
            m_queue.pop_front();
        }
        qDebug() << "doSend,jsonStr: " << LogText::ofJson(message.json);
        sendQueuedMessage(*m_bimMgr, message);
        // The pause ends early when the application quits.
        QMutexLocker locker(&m_mutex);
        // Follows the last message too: with msec 500, an entry queued 200 ms in goes out about
        // 300 ms later.
        QDeadlineTimer deadline(msec);
        // wait frees the mutex for enqueue and may wake spuriously, hence the loop.
        while (!m_stopping && !deadline.hasExpired())
            m_wake.wait(&m_mutex, deadline);
    }
    emit sigSendFinished();
}
