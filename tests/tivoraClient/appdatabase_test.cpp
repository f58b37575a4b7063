/*
 * Tests the application's SQLite file tv.db: its parameter table, its login records and the
 * upgrade of its stored version. The tests write through TivoraAppDatabase and LoginRecordDao,
 * then compare what these read back, or what an independent RawDb connection finds in the file.
 * Every test needs init() to have created the tables first, except where a missing, partial or
 * unreadable database is itself the subject. The version test is parameterised and also involves
 * the per-account message database, which needs a current account.
 */
#include "qt_test_env.h"

#include "cache/dao/loginrecorddao.h"
#include "cache/tivoraappdatabase.h"
#include "cache/tivoramsgdatabase.h"
#include "tivorainfrastructure.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>

using tivora::test::HomeSandbox;

namespace {

// Runs statements on tv.db through a connection of the test's own.
class RawDb
{
public:
    // Qt keeps connections in a process-wide registry keyed by name, and adding a name twice
    // replaces the earlier connection. A random UUID keeps each RawDb apart from the application's
    // connections and from other RawDb objects.
    explicit RawDb(const QString &path)
        : m_name(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // The result is not checked here: a failed open shows later as false from exec() or as an
        // "error: " row from rows().
        db.open();
    }
    // removeDatabase() expects that no QSqlDatabase handle or query still uses the connection.
    // That is why the class keeps only the name and looks the connection up inside each method,
    // where handle and query end with the call.
    ~RawDb() { QSqlDatabase::removeDatabase(m_name); }

    bool exec(const QString &sql)
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        return query.exec(sql);
    }
    // Rows of the statement, each as its columns' texts joined by "|" (NULL as "<null>").
    QStringList rows(const QString &sql)
    {
        QStringList result;
        QSqlQuery query(QSqlDatabase::database(m_name));
        // The error comes back as the only row, so a comparison in a test fails with SQLite's
        // message in its output.
        if (!query.exec(sql))
            return {QStringLiteral("error: ") + query.lastError().text()};
        while (query.next()) {
            QStringList columns;
            for (int i = 0; i < query.record().count(); ++i)
                columns << (query.value(i).isNull() ? QStringLiteral("<null>") : query.value(i).toString());
            result << columns.join(QLatin1Char('|'));
        }
        return result;
    }

private:
    QString m_name;
};

class AppDatabaseTest : public ::testing::Test
{
protected:
    QString dbPath() const { return TivoraInfrastructure::getDatabasePath() + QStringLiteral("/tv.db"); }
    TivoraAppDatabase *appDb() { return TivoraAppDatabase::instance(); }

