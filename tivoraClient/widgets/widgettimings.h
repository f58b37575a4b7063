#pragma once

// Every timing of the client's Widgets dialogs in one place; tests shorten them, production uses these values.

struct WidgetTimings
{
    int feedbackTimeoutMs = 8000;       // a feedback post without a reply by then counts as failed
    int feedbackAcceptedNoticeMs = 800; // the notice of an accepted feedback follows the reply after this long
    int feedbackFailedNoticeMs = 1000;  // the notice of a failed feedback follows the reply after this long
    int pictureFetchTimeoutMs = 8000;   // a head picture not fetched by then shows the generic picture

    static WidgetTimings &instance()
    {
        static WidgetTimings timings;
        return timings;
    }
};
