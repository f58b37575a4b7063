/*
 * Reads and writes conversation rows and the message rows that have to change with them. The SQL
 * text is assembled from the table and column names plus the column lists in rowcodec, and the
 * values are bound in the same order as those lists. A DatabaseLock is taken before the connection
 * is touched; multi-statement writers then open a Transaction and commit as their last step. An
 * early return in between lets the Transaction's destructor undo the work. Received messages take
 * a separate path, in which storeReceived() handles one message inside a savepoint and
 * saveReceivedChatMsgs() decides how much of the page is kept.
 */
#include "conversationdao.h"

#include "cache/cachetables.h"
#include "cache/tivoramsgdatabase.h"
#include "daoutil.h"
#include "log/logtext.h"
#include "rowcodec.h"

#include <QDebug>
#include <QThread>

using tivoraSDK::tivoraMsgDatabase;
using tivoraSDK::daoutil::DatabaseLock;
using tivoraSDK::daoutil::Transaction;
namespace daoutil = tivoraSDK::daoutil;
namespace rowcodec = tivoraSDK::rowcodec;

namespace {

// The 11 placeholders must match both conversationColumns() and conversationValues(); a column
// added to one needs the other and this number changed too. OR REPLACE deletes a stored row with
// the same key before it inserts the new one.
QString conversationInsert()
{
    return QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
        .arg(ConversationTable::TableName, rowcodec::conversationColumns(), daoutil::placeholders(11));
}

// The whole row, written over a stored one in place: the same row as conversationInsert() leaves, without
// deleting and inserting its index entries again.
QString conversationUpsert()
{
    // mid(1) drops the first column, which therefore has to be the id, the conflict target. For
    // columns "a,b,c" the list becomes "b = excluded.b" and "c = excluded.c", where excluded is
    // SQLite's name for the row that could not be inserted.
    QStringList updates;
    for (const QString &column : rowcodec::conversationColumns().split(QLatin1Char(',')).mid(1))
        updates << QStringLiteral("%1 = excluded.%1").arg(column);
    // The conflict word has to go: with a plain INSERT a clash on the id runs the DO UPDATE part,
    // while a clash on another unique constraint makes the statement fail instead of deleting the
    // other row.
    return conversationInsert().replace(QLatin1String("INSERT OR REPLACE"), QLatin1String("INSERT")) +
           QStringLiteral(" ON CONFLICT(%1) DO UPDATE SET %2")
               .arg(ConversationTable::ColumnId, updates.join(QLatin1String(", ")));
}

// "REPLACE" for a message that must win, "IGNORE" for one that must not overwrite what is stored.
QString chatMsgInsert(const char *conflict)
{
    // The conflict word is spliced in as SQL text because a keyword cannot be bound, so pass
    // literals only. The 17 placeholders must stay equal to the number of columns in
    // chatMsgColumns() and of values in chatMsgValues().
    return QStringLiteral("INSERT OR %1 INTO %2 (%3) VALUES (%4)")
        .arg(QLatin1String(conflict), ChatMsgTable::TableName, rowcodec::chatMsgColumns(), daoutil::placeholders(17));
}

} // namespace

ConversationDao::ConversationDao() = default;

