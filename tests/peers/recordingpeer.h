#pragma once

// A framed peer that records every frame it cuts, lets a test wait for them, and writes scripted answers
// back. Frame is the peer's record of one frame; Key is what a test finds and answers frames by.

#include "streampeer.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tivora::peers {

template<typename Frame, typename Key> class RecordingPeer : public StreamPeer
{
public:
    // Given an incoming frame, returns the bytes to write back on its connection.
    using AutoAnswer = std::function<std::vector<std::string>(const Frame &)>;

    // Received frames, in arrival order.
    std::vector<Frame> frames() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        return m_frames;
    }

    // Waits for the nth (0-based) frame of the key.
    std::optional<Frame> waitForFrame(Key key, std::chrono::milliseconds timeout, std::size_t nth = 0) const
    {
        std::optional<Frame> found;
        waitFor(timeout, [&] {
            std::size_t seen = 0;
            for (const auto &frame : m_frames) {
                if (keyOf(frame) == key && seen++ == nth) {
                    found = frame;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    void clearFrames()
    {
        std::lock_guard<std::mutex> lock(mutex());
        m_frames.clear();
    }

    // Streams that could not be cut into frames; such a connection is closed.
    std::size_t protocolErrors() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        return m_protocolErrors;
    }

    // Scripted answers: whenever a frame of the key arrives, what `answer` returns is written back on the same
    // connection, after the frame was recorded.
    void onFrame(Key key, AutoAnswer answer)
    {
        std::lock_guard<std::mutex> lock(mutex());
        m_autoAnswers[key] = std::make_shared<const AutoAnswer>(std::move(answer));
    }

    void clearAutoAnswers()
    {
        std::lock_guard<std::mutex> lock(mutex());
        m_autoAnswers.clear();
    }

protected:
    // The key a frame is found and answered by; none for frames that have no key.
    virtual std::optional<Key> keyOf(const Frame &frame) const = 0;

    // Records a cut frame and appends its scripted answer.
    Cut record(const Frame &frame, std::vector<std::string> &answers)
    {
        // Shared, not copied: an answer may hold what it serves (a whole offline page's records).
        std::shared_ptr<const AutoAnswer> answer;
        {
            std::lock_guard<std::mutex> lock(mutex());
            const std::optional<Key> key = keyOf(frame);
            auto it = key ? m_autoAnswers.find(*key) : m_autoAnswers.end();
            if (it != m_autoAnswers.end())
                answer = it->second;
            m_frames.push_back(frame);
        }
        notifyChanged();
        if (answer && *answer) {
            for (auto &bytes : (*answer)(frame))
                answers.push_back(std::move(bytes));
        }
        return Cut::Frame;
    }

    Cut malformed()
    {
        {
            std::lock_guard<std::mutex> lock(mutex());
            ++m_protocolErrors;
        }
        notifyChanged();
        return Cut::Malformed;
    }

    std::vector<Frame> m_frames; // guarded by mutex()

private:
    std::size_t m_protocolErrors = 0;
    std::map<Key, std::shared_ptr<const AutoAnswer>> m_autoAnswers;
};

} // namespace tivora::peers
