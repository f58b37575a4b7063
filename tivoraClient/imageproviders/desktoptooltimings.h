#pragma once

// Every timing of the client's desktop tools (the screenshot bridge, the screenshot items, the link card) in one
// place; tests shorten them, production uses these values.

struct DesktopToolTimings
{
    int watchdogPeriodMs = 1000;              // the watchdog looks for the screenshot program this often
    int afterProgramStartMs = 300;            // pause after starting the program, before the bridge reconnects
    int firstRestartPauseMs = 100;            // pause before the first reconnect when the program already runs
    int reconnectIntervalMs = 800;            // the bridge retries its connection this often until the program speaks
    int watchdogStopWaitMs = 5000;            // how long stopping the watchdog waits for its thread
    int programStopWaitMs = 3000;             // how long the program may take to end after SIGTERM, before SIGKILL
    int grabWaitMs = 5000;                    // a grab of an item not ready by then is given up
    int linkCardFetchTimeoutMs = 8000;        // a link-card picture not fetched by then gives no picture
    int networkPictureFetchTimeoutMs = 15000; // a group or user photo not fetched by then shows the default one

    static DesktopToolTimings &instance()
    {
        static DesktopToolTimings timings;
        return timings;
    }
};
