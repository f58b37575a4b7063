#pragma once

// Column lists, bound values and row reads of the tables that more than one store writes or reads, so that
// each table's column order lives in one place.

#include "chatmsgentity.h"
#include "conversationentity.h"
#include "conversationsettingentity.h"
#include "groupmemberentity.h"

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace tivoraSDK::rowcodec {

// ChatMsg: the 17 columns in table order, their values (an empty MsgId as NULL, so only real server ids meet
// the unique index), and a row read by column name.
QString chatMsgColumns();
QVariantList chatMsgValues(const ChatMsgEntity &chatMsg);
// Overwrites the fields of chatMsg from the current row.
void readChatMsg(const QSqlQuery &query, ChatMsgEntity &chatMsg);

// Conversation: the 11 columns in table order, their values and a row read by column name.
QString conversationColumns();
QVariantList conversationValues(const ConversationEntity &conversation);
void readConversation(const QSqlQuery &query, ConversationEntity &conversation);

// ConversationSetting: the 8 columns in table order and their values.
QString conversationSettingColumns();
QVariantList conversationSettingValues(const ConversationSettingEntity &setting);
void readConversationSetting(const QSqlQuery &query, ConversationSettingEntity &setting);

// GroupMember: the 19 columns in table order (the group store writes them with a new group, the member store
// reads and writes them), their values and a row read by column name.
QString groupMemberColumns();
// The statement that writes one member row whole, its 19 values bound in column order.
QString groupMemberInsert();
QVariantList groupMemberValues(const GroupMemberEntity &member);
void readGroupMember(const QSqlQuery &query, GroupMemberEntity &member);

// TopTime is stored as ISO text with milliseconds; NULL or empty reads as an invalid time.
QDateTime readTopTime(const QSqlQuery &query);

} // namespace tivoraSDK::rowcodec
