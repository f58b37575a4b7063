#pragma once

// What the library's queue threads share: a guarded model with a value read at push, the wait between polls
// that a stop cuts short, changes of a model made on the model's own thread, and the start of a queue singleton
// whose thread is joined when the application object goes.

#include "cache/messagemodel.h"
#include "cache/tivoraruntimecache.h"
#include "sdktimings.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QSemaphore>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>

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
template<typename Model, typename F> void changeModel(const QPointer<Model> &model, F change)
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

// Reads values of the cache's models on the cache's thread and hands back a copy; from another thread the call
// waits for the answer. Not a blocking queued call: at exit the cache's thread may be the one joining the caller,
// so the wait gives up with fallback once stopping is set or the application is going.
template<typename T, typename F> T readOnCacheThread(F read, T fallback, const std::atomic<bool> &stopping)
{
    TivoraRuntimeCache *cache = TivoraRuntimeCache::instance();
    if (cache->thread() == QThread::currentThread())
        return read(cache);
    struct Answer
    {
        QSemaphore done;
        T value;
    };
    const auto answer = std::make_shared<Answer>();
    QMetaObject::invokeMethod(
        cache,
        [answer, read, cache] {
            answer->value = read(cache);
            answer->done.release();
        },
        Qt::QueuedConnection);
    while (!answer->done.tryAcquire(1, 20)) {
        if (stopping || QCoreApplication::closingDown())
            return fallback;
    }
    return answer->value;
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
