#pragma once

// Hands work from an engine thread to the thread of a receiver (the GUI thread) and lets that thread run first.
// A scheduler may queue a thread woken by another on the waker's core, where it starts only once the waker sleeps
// or yields: what the engine thread does after a page is handed over (its lines for the log, a read report) would
// otherwise come before the page is shown. Where the woken thread runs on a core of its own, the yield returns at
// once.

#include <QMetaObject>
#include <QObject>

#include <thread>
#include <utility>

template<typename Work> void handOverAndYield(QObject *receiver, Work &&work)
{
    QMetaObject::invokeMethod(receiver, std::forward<Work>(work), Qt::QueuedConnection);
    std::this_thread::yield();
}
