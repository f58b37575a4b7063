// The connection pool and its registry.

#include "bimsdk/bimmanager.h"
#include "bimsdk/cache/database.h"
#include "bimsdk/cache/localdatabase.h"
#include "bimsdk/cache/sqlitepool.h"
#include "bimsdk/cache/walcheckpointer.h"
#include "bimsdk/enginetimings.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/threadpool.h"

#include "servicetestsupport.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace Brevanto::IM;
using tivora::test::TempDir;

namespace {

size_t registeredPools()
{
    SqlitePool::Registry &reg = SqlitePool::registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    return reg.pools.size();
}

SqlitePool *registeredPool(const std::string &name)
{
    SqlitePool::Registry &reg = SqlitePool::registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto it = reg.pools.find(name);
    return it == reg.pools.end() ? nullptr : it->second.get();
}

class DatabasePoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SdkContext &context = SdkContext::instance();
        context.setFileDir(dir.str());
        context.setUserId("1001");
        context.makeUserFolders();
        initLocalDatabase();
    }
    void TearDown() override
    {
        SqlitePool::closeAll();
        setDatabasePassphrase(kDefaultDatabasePassphrase);
    }

    TempDir dir;
};

} // namespace

TEST_F(DatabasePoolTest, UserPoolHandsOutItsOneKeyedConnection)
{
    SqlitePool::createUserPool();
    SqlitePool *pool = registeredPool("sdk_user");
    ASSERT_NE(nullptr, pool);
    EXPECT_EQ(dir.str() + "/1001/bimdb.db", pool->fileName());

    database *first = SqlitePool::acquire("sdk_user");
    ASSERT_NE(nullptr, first);
    EXPECT_EQ("sdk_user", first->poolName());
    {
        query q(*first, "select doc_value from im_config where doc_key = 'db_version';");
        EXPECT_EQ("1.0.0", (*q.begin()).get<std::string>(0)); // keyed: the encrypted file reads
    }
    EXPECT_EQ(nullptr, SqlitePool::acquire("sdk_user")); // the one connection is out: none, at once
    EXPECT_EQ(nullptr, SqlitePool::acquire("no_such_pool"));
    EXPECT_EQ(nullptr, SqlitePool::acquire(nullptr));

    SqlitePool::release(first);
    SqlitePool::release(first); // a double release keeps one entry
    SqlitePool::release(nullptr);
    EXPECT_EQ(1u, pool->freeCount());
    {
        ConnectionGuard guard(SqlitePool::acquire("sdk_user"));
        EXPECT_EQ(first, guard.get());
        EXPECT_EQ(0u, pool->freeCount());
    }
    EXPECT_EQ(1u, pool->freeCount()); // the guard gave it back

    // A second createUserPool leaves the first pool registered.
    SqlitePool::createUserPool();
    EXPECT_EQ(pool, registeredPool("sdk_user"));

    SqlitePool::closeAll();
    EXPECT_EQ(0u, registeredPools());
    EXPECT_EQ(nullptr, SqlitePool::acquire("sdk_user"));
    SqlitePool::createUserPool();
    EXPECT_NE(nullptr, ConnectionGuard(SqlitePool::acquire("sdk_user")).get());
}

// The user's database, its journals and its folder hold the user's messages: the user's alone, new or old.
TEST(DatabaseFilesTest, TheUserDatabaseItsJournalsAndItsFolderAreTheUsersAlone)
{
    const mode_t umaskBefore = ::umask(022); // what a desktop session usually has
    TempDir dir;
    SdkContext &context = SdkContext::instance();
    context.setFileDir(dir.str());
    context.setUserId("1001");
    const std::string folder = dir.str() + "/1001";
    const std::string files[] = {folder + "/bimdb.db", folder + "/bimdb.db-wal", folder + "/bimdb.db-shm"};
    auto modeOf = [](const std::string &path) {
        struct stat status = {};
        return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : mode_t(-1);
    };
    auto openAndRead = [] {
        ASSERT_TRUE(initLocalDatabase());
        SqlitePool::createUserPool();
        ConnectionGuard guard(SqlitePool::acquire("sdk_user"));
        ASSERT_NE(nullptr, guard.get());
        query q(*guard.get(), "select doc_value from im_config where doc_key = 'db_version';");
        EXPECT_EQ("1.0.0", (*q.begin()).get<std::string>(0));
    };

    for (const char *round : {"new", "an older, wider one"}) {
        SCOPED_TRACE(round);
        context.makeUserFolders();
        openAndRead();
        EXPECT_EQ(0700u, modeOf(folder));
        for (const std::string &file : files)
            EXPECT_EQ(0600u, modeOf(file)) << file;
        // As an earlier version left them, while the pool still holds them open.
        ::chmod(folder.c_str(), 0755);
        for (const std::string &file : files)
            ::chmod(file.c_str(), 0644);
    }
    SqlitePool::closeAll();
    ::umask(umaskBefore);
}

