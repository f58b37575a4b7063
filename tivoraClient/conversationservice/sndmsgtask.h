#pragma once

// The send queue's worker: lives on the conversation service's send thread and sends queued messages one at
// a time with a pause between them. The queue is filled on the GUI thread; every access holds the mutex, and
// only for that access.

#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

#include <deque>

namespace Brevanto::IM {
class BIMManager;
}

// One queued send. key is the message's entry in the service's table of pending sends; the completion finds
// the message by it, never by a pointer.
struct QueuedMessage
{
    QString conversationId;
    QString json;
    int convType = 1; // the engine's conversation type: 2 group, 1 otherwise
    quintptr key = 0;
};

class SndMsgTask : public QObject
{
    Q_OBJECT
public:
    SndMsgTask(Brevanto::IM::BIMManager *manager, QObject *parent = nullptr);

    // Appends to the queue; any thread.
    void enqueue(const QueuedMessage &message);
    int queuedCount() const;
    // Wakes a pause and makes every drain stop before its next send; the application is quitting.
    void stop();

public slots:
    // Drains the queue, msec milliseconds between two sends (entries queued meanwhile included), then reports
    // sigSendFinished.
    void doSend(int msec);

signals:
    void sigSendFinished();

private:
    Brevanto::IM::BIMManager *m_bimMgr = nullptr;
    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    std::deque<QueuedMessage> m_queue;
    bool m_stopping = false;
};
