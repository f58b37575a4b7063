#pragma once

// The conversation service's timings in one place; tests shorten them here.
struct ConversationTimings
{
    int sendQueueIntervalMs = 1000; // the pause between two sends of the send queue (user cards)

    static ConversationTimings &instance()
    {
        static ConversationTimings timings;
        return timings;
    }
};