    // Only id, name and login time vary; the rest is fixed so that tests can compare it after a
    // round trip. The token is deliberately not empty, because NoTokenReachesTheDisk searches the
    // file for part of it.
    static LoginRecordEntity record(const QString &userId, const QString &name, const QDateTime &lastLogin)
    {
        LoginRecordEntity entity;
        entity.setUserId(userId);
        entity.setUserName(name);
        entity.setUserPhoto(QStringLiteral("head.png"));
        entity.setUserMobile(QStringLiteral("13800000000"));
        entity.setUserSex(2);
        entity.setUserSign(QStringLiteral("sign"));
        entity.setUserArea(QStringLiteral("area"));
        entity.setToken(QStringLiteral("secret-token"));
        entity.setExpiryDate(QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
        entity.setLastLoginTime(lastLogin);
        return entity;
    }

    // GoogleTest builds a new fixture object for each test, so each test gets its own sandbox,
    // while the singletons behind appDb() live on across tests of one process.
    HomeSandbox m_home;
};

TEST_F(AppDatabaseTest, FreshFolderIsInitialisedWithBothTablesAndTheSeedRows)
{
    EXPECT_FALSE(appDb()->checkTables());
    EXPECT_FALSE(QFileInfo::exists(dbPath())) << "checkTables must not create the file";

    ASSERT_TRUE(appDb()->init());
    EXPECT_TRUE(appDb()->checkTables());
    // The mask keeps only the read and write bits of group and others, so an empty result means
    // neither has any of them. Owner and execute bits are not compared.
    EXPECT_EQ(QFileInfo(dbPath()).permissions() &
                  (QFileDevice::ReadOther | QFileDevice::ReadGroup | QFileDevice::WriteOther | QFileDevice::WriteGroup),
              QFileDevice::Permissions());

    RawDb raw(dbPath());
    // sqlite_master keeps the column list as it was written, so this comparison also pins spacing
    // and column order: changing "VARCHAR (30)" to "VARCHAR(30)" would fail it.
    EXPECT_EQ(raw.rows(QStringLiteral("select sql from sqlite_master where name='AppParameters'")),
              QStringList{QStringLiteral("CREATE TABLE AppParameters(Id INTEGER PRIMARY KEY UNIQUE,KeyName VARCHAR "
                                         "(30), KeyValue VARCHAR (100), GroupName VARCHAR (30), Note VARCHAR (200))")});
    EXPECT_EQ(raw.rows(QStringLiteral("select sql from sqlite_master where name='LoginRecord'")),
              QStringList{QStringLiteral(
                  "CREATE TABLE LoginRecord(UserId VARCHAR(100) PRIMARY KEY UNIQUE,UserName VARCHAR (100), UserPhoto "
                  "VARCHAR (100), UserMobile VARCHAR (20), UserSex INTEGER, UserSign VARCHAR (500), UserArea VARCHAR "
                  "(50), Token VARCHAR (50), ExpiryDate DATETIME, LastLoginTime DATETIME)")});
    // rows() shows SQL NULL as "<null>", so the "NULL" in rows 4 and 5 is a stored four-letter
    // text, unlike the real NULLs in rows 6 and 7. "1||||" is Id 1 followed by four empty texts.
    EXPECT_EQ(raw.rows(QStringLiteral("select * from AppParameters order by Id")),
              (QStringList{
                  QStringLiteral("1||||"),
                  QStringLiteral("2||||"),
                  QStringLiteral("3||||"),
                  QStringLiteral("4|IsReceiveStrangerMsg|false|NULL|是否接收私信"),
                  QStringLiteral("5|IsPowerBoot|false|NULL|启动选项-是否开机启动"),
                  QStringLiteral("6|CacheDir|<null>|<null>|缓存位置"),
                  QStringLiteral("7|AppVersion|1.0.4|<null>|数据库版本"),
              }));
    EXPECT_EQ(appDb()->CacheDir(), QString());
    EXPECT_EQ(appDb()->getDbVersion(), QStringLiteral("1.0.4"));
}

TEST_F(AppDatabaseTest, InitAgainKeepsTheStoredParameters)
{
    ASSERT_TRUE(appDb()->init());
    ASSERT_TRUE(appDb()->setDbCacheDir(QStringLiteral("/data/cache")));
    // A second init() must neither seed again, which would change the count of 7, nor set CacheDir
    // back to its initial NULL.
    ASSERT_TRUE(appDb()->init());
    EXPECT_EQ(appDb()->CacheDir(), QStringLiteral("/data/cache"));
    EXPECT_EQ(RawDb(dbPath()).rows(QStringLiteral("select count(*) from AppParameters")), QStringList{"7"});
}

TEST_F(AppDatabaseTest, CheckTablesIsFalseForPartOrUnreadableDatabases)
{
    // SQLite creates a missing file but not its parent folders, so the folder has to exist before
    // RawDb opens the path.
    QDir().mkpath(TivoraInfrastructure::getDatabasePath());
    {
        // The enclosing block closes this connection before the file is checked and then
        // overwritten.
        RawDb raw(dbPath());
        ASSERT_TRUE(raw.exec(QStringLiteral("create table AppParameters(Id integer)")));
    }
    EXPECT_FALSE(appDb()->checkTables()) << "only one of the two tables";

    // SQLite reads the file header lazily, so opening such a file can succeed and the error appear
    // only with the first statement.
    ASSERT_TRUE(tivora::test::writeFile(dbPath(), QByteArray("this is not a database file at all, not even close")));
    EXPECT_FALSE(appDb()->checkTables()) << "a file SQLite cannot read";
}

TEST_F(AppDatabaseTest, ParametersAreStoredAsGivenQuotesIncluded)
{
    ASSERT_TRUE(appDb()->init());
    // The quote would end an SQL literal early if the value were pasted into the statement.
    // Reading back the identical text, and checkTables() still finding both tables at the end,
    // shows that it was handled as data.
    const QString folder = QStringLiteral("/home/o'brien/cache'; DROP TABLE LoginRecord; --");
    ASSERT_TRUE(appDb()->setDbCacheDir(folder));
    EXPECT_EQ(appDb()->CacheDir(), folder);
    ASSERT_TRUE(appDb()->setDbVersion(QStringLiteral("2'")));
    EXPECT_EQ(appDb()->getDbVersion(), QStringLiteral("2'"));
    EXPECT_TRUE(appDb()->checkTables());
}

TEST_F(AppDatabaseTest, UnopenableDatabaseGivesEmptyValuesAndFailures)
{
    // A folder in place of the file: SQLite cannot open it.
    ASSERT_TRUE(QDir().mkpath(dbPath()));
    EXPECT_FALSE(appDb()->checkTables());
    EXPECT_FALSE(appDb()->init());
    EXPECT_EQ(appDb()->CacheDir(), QString());
    EXPECT_FALSE(appDb()->setDbCacheDir(QStringLiteral("/x")));
    EXPECT_FALSE(LoginRecordDao().saveLoginRecord(record("1", "a", QDateTime::currentDateTime())));
    // User id "0" marks "no record": an unopenable database gives the same answer as an empty
    // table or an unmatched id.
    EXPECT_EQ(LoginRecordDao().getLastLoginRecord().userId(), QStringLiteral("0"));
}

// One upgrade case: `stored` is written as the version before the check, `expected` is what
// checkDbVersion() returns and `versionAfter` what is stored afterwards. `sysNotifyTable` chooses
// between looking for the table and its index in the message database and requiring that file to
// be absent.
struct VersionCase
{
    const char *stored;
    bool initMessageDatabase;
    bool expected;
    const char *versionAfter;
    bool sysNotifyTable;
};

// The test's name shows the case, the same in every build.
void PrintTo(const VersionCase &c, std::ostream *os)
{
    *os << "stored '" << c.stored << "' " << (c.initMessageDatabase ? "with" : "without") << " a message database";
}

class CheckDbVersionTest : public AppDatabaseTest, public ::testing::WithParamInterface<VersionCase>
{};

TEST_P(CheckDbVersionTest, BringsTheVersionForwardOrRefuses)
{
    const VersionCase &c = GetParam();
    Account account;
    account.userId = QStringLiteral("10001");
    account.userIdMd5 = QStringLiteral("0123456789abcdef0123456789abcdef");
    // The message database's path contains the current account's userIdMd5, so the account is set
    // before that database is initialised.
    TivoraInfrastructure::instance()->setCurrentAccount(account);
    ASSERT_TRUE(appDb()->init());
    // init() seeds version 1.0.4, so the case's version has to be written after it.
    ASSERT_TRUE(appDb()->setDbVersion(QString::fromUtf8(c.stored)));
    if (c.initMessageDatabase)
        tivoraMsgDatabase::instance()->init();

    EXPECT_EQ(appDb()->checkDbVersion(), c.expected);
    EXPECT_EQ(appDb()->getDbVersion(), QString::fromUtf8(c.versionAfter));

    const QString msgDb = TivoraInfrastructure::getDatabasePath() + QStringLiteral("/") + account.userIdMd5 +
                          QStringLiteral("/Msg/tvmsg.db");
    if (c.sysNotifyTable) {
        tivoraMsgDatabase::instance()->release();
        // SQLite compares names by byte value, which puts the uppercase "SysNotify" before
        // "idx_sysnotify_time".
        EXPECT_EQ(RawDb(msgDb).rows(QStringLiteral("select name from sqlite_master where name in "
                                                   "('SysNotify','idx_sysnotify_time') order by name")),
                  (QStringList{"SysNotify", "idx_sysnotify_time"}));
    } else {
        // Neither a version that is already current nor a refused one may create the message
        // database as a side effect.
        EXPECT_FALSE(QFileInfo::exists(msgDb));
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, CheckDbVersionTest,
                         ::testing::Values(VersionCase{"1.0.4", false, true, "1.0.4", false},
                                           VersionCase{"1.0.0.0", true, true, "1.0.4", true},
                                           // Without a message database the upgrade fails and the old version stays.
                                           VersionCase{"1.0.0.0", false, false, "1.0.0.0", false},
                                           // Unknown versions end the check instead of looping.
                                           VersionCase{"", false, false, "", false},
                                           VersionCase{"9.9", false, false, "9.9", false}));

TEST_F(AppDatabaseTest, LoginRecordsAreReplacedPerUserAndReadLatestFirst)
{
    ASSERT_TRUE(appDb()->init());
    EXPECT_EQ(LoginRecordDao().getLastLoginRecord().userId(), QStringLiteral("0")) << "empty table";
    {
        // The DAO is a named variable so that it outlives the reference taken from it; a record
        // held inside a temporary DAO would be gone after the statement.
        LoginRecordDao empty;
        const LoginRecordEntity &none = empty.getLastLoginRecord();
        EXPECT_TRUE(none.userName().isEmpty());
        EXPECT_TRUE(none.lastLoginTime().isNull());
    }

    const QDateTime t1(QDate(2024, 5, 1), QTime(8, 0));
    const QDateTime t2 = t1.addSecs(3600);
    const QDateTime t3 = t2.addSecs(3600);
    // Saved in the order 08:00, 10:00, 09:00. User 100 is written last but user 200 has the latest
    // login time, so expecting 200 below proves ordering by time, not by insertion.
    ASSERT_TRUE(LoginRecordDao().saveLoginRecord(record("100", "first", t1)));
    ASSERT_TRUE(LoginRecordDao().saveLoginRecord(record("200", "second", t3)));
    ASSERT_TRUE(LoginRecordDao().saveLoginRecord(record("100", "first again", t2)));

    EXPECT_EQ(RawDb(dbPath()).rows(QStringLiteral("select count(*) from LoginRecord where UserId='100'")),
              QStringList{"1"});

    LoginRecordDao dao;
    const LoginRecordEntity &last = dao.getLastLoginRecord();
    EXPECT_EQ(last.userId(), QStringLiteral("200"));
    EXPECT_EQ(last.userName(), QStringLiteral("second"));
    EXPECT_EQ(last.userSex(), 2);
    EXPECT_EQ(last.userMobile(), QStringLiteral("13800000000"));
    EXPECT_EQ(last.lastLoginTime(), t3);
    EXPECT_EQ(last.expiryDate(), QDateTime(QDate(2030, 1, 1), QTime(0, 0)));

    LoginRecordDao byIdDao;
    const LoginRecordEntity &byId = byIdDao.getLoginRecordById(QStringLiteral("100"));
    EXPECT_EQ(byId.userName(), QStringLiteral("first again"));
    EXPECT_EQ(byId.lastLoginTime(), t2);
    // The whole text has to be compared as an id. Read as an SQL condition it would match every
    // row instead of none.
    EXPECT_EQ(LoginRecordDao().getLoginRecordById(QStringLiteral("100 or 1=1")).userId(), QStringLiteral("0"));
}

TEST_F(AppDatabaseTest, NoTokenReachesTheDisk)
{
    ASSERT_TRUE(appDb()->init());
    ASSERT_TRUE(LoginRecordDao().saveLoginRecord(record("7", "seven", QDateTime::currentDateTime())));
    EXPECT_TRUE(LoginRecordDao().getLastLoginRecord().token().isEmpty());
    ASSERT_TRUE(LoginRecordDao().updateUserToken(QStringLiteral("7"), QStringLiteral("other-secret")));
    // An empty text, not "<null>": the update reports success, yet the column holds an empty
    // string.
    EXPECT_EQ(RawDb(dbPath()).rows(QStringLiteral("select Token from LoginRecord")), QStringList{""});
    // Both tokens used above contain "secret", so one search covers the save and the update.
    // Searching the raw bytes also finds remains in freed parts of the file that a select would
    // not show.
    EXPECT_FALSE(tivora::test::readAll(dbPath()).contains("secret"));
}

} // namespace
