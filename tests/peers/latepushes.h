#pragma once

// Frames a peer pushes to its client a while after something asked for them, as a person answers after a moment: a
// thread of its own sends each on the pipeline once it is due, in the order they fall due. The owner joins the
// thread when it destroys this object; frames not yet due are dropped then.
//
// Once asked to, it also keeps the new messages it pushed until the client acknowledges them, as a server does, and
// pushes them again at the client's next login.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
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

    // From now on every new message (1103, 1104) that falls due is kept until the client acknowledges its "msgId"
    // (1046, 1047), whether it reached the client or not: each login (1002) is answered as accepted and followed, on
    // its connection, by the messages not acknowledged yet that are for its "userId" (a one-to-one message's "toId";
    // a group message's for any), in the order they fell due. Scripts those three answers of the pipeline.
    void redeliverUnacknowledged(PipelinePeer &pipeline);

private:
    struct Push
    {
        std::chrono::steady_clock::time_point due;
        std::uint16_t command;
        std::string body;
    };
    // The new messages pushed and not acknowledged; shared with the pipeline's answers, which may outlive this.
    struct Unacknowledged
    {
        std::mutex mutex;
        bool keeping = false;
        struct Kept
        {
            std::string msgId;
            std::string receiver; // empty for a group message
            std::string frame;
        };
        std::deque<Kept> frames;
    };

    void run();

    std::shared_ptr<Unacknowledged> m_unacknowledged = std::make_shared<Unacknowledged>();
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Push> m_pushes;
    PipelinePeer *m_pipeline = nullptr;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace tivora::peers
