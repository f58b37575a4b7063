// Qt's SQLite driver (system SQLite) and the engine's encrypted database (SQLCipher) in one process: each
// side must run on its own library whichever loads first. Every test runs in a process of its own.

#include "bimsdk/cache/database.h"
#include "bimsdk/cache/sqlitepool.h"

#include "tempdir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <fstream>

using namespace Brevanto::IM;
using tivora::test::TempDir;

namespace {

const std::string kPlainHeader("SQLite format 3\0", 16);

std::string headerOfFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string header(16, '\0');
    in.read(&header[0], 16);
    return header;
}

QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "database_loadorder_test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

class LoadOrderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        application();
        qtPath = dir.str() + "/qt.db";
        enginePath = dir.str() + "/bimdb.db";
    }

    // Opens a Qt SQLite database, writes a row and returns Qt's sqlite_version().
    std::string useQt()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "qt");
        db.setDatabaseName(QString::fromStdString(qtPath));
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec("create table if not exists t (v text)"));
        EXPECT_TRUE(q.exec("insert into t values ('qt')"));
        EXPECT_TRUE(q.exec("select sqlite_version()"));
        EXPECT_TRUE(q.next());
        return q.value(0).toString().toStdString();
    }

    // Opens the engine's keyed database, writes a row and returns the engine's sqlite_version().
    std::string useEngine()
    {
        engine = std::make_unique<database>(enginePath, "", kOpenReadWriteCreate);
        engine->key(kDefaultDatabasePassphrase);
        EXPECT_EQ(0, engine->execute("create table if not exists t (v text);"));
        EXPECT_EQ(0, engine->execute("insert into t values ('engine');"));
        query q(*engine, "select sqlite_version();");
        return (*q.begin()).get<std::string>(0);
    }

    void checkBothSides(const std::string &qtVersion, const std::string &engineVersion)
    {
        EXPECT_EQ(0u, engineVersion.rfind("3.15.", 0)) << engineVersion;
        EXPECT_EQ(0u, qtVersion.rfind("3.40.", 0)) << qtVersion;

        // Both still work after the other side came in.
        QSqlQuery q(QSqlDatabase::database("qt"));
        EXPECT_TRUE(q.exec("select count(*) from t"));
        EXPECT_TRUE(q.next());
        EXPECT_EQ(1, q.value(0).toInt());
        {
            query e(*engine, "select v from t;");
            EXPECT_EQ("engine", (*e.begin()).get<std::string>(0));
        }
        engine.reset();

        EXPECT_EQ(kPlainHeader, headerOfFile(qtPath));
        EXPECT_NE(kPlainHeader, headerOfFile(enginePath));
        // Qt's SQLite cannot read the engine's file.
        {
            QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
            other.setDatabaseName(QString::fromStdString(enginePath));
            ASSERT_TRUE(other.open());
            QSqlQuery r(other);
            EXPECT_FALSE(r.exec("select count(*) from t"));
            other.close();
        }
        QSqlDatabase::database("qt").close();
    }

    TempDir dir;
    std::string qtPath;
    std::string enginePath;
    std::unique_ptr<database> engine;
};

} // namespace

TEST_F(LoadOrderTest, QtSqliteFirstThenEngine)
{
    const std::string qtVersion = useQt();
    const std::string engineVersion = useEngine();
    checkBothSides(qtVersion, engineVersion);
}

TEST_F(LoadOrderTest, EngineFirstThenQtSqlite)
{
    const std::string engineVersion = useEngine();
    const std::string qtVersion = useQt();
    checkBothSides(qtVersion, engineVersion);
}
