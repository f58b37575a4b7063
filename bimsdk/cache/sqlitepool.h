#pragma once

// Named pools of keyed connections to the logged-in user's database, kept in one process-wide registry.
// The data-access objects borrow a connection with SqlitePool::acquire (wrapped in a ConnectionGuard) and
// get none at once when every connection is out: acquiring never waits for a connection.

#include "bimsdk/cache/database.h"

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace Brevanto::IM {

class WalCheckpointer;

// Name of the per-user pool and its database file inside the user folder.
extern const char *const kUserPoolName;
extern const char *const kUserDatabaseFileName;

// Built-in passphrase of the per-user database; the engine configuration may set another one
// ("sdk_config_db_passphrase"). The passphrase is never written to a log.
extern const char *const kDefaultDatabasePassphrase;
std::string databasePassphrase();
void setDatabasePassphrase(const std::string &passphrase);

// Full path of the logged-in user's database: the user folder, "/" and "bimdb.db".
std::string userDatabasePath();

// Keys a connection to the user's database with the passphrase and sets its journal: a write-ahead log (a
// file written by a rollback journal is converted the first time) with a full sync at every commit, so each
// commit is durable with one sync and readers do not wait for the writer. Throws database_error when the key
// is refused; a journal that cannot be changed is logged at ERROR and the connection keeps the file's own.
void keyUserDatabase(database &db);

// Lets statements on the connection wait, up to EngineTimings::databaseBusyWait, for a lock another connection
// holds for a moment (a pool closing and folding its log, the next pool opening, a login's setup writing) instead
// of failing at once; a failure to set it is logged at ERROR naming `where`.
void waitWhileLocked(database &db, const char *where);

// Moves what the write-ahead log holds into the database file and empties the log, so the file alone holds
// every commit (before it is copied or moved). False, with an ERROR line naming `where`, when it cannot.
bool checkpointUserDatabase(database &db, const char *where);

class SqlitePool
{
public:
    // The registry and every pool's free list are guarded by the registry's mutex, which is held only for
    // lookups and list changes, never while a connection is opened or used.
    struct Registry
    {
        std::mutex mutex;
        std::map<std::string, std::unique_ptr<SqlitePool>> pools;
        // Connections that were handed out when their pool was closed; deleted when they come back.
        std::set<database *> orphans;
    };

    // Opens count keyed connections on the file; a connection that fails to open or key is left out. With
    // foldInBackground the write-ahead log is folded into the file by a thread of the pool's own
    // (WalCheckpointer), never inside a commit.
    SqlitePool(const std::string &poolName, const std::string &fileName, int count, bool foldInBackground = false);
    // Stops the background fold, then folds the log and closes the free connections. Connections handed out at
    // that moment are closed when they come back.
    ~SqlitePool();
    SqlitePool(const SqlitePool &) = delete;
    SqlitePool &operator=(const SqlitePool &) = delete;

    // The process-wide registry, created on first use.
    static Registry &registry();

    // First free connection of the named pool, or null when the name is not registered, none is free or the
    // calling thread runs work of an earlier login (sessionepoch.h).
    static database *acquire(const char *poolName);
    // Gives a connection back to the end of its pool's free list; null and connections already free are
    // ignored. A connection whose pool was closed meanwhile is closed and deleted.
    static void release(database *connection);

    // Registers the pool "sdk_user" with one connection to the user's "bimdb.db", its log folded in the
    // background; a pool already registered under that name stays.
    static void createUserPool();
    // Registers a pool under its name unless the name is taken; returns whether it was registered.
    static bool registerPool(std::unique_ptr<SqlitePool> pool);
    // Destroys every registered pool and empties the registry; work posted before belongs to the past
    // login from then on.
    static void closeAll();

    const std::string &name() const { return m_poolName; }
    const std::string &fileName() const { return m_db_file_name; }
    // Number of free connections (under the registry's lock).
    size_t freeCount() const;

private:
    std::string m_db_file_name;
    std::string m_poolName;
    std::list<database *> m_free;
    // Every connection this pool opened, free or handed out.
    std::set<database *> m_owned;
    std::unique_ptr<WalCheckpointer> m_checkpointer;
};

// Holds one borrowed connection (or none) and gives it back when it goes out of scope.
class ConnectionGuard
{
public:
    explicit ConnectionGuard(database *connection)
        : m_connection(connection)
    {}
    ~ConnectionGuard();
    ConnectionGuard(const ConnectionGuard &) = delete;
    ConnectionGuard &operator=(const ConnectionGuard &) = delete;

    database *get() const { return m_connection; }
    database *operator->() const { return m_connection; }
    database &operator*() const { return *m_connection; }
    explicit operator bool() const { return m_connection != nullptr; }

private:
    database *m_connection;
};

} // namespace Brevanto::IM
