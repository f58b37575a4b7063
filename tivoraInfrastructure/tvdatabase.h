#pragma once

#include "tivorainfrastructure_global.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// One SQLite database file opened through the QSQLITE driver. Every object opens its own, uniquely named
// connection (so objects never share one, even on the same file) and removes it from Qt's registry when it
// goes away. An object is used by one thread at a time: the thread that opened it, or any thread while its
// owner's lock serialises every use of it (tivoraSDK's cache databases share one object between their threads
// that way). Such a shared connection is reached only through getHandle(), never looked up by name through
// QSqlDatabase::database(), which refuses threads other than the one that opened it.
class TIVORAINFRASTRUCTURE_EXPORT TVDatabase : public QObject
{
    Q_OBJECT
public:
    // A plain name is lower-cased and placed in the folder; a name with a separator is the whole path and
    // keeps its case. ".db" is appended when missing.
    TVDatabase(const QString &folder, const QString &name);
    ~TVDatabase() override;

    // Creates root/first/second and returns a new, unopened object there; release it with releaseDatabase().
    static TVDatabase *getDatabase(const QString &root, const QString &first, const QString &second,
                                   const QString &name);
    static void releaseDatabase(TVDatabase *database);

    bool open();
    bool exec(const QString &sql);
    bool exec(QSqlQuery query);
    bool preCreateTable(const QString &sql);
    // Runs the text on the caller's query so the caller can read its rows.
    bool query(const QString &sql, QSqlQuery &query);
    QString lastError();
    bool isOpen();
    QSqlDatabase &getHandle();
    QString getDatabaseFilePath();
    void close();

    // The open connection's own query for the statement text, prepared on first use and kept until the
    // connection closes, so a statement run for every message is compiled once. False when it does not
    // prepare (query then holds the error). Values are bound by position from 0; a reading statement is
    // finish()ed after its rows are read, or it keeps the file's read lock.
    bool keptQuery(const QString &sql, QSqlQuery *&query);

private:
    void removeConnection();

    QString _localPath;
    QSqlDatabase m_handle;
    bool m_isOpen = false;
    QString m_connectionName;
    QHash<QString, QSqlQuery> m_keptQueries;
    QSqlQuery m_refusedQuery; // the last statement that did not prepare, for its error
};
