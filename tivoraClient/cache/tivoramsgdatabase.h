#pragma once

// The client's per-user message database tvmsg.db, in <database folder>/<userIdMd5>/Msg. Its one schema
// step, the upgrade to database version 1.0.4, adds the system-notification table SysNotify and its time
// index. The version that decides the upgrade is kept in the application database (TivoraAppDatabase).

#include <QMutex>
#include <QObject>

class TVDatabase;

class tivoraMsgDatabase : public QObject
{
    Q_OBJECT
public:
    // Created empty (no handle) on the first call and kept for the life of the process.
    static tivoraMsgDatabase *instance();
    ~tivoraMsgDatabase() override;

    // Makes the handle for the current account, without opening it.
    void init();
    TVDatabase *database();
    QMutex *mutex();

    // Each is false when there is no handle (init() has not run).
    bool open();
    // Opens only a database file that exists already; creates none.
    bool openIfExists();
    // Gives the handle back; the object has none until init() runs again.
    void release();
    bool upgradeToVersion();
    // Creates SysNotify and its index in one transaction: both or neither.
    bool upgradeToVersion_1_0_4();

private:
    explicit tivoraMsgDatabase(QObject *parent = nullptr);

    TVDatabase *m_database = nullptr;
    QMutex m_mutex;
};
