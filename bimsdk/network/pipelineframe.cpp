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
    frame[0] = static_cast<char>((length >> 8) & 0xFF);
    frame[1] = static_cast<char>(length & 0xFF);
    frame[3] = static_cast<char>((command >> 8) & 0xFF);
    frame[4] = static_cast<char>(command & 0xFF);
    if (!body.empty())
        std::memcpy(frame.data() + kFrameHeaderLength, body.data(), body.size());
    return true;
}

} // namespace IM
} // namespace Brevanto
