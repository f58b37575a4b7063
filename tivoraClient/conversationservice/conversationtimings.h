#pragma once

#include <QDateTime>

// The conversation service's timings in one place; tests shorten them here.
struct ConversationTimings
{
    int sendQueueIntervalMs = 1000; // the pause between two sends of the send queue (user cards)

    // Operations: the time a link analysis waits for its page (and image), and the clock of the recall window.
    int linkAnalysisTimeoutMs = 5000;
    qint64 (*nowMs)() = &QDateTime::currentMSecsSinceEpoch;

    static ConversationTimings &instance()
    {
        static ConversationTimings timings;
        return timings;
    }
};