// The result is a reference to a member that each call empties and refills, so a caller that needs
// the rows beyond its next call has to copy them. A missing database, a failed open and a failed
// query all give an empty list, the same as a table without rows.
const QList<ConversationView> &ConversationDao::getConversationList()
{
    using C = ConversationTable;
    using S = ConversationSettingTable;
    qDebug() << "QList<ConversationView> &ConversationDao::getConversationList()";
    // Emptied before the first check, so that an early return hands out no rows of a previous
    // call.
    m_conversationList.clear();
    DatabaseLock lock(tivoraMsgDatabase::instance());
    if (!lock.database()) {
        qDebug() << "QList<ConversationView> &ConversationDao is null";
        return m_conversationList;
    }
    // The text is built in two halves because one multi-argument arg() call takes at most nine
    // strings; numbering starts again at %1 in the second half. The id and user id carry the t1
    // prefix since a bare name found in both joined tables would be ambiguous. %9 is the id
    // column, used on both sides of the join, and LEFT JOIN keeps conversations that have no
    // setting row.
    const QString sql =
        QStringLiteral("SELECT t1.%1,t1.%2,%3,%4,%5,%6,%7,%8,%9,")
            .arg(C::ColumnId, C::ColumnUserId, C::ColumnUserName, C::ColumnUserPhoto, C::ColumnLocalMsgId,
                 C::ColumnLastMessage, C::ColumnLastMessageTime, C::ColumnLastMessageState, C::ColumnUnreadCount) +
        QStringLiteral("%1,%2,%3,%4,%5,%6 FROM %7 t1 LEFT JOIN %8 t2 ON t1.%9 = t2.%9  ")
            .arg(C::ColumnChatMode, C::ColumnChatType, S::ColumnTopTime, S::ColumnDoNotDisturb, S::ColumnEndChat,
                 S::ColumnDelFlag, C::TableName, S::TableName, C::ColumnId);
    qDebug() << "ConversationDao::getConversationList sqlConversation:" << sql;
    if (!lock.open())
        return m_conversationList;
    QSqlQuery query(lock.handle());
    // The rows are read once from first to last, so Qt need not cache them for moving backwards.
    query.setForwardOnly(true);
    if (!daoutil::run(query, sql)) {
        TVSDK_DAO_REPORT("ConversationDao::getConversationList", "ConversationDao::getConversationList error",
                         query.lastError());
        return m_conversationList;
    }
    while (query.next()) {
        ConversationView view;
        // A reference to the base part of the view, not a copy: what readConversation() fills in
        // lands in the view itself.
        ConversationEntity &conversation = view;
        rowcodec::readConversation(query, conversation);
        // The codec only saw the conversation base. These two setters also fill the ids of the
        // setting base and of the view, which would otherwise stay empty and 0.
        view.setId(query.value(C::ColumnId).toString());
        view.setUserId(query.value(C::ColumnUserId).toInt());
        view.setTopTime(rowcodec::readTopTime(query));
        // Without a setting row the joined columns are NULL, and toInt() turns NULL into 0.
        view.setDoNotDisturb(query.value(S::ColumnDoNotDisturb).toInt());
        view.setEndChat(query.value(S::ColumnEndChat).toInt());
        view.setDelFlag(query.value(S::ColumnDelFlag).toInt());
        m_conversationList.append(view);
    }
    return m_conversationList;
}

// A failed open or query also returns the member unchanged, exactly like a missing row. The caller
// can tell a hit from an older result only by comparing the returned id with the one it asked for.
const ConversationEntity &ConversationDao::getConversationEntity(const QString &conversationId)
{
    qDebug() << "ConversationDao::getConversationEntity conversationId:" << conversationId;
    DatabaseLock lock(tivoraMsgDatabase::instance());
    if (!lock.open())
        return m_conversationEntity;
    QSqlQuery query(lock.handle());
    if (!daoutil::run(
            query,
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                .arg(rowcodec::conversationColumns(), ConversationTable::TableName, ConversationTable::ColumnId),
            {conversationId})) {
        TVSDK_DAO_REPORT("ConversationDao::getConversationEntity", "ConversationDao::getConversationEntity error",
                         query.lastError());
        return m_conversationEntity;
    }
    if (query.next()) {
        // Filled as a fresh object and then assigned whole, so no field of the previously fetched
        // conversation can survive in the member.
        ConversationEntity conversation;
        rowcodec::readConversation(query, conversation);
        m_conversationEntity = conversation;
    }
    return m_conversationEntity;
}

// Both statements use REPLACE, so the rows given here win over stored ones with the same key. If
// the message is refused, the conversation row written before it is undone too, and the list never
// shows a last message that was not stored.
bool ConversationDao::saveChatMsg(const ConversationEntity &conversation, const ChatMsgEntity &chatMsg)
{
    qDebug() << "ConversationDao::saveChatMsg currentThreadId:" << QThread::currentThreadId();
    DatabaseLock lock(tivoraMsgDatabase::instance());
    if (!lock.open())
        return false;
    // Declared after the lock and therefore destroyed before it: the rollback on an early return
    // still runs while the database is held. The query below is destroyed earlier still, so its
    // statement is gone by the time of the rollback.
    Transaction transaction(lock.handle(), "ConversationDao::saveChatMsg");
    if (!transaction.isActive())
        return false;
    QSqlQuery query(lock.handle());
    if (!daoutil::run(query, conversationInsert(), rowcodec::conversationValues(conversation))) {
        qDebug() << "ConversationDao::saveChatMsg error1 conversation.id():" << conversation.id()
                 << "userId():" << conversation.userId() << "userName():" << conversation.userName()
                 << "localMsgId():" << conversation.localMsgId()
                 << "lastMessage():" << LogText::ofText(conversation.lastMessage())
                 << "lastMessageTime():" << conversation.lastMessageTime()
                 << "lastMessageState():" << conversation.lastMessageState()
                 << "unreadCount():" << conversation.unreadCount() << "chatMode():" << conversation.chatMode()
                 << "chatType():" << conversation.chatType();
        TVSDK_DAO_REPORT("ConversationDao::saveChatMsg", "ConversationDao::saveChatMsg error 1", query.lastError());
        return false;
    }
    if (!daoutil::run(query, chatMsgInsert("REPLACE"), rowcodec::chatMsgValues(chatMsg))) {
        TVSDK_DAO_REPORT("ConversationDao::saveChatMsg", "ConversationDao::saveChatMsg error 2", query.lastError());
        return false;
    }
    return transaction.commit();
}

