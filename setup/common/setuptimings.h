#pragma once

// Every pause and wait of the setup programs, in one place. The defaults are the production values;
// tests shorten them through setupTimings() before they start the part under test.

#include <chrono>

namespace tivora::setup {

struct SetupTimings
{
    using ms = std::chrono::milliseconds;

    ms pause{1000};     // the updater's pause after its 30, 50 and 99 % reports
    ms killGrace{3000}; // from asking a client process to end to killing it, and then to giving up on it
};

// The process-wide timings.
SetupTimings &setupTimings();

} // namespace tivora::setup
