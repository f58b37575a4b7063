/*
 * Reads and writes the ChatMsg rows of the message database. A write runs either as a single
 * statement or, where two statements belong together, inside one Transaction under a DatabaseLock.
 * Row and list reads take the lock themselves, copy rows through rowcodec into the object's own
 * entity or list and return references to those members, so the next read on the same object can
 * change what an earlier reference shows. The list reads share readList, which only appends, so
 * each public method empties the list before calling it. A failed statement is reported, and the
 * caller gets false, zero, an empty container or the member as it stands.
 */
#include "chatmsgdao.h"

#include "cache/cachetables.h"
#include "cache/tivoramsgdatabase.h"
#include "daoutil.h"
#include "rowcodec.h"

#include <QDateTime>
#include <QDebug>
#include <QtMath>

using tivoraSDK::tivoraMsgDatabase;
using tivoraSDK::daoutil::DatabaseLock;
using tivoraSDK::daoutil::Transaction;
using T = ChatMsgTable;

namespace {

// Values are bound by position, so the 17 placeholders must agree with the names in
// chatMsgColumns() and with the number and order of the values from chatMsgValues(); a new column
// has to be added to all three. OR REPLACE removes a row that collides on a unique key and inserts
// the new one whole, so callers must pass a complete entity: fields left at their defaults
// overwrite what was stored.
QString insertStatement()
{
    return QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
        .arg(T::TableName, tivoraSDK::rowcodec::chatMsgColumns(), tivoraSDK::daoutil::placeholders(17));
}

// The text ends in a space so that a WHERE clause can be appended directly. The columns are named
// from the same list the insert uses, which keeps reading and writing in one order.
QString selectAll()
{
    return QStringLiteral("SELECT %1 FROM %2 ").arg(tivoraSDK::rowcodec::chatMsgColumns(), T::TableName);
}

} // namespace

ChatMsgDao::ChatMsgDao() = default;

ChatMsgDao::~ChatMsgDao()
{
    qDebug() << "~ChatMsgDao";
}

bool ChatMsgDao::saveChatMsg(const ChatMsgEntity &chatMsg)
{
    qDebug() << "ChatMsgDao::saveChatMsg chatMsg.id:" << chatMsg.id();
    return TVSDK_DAO_WRITE(tivoraMsgDatabase::instance(), "ChatMsgDao::saveChatMsg", "ChatMsgDao::saveChatMsg error",
                           insertStatement(), tivoraSDK::rowcodec::chatMsgValues(chatMsg));
}

// A DELETE that matches no row is not an SQL error, so an unknown localId is not reported as a
// failure.
bool ChatMsgDao::deleteChatMsg(const QString &localId)
{
    qDebug() << "ChatMsgDao::deleteChatMsg localId:" << localId;
    return TVSDK_DAO_WRITE(
        tivoraMsgDatabase::instance(), "ChatMsgDao::deleteChatMsg", "ChatMsgDao::deleteChatMsg error",
        QStringLiteral("DELETE FROM %1 WHERE %2 = ? ").arg(T::TableName, T::ColumnId), QVariantList{localId});
}

// The notice is stored even when no message with msgId exists here, because the delete then simply
// matches nothing.
bool ChatMsgDao::retractChatMsg(const QString &msgId, const ChatMsgEntity &chatMsg)
{
    qDebug() << "ChatMsgDao::retractChatMsg msgId:" << msgId;
    return deleteAndSave("ChatMsgDao::retractChatMsg", T::ColumnMsgId, msgId, chatMsg);
}

// chatMsg comes under a new local id, so INSERT OR REPLACE alone need not touch the row of
// localId, and both copies could stay in the conversation. Deleting the old row first prevents
// that.
bool ChatMsgDao::replaceChatMsg(const QString &localId, const ChatMsgEntity &chatMsg)
{
    qDebug() << "ChatMsgDao::replaceChatMsg localId:" << localId << "new localId:" << chatMsg.id();
    return deleteAndSave("ChatMsgDao::replaceChatMsg", T::ColumnId, localId, chatMsg);
}

