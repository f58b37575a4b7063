#include "bimsdk/service/completion.h"

#include "bimsdk/enginelog.h"
#include "bimsdk/ownedthreads.h"

#include <exception>
#include <utility>

namespace Brevanto::IM {

namespace {

// The threads of detached reports. Their callers never wait for them, but the process still owns them: finished
// ones are joined when the next report starts, the rest when the library unloads, so no report thread outlives the
// engine.
OwnedThreads &reportThreads()
{
    static OwnedThreads threads;
    return threads;
}

} // namespace

void complete(const BIMCommCallback &callback, int code, const std::string &error, const std::string &data,
              const char *where)
{
    const auto function = callback.callback();
    if (!function)
        return;
    try {
        function(code, error.c_str(), data.c_str(), callback.userData());
    } catch (const std::exception &e) {
        BIMLOG_ERROR("%s catch exception = %s", where, e.what());
    }
}

void runDetachedReport(std::function<void()> report)
{
    reportThreads().start(std::move(report));
}

} // namespace Brevanto::IM
