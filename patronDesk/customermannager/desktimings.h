#pragma once

// The waits of the customer-service desk, in one record: production values by default; tests shorten them
// through set() before they start an operation.

struct DeskTimings
{
    int webWaitMs = 8000;          // longest wait for a reply of the customer-service web API
    int secretStoreWaitMs = 10000; // longest wait for the desktop's secret store (a prompt nobody answers)

    static DeskTimings current();
    static void set(const DeskTimings &timings);
};
