#include "bimsdk/cache/walcheckpointer.h"

#include "bimsdk/cache/sqlitelibrary.h"
#include "bimsdk/cache/sqlitepool.h"
#include "bimsdk/enginelog.h"

#include <atomic>

namespace Brevanto::IM {

namespace {

// The checkpointer of the open user database. A commit's hook reaches it only through here, under the mutex,
// so a connection that outlives its pool (handed out when the pool closed) never reaches a destroyed one.
std::mutex g_currentMutex;
WalCheckpointer *g_current = nullptr;
std::atomic<std::uint64_t> g_folds{0};

} // namespace

WalCheckpointer::WalCheckpointer(const std::string &fileName)
{
    try {
        auto connection = std::make_unique<database>(fileName, std::string(), kOpenReadWrite, nullptr);
        keyUserDatabase(*connection);
        m_connection = std::move(connection);
    } catch (const database_error &e) {
        BIMLOG_ERROR("WalCheckpointer: no connection of its own (%s); commits fold the log themselves", e.what());
        return;
    }
    m_thread = std::thread(&WalCheckpointer::run, this);
    std::lock_guard<std::mutex> lock(g_currentMutex);
    g_current = this;
}

WalCheckpointer::~WalCheckpointer()
{
    {
        std::lock_guard<std::mutex> lock(g_currentMutex);
        if (g_current == this)
            g_current = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    if (m_connection)
        m_connection->disconnect();
}

void WalCheckpointer::attach(database &connection)
{
    const SqliteApi *sqlite = sqliteApi();
    if (ok() && sqlite && connection.handle())
        sqlite->wal_hook(connection.handle(), &WalCheckpointer::onCommit, nullptr);
}

std::uint64_t WalCheckpointer::foldsDone()
{
    return g_folds.load();
}

int WalCheckpointer::onCommit(void *, sqlite3 *db, const char *name, int pages)
{
    // Runs inside the committing step: it wakes the thread, or folds in place when the log ran far past its length.
    if (pages < kFoldPages)
        return SQLITE_OK;
    if (pages >= kFoldInPlacePages) {
        int logPages = 0;
        int folded = 0;
        const int rc = sqliteApi()->wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, &logPages, &folded);
        // Busy: the thread folds right now; a later commit finds the rest.
        if (rc != SQLITE_OK && rc != SQLITE_BUSY)
            BIMLOG_ERROR("WalCheckpointer: folding the log in the commit failed (%d), %d of %d pages folded", rc,
                         folded, logPages);
        return SQLITE_OK;
    }
    std::lock_guard<std::mutex> lock(g_currentMutex);
    if (g_current)
        g_current->request();
    return SQLITE_OK;
}

void WalCheckpointer::request()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requested = true;
    }
    m_wake.notify_one();
}

void WalCheckpointer::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_requested || m_stopping; });
        if (m_stopping)
            return;
        m_requested = false;
        lock.unlock();
        fold();
        lock.lock();
    }
}

void WalCheckpointer::fold()
{
    const SqliteApi *sqlite = sqliteApi();
    int logPages = 0;
    int folded = 0;
    const int rc =
        sqlite->wal_checkpoint_v2(m_connection->handle(), "main", SQLITE_CHECKPOINT_PASSIVE, &logPages, &folded);
    if (rc == SQLITE_OK) {
        ++g_folds;
        return;
    }
    // Busy: another connection folds the log right now (the close of the pool); the next long log asks again.
    if (rc == SQLITE_BUSY) {
        BIMLOG_WARN("WalCheckpointer: the log is being folded elsewhere (%d, %s)", rc,
                    m_connection->errorMessage().c_str());
        return;
    }
    // The commits stay safe in the log; the log grows until a fold succeeds, and a full disk fails the next
    // commit as the store failure it is.
    BIMLOG_ERROR("WalCheckpointer: folding the log into the database failed (%d, %s), %d of %d pages folded", rc,
                 m_connection->errorMessage().c_str(), folded, logPages);
}

} // namespace Brevanto::IM
