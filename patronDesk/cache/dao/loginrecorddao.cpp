// patronDesk's login record: twelve columns, with the agent's login name and a password column.
//
// Neither a password nor a token is ever written: the userPwd and Token columns stay empty (the desk remembers a
// password, when the agent asks for it, in the desktop's secret store; each agent login brings a fresh token).

#include "cache/dao/loginrecorddao.h"

#include "cache/appdbnames.h"
#include "cache/tivoraappdatabase.h"
#include "log/tivoralog.h"
#include "tvdatabase.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <QtDebug>

namespace {

void logError(const QString &text)
{
    // The text is an argument of a fixed format, because database errors and paths may hold
    // percent signs a format would act on.
    TVAPPLOG(TivoraLog::Error, QStringLiteral("apid_1000"), "%s", text.toUtf8().constData());
}

} // namespace

// The user id is the primary key, so there is at most one row per user, and saveLoginRecord relies
// on this to replace it. An existing table is left as it is: a column added here does not reach
// it.
QString LoginRecordDao::createTableSql()
{
    using namespace TivoraDb;
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + LoginRecord + QStringLiteral("(") + UserId +
           QStringLiteral(" VARCHAR(100) PRIMARY KEY UNIQUE,") + UserName + QStringLiteral(" VARCHAR (100), ") +
           LoginName + QStringLiteral(" VARCHAR (100), ") + UserPwd + QStringLiteral(" VARCHAR (100), ") + UserPhoto +
           QStringLiteral(" VARCHAR (100), ") + UserMobile + QStringLiteral(" VARCHAR (20), ") + UserSex +
           QStringLiteral(" INTEGER, ") + UserSign + QStringLiteral(" VARCHAR (500), ") + UserArea +
           QStringLiteral(" VARCHAR (50), ") + Token + QStringLiteral(" VARCHAR (50), ") + ExpiryDate +
           QStringLiteral(" DATETIME, ") + LastLoginTime + QStringLiteral(" DATETIME);");
}

// Writes the whole row anew: a row with the same user id is replaced, rows of other users stay.
// Returns false, after logging, when the database does not open or the statement fails.
bool LoginRecordDao::saveLoginRecord(const LoginRecordEntity &record)
{
    using namespace TivoraDb;
    qDebug() << "LoginRecordDao::saveLoginRecord 1" << record.loginName();
    // Locked first and so released last: the database handle below is destroyed before another
    // holder of this mutex gets in.
    QMutexLocker locker(TivoraAppDatabase::instance()->daoMutex());
    TVDatabaseHandle database(TivoraAppDatabase::instance()->newDatabase());
    qDebug() << "LoginRecordDao::saveLoginRecord 2";
    // The first arg call fills %1 to %9, from the table name to UserArea; the second fills the
    // lowest markers left, so Token becomes %10 and UserPwd %13. The twelve columns %2 to %13
    // match the twelve question marks.
    const QString sql =
        QStringLiteral("INSERT OR REPLACE INTO %1 (%2,%3,%4,%5,%6,%7,%8,%9,%10,%11,%12,%13) VALUES "
                       "(?,?,?,?,?,?,?,?,?,?,?,?)")
            .arg(LoginRecord, UserId, UserName, LoginName, UserPhoto, UserMobile, UserSex, UserSign, UserArea)
            .arg(Token, ExpiryDate, LastLoginTime, UserPwd);
    qDebug() << "======sql======" << sql;
    if (!TivoraAppDatabase::openDatabase(database.get())) {
        logError(QStringLiteral("LoginRecordDao::saveLoginRecord _db is not open,db path:%1")
                     .arg(database->getDatabaseFilePath()));
        return false;
    }
    bool result = false;
    {
        QSqlQuery query(database->getHandle());
        query.prepare(sql);
        // Values bind by position and follow the column list of the INSERT, not that of the table:
        // the fourth is the photo because %5 is UserPhoto, and the password column comes last.
        query.addBindValue(record.userId());
        query.addBindValue(record.userName());
        query.addBindValue(record.loginName());
        query.addBindValue(record.userPhoto());
        query.addBindValue(record.userMobile());
        query.addBindValue(record.userSex());
        query.addBindValue(record.userSign());
        query.addBindValue(record.userArea());
        query.addBindValue(QString(QLatin1String(""))); // the token is never stored
        query.addBindValue(record.expiryDate());
        query.addBindValue(record.lastLoginTime());
        query.addBindValue(QString(QLatin1String(""))); // nor the password
        result = query.exec();
        if (!result) {
            const QSqlError error = query.lastError();
            logError(QStringLiteral("LoginRecordDao::saveLoginRecord error, type:%1,nativeErrorCode:%2,text:%3")
                         .arg(static_cast<int>(error.type()))
                         .arg(error.nativeErrorCode(), error.text()));
        }
        qDebug() << "LoginRecordDao::saveLoginRecord sql:" << sql;
    }
    return result;
}

