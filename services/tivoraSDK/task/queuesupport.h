#pragma once

// What the library's queue threads share: a guarded model with a value read at push, the wait between polls
// that a stop cuts short, changes of a model made on the model's own thread, and the start of a queue singleton
// whose thread is joined when the application object goes.

#include "cache/messagemodel.h"
#include "sdktimings.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>

namespace tivoraSDK {

// A model waiting in a queue: deleted meanwhile, it reads as null; key is what the queue read of it at push
// (its message id or local id), on the model's own thread.
struct QueuedModel
{
    QPointer<MessageModel> model;
    QString key;
};

// Sleeps one queue poll in short steps, so a stop is seen at once.
inline void waitOnePoll(const std::atomic<bool> &stopping)
{
    const auto poll = sdkTimings().queuePoll;
    for (auto slept = std::chrono::milliseconds(0); slept < poll && !stopping; slept += std::chrono::milliseconds(5))
        QThread::msleep(5);
}

// Runs change(model) on the model's thread: at once when that is this thread, queued otherwise; a model deleted
// meanwhile is left alone.
template<typename F> void changeModel(const QPointer<MessageModel> &model, F change)
{
    if (!model)
        return;
    QMetaObject::invokeMethod(
        model.data(),
        [model, change] {
            if (model)
                change(model.data());
        },
        Qt::AutoConnection);
}

// Moves a new queue object to the application's thread (where its logout slot runs), starts its thread and has
// stop run when the application object goes.
template<typename Queue> Queue *startQueue(Queue *queue, void (*stop)())
{
    if (QCoreApplication::instance())
        queue->moveToThread(QCoreApplication::instance()->thread());
    queue->start(QThread::InheritPriority);
    qAddPostRoutine(stop);
    return queue;
}

} // namespace tivoraSDK
