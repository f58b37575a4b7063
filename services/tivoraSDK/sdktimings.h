#pragma once

// Every period and time-out of the IM service library, in one place. The defaults are the production values;
// tests shorten them through sdkTimings() before they start the part under test.

#include <chrono>

namespace tivoraSDK {

struct SdkTimings
{
    using ms = std::chrono::milliseconds;

    // IM connection.
    ms pingInterval{30000}; // a ping frame goes out this often while connected
    // A connection that has received nothing for this long is closed. It must stay above pingInterval: a live
    // server answers every ping, so this allows a few lost answers before the connection is given up.
    ms pingTimeout{90000};
};

// The process-wide timings.
SdkTimings &sdkTimings();

} // namespace tivoraSDK
