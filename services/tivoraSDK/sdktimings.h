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
    ms reconnectDelay{1000}; // a lost connection (or a failed connect, or a login without an id) is tried again
    // A connection on which no answer to the login has come by then is dropped and made again. It leaves room for
    // the login's wait for its message id.
    ms imLoginTimeout{60000};
    ms threadStartSleep{300}; // the IM and QR-code threads wait this long before they make their clients
    ms queuePoll{100};        // the queues look for new work this often

    // Message ids and other synchronous web calls.
    ms msgIdWaitUnconnected{1000}; // the wait for an id while the IM connection is down
    ms msgIdWaitConnected{30000};  // and while it is up
    ms httpWait{30000};            // the bound on any other synchronous web call (post, the batch of ids)

    // QR-code login.
    ms qrReconnectDelay{10000};
    ms qrTaskPoll{400}; // the QR-code task looks for the connection this often
    int qrTaskPolls = 31;
};

// The process-wide timings.
SdkTimings &sdkTimings();

} // namespace tivoraSDK
