/*
 * Holds frames until they fall due and sends them from one worker thread. push sorts each into
 * m_pushes and wakes run, which takes the front one, releases m_mutex and sends it. Once
 * redeliverUnacknowledged has been called, run also stores new messages in a shared store with its
 * own mutex, from which the login answer reads and the acknowledgement answers erase.
 */
#include "latepushes.h"

#include "pipelineanswers.h"
#include "pipelinepeer.h"

#include <algorithm>

namespace tivora::peers {

// Started in the body, when all members that run uses are initialised.
LatePushes::LatePushes()
{
    m_thread = std::thread([this] { run(); });
}

// The flag is set under the lock so that run cannot miss the wake-up between its check and its
// wait. The join comes after the lock is released, because run needs it to finish.
LatePushes::~LatePushes()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void LatePushes::setPipeline(PipelinePeer *pipeline)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pipeline = pipeline;
}

void LatePushes::push(std::chrono::milliseconds after, std::uint16_t command, std::string body)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const Push push{std::chrono::steady_clock::now() + after, command, std::move(body)};
        // In the order they fall due; pushes of one delay keep the order they were asked in.
        auto place = m_pushes.end();
        while (place != m_pushes.begin() && std::prev(place)->due > push.due)
            --place;
        m_pushes.insert(place, push);
    }
    // The new push may be due before the one run is waiting for.
    m_wake.notify_all();
}

void LatePushes::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        if (m_pushes.empty()) {
            m_wake.wait(lock);
            continue;
        }
        // A copy, because wait_until releases the lock and another push may then take the front.
        const auto due = m_pushes.front().due;
        if (std::chrono::steady_clock::now() < due) {
            m_wake.wait_until(lock, due);
            continue;
        }
        const Push next = m_pushes.front();
        m_pushes.pop_front();
        PipelinePeer *pipeline = m_pipeline;
        // Released so that push and setPipeline need not wait while the frame is sent.
        lock.unlock();
        if (next.command == 1103 || next.command == 1104) {
            // Kept before it is sent, so that its acknowledgement always finds it.
            const Json::Value message = jsonObjectOf(next.body);
            const std::string msgId = textOf(message, "msgId");
            const std::string receiver = next.command == 1103 ? textOf(message, "toId") : std::string();
            std::lock_guard<std::mutex> keptLock(m_unacknowledged->mutex);
            // Without a msgId no acknowledgement could ever remove the message.
            if (m_unacknowledged->keeping && !msgId.empty())
                m_unacknowledged->frames.push_back({msgId, receiver, encodePipelineFrame(next.command, next.body)});
        }
        if (pipeline)
            pipeline->sendFrame(next.command, next.body);
        lock.lock();
    }
}

void LatePushes::redeliverUnacknowledged(PipelinePeer &pipeline)
{
    // The lambdas below hold this pointer, not the object itself, so the store outlives it.
    const std::shared_ptr<Unacknowledged> kept = m_unacknowledged;
    {
        std::lock_guard<std::mutex> lock(kept->mutex);
        kept->keeping = true;
    }
    pipeline.onFrame(1002, [kept](const PipelineFrame &login) {
        const std::string userId = textOf(jsonObjectOf(login.body), "userId");
        std::vector<std::string> answers{pipelineLoginAnswer(0)};
        std::lock_guard<std::mutex> lock(kept->mutex);
        for (const auto &message : kept->frames) {
            // Messages stay kept after being sent here, so a further login gets them again until
            // they are acknowledged.
            if (message.receiver.empty() || message.receiver == userId)
                answers.push_back(message.frame);
        }
        return answers;
    });
    for (const std::uint16_t ack : {std::uint16_t(1046), std::uint16_t(1047)}) {
        pipeline.onFrame(ack, [kept](const PipelineFrame &frame) {
            const std::string msgId = textOf(jsonObjectOf(frame.body), "msgId");
            std::lock_guard<std::mutex> lock(kept->mutex);
            kept->frames.erase(std::remove_if(kept->frames.begin(), kept->frames.end(),
                                              [&msgId](const auto &entry) { return entry.msgId == msgId; }),
                               kept->frames.end());
            return std::vector<std::string>{};
        });
    }
}

} // namespace tivora::peers
