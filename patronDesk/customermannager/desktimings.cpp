#include "customermannager/desktimings.h"

#include <atomic>

namespace {

std::atomic<int> g_webWaitMs{DeskTimings().webWaitMs};

} // namespace

DeskTimings DeskTimings::current()
{
    DeskTimings timings;
    timings.webWaitMs = g_webWaitMs.load();
    return timings;
}

void DeskTimings::set(const DeskTimings &timings)
{
    g_webWaitMs.store(timings.webWaitMs);
}
