/*
 * Defines the table and column names of the cache databases, one group of constants per table, so
 * that code building SQL can share one spelling. Each group starts with the table's name, followed
 * by its columns; types, keys and defaults are not set here. The language does not fix the order
 * of these initialisers against those in other source files, so a static object elsewhere must not
 * read them while it is being constructed. An existing SQLite file keeps the names it was created
 * with, so changing a string here also calls for a migration of stored files.
 */
#include "cachetables.h"

// Built when the library is loaded and never changed afterwards.

const QString ChatMsgTable::TableName = QStringLiteral("ChatMsg");
// Conversation, ConversationSetting and AppParameters have an Id column too, so a statement
// joining them must qualify it, as in ChatMsg.Id. MsgId below is a separate column.
const QString ChatMsgTable::ColumnId = QStringLiteral("Id");
const QString ChatMsgTable::ColumnMsgId = QStringLiteral("MsgId");
const QString ChatMsgTable::ColumnConversationId = QStringLiteral("ConversationId");
const QString ChatMsgTable::ColumnGroupId = QStringLiteral("GroupId");
// The constant's name and its text differ: the column is FromId. FROM is a reserved word in SQL,
// so a column called From would have to be quoted in every statement.
const QString ChatMsgTable::ColumnFrom = QStringLiteral("FromId");
// Likewise ToId and not To. ToUserIds further down is another column, so the two cannot replace
// each other.
const QString ChatMsgTable::ColumnTo = QStringLiteral("ToId");
const QString ChatMsgTable::ColumnMsgType = QStringLiteral("MsgType");
const QString ChatMsgTable::ColumnMsgTime = QStringLiteral("MsgTime");
const QString ChatMsgTable::ColumnMsgContent = QStringLiteral("MsgContent");
const QString ChatMsgTable::ColumnMsgBody = QStringLiteral("MsgBody");
const QString ChatMsgTable::ColumnIsSyncMsg = QStringLiteral("IsSyncMsg");
const QString ChatMsgTable::ColumnToUserIds = QStringLiteral("ToUserIds");
const QString ChatMsgTable::ColumnLocalFilePath = QStringLiteral("LocalFilePath");
const QString ChatMsgTable::ColumnSenderName = QStringLiteral("SenderName");
const QString ChatMsgTable::ColumnSenderPhoto = QStringLiteral("SenderPhoto");
const QString ChatMsgTable::ColumnMsgState = QStringLiteral("MsgState");
// NewFriendApply uses the same spelling. It is part of the stored schema, so it has to stay as it
// is in handwritten SQL too.
const QString ChatMsgTable::ColumnIsReaded = QStringLiteral("IsReaded");
// The one name here that starts with a small letter. SQLite matches column names without regard to
// ASCII case, but a case-sensitive comparison in C++ finds only "pageTotal".
const QString ChatMsgTable::ColumnPageTotal = QStringLiteral("pageTotal");

const QString ConversationTable::TableName = QStringLiteral("Conversation");
const QString ConversationTable::ColumnId = QStringLiteral("Id");
const QString ConversationTable::ColumnUserId = QStringLiteral("UserId");
const QString ConversationTable::ColumnUserName = QStringLiteral("UserName");
const QString ConversationTable::ColumnUserPhoto = QStringLiteral("UserPhoto");
const QString ConversationTable::ColumnLocalMsgId = QStringLiteral("LocalMsgId");
const QString ConversationTable::ColumnLastMessage = QStringLiteral("LastMessage");
const QString ConversationTable::ColumnLastMessageTime = QStringLiteral("LastMessageTime");
const QString ConversationTable::ColumnLastMessageState = QStringLiteral("LastMessageState");
const QString ConversationTable::ColumnUnreadCount = QStringLiteral("UnreadCount");
// ChatMode and ChatType are two columns with similar names. Swapping them still gives valid SQL,
// so SQLite reports no error and the wrong field is read or written.
const QString ConversationTable::ColumnChatMode = QStringLiteral("ChatMode");
const QString ConversationTable::ColumnChatType = QStringLiteral("ChatType");

