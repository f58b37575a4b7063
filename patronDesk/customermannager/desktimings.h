#pragma once

// The waits of the customer-service desk, in one record: production values by default; tests shorten them
// through set() before they start an operation.

struct DeskTimings
{
    int webWaitMs = 8000;          // longest wait for a reply of the customer-service web API
    int secretStoreWaitMs = 10000; // longest wait for the desktop's secret store (a prompt nobody answers)
    // After a change that got no answer, the pages ask the service what it holds: at once, then again after this
    // long while it does not hold the change yet, up to recheckTries times in all.
    int recheckDelayMs = 2000;
    int recheckTries = 3;

    static DeskTimings current();
    static void set(const DeskTimings &timings);
};
