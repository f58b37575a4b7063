#pragma once

// The client's application database tv.db in the database folder: the numbered parameters (AppParameters)
// and the accounts that logged in on this computer (LoginRecord, see dao/loginrecorddao.h).
//
// Every operation opens its own connection and closes it before returning. The file is readable and
// writable by its owner only.

#include <QMutex>
#include <QObject>
#include <QString>

#include <memory>

class TVDatabase;

// Gives a handle back with TVDatabase::releaseDatabase() when it goes out of scope.
struct TVDatabaseRelease
{
    void operator()(TVDatabase *database) const;
};
using TVDatabaseHandle = std::unique_ptr<TVDatabase, TVDatabaseRelease>;

class TivoraAppDatabase : public QObject
{
    Q_OBJECT
public:
    // Created on first use (on the GUI thread at start-up) and kept for the life of the process.
    static TivoraAppDatabase *instance();
    // The folder of tv.db: the infrastructure's database folder (patronDesk: its "patronDesk" subfolder).
    static QString folder();

    // A new, unopened handle on tv.db, owned by the caller, who gives it back with
    // TVDatabase::releaseDatabase().
    TVDatabase *newDatabase();
    // Opens a handle made by newDatabase() and keeps the file private to its owner.
    static bool openDatabase(TVDatabase *database);
    // Held by LoginRecordDao around each of its operations.
    QMutex *daoMutex();

    // True when the file holds both tables; false also when the file is missing or cannot be read.
    bool checkTables();
    // Creates both tables and, with a new AppParameters table, its seven seed rows.
    bool init();

    // The stored cache folder; empty when none is stored or the database cannot be read.
    QString CacheDir();
    bool setDbCacheDir(QString folder);

    QString getDbVersion();
    bool setDbVersion(QString version);
    // Brings the stored version to "1.0.4", running the message database's upgrade from "1.0.0.0"; false
    // when the upgrade fails or the stored version is one this client does not know.
    bool checkDbVersion();

    // The version the seed row stores and checkDbVersion() brings older databases to.
    static constexpr const char *CurrentDbVersion = "1.0.4";

private:
    explicit TivoraAppDatabase(QObject *parent = nullptr);

    QString readParameter(const char *caller, const QString &key);
    bool writeParameter(const char *caller, const QString &key, const QString &value);

    QMutex m_daoMutex;
};
