#pragma once

// Framing of the pipeline protocol: a 7-byte header (total length as big-endian uint16, a zero byte,
// the command as big-endian uint16, two zero bytes) followed by the body, JSON text except for the
// heartbeat (empty) and the pong (a 4-byte big-endian server time).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Brevanto {
namespace IM {

namespace PipelineCommand {
constexpr std::uint16_t kLogin = 1002;
constexpr std::uint16_t kNoAction = 1004;
constexpr std::uint16_t kPushAck = 1045;
constexpr std::uint16_t kSingleMessageAck = 1046;
constexpr std::uint16_t kGroupMessageAck = 1047;
constexpr std::uint16_t kTransferMessageAck = 1049;
constexpr std::uint16_t kRecallMessage = 1050;
constexpr std::uint16_t kRecallMessageAck = 1051;
constexpr std::uint16_t kMessageUpdateAck = 1061;
constexpr std::uint16_t kSingleMessage = 1103;
constexpr std::uint16_t kGroupMessage = 1104;
constexpr std::uint16_t kReadReceipt = 1106;
constexpr std::uint16_t kFileMessage = 1120;
constexpr std::uint16_t kSingleOfflineMessageAck = 1146;
constexpr std::uint16_t kGroupOfflineMessageAck = 1147;
constexpr std::uint16_t kPong = 0xFFFE;
constexpr std::uint16_t kHeartbeat = 0xFFFF;
} // namespace PipelineCommand

constexpr int kFrameHeaderLength = 7;
constexpr int kMaxFrameLength = 0xFFFF;
constexpr int kMaxFrameBodyLength = kMaxFrameLength - kFrameHeaderLength; // 65528

// Reads a big-endian uint16 / uint32 at the given bytes.
inline std::uint16_t readBigEndian16(const char *bytes)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

inline std::uint32_t readBigEndian32(const char *bytes)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]);
}

inline std::uint16_t frameLength(const char *frame)
{
    return readBigEndian16(frame);
}
inline std::uint16_t frameCommand(const char *frame)
{
    return readBigEndian16(frame + 3);
}

// Builds header + body. A body longer than kMaxFrameBodyLength cannot be described by the header's
// 16-bit length: nothing is built and false is returned.
bool buildPipelineFrame(std::uint16_t command, const std::string &body, std::vector<char> &frame);

// Splits the byte stream of the pipe into whole frames. The caller reads exactly bytesWanted() bytes to
// readPosition() and then calls completeRead(): first the header, then the rest of the frame its length
// names. The buffer holds the largest frame and one spare byte for the frame handler's terminating zero.
class PipelineFrameReader
{
public:
    enum class Step
    {
        NeedMore,  // the header is in: read the body next
        Frame,     // frame() / length() hold a whole frame; the next read starts a new header
        BadLength, // the header names a length shorter than the header itself: the stream cannot go on
    };

    PipelineFrameReader();

    // Starts over with a header (a new connection).
    void reset();
    std::size_t bytesWanted() const { return m_wanted; }
    char *readPosition() { return m_buffer.data() + m_filled; }
    Step completeRead();

    // The frame of the last Step::Frame; writable up to one byte past length().
    char *frame() { return m_buffer.data(); }
    int length() const { return m_frameLength; }

    // Feeds a stream in pieces of any size, handing each whole frame to onFrame. False once a bad length
    // is met (the rest of the stream is not read).
    template<typename OnFrame> bool feed(const char *data, std::size_t size, OnFrame &&onFrame)
    {
        while (size > 0) {
            const std::size_t part = size < m_pending ? size : m_pending;
            std::memcpy(readPosition() + (m_wanted - m_pending), data, part);
            data += part;
            size -= part;
            m_pending -= part;
            if (m_pending > 0)
                return true;
            const Step step = completeRead();
            if (step == Step::BadLength)
                return false;
            if (step == Step::Frame)
                onFrame(frame(), length());
        }
        return true;
    }

private:
    void expect(std::size_t filled, std::size_t wanted);

    std::vector<char> m_buffer;
    std::size_t m_filled = 0;  // bytes of the current frame already in the buffer
    std::size_t m_wanted = 0;  // bytes the current read brings
    std::size_t m_pending = 0; // bytes of the current read still missing (feed only)
    int m_frameLength = 0;
};

} // namespace IM
} // namespace Brevanto
