#pragma once

// What the benchmarks of Qt libraries share: the libraries' debug lines dropped (they would measure the
// terminal), and a wait that runs the event loop asleep.

#include <QCoreApplication>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>

namespace tivora::bench {

// Drops debug and information lines; warnings and errors still go to standard error.
inline void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Runs the event loop until the condition holds; false after the limit. Waits as a program's event loop does,
// asleep until an event comes, not spinning: a spinning waiting thread takes a core from the threads being
// measured, which a loaded machine does not have to spare.
inline bool waitFor(const std::function<bool()> &condition,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(60000))
{
    const auto start = std::chrono::steady_clock::now();
    QTimer wake; // looks at the condition and the limit now and then, should nothing else come
    wake.start(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() - start > limit)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Handles the events that wait on this thread, those they post included, and returns: a round of a benchmark then
// starts on an idle event loop, as a person's click does, instead of behind what the round before left queued.
inline void settle()
{
    // A pass leaves what its own events post to the next one.
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace tivora::bench
