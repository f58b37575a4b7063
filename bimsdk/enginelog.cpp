/*
 * Turns a log call into one line of text and hands it to the sink in EngineCallbackTable. writeLog
 * builds the prefix, formats the message into a bounded buffer, masks secrets in it and runs the
 * sink with logMutex held shared, so several threads can log at once. replaceLogSink takes the
 * same mutex exclusively and so waits for running sinks. A per-thread flag marks a thread that is
 * inside the sink, because locking the mutex again there could block it forever.
 */
#include "bimsdk/enginelog.h"

#include "bimsdk/sdkcontext.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <shared_mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace Brevanto {
namespace IM {

namespace {

// Set while this thread runs the log sink.
thread_local bool t_inLogSink = false;

const char *levelTag(BIMLogLevel level)
{
    switch (level) {
    case kBIMLogOff:
        return "[OFF]";
    case kBIMLogDebug:
        return "[DEBUG]";
    case kBIMLogInfo:
        return "[INFO]";
    case kBIMLogWarn:
        return "[WARN]";
    case kBIMLogError:
        return "[ERROR]";
    case kBIMLogAll:
        return "[ALL]";
    }
    // Reached only by a value that matches no enumerator, so the caller gets a printable tag and
    // never null.
    return "[ALL]";
}

// The search is case-sensitive and includes the quotes, so each spelling needs its own entry and
// "token" does not match inside "accessToken".
const char *const kSecretKeys[] = {"userSig",      "usersig",  "token",           "accessToken",
                                   "refreshToken", "password", "accessKeySecret", "ossAccessKeySecret",
                                   "secret"};
const char *const kSecretQueryKeys[] = {"userSig", "usersig", "token"};
const char kMask[] = "***";

// Masks the string values of JSON members named by kSecretKeys.
void maskJsonMembers(std::string &text)
{
    for (const char *key : kSecretKeys) {
        const std::string quoted = std::string("\"") + key + "\"";
        size_t pos = 0;
        while ((pos = text.find(quoted, pos)) != std::string::npos) {
            size_t i = pos + quoted.size();
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
                ++i;
            // Without a colon the match is not a member name but, for example, a value, as in
            // "type":"token"; it is left alone.
            if (i >= text.size() || text[i] != ':') {
                pos += quoted.size();
                continue;
            }
            ++i;
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
                ++i;
            if (i >= text.size() || text[i] != '"') {
                pos += quoted.size();
                continue;
            }
            const size_t valueStart = i + 1;
            size_t j = valueStart;
            while (j < text.size() && text[j] != '"') {
                // A backslash takes the next character with it, so an escaped quote does not end
                // the value. This can carry j past the end of the text, which is why valueEnd is
                // clamped; a value cut off before its closing quote is masked to the end.
                if (text[j] == '\\')
                    ++j;
                ++j;
            }
            const size_t valueEnd = j < text.size() ? j : text.size();
            text.replace(valueStart, valueEnd - valueStart, kMask);
            // sizeof(kMask) is 4, the three stars and the terminator, which here steps over the
            // closing quote too. In "token":"abc" the value starts at 9, and the search resumes at
            // 13.
            pos = valueStart + sizeof(kMask);
        }
    }
}

// Masks the values of query parameters named by kSecretQueryKeys.
void maskQueryValues(std::string &text)
{
    for (const char *key : kSecretQueryKeys) {
        const std::string needle = std::string(key) + "=";
        size_t pos = 0;
        while ((pos = text.find(needle, pos)) != std::string::npos) {
            // The key must start the text or follow ? or &, so "?token=abc&x=1" becomes
            // "?token=***&x=1" while "xtoken=abc" stays.
            if (pos > 0 && text[pos - 1] != '?' && text[pos - 1] != '&') {
                pos += needle.size();
                continue;
            }
            const size_t valueStart = pos + needle.size();
            size_t j = valueStart;
            while (j < text.size() && text[j] != '&' && text[j] != '"' && text[j] != ' ' && text[j] != '\n' &&
                   text[j] != '#')
                ++j;
            text.replace(valueStart, j - valueStart, kMask);
            pos = valueStart + sizeof(kMask) - 1;
        }
    }
}

void maskValue(std::string &text, const std::string &secret)
{
    // An empty secret would match at every position and a very short one would blank out ordinary
    // text, so neither is searched for.
    if (secret.size() < 4)
        return;
    size_t pos = 0;
    while ((pos = text.find(secret, pos)) != std::string::npos) {
        text.replace(pos, secret.size(), kMask);
        pos += sizeof(kMask) - 1;
    }
}

} // namespace

// Cuts the path to start at the last "bimsdk/" and drops the extension:
// "/src/bimsdk/cache/database.h" gives "bimsdk/cache/database". A dot in a folder name is not
// taken for an extension.
std::string shortSourceName(const char *file)
{
    std::string name = file ? file : "";
    const size_t root = name.rfind("bimsdk/");
    if (root != std::string::npos)
        name.erase(0, root);
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        name.erase(dot);
    return name;
}

// Drops the parameter list, then everything up to the last space, then a * or & left from the
// return type: "const char *A::f(int)" gives "A::f".
std::string qualifiedFunctionName(const char *prettyFunction)
{
    std::string name = prettyFunction ? prettyFunction : "";
    const size_t paren = name.find('(');
    if (paren != std::string::npos)
        name.erase(paren);
    const size_t space = name.rfind(' ');
    if (space != std::string::npos)
        name.erase(0, space + 1);
    while (!name.empty() && (name.front() == '*' || name.front() == '&'))
        name.erase(0, 1);
    return name;
}

std::string maskSecrets(const std::string &text)
{
    std::string masked = text;
    SdkContext &context = SdkContext::instance();
    // Known secrets are masked by value first, which also catches them where no key name stands
    // beside them.
    maskValue(masked, context.userSig());
    maskValue(masked, context.ossAccessKeySecret());
    maskQueryValues(masked);
    maskJsonMembers(masked);
    return masked;
}

std::string formatLogPrefix(BIMLogLevel level, const char *file, int line, const char *function)
{
    const auto now = std::chrono::system_clock::now();
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[64];
    const size_t length = std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S.", &local);
    // Padded to three digits so that 7 ms reads ".007" and not ".7".
    std::snprintf(stamp + length, sizeof(stamp) - length, "%03d", static_cast<int>(ms % 1000));

    std::string prefix;
    prefix.reserve(128);
    prefix += "[";
    prefix += stamp;
    prefix += "]";
    prefix += levelTag(level);
    prefix += "[" + std::to_string(static_cast<long>(::syscall(SYS_gettid))) + "]";
    prefix += "[" + shortSourceName(file) + "]";
    prefix += "[" + std::to_string(line) + "]";
    prefix += "[" + qualifiedFunctionName(function) + "]";
    return prefix;
}

void writeLog(BIMLogLevel level, const char *file, int line, const char *function, const char *format, ...)
{
    const std::string prefix = formatLogPrefix(level, file, line, function);

    char buffer[kLogMessageMax + 2] = {0};
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, kLogMessageMax + 1, format, args);
    va_end(args);

