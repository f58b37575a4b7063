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

// Appends a member to JSON text being written by hand in the compact writer's form: name is the member's key with
// its quotes, colon and any comma before it.
inline void appendJsonMember(std::string &out, const char *name, const std::string &text)
{
    out += name;
    appendJsonStringEscaped(out, text);
}

inline void appendJsonMember(std::string &out, const char *name, long long number)
{
    out += name;
    out += std::to_string(number);
}

} // namespace Brevanto::IM::messagedao_detail

// The catch log line of a MessageDao method ("<text> catch exception <what>"), as the error handler of
// withUserDatabase. The line carries the source file and the name of the method the handler is written in.
#define MESSAGE_DAO_ON_ERROR(text)                                                                                     \
    [function = __PRETTY_FUNCTION__](const std::exception &e) {                                                        \
        if (::Brevanto::IM::logEnabled(::Brevanto::IM::kBIMLogInfo))                                                   \
            ::Brevanto::IM::writeLog(::Brevanto::IM::kBIMLogInfo, __FILE__, __LINE__, function,                        \
                                     text " catch exception %s", e.what());                                            \
    }