// This name begins with the whole name of the Conversation table, so a lookup by prefix such as
// LIKE 'Conversation%' would match both; compare table names in full.
const QString ConversationSettingTable::TableName = QStringLiteral("ConversationSetting");
const QString ConversationSettingTable::ColumnId = QStringLiteral("Id");
// Id and UserId occur in Conversation as well. A join of the two tables that selects plain UserId
// is rejected as ambiguous; write ConversationSetting.UserId.
const QString ConversationSettingTable::ColumnUserId = QStringLiteral("UserId");
const QString ConversationSettingTable::ColumnMsgItemId = QStringLiteral("MsgItemId");
const QString ConversationSettingTable::ColumnTopTime = QStringLiteral("TopTime");
const QString ConversationSettingTable::ColumnDoNotDisturb = QStringLiteral("DoNotDisturb");
const QString ConversationSettingTable::ColumnEndChat = QStringLiteral("EndChat");
const QString ConversationSettingTable::ColumnDelFlag = QStringLiteral("DelFlag");
const QString ConversationSettingTable::ColumnItemType = QStringLiteral("ItemType");

const QString ContactSyncRecordTable::TableName = QStringLiteral("ContactSyncRecord");
const QString ContactSyncRecordTable::ColumnItemName = QStringLiteral("ItemName");
// GroupMemberSyncRecord has a column of the same name, but there it stands beside a GroupId
// instead of an ItemName.
const QString ContactSyncRecordTable::ColumnSyncDateTime = QStringLiteral("SyncDateTime");

const QString FriendTable::TableName = QStringLiteral("Friend");
const QString FriendTable::ColumnUserId = QStringLiteral("UserId");
const QString FriendTable::ColumnUserName = QStringLiteral("UserName");
const QString FriendTable::ColumnUserPinyinCode = QStringLiteral("UserPinyinCode");
const QString FriendTable::ColumnUserPhoto = QStringLiteral("UserPhoto");
const QString FriendTable::ColumnUserRemark = QStringLiteral("UserRemark");
const QString FriendTable::ColumnRelationType = QStringLiteral("RelationType");
// RelationType, RelationDelType and DelFlag are three separate columns, so a condition on one says
// nothing about the others.
const QString FriendTable::ColumnRelationDelType = QStringLiteral("RelationDelType");
// The eleven names from here to SourceGroup occur in GroupMember too, in the same order. The
// constants are independent, so renaming a column in one table leaves the other unchanged.
const QString FriendTable::ColumnCreateTime = QStringLiteral("CreateTime");
const QString FriendTable::ColumnSex = QStringLiteral("Sex");
const QString FriendTable::ColumnProvince = QStringLiteral("Province");
const QString FriendTable::ColumnCity = QStringLiteral("City");
const QString FriendTable::ColumnMobile = QStringLiteral("Mobile");
const QString FriendTable::ColumnUserSign = QStringLiteral("UserSign");
const QString FriendTable::ColumnBirthday = QStringLiteral("Birthday");
const QString FriendTable::ColumnFavorite = QStringLiteral("Favorite");
// Six tables have this column: ConversationSetting, Friend, GroupList, GroupMember, Blacklist and
// Stranger. A filter on it fails with an unknown column on the rest, for example on FansAttention.
const QString FriendTable::ColumnDelFlag = QStringLiteral("DelFlag");
const QString FriendTable::ColumnUserSource = QStringLiteral("UserSource");
const QString FriendTable::ColumnSourceGroup = QStringLiteral("SourceGroup");

// The table is GroupList, although the class is GroupTable. GROUP is a reserved word in SQL, so a
// table of that name would need quoting.
const QString GroupTable::TableName = QStringLiteral("GroupList");
// ChatMsg, GroupMember and GroupMemberSyncRecord spell this column the same way, so joins between
// them need the table name in front.
const QString GroupTable::ColumnGroupId = QStringLiteral("GroupId");
const QString GroupTable::ColumnGroupOwnerId = QStringLiteral("GroupOwnerId");
// AppParameters also has a GroupName column, so the text alone does not tell which table is meant.
const QString GroupTable::ColumnGroupName = QStringLiteral("GroupName");
const QString GroupTable::ColumnGroupPhoto = QStringLiteral("GroupPhoto");
const QString GroupTable::ColumnGroupIntroduction = QStringLiteral("GroupIntroduction");
const QString GroupTable::ColumnGroupLabel = QStringLiteral("GroupLabel");
const QString GroupTable::ColumnGroupNumMember = QStringLiteral("GroupNumMember");
const QString GroupTable::ColumnGroupFrozenStatus = QStringLiteral("GroupFrozenStatus");
const QString GroupTable::ColumnGroupUnfrozenTime = QStringLiteral("GroupUnfrozenTime");
const QString GroupTable::ColumnGroupSecurityKey = QStringLiteral("GroupSecurityKey");
const QString GroupTable::ColumnGroupCreateTime = QStringLiteral("GroupCreateTime");
// From here on the columns lack the Group prefix that the ones above carry: it is IsDismiss, not
// GroupIsDismiss.
const QString GroupTable::ColumnJoinAuthType = QStringLiteral("JoinAuthType");
const QString GroupTable::ColumnIsDismiss = QStringLiteral("IsDismiss");
// GroupMember has a UserPower column as well. A query over both tables must say which one it
// reads, as in GroupList.UserPower or GroupMember.UserPower.
const QString GroupTable::ColumnUserPower = QStringLiteral("UserPower");
const QString GroupTable::ColumnDelFlag = QStringLiteral("DelFlag");

