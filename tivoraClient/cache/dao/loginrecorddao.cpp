/*
 * Reads and writes the accounts' login rows, with a new database object for each operation. The
 * calls that touch the database take the shared DAO mutex, open the database and run one
 * statement, with table and column names formatted in and the user's values bound. Both reads go
 * through selectInto, which fills the object's single m_loginRecord, so a reference returned by
 * one getter shows whatever the next getter reads. The INSERT and the SELECTs share one column
 * list.
 */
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

// The INSERT binds its values by position, so a change of order or count here needs the same
// change in the question marks and binds of saveLoginRecord. readRecord looks the columns up by
// name and does not depend on the order.
QString columnList()
{
    using namespace TivoraDb;
    // The first arg() call fills %1 to %9 and leaves %10, which QString reads as marker ten, not
    // as %1 followed by a 0. The second call then puts LastLoginTime there.
    return QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9,%10")
        .arg(UserId, UserName, UserPhoto, UserMobile, UserSex, UserSign, UserArea, Token, ExpiryDate)
        .arg(LastLoginTime);
}

QString sqlErrorText(const char *operation, const QSqlError &error)
{
    // The native code and the text go in through one arg() call, so a sequence such as %4 inside
    // the code is not taken for a marker and replaced by the text.
    return QStringLiteral("LoginRecordDao::%1 error, type:%2,nativeErrorCode:%3,text:%4")
        .arg(QLatin1String(operation))
        .arg(static_cast<int>(error.type()))
        .arg(error.nativeErrorCode(), error.text());
}

// The query must already stand on a row. A NULL column becomes an empty text, 0 or an invalid date
// and overwrites what the record held; the login name and password are left as they were.
void readRecord(const QSqlQuery &query, LoginRecordEntity &record)
{
    using namespace TivoraDb;
    const QSqlRecord row = query.record();
    record.setUserId(query.value(row.indexOf(UserId)).toString());
    record.setUserName(query.value(row.indexOf(UserName)).toString());
    record.setUserPhoto(query.value(row.indexOf(UserPhoto)).toString());
    record.setUserMobile(query.value(row.indexOf(UserMobile)).toString());
    record.setUserSex(query.value(row.indexOf(UserSex)).toInt());
    record.setUserSign(query.value(row.indexOf(UserSign)).toString());
    record.setUserArea(query.value(row.indexOf(UserArea)).toString());
    record.setToken(query.value(row.indexOf(Token)).toString());
    record.setExpiryDate(query.value(row.indexOf(ExpiryDate)).toDateTime());
    record.setLastLoginTime(query.value(row.indexOf(LastLoginTime)).toDateTime());
}

// Runs a SELECT of one row into the record; the caller holds the DAO lock. `bind` is empty or the user id.
void selectInto(const char *operation, const QString &sql, const QVariant &bind, LoginRecordEntity &record)
{
    TVDatabaseHandle database(TivoraAppDatabase::instance()->newDatabase());
    if (!TivoraAppDatabase::openDatabase(database.get())) {
        const QString text = QStringLiteral("LoginRecordDao::%1 _db is not open,db path:%2")
                                 .arg(QLatin1String(operation), database->getDatabaseFilePath());
        // The text is passed as the argument of "%s", so a percent sign in the path is not read as
        // a format.
        TVAPPLOG(TivoraLog::Error, QStringLiteral("apid_1000"), "%s", text.toUtf8().constData());
        return;
    }
    {
        // The block destroys the query before database->close() runs, since a connection should
        // not be closed under a live query.
        QSqlQuery query(database->getHandle());
        const bool prepared = query.prepare(sql);
        qDebug() << "LoginRecordDao::" << operation << "_db is open, prepare sql:" << prepared;
        // getLastLoginRecord passes an invalid QVariant because its SQL has no question mark. A
        // QVariant made from a QString is valid even when the text is empty, so an empty user id
        // is still bound.
        if (bind.isValid())
            query.addBindValue(bind);
        if (prepared && query.exec()) {
            // Finding no row is not an error: the record keeps its earlier contents. One step is
            // enough, as the SQL yields at most one row, by "limit 1" or by the unique UserId.
            if (query.next()) {
                readRecord(query, record);
                qDebug() << "LoginRecordDao::" << operation << "_db is open,UserId :" << record.userId();
            }
        } else {
            // Reached when prepare() failed, in which case exec() is skipped, or when exec()
            // itself failed; lastError() covers both.
            const QString text =
                QStringLiteral("LoginRecordDao::%1 error:%2").arg(QLatin1String(operation), query.lastError().text());
            TVAPPLOG(TivoraLog::Error, QStringLiteral("apid_1000"), "%s", text.toUtf8().constData());
        }
        qDebug() << "LoginRecordDao::" << operation << "sql:" << sql;
    }
    database->close();
}

} // namespace

