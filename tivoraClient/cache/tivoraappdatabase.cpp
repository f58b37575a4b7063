/*
 * Keeps the client's parameters and its login-record table together in one SQLite file. Start-up
 * can ask checkTables() whether both tables are there, create them with init(), and then bring the
 * stored version up to date with checkDbVersion(). The parameter getters and setters are thin
 * wrappers over readParameter() and writeParameter(), each of which makes a handle, opens it
 * through openDatabase(), runs one prepared statement and gives the handle back. No connection is
 * kept between calls; the object itself holds only the mutex it lends to the login-record code.
 */
#include "cache/tivoraappdatabase.h"

#include "cache/appdbnames.h"
#include "cache/dao/loginrecorddao.h"
#include "cache/tivoramsgdatabase.h"
#include "log/tivoralog.h"
#include "tivorainfrastructure.h"
#include "tvdatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QtDebug>

namespace {

const QString kDatabaseName = QStringLiteral("TV");

// IF NOT EXISTS makes the statement succeed on a database that has the table already, so init()
// can run again; the existing columns and rows then stay as they are.
QString appParametersTableSql()
{
    using namespace TivoraDb;
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + AppParameters + QStringLiteral("(") + Id +
           QStringLiteral(" INTEGER PRIMARY KEY UNIQUE,") + KeyName + QStringLiteral(" VARCHAR (30), ") + KeyValue +
           QStringLiteral(" VARCHAR (100), ") + GroupName + QStringLiteral(" VARCHAR (30), ") + Note +
           QStringLiteral(" VARCHAR (200));");
}

// The ids are fixed at 1 to 7, and init() relies on that: a second run hits the primary key
// instead of adding the rows twice.
QStringList seedRowSql()
{
    using namespace TivoraDb;
    const QStringList templates = {
        QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6) VALUES (1, '', '', '', '');"),
        QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6) VALUES (2, '', '', '', '');"),
        QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6) VALUES (3, '', '', '', '');"),
        QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6) VALUES (4, 'IsReceiveStrangerMsg', 'false', 'NULL', "
                       "'是否接收私信');"),
        QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6) VALUES (5, 'IsPowerBoot', 'false', 'NULL', "
                       "'启动选项-是否开机启动');"),
        QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6) VALUES (6, 'CacheDir', NULL, NULL, '缓存位置');"),
        QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6) VALUES (7, 'AppVersion', '%7', NULL, '数据库版本');"),
    };
    QStringList statements;
    for (const QString &text : templates) {
        // The six-argument arg() fills %1 to %6 in one pass and leaves %7 in the text. The
        // replace() below then turns '%7' into '1.0.4' in the seventh row and finds nothing to
        // change in the others.
        QString statement = text.arg(AppParameters, Id, KeyName, KeyValue, GroupName, Note);
        // The version is a constant of this program, never outside input.
        statements << statement.replace(QStringLiteral("%7"), QLatin1String(TivoraAppDatabase::CurrentDbVersion));
    }
    return statements;
}

} // namespace

// std::unique_ptr calls this for a non-null handle on every way out of a scope, so readParameter()
// and writeParameter() give the handle back after a failed open as well.
void TVDatabaseRelease::operator()(TVDatabase *database) const
{
    TVDatabase::releaseDatabase(database);
}

TivoraAppDatabase::TivoraAppDatabase(QObject *parent)
    : QObject(parent)
{}

// checkTables(), init() and newDatabase() all take the path from here; a path built elsewhere
// could lead them to different files.
QString TivoraAppDatabase::folder()
{
#ifdef TIVORA_PATRONDESK
    // patronDesk keeps a database of its own beside tivoraClient's: its LoginRecord table differs, and a shared
    // file would offer one program's users to the other.
    const QString path = TivoraInfrastructure::getDatabasePath() + QStringLiteral("/patronDesk");
    TivoraInfrastructure::makeDataFolder(path);
    return path;
#else
    return TivoraInfrastructure::getDatabasePath();
#endif
}

TivoraAppDatabase *TivoraAppDatabase::instance()
{
    // The object is made once and not deleted, so the pointer and the mutex stay valid while
    // static objects are destroyed at exit. C++ guards this initialisation between threads.
    static TivoraAppDatabase *const self = new TivoraAppDatabase;
    return self;
}