const QString GroupMemberTable::TableName = QStringLiteral("GroupMember");
// A row holds a UserId and a GroupId, so a lookup by UserId alone can return rows of several
// groups.
const QString GroupMemberTable::ColumnUserId = QStringLiteral("UserId");
const QString GroupMemberTable::ColumnUserName = QStringLiteral("UserName");
const QString GroupMemberTable::ColumnUserPhoto = QStringLiteral("UserPhoto");
const QString GroupMemberTable::ColumnGroupId = QStringLiteral("GroupId");
// AuditUserId and RecommendByUser are columns apart from UserId, so a search on UserId does not
// look at them.
const QString GroupMemberTable::ColumnAuditUserId = QStringLiteral("AuditUserId");
const QString GroupMemberTable::ColumnRecommendByUser = QStringLiteral("RecommendByUser");
const QString GroupMemberTable::ColumnMemoInGroup = QStringLiteral("MemoInGroup");
const QString GroupMemberTable::ColumnUserPower = QStringLiteral("UserPower");
const QString GroupMemberTable::ColumnCreateTime = QStringLiteral("CreateTime");
const QString GroupMemberTable::ColumnSex = QStringLiteral("Sex");
const QString GroupMemberTable::ColumnProvince = QStringLiteral("Province");
const QString GroupMemberTable::ColumnCity = QStringLiteral("City");
const QString GroupMemberTable::ColumnMobile = QStringLiteral("Mobile");
const QString GroupMemberTable::ColumnUserSign = QStringLiteral("UserSign");
const QString GroupMemberTable::ColumnBirthday = QStringLiteral("Birthday");
const QString GroupMemberTable::ColumnFavorite = QStringLiteral("Favorite");
const QString GroupMemberTable::ColumnDelFlag = QStringLiteral("DelFlag");
const QString GroupMemberTable::ColumnUserSource = QStringLiteral("UserSource");
const QString GroupMemberTable::ColumnSourceGroup = QStringLiteral("SourceGroup");

// Shares UserId, UserName and UserPhoto with Friend but has no DelFlag, so a query written for
// Friend cannot simply be pointed at this table.
const QString FansAttentionTable::TableName = QStringLiteral("FansAttention");
const QString FansAttentionTable::ColumnUserId = QStringLiteral("UserId");
const QString FansAttentionTable::ColumnUserName = QStringLiteral("UserName");
const QString FansAttentionTable::ColumnUserPhoto = QStringLiteral("UserPhoto");
const QString FansAttentionTable::ColumnAttentionType = QStringLiteral("AttentionType");
const QString FansAttentionTable::ColumnAttentionStatus = QStringLiteral("AttentionStatus");
const QString FansAttentionTable::ColumnAttentionTime = QStringLiteral("AttentionTime");

// Blacklist and Stranger have the same four column names. A statement that mixes the constants of
// both classes therefore works until one of the strings changes, and the compiler does not notice;
// take the table and its columns from one class.
const QString BlacklistTable::TableName = QStringLiteral("Blacklist");
const QString BlacklistTable::ColumnUserId = QStringLiteral("UserId");
const QString BlacklistTable::ColumnUserName = QStringLiteral("UserName");
const QString BlacklistTable::ColumnUserPhoto = QStringLiteral("UserPhoto");
const QString BlacklistTable::ColumnDelFlag = QStringLiteral("DelFlag");

const QString StrangerTable::TableName = QStringLiteral("Stranger");
const QString StrangerTable::ColumnUserId = QStringLiteral("UserId");
const QString StrangerTable::ColumnUserName = QStringLiteral("UserName");
const QString StrangerTable::ColumnUserPhoto = QStringLiteral("UserPhoto");
const QString StrangerTable::ColumnDelFlag = QStringLiteral("DelFlag");

