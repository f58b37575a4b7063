#pragma once

#include <QDateTime>

// The conversation service's timings in one place; tests shorten them here.
struct ConversationTimings
{
    int sendQueueIntervalMs = 1000; // the pause between two sends of the send queue (user cards)
    // How long the later parts of an input wait for its picture, video or file when the upload shows no
    // progress: then they leave without it.
    int sendHoldStallMs = 30000;
    // How often the records of failed messages that the store refused (a full disk) are written again.
    int keepRetryIntervalMs = 2000;

    // Operations: the time a link analysis waits for its page (and image), and the clock of the recall window.
    int linkAnalysisTimeoutMs = 5000;
    qint64 (*nowMs)() = &QDateTime::currentMSecsSinceEpoch;

    static ConversationTimings &instance()
    {
        static ConversationTimings timings;
        return timings;
    }
};