// Removes by login name, which is not the key, so each row with that name goes. A name without a
// row still gives true, as a DELETE that matches nothing succeeds.
bool LoginRecordDao::deleteLoginRecord(const QString &loginName)
{
    using namespace TivoraDb;
    QMutexLocker locker(TivoraAppDatabase::instance()->daoMutex());
    TVDatabaseHandle database(TivoraAppDatabase::instance()->newDatabase());
    if (!TivoraAppDatabase::openDatabase(database.get())) {
        logError(QStringLiteral("LoginRecordDao::deleteLoginRecord _db is not open,db path:%1")
                     .arg(database->getDatabaseFilePath()));
        return false;
    }
    bool result = false;
    {
        QSqlQuery query(database->getHandle());
        // Table and column names cannot be bound and are put into the text; the login name is
        // bound, so quotes in it stay data.
        query.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(LoginRecord, LoginName));
        query.addBindValue(loginName);
        result = query.exec();
        if (!result)
            logError(QStringLiteral("LoginRecordDao::deleteLoginRecord error:%1").arg(query.lastError().text()));
    }
    return result;
}

// Reads the row with the latest login time into m_loginRecord and returns a reference to it, which
// the next call on the same object may overwrite. With an empty table or a failure the record
// stays as it was, so callers test its login name or user id for being empty.
const LoginRecordEntity &LoginRecordDao::getLastLoginRecord()
{
    using namespace TivoraDb;
    qDebug() << "LoginRecordDao::getLastLoginRecord";
    QMutexLocker locker(TivoraAppDatabase::instance()->daoMutex());
    TVDatabaseHandle database(TivoraAppDatabase::instance()->newDatabase());
    qDebug() << "LoginRecordDao::getLastLoginRecord:getDatabaseFilePath:" << database->getDatabaseFilePath();
    // Markers go by the arg lists, not by their place in the text: %11 is the table, and %10,
    // LastLoginTime, is filled in twice, as a column and as the sort key.
    const QString sql =
        QStringLiteral("SELECT %1,%2,%3,%4,%5,%6,%7,%8,%9,%10,%12,%13 FROM %11 order by %10 desc limit 1")
            .arg(UserId, UserName, UserPhoto, UserMobile, UserSex, UserSign, UserArea, Token, ExpiryDate)
            .arg(LastLoginTime, LoginRecord, UserPwd, LoginName);
    qDebug() << "LoginRecordDao::getLastLoginRecord _db->open";
    if (!TivoraAppDatabase::openDatabase(database.get())) {
        logError(QStringLiteral("LoginRecordDao::getLastLoginRecord _db is not open,db path:%1")
                     .arg(database->getDatabaseFilePath()));
        return m_loginRecord;
    }
    {
        QSqlQuery query(database->getHandle());
        const bool prepared = query.prepare(sql);
        qDebug() << "LoginRecordDao::getLastLoginRecord _db is open, prepare sql:" << prepared;
        // A failed prepare skips exec and lands in the error branch. An empty table does not: exec
        // succeeds, next() is false and nothing is logged.
        if (prepared && query.exec()) {
            if (query.next()) {
                const QSqlRecord row = query.record();
                qDebug() << "LoginRecordDao::getLastLoginRecord _db is open,UserId :"
                         << query.value(row.indexOf(UserId)).toInt();
                m_loginRecord.setUserId(query.value(row.indexOf(UserId)).toString());
                m_loginRecord.setUserName(query.value(row.indexOf(UserName)).toString());
                m_loginRecord.setLoginName(query.value(row.indexOf(LoginName)).toString());
                m_loginRecord.setPassword(query.value(row.indexOf(UserPwd)).toString());
                m_loginRecord.setUserPhoto(query.value(row.indexOf(UserPhoto)).toString());
                m_loginRecord.setUserMobile(query.value(row.indexOf(UserMobile)).toString());
                m_loginRecord.setUserSex(query.value(row.indexOf(UserSex)).toInt());
                m_loginRecord.setUserSign(query.value(row.indexOf(UserSign)).toString());
                m_loginRecord.setUserArea(query.value(row.indexOf(UserArea)).toString());
                m_loginRecord.setToken(query.value(row.indexOf(Token)).toString());
                m_loginRecord.setExpiryDate(query.value(row.indexOf(ExpiryDate)).toDateTime());
                m_loginRecord.setLastLoginTime(query.value(row.indexOf(LastLoginTime)).toDateTime());
            }
        } else {
            logError(QStringLiteral("LoginRecordDao::getLastLoginRecord error:%1").arg(query.lastError().text()));
        }
        qDebug() << "LoginRecordDao::getLastLoginRecord sql:" << sql;
    }
    // The query's block has ended by now, so the query no longer uses the connection when it
    // closes.
    database->close();
    return m_loginRecord;
}
