#pragma once

// Loopback stand-in for the pipeline server. It speaks only the framing: a 7-byte header
// (total length including the header as big-endian uint16, a zero byte, the command as
// big-endian uint16, two zero bytes) followed by the body. Every frame a client sends is
// recorded; frames go out on demand, whole, split over several writes or several in one
// write; scripted answers can be hooked to incoming commands.

#include "recordingpeer.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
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

// Frames are found and answered by their command. A length field below the header size is a protocol error
// and closes the connection.
class PipelinePeer : public RecordingPeer<PipelineFrame, std::uint16_t>
{
public:
    PipelinePeer() = default;
    ~PipelinePeer() override;

    bool sendFrame(std::uint16_t command, const std::string &body, int connection = 0);

protected:
    Cut cutFrame(int connection, std::string &pending, std::vector<std::string> &answers) override;
    std::optional<std::uint16_t> keyOf(const PipelineFrame &frame) const override { return frame.command; }
};

} // namespace tivora::peers
