// The login records of the application database.
#include "sdk_db_fixture.h"

#include "cache/dao/loginrecorddao.h"

#include <QFile>

using namespace tivora::test;
using tivoraSDK::LoginRecordDao;
using tivoraSDK::LoginRecordEntity;
using tivoraSDK::TivoraAppDatabase;

namespace {

// Photo, sign and token are derived from the name, so records of two users differ in these fields
// and a mixed-up row shows in a comparison. lastLogin counts milliseconds since the epoch, and the
// expiry lies 86400000 ms, one day, after it.
LoginRecordEntity record(int userId, const QString &name, qint64 lastLogin)
{
    LoginRecordEntity r;
    r.setUserId(userId);
    r.setUserName(name);
    r.setUserPhoto("photo/" + name);
    r.setUserMobile("13800000000");
    r.setUserSex(2);
    r.setUserSign("sign of " + name);
    r.setUserArea("area");
    r.setToken("secret-token-of-" + name);
    r.setExpiryDate(QDateTime::fromMSecsSinceEpoch(lastLogin + 86400000));
    r.setLastLoginTime(QDateTime::fromMSecsSinceEpoch(lastLogin));
    return r;
}

// Turns a record into texts so that a single EXPECT_EQ compares all ten fields and prints the ones
// that differ. Times are compared as milliseconds since the epoch, which leaves their time zone
// out of the comparison.
QStringList fieldsOf(const LoginRecordEntity &r)
{
    return {QString::number(r.userId()),
            r.userName(),
            r.userPhoto(),
            r.userMobile(),
            QString::number(r.userSex()),
            r.userSign(),
            r.userArea(),
            r.token(),
            QString::number(r.expiryDate().toMSecsSinceEpoch()),
            QString::number(r.lastLoginTime().toMSecsSinceEpoch())};
}

// What the record reads back as: everything but the token, which is never stored.
QStringList storedFieldsOf(LoginRecordEntity r)
{
    // The record came in by value, so the caller's copy keeps its token. A null and an empty
    // QString compare equal, so either one read back from the database matches.
    r.setToken(QString());
    return fieldsOf(r);
}

class LoginRecordDaoTest : public SdkDatabaseTest
{
protected:
    static QString appPath() { return TivoraInfrastructure::getDatabasePath() + "/tv.db"; }
    // Reads the file through a connection of its own, so a test sees what is really stored and not
    // what the DAO makes of it.
    static QStringList appRows(const QString &sql)
    {
        SideDatabase file(appPath());
        return rowsOf(&file, sql);
    }
};

TEST_F(LoginRecordDaoTest, RecordsRoundTripWithoutTheirToken)
{
    // With no row in the table, the read answers a record equal to a default-constructed one.
    EXPECT_EQ(fieldsOf(LoginRecordEntity()), fieldsOf(LoginRecordDao().getLastLoginRecord()));

    const LoginRecordEntity ann = record(10001, "ann", 1700000000000LL);
    const LoginRecordEntity bob = record(20002, "bob", 1700000500000LL);
    ASSERT_TRUE(LoginRecordDao().saveLoginRecord(ann));
    ASSERT_TRUE(LoginRecordDao().saveLoginRecord(bob));
    // Bob's login is 500000 ms after Ann's, which makes his the last one.
    EXPECT_EQ(storedFieldsOf(bob), fieldsOf(LoginRecordDao().getLastLoginRecord()));
    EXPECT_EQ(storedFieldsOf(ann), fieldsOf(LoginRecordDao().getLoginRecordById(10001)));
    EXPECT_EQ(QStringList({"NULL", "NULL"}), appRows("SELECT Token FROM LoginRecord"));

    // Saving a stored user replaces the whole row.
    LoginRecordEntity annAgain = record(10001, "ann2", 1700000900000LL);
    // A null sign goes over the stored "sign of ann". A save that skipped empty fields would leave
    // the old sign in the row, and the comparison below would fail.
    annAgain.setUserSign(QString());
    ASSERT_TRUE(LoginRecordDao().saveLoginRecord(annAgain));
    EXPECT_EQ(2, appRows("SELECT UserId FROM LoginRecord").size());
    // Ann's new time, 1700000900000, has overtaken Bob's 1700000500000, so the last login changes
    // hands without a new row.
    EXPECT_EQ(storedFieldsOf(annAgain), fieldsOf(LoginRecordDao().getLastLoginRecord()));

    // One object makes both reads on purpose: the second finds no row for 30003 and still answers
    // 20002, the result of the first.
    LoginRecordDao dao;
    ASSERT_EQ(20002, dao.getLoginRecordById(20002).userId());
    EXPECT_EQ(20002, dao.getLoginRecordById(30003).userId()) << "kept from the earlier read";
}

TEST_F(LoginRecordDaoTest, ATokenUpdateStoresNoToken)
{
    ASSERT_TRUE(LoginRecordDao().saveLoginRecord(record(10001, "ann", 1)));
    {
        SideDatabase file(appPath());
        // The token is planted with plain SQL because a save stores none. Without it the column
        // would be NULL from the start, and the check after the update would prove nothing.
        ASSERT_TRUE(execOn(&file, "UPDATE LoginRecord SET Token = 'left by an older version'"));
    }
    EXPECT_TRUE(LoginRecordDao().updateUserToken(10001, "new-secret"));
    EXPECT_EQ(QStringList{"NULL"}, appRows("SELECT Token FROM LoginRecord"));
    // The answer tells that the statement ran, not that a row matched, so true does not prove that
    // the user has a record.
    EXPECT_TRUE(LoginRecordDao().updateUserToken(30003, "x")) << "no record, nothing changed";
}

TEST_F(LoginRecordDaoTest, TheClientsLoginRecordTableWithTextUserIdsIsReadAndWritten)
{
    // The existing file has to go first: CREATE TABLE IF NOT EXISTS would otherwise keep the table
    // already there, and the text user ids would not be tested.
    ASSERT_TRUE(QFile::remove(appPath()));
    {
        SideDatabase file(appPath());
        ASSERT_TRUE(execOn(&file, "CREATE TABLE IF NOT EXISTS AppParameters(Id INTEGER PRIMARY KEY UNIQUE,KeyName "
                                  "VARCHAR (30), KeyValue VARCHAR (100), GroupName VARCHAR (30), Note VARCHAR (200))"));
        ASSERT_TRUE(execOne(&file, "CREATE TABLE IF NOT EXISTS LoginRecord(UserId VARCHAR(100) PRIMARY KEY "
                                   "UNIQUE,UserName VARCHAR (100), UserPhoto VARCHAR (100), UserMobile VARCHAR (20), "
                                   "UserSex INTEGER, UserSign VARCHAR (500), UserArea VARCHAR (50), Token VARCHAR "
                                   "(50), ExpiryDate DATETIME, LastLoginTime DATETIME);"));
        // The columns left out here are NULL, so the reads below also cover a row that is only
        // partly filled.
        ASSERT_TRUE(execOne(&file, "INSERT INTO LoginRecord (UserId, UserName, UserSex, LastLoginTime) VALUES "
                                   "('10001', 'from the client', 1, '2023-11-14T22:13:20.000')"));
    }
    TivoraAppDatabase *app = TivoraAppDatabase::instance();
    ASSERT_TRUE(app->checkDbIsValid());

    EXPECT_EQ(10001, LoginRecordDao().getLastLoginRecord().userId());
    EXPECT_EQ("from the client", LoginRecordDao().getLoginRecordById(10001).userName());

    ASSERT_TRUE(LoginRecordDao().saveLoginRecord(record(10001, "ann", 1700000000000LL)));
    // Bob is saved after Ann but with an earlier time, 1600000000000 against 1700000000000. Ann
    // must stay the last login, which shows that the time decides and not the order of saving.
    ASSERT_TRUE(LoginRecordDao().saveLoginRecord(record(20002, "bob", 1600000000000LL)));
    // The VARCHAR column turns the numeric ids into text. One row for 10001, now named ann, shows
    // that the save found the client's text key and replaced that row.
    EXPECT_EQ(QStringList({"10001|text|ann", "20002|text|bob"}),
              appRows("SELECT UserId, typeof(UserId), UserName FROM LoginRecord ORDER BY UserId"));
    EXPECT_EQ("ann", LoginRecordDao().getLastLoginRecord().userName());
    EXPECT_EQ("bob", LoginRecordDao().getLoginRecordById(20002).userName());
    EXPECT_TRUE(LoginRecordDao().updateUserToken(20002, "x"));
}

} // namespace
