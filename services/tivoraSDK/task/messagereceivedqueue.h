#pragma once

// Where every packet of the IM server ends up. slot_packetReceived runs on the IM thread, wired directly to the
// TCP client: it hands the login answer to the IM service, replays offline pages, routes the server's answers
// to this client's own messages, drops packets whose id is already stored, and hands the rest by apiId to the
// managers. Chat messages (1003) are stored by the queue's own thread, in arrival order, those waiting together
// in one commit; the queue's thread also drops those whose id is stored already, looking the ids of a commit up
// together, so the IM thread never waits for the message database while a commit holds it.
//
// The thread starts with the queue and stores nothing before startReceived(). A message pushed wakes it;
// otherwise it looks for work once a queue poll. stop() ends and joins it; it also runs when the application
// object goes.

#include "packet/messagepackets.h"
#include "tivorasdk_global.h"

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <functional>

class MessageReceivedQueue : public QThread
{
    Q_OBJECT
public:
    // The process-wide queue, made and started on the first call.
    static MessageReceivedQueue *intance();

    void startReceived();
    // Queues a chat message for storing.
    void pushMessage(const QJsonObject &jsonObject);
    // The number of chat messages waiting.
    int waitingCount();
    // Ends the queue's thread and waits for it.
    void stop();
    // Runs on the IM thread before each run of an offline page's chat messages is stored; tests set it to stop
    // the process there. Empty by default.
    static void setBeforeOfflineRunStored(std::function<void()> hook);

private slots:
    void slot_packetReceived(QJsonObject jsonObject, bool &handled);
    void slot_logout();

private:
    MessageReceivedQueue();
    ~MessageReceivedQueue() override;

    void receiveOfflineMessageResponse(const GetMessageResponsePacket &packet);
    void run() override;
    // The waiting chat messages less those whose id is stored already (each logged as a repeat).
    static QList<QJsonObject> withoutStored(const QList<QJsonObject> &messages);

    QMutex m_mutex;
    QWaitCondition m_pushed;
    bool m_idle = false; // under m_mutex: the thread waits for a push
    QList<QJsonObject> m_messageJsonObjectList;
    std::atomic<bool> m_isStart{false};
    std::atomic<bool> m_isRunning{false};
    std::atomic<bool> m_stopping{false};
};
