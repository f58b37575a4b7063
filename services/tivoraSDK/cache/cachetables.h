/*
 * Gives the cache code one C++ symbol per table and column, so a misspelt name stops the build
 * instead of failing when the SQL runs. A DAO picks the holder of its table, often under a short
 * alias, joins the strings into a statement, and reads the result back under the same strings. The
 * holders carry no column types, keys or SQL, so they have to agree with the statements that
 * create the tables. Since each holder calls its table TableName, code written against an alias
 * looks the same for each table.
 */
#pragma once

// Names of the tables and columns of the local cache databases. Statements name tables and columns only
// through these holders, so a rename is one change here. Each holder lists its columns in table order.

#include "tivorasdk_global.h"

#include <QString>

// The chat messages of the message database; ColumnPageTotal is the alias of a computed page count, no column.
class TIVORASDK_EXPORT ChatMsgTable
{
public:
    // The strings are only declared here and need one definition each in a source file. They are
    // objects with constructors, so a static initialiser in another source file must not count on
    // them being filled already.
    static const QString TableName;
    static const QString ColumnId;
    static const QString ColumnMsgId;
    static const QString ColumnConversationId;
    static const QString ColumnGroupId;
    static const QString ColumnFrom;
    static const QString ColumnTo;
    static const QString ColumnMsgType;
    static const QString ColumnMsgTime;
    static const QString ColumnMsgContent;
    static const QString ColumnMsgBody;
    static const QString ColumnIsSyncMsg;
    static const QString ColumnToUserIds;
    static const QString ColumnLocalFilePath;
    static const QString ColumnSenderName;
    static const QString ColumnSenderPhoto;
    static const QString ColumnMsgState;
    static const QString ColumnIsReaded;
    // Fits a SELECT that computes a count AS this name and then reads it back by the name. In the
    // column list of an INSERT it would make the statement fail, because the table has no such
    // column.
    static const QString ColumnPageTotal;

private:
    // The private constructor stops outside code from creating a holder; the static members are
    // reached through the class name.
    ChatMsgTable() = default;
};

// The conversation list of the message database.
class TIVORASDK_EXPORT ConversationTable
{
public:
    static const QString TableName;
    static const QString ColumnId;
    static const QString ColumnUserId;
    static const QString ColumnUserName;
    static const QString ColumnUserPhoto;
    static const QString ColumnLocalMsgId;
    // The last message is held in the conversation row as well as among the chat messages, so the
    // list can be drawn without a join. The price is that a change to the newest message has to
    // reach this row too.
    static const QString ColumnLastMessage;
    static const QString ColumnLastMessageTime;
    static const QString ColumnLastMessageState;
    static const QString ColumnUnreadCount;
    static const QString ColumnChatMode;
    static const QString ColumnChatType;

private:
    ConversationTable() = default;
};

// The per-conversation settings of the message database.
class TIVORASDK_EXPORT ConversationSettingTable
{
public:
    // The settings sit apart from ConversationTable: top time and do-not-disturb have no column
    // there. Code that fills a ConversationModel, which has both, needs values from the two
    // tables.
    static const QString TableName;
    static const QString ColumnId;
    static const QString ColumnUserId;
    static const QString ColumnMsgItemId;
    static const QString ColumnTopTime;
    static const QString ColumnDoNotDisturb;
    static const QString ColumnEndChat;
    static const QString ColumnDelFlag;
    static const QString ColumnItemType;

private:
    ConversationSettingTable() = default;
};

// The last synchronisation time of each kind of data (contact and message databases).
class TIVORASDK_EXPORT ContactSyncRecordTable
{
public:
    // The same table name is used in two databases, so the connection a statement runs on decides
    // which record is read or written. Stamping through the wrong one gives no error by itself.
    static const QString TableName;
    // Tells the kinds of data apart: there is one time per item name, not one for the whole
    // database.
    static const QString ColumnItemName;
    static const QString ColumnSyncDateTime;

private:
    ContactSyncRecordTable() = default;
};

// Friends (contact database).
class TIVORASDK_EXPORT FriendTable
{
public:
    static const QString TableName;
    static const QString ColumnUserId;
    static const QString ColumnUserName;
    static const QString ColumnUserPinyinCode;
    static const QString ColumnUserPhoto;
    static const QString ColumnUserRemark;
    // This column and the next take the relation codes described at ContactModel: 0 neither, 1 the
    // logged-in user, 2 the other user, 3 both.
    static const QString ColumnRelationType;
    static const QString ColumnRelationDelType;
    static const QString ColumnCreateTime;
    static const QString ColumnSex;
    static const QString ColumnProvince;
    static const QString ColumnCity;
    static const QString ColumnMobile;
    static const QString ColumnUserSign;
    static const QString ColumnBirthday;
    static const QString ColumnFavorite;
    // A former friend is marked with 1 while the row stays, so a query for current friends has to
    // test this column.
    static const QString ColumnDelFlag;
    static const QString ColumnUserSource;
    static const QString ColumnSourceGroup;

private:
    FriendTable() = default;
};

// The user's groups (contact database); the table is GroupList, not Group.
class TIVORASDK_EXPORT GroupTable
{
public:
    // GROUP is an SQL keyword; as a bare table name it would be a syntax error and would need
    // quotes in each statement.
    static const QString TableName;
    static const QString ColumnGroupId;
    static const QString ColumnGroupOwnerId;
    static const QString ColumnGroupName;
    static const QString ColumnGroupPhoto;
    static const QString ColumnGroupIntroduction;
    static const QString ColumnGroupLabel;
    static const QString ColumnGroupNumMember;
    static const QString ColumnGroupFrozenStatus;
    static const QString ColumnGroupUnfrozenTime;
    static const QString ColumnGroupSecurityKey;
    static const QString ColumnGroupCreateTime;
    static const QString ColumnJoinAuthType;
    static const QString ColumnIsDismiss;
    static const QString ColumnUserPower;
    static const QString ColumnDelFlag;

private:
    GroupTable() = default;
};

