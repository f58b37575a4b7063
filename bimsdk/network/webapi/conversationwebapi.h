#pragma once

// Web calls of the server's copy of the user's conversations. Each call blocks for at most the
// conversation time-out, appends the reply to `response` and returns the transport's code (0 when an answer
// arrived).

#include <cstdint>
#include <string>

namespace Brevanto {
namespace IM {

class ConversationWebapi
{
public:
    int deleteConversation(const std::string &conversationId, const std::string &itemId, int32_t itemType,
                           std::string &response);
    int getConversatinListBySeq(int64_t lastSequence, int32_t itemType, std::string &response);
    int getConversationSetListBySeq(int64_t lastSequence, std::string &response);
    int setConversationList(const std::string &body, std::string &response);
};

} // namespace IM
} // namespace Brevanto
