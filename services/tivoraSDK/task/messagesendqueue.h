#pragma once

// The road of every outgoing chat message. A host pushes a message model; the queue's thread takes the models
// one at a time in push order, decides whether the message may go (dismissed group, removed member, a contact
// who refuses the user's messages or has deleted the user), stores it and its conversation, shows it through the
// runtime cache, and hands it on: to the upload queue when it carries a local file, otherwise to the IM service.
// A message that may not go is stored failed (-1) beside a "cmd" notice that says why.
//
// pushMessage runs on the thread that owns the model. The queue copies the model's values there and works on the
// copy; a parentless model moves to the runtime cache's thread and is the model the cache shows, so the queue's
// changes (time, state, the server's id) reach it. A model with a parent stays its owner's; the changes then
// also go to the model the cache makes of the stored message. Every change of a model is made on its own thread;
// a model deleted meanwhile is left alone.
//
// The thread starts with the queue and sends nothing before startSend(). stop() ends and joins it; it also runs
// when the application object goes.

#include "cache/messagemodel.h"
#include "tivorasdk_global.h"

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <memory>

class TIVORASDK_EXPORT MessageSendQueue : public QThread
{
    Q_OBJECT
public:
    // The process-wide queue, made and started on the first call.
    static MessageSendQueue *instance();

    void startSend();
    // Queues a model for sending; a null model is refused with an error record.
    void pushMessage(tivoraSDK::MessageModel *messageModel);
    // The number of models waiting.
    int waitingCount();
    // Ends the queue's thread and waits for it.
    void stop();

private slots:
    void slot_logout();

private:
    struct Item
    {
        QPointer<tivoraSDK::MessageModel> model;               // the pushed model, null once deleted
        std::shared_ptr<const tivoraSDK::MessageModel> values; // its values at push
        bool shownByCache = false;                             // the cache is handed the pushed model itself
    };

    MessageSendQueue();
    void run() override;

    // True when the message may be sent; a refused message gets its notice and state -1.
    bool checkSendMessage(tivoraSDK::MessageModel *messageModel, const Item &item);
    // Stores the message and its conversation and shows them through the cache; true when stored.
    bool saveSendMessage(tivoraSDK::MessageModel *messageModel, const Item &item);
    // Applies change to the pushed model and, when the cache shows a model of its own, to that one too.
    template<typename F> void changeModels(const Item &item, F change);
    // Runs read on the runtime cache's thread and waits for its value; fallback when the queue stops meanwhile.
    template<typename T, typename F> T readOnCacheThread(F read, T fallback);

    QMutex m_mutex;
    QList<Item> m_messageJsonObjectList;
    std::atomic<bool> m_isStart{false};
    std::atomic<bool> m_stopping{false};
};
