/*
 * Turns commands and bodies into pipeline frames and cuts received bytes back into frames.
 * cutFrame works on the bytes pending for a connection, takes at most one whole frame off their
 * front and hands it to record together with the answers list.
 */
#include "pipelinepeer.h"

#include <stdexcept>

namespace tivora::peers {

namespace {

// The length field counts the header too, so a body may hold at most 65535 - 7 = 65528 bytes.
constexpr std::size_t kPipelineHeaderSize = 7;
constexpr std::size_t kMaxBody = 0xFFFF - kPipelineHeaderSize;

// The casts to unsigned char keep bytes from 0x80 up from being sign-extended where char is
// signed. Bytes 04 4F read as 1103. The caller makes sure both bytes exist.
std::uint16_t readU16(const std::string &bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[offset]) << 8) |
                                      static_cast<unsigned char>(bytes[offset + 1]));
}

} // namespace

std::string encodePipelineFrame(std::uint16_t command, const std::string &body)
{
    if (body.size() > kMaxBody)
        throw std::length_error("pipeline frame body of " + std::to_string(body.size()) + " bytes does not fit");
    const auto length = static_cast<std::uint16_t>(body.size() + kPipelineHeaderSize);
    std::string frame(kPipelineHeaderSize, '\0');
    frame[0] = static_cast<char>(length >> 8);
    frame[1] = static_cast<char>(length & 0xFF);
    frame[3] = static_cast<char>(command >> 8);
    frame[4] = static_cast<char>(command & 0xFF);
    return frame + body;
}

PipelinePeer::~PipelinePeer()
{
    // Stops while this class's cutFrame and keyOf overrides still exist; once this destructor
    // ends, virtual calls no longer reach them.
    stop();
}

StreamPeer::Cut PipelinePeer::cutFrame(int connection, std::string &pending, std::vector<std::string> &answers)
{
    if (pending.size() < kPipelineHeaderSize)
        return Cut::NeedMore;
    const std::size_t length = readU16(pending, 0);
    // Checked before the subtraction below, which would wrap around for a length under 7.
    if (length < kPipelineHeaderSize)
        return malformed();
    if (pending.size() < length)
        return Cut::NeedMore;
    // Everything is copied out before the erase. A length of 9 gives a 2-byte body, and bytes
    // after the ninth stay pending for the next cut.
    PipelineFrame frame{readU16(pending, 3), pending.substr(kPipelineHeaderSize, length - kPipelineHeaderSize),
                        connection, pending.substr(0, length), std::chrono::steady_clock::now()};
    pending.erase(0, length);
    return record(frame, answers);
}

bool PipelinePeer::sendFrame(std::uint16_t command, const std::string &body, int connection)
{
    return sendRaw(encodePipelineFrame(command, body), connection);
}

} // namespace tivora::peers