// The delete must come before the insert: chatMsg may carry the very key being deleted, and the
// other order would remove the row just written. The column name goes into the SQL text itself, so
// it must be one of the table's column constants; the key is bound as a value.
bool ChatMsgDao::deleteAndSave(const char *function, const QString &column, const QString &key,
                               const ChatMsgEntity &chatMsg)
{
    DatabaseLock lock(tivoraMsgDatabase::instance());
    if (!lock.open())
        return false;
    Transaction transaction(lock.handle(), function);
    if (!transaction.isActive())
        return false;
    // Declared after the lock and the transaction, so it is destroyed before them, and the
    // transaction object in turn goes while the lock is still held. Keep this order of
    // declarations.
    QSqlQuery query(lock.handle());
    const QString name = QString::fromLatin1(function);
    if (!tivoraSDK::daoutil::run(query, QStringLiteral("DELETE FROM %1 WHERE %2 = ? ").arg(T::TableName, column),
                                 {key})) {
        // The text "error 1" marks the delete and plain "error" the insert, so the log tells which
        // step failed.
        tivoraSDK::daoutil::reportError(__FILE__, __LINE__, function, name + QStringLiteral(" error 1"),
                                        query.lastError());
        return false;
    }
    if (!tivoraSDK::daoutil::run(query, insertStatement(), tivoraSDK::rowcodec::chatMsgValues(chatMsg))) {
        tivoraSDK::daoutil::reportError(__FILE__, __LINE__, function, name + QStringLiteral(" error"),
                                        query.lastError());
        // The delete has already run here; returning without commit() keeps this method from
        // making it permanent without the new row.
        return false;
    }
    return transaction.commit();
}

// The update runs first on purpose: should chatMsg carry localId itself, the insert replaces that
// row and the state inside chatMsg wins over msgState. An unknown localId changes no row, and the
// notice is still stored.
bool ChatMsgDao::toMsgStateChatMsg(const QString &localId, int msgState, const ChatMsgEntity &chatMsg)
{
    qDebug() << "ChatMsgDao::toMsgStateChatMsg localId:" << localId;
    DatabaseLock lock(tivoraMsgDatabase::instance());
    if (!lock.open())
        return false;
    Transaction transaction(lock.handle(), "ChatMsgDao::toMsgStateChatMsg");
    if (!transaction.isActive())
        return false;
    QSqlQuery query(lock.handle());
    if (!tivoraSDK::daoutil::run(
            query,
            QStringLiteral(" UPDATE %1 SET %2 = ? WHERE %3 = ? ").arg(T::TableName, T::ColumnMsgState, T::ColumnId),
            {msgState, localId})) {
        TVSDK_DAO_REPORT_SHORT("ChatMsgDao::toMsgStateChatMsg",
                               "ChatMsgDao::toMsgStateChatMsg error1:", query.lastError());
        return false;
    }
    if (!tivoraSDK::daoutil::run(query, insertStatement(), tivoraSDK::rowcodec::chatMsgValues(chatMsg))) {
        TVSDK_DAO_REPORT("ChatMsgDao::toMsgStateChatMsg", "ChatMsgDao::toMsgStateChatMsg error", query.lastError());
        return false;
    }
    return transaction.commit();
}

bool ChatMsgDao::updateMsgSenderName(const int &userId, const QString &senderName)
{
    const QString sql =
        QStringLiteral(" UPDATE %1 SET %2 = ? WHERE %3 = ? ").arg(T::TableName, T::ColumnSenderName, T::ColumnFrom);
    qDebug() << "ChatMsgDao::updateMsgSenderName" << userId << senderName;
    qDebug() << "ChatMsgDao::updateMsgSenderName sql:" << sql;
    // The round brackets around the braced list keep its commas inside one macro argument; the
    // preprocessor would split a bare QVariantList{a, b} in two.
    return TVSDK_DAO_WRITE(tivoraMsgDatabase::instance(), "ChatMsgDao::updateMsgSenderName",
                           "ChatMsgDao::updateMsgSenderName error", sql,
                           QVariantList({tivoraSDK::daoutil::text(senderName), userId}));
}