// The user's pool folds its write-ahead log on a thread of its own, so no commit pays for copying the log into
// the file; a writer that never pauses still finds the log restarting instead of growing with every commit.
TEST_F(DatabasePoolTest, TheLogIsFoldedInTheBackgroundAndStopsGrowing)
{
    SqlitePool::createUserPool();
    const std::string log = userDatabasePath() + "-wal";
    ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
    ASSERT_TRUE(guard);
    ASSERT_EQ(0, guard->execute("create table fold_rows (body text);"));
    const std::uint64_t foldsBefore = WalCheckpointer::foldsDone();

    // Each commit writes about nine pages of 1 KB: 700 of them would leave a log of over 6 MB unfolded.
    const std::string body(8000, 'x');
    std::uintmax_t largest = 0;
    for (int i = 0; i < 700; ++i) {
        command insert(*guard, "insert into fold_rows (body) values (?);");
        insert.bind(1, body + std::to_string(i));
        ASSERT_EQ(0, insert.execute());
        std::error_code ec;
        largest = std::max(largest, std::filesystem::file_size(log, ec));
    }

    EXPECT_TRUE(servicetest::eventually([&] { return WalCheckpointer::foldsDone() > foldsBefore; }));
    EXPECT_LT(largest, std::uintmax_t(5) * 1024 * 1024);
    query count(*guard, "select count(1) from fold_rows;");
    EXPECT_EQ(700, (*count.begin()).get<int>(0));
}

// A login's setup of the database waits, up to the engine's busy wait, for the write lock that the work of an
// earlier login still holds for its last write, instead of failing the login at once.
TEST_F(DatabasePoolTest, TheLoginsSetupWaitsForAnEarlierWriteToEnd)
{
    using namespace std::chrono_literals;
    const auto saved = engineTimings().databaseBusyWait;
    database other(userDatabasePath(), std::string(), kOpenReadWrite, nullptr);
    keyUserDatabase(other);
    ASSERT_EQ(0, other.execute("begin immediate;"));

    // Held past the wait: the setup fails (the login reports it).
    engineTimings().databaseBusyWait = 50ms;
    EXPECT_FALSE(initLocalDatabase());

    // Ended while the setup waits: the setup goes on.
    engineTimings().databaseBusyWait = 10000ms;
    auto setup = std::async(std::launch::async, [] { return initLocalDatabase(); });
    std::this_thread::sleep_for(200ms); // the setup waits on the lock by now
    ASSERT_EQ(0, other.execute("commit;"));
    EXPECT_TRUE(setup.get());
    engineTimings().databaseBusyWait = saved;
}

TEST_F(DatabasePoolTest, ReturnedConnectionsQueueBehindTheFreeOnes)
{
    ASSERT_TRUE(SqlitePool::registerPool(std::make_unique<SqlitePool>("several", userDatabasePath(), 3)));
    EXPECT_FALSE(SqlitePool::registerPool(std::make_unique<SqlitePool>("several", userDatabasePath(), 1)));
    database *a = SqlitePool::acquire("several");
    database *b = SqlitePool::acquire("several");
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    SqlitePool::release(a);
    database *c = SqlitePool::acquire("several");
    EXPECT_NE(a, c); // the one that was free before a came back
    EXPECT_EQ(a, SqlitePool::acquire("several"));
    EXPECT_EQ(nullptr, SqlitePool::acquire("several"));
    SqlitePool::release(a);
    SqlitePool::release(b);
    SqlitePool::release(c);
}

TEST_F(DatabasePoolTest, ConnectionsThatCannotOpenOrKeyAreLeftOut)
{
    // A folder that does not exist: the connection cannot be opened, the pool is empty.
    ASSERT_TRUE(SqlitePool::registerPool(std::make_unique<SqlitePool>("broken", dir.str() + "/no/such/x.db", 2)));
    EXPECT_EQ(0u, registeredPool("broken")->freeCount());
    EXPECT_EQ(nullptr, SqlitePool::acquire("broken"));

    // A wrong passphrase keys fine and fails at the first statement.
    setDatabasePassphrase("not-the-key");
    SqlitePool::createUserPool();
    ConnectionGuard guard(SqlitePool::acquire("sdk_user"));
    ASSERT_TRUE(guard);
    EXPECT_THROW(query probe(*guard, "select * from im_config;"), database_error);
}

TEST_F(DatabasePoolTest, ConnectionOutAtCloseAllNeverJoinsTheNextPool)
{
    SqlitePool::createUserPool();
    database *old = SqlitePool::acquire("sdk_user");
    ASSERT_NE(nullptr, old);
    SqlitePool::closeAll();

    // The next login (here another user) builds the pool again before the old connection comes back.
    SdkContext::instance().setUserId("2002");
    SdkContext::instance().makeUserFolders();
    initLocalDatabase();
    SqlitePool::createUserPool();
    SqlitePool::release(old); // closed and deleted, not queued
    SqlitePool *pool = registeredPool("sdk_user");
    ASSERT_NE(nullptr, pool);
    EXPECT_EQ(1u, pool->freeCount());
    ConnectionGuard guard(SqlitePool::acquire("sdk_user"));
    ASSERT_TRUE(guard);
    EXPECT_EQ(dir.str() + "/2002/bimdb.db", pool->fileName());
}

