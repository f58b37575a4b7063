/*
 * Checks how TVDatabase turns a folder and a name into a file path, runs statements, reports
 * failures and keeps its Qt connections apart. The path cases only construct the object and never
 * open it; the other tests work in the temporary folder of their fixture. Qt's list of connection
 * names belongs to the whole process, so the connection test compares with a count taken at its
 * start, not with fixed numbers.
 */
#include "qt_test_env.h"

#include "tvdatabase.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using tivora::test::TempDir;

namespace {

struct NamingCase
{
    const char *folder;
    const char *name;
    const char *path;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NamingCase; without it a failing case is printed as raw bytes.
void PrintTo(const NamingCase &c, std::ostream *os)
{
    *os << c.name << " in " << c.folder;
}

class TVDatabaseNamingTest : public ::testing::TestWithParam<NamingCase>
{};

TEST_P(TVDatabaseNamingTest, NameBecomesThePath)
{
    const NamingCase &c = GetParam();
    TVDatabase database(c.folder, c.name);
    EXPECT_EQ(database.getDatabaseFilePath(), QString(c.path));
    // The path is known as soon as the object is built, before any connection exists.
    EXPECT_FALSE(database.isOpen());
}

// A name without a separator is put under the folder in lower case and gets ".db" unless it has
// it: "Name" gives F/name.db, "a.DB" gives F/a.db. With a separator the folder "F" is dropped.
INSTANTIATE_TEST_SUITE_P(Names, TVDatabaseNamingTest,
                         ::testing::Values(NamingCase{"F", "Name", "F/name.db"}, NamingCase{"F", "a.DB", "F/a.db"},
                                           NamingCase{"F", "x.db", "F/x.db"},
                                           // A name with a separator is the whole path, case and all.
                                           NamingCase{"F", "Chat\\My", "Chat/My.db"},
                                           NamingCase{"F", "/home/u/Data/My", "/home/u/Data/My.db"},
                                           NamingCase{"F", "/home/u/Data/App.DB", "/home/u/Data/App.DB"},
                                           NamingCase{"F", "C:\\Data\\App.db", "C:/Data/App.db"}));

class TVDatabaseTest : public ::testing::Test
{
protected:
    QString root() const { return QString::fromStdString(m_dir.str()); }

