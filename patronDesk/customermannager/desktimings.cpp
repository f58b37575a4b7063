/*
 * Keeps the desk's current waits in four atomics that start with the record's defaults and may be
 * read from other threads. Each field is atomic, the record as a whole is not: a current() that
 * overlaps a set() can return old and new values mixed.
 */
#include "customermannager/desktimings.h"

#include <atomic>

namespace {

std::atomic<int> g_webWaitMs{DeskTimings().webWaitMs};
std::atomic<int> g_secretStoreWaitMs{DeskTimings().secretStoreWaitMs};
std::atomic<int> g_recheckDelayMs{DeskTimings().recheckDelayMs};
std::atomic<int> g_recheckTries{DeskTimings().recheckTries};

} // namespace

DeskTimings DeskTimings::current()
{
    DeskTimings timings;
    timings.webWaitMs = g_webWaitMs.load();
    timings.secretStoreWaitMs = g_secretStoreWaitMs.load();
    timings.recheckDelayMs = g_recheckDelayMs.load();
    timings.recheckTries = g_recheckTries.load();
    return timings;
}

void DeskTimings::set(const DeskTimings &timings)
{
    g_webWaitMs.store(timings.webWaitMs);
    g_secretStoreWaitMs.store(timings.secretStoreWaitMs);
    g_recheckDelayMs.store(timings.recheckDelayMs);
    g_recheckTries.store(timings.recheckTries);
}
