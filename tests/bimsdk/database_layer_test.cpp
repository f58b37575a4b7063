// The SQLite access layer on real encrypted files.

#include "bimsdk/cache/database.h"
#include "bimsdk/cache/sqlitepool.h"

#include "tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

using namespace Brevanto::IM;
using tivora::test::TempDir;

namespace {

std::string fileHeader(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string header(16, '\0');
    in.read(&header[0], 16);
    return header;
}

int countRows(database &db, const std::string &sql)
{
    int n = 0;
    query q(db, sql);
    for (auto it = q.begin(); it != q.end(); ++it)
        ++n;
    return n;
}

class DatabaseLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = (dir / "layer.db").string();
        db = std::make_unique<database>(path, "", kOpenReadWriteCreate);
        db->key(kDefaultDatabasePassphrase);
        ASSERT_EQ(0, db->execute("create table t (id integer primary key, name text, n bigint);"));
    }

    TempDir dir;
    std::string path;
    std::unique_ptr<database> db;
};

} // namespace

TEST_F(DatabaseLayerTest, KeyedFileIsEncryptedAndReadableOnlyWithTheKey)
{
    ASSERT_EQ(0, db->execute("insert into t (name) values ('secret-row');"));
    db.reset();
    EXPECT_NE(std::string("SQLite format 3\0", 16), fileHeader(path));

    database reopened(path, "", kOpenReadWrite);
    reopened.key(kDefaultDatabasePassphrase);
    EXPECT_EQ(1, countRows(reopened, "select name from t where name = 'secret-row';"));

    // SQLCipher takes any key at keying time; the wrong one shows at the first statement.
    // Unkeyed, the file reads as no database at all.
    for (const char *wrong : {"wqpa908173", static_cast<const char *>(nullptr)}) {
        database other(path, "", kOpenReadWrite);
        if (wrong)
            other.key(wrong);
        EXPECT_THROW(countRows(other, "select count(*) from t;"), database_error);
        EXPECT_NE(0, other.execute("select 1 from t;"));
    }
}

TEST(DatabaseLayerOpenTest, OpeningAMissingFileWithoutCreateThrows)
{
    TempDir dir;
    for (int flags : {kOpenReadOnly, kOpenReadWrite}) {
        try {
            database db((dir / "missing.db").string(), "", flags);
            FAIL() << "opened with flags " << flags;
        } catch (const database_error &e) {
            EXPECT_STREQ("can't connect database", e.what());
        }
    }
    // An empty file name opens nothing and keeps no pool name.
    database none("", "sdk_user");
    EXPECT_FALSE(none.connected());
    EXPECT_EQ("", none.poolName());
}

TEST_F(DatabaseLayerTest, BindsAndReadsEveryKindOfValue)
{
    command insert(*db, "insert into t (id, name, n) values (?, ?, ?);");
    ASSERT_EQ(0, insert.bind(1, 1));
    ASSERT_EQ(0, insert.bind(2, std::string("it's")));
    ASSERT_EQ(0, insert.bind(3, 9007199254740993LL));
    ASSERT_EQ(0, insert.execute());
    ASSERT_EQ(0, insert.reset());
    ASSERT_EQ(0, insert.bind(1, 2));
    ASSERT_EQ(0, insert.bind(2, static_cast<const char *>(nullptr))); // NULL
    ASSERT_EQ(0, insert.bind(3, -1L));
    ASSERT_EQ(0, insert.execute());
    ASSERT_EQ(0, insert.finish());

    query q(*db, "select id, name, n from t order by id;");
    ASSERT_EQ(3, q.column_count());
    EXPECT_STREQ("name", q.column_name(1));
    auto it = q.begin();
    ASSERT_NE(q.end(), it);
    EXPECT_EQ(1, (*it).get<int>(0));
    EXPECT_EQ("it's", (*it).get<std::string>(1));
    EXPECT_EQ(9007199254740993LL, (*it).get<long long>(2));
    ++it;
    ASSERT_NE(q.end(), it);
    EXPECT_EQ("", (*it).get<std::string>(1)); // NULL text reads as empty
    EXPECT_EQ(-1L, (*it).get<long>(2));
    ++it;
    EXPECT_EQ(q.end(), it);
}

TEST_F(DatabaseLayerTest, ResultCodesOfCommandsAndEmptyQueries)
{
    command yieldsRow(*db, "select 1;");
    EXPECT_EQ(100, yieldsRow.execute()); // a row is not completion

    query empty(*db, "select id from t;");
    int bodyRuns = 0;
    for (auto it = empty.begin(); it != empty.end(); ++it)
        ++bodyRuns;
    EXPECT_EQ(0, bodyRuns);

    EXPECT_THROW(query missing(*db, "select * from no_such_table;"), database_error);
    try {
        command bad(*db, "selec 1;");
        FAIL();
    } catch (const database_error &e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("syntax error"));
    }
    // execute never throws; it reports the code.
    EXPECT_NE(0, db->execute("insert into no_such_table values (1);"));

    ASSERT_EQ(0, db->execute("insert into t (id) values (1);"));
    command duplicate(*db, "insert into t (id) values (1);");
    EXPECT_EQ(19, duplicate.execute()); // constraint
}

TEST_F(DatabaseLayerTest, TransactionsCommitRollBackAndDetach)
{
    // Left by an exception: rolled back.
    try {
        transaction tx(*db);
        ASSERT_EQ(0, db->execute("insert into t (id) values (1);"));
        throw std::runtime_error("boom");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(0, countRows(*db, "select id from t;"));

    // commitOnDestroy commits when the object ends.
    {
        transaction tx(*db, true);
        ASSERT_EQ(0, db->execute("insert into t (id) values (2);"));
    }
    EXPECT_EQ(1, countRows(*db, "select id from t where id = 2;"));

    // After commit the destructor executes nothing: a transaction opened by hand afterwards survives it.
    {
        transaction tx(*db);
        ASSERT_EQ(0, db->execute("insert into t (id) values (3);"));
        ASSERT_EQ(0, tx.commit());
        ASSERT_EQ(0, db->execute("BEGIN"));
        ASSERT_EQ(0, db->execute("insert into t (id) values (4);"));
    }
    ASSERT_EQ(0, db->execute("COMMIT"));
    EXPECT_EQ(2, countRows(*db, "select id from t where id in (3, 4);"));

    // rollback detaches too.
    {
        transaction tx(*db, true);
        ASSERT_EQ(0, db->execute("insert into t (id) values (5);"));
        ASSERT_EQ(0, tx.rollback());
    }
    EXPECT_EQ(0, countRows(*db, "select id from t where id = 5;"));

    // A nested BEGIN fails and throws.
    ASSERT_EQ(0, db->execute("BEGIN"));
    EXPECT_THROW(transaction nested(*db), database_error);
    ASSERT_EQ(0, db->execute("ROLLBACK"));
    transaction reserved(*db, false, true);
    EXPECT_EQ(0, reserved.commit());
}

TEST(EscapeSqlQuotesTest, DoublesEachQuoteOnce)
{
    const std::pair<std::string, std::string> cases[] = {
        {"no quotes", "no quotes"}, {"it's", "it''s"}, {"''", "''''"}, {"'", "''"}, {"", ""}, {"a'b'c", "a''b''c"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(out, escapeSqlQuotes(in)) << in;
}