    std::string message(buffer);
    // vsnprintf returns the length the whole message would have had, so a result above
    // kLogMessageMax means the buffer holds only its beginning. Trailing newlines are stripped
    // only from a complete message, as the line gets its own.
    const bool cut = written > kLogMessageMax;
    if (!cut) {
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
    }
    message = maskSecrets(message);

    const std::string text = prefix + message + "\n";
    EngineCallbackTable &table = EngineCallbackTable::instance();
    if (t_inLogSink) {
        // A line logged by the sink itself: this thread holds the lock already.
        if (BIMLogCallback sink = table.logSink.load())
            sink(level, text.c_str(), table.logUserData.load());
        return;
    }
    // Held while the sink runs, so replaceLogSink cannot return while this thread still uses the
    // old sink or its user data.
    std::shared_lock<std::shared_mutex> lock(table.logMutex);
    if (BIMLogCallback sink = table.logSink.load()) {
        t_inLogSink = true;
        sink(level, text.c_str(), table.logUserData.load());
        t_inLogSink = false;
    }
}

void replaceLogSink(BIMLogLevel level, BIMLogCallback sink, const void *userData)
{
    EngineCallbackTable &table = EngineCallbackTable::instance();
    std::unique_lock<std::shared_mutex> lock(table.logMutex, std::defer_lock);
    // Inside the sink this thread already holds the mutex shared; asking for it exclusively would
    // wait for itself.
    if (!t_inLogSink)
        lock.lock();
    table.logLevel.store(level);
    table.logUserData.store(userData);
    table.logSink.store(sink);
}

} // namespace IM
} // namespace Brevanto
