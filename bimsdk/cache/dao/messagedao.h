#pragma once

// Access to the messages of the per-user database.

#include <cstdint>
#include <string>

namespace Brevanto::IM {

class MessageDao
{
public:
    // Sets the send state and the server's sequence of one sent message.
    bool updateMessageSendState(const std::string &msgId, const std::string &conversationId, int state,
                                int64_t sequence);
    // Sets the send state of one sent message.
    bool updateMessageSendState(const std::string &msgId, int state);
};

} // namespace Brevanto::IM