// Group members (contact database).
class TIVORASDK_EXPORT GroupMemberTable
{
public:
    static const QString TableName;
    static const QString ColumnUserId;
    static const QString ColumnUserName;
    static const QString ColumnUserPhoto;
    // A user can belong to several groups, so the user id alone does not pick one membership.
    // Statements about one member need this column in the condition as well.
    static const QString ColumnGroupId;
    static const QString ColumnAuditUserId;
    static const QString ColumnRecommendByUser;
    static const QString ColumnMemoInGroup;
    static const QString ColumnUserPower;
    static const QString ColumnCreateTime;
    static const QString ColumnSex;
    static const QString ColumnProvince;
    static const QString ColumnCity;
    static const QString ColumnMobile;
    static const QString ColumnUserSign;
    static const QString ColumnBirthday;
    static const QString ColumnFavorite;
    static const QString ColumnDelFlag;
    static const QString ColumnUserSource;
    static const QString ColumnSourceGroup;

private:
    GroupMemberTable() = default;
};

// Fans and followed users (contact database).
class TIVORASDK_EXPORT FansAttentionTable
{
public:
    // Both directions share this table, so a query for fans alone or followed users alone needs a
    // condition beyond the user id.
    static const QString TableName;
    static const QString ColumnUserId;
    static const QString ColumnUserName;
    static const QString ColumnUserPhoto;
    static const QString ColumnAttentionType;
    static const QString ColumnAttentionStatus;
    static const QString ColumnAttentionTime;

private:
    FansAttentionTable() = default;
};

// The black list (contact database).
class TIVORASDK_EXPORT BlacklistTable
{
public:
    // BlacklistDao lists these four columns by hand in its column list, value list and row reader,
    // and passes the count 4 for the placeholders. A new column has to be added in all of these
    // places.
    static const QString TableName;
    static const QString ColumnUserId;
    static const QString ColumnUserName;
    static const QString ColumnUserPhoto;
    static const QString ColumnDelFlag;

private:
    BlacklistTable() = default;
};

// Strangers (contact database).
class TIVORASDK_EXPORT StrangerTable
{
public:
    // The members have the same names as those of BlacklistTable. Code using an alias therefore
    // compiles with either holder, and a wrong alias would quietly address the other table.
    static const QString TableName;
    static const QString ColumnUserId;
    static const QString ColumnUserName;
    static const QString ColumnUserPhoto;
    static const QString ColumnDelFlag;

private:
    StrangerTable() = default;
};

// Offline message tasks (contact database).
class TIVORASDK_EXPORT OffLineMsgTaskTable
{
public:
    static const QString TableName;
    static const QString ColumnTaskId;
    static const QString ColumnDataLastTime;
    static const QString ColumnExecuteTime;
    static const QString ColumnGetRecordCount;

private:
    OffLineMsgTaskTable() = default;
};

// Friend applications (contact database).
class TIVORASDK_EXPORT NewFriendApplyTable
{
public:
    static const QString TableName;
    // The applicant's columns carry the Apply prefix, unlike ColumnUserId in FriendTable, so code
    // that copies an applicant into the friends has to match them one by one.
    static const QString ColumnApplyUserId;
    static const QString ColumnApplyUserName;
    static const QString ColumnApplyUserPhoto;
    static const QString ColumnAuditStatus;
    static const QString ColumnApplyTime;
    static const QString ColumnFriendMemo;
    static const QString ColumnFriendSource;
    static const QString ColumnApplyRemark;
    static const QString ColumnSex;
    static const QString ColumnProvince;
    static const QString ColumnCity;
    static const QString ColumnSourceGroup;
    static const QString ColumnSourceGroupName;
    static const QString ColumnIsReaded;

private:
    NewFriendApplyTable() = default;
};

// The last member synchronisation time of each group (contact database).
class TIVORASDK_EXPORT GroupMemberSyncRecordTable
{
public:
    // The counterpart of ContactSyncRecordTable with a group id in place of the item name, so
    // groups can be synchronised independently of each other.
    static const QString TableName;
    static const QString ColumnGroupId;
    static const QString ColumnSyncDateTime;

private:
    GroupMemberSyncRecordTable() = default;
};

// Application parameters (application database); internal to the library.
class AppParametersTable
{
public:
    // Without the export macro, code outside the library can compile against this holder and still
    // fail to link.
    static const QString TableName;
    static const QString ColumnId;
    // A parameter is a row of name and value, so adding one needs no change to the table.
    static const QString ColumnKeyName;
    static const QString ColumnKeyValue;
    static const QString ColumnGroupName;
    static const QString ColumnNote;

private:
    AppParametersTable() = default;
};

// Login records (application database); internal to the library.
class LoginRecordTable
{
public:
    static const QString TableName;
    static const QString ColumnUserId;
    static const QString ColumnUserName;
    static const QString ColumnUserPhoto;
    static const QString ColumnUserMobile;
    // Sex, mobile and sign have the User prefix here, while FriendTable has them without it; the
    // two holders cannot be swapped under one alias.
    static const QString ColumnUserSex;
    static const QString ColumnUserSign;
    static const QString ColumnUserArea;
    static const QString ColumnToken;
    // Belongs to the token in the same row. A renewed token needs its own date written with it, or
    // it would be judged by the old one.
    static const QString ColumnExpiryDate;
    static const QString ColumnLastLoginTime;

private:
    LoginRecordTable() = default;
};
