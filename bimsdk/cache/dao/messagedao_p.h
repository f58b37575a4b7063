#pragma once

// Shared helpers of the MessageDao source files.

#include "bimsdk/cache/dao/daoutil.h"
#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/enginelog.h"

#include <vector>

namespace Brevanto::IM::messagedao_detail {

// Appends every stored conversation setting to out, in the table's order.
void appendConversationSettings(database &db, std::vector<ConversationSetRecord> &out,
                                const std::vector<std::string> *conversationIds = nullptr);

using daoutil::appendJsonMember;

// The newest stored message of a conversation (of a message with several elements, its first element); empty when
// the conversation has none.
struct Newest
{
    std::string msgId;
    std::string content;
    int64_t time = 0;
};
Newest newestOfConversation(database &db, const std::string &conversationId);

} // namespace Brevanto::IM::messagedao_detail

// The catch log line of a MessageDao method ("<text> catch exception <what>"), as the error handler of
// withUserDatabase. The line carries the source file and the name of the method the handler is written in.
#define MESSAGE_DAO_ON_ERROR(text)                                                                                     \
    [function = __PRETTY_FUNCTION__](const std::exception &e) {                                                        \
        if (::Brevanto::IM::logEnabled(::Brevanto::IM::kBIMLogInfo))                                                   \
            ::Brevanto::IM::writeLog(::Brevanto::IM::kBIMLogInfo, __FILE__, __LINE__, function,                        \
                                     text " catch exception %s", e.what());                                            \
    }
