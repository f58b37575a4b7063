#pragma once

// Friend data of the per-user database: friends and their custom items, friend groups and
// their members, friend applications, the black list, the per-list sync sequences and the user
// rows that carry the names, photos and remarks of friends and robots.

#include "bimsdk/bimcommcallback.h"
#include "bimsdk/bimfriendinfo.h"
#include "bimsdk/cache/dao/groupdao.h"
#include "bimsdk/cache/extenditemrecord.h"

#include <json/value.h>

#include <list>
#include <string>

namespace Brevanto::IM {

/// One friend as the callers hand it in.
struct FriendRecord
{
    std::string userId;
    std::string addSource;
    long long joinTime = 0;
};

/// One user profile: the row record of im_user.
struct ProfileRecord
{
    std::string userId;
    int userType = 0; ///< 3 = robot account
    std::string userName;
    std::string userPhoto;
    std::string userSex;
    std::string location;
    std::string birthday;
    std::string role;
    std::string securityKey;
    std::string selfSignature;
    std::string level;
    std::string remark; ///< the current user's remark for this user
    long long createTime = 0;
    int userState = 0;
};

/// One im_friend_group_relation row.
struct FriendGroupRelation
{
    std::string groupId;
    std::string friendId;
};

/// One friend application: the row record of im_friend_apply.
struct FriendApplyRecord
{
    std::string userId; ///< the other party of the application
    std::string userName;
    std::string userPhoto;
    int applyType = 0;
    std::string applyRemark;
    std::string applyAdditional;
    long long applyTime = 0;
    int approveStatus = 0;
    long long approveTime = 0;
    std::string addSource;
    int isRead = 0;
    long long expireTime = 0;
};

/// One im_blacklist row.
struct BlackListEntry
{
    std::string userId;
    long long blackTime = 0;
};

class FriendDao
{
public:
    // --- friends ---
    bool saveFriendList(const std::list<FriendRecord> &added, const std::list<FriendRecord> &removed,
                        const std::list<ProfileRecord> &profiles, const std::list<ExtendItemRecord> &itemsAdded,
                        const std::list<ExtendItemRecord> &itemsRemoved, const std::list<FriendGroupRecord> &groups,
                        const std::list<FriendGroupRelation> &relationsAdded,
                        const std::list<FriendGroupRelation> &relationsRemoved);
    bool saveFriendList(const std::list<FriendRecord> &friends, const std::list<ProfileRecord> &profiles,
                        const std::list<FriendGroupRecord> &groups);
    bool deleteFriend(const std::list<std::string> &ids);
    bool deleteAllFriend();
    std::list<BIMFriendInfo> getFriendList();
    bool getFriendList(std::string &result);
    bool updaetUserInfo(const std::string &reply, const BIMCommCallback &done);
    bool updateFriendInfo(const Json::Value &push);
    bool getRobots(bool all, const std::list<std::string> &ids, std::string &result);

    // --- applications ---
    bool saveNewFriendApply(const FriendApplyRecord &apply);
    bool saveNewFriendApplyList(const std::list<FriendApplyRecord> &applies);
    std::list<FriendApplyRecord> getNewFriendApplyList();
    bool updateFriendApply(const std::string &userId, int approveStatus, long long approveTime);
    bool updateFriendApplyReaded(const std::string &userId);
    bool updateFriendApplyAllReaded();
    bool deleteNewFriendApplyList(const std::string &userId);
    bool deleteAllFriendApply();

    // --- black list ---
    bool addToBlackList(const std::list<std::string> &ids, std::string &result);
    bool deleteFromBlackList(const std::list<std::string> &ids);
    bool getBlackList(std::string &result);
    bool saveBlackList(const std::list<BlackListEntry> &added, const std::list<BlackListEntry> &removed,
                       const std::list<FriendGroupRecord> &groups, const std::list<FriendGroupRelation> &relationsAdded,
                       const std::list<FriendGroupRelation> &relationsRemoved,
                       const std::list<ProfileRecord> &profiles);
    bool deleteAllBlackList();

    // --- sync sequences ---
    long long getLastSequenceByItemName(const std::string &itemName);
    bool saveLastSeqence(const std::string &itemName, long long sequence);
};

} // namespace Brevanto::IM
