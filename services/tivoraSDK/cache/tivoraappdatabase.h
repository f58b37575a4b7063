#pragma once

#include "tivorasdk_global.h"

#include <QMutex>
#include <QObject>
#include <QString>

class TVDatabase;

namespace tivoraSDK {

// The application database, <database folder>/tv.db, shared by every account of the installation: parameters
// (among them the cache schema version, the AppParameters row "AppVersion") and the login records. It keeps no
// connection open: every operation opens its own and closes it before returning.
class TIVORASDK_EXPORT TivoraAppDatabase : public QObject
{
    Q_OBJECT
public:
    // The schema version this library writes and the only older one it upgrades from.
    static const QString CurrentVersion;
    static const QString Version_1_0_0_0;

    static TivoraAppDatabase *instance();
    ~TivoraAppDatabase() override;

    // The lock of the login-record store; the operations below take it too.
    QMutex *mutex();
    // A new, unopened wrapper on the file; the caller ends with TVDatabase::releaseDatabase().
    TVDatabase *newDatabase();

    // True when the file exists, opens and holds AppParameters and LoginRecord.
    bool checkDbIsValid();
    // Creates the tables and the seed rows that are missing (stored rows keep their values); false when the file
    // does not open or a table cannot be created.
    bool init();
    // The stored schema version; empty when it cannot be read.
    QString getDbVersion();
    // True when the stored version was written.
    bool setDbVersion(const QString &version);
    // Brings the cache schema to the current version: "1.0.0.0" upgrades the logged-in user's message database
    // and stores the current version (false when either step fails). An empty or unknown version is taken as
    // the current one: each message database is upgraded whenever it is opened anyway.
    bool checkDbVersion();

private:
    TivoraAppDatabase();

    QMutex m_mutex;
};

} // namespace tivoraSDK
