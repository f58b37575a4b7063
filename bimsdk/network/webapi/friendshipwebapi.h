#pragma once

// Web calls of the friendship side: friends, applications, the black list, friend groups, friend checks,
// profiles, robots and the sequence-paged synchronisation. Each call blocks for at most the web API
// time-out, appends the reply to `response` and returns the transport's code (0 when an answer arrived).

#include <cstdint>
#include <string>
#include <vector>

namespace Brevanto {
namespace IM {

class FriendshipWebapi
{
public:
    using StringList = std::vector<std::string>;

    int addFriend(const std::string &body, std::string &response);
    int updateFriendInfo(const std::string &body, std::string &response);
    int delFriend(const std::string &fromId, int32_t deleteType, const StringList &friendIds, std::string &response);
    int checkFriends(const std::string &fromId, const StringList &userIds, int32_t checkType, std::string &response);
    int getFriendInfo(const StringList &userIds, std::string &response);
    int approvFriendApply(const std::string &fromId, const std::string &friendId, int32_t answer,
                          std::string &response);
    int setFriendApplyReaded(const std::string &fromId, std::string &response);
    int addToblackList(const StringList &userIds, int32_t blackType, std::string &response);
    int deleteBlackList(const StringList &userIds, int32_t blackType, std::string &response);
    int createFriendGroup(const StringList &groupNames, const StringList &friendIds, std::string &response);
    int deleteFriendGroup(const StringList &friendGroupIds, std::string &response);
    int renameFriendGroup(const std::string &friendGroupId, const std::string &newName, std::string &response);
    int addFriendsToFriendGroup(const std::string &friendGroupId, const StringList &friendIds, std::string &response);
    int deleteFriendsFromFriendGroup(const std::string &friendGroupId, const StringList &friendIds,
                                     std::string &response);
    int getFriendGroups(const StringList &friendGroupIds, std::string &response);
    int getFriendListBySeq(int64_t lastSequence, std::string &response);
    int getFriendProfileBySeq(int64_t lastSequence, std::string &response);
    int getFriendApplyListBySeq(int64_t lastSequence, std::string &response);
    int getBlackListBySeq(int64_t lastSequence, std::string &response);
    int getRobotsBySeq(int64_t lastSequence, std::string &response);
    int getRobot(const std::string &userId, std::string &response);
};

} // namespace IM
} // namespace Brevanto
