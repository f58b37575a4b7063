/*
 * Reads and writes the setting rows of conversations in the message database. The single read
 * opens the connection through the lock, while the writers only check that a database exists and
 * use its connection as it is. The list writer stores the rows and the synchronisation time
 * together, and that time is what getLastTimeByItemName() later looks up through
 * ContactSyncRecordDao.
 */
#include "conversationsettingdao.h"

#include "cache/cachetables.h"
#include "cache/tivoramsgdatabase.h"
#include "contactsyncrecorddao.h"
#include "daoutil.h"
#include "rowcodec.h"

#include <QDebug>

using tivoraSDK::tivoraMsgDatabase;
using tivoraSDK::daoutil::DatabaseLock;
namespace daoutil = tivoraSDK::daoutil;
namespace rowcodec = tivoraSDK::rowcodec;
using T = ConversationSettingTable;

namespace {

// The 8 placeholders must match conversationSettingColumns() and conversationSettingValues(). A
// stored row with the same key is replaced as a whole, so callers have to pass a complete setting
// and not just the changed field.
QString settingInsert()
{
    return QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
        .arg(T::TableName, rowcodec::conversationSettingColumns(), daoutil::placeholders(8));
}

} // namespace

ConversationSettingDao::ConversationSettingDao() = default;

// A failed open or query leaves the member as it was too, so compare the returned id before
// relying on the values. The reference shows the next result after another call.
const ConversationSettingEntity &ConversationSettingDao::getConversationSettingEntity(const QString &conversationId)
{
    DatabaseLock lock(tivoraMsgDatabase::instance());
    if (!lock.open())
        return m_conversationSettingEntity;
    QSqlQuery query(lock.handle());
    if (!daoutil::run(query,
                      QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                          .arg(rowcodec::conversationSettingColumns(), T::TableName, T::ColumnId),
                      {conversationId})) {
        TVSDK_DAO_REPORT("ConversationSettingDao::getConversationSettingEntity",
                         "ConversationSettingDao::getConversationSettingEntity error", query.lastError());
        return m_conversationSettingEntity;
    }
    if (query.next()) {
        ConversationSettingEntity setting;
        rowcodec::readConversationSetting(query, setting);
        m_conversationSettingEntity = setting;
    }
    return m_conversationSettingEntity;
}

// The records must be loaded before the lookup, which works on the list held by this local object.
// No lock is taken here.
QString ConversationSettingDao::getLastTimeByItemName(const QString &itemName)
{
    ContactSyncRecordDao records;
    records.getContactSyncRecordList(tivoraMsgDatabase::instance());
    return records.getLastTimeByItemName(itemName);
}

// On a closed connection the statement cannot be prepared, so the call is reported and answers
// false.
bool ConversationSettingDao::saveConversationSetting(const ConversationSettingEntity &setting)
{
    DatabaseLock lock(tivoraMsgDatabase::instance());
    if (!lock.database())
        return false;
    qDebug() << "ConversationSettingDao::saveConversationSetting _db->isOpen() :" << lock.database()->isOpen();
    QSqlQuery query(lock.handle());
    if (!daoutil::run(query, settingInsert(), rowcodec::conversationSettingValues(setting))) {
        TVSDK_DAO_REPORT_SHORT("ConversationSettingDao::saveConversationSetting",
                               "ConversationSettingDao::saveConversationSetting error:", query.lastError());
        return false;
    }
    return true;
}

bool ConversationSettingDao::saveConversationSettingList(const QList<ConversationSettingEntity> &settings,
                                                         const ContactSyncRecordEntity &syncRecord)
{
    DatabaseLock lock(tivoraMsgDatabase::instance());
    if (!lock.database())
        return false;
    qDebug() << "ConversationSettingDao::saveConversationSettingList _db->isOpen(): " << lock.database()->isOpen();
    // The stamp goes into the same transaction as the rows. A time stored without its rows would
    // make the next synchronisation start too late and miss them.
    const bool committed = TVSDK_DAO_WRITE_LIST(
        lock.handle(), "ConversationSettingDao::saveConversationSettingList", &daoutil::reportShortError,
        "ConversationSettingDao::saveConversationSettingList error:", settingInsert(), settings,
        rowcodec::conversationSettingValues,
        daoutil::syncStamp("ConversationSettingDao::saveConversationSettingList error2:", syncRecord));
    // False therefore has two meanings: the write failed, or it succeeded with no rows and only
    // the time was stored.
    return committed && !settings.isEmpty();
}
