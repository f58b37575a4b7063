/*
 * Keeps the sessions in a SQLite table by queueing tasks on a one-thread pool. open() queues the
 * load and hands its result back to the object's thread, save() queues the write of one row, and
 * close() queues the release and blocks until the queue is empty. The tasks share one File, whose
 * database pointer they set, use and clear, so the order of the queue is what guards it.
 * m_generation, compared on the object's own thread, decides whether a finished load is still
 * wanted.
 */
#include "conversationservice/desksessionstore.h"

#include "tvdatabase.h"

#include <QDateTime>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

namespace {

const char kTable[] = "CREATE TABLE IF NOT EXISTS DeskSession (ConversationId VARCHAR PRIMARY KEY, State INTEGER NOT "
                      "NULL, AgentName VARCHAR NOT NULL DEFAULT '', ChangedAt INTEGER NOT NULL)";

// Lets 1 to 4 through. A row that holds 0 or 5 is skipped at load, because the cast to State
// checks nothing.
bool knownState(int state)
{
    return state >= DeskSession::InSession && state <= DeskSession::HandedOver;
}

} // namespace

struct DeskSessionStore::File
{
    TVDatabase *database = nullptr;

    ~File() { TVDatabase::releaseDatabase(database); }
};

DeskSessionStore::DeskSessionStore(QObject *parent)
    : QObject(parent)
{
    // One thread that stays: a SQLite connection is used on the thread that opened it.
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
}

DeskSessionStore::~DeskSessionStore()
{
    close();
}

void DeskSessionStore::open(const QString &databaseFolder, const QString &agentFolder,
                            std::function<void(Sessions)> loaded)
{
    close();
    const quint64 generation = ++m_generation;
    auto file = std::make_shared<File>();
    m_file = file;
    QPointer<DeskSessionStore> self(this);
    m_worker.start([self, file, databaseFolder, agentFolder, generation, loaded = std::move(loaded)] {
        Sessions sessions;
        file->database = TVDatabase::getDatabase(databaseFolder, agentFolder, QStringLiteral("Desk"),
                                                 QStringLiteral("desksessions"));
        if (!file->database->open() || !file->database->exec(QString::fromLatin1(kTable))) {
            qWarning().noquote() << "DeskSessionStore: the sessions' file cannot be opened:"
                                 << file->database->lastError();
        } else {
            QSqlQuery rows(file->database->getHandle());
            if (!rows.exec(QStringLiteral("SELECT ConversationId, State, AgentName FROM DeskSession"))) {
                qWarning().noquote() << "DeskSessionStore: the kept sessions cannot be read:"
                                     << rows.lastError().text();
            }
            while (rows.next()) {
                const int state = rows.value(1).toInt();
                if (!knownState(state))
                    continue;
                sessions.insert(rows.value(0).toString(),
                                DeskSession{static_cast<DeskSession::State>(state), rows.value(2).toString()});
            }
        }
        qDebug() << "DeskSessionStore: sessions kept:" << sessions.size();
        QMetaObject::invokeMethod(
            self,
            [self, generation, sessions, loaded] {
                // Compared on delivery and not on the worker: an open() or close() made while this
                // call was queued has already moved the number on, and the older load is dropped.
                if (self && self->m_generation == generation)
                    loaded(sessions);
            },
            Qt::QueuedConnection);
    });
}

void DeskSessionStore::save(const QString &conversationId, const DeskSession &session)
{
    const std::shared_ptr<File> file = m_file;
    if (!file)
        return;
    // Taken before queueing, so ChangedAt tells when the save was asked for, not when the worker
    // got to it.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_worker.start([file, conversationId, session, now] {
        if (!file->database || !file->database->isOpen())
            return;
        // REPLACE overwrites the row of the same ConversationId. For a null agentName SQLite
        // stores the column's default '' instead of failing on NOT NULL.
        QSqlQuery upsert(file->database->getHandle());
        upsert.prepare(QStringLiteral("REPLACE INTO DeskSession (ConversationId, State, AgentName, ChangedAt) "
                                      "VALUES (?, ?, ?, ?)"));
        upsert.addBindValue(conversationId);
        upsert.addBindValue(int(session.state));
        upsert.addBindValue(session.agentName);
        upsert.addBindValue(now);
        if (!upsert.exec())
            qWarning().noquote() << "DeskSessionStore: the session of" << conversationId
                                 << "is not kept:" << upsert.lastError().text();
    });
}

void DeskSessionStore::close()
{
    ++m_generation;
    // Queued before the wait, so that the release runs behind the pending saves and on the thread
    // that opened the connection.
    if (std::shared_ptr<File> file = std::exchange(m_file, nullptr))
        m_worker.start([file] { TVDatabase::releaseDatabase(std::exchange(file->database, nullptr)); });
    m_worker.waitForDone();
}
