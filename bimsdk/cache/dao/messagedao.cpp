#include "bimsdk/cache/dao/messagedao.h"

#include "bimsdk/enginelog.h"

namespace Brevanto::IM {

// The message store is not opened by this build yet: the updates are logged and reported as not applied.

bool MessageDao::updateMessageSendState(const std::string &msgId, const std::string &conversationId, int state,
                                        int64_t sequence)
{
    BIMLOG_INFO("MessageDao::updateMessageSendState msgId = %s, conversationId = %s, state = %d, sequence = %lld",
                msgId.c_str(), conversationId.c_str(), state, static_cast<long long>(sequence));
    return false;
}

bool MessageDao::updateMessageSendState(const std::string &msgId, int state)
{
    BIMLOG_INFO("MessageDao::updateMessageSendState msgId = %s, state = %d", msgId.c_str(), state);
    return false;
}

} // namespace Brevanto::IM
