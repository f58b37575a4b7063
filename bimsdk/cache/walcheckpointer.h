#pragma once

// Folds the user database's write-ahead log into the file on a thread of its own. SQLite folds the log inside
// the commit that finds it past 1,000 pages, so that commit (and every message waiting behind it) pays for
// copying the log into the file and syncing it. The connections of the user pool tell this object instead when
// a commit leaves the log that long, and a connection of its own runs a passive checkpoint: it copies what no
// reader still needs and never stops a writer. The log is emptied by the next commit after a complete fold.

#include "bimsdk/cache/database.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Brevanto::IM {

class WalCheckpointer
{
public:
    // Log length, in pages, from which a commit asks for a fold (SQLite's own threshold).
    static constexpr int kFoldPages = 1000;
    // Log length from which the commit folds the log itself, as SQLite would: a writer that never pauses leaves
    // frames behind every background fold, and the log restarts only once a fold has taken all of them.
    static constexpr int kFoldInPlacePages = 4 * kFoldPages;

    // Opens and keys its own connection to the file and starts the thread; ok() is false when the connection
    // could not be made (logged at ERROR): the pool's connections then keep SQLite's own folding.
    explicit WalCheckpointer(const std::string &fileName);
    // Stops and joins the thread, then closes the connection; a fold under way is finished first.
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer &) = delete;
    WalCheckpointer &operator=(const WalCheckpointer &) = delete;

    bool ok() const { return m_connection != nullptr; }
    // Makes a connection of the pool ask this object, not its own commit, to fold the log. A connection that
    // commits after this object is gone leaves the log to be folded when the last connection closes.
    void attach(database &connection);

    // Folds finished since the process started (a fold that failed is not counted).
    static std::uint64_t foldsDone();

private:
    void run();
    void fold();
    static int onCommit(void *, sqlite3 *, const char *, int pages);
    void request();

    std::unique_ptr<database> m_connection;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_requested = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace Brevanto::IM