namespace {

// The statements of one received message (see saveReceivedChatMsgs), inside a transaction on the message
// database whose lock the caller holds. False, reported, when one of them failed.
bool storeReceived(DatabaseLock &lock, ConversationEntity &conversation, ChatMsgEntity &chatMsg, QString &earlierId,
                   QString &earlierContent)
{
    using T = ChatMsgTable;
    // Emptied first, because the same list element may be passed in again and must not keep the
    // result of an earlier attempt.
    earlierId.clear();
    earlierContent.clear();
    // The message first, kept out when its server id is stored already; only then is the earlier row read and
    // replaced under its local id. Both statements of every message are compiled once.
    static const QString messageSql = chatMsgInsert("IGNORE");
    // This statement updates in place, whereas saveChatMsg() deletes and inserts the conversation
    // row again.
    static const QString conversationSql = conversationUpsert();
    QSqlQuery *query = nullptr;
    if (!daoutil::runKept(lock.database(), messageSql, rowcodec::chatMsgValues(chatMsg), query)) {
        TVSDK_DAO_REPORT("ConversationDao::saveChatMsg", "ConversationDao::saveChatMsg error 2", query->lastError());
        return false;
    }
    // Zero affected rows means that IGNORE skipped the insert. Say the new message has local id L2
    // and server id 77, and row L1 already holds 77: the SELECT finds L1, message and conversation
    // take over L1, and the REPLACE below overwrites that row. If no row has the server id, the
    // clash was elsewhere, for instance on the local id, and the REPLACE runs with the ids
    // unchanged. A skipped message without a server id is left as stored, and only its
    // conversation is written.
    if (query->numRowsAffected() == 0 && !chatMsg.msgId().isEmpty()) {
        QSqlQuery earlier(lock.handle());
        if (!daoutil::run(earlier,
                          QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ?")
                              .arg(T::ColumnId, T::ColumnMsgContent, T::TableName, T::ColumnMsgId),
                          {chatMsg.msgId()})) {
            TVSDK_DAO_REPORT("ChatMsgDao::getChatMsg", "ChatMsgDao::getChatMsg error 1", earlier.lastError());
            return false;
        }
        if (earlier.next()) {
            earlierId = earlier.value(0).toString();
            earlierContent = earlier.value(1).toString();
            // Both objects belong to the caller's list, so the caller sees the adopted local id
            // afterwards. Without this step the conversation would point to a local id that no
            // stored row has.
            chatMsg.setId(earlierId);
            conversation.setLocalMsgId(earlierId);
        }
        // Ends the SELECT before the same query object is prepared for the write.
        earlier.finish();
        if (!daoutil::run(earlier, chatMsgInsert("REPLACE"), rowcodec::chatMsgValues(chatMsg))) {
            TVSDK_DAO_REPORT("ConversationDao::saveChatMsg", "ConversationDao::saveChatMsg error 2",
                             earlier.lastError());
            return false;
        }
    }
    // Written last because localMsgId may have been changed above; binding the conversation any
    // earlier would store the id of the message that was not kept.
    if (!daoutil::runKept(lock.database(), conversationSql, rowcodec::conversationValues(conversation), query)) {
        TVSDK_DAO_REPORT("ConversationDao::saveChatMsg", "ConversationDao::saveChatMsg error 1", query->lastError());
        return false;
    }
    return true;
}

// Runs one statement of a received page's savepoints; false, reported, when it failed.
bool runSavepoint(DatabaseLock &lock, const QString &sql)
{
    // May still be null when no statement could be obtained; the error is then taken from the
    // connection instead.
    QSqlQuery *query = nullptr;
    if (daoutil::runKept(lock.database(), sql, {}, query))
        return true;
    TVSDK_DAO_REPORT("ConversationDao::saveReceivedChatMsgs", "ConversationDao::saveReceivedChatMsgs savepoint error",
                     query ? query->lastError() : lock.handle().lastError());
    return false;
}

} // namespace

