#include "customermannager/desktimings.h"

#include <atomic>

namespace {

std::atomic<int> g_webWaitMs{DeskTimings().webWaitMs};
std::atomic<int> g_secretStoreWaitMs{DeskTimings().secretStoreWaitMs};

} // namespace

DeskTimings DeskTimings::current()
{
    DeskTimings timings;
    timings.webWaitMs = g_webWaitMs.load();
    timings.secretStoreWaitMs = g_secretStoreWaitMs.load();
    return timings;
}

void DeskTimings::set(const DeskTimings &timings)
{
    g_webWaitMs.store(timings.webWaitMs);
    g_secretStoreWaitMs.store(timings.secretStoreWaitMs);
}
