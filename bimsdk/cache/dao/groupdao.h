#pragma once

// Group data of the per-user database: groups and their custom items, group members and
// theirs, join applications, the contact list's friend groups and per-object sync sequences.

#include "bimsdk/cache/extenditemrecord.h"

#include <cstdint>
#include <list>
#include <string>

namespace Brevanto::IM {

/// One im_group row.
struct GroupRecord
{
    std::string groupId;
    std::string groupName;
    std::string groupRemark; ///< the current user's own remark for the group
    std::string groupPhoto;
    int groupType = 0;
    std::string ownerId;
    std::string introduction;
    std::string notification;
    int memberNum = 0;
    int maxMemberNum = 0;
    int selfRole = 0; ///< the current user's role; 0 = not (or no longer) a member
    int delFlag = 0;  ///< 1 = group removed
    int applyJoinOption = 0;
    long long createTime = 0;
};

/// One im_group_member row.
struct GroupMemberRecord
{
    std::string groupId;
    std::string memberId;
    int role = 0;
    std::string memberName; ///< name within the group; getGroupsInfo puts the display name here
    std::string photo;      ///< user photo, filled by getGroupsInfo only, never stored
    long long joinTime = 0;
    int delFlag = 0; ///< 1 = left or removed
};

/// One im_group_apply row.
struct GroupApplyRecord
{
    std::string groupId;
    std::string userId;
    std::string applyAdditional;
    long long applyTime = 0;
    int approveStatus = 0; ///< 1 = approved
    long long approveTime = 0;
    int isRead = 0;
};

/// One im_friend_group row.
struct FriendGroupRecord
{
    std::string groupId;
    std::string groupName;
    int groupSequence = 0;
};

/// Sync types of im_sync_multi_item.
enum GroupSyncType : int
{
    SyncGroupMembers = 1,
    SyncGroupOfflineMessages = 2,
    SyncSingleOfflineMessages = 3,
};

class GroupDao
{
public:
    // --- reading groups ---
    GroupRecord getGroupEntityById(const std::string &groupId);
    bool getGroupInfo(const std::string &groupId, std::string &result);
    bool getGroupsInfo(const std::list<std::string> &groupIds, std::list<GroupRecord> &groups,
                       std::list<ExtendItemRecord> &groupItems, std::list<GroupMemberRecord> &members);
    std::list<GroupRecord> getUserJoinGroup();
    std::list<std::string> getJoinGroupList();
    std::string getConverSationName(const std::string &groupId);
    std::list<std::string> getConversationItemIdExpectFromGroup();
    bool getGroupIdNotExistInSDK(const std::list<std::string> &groupIds, std::list<std::string> &missing);
    bool saveExistGroupInSDK();

    // --- writing groups ---
    bool saveGroupList(const std::list<GroupRecord> &groups);
    bool saveGroupList(const std::list<GroupRecord> &groups, const std::list<ExtendItemRecord> &groupItems);
    bool saveGroupList(const std::list<GroupRecord> &groups, const std::list<GroupMemberRecord> &members,
                       const std::list<ExtendItemRecord> &groupItems, const std::list<ExtendItemRecord> &memberItems);
    bool updateGroupInfo(const std::string &update, std::string &groupId);
    bool updateTcpNotifyGroupInfo(const std::string &update, const std::string &groupId);
    bool updateGroupRemark(const std::string &groupId, const std::string &remark);
    bool saveGroupRemarkList(const std::list<GroupRecord> &remarks);
    bool updateGroupMemberRole(const std::string &groupId, int role);
    bool transferGroupOwner(const std::string &groupId, const std::string &newOwnerId, int newOwnerRole,
                            const std::string &oldOwnerId, int oldOwnerRole);
    bool dismissGroup(const std::string &groupId, bool logical);
    bool deleteGroupsForLogic(const std::list<std::string> &groupIds);

    // --- member rows ---
    bool addUserToGroup(const std::string &request);
    bool saveGroupMember(const std::list<GroupMemberRecord> &members, const std::list<ExtendItemRecord> &memberItems);
    bool saveGroupMemberList(const std::list<GroupMemberRecord> &members,
                             const std::list<ExtendItemRecord> &memberItems);
    bool getGroupMemberList(const std::string &groupId, std::string &result);
    bool updateGroupMemberInfo(const std::string &update);
    bool deleteGroupMember(const std::string &groupId, const std::list<std::string> &memberIds);
    bool quitGroup(const std::string &groupId, const std::string &memberId);
    bool quitGroup(const std::string &groupId);
    bool quitGroupByMe(const std::string &groupId);
    bool searchGroupMembers(int type, const std::list<std::string> &keywords, std::string &result);

    // --- join applications, friend groups, sync sequences ---
    bool saveGroupApply(const GroupApplyRecord &apply);
    bool getApplyJoinGroupList(const std::string &groupId, std::string &result);
    bool setJoinGroupApplyReaded(const std::string &groupId, const std::string &userId);
    bool approveJoinGroupApply(const std::string &groupId, const std::string &userId, int approveStatus,
                               long long joinTime);
    bool saveFriendGroup(const FriendGroupRecord &group);
    bool renameFriendGroup(const std::string &groupId, const std::string &name);
    long long getSyncItemSequence(const std::string &itemId, int syncType);
    bool saveSyncMultiItemSequence(const std::string &itemId, long long lastSequence, int syncType);
};

} // namespace Brevanto::IM