// Both conditions must hold, so the user's messages in other groups keep the name they were stored
// with.
bool ChatMsgDao::updateGroupMsgSenderName(const int &userId, const QString &senderName, const int &groupId)
{
    const QString sql = QStringLiteral(" UPDATE %1 SET %2 = ? WHERE %3 = ? AND %4 = ? ")
                            .arg(T::TableName, T::ColumnSenderName, T::ColumnFrom, T::ColumnGroupId);
    qDebug() << "ChatMsgDao::updateMsgSenderName" << userId << senderName;
    qDebug() << "ChatMsgDao::updateMsgSenderName sql:" << sql;
    return TVSDK_DAO_WRITE(tivoraMsgDatabase::instance(), "ChatMsgDao::updateGroupMsgSenderName",
                           "ChatMsgDao::updateMsgSenderName error", sql,
                           QVariantList({tivoraSDK::daoutil::text(senderName), userId, groupId}));
}

bool ChatMsgDao::updateLocalFilePath(const QString &localId, const QString &localFilePath)
{
    qDebug() << "ChatMsgDao::updateLocalFilePath localId:" << localId;
    return TVSDK_DAO_WRITE(
        tivoraMsgDatabase::instance(), "ChatMsgDao::updateLocalFilePath", "ChatMsgDao::updateLocalFilePath error",
        QStringLiteral(" UPDATE %1 SET %2 = ? WHERE %3 = ? ").arg(T::TableName, T::ColumnLocalFilePath, T::ColumnId),
        QVariantList({localFilePath, localId}));
}

bool ChatMsgDao::updateMsgStateToFail()
{
    qDebug() << "ChatMsgDao::updateMsgStateToFail";
    // The state column is passed twice, once as the column to set and once as the column to test.
    // The bound values follow the placeholders: -1 is the new state, 1 and 2 are the states looked
    // for, and rows in any other state stay untouched. No conversation is singled out, so a
    // message still being sent when this runs is marked failed too.
    return TVSDK_DAO_WRITE(tivoraMsgDatabase::instance(), "ChatMsgDao::updateMsgStateToFail",
                           "ChatMsgDao::updateMsgStateToFail error",
                           QStringLiteral(" UPDATE %1 SET %2 = ? WHERE %3 in(?,?) ")
                               .arg(T::TableName, T::ColumnMsgState, T::ColumnMsgState),
                           QVariantList({-1, 1, 2}));
}

// An empty msgId finds nothing: messages without a server id hold NULL in that column, and no
// comparison with = matches NULL.
const ChatMsgEntity &ChatMsgDao::getChatMsg(const QString &msgId)
{
    qDebug() << "ChatMsgDao::getChatMsg msgId:" << msgId;
    DatabaseLock lock(tivoraMsgDatabase::instance());
    if (!lock.open())
        return m_chatMsgEntity;
    QSqlQuery query(lock.handle());
    if (!tivoraSDK::daoutil::run(query, selectAll() + QStringLiteral("WHERE %1 = ? ").arg(T::ColumnMsgId), {msgId})) {
        TVSDK_DAO_REPORT("ChatMsgDao::getChatMsg", "ChatMsgDao::getChatMsg error 1", query.lastError());
        return m_chatMsgEntity;
    }
    while (query.next())
        tivoraSDK::rowcodec::readChatMsg(query, m_chatMsgEntity);
    return m_chatMsgEntity;
}