// An existing table is left as it is, so a column added here does not reach databases that already
// have the table. The primary key on UserId is what lets saveLoginRecord replace a user's row
// instead of adding a second one.
QString LoginRecordDao::createTableSql()
{
    using namespace TivoraDb;
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + LoginRecord + QStringLiteral("(") + UserId +
           QStringLiteral(" VARCHAR(100) PRIMARY KEY UNIQUE,") + UserName + QStringLiteral(" VARCHAR (100), ") +
           UserPhoto + QStringLiteral(" VARCHAR (100), ") + UserMobile + QStringLiteral(" VARCHAR (20), ") + UserSex +
           QStringLiteral(" INTEGER, ") + UserSign + QStringLiteral(" VARCHAR (500), ") + UserArea +
           QStringLiteral(" VARCHAR (50), ") + Token + QStringLiteral(" VARCHAR (50), ") + ExpiryDate +
           QStringLiteral(" DATETIME, ") + LastLoginTime + QStringLiteral(" DATETIME);");
}

// The whole row is replaced, not merged: saving user "7" with an empty sign also loses the sign
// stored for "7" before.
bool LoginRecordDao::saveLoginRecord(const LoginRecordEntity &record)
{
    // Declared before the database handle, so that it is destroyed after it and the mutex is still
    // held while the handle is released.
    QMutexLocker locker(TivoraAppDatabase::instance()->daoMutex());
    TVDatabaseHandle database(TivoraAppDatabase::instance()->newDatabase());
    const QString sql = QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (?,?,?,?,?,?,?,?,?,?)")
                            .arg(TivoraDb::LoginRecord, columnList());
    if (!TivoraAppDatabase::openDatabase(database.get())) {
        const QString text = QStringLiteral("LoginRecordDao::saveLoginRecord _db is not open,db path:%1")
                                 .arg(database->getDatabaseFilePath());
        TVLOG_ERROR(QStringLiteral("0000"), text);
        return false;
    }
    bool result = false;
    {
        QSqlQuery query(database->getHandle());
        query.prepare(sql);
        // Ten binds for ten question marks, in the order of columnList: UserId first, Token
        // eighth, LastLoginTime last.
        query.addBindValue(record.userId());
        query.addBindValue(record.userName());
        query.addBindValue(record.userPhoto());
        query.addBindValue(record.userMobile());
        query.addBindValue(record.userSex());
        query.addBindValue(record.userSign());
        query.addBindValue(record.userArea());
        query.addBindValue(QString(QLatin1String(""))); // the token is never stored
        query.addBindValue(record.expiryDate());
        query.addBindValue(record.lastLoginTime());
        result = query.exec();
        if (!result)
            TVLOG_ERROR(QStringLiteral("0000"), sqlErrorText("saveLoginRecord", query.lastError()));
        qDebug() << "LoginRecordDao::saveLoginRecord sql:" << sql;
    }
    return result;
}

const LoginRecordEntity &LoginRecordDao::getLastLoginRecord()
{
    QMutexLocker locker(TivoraAppDatabase::instance()->daoMutex());
    // SQLite sorts NULL last in descending order, so a row without a login time is picked only
    // when no row has one.
    const QString sql = QStringLiteral("SELECT %1 FROM %2 order by %3 desc limit 1")
                            .arg(columnList(), TivoraDb::LoginRecord, TivoraDb::LastLoginTime);
    selectInto("getLastLoginRecord", sql, QVariant(), m_loginRecord);
    return m_loginRecord;
}

const LoginRecordEntity &LoginRecordDao::getLoginRecordById(QString userId)
{
    QMutexLocker locker(TivoraAppDatabase::instance()->daoMutex());
    const QString sql =
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(columnList(), TivoraDb::LoginRecord, TivoraDb::UserId);
    // On a miss the record still holds what an earlier read left, so a caller must compare its
    // user id with the one asked for.
    selectInto("getLoginRecordById", sql, QVariant(userId), m_loginRecord);
    return m_loginRecord;
}

bool LoginRecordDao::updateUserToken(QString userId, const QString &token)
{
    Q_UNUSED(token) // tokens are not kept on disk
    QMutexLocker locker(TivoraAppDatabase::instance()->daoMutex());
    TVDatabaseHandle database(TivoraAppDatabase::instance()->newDatabase());
    if (!TivoraAppDatabase::openDatabase(database.get()))
        return false;
    bool result = false;
    {
        QSqlQuery query(database->getHandle());
        if (!query.prepare(QStringLiteral(" UPDATE %1 SET %2 = '' WHERE %3 = ? ")
                               .arg(TivoraDb::LoginRecord, TivoraDb::Token, TivoraDb::UserId)))
            return false;
        query.addBindValue(userId);
        // An UPDATE that matches no row still succeeds, so true does not prove that the user has a
        // row.
        result = query.exec();
        if (!result)
            TVLOG_ERROR(QStringLiteral("0000"), sqlErrorText("updateUserToken", query.lastError()));
    }
    return result;
}