// The capital L matters where the name is compared as text: sqlite_master does not match
// "OfflineMsgTask", although a SELECT from that spelling would find the table.
const QString OffLineMsgTaskTable::TableName = QStringLiteral("OffLineMsgTask");
const QString OffLineMsgTaskTable::ColumnTaskId = QStringLiteral("TaskId");
const QString OffLineMsgTaskTable::ColumnDataLastTime = QStringLiteral("DataLastTime");
const QString OffLineMsgTaskTable::ColumnExecuteTime = QStringLiteral("ExecuteTime");
const QString OffLineMsgTaskTable::ColumnGetRecordCount = QStringLiteral("GetRecordCount");

const QString NewFriendApplyTable::TableName = QStringLiteral("NewFriendApply");
// Id, name and photo carry the prefix Apply here, where Friend has UserId, UserName and UserPhoto.
// Copying a row between the two tables needs these names mapped one by one.
const QString NewFriendApplyTable::ColumnApplyUserId = QStringLiteral("ApplyUserId");
const QString NewFriendApplyTable::ColumnApplyUserName = QStringLiteral("ApplyUserName");
const QString NewFriendApplyTable::ColumnApplyUserPhoto = QStringLiteral("ApplyUserPhoto");
const QString NewFriendApplyTable::ColumnAuditStatus = QStringLiteral("AuditStatus");
const QString NewFriendApplyTable::ColumnApplyTime = QStringLiteral("ApplyTime");
const QString NewFriendApplyTable::ColumnFriendMemo = QStringLiteral("FriendMemo");
const QString NewFriendApplyTable::ColumnFriendSource = QStringLiteral("FriendSource");
const QString NewFriendApplyTable::ColumnApplyRemark = QStringLiteral("ApplyRemark");
// Sex, Province and City have no such prefix and match the names in Friend.
const QString NewFriendApplyTable::ColumnSex = QStringLiteral("Sex");
const QString NewFriendApplyTable::ColumnProvince = QStringLiteral("Province");
const QString NewFriendApplyTable::ColumnCity = QStringLiteral("City");
const QString NewFriendApplyTable::ColumnSourceGroup = QStringLiteral("SourceGroup");
// Friend and GroupMember have SourceGroup but no SourceGroupName, so this value has no column to
// go to in either of them.
const QString NewFriendApplyTable::ColumnSourceGroupName = QStringLiteral("SourceGroupName");
const QString NewFriendApplyTable::ColumnIsReaded = QStringLiteral("IsReaded");

const QString GroupMemberSyncRecordTable::TableName = QStringLiteral("GroupMemberSyncRecord");
// The pair GroupId and SyncDateTime is the whole row; any other detail of a group has to come from
// GroupList.
const QString GroupMemberSyncRecordTable::ColumnGroupId = QStringLiteral("GroupId");
const QString GroupMemberSyncRecordTable::ColumnSyncDateTime = QStringLiteral("SyncDateTime");

const QString AppParametersTable::TableName = QStringLiteral("AppParameters");
const QString AppParametersTable::ColumnId = QStringLiteral("Id");
const QString AppParametersTable::ColumnKeyName = QStringLiteral("KeyName");
const QString AppParametersTable::ColumnKeyValue = QStringLiteral("KeyValue");
// Same text as the column in GroupList, but a different table: use the constant of the class whose
// table the statement names.
const QString AppParametersTable::ColumnGroupName = QStringLiteral("GroupName");
const QString AppParametersTable::ColumnNote = QStringLiteral("Note");

const QString LoginRecordTable::TableName = QStringLiteral("LoginRecord");
const QString LoginRecordTable::ColumnUserId = QStringLiteral("UserId");
const QString LoginRecordTable::ColumnUserName = QStringLiteral("UserName");
const QString LoginRecordTable::ColumnUserPhoto = QStringLiteral("UserPhoto");
// UserMobile and UserSex correspond in spelling to Mobile and Sex in Friend only without the
// prefix, while UserSign is the same in both. Code that fills one record from the other must not
// assume equal names.
const QString LoginRecordTable::ColumnUserMobile = QStringLiteral("UserMobile");
const QString LoginRecordTable::ColumnUserSex = QStringLiteral("UserSex");
const QString LoginRecordTable::ColumnUserSign = QStringLiteral("UserSign");
// One column here, where Friend, GroupMember and NewFriendApply have separate Province and City
// columns.
const QString LoginRecordTable::ColumnUserArea = QStringLiteral("UserArea");
const QString LoginRecordTable::ColumnToken = QStringLiteral("Token");
const QString LoginRecordTable::ColumnExpiryDate = QStringLiteral("ExpiryDate");
const QString LoginRecordTable::ColumnLastLoginTime = QStringLiteral("LastLoginTime");
