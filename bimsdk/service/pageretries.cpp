/*
 * Counts the failed tries of one step and sleeps on the calling thread between them, longer each
 * time, until the limit is used up.
 */
#include "bimsdk/service/pageretries.h"

#include "bimsdk/enginelog.h"
#include "bimsdk/enginetimings.h"

#include <thread>

namespace Brevanto::IM {

PageRetries::PageRetries(std::string step)
    : m_step(std::move(step))
{}

bool PageRetries::retry(const char *reason)
{
    const EngineTimings &timings = engineTimings();
    // With a limit of 3, three calls wait 1, 2 and 3 delays; the fourth returns false without
    // sleeping.
    if (m_retries >= timings.webRetryLimit) {
        BIMLOG_ERROR("%s: %s; given up after %d retries", m_step.c_str(), reason, m_retries);
        return false;
    }
    ++m_retries;
    BIMLOG_WARN("%s: %s; retry %d of %d", m_step.c_str(), reason, m_retries, timings.webRetryLimit);
    std::this_thread::sleep_for(timings.webRetryDelay * m_retries);
    return true;
}

bool PageRetries::attempt(const char *reason, const std::function<bool()> &step)
{
    while (!step()) {
        if (!retry(reason))
            return false;
    }
    return true;
}

} // namespace Brevanto::IM