bool ChatMsgDao::isStored(const QString &msgId)
{
    qDebug() << "ChatMsgDao::getChatMsg msgId:" << msgId;
    DatabaseLock lock(tivoraMsgDatabase::instance());
    if (!lock.open())
        return false;
    // Asked for every packet the server pushes: compiled once.
    static const QString sql =
        QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(T::TableName, T::ColumnMsgId);
    // runKept points this at a statement that outlives the call, so it is not deleted here. The
    // error branch reads lastError() through it, so it has to be set on failure as well.
    QSqlQuery *query = nullptr;
    if (!tivoraSDK::daoutil::runKept(lock.database(), sql, {msgId}, query)) {
        TVSDK_DAO_REPORT("ChatMsgDao::getChatMsg", "ChatMsgDao::getChatMsg error 1", query->lastError());
        return false;
    }
    const bool stored = query->next();
    // Ends the read so that the kept statement holds no open cursor until its next use. The answer
    // has to be taken from next() before this.
    query->finish();
    return stored;
}

// Empty ids are dropped before the lock is taken, so a list of nothing else never reaches the
// database. An id given twice is looked up twice but appears once in the set.
QSet<QString> ChatMsgDao::storedOf(const QStringList &msgIds)
{
    QSet<QString> stored;
    QStringList ids;
    for (const QString &msgId : msgIds) {
        if (msgId.isEmpty())
            continue;
        qDebug() << "ChatMsgDao::getChatMsg msgId:" << msgId;
        ids << msgId;
    }
    if (ids.isEmpty())
        return stored;
    DatabaseLock lock(tivoraMsgDatabase::instance());
    if (!lock.open())
        return stored;
    // Asked for every commit of received messages: one statement of a fixed width, compiled once, the places a
    // shorter list leaves bound to NULL, which matches no row.
    constexpr int kWidth = 100;
    static const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %1 IN (%3)")
                                   .arg(T::ColumnMsgId, T::TableName, tivoraSDK::daoutil::placeholders(kWidth));
    // For 250 ids the loop runs with from at 0, 100 and 200; the last round binds 50 ids and 50
    // NULLs. The lock is held across all rounds.
    for (int from = 0; from < ids.size(); from += kWidth) {
        QVariantList values;
        values.reserve(kWidth);
        for (int i = from; i < from + kWidth; ++i)
            values << (i < ids.size() ? QVariant(ids.at(i)) : QVariant());
        QSqlQuery *query = nullptr;
        if (!tivoraSDK::daoutil::runKept(lock.database(), sql, values, query)) {
            // The reports cover the whole list and not just the failing round, because the empty
            // result also discards ids that earlier rounds had found.
            for (int i = 0; i < ids.size(); ++i)
                TVSDK_DAO_REPORT("ChatMsgDao::getChatMsg", "ChatMsgDao::getChatMsg error 1", query->lastError());
            return {};
        }
        while (query->next())
            stored.insert(query->value(0).toString());
        // The same kept statement is bound again in the next round, so this round's result has to
        // be closed first.
        query->finish();
    }
    return stored;
}

const ChatMsgEntity &ChatMsgDao::getChatMsgById(const QString &localId)
{
    qDebug() << "ChatMsgDao::getChatMsgById localId:" << localId;
    DatabaseLock lock(tivoraMsgDatabase::instance());
    if (!lock.open())
        return m_chatMsgEntity;
    QSqlQuery query(lock.handle());
    if (!tivoraSDK::daoutil::run(query, selectAll() + QStringLiteral("WHERE %1 = ? ").arg(T::ColumnId), {localId})) {
        TVSDK_DAO_REPORT("ChatMsgDao::getChatMsgById", "ChatMsgDao::getChatMsgById error", query.lastError());
        return m_chatMsgEntity;
    }
    if (query.next())
        tivoraSDK::rowcodec::readChatMsg(query, m_chatMsgEntity);
    return m_chatMsgEntity;
}

