#pragma once

// Every timing of the client shell in one place; tests shorten them, production uses these values.

struct ShellTimings
{
    int trayFlashIntervalMs = 500;     // the tray icon blinks and the taskbar button is alerted at this period
    int taskbarAlertMs = 500;          // how long each alert of the taskbar button lasts
    int quitAfterExitRequestMs = 1000; // a logout after the tray's exit waits this long before quitting

    static ShellTimings &instance()
    {
        static ShellTimings timings;
        return timings;
    }
};
