#pragma once

// The web API answers and pipeline pushes of groups, beside the login road: the login synchronisation delivers
// the joined groups, each group's member list answers by the requested group, the members' and applicants'
// profiles answer the user look-up, and the group operations are accepted. Group events and join applications
// reach the engine as pipeline pushes built here (compact JSON text).

#include "webapipeer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tivora::peers {

struct ScriptedMember
{
    std::string userId;
    std::string userName;
    std::string nickname; // "groupMemberName"; empty shows userName
    int role = 1;         // 1 member, 2 administrator, 3 owner
    std::int64_t joinTime = 0;
};

struct ScriptedGroup
{
    std::string groupId;
    std::string groupName;
    std::string ownerId;
    int groupType = 2;
    int applyJoinOption = 1;
    int ownRole = 1; // the logged-in user's role in the group
    std::vector<ScriptedMember> members;
};

// One joined-group synchronisation entry.
Json::Value joinedGroupEntry(const ScriptedGroup &group);
// One member list element.
Json::Value memberEntry(const ScriptedMember &member);

// Scripts "/v3/group/syncJoinedGroupList" with the groups, "/v3/group/syncGroupMemberList" with the members of
// the group each request names, "/v3/group/getGroup" with the group records, "/v3/account/getUserStandardInfo"
// with the profiles among extraUsers and the members that each request names, and accepts the group operations
// ("/v3/group/addGroup" answers the new group "g-new").
void scriptGroups(WebApiPeer &web, const std::vector<ScriptedGroup> &groups,
                  const std::vector<ScriptedMember> &extraUsers = {});

// Pushes (command, body).
constexpr std::uint16_t kGroupApplyCommand = 1023;
constexpr std::uint16_t kGroupCreatedCommand = 1012;
constexpr std::uint16_t kGroupUpdatedCommand = 1013;
constexpr std::uint16_t kGroupQuitCommand = 1026;
constexpr std::uint16_t kGroupMembersAddedCommand = 1027;
constexpr std::uint16_t kGroupMemberChangedCommand = 1028;
constexpr std::uint16_t kGroupMembersRemovedCommand = 1029;
constexpr std::uint16_t kGroupDismissedCommand = 1040;
constexpr std::uint16_t kGroupRemarkCommand = 1041;

std::string groupApplyPush(const std::string &msgId, const std::string &groupId, const std::string &userId,
                           std::int64_t applyTime);
std::string groupCreatedPush(const std::string &msgId, const ScriptedGroup &group);
std::string groupQuitPush(const std::string &msgId, const std::string &groupId, const std::string &memberId);
std::string groupMembersAddedPush(const std::string &msgId, const std::string &groupId,
                                  const std::vector<std::string> &memberIds);
std::string groupMemberChangedPush(const std::string &msgId, const std::string &groupId, const std::string &memberId,
                                   const std::string &key, const std::string &value);
std::string groupMembersRemovedPush(const std::string &msgId, const std::string &groupId,
                                    const std::vector<std::string> &memberIds);
std::string groupDismissedPush(const std::string &msgId, const std::string &groupId);
std::string groupRemarkPush(const std::string &msgId, const std::string &groupId, const std::string &remark);

} // namespace tivora::peers