TVDatabase *TivoraAppDatabase::newDatabase()
{
    return new TVDatabase(TivoraAppDatabase::folder(), kDatabaseName);
}

bool TivoraAppDatabase::openDatabase(TVDatabase *database)
{
    // A null handle counts as a failed open. The permissions are set after the open because SQLite
    // may create the file only then, and before that there would be nothing to restrict.
    if (!database || !database->open())
        return false;
    // Login records name the accounts of this computer: keep them from other local users.
    QFile::setPermissions(database->getDatabaseFilePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

QMutex *TivoraAppDatabase::daoMutex()
{
    return &m_daoMutex;
}

bool TivoraAppDatabase::checkTables()
{
    TVDatabase database(TivoraAppDatabase::folder(), kDatabaseName);
    // SQLite creates a missing file when it opens it, so existence is tested first: asking about
    // the tables must not leave an empty database behind.
    if (!QFileInfo::exists(database.getDatabaseFilePath()))
        return false;
    if (!openDatabase(&database))
        return false;
    // The inner block destroys the query before database.close(), so no statement is still active
    // on the connection when it closes. init() uses the same pattern.
    bool result = false;
    {
        QSqlQuery query(database.getHandle());
        const QString sql =
            QStringLiteral("SELECT count(*) FROM sqlite_master where type='table' and name in ('%1','%2')")
                .arg(TivoraDb::AppParameters, TivoraDb::LoginRecord);
        if (!query.exec(sql)) {
            // A database that cannot be read is not a checked one: start-up then runs init().
            const QString text =
                QStringLiteral("TivoraAppDatabase::checkTables error: %1").arg(query.lastError().text());
            TVLOG_ERROR(QStringLiteral("apid_1000"), text);
            qWarning().noquote() << text;
        } else {
            // count(*) gives a single row, here 0, 1 or 2. With only one of the tables present the
            // count is 1 and the check fails. SQLite compares these names case-sensitively.
            int count = 0;
            while (query.next())
                count = query.value(0).toInt();
            result = count == 2;
            if (result)
                qDebug() << "check app db is pass!";
        }
    }
    database.close();
    return result;
}

bool TivoraAppDatabase::init()
{
    qInfo() << "TivoraInfrastructure::getDatabasePath:" << TivoraAppDatabase::folder();
    TVDatabase database(TivoraAppDatabase::folder(), kDatabaseName);
    if (!openDatabase(&database)) {
        const QString text = QStringLiteral("open local cache db  failed! %1").arg(database.lastError());
        TVLOG_ERROR(QStringLiteral("apid_1000"), text);
        qWarning().noquote() << text;
        return false;
    }
    qDebug() << "open local cache db  succeed!";

    bool loginTable = false;
    {
        QSqlQuery query(database.getHandle());
        if (query.exec(appParametersTableSql())) {
            qInfo() << "create table AppParameters is  succeed!";
            const QStringList statements = seedRowSql();
            // One transaction around the seven inserts spares SQLite a separate commit for each. A
            // row refused by the primary key undoes only its own statement, so the commit still
            // keeps the others.
            database.getHandle().transaction();
            for (int i = 0; i < statements.size(); ++i) {
                qDebug() << "INSERT INTO sqlList at :" << i;
                // On an existing table the rows are there already and the primary key refuses them.
                QSqlQuery insert(database.getHandle());
                insert.exec(statements.at(i));
            }
            database.getHandle().commit();
        } else {
            const QString text =
                QStringLiteral("create table AppParameters is  failed! %1").arg(query.lastError().text());
            TVLOG_ERROR(QStringLiteral("apid_1000"), text);
            qWarning().noquote() << text;
        }

        // This step runs also when the AppParameters statement failed, and its result is what
        // init() returns.
        loginTable = query.exec(LoginRecordDao::createTableSql());
        if (!loginTable) {
            const QString text =
                QStringLiteral("create table LoginRecord is  failed! %1").arg(query.lastError().text());
            TVLOG_ERROR(QStringLiteral("apid_1000"), text);
            qWarning().noquote() << text;
        }
    }
    database.close();
    return loginTable;
}

// The result is empty when the open or the query fails, when no row has the key, and when the
// stored value is empty or NULL, so a caller cannot tell these cases apart. The caller argument
// only names the method in the log.
QString TivoraAppDatabase::readParameter(const char *caller, const QString &key)
{
    TVDatabaseHandle database(newDatabase());
    QString value;
    if (!openDatabase(database.get())) {
        qDebug() << caller << "_db is not open";
        return value;
    }
    {
        QSqlQuery query(database->getHandle());
        // SQL cannot bind table and column names, so they are put into the text; the key is bound
        // and needs no quoting.
        query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                          .arg(TivoraDb::KeyValue, TivoraDb::AppParameters, TivoraDb::KeyName));
        query.addBindValue(key);
        if (!query.exec()) {
            const QString text = QStringLiteral("%1 error: %2").arg(QLatin1String(caller), query.lastError().text());
            TVLOG_ERROR(QStringLiteral("apid_1000"), text);
            qDebug().noquote() << text << query.lastQuery();
        } else {
            // A SQL NULL reads as the empty text.
            while (query.next())
                value = query.value(0).toString();
        }
    }
    return value;
}

// Updates an existing row and never adds one, so the key has to be among the seed rows of init().
// True means that the statement ran: for a key without a row SQLite changes zero rows and reports
// no error.
bool TivoraAppDatabase::writeParameter(const char *caller, const QString &key, const QString &value)
{
    TVDatabaseHandle database(newDatabase());
    if (!openDatabase(database.get())) {
        qDebug() << caller << "_db is not open";
        return false;
    }
    bool result = false;
    {
        QSqlQuery query(database->getHandle());
        query.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                          .arg(TivoraDb::AppParameters, TivoraDb::KeyValue, TivoraDb::KeyName));
        // The values are bound in the order of the question marks, the new value before the key. A
        // folder name with an apostrophe goes through unchanged.
        query.addBindValue(value);
        query.addBindValue(key);
        result = query.exec();
        if (!result) {
            const QString text = QStringLiteral("%1 error: %2").arg(QLatin1String(caller), query.lastError().text());
            TVLOG_ERROR(QStringLiteral("apid_1000"), text);
            qDebug().noquote() << text;
        }
    }
    return result;
}

