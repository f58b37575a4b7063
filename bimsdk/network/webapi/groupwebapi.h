#pragma once

// Web calls of the group side: groups, members, roles, invitations, join applications, remarks, the
// sequence-paged synchronisation and the group offline messages. Each call blocks for at most the web
// API time-out, appends the reply to `response` and returns the transport's code (0 when an answer arrived).

#include <cstdint>
#include <string>

namespace Brevanto {
namespace IM {

class GroupWebapi
{
public:
    int createGroup(const std::string &body, std::string &response);
    int updateGroupInfo(const std::string &body, std::string &response);
    int getGroupInfo(const std::string &body, std::string &response);
    int getUserGroupRole(const std::string &body, std::string &response);
    int addUsersToGroup(const std::string &body, std::string &response);
    int inviteUserToGroup(const std::string &body, std::string &response);
    int deleteGroupMemeber(const std::string &body, std::string &response);
    int updateGroupMemberInfo(const std::string &body, std::string &response);
    int approveInviteJoinGroupApply(const std::string &body, std::string &response);
    int confirmJoinGruopApply(const std::string &body, std::string &response);
    int dismissGroup(const std::string &groupId, std::string &response);
    int quitGroup(const std::string &groupId, std::string &response);
    int transferGroupOwner(const std::string &groupId, const std::string &newOwnerId, std::string &response);
    int applyJoinGroup(const std::string &groupId, const std::string &applyText, std::string &response);
    int dealJoinGroupApply(const std::string &groupId, const std::string &applicantId, int32_t answer,
                           std::string &response);
    int alterGroupRemark(const std::string &groupId, const std::string &remark, std::string &response);
    int getGroupRemark(int64_t lastSequence, std::string &response);
    int getJoinGroupListBySeq(int64_t lastSequence, std::string &response);
    int getGroupMemberListBySeq(const std::string &groupId, int64_t lastSequence, std::string &response);
    int getGroupOfflineMessageBySeq(const std::string &groupId, int64_t lastSyncId, std::string &response);
    // The reply is only logged.
    void reportSyncGroupOfflineMsgFinished(const std::string &groupId, int64_t syncIdStart, int64_t syncIdEnd);
};

} // namespace IM
} // namespace Brevanto