// The caller can continue at first plus the returned count. With six messages, first = 2 and a
// refusal at index 4, messages 2 and 3 are committed and the answer is 2, so index 4 comes next.
// An index outside the list answers 0 without taking the lock. The elements are modified while
// they are stored, and those changes stay in the list even when the transaction is rolled back.
int ConversationDao::saveReceivedChatMsgs(QList<ReceivedChatMsg> &messages, int first)
{
    if (first < 0 || first >= messages.size())
        return 0;
    DatabaseLock lock(tivoraMsgDatabase::instance());
    if (!lock.open())
        return 0;
    Transaction transaction(lock.handle(), "ConversationDao::saveReceivedChatMsgs");
    if (!transaction.isActive())
        return 0;
    static const QString begin = QStringLiteral("SAVEPOINT received");
    static const QString release = QStringLiteral("RELEASE received");
    // ROLLBACK TO undoes the statements but leaves the savepoint itself open, so a RELEASE has to
    // follow it. As each round ends with a RELEASE, the one name can be used again for the next
    // message without nesting.
    static const QString undo = QStringLiteral("ROLLBACK TO received");
    int stored = 0;
    for (int i = first; i < messages.size(); ++i) {
        ReceivedChatMsg &message = messages[i];
        qDebug() << "ConversationDao::saveChatMsg currentThreadId:" << QThread::currentThreadId();
        // When a savepoint statement itself fails, the state of the transaction is no longer
        // known. Returning without a commit drops the whole page, including messages already
        // counted in stored.
        if (!runSavepoint(lock, begin))
            return 0;
        if (storeReceived(lock, message.conversation, message.chatMsg, message.earlierId, message.earlierContent)) {
            if (!runSavepoint(lock, release))
                return 0;
            ++stored;
            continue;
        }
        // The refused message undoes only its own statements; those after it are left for the next pull.
        if (!runSavepoint(lock, undo) || !runSavepoint(lock, release))
            return 0;
        break;
    }
    // Nothing was kept, so the transaction is left to its destructor, which rolls it back.
    if (stored == 0)
        return 0;
    // A refused commit has been rolled back as a whole, so the count of stored messages no longer
    // holds and 0 is returned.
    return transaction.commit() ? stored : 0;
}

// Everything or nothing: unlike saveReceivedChatMsgs(), one failing statement discards all rows of
// both loops. A message skipped by IGNORE is not a failure, so true does not mean that each
// message was inserted. Conversation rows, by contrast, replace stored ones. Two empty containers
// commit an empty transaction.
bool ConversationDao::saveChatMsgList(const QMap<QString, ConversationEntity> &conversations,
                                      const QList<ChatMsgEntity> &chatMsgs)
{
    DatabaseLock lock(tivoraMsgDatabase::instance());
    if (!lock.open())
        return false;
    Transaction transaction(lock.handle(), "ConversationDao::saveChatMsgList");
    if (!transaction.isActive())
        return false;
    QSqlQuery query(lock.handle());
    const QString conversationSql = conversationInsert();
    for (const ConversationEntity &conversation : conversations) {
        if (!daoutil::run(query, conversationSql, rowcodec::conversationValues(conversation))) {
            TVSDK_DAO_REPORT("ConversationDao::saveChatMsgList", "ConversationDao::saveSingleChatMsgList error 1",
                             query.lastError());
            return false;
        }
    }
    const QString chatMsgSql = chatMsgInsert("IGNORE");
    for (const ChatMsgEntity &chatMsg : chatMsgs) {
        if (!daoutil::run(query, chatMsgSql, rowcodec::chatMsgValues(chatMsg))) {
            TVSDK_DAO_REPORT("ConversationDao::saveChatMsgList", "ConversationDao::saveSingleChatMsgList error 2",
                             query.lastError());
            return false;
        }
    }
    return transaction.commit();
}

// The values follow the order of the question marks: server id, time, state, then the local id
// that selects the row. An empty server id is written as NULL, because SQLite lets many NULLs
// stand in a unique column while equal texts would collide.
bool ConversationDao::updateMsgId(const QString &localId, const QString &msgId, qint64 msgTime)
{
    using T = ChatMsgTable;
    return TVSDK_DAO_WRITE(tivoraMsgDatabase::instance(), "ConversationDao::updateMsgId",
                           "ConversationDao::updateMsgId error",
                           QStringLiteral(" UPDATE %1 SET %2 = ? , %3 = ?, %4 = ? WHERE %5 = ? ")
                               .arg(T::TableName, T::ColumnMsgId, T::ColumnMsgTime, T::ColumnMsgState, T::ColumnId),
                           QVariantList({daoutil::textOrNull(msgId), msgTime, 1, localId}));
}

