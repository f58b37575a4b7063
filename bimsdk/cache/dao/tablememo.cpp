/*
 * Answers a repeated integer read from a shared map while three counters taken from the connection
 * still equal those stored with the value. The counters are taken before read() runs, so a change
 * they count during the read leaves an entry that no longer matches. One mutex guards the map and
 * is not held while read() runs.
 */
#include "bimsdk/cache/dao/tablememo.h"

#include <map>
#include <mutex>
#include <tuple>

namespace Brevanto::IM::daoutil {

namespace {

// Entries of closed connections are never asked for again; the whole memo is dropped when it grows past this.
constexpr size_t kMaxEntries = 4096;

struct Remembered
{
    std::uint64_t writes = 0;
    long long changes = 0;
    long long dataVersion = 0;
    long long value = 0;
};

using Key = std::tuple<std::uint64_t, std::string, std::string>; // connection, table, key

std::mutex &memoMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<Key, Remembered> &memo()
{
    static std::map<Key, Remembered> entries;
    return entries;
}

} // namespace

long long rememberedInteger(database &db, const char *table, const std::string &key,
                            const std::function<long long()> &read)
{
    const std::uint64_t writes = db.writesTo(table);
    const long long changes = db.totalChanges();
    const long long version = db.dataVersion();
    Key id(db.serial(), table, key);
    // A negative data version bypasses the memo, here and at the store below, so read() answers
    // directly.
    if (version >= 0) {
        std::lock_guard<std::mutex> lock(memoMutex());
        const auto found = memo().find(id);
        if (found != memo().end() && found->second.writes == writes && found->second.changes == changes &&
            found->second.dataVersion == version)
            return found->second.value;
    }
    const long long value = read();
    if (version >= 0) {
        std::lock_guard<std::mutex> lock(memoMutex());
        if (memo().size() >= kMaxEntries)
            memo().clear();
        memo()[std::move(id)] = Remembered{writes, changes, version, value};
    }
    return value;
}

} // namespace Brevanto::IM::daoutil
