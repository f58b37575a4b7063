#pragma once

// Web calls of the server's copy of the user's conversations. Each call blocks for at most the
// conversation time-out and appends the reply to `response`.

#include <cstdint>
#include <string>

namespace Brevanto {
namespace IM {

class ConversationWebapi
{
public:
    void deleteConversation(const std::string &conversationId, const std::string &itemId, int32_t itemType,
                            std::string &response);
    void getConversatinListBySeq(int64_t lastSequence, int32_t itemType, std::string &response);
    void getConversationSetListBySeq(int64_t lastSequence, std::string &response);
    void setConversationList(const std::string &body, std::string &response);
};

} // namespace IM
} // namespace Brevanto