// Selects by local id; updateSingleMsgState() is the counterpart that selects by server id.
// Passing one kind of id to the other method would simply match no row.
bool ConversationDao::updateLocalMsgState(const QString &localId, int msgState)
{
    using T = ChatMsgTable;
    return TVSDK_DAO_WRITE(
        tivoraMsgDatabase::instance(), "ConversationDao::updateLocalMsgState",
        "ConversationDao::updateLocalMsgState error",
        QStringLiteral(" UPDATE %1 SET %2 = ? WHERE %3 = ? ").arg(T::TableName, T::ColumnMsgState, T::ColumnId),
        QVariantList({msgState, localId}));
}

// The unread count becomes 0 whatever flags are passed. With isReaded 1 and oldIsReaded 0,
// messages flagged 0 change to 1 and messages with another value are left alone. Both updates
// share a transaction, so the count cannot be reset while the flags stay behind.
bool ConversationDao::updateMsgReadState(const QString &conversationId, int isReaded, int oldIsReaded)
{
    DatabaseLock lock(tivoraMsgDatabase::instance());
    if (!lock.database()) {
        qDebug() << "ConversationDao::updateMsgState _db is null";
        return false;
    }
    if (!lock.open())
        return false;
    Transaction transaction(lock.handle(), "ConversationDao::updateMsgReadState");
    if (!transaction.isActive())
        return false;
    QSqlQuery query(lock.handle());
    if (!daoutil::run(
            query,
            QStringLiteral(" UPDATE %1 SET %2 = ? WHERE %3 = ? ")
                .arg(ConversationTable::TableName, ConversationTable::ColumnUnreadCount, ConversationTable::ColumnId),
            {0, conversationId})) {
        TVSDK_DAO_REPORT("ConversationDao::updateMsgReadState", "ConversationDao::updateMsgState error1",
                         query.lastError());
        qDebug() << "ConversationDao::updateMsgState sql:" << query.lastQuery();
        return false;
    }
    // %2 stands for the read flag twice, as the column to set and as the filter, so the bound
    // values are the new flag, the conversation id and the old flag, in that order.
    if (!daoutil::run(
            query,
            QStringLiteral(" UPDATE %1 SET %2 = ? WHERE %3 = ? AND %2 = ? ")
                .arg(ChatMsgTable::TableName, ChatMsgTable::ColumnIsReaded, ChatMsgTable::ColumnConversationId),
            {isReaded, conversationId, oldIsReaded})) {
        TVSDK_DAO_REPORT("ConversationDao::updateMsgReadState", "ConversationDao::updateMsgState error2",
                         query.lastError());
        return false;
    }
    return transaction.commit();
}

// Matches the server id column, so a message whose server id is still NULL is not reached.
bool ConversationDao::updateSingleMsgState(const QString &msgId, int msgState)
{
    using T = ChatMsgTable;
    return TVSDK_DAO_WRITE(
        tivoraMsgDatabase::instance(), "ConversationDao::updateSingleMsgState",
        "ConversationDao::updateSingleMsgState error",
        QStringLiteral(" UPDATE %1 SET %2 = ? WHERE %3 = ? ").arg(T::TableName, T::ColumnMsgState, T::ColumnMsgId),
        QVariantList({msgState, msgId}));
}

// Deleting no rows is a success in SQL, so an unknown conversation id also answers true. The two
// deletes share a transaction, since messages without their conversation row would no longer
// appear through the conversation list.
bool ConversationDao::deleteAllMsg(const QString &conversationId)
{
    DatabaseLock lock(tivoraMsgDatabase::instance());
    if (!lock.open())
        return false;
    Transaction transaction(lock.handle(), "ConversationDao::deleteAllMsg");
    if (!transaction.isActive())
        return false;
    QSqlQuery query(lock.handle());
    if (!daoutil::run(query,
                      QStringLiteral("DELETE FROM %1 WHERE %2 = ? ")
                          .arg(ConversationTable::TableName, ConversationTable::ColumnId),
                      {conversationId})) {
        TVSDK_DAO_REPORT("ConversationDao::deleteAllMsg", "ConversationDao::deleteAllMsg error 1", query.lastError());
        qDebug() << "ConversationDao::deleteAllMsg sql:" << query.lastQuery();
        return false;
    }
    // Messages are matched by their conversation id column, not by their own id as in the
    // statement above.
    if (!daoutil::run(query,
                      QStringLiteral("DELETE FROM %1 WHERE %2 = ? ")
                          .arg(ChatMsgTable::TableName, ChatMsgTable::ColumnConversationId),
                      {conversationId})) {
        TVSDK_DAO_REPORT("ConversationDao::deleteAllMsg", "ConversationDao::deleteAllMsg error2", query.lastError());
        return false;
    }
    return transaction.commit();
}