TEST_F(DatabasePoolTest, ConcurrentBorrowersNeverShareTheConnectionNorFailAReadWhilePoolsCloseAndOpen)
{
    SqlitePool::createUserPool();
    ASSERT_EQ(0, ConnectionGuard(SqlitePool::acquire("sdk_user"))->execute("create table pool_race (x integer);"));
    // Connections in use, by address. While logout races, an orphaned connection and the next pool's one may
    // both be out, each with its own borrower; what must never happen is one connection with two borrowers.
    // An orphan is deleted only when it comes back, after its borrower took it out of the set, so a reused
    // address cannot be mistaken for a shared connection.
    std::mutex inUseMutex;
    std::set<database *> inUse;
    std::atomic<int> overlaps{0};
    std::atomic<int> borrowed{0};
    std::atomic<int> failedReads{0};
    std::string readError;
    std::atomic<bool> logoutDone{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Borrowers keep going for the whole race (the pool is mostly being rebuilt then, so they may get
        // nothing) and a while after it, when the last pool stands.
        threads.emplace_back([&] {
            for (int i = 0; i < 2000 || !logoutDone.load(); ++i) {
                ConnectionGuard guard(SqlitePool::acquire("sdk_user"));
                if (!guard)
                    continue;
                {
                    std::lock_guard<std::mutex> lock(inUseMutex);
                    if (!inUse.insert(guard.get()).second)
                        overlaps.fetch_add(1);
                }
                borrowed.fetch_add(1);
                // A plain read on what was borrowed, while pools close (folding and removing the log) and open;
                // every other borrow writes, so that each close has a log to fold.
                if (guard->execute("select count(*) from sqlite_master;") != 0) {
                    failedReads.fetch_add(1);
                    std::lock_guard<std::mutex> lock(inUseMutex);
                    readError = guard->errorMessage();
                }
                if (i % 2 == 0)
                    guard->execute("insert into pool_race values (1);");
                std::this_thread::yield();
                std::lock_guard<std::mutex> lock(inUseMutex);
                inUse.erase(guard.get());
            }
        });
    }
    // Logout racing with the borrowers.
    threads.emplace_back([&] {
        for (int i = 0; i < 50; ++i) {
            SqlitePool::closeAll();
            SqlitePool::createUserPool();
        }
        logoutDone.store(true);
    });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(0, overlaps.load());
    EXPECT_GT(borrowed.load(), 0);
    EXPECT_EQ(0, failedReads.load()) << "of " << borrowed.load() << " reads: " << readError;
    SqlitePool *pool = registeredPool("sdk_user");
    ASSERT_NE(nullptr, pool);
    EXPECT_EQ(1u, pool->freeCount());
}

// Work queued before a logout belongs to the login that ended: once the next login's database is open it gets no
// connection, while work posted after the logout does.
TEST_F(DatabasePoolTest, WorkPostedBeforeALogoutNeverReachesTheNextLoginsDatabase)
{
    SqlitePool::createUserPool();
    ThreadPool::instance().start(1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<bool> earlier;
    ThreadPool::instance().enqueue([released] { released.wait(); });
    ThreadPool::instance().enqueue(
        [&earlier] { earlier.set_value(ConnectionGuard(SqlitePool::acquire("sdk_user")).get() != nullptr); });

    SqlitePool::closeAll();       // the logout
    SqlitePool::createUserPool(); // the next login's database
    std::promise<bool> later;
    ThreadPool::instance().enqueue([&later] {
        // The connection goes back to the pool before the answer wakes the caller, who borrows it next.
        const bool borrowed = ConnectionGuard(SqlitePool::acquire("sdk_user")).get() != nullptr;
        later.set_value(borrowed);
    });
    release.set_value();

    EXPECT_FALSE(earlier.get_future().get());
    EXPECT_TRUE(later.get_future().get());
    EXPECT_NE(nullptr, ConnectionGuard(SqlitePool::acquire("sdk_user")).get()) << "the caller's own thread";
}

TEST(DatabasePassphraseTest, EngineConfigurationSetsThePassphrase)
{
    EXPECT_EQ("wqpa908172", databasePassphrase());
    TempDir dir;
    ASSERT_EQ(0, BIMManager().init("10000", "{\"sdk_config_file_dir\":\"" + dir.str() +
                                                "\",\"sdk_config_db_passphrase\":\"deployment-key\"}"));
    EXPECT_EQ("deployment-key", databasePassphrase());
}
