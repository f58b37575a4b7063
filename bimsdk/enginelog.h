#pragma once

// The engine's log: lines are formatted here and handed to the client's sink (BIMSetLogCallback).
// Call sites use the BIMLOG_* macros, which test the sink and the ceiling before any argument is
// evaluated, so a disabled level costs two comparisons.

#include "bimsdk/bimdefine.h"
#include "bimsdk/enginecallbacktable.h"

#include <string>

namespace Brevanto {
namespace IM {

// Longest message kept in a line; longer messages are cut there.
constexpr int kLogMessageMax = 8190;

// True when a line of the given level would reach a sink.
inline bool logEnabled(BIMLogLevel level)
{
    const EngineCallbackTable &table = EngineCallbackTable::instance();
    return table.logSink.load() != nullptr && table.logLevel.load() >= level;
}

// Sets the level ceiling, the sink and its user data together. Returns once no line is being handed to the
// previous sink (a sink that replaces itself does not wait for its own call).
void replaceLogSink(BIMLogLevel level, BIMLogCallback sink, const void *userData);

// "[date time.ms][LEVEL][thread id][file][line][function]"
std::string formatLogPrefix(BIMLogLevel level, const char *file, int line, const char *function);

// Formats the message printf-style and hands prefix + message + newline to the sink.
// The file is reduced to its path below the source tree without extension ("bimsdk/bimmanager"), the
// function to its qualified name. Known secrets are masked in the message.
void writeLog(BIMLogLevel level, const char *file, int line, const char *function, const char *format, ...)
    __attribute__((format(printf, 5, 6)));

// "bimsdk/network/webapi/userwebapi.cpp" style paths (any prefix) become "bimsdk/network/webapi/userwebapi".
std::string shortSourceName(const char *file);
// "void Brevanto::IM::BIMManager::init(int)" becomes "Brevanto::IM::BIMManager::init".
std::string qualifiedFunctionName(const char *prettyFunction);

// Replaces the values of secret-bearing fields (the userSig query value, JSON members such as "userSig",
// "token" or "accessKeySecret") and the current session's signature and storage secret with "***".
// Use it for any text that goes to a log line or to standard output.
std::string maskSecrets(const std::string &text);

} // namespace IM
} // namespace Brevanto

#define BIMLOG_AT(level, ...)                                                                                          \
    do {                                                                                                               \
        if (::Brevanto::IM::logEnabled(level))                                                                         \
            ::Brevanto::IM::writeLog(level, __FILE__, __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__);                     \
    } while (0)

#define BIMLOG_DEBUG(...) BIMLOG_AT(::Brevanto::IM::kBIMLogDebug, __VA_ARGS__)
#define BIMLOG_INFO(...) BIMLOG_AT(::Brevanto::IM::kBIMLogInfo, __VA_ARGS__)
#define BIMLOG_WARN(...) BIMLOG_AT(::Brevanto::IM::kBIMLogWarn, __VA_ARGS__)
#define BIMLOG_ERROR(...) BIMLOG_AT(::Brevanto::IM::kBIMLogError, __VA_ARGS__)