QString TivoraAppDatabase::CacheDir()
{
    return readParameter("TivoraAppDatabase::CacheDir", QStringLiteral("CacheDir"));
}

bool TivoraAppDatabase::setDbCacheDir(QString folder)
{
    return writeParameter("TivoraAppDatabase::setDbCacheDir", QStringLiteral("CacheDir"), folder);
}

QString TivoraAppDatabase::getDbVersion()
{
    return readParameter("TivoraAppDatabase::getDbVersion", QStringLiteral("AppVersion"));
}

bool TivoraAppDatabase::setDbVersion(QString version)
{
    return writeParameter("TivoraAppDatabase::setDbVersion", QStringLiteral("AppVersion"), version);
}

bool TivoraAppDatabase::checkDbVersion()
{
    // Each step moves the version forward, so this ends: at the current version, or at the first failure.
    for (;;) {
        const QString currentVersion = getDbVersion();
        qDebug() << "TivoraAppDatabase::checkDbVersion currentVersion:" << currentVersion;
        if (currentVersion == QLatin1String(CurrentDbVersion))
            return true;
        // An empty version, which readParameter() gives after a failed read, ends here as unknown
        // and starts no upgrade.
        if (currentVersion != QLatin1String("1.0.0.0")) {
            const QString text =
                QStringLiteral("TivoraAppDatabase::checkDbVersion unknown database version \"%1\"").arg(currentVersion);
            TVLOG_ERROR(QStringLiteral("apid_1000"), text);
            qWarning().noquote() << text;
            return false;
        }
        if (!tivoraMsgDatabase::instance()->upgradeToVersion_1_0_4()) {
            const QString text = QStringLiteral("TivoraAppDatabase::checkDbVersion the upgrade to 1.0.4 failed");
            TVLOG_ERROR(QStringLiteral("apid_1000"), text);
            qWarning().noquote() << text;
            return false;
        }
        if (!setDbVersion(QLatin1String(CurrentDbVersion)))
            return false;
    }
}