// The list is emptied before the id is checked, so an empty conversationId gives an empty list and
// not the previous conversation's messages. Messages with equal MsgTime come in no promised order.
QList<ChatMsgEntity> &ChatMsgDao::getChatMsgList(const QString &conversationId, int count)
{
    qDebug() << "ChatMsgDao::getChatMsgList conversationId:" << conversationId;
    m_chatMsgList.clear();
    if (conversationId.isEmpty())
        return m_chatMsgList;
    // Remembered only for the trace line of getChatHistoryMsgList; it limits no other read.
    m_lastLimit = count;
    return readList(
        "ChatMsgDao::getChatMsgList",
        QStringLiteral("WHERE %1 = ? ORDER BY %2 DESC LIMIT ?").arg(T::ColumnConversationId, T::ColumnMsgTime),
        {conversationId, count});
}

QList<ChatMsgEntity> &ChatMsgDao::getChatMsgListPagedata(const QString &conversationId, const int &page)
{
    qDebug() << "ChatMsgDao::getChatMsgListPagedata conversationId:" << conversationId;
    m_chatMsgList.clear();
    if (conversationId.isEmpty())
        return m_chatMsgList;
    // The limit starts at 0, so the pages add up: page 3 gives LIMIT 0,30, which is the first
    // three pages together and not messages 21 to 30. Widening page to qint64 before multiplying
    // keeps a large page number from overflowing int.
    readList("ChatMsgDao::getChatMsgListPagedata",
             QStringLiteral("WHERE %1 = ? ORDER BY %2 DESC LIMIT 0,?").arg(T::ColumnConversationId, T::ColumnMsgTime),
             {conversationId, qint64(page) * 10});
    qDebug() << "ChatMsgDao::getChatMsgListPagedata::m_chatMsgList::count:" << m_chatMsgList.size();
    return m_chatMsgList;
}

int ChatMsgDao::getChatMsgPageTotal(const QString &conversationId)
{
    const QString sql = QStringLiteral("SELECT COUNT(*) as %1 FROM %2 WHERE %3 = ?")
                            .arg(T::ColumnPageTotal, T::TableName, T::ColumnConversationId);
    qDebug() << "ChatMsgDao::getChatMsgListPagedata sql:" << sql;
    int count = 0;
    {
        // The inner block releases the lock as soon as the count is read; the rest needs no
        // database.
        DatabaseLock lock(tivoraMsgDatabase::instance());
        if (!lock.open())
            return 0;
        QSqlQuery query(lock.handle());
        if (!tivoraSDK::daoutil::run(query, sql, {conversationId})) {
            TVSDK_DAO_REPORT("ChatMsgDao::getChatMsgPageTotal", "ChatMsgDao::getChatMsgPageTotal error",
                             query.lastError());
            return 0;
        }
        while (query.next())
            count = query.value(T::ColumnPageTotal).toInt();
    }
    // Dividing by 10.0 keeps the fraction for qCeil to round up: 21 messages give 2.1 and so 3
    // pages, 20 give exactly 2, and none give 0.
    const int pages = qCeil(count / 10.0);
    qDebug() << "ChatMsgDao::getChatMsgPageTotal::pageTotal:" << count << pages;
    return pages;
}

QList<ChatMsgEntity> &ChatMsgDao::getChatHistoryMsgList(const QString &conversationId, int type, QDate date)
{
    qDebug() << "ChatMsgDao::getChatHistoryMsgList conversationId:" << conversationId << m_lastLimit;
    m_chatMsgList.clear();
    if (conversationId.isEmpty())
        return m_chatMsgList;

    // States -1, 1 and 2 are left out, so failed and unfinished messages do not show up in the
    // history. Each further condition starts with " and", and its values must be appended in the
    // order of the question marks, with conversationId first.
    QString where = QStringLiteral("WHERE %1 = ? and %2 in (3,4) ").arg(T::ColumnConversationId, T::ColumnMsgState);
    QVariantList values{conversationId};
    if (type == 1)
        where += QStringLiteral(" and %1 in('img','video') ").arg(T::ColumnMsgType);
    else if (type == 2)
        where += QStringLiteral(" and %1 = 'file' ").arg(T::ColumnMsgType);
    if (date.isValid()) {
        // Local midnight to local midnight; startOfDay() also copes with a day that starts after a clock change.
        where += QStringLiteral(" and %1 >= ? ").arg(T::ColumnMsgTime);
        where += QStringLiteral(" and %1 < ? ").arg(T::ColumnMsgTime);
        // The end is the start of the next day and is itself excluded, so a day of 23 or 25 hours
        // is covered exactly and a message at midnight belongs to one day only.
        values << date.startOfDay().toMSecsSinceEpoch() << date.addDays(1).startOfDay().toMSecsSinceEpoch();
    }
    where += QStringLiteral(" ORDER BY %1 ").arg(T::ColumnMsgTime);
    return readList("ChatMsgDao::getChatHistoryMsgList", where, values);
}

