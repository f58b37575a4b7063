#pragma once

// Loopback stand-in for the pipeline server. It speaks only the framing: a 7-byte header
// (total length including the header as big-endian uint16, a zero byte, the command as
// big-endian uint16, two zero bytes) followed by the body. Every frame a client sends is
// recorded; frames go out on demand, whole, split over several writes or several in one
// write; scripted answers can be hooked to incoming commands.

#include "streampeer.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tivora::peers {

struct PipelineFrame
{
    std::uint16_t command = 0;
    std::string body;
    int connection = 0; // id of the connection it arrived on (1, 2, ... in order of accept)
    std::string raw;    // the frame's bytes exactly as received, header included
    std::chrono::steady_clock::time_point received{};
};

// Header and body as one byte string; throws std::length_error for a body over 65,528 bytes,
// which the length field cannot express. Malformed frames go out through sendRaw.
std::string encodePipelineFrame(std::uint16_t command, const std::string &body);

class PipelinePeer : public StreamPeer
{
public:
    // Given an incoming frame, returns the frames (encoded) to write back on its connection.
    using AutoAnswer = std::function<std::vector<std::string>(const PipelineFrame &)>;

    PipelinePeer() = default;
    ~PipelinePeer() override;

    // Received frames.
    std::vector<PipelineFrame> frames() const;
    // Waits for the nth (0-based) frame carrying `command`.
    std::optional<PipelineFrame> waitForFrame(std::uint16_t command, std::chrono::milliseconds timeout,
                                              std::size_t nth = 0) const;
    void clearFrames();
    // Frames whose length field was below the header size; such a connection is closed.
    std::size_t protocolErrors() const;

    bool sendFrame(std::uint16_t command, const std::string &body, int connection = 0);

    // Scripted answers: whenever a frame with `command` arrives, the frames `answer` returns
    // are written back on the same connection, after the frame was recorded.
    void onFrame(std::uint16_t command, AutoAnswer answer);
    void clearAutoAnswers();

protected:
    Cut cutFrame(int connection, std::string &pending, std::vector<std::string> &answers) override;

private:
    std::vector<PipelineFrame> m_frames;
    std::size_t m_protocolErrors = 0;
    std::map<std::uint16_t, AutoAnswer> m_autoAnswers;
};

} // namespace tivora::peers
