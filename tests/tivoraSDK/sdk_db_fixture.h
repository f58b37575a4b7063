#pragma once

// Cache databases of tivoraSDK in a private home: a signed-in user whose contact and message databases are
// prepared as the data initialisation prepares them, the application database, and small tools to look into
// the files and to make a chosen statement fail (SQL triggers that raise an abort).

#include "qt_test_env.h"

#include "cache/cachedatabase.h"
#include "cache/tivoraappdatabase.h"
#include "cache/tivoracontactdatabase.h"
#include "cache/tivoramsgdatabase.h"
#include "tivorainfrastructure.h"
#include "tvdatabase.h"

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

namespace tivora::test {

inline QString userIdMd5(const QString &userId)
{
    return QString::fromLatin1(QCryptographicHash::hash(userId.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Makes userId the current account, with the md5 folder name the client gives it ("" leaves it without one).
inline void signIn(const QString &userId, bool withMd5 = true)
{
    Account account;
    account.userId = userId;
    account.userIdMd5 = withMd5 ? userIdMd5(userId) : QString();
    TivoraInfrastructure::instance()->setCurrentAccount(account);
}

inline QString userDatabasePath(const QString &userId, const QString &folder, const QString &file)
{
    return TivoraInfrastructure::getDatabasePath() + "/" + userIdMd5(userId) + "/" + folder + "/" + file;
}

// Binds and prepares both user databases for the current account, in the data initialisation's order.
inline bool prepareUserDatabases()
{
    TivoraContactDatabase *contact = TivoraContactDatabase::instance();
    contact->init();
    if (!contact->checkDbIsValid() && !contact->createCacheDb())
        return false;
    tivoraSDK::tivoraMsgDatabase *messages = tivoraSDK::tivoraMsgDatabase::instance();
    messages->init();
    return messages->checkDbIsValid() || messages->createCacheDb();
}

inline bool prepareAppDatabase()
{
    tivoraSDK::TivoraAppDatabase *app = tivoraSDK::TivoraAppDatabase::instance();
    return app->checkDbIsValid() || app->init();
}

// Runs one statement on a cache database's own connection under its lock (the way a store does).
template<typename Owner> bool execOne(Owner *owner, const QString &statement)
{
    QMutexLocker locker(owner->mutex());
    if (!tivoraSDK::cachedb::openOwnerOnly(owner->database()))
        return false;
    QSqlQuery query(owner->database()->getHandle());
    if (!query.exec(statement)) {
        ADD_FAILURE() << "statement failed: " << statement.toStdString() << ": "
                      << query.lastError().text().toStdString();
        return false;
    }
    return true;
}

// Runs statements separated by ';' (none of them may hold one inside, as a trigger body does).
template<typename Owner> bool execOn(Owner *owner, const QString &statements)
{
    for (const QString &statement : statements.split(';', Qt::SkipEmptyParts)) {
        if (!statement.trimmed().isEmpty() && !execOne(owner, statement))
            return false;
    }
    return true;
}

// The rows of a query on a cache database, each row's columns joined by '|'.
template<typename Owner> QStringList rowsOf(Owner *owner, const QString &sql)
{
    QStringList rows;
    QMutexLocker locker(owner->mutex());
    if (!tivoraSDK::cachedb::openOwnerOnly(owner->database()))
        return rows;
    QSqlQuery query(owner->database()->getHandle());
    if (!query.exec(sql)) {
        ADD_FAILURE() << "query failed: " << sql.toStdString() << ": " << query.lastError().text().toStdString();
        return rows;
    }
    while (query.next()) {
        QStringList columns;
        for (int i = 0; i < query.record().count(); ++i)
            columns << (query.value(i).isNull() ? QStringLiteral("NULL") : query.value(i).toString());
        rows << columns.join('|');
    }
    return rows;
}

template<typename Owner> int countRows(Owner *owner, const QString &table, const QString &where = QString())
{
    const QStringList rows =
        rowsOf(owner, "SELECT count(*) FROM " + table + (where.isEmpty() ? QString() : " WHERE " + where));
    return rows.isEmpty() ? -1 : rows.first().toInt();
}

// Makes every INSERT (or UPDATE, DELETE) on the table whose row meets the condition fail, as a refused write
// of the database would: "new.Id = 'bad'".
template<typename Owner> bool refuse(Owner *owner, const QString &event, const QString &table, const QString &condition)
{
    static int serial = 0;
    return execOne(owner, QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %2 ON %3 WHEN %4 BEGIN SELECT "
                                         "RAISE(ABORT, 'refused by the test'); END")
                              .arg(QString::number(++serial), event, table, condition));
}

// Makes the commit of a transaction that inserted a row of the table meeting the condition fail, as a refused
// commit would (the row leaves a deferred constraint unmet, which is checked at the commit); the statements
// themselves succeed. refuseNothing() ends it.
template<typename Owner> bool refuseCommit(Owner *owner, const QString &table, const QString &condition)
{
    static int serial = 0;
    return execOne(owner, QStringLiteral("PRAGMA foreign_keys = ON")) &&
           execOne(owner, QStringLiteral("CREATE TABLE IF NOT EXISTS refuse_parent (Id INTEGER PRIMARY KEY)")) &&
           execOne(owner, QStringLiteral("CREATE TABLE IF NOT EXISTS refuse_child (ParentId INTEGER REFERENCES "
                                         "refuse_parent (Id) DEFERRABLE INITIALLY DEFERRED)")) &&
           execOne(owner, QStringLiteral("CREATE TRIGGER refuse_commit_%1 AFTER INSERT ON %2 WHEN %3 BEGIN INSERT "
                                         "INTO refuse_child VALUES (1); END")
                              .arg(QString::number(++serial), table, condition));
}

// Drops every trigger refuse() and refuseCommit() made.
template<typename Owner> bool refuseNothing(Owner *owner)
{
    for (const QString &trigger : rowsOf(
             owner, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'refuse_%'"))) {
        if (!execOne(owner, "DROP TRIGGER " + trigger))
            return false;
    }
    return true;
}

// A plain connection to a file of our own (a reference schema, a file another program made).
class SideDatabase
{
public:
    explicit SideDatabase(const QString &path)
        : m_database(new TVDatabase(QString(), path))
    {
        EXPECT_TRUE(m_database->open()) << path.toStdString();
    }
    ~SideDatabase() { TVDatabase::releaseDatabase(m_database); }
    SideDatabase(const SideDatabase &) = delete;
    SideDatabase &operator=(const SideDatabase &) = delete;

    TVDatabase *database() const { return m_database; }
    QMutex *mutex() { return &m_mutex; }

private:
    TVDatabase *m_database;
    QMutex m_mutex;
};

// Collects the Qt messages written while it lives.
class MessageCapture
{
public:
    MessageCapture()
    {
        s_messages().clear();
        m_previous = qInstallMessageHandler(&MessageCapture::handler);
    }
    ~MessageCapture() { qInstallMessageHandler(m_previous); }
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    bool contains(const QString &text) const
    {
        QMutexLocker locker(&s_mutex());
        for (const QString &message : s_messages()) {
            if (message.contains(text))
                return true;
        }
        return false;
    }
    int count(const QString &text) const
    {
        QMutexLocker locker(&s_mutex());
        int n = 0;
        for (const QString &message : s_messages())
            n += message.contains(text) ? 1 : 0;
        return n;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        QMutexLocker locker(&s_mutex());
        s_messages() << message;
    }
    static QStringList &s_messages()
    {
        static QStringList messages;
        return messages;
    }
    static QMutex &s_mutex()
    {
        static QMutex mutex;
        return mutex;
    }

    QtMessageHandler m_previous = nullptr;
};

// A private home with user "10001" signed in and all three cache databases ready.
class SdkDatabaseTest : public ::testing::Test
{
protected:
    static constexpr const char *kUser = "10001";

    void SetUp() override
    {
        signIn(kUser);
        ASSERT_TRUE(prepareUserDatabases());
        ASSERT_TRUE(prepareAppDatabase());
    }

    static tivoraSDK::tivoraMsgDatabase *messages() { return tivoraSDK::tivoraMsgDatabase::instance(); }
    static TivoraContactDatabase *contacts() { return TivoraContactDatabase::instance(); }

    HomeSandbox sandbox;
};

} // namespace tivora::test
