#pragma once

// Frames a peer pushes to its client a while after something asked for them, as a person answers after a moment: a
// thread of its own sends each on the pipeline once it is due, in the order they fall due. The owner joins the
// thread when it destroys this object; frames not yet due are dropped then.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

namespace tivora::peers {

class PipelinePeer;

class LatePushes
{
public:
    LatePushes();
    ~LatePushes();
    LatePushes(const LatePushes &) = delete;
    LatePushes &operator=(const LatePushes &) = delete;

    // The pipeline the frames go to; until it is set, frames that fall due are dropped.
    void setPipeline(PipelinePeer *pipeline);
    // Sends the frame to the pipeline's client `after` from now.
    void push(std::chrono::milliseconds after, std::uint16_t command, std::string body);

private:
    struct Push
    {
        std::chrono::steady_clock::time_point due;
        std::uint16_t command;
        std::string body;
    };

    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Push> m_pushes;
    PipelinePeer *m_pipeline = nullptr;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace tivora::peers
