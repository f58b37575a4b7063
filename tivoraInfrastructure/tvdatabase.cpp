/*
 * Wraps one SQLite file behind a Qt connection of its own. Construction only works out the path;
 * open() registers the connection, and statements then run on its handle or on queries the caller
 * supplies. Prepared statements are cached by their exact SQL text and live no longer than the
 * connection, so closing, reopening and destruction all drop them first.
 */
#include "tvdatabase.h"

#include "tivorainfrastructure.h"

#include <QDebug>
#include <QDir>
#include <QSqlError>
#include <QUuid>

TVDatabase::TVDatabase(const QString &folder, const QString &name)
{
    QString fileName = name;
    fileName.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Backslashes are already slashes here, so one test covers both separators: "C:\Data\Foo"
    // becomes "C:/Data/Foo.db", while a plain "Foo" becomes "foo.db" inside the folder.
    if (fileName.contains(QLatin1Char('/'))) {
        // A whole path: lower-casing would name another file on a case-sensitive file system.
        if (!fileName.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
            fileName += QLatin1String(".db");
        _localPath = fileName;
    } else {
        fileName = fileName.toLower();
        if (!fileName.endsWith(QLatin1String(".db")))
            fileName += QLatin1String(".db");
        _localPath = folder + QLatin1Char('/') + fileName;
    }
}

TVDatabase::~TVDatabase()
{
    close();
    removeConnection();
}

TVDatabase *TVDatabase::getDatabase(const QString &root, const QString &first, const QString &second,
                                    const QString &name)
{
    TivoraInfrastructure::makeDataFolder(root + QLatin1Char('/') + first + QLatin1Char('/') + second);
    const QString folder = root + QLatin1Char('/') + first + QLatin1Char('/') + second + QLatin1Char('/');
    qDebug() << "TVDatabase::getDatabase path:" << folder;
    return new TVDatabase(folder, name);
}

void TVDatabase::releaseDatabase(TVDatabase *database)
{
    if (!database)
        return;
    database->close();
    delete database;
}

bool TVDatabase::open()
{
    // Opening an open object changes nothing, so its cached statements stay usable.
    if (m_handle.isValid() && m_handle.isOpen())
        return true;

    // A reopened object replaces its earlier connection instead of leaving it registered.
    removeConnection();
    // addDatabase() replaces a connection already registered under the same name, hence a fresh
    // UUID for each opening.
    m_connectionName = QUuid::createUuid().toString();
    m_handle = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    qDebug() << "TVDatabase::open db _localPath:" << _localPath;
    m_handle.setDatabaseName(_localPath);
    if (!m_handle.open()) {
        qDebug() << "TVDatabase::open:" << m_handle.lastError().text();
        return false;
    }
    m_isOpen = true;
    return true;
}

bool TVDatabase::exec(const QString &sql)
{
    QSqlQuery statement(m_handle);
    return statement.exec(sql);
}

bool TVDatabase::exec(QSqlQuery query)
{
    // The query runs on the connection it was built with, using the text and values the caller
    // prepared.
    return query.exec();
}

bool TVDatabase::preCreateTable(const QString &sql)
{
    return exec(sql);
}

bool TVDatabase::query(const QString &sql, QSqlQuery &query)
{
    return query.exec(sql);
}

QString TVDatabase::lastError()
{
    return m_handle.lastError().text();
}

bool TVDatabase::isOpen()
{
    return m_isOpen;
}

QSqlDatabase &TVDatabase::getHandle()
{
    return m_handle;
}

QString TVDatabase::getDatabaseFilePath()
{
    return _localPath;
}

// The returned pointer refers to the cache's own entry. Treat it as short-lived: close() destroys
// the entry, and inserting another statement may rehash the table.
bool TVDatabase::keptQuery(const QString &sql, QSqlQuery *&query)
{
    auto kept = m_keptQueries.find(sql);
    if (kept == m_keptQueries.end()) {
        QSqlQuery prepared(m_handle);
        if (!prepared.prepare(sql)) {
            // A refused statement stays out of the cache, so the next call with the same text
            // tries to prepare it again.
            m_refusedQuery = prepared;
            query = &m_refusedQuery;
            return false;
        }
        kept = m_keptQueries.insert(sql, prepared);
    }
    query = &kept.value();
    return true;
}

void TVDatabase::close()
{
    // Kept statements go before the connection that compiled them.
    m_keptQueries.clear();
    m_refusedQuery = QSqlQuery();
    if (m_handle.isValid() && m_handle.isOpen())
        m_handle.close();
    m_isOpen = false;
}

void TVDatabase::removeConnection()
{
    // An empty name means nothing is registered: never opened, or already removed.
    if (m_connectionName.isEmpty())
        return;
    // The registry refuses to let go while a handle or a query still refers to the connection.
    m_keptQueries.clear();
    m_refusedQuery = QSqlQuery();
    m_handle = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
}