    // Counts open and closed connections alike, whoever made them, so the number is useful only as
    // a difference.
    static int connectionCount() { return static_cast<int>(QSqlDatabase::connectionNames().size()); }

private:
    TempDir m_dir;
};

using DatabasePtr = std::unique_ptr<TVDatabase, void (*)(TVDatabase *)>;

DatabasePtr make(TVDatabase *database)
{
    // The deleter runs even when an ASSERT leaves the test early, and it also takes objects made
    // with plain new.
    return DatabasePtr(database, &TVDatabase::releaseDatabase);
}

TEST_F(TVDatabaseTest, GetDatabaseMakesTheFoldersAndOpens)
{
    auto database = make(TVDatabase::getDatabase(root(), "x", "y", "Z"));
    EXPECT_TRUE(QFileInfo(root() + "/x/y").isDir());
    // Compared as plain text, so the doubled slash counts here; the file system reads it as one,
    // and the file is found under x/y.
    EXPECT_TRUE(database->getDatabaseFilePath().endsWith("/y//z.db"));
    EXPECT_FALSE(database->isOpen());

    ASSERT_TRUE(database->open()) << database->lastError().toStdString();
    EXPECT_TRUE(database->isOpen());
    EXPECT_TRUE(QFileInfo::exists(root() + "/x/y/z.db"));
    database->close();
    EXPECT_FALSE(database->isOpen());
}

TEST_F(TVDatabaseTest, StatementsRunOnTheObjectsConnection)
{
    TVDatabase database(root(), "store");
    ASSERT_TRUE(database.open());
    ASSERT_TRUE(database.preCreateTable("CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, name TEXT)"));
    ASSERT_TRUE(database.exec("INSERT INTO t (name) VALUES ('plain')"));

    QSqlQuery insert(database.getHandle());
    insert.prepare("INSERT INTO t (name) VALUES (?)");
    // Bound as a value, the quote and the DROP TABLE stay data: the table survives and the text
    // comes back letter for letter.
    insert.addBindValue(QStringLiteral("x'); DROP TABLE t; --"));
    ASSERT_TRUE(database.exec(insert));

    // Built on this object's handle, because a query without one would use Qt's default
    // connection.
    QSqlQuery rows(database.getHandle());
    ASSERT_TRUE(database.query("SELECT name FROM t ORDER BY id", rows));
    QStringList names;
    while (rows.next())
        names << rows.value(0).toString();
    EXPECT_EQ(names, QStringList({"plain", "x'); DROP TABLE t; --"}));

    EXPECT_FALSE(database.exec("SELECT * FROM missing_table"));
    QSqlQuery failing(database.getHandle());
    EXPECT_FALSE(database.query("SELECT * FROM missing_table", failing));
    // The driver's error is left in the caller's query, so the cause can be read there after a
    // false.
    EXPECT_TRUE(failing.lastError().text().contains("missing_table"));
}

TEST_F(TVDatabaseTest, FailuresReturnFalse)
{
    TVDatabase neverOpened(root(), "never");
    EXPECT_FALSE(neverOpened.exec("CREATE TABLE t (a)"));
    QSqlQuery query;
    EXPECT_FALSE(neverOpened.query("SELECT 1", query));

    // open() does not make missing folders, unlike getDatabase(), which made x/y above.
    TVDatabase unreachable(root() + "/no/such/folder", "db");
    EXPECT_FALSE(unreachable.open());
    EXPECT_FALSE(unreachable.isOpen());
    EXPECT_FALSE(unreachable.lastError().isEmpty());
}

TEST_F(TVDatabaseTest, EveryObjectHasItsOwnConnectionUntilItGoesAway)
{
    const int before = connectionCount();
    {
        auto first = make(new TVDatabase(root(), "shared"));
        auto second = make(new TVDatabase(root(), "shared"));
        ASSERT_TRUE(first->open());
        ASSERT_TRUE(second->open());
        EXPECT_EQ(connectionCount(), before + 2);
        // Qt replaces a connection when its name is registered again, so a shared name would cut
        // off the first object.
        EXPECT_NE(first->getHandle().connectionName(), second->getHandle().connectionName());
        EXPECT_TRUE(first->isOpen() && second->isOpen());

        ASSERT_TRUE(first->exec("CREATE TABLE t (a)"));
        ASSERT_TRUE(first->exec("INSERT INTO t VALUES (7)"));
        QSqlQuery rows(second->getHandle());
        ASSERT_TRUE(second->query("SELECT a FROM t", rows));
        ASSERT_TRUE(rows.next());
        EXPECT_EQ(rows.value(0).toInt(), 7);
        // Ends the read on the second connection here instead of at the end of the block, before
        // the first one is closed and reopened.
        rows = QSqlQuery();

        // Opening an open object makes no second connection; reopening replaces the old one.
        const QString name = first->getHandle().connectionName();
        EXPECT_TRUE(first->open());
        EXPECT_EQ(first->getHandle().connectionName(), name);
        first->close();
        ASSERT_TRUE(first->open());
        EXPECT_EQ(connectionCount(), before + 2);
    }
    // Wrappers made per call must not pile up connections.
    EXPECT_EQ(connectionCount(), before);
    // The object goes away at the end of each round without close(); one connection left per round
    // would make the count before + 5.
    for (int i = 0; i < 5; ++i) {
        TVDatabase perCall(root(), "shared");
        ASSERT_TRUE(perCall.open());
    }
    EXPECT_EQ(connectionCount(), before);
}

} // namespace
