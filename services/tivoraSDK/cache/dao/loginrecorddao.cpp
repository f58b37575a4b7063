/*
 * Reads and writes login records over a connection opened for each call. Both getters hand a
 * different SQL tail to readRecord(), which fills the one entity held by the object and returns a
 * reference to it, so a later read can change what an earlier reference shows. Each operation
 * takes the database mutex before opening the connection; scope exit then undoes this in reverse,
 * with the query going first, the connection next and the lock last.
 */
#include "loginrecorddao.h"

#include "cache/cachedatabase.h"
#include "cache/cachetables.h"
#include "cache/tivoraappdatabase.h"
#include "daoutil.h"
#include "sdklog.h"

#include <QDebug>
#include <QMutexLocker>

#include <memory>

namespace tivoraSDK {

namespace {

using T = LoginRecordTable;

// Lets the unique_ptr return the connection through releaseDatabase() instead of deleting it, on
// early returns too. unique_ptr does not call it for a null pointer.
struct ReleaseDatabase
{
    void operator()(TVDatabase *database) const { TVDatabase::releaseDatabase(database); }
};
using DatabasePtr = std::unique_ptr<TVDatabase, ReleaseDatabase>;

// The order matters for writing: saveLoginRecord() binds its ten values by position against this
// list. Reading looks columns up by name. A new column needs a place here, a value there and a
// higher placeholder count.
QString columns()
{
    return daoutil::columns({T::ColumnUserId, T::ColumnUserName, T::ColumnUserPhoto, T::ColumnUserMobile,
                             T::ColumnUserSex, T::ColumnUserSign, T::ColumnUserArea, T::ColumnToken,
                             T::ColumnExpiryDate, T::ColumnLastLoginTime});
}

// The text is passed as the argument of "%s" and not as the format itself, so a percent sign in a
// database path is printed as it is. __FILE__ and __LINE__ give this helper's position, which is
// why the caller passes its own function name and title.
void appLog(const char *function, const char *title, const QString &text)
{
    qDebug().noquote() << text;
    TivoraLog::instance()->appLog(__FILE__, function, __LINE__, TivoraLog::Error, QStringLiteral("-"),
                                  QStringLiteral("-"), QStringLiteral(TIVORA_SDK_VERSION), QLatin1String(title), "%s",
                                  text.toUtf8().constData());
}

} // namespace

LoginRecordDao::LoginRecordDao() = default;

// Sorting by login time in descending order and keeping one row gives the latest record without
// reading the others. The clause has no placeholder, hence the empty value list.
const LoginRecordEntity &LoginRecordDao::getLastLoginRecord()
{
    qDebug() << "LoginRecordDao::getLastLoginRecord";
    return readRecord("LoginRecordDao::getLastLoginRecord", "apid_1000",
                      QStringLiteral("order by %1 desc limit 1").arg(T::ColumnLastLoginTime), {});
}

const LoginRecordEntity &LoginRecordDao::getLoginRecordById(int userId)
{
    qDebug() << "LoginRecordDao::getLoginRecordById";
    return readRecord("LoginRecordDao::getLoginRecordById", "apid_1010",
                      QStringLiteral("WHERE %1 = ? ").arg(T::ColumnUserId), {userId});
}

// The where text goes into the statement unchanged, so it should hold only fixed SQL and column
// names; data belongs in values, one entry for each question mark, in order.
const LoginRecordEntity &LoginRecordDao::readRecord(const char *function, const char *title, const QString &where,
                                                    const QVariantList &values)
{
    // Declared before the connection so that it is destroyed after it: the mutex is still held
    // while the connection is being released.
    QMutexLocker locker(TivoraAppDatabase::instance()->mutex());
    DatabasePtr database(TivoraAppDatabase::instance()->newDatabase());
    const QString sql = QStringLiteral("SELECT %1 FROM %2 ").arg(columns(), T::TableName) + where;
    qDebug() << function << "getDatabaseFilePath:" << database->getDatabaseFilePath();
    if (!cachedb::openOwnerOnly(database.get())) {
        appLog(function, title,
               QStringLiteral("%1 _db is not open,db path:%2")
                   .arg(QLatin1String(function), database->getDatabaseFilePath()));
        // A failed open gives back the held entity untouched, just as a failed query or a missing
        // row does. On a fresh object that shows as userId 0.
        return m_loginRecordEntity;
    }
    {
        // The inner block ends the query's life before the connection is released; Qt expects no
        // query to be left on a connection that is being removed.
        QSqlQuery query(database->getHandle());
        if (!daoutil::run(query, sql, values)) {
            daoutil::reportError(__FILE__, __LINE__, function, QString::fromLatin1(function) + QStringLiteral(" error"),
                                 query.lastError());
        } else if (query.next()) {
            qDebug() << function << "_db is open,UserId :" << query.value(T::ColumnUserId).toInt();
            // Fields are overwritten only once a row has been found, and then all ten of them, so
            // nothing of a previously read account is mixed into the new one.
            m_loginRecordEntity.setUserId(query.value(T::ColumnUserId).toInt());
            m_loginRecordEntity.setUserName(query.value(T::ColumnUserName).toString());
            m_loginRecordEntity.setUserPhoto(query.value(T::ColumnUserPhoto).toString());
            m_loginRecordEntity.setUserMobile(query.value(T::ColumnUserMobile).toString());
            m_loginRecordEntity.setUserSex(query.value(T::ColumnUserSex).toInt());
            m_loginRecordEntity.setUserSign(query.value(T::ColumnUserSign).toString());
            m_loginRecordEntity.setUserArea(query.value(T::ColumnUserArea).toString());
            m_loginRecordEntity.setToken(query.value(T::ColumnToken).toString());
            m_loginRecordEntity.setExpiryDate(query.value(T::ColumnExpiryDate).toDateTime());
            m_loginRecordEntity.setLastLoginTime(query.value(T::ColumnLastLoginTime).toDateTime());
        }
        qDebug() << function << "sql:" << query.lastQuery();
    }
    return m_loginRecordEntity;
}

// False means that the database did not open or the statement failed. The values follow columns():
// the eighth, a null of string type, holds the Token position, so replacing a row also drops a
// token stored in it.
bool LoginRecordDao::saveLoginRecord(const LoginRecordEntity &record)
{
    qDebug() << "LoginRecordDao::saveLoginRecord 1";
    QMutexLocker locker(TivoraAppDatabase::instance()->mutex());
    DatabasePtr database(TivoraAppDatabase::instance()->newDatabase());
    qDebug() << "LoginRecordDao::saveLoginRecord 2";
    if (!cachedb::openOwnerOnly(database.get())) {
        qDebug() << "LoginRecordDao::saveLoginRecord _db is not open";
        return false;
    }
    QSqlQuery query(database->getHandle());
    // The token is left out on purpose: nothing reads it back, and a stored token is a credential on disk.
    const bool saved = daoutil::run(
        query,
        QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
            .arg(T::TableName, columns(), daoutil::placeholders(10)),
        {record.userId(), daoutil::text(record.userName()), daoutil::text(record.userPhoto()),
         daoutil::text(record.userMobile()), record.userSex(), daoutil::text(record.userSign()),
         daoutil::text(record.userArea()), QVariant(QVariant::String), record.expiryDate(), record.lastLoginTime()});
    if (!saved)
        TVSDK_DAO_REPORT("LoginRecordDao::saveLoginRecord", "LoginRecordDao::saveLoginRecord error", query.lastError());
    qDebug() << "LoginRecordDao::saveLoginRecord sql:" << query.lastQuery();
    return saved;
}

// The token's value is neither stored nor logged; it only decides which of two words the log line
// shows. Whatever is passed, the user's Token column becomes NULL.
bool LoginRecordDao::updateUserToken(int userId, const QString &token)
{
    qDebug() << "LoginRecordDao::updateUserToken" << userId << (token.isEmpty() ? "(empty)" : "(not stored)");
    QMutexLocker locker(TivoraAppDatabase::instance()->mutex());
    DatabasePtr database(TivoraAppDatabase::instance()->newDatabase());
    if (!cachedb::openOwnerOnly(database.get()))
        return false;
    QSqlQuery query(database->getHandle());
    if (!daoutil::run(
            query,
            QStringLiteral(" UPDATE %1 SET %2 = NULL WHERE %3 = ? ").arg(T::TableName, T::ColumnToken, T::ColumnUserId),
            {userId})) {
        TVSDK_DAO_REPORT("LoginRecordDao::updateUserToken", "LoginRecordDao::updateUserToken error", query.lastError());
        return false;
    }
    // The count of changed rows is not looked at, so an unknown user id also ends here.
    return true;
}

} // namespace tivoraSDK
