#pragma once

// Web calls of the friendship side: friends, applications, the black list, friend groups, friend checks,
// profiles, robots and the sequence-paged synchronisation. Each call blocks for at most the web API
// time-out and appends the reply to `response`.

#include <cstdint>
#include <string>
#include <vector>

namespace Brevanto {
namespace IM {

class FriendshipWebapi
{
public:
    using StringList = std::vector<std::string>;

    void addFriend(const std::string &body, std::string &response);
    void updateFriendInfo(const std::string &body, std::string &response);
    void delFriend(const std::string &fromId, int32_t deleteType, const StringList &friendIds, std::string &response);
    void checkFriends(const std::string &fromId, const StringList &userIds, int32_t checkType, std::string &response);
    void getFriendInfo(const StringList &userIds, std::string &response);
    void approvFriendApply(const std::string &fromId, const std::string &friendId, int32_t answer,
                           std::string &response);
    void setFriendApplyReaded(const std::string &fromId, std::string &response);
    void addToblackList(const StringList &userIds, int32_t blackType, std::string &response);
    void deleteBlackList(const StringList &userIds, int32_t blackType, std::string &response);
    void createFriendGroup(const StringList &groupNames, const StringList &friendIds, std::string &response);
    void deleteFriendGroup(const StringList &friendGroupIds, std::string &response);
    void renameFriendGroup(const std::string &friendGroupId, const std::string &newName, std::string &response);
    void addFriendsToFriendGroup(const std::string &friendGroupId, const StringList &friendIds, std::string &response);
    void deleteFriendsFromFriendGroup(const std::string &friendGroupId, const StringList &friendIds,
                                      std::string &response);
    void getFriendGroups(const StringList &friendGroupIds, std::string &response);
    void getFriendListBySeq(int64_t lastSequence, std::string &response);
    void getFriendProfileBySeq(int64_t lastSequence, std::string &response);
    void getFriendApplyListBySeq(int64_t lastSequence, std::string &response);
    void getBlackListBySeq(int64_t lastSequence, std::string &response);
    void getRobotsBySeq(int64_t lastSequence, std::string &response);
    void getRobot(const std::string &userId, std::string &response);
};

} // namespace IM
} // namespace Brevanto