QList<ChatMsgEntity> &ChatMsgDao::getGroupNoticeMsgList(const QString &conversationId)
{
    qDebug() << "ChatMsgDao::getGroupNoticeMsgList conversationId:" << conversationId;
    m_chatMsgList.clear();
    if (conversationId.isEmpty())
        return m_chatMsgList;
    return readList("ChatMsgDao::getGroupNoticeMsgList",
                    QStringLiteral("WHERE %1 = ?  and %2 = 'addGroupNotice'  ORDER BY %3 DESC")
                        .arg(T::ColumnConversationId, T::ColumnMsgType, T::ColumnMsgTime),
                    {conversationId});
}

// Grouping happens after the filter, so a conversation whose messages are all read yields no row.
// A failed read also gives an empty hash, which looks the same as nothing unread.
QHash<QString, int> ChatMsgDao::getUnreadMsgCount()
{
    const QString sql = QStringLiteral("SELECT %1 , count(%2) as unreadCount FROM %3 WHERE %4 = 0  GROUP BY %1")
                            .arg(T::ColumnConversationId, T::ColumnId, T::TableName, T::ColumnIsReaded);
    qDebug() << "ChatMsgDao::getUnreadMsgCount sql:" << sql;
    QHash<QString, int> counts;
    DatabaseLock lock(tivoraMsgDatabase::instance());
    if (!lock.open())
        return counts;
    QSqlQuery query(lock.handle());
    if (!tivoraSDK::daoutil::run(query, sql)) {
        TVSDK_DAO_REPORT("ChatMsgDao::getUnreadMsgCount", "ChatMsgDao::getUnreadMsgCount error", query.lastError());
        return counts;
    }
    while (query.next())
        counts.insert(query.value(0).toString(), query.value(1).toInt());
    return counts;
}

// Takes the lock itself, so callers must not hold it. Rows are added to what m_chatMsgList holds,
// and the values must match the question marks in whereAndOrder by number and order.
QList<ChatMsgEntity> &ChatMsgDao::readList(const char *function, const QString &whereAndOrder,
                                           const QVariantList &values)
{
    const QString sql = selectAll() + whereAndOrder;
    qDebug() << function << "sql:" << sql;
    DatabaseLock lock(tivoraMsgDatabase::instance());
    if (!lock.open())
        return m_chatMsgList;
    QSqlQuery query(lock.handle());
    // Has to be set before the statement runs. Qt then need not keep rows already passed, which
    // saves memory on long conversations, and the loop moves forward only.
    query.setForwardOnly(true);
    if (!tivoraSDK::daoutil::run(query, sql, values)) {
        tivoraSDK::daoutil::reportError(__FILE__, __LINE__, function,
                                        QString::fromLatin1(function) + QStringLiteral(" error"), query.lastError());
        return m_chatMsgList;
    }
    while (query.next()) {
        // A new entity for each row, so nothing from the previous row can carry over.
        ChatMsgEntity chatMsg;
        tivoraSDK::rowcodec::readChatMsg(query, chatMsg);
        m_chatMsgList.append(chatMsg);
    }
    return m_chatMsgList;
}
