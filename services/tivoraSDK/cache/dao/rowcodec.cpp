/*
 * Translates between table rows and entities for chat messages, conversations, conversation
 * settings and group members. For each table one function lists the columns, one gives an entity's
 * values in the same order, and one fills an entity from the current row of a query. Writing
 * depends on position, so list and values must change together; reading goes by column name and
 * needs a query already placed on a row. The functions keep no state and run no statement
 * themselves.
 */
#include "rowcodec.h"

#include "cache/cachetables.h"
#include "daoutil.h"

#include <QVariant>

namespace tivoraSDK::rowcodec {

using daoutil::text;

// Seventeen columns, matched by position with chatMsgValues(). Swapping two here without swapping
// them there would store values under the wrong column, and SQLite would rarely object, as it
// accepts most types in most columns.
QString chatMsgColumns()
{
    using T = ChatMsgTable;
    return daoutil::columns({T::ColumnId, T::ColumnMsgId, T::ColumnConversationId, T::ColumnGroupId, T::ColumnFrom,
                             T::ColumnTo, T::ColumnMsgType, T::ColumnMsgTime, T::ColumnMsgContent, T::ColumnMsgBody,
                             T::ColumnIsSyncMsg, T::ColumnToUserIds, T::ColumnLocalFilePath, T::ColumnSenderName,
                             T::ColumnSenderPhoto, T::ColumnMsgState, T::ColumnIsReaded});
}

QVariantList chatMsgValues(const ChatMsgEntity &m)
{
    // The message id is the one text that goes through textOrNull() instead of text(); keep that
    // difference when editing the list. It is second here because ColumnMsgId is second in
    // chatMsgColumns().
    return {text(m.id()),
            daoutil::textOrNull(m.msgId()),
            text(m.conversationId()),
            m.groupId(),
            m.from(),
            m.to(),
            text(m.msgType()),
            m.msgTime(),
            text(m.msgContent()),
            text(m.msgBody()),
            m.isSyncMsg(),
            text(m.toUserIds()),
            text(m.localFilePath()),
            text(m.senderName()),
            text(m.senderPhoto()),
            m.msgState(),
            m.isReaded()};
}

// Sets each of the seventeen fields, so an entity can be reused from row to row without keeping
// old data. A column left out of the SELECT gives an invalid QVariant, which becomes 0, false or
// an empty text and not an error.
void readChatMsg(const QSqlQuery &query, ChatMsgEntity &m)
{
    using T = ChatMsgTable;
    m.setId(query.value(T::ColumnId).toString());
    m.setMsgId(query.value(T::ColumnMsgId).toString());
    m.setConversationId(query.value(T::ColumnConversationId).toString());
    m.setGroupId(query.value(T::ColumnGroupId).toInt());
    m.setFrom(query.value(T::ColumnFrom).toInt());
    m.setTo(query.value(T::ColumnTo).toInt());
    m.setMsgType(query.value(T::ColumnMsgType).toString());
    // Read as 64 bits: toInt() could not hold a time above 2147483647.
    m.setMsgTime(query.value(T::ColumnMsgTime).toLongLong());
    m.setMsgContent(query.value(T::ColumnMsgContent).toString());
    m.setMsgBody(query.value(T::ColumnMsgBody).toString());
    // A stored 0 or NULL reads as false, a nonzero number as true.
    m.setIsSyncMsg(query.value(T::ColumnIsSyncMsg).toBool());
    m.setToUserIds(query.value(T::ColumnToUserIds).toString());
    m.setLocalFilePath(query.value(T::ColumnLocalFilePath).toString());
    m.setSenderName(query.value(T::ColumnSenderName).toString());
    m.setSenderPhoto(query.value(T::ColumnSenderPhoto).toString());
    m.setMsgState(query.value(T::ColumnMsgState).toInt());
    m.setIsReaded(query.value(T::ColumnIsReaded).toBool());
}

QString conversationColumns()
{
    using T = ConversationTable;
    return daoutil::columns({T::ColumnId, T::ColumnUserId, T::ColumnUserName, T::ColumnUserPhoto, T::ColumnLocalMsgId,
                             T::ColumnLastMessage, T::ColumnLastMessageTime, T::ColumnLastMessageState,
                             T::ColumnUnreadCount, T::ColumnChatMode, T::ColumnChatType});
}

// Eleven values in the order of conversationColumns(). For example, the unread count is ninth in
// both; a field inserted before it in one list alone would shift it and those after it by one
// column.
QVariantList conversationValues(const ConversationEntity &c)
{
    return {text(c.id()),          c.userId(),          text(c.userName()),   text(c.userPhoto()), text(c.localMsgId()),
            text(c.lastMessage()), c.lastMessageTime(), c.lastMessageState(), c.unreadCount(),     c.chatMode(),
            c.chatType()};
}

void readConversation(const QSqlQuery &query, ConversationEntity &c)
{
    using T = ConversationTable;
    c.setId(query.value(T::ColumnId).toString());
    c.setUserId(query.value(T::ColumnUserId).toInt());
    c.setUserName(query.value(T::ColumnUserName).toString());
    c.setUserPhoto(query.value(T::ColumnUserPhoto).toString());
    c.setLocalMsgId(query.value(T::ColumnLocalMsgId).toString());
    c.setLastMessage(query.value(T::ColumnLastMessage).toString());
    // Needs 64 bits, like the message time in readChatMsg().
    c.setLastMessageTime(query.value(T::ColumnLastMessageTime).toLongLong());
    c.setLastMessageState(query.value(T::ColumnLastMessageState).toInt());
    c.setUnreadCount(query.value(T::ColumnUnreadCount).toInt());
    c.setChatMode(query.value(T::ColumnChatMode).toInt());
    c.setChatType(query.value(T::ColumnChatType).toInt());
}

QString conversationSettingColumns()
{
    using T = ConversationSettingTable;
    return daoutil::columns({T::ColumnId, T::ColumnUserId, T::ColumnMsgItemId, T::ColumnTopTime, T::ColumnDoNotDisturb,
                             T::ColumnEndChat, T::ColumnDelFlag, T::ColumnItemType});
}

// Eight values in the order of conversationSettingColumns(), with the pin time fourth.
QVariantList conversationSettingValues(const ConversationSettingEntity &s)
{
    return {text(s.id()),     s.userId(),  s.msgItemId(), s.topTime(),
            s.doNotDisturb(), s.endChat(), s.delFlag(),   s.itemType()};
}

void readConversationSetting(const QSqlQuery &query, ConversationSettingEntity &s)
{
    using T = ConversationSettingTable;
    s.setId(query.value(T::ColumnId).toString());
    s.setUserId(query.value(T::ColumnUserId).toInt());
    s.setMsgItemId(query.value(T::ColumnMsgItemId).toInt());
    // The one field not converted directly from its column: readTopTime() parses the stored text,
    // so callers that need just this time get the same result as a full read.
    s.setTopTime(readTopTime(query));
    s.setDoNotDisturb(query.value(T::ColumnDoNotDisturb).toInt());
    s.setEndChat(query.value(T::ColumnEndChat).toInt());
    s.setDelFlag(query.value(T::ColumnDelFlag).toInt());
    s.setItemType(query.value(T::ColumnItemType).toInt());
}

// Nineteen columns, shared by the insert statement and by queries that read whole rows. The count
// is repeated as a literal in groupMemberInsert().
QString groupMemberColumns()
{
    using T = GroupMemberTable;
    return daoutil::columns({T::ColumnUserId, T::ColumnUserName, T::ColumnUserPhoto, T::ColumnGroupId,
                             T::ColumnAuditUserId, T::ColumnRecommendByUser, T::ColumnMemoInGroup, T::ColumnUserPower,
                             T::ColumnCreateTime, T::ColumnSex, T::ColumnProvince, T::ColumnCity, T::ColumnMobile,
                             T::ColumnUserSign, T::ColumnBirthday, T::ColumnFavorite, T::ColumnDelFlag,
                             T::ColumnUserSource, T::ColumnSourceGroup});
}

// On a clash with a unique key, SQLite deletes the old row and inserts the new one, so nothing of
// the old row is merged in. The 19 must equal the number of columns and of bound values; with 18,
// SQLite would reject the statement for having fewer values than columns.
QString groupMemberInsert()
{
    return QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
        .arg(GroupMemberTable::TableName, groupMemberColumns(), daoutil::placeholders(19));
}

// Binds to the placeholders of groupMemberInsert() by position. A new field needs an entry here,
// one in groupMemberColumns(), a count of 20 and a line in readGroupMember().
QVariantList groupMemberValues(const GroupMemberEntity &m)
{
    return {m.userId(),          text(m.userName()),    text(m.userPhoto()), m.groupId(),        m.auditUserId(),
            m.recommendByUser(), text(m.memoInGroup()), m.userPower(),       m.createTime(),     m.sex(),
            text(m.province()),  text(m.city()),        text(m.mobile()),    text(m.userSign()), m.birthday(),
            text(m.favorite()),  m.delFlag(),           m.userSource(),      m.sourceGroup()};
}

void readGroupMember(const QSqlQuery &query, GroupMemberEntity &m)
{
    using T = GroupMemberTable;
    m.setUserId(query.value(T::ColumnUserId).toInt());
    m.setUserName(query.value(T::ColumnUserName).toString());
    m.setUserPhoto(query.value(T::ColumnUserPhoto).toString());
    m.setGroupId(query.value(T::ColumnGroupId).toInt());
    m.setAuditUserId(query.value(T::ColumnAuditUserId).toInt());
    m.setRecommendByUser(query.value(T::ColumnRecommendByUser).toInt());
    m.setMemoInGroup(query.value(T::ColumnMemoInGroup).toString());
    m.setUserPower(query.value(T::ColumnUserPower).toInt());
    // NULL or text that is not a date gives an invalid QDateTime, so check isValid() before
    // calculating with this or the birthday.
    m.setCreateTime(query.value(T::ColumnCreateTime).toDateTime());
    m.setSex(query.value(T::ColumnSex).toInt());
    m.setProvince(query.value(T::ColumnProvince).toString());
    m.setCity(query.value(T::ColumnCity).toString());
    m.setMobile(query.value(T::ColumnMobile).toString());
    m.setUserSign(query.value(T::ColumnUserSign).toString());
    m.setBirthday(query.value(T::ColumnBirthday).toDateTime());
    m.setFavorite(query.value(T::ColumnFavorite).toString());
    // Read along with the rest, so a caller whose query includes flagged members can still tell
    // them from live ones.
    m.setDelFlag(query.value(T::ColumnDelFlag).toInt());
    m.setUserSource(query.value(T::ColumnUserSource).toInt());
    m.setSourceGroup(query.value(T::ColumnSourceGroup).toInt());
}

QDateTime readTopTime(const QSqlQuery &query)
{
    // Parses ISO text with optional milliseconds: "2020-01-02T03:04:05.678" keeps the 678. NULL
    // turns into an empty text first, and that, like other text that does not parse, gives an
    // invalid QDateTime.
    return QDateTime::fromString(query.value(ConversationSettingTable::ColumnTopTime).toString(), Qt::ISODateWithMs);
}

} // namespace tivoraSDK::rowcodec
