/*
 * Packs commands and bodies into wire frames, and cuts the incoming byte stream back into whole
 * frames. The reader alternates between two states, told apart by m_filled: 0 while a header is
 * awaited, 7 while a body is. Each completeRead() moves it on, so the bytes it asked for must all
 * be in the buffer first.
 */
#include "bimsdk/network/pipelineframe.h"

#include <cstring>

namespace Brevanto {
namespace IM {

bool buildPipelineFrame(std::uint16_t command, const std::string &body, std::vector<char> &frame)
{
    if (body.size() > static_cast<size_t>(kMaxFrameBodyLength))
        return false;
    const size_t length = body.size() + kFrameHeaderLength;
    frame.assign(length, 0);
    // A 300-byte body gives length 307, 0x0133, so bytes 0 and 1 become 0x01 and 0x33. Bytes 2, 5
    // and 6 keep the zero from assign().
    frame[0] = static_cast<char>((length >> 8) & 0xFF);
    frame[1] = static_cast<char>(length & 0xFF);
    frame[3] = static_cast<char>((command >> 8) & 0xFF);
    frame[4] = static_cast<char>(command & 0xFF);
    if (!body.empty())
        std::memcpy(frame.data() + kFrameHeaderLength, body.data(), body.size());
    return true;
}

PipelineFrameReader::PipelineFrameReader()
    : m_buffer(static_cast<std::size_t>(kMaxFrameLength) + 1, 0)
{
    reset();
}

void PipelineFrameReader::reset()
{
    m_frameLength = 0;
    expect(0, kFrameHeaderLength);
}

void PipelineFrameReader::expect(std::size_t filled, std::size_t wanted)
{
    m_filled = filled;
    m_wanted = wanted;
    m_pending = wanted;
}

PipelineFrameReader::Step PipelineFrameReader::completeRead()
{
    if (m_filled == 0) {
        const int length = frameLength(m_buffer.data());
        if (length < kFrameHeaderLength) {
            reset();
            m_frameLength = length; // kept for the caller's log line
            return Step::BadLength;
        }
        // A length of exactly 7 is a frame without a body: it skips the body read and is complete
        // at once.
        m_frameLength = length;
        if (length > kFrameHeaderLength) {
            expect(kFrameHeaderLength, static_cast<std::size_t>(length - kFrameHeaderLength));
            return Step::NeedMore;
        }
    }
    // The next read starts a new header at the front; the frame stays in place until then.
    expect(0, kFrameHeaderLength);
    return Step::Frame;
}

} // namespace IM
} // namespace Brevanto
