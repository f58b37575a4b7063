#include "bimsdk/cache/sqlitepool.h"

#include "bimsdk/cache/walcheckpointer.h"

#include "bimsdk/enginelog.h"
#include "bimsdk/enginetimings.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/sessionepoch.h"

#include <algorithm>
#include <iostream>

namespace Brevanto::IM {

const char *const kUserPoolName = "sdk_user";
const char *const kUserDatabaseFileName = "bimdb.db";
const char *const kDefaultDatabasePassphrase = "wqpa908172";

namespace {

std::mutex &passphraseMutex()
{
    static std::mutex m;
    return m;
}

std::string &passphraseValue()
{
    // Never destroyed: a login thread may open a pool during static destruction.
    static std::string *value = new std::string(kDefaultDatabasePassphrase);
    return *value;
}

} // namespace

std::string databasePassphrase()
{
    std::lock_guard<std::mutex> lock(passphraseMutex());
    return passphraseValue();
}

void setDatabasePassphrase(const std::string &passphrase)
{
    std::lock_guard<std::mutex> lock(passphraseMutex());
    passphraseValue() = passphrase;
}

std::string userDatabasePath()
{
    return SdkContext::instance().userFolder() + "/" + kUserDatabaseFileName;
}

void keyUserDatabase(database &db)
{
    db.key(databasePassphrase());
    // journal_mode answers with the mode in force; exec ignores the row, so the answer is read back.
    if (db.execute("PRAGMA journal_mode=WAL;") != 0)
        BIMLOG_ERROR("keyUserDatabase: write-ahead log not set (%s)", db.errorMessage().c_str());
    if (db.execute("PRAGMA synchronous=FULL;") != 0)
        BIMLOG_ERROR("keyUserDatabase: full sync not set (%s)", db.errorMessage().c_str());
}

void waitWhileLocked(database &db, const char *where)
{
    const std::string sql = "PRAGMA busy_timeout = " + std::to_string(engineTimings().databaseBusyWait.count()) + ";";
    if (db.execute(sql) != 0)
        BIMLOG_ERROR("%s: busy wait not set (%s)", where, db.errorMessage().c_str());
}

bool checkpointUserDatabase(database &db, const char *where)
{
    const int rc = db.execute("PRAGMA wal_checkpoint(TRUNCATE);");
    if (rc == 0)
        return true;
    BIMLOG_ERROR("%s: checkpoint failed (%d, %s)", where, rc, db.errorMessage().c_str());
    return false;
}

SqlitePool::SqlitePool(const std::string &poolName, const std::string &fileName, int count, bool foldInBackground)
    : m_db_file_name(fileName)
    , m_poolName(poolName)
{
    std::cout << "SqlitePool::SqlitePool:m_db_file_name:" << fileName << std::endl;
    for (int i = 0; i < count; ++i) {
        try {
            auto connection = std::make_unique<database>(fileName, poolName, kOpenReadWriteCreate, nullptr);
            // A read or write while another pool of the file closes (folding and removing the log) or opens waits
            // for that moment to pass, the keying's own first read included: a person's request does not fail on
            // it. Borrowing a connection still never waits.
            waitWhileLocked(*connection, "SqlitePool::SqlitePool");
            keyUserDatabase(*connection);
            m_owned.insert(connection.get());
            m_free.push_back(connection.release());
        } catch (const database_error &e) {
            // Left out: the pool simply has fewer connections and acquire finds none sooner.
            BIMLOG_ERROR("SqlitePool::SqlitePool catch exception %s", e.what());
        }
    }
    if (foldInBackground && !m_free.empty()) {
        m_checkpointer = std::make_unique<WalCheckpointer>(fileName);
        for (database *connection : m_free)
            m_checkpointer->attach(*connection);
    }
}

SqlitePool::~SqlitePool()
{
    // The log is folded into the file before the file is let go: whatever copies, moves or upgrades it next finds
    // every commit in the file itself. Closing the last connection does the same; this one's failure is logged.
    m_checkpointer.reset();
    for (database *connection : m_free) {
        checkpointUserDatabase(*connection, "SqlitePool::~SqlitePool");
        connection->disconnect();
        delete connection;
    }
    m_free.clear();
}

SqlitePool::Registry &SqlitePool::registry()
{
    static Registry instance;
    return instance;
}

size_t SqlitePool::freeCount() const
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    return m_free.size();
}

database *SqlitePool::acquire(const char *poolName)
{
    if (!poolName)
        return nullptr;
    if (!sessionepoch::thisThreadIsCurrent()) {
        // Work of a login that has ended since it was posted: the database of today's login is not its own.
        BIMLOG_ERROR("SqlitePool::acquire %s refused to work of an earlier login", poolName);
        return nullptr;
    }
    Registry &reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto it = reg.pools.find(poolName);
    if (it == reg.pools.end() || it->second->m_free.empty())
        return nullptr;
    SqlitePool &pool = *it->second;
    database *connection = pool.m_free.front();
    pool.m_free.pop_front();
    return connection;
}

void SqlitePool::release(database *connection)
{
    if (!connection)
        return;
    Registry &reg = registry();
    std::unique_ptr<database> orphan;
    {
        std::lock_guard<std::mutex> lock(reg.mutex);
        auto it = reg.pools.find(connection->poolName());
        if (it != reg.pools.end() && it->second->m_owned.count(connection)) {
            std::list<database *> &free = it->second->m_free;
            if (std::find(free.begin(), free.end(), connection) == free.end())
                free.push_back(connection);
            return;
        }
        // A connection of a pool that was closed while it was out never joins another pool (a pool of the
        // same name may hold a later user's database by now); it is closed instead.
        if (reg.orphans.erase(connection))
            orphan.reset(connection);
    }
}

bool SqlitePool::registerPool(std::unique_ptr<SqlitePool> pool)
{
    if (!pool)
        return false;
    Registry &reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    return reg.pools.emplace(pool->m_poolName, std::move(pool)).second;
}

void SqlitePool::createUserPool()
{
    {
        Registry &reg = registry();
        std::lock_guard<std::mutex> lock(reg.mutex);
        if (reg.pools.count(kUserPoolName))
            return;
    }
    // A pool that loses a race for the name is destroyed here with its connections.
    registerPool(std::make_unique<SqlitePool>(kUserPoolName, userDatabasePath(), 1, true));
}

void SqlitePool::closeAll()
{
    Registry &reg = registry();
    std::map<std::string, std::unique_ptr<SqlitePool>> closing;
    {
        std::lock_guard<std::mutex> lock(reg.mutex);
        // Work posted until now belongs to the login whose databases close here.
        sessionepoch::advance();
        closing.swap(reg.pools);
        for (auto &entry : closing) {
            const SqlitePool &pool = *entry.second;
            for (database *connection : pool.m_owned) {
                if (std::find(pool.m_free.begin(), pool.m_free.end(), connection) == pool.m_free.end())
                    reg.orphans.insert(connection);
            }
        }
    }
    // The pools close their free connections outside the lock.
    closing.clear();
}

ConnectionGuard::~ConnectionGuard()
{
    if (m_connection) {
        database *connection = m_connection;
        m_connection = nullptr;
        SqlitePool::release(connection);
    }
}

} // namespace Brevanto::IM
