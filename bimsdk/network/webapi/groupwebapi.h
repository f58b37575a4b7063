#pragma once

// Web calls of the group side: groups, members, roles, invitations, join applications, remarks, the
// sequence-paged synchronisation and the group offline messages. Each call blocks for at most the web
// API time-out and appends the reply to `response`.

#include <cstdint>
#include <string>

namespace Brevanto {
namespace IM {

class GroupWebapi
{
public:
    void createGroup(const std::string &body, std::string &response);
    void updateGroupInfo(const std::string &body, std::string &response);
    void getGroupInfo(const std::string &body, std::string &response);
    void getUserGroupRole(const std::string &body, std::string &response);
    void addUsersToGroup(const std::string &body, std::string &response);
    void inviteUserToGroup(const std::string &body, std::string &response);
    void deleteGroupMemeber(const std::string &body, std::string &response);
    void updateGroupMemberInfo(const std::string &body, std::string &response);
    void approveInviteJoinGroupApply(const std::string &body, std::string &response);
    void confirmJoinGruopApply(const std::string &body, std::string &response);
    void dismissGroup(const std::string &groupId, std::string &response);
    void quitGroup(const std::string &groupId, std::string &response);
    void transferGroupOwner(const std::string &groupId, const std::string &newOwnerId, std::string &response);
    void applyJoinGroup(const std::string &groupId, const std::string &applyText, std::string &response);
    void dealJoinGroupApply(const std::string &groupId, const std::string &applicantId, int32_t answer,
                            std::string &response);
    // Returns the transport code (0 when any answer arrived).
    int alterGroupRemark(const std::string &groupId, const std::string &remark, std::string &response);
    void getGroupRemark(int64_t lastSequence, std::string &response);
    void getJoinGroupListBySeq(int64_t lastSequence, std::string &response);
    void getGroupMemberListBySeq(const std::string &groupId, int64_t lastSequence, std::string &response);
    void getGroupOfflineMessageBySeq(const std::string &groupId, int64_t lastSyncId, std::string &response);
    // The reply is only logged.
    void reportSyncGroupOfflineMsgFinished(const std::string &groupId, int64_t syncIdStart, int64_t syncIdEnd);
};

} // namespace IM
} // namespace Brevanto
