#pragma once

// Bounded retries of one page (or one store) of a synchronisation from the web API: the n-th retry waits
// n x webRetryDelay; after webRetryLimit retries the step is given up. The budget starts again with each
// page that went through.

#include <functional>
#include <string>

namespace Brevanto::IM {

class PageRetries
{
public:
    // step names the synchronisation in the log lines.
    explicit PageRetries(std::string step);

    // Logs why the try failed, then waits before the next one. False, with an ERROR line, once the limit is
    // reached: the caller gives the step up.
    bool retry(const char *reason);
    // Runs step until it succeeds, each failure costing one retry (logged with reason); false once the limit is
    // reached. A success leaves the budget as it is.
    bool attempt(const char *reason, const std::function<bool()> &step);
    // A page went through.
    void reset() { m_retries = 0; }

private:
    std::string m_step;
    int m_retries = 0;
};

} // namespace Brevanto::IM
