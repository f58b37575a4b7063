#pragma once

// The engine's group service: groups, members and roles, join applications and invitations.
//
// Each request method copies its arguments and the caller's completion into a task on the request worker
// and returns at once; the task calls the group web API, applies a successful answer to the user's
// database and completes (code, error, data, user data). The answers of getGroupsInfo,
// getGroupMemberListInfo and updateGroupMemberInfo are delivered from the callback worker. The service
// must be held by a shared pointer: its tasks keep it alive.

#include "bimsdk/bimcommcallback.h"
#include "bimsdk/service/servicesupport.h"

#include <json/value.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace Brevanto::IM {

class GroupWebapi;

class GroupService : public std::enable_shared_from_this<GroupService>
{
public:
    GroupService();

    // --- the group as a whole ---
    void createGroup(const std::string &groupJson, const BIMCommCallback &callback);
    void updateGroupInfo(const std::string &groupJson, const BIMCommCallback &callback);
    void alterGroupRemark(const std::string &groupId, const std::string &remark, const BIMCommCallback &callback);
    void dismissGroup(const std::string &groupId, const BIMCommCallback &callback);
    void quitGroup(const std::string &groupId, const BIMCommCallback &callback);
    void transferGroupOwner(const std::string &groupId, const std::string &newOwnerId, const BIMCommCallback &callback);
    // Completes from the stored groups, then, when some group is not known since login (or is not joined),
    // once more after fetching them.
    void getGroupsInfo(const std::string &groupIdsJson, const BIMCommCallback &callback);
    void getJoinedGroupList(const BIMCommCallback &callback);

    // --- members ---
    // Completes from the stored members, then, the first time after login per group, once more after the
    // member list was loaded from the web.
    void getGroupMemberListInfo(const std::string &groupId, const BIMCommCallback &callback);
    void addUsersToGroup(const std::string &requestJson, const BIMCommCallback &callback);
    void inviteUserToGroup(const std::string &requestJson, const BIMCommCallback &callback);
    void deleteGroupMember(const std::string &requestJson, const BIMCommCallback &callback);
    void updateGroupMemberInfo(const std::string &requestJson, const BIMCommCallback &callback);
    void getGroupMemberRole(const std::string &requestJson, const BIMCommCallback &callback);
    // type 0: members whose stored user remark contains a keyword; type 1: members whose name in the group
    // does; any other type searches nothing.
    void searchGroupMembers(int type, const std::vector<std::string> &keywords, const BIMCommCallback &callback);

    // --- join applications and invitations ---
    void joinGroup(const std::string &groupId, const std::string &applyAdditional, const BIMCommCallback &callback);
    // decision 1 accepts, 2 refuses.
    void approveJoinGroupApply(const std::string &groupId, const std::string &userId, int decision,
                               const BIMCommCallback &callback);
    void confirmJoinGroupApply(const std::string &requestJson, const BIMCommCallback &callback);
    void approveInviteJoinGroupApply(const std::string &requestJson, const BIMCommCallback &callback);
    void getApplyJoinGroupList(const std::string &groupId, const BIMCommCallback &callback);
    void setGroupApplyReaded(const std::string &groupId, const std::string &userId, const BIMCommCallback &callback);

    // --- what the server holds ---
    // Asks the server again for the group: its row with the members it lists and the user's remarks, then its
    // whole member list from the start (members it no longer lists are stored as gone). Completes with (0, "", the
    // stored member list as getGroupMemberListInfo gives it); a refused or unanswered ask with its code and error and
    // the stored list.
    void reloadGroup(const std::string &groupId, const BIMCommCallback &callback);

    // --- on the calling thread: the login synchronisation and its helpers ---

    // Fetches the listed groups with their members and the group remarks, and stores them. What went wrong: the
    // server's refusal, the engine's code of an answer that could not be read, or code 1 when the store refused;
    // code 0 when they are stored.
    WebFailure loadGroupsFromWeb(const std::list<std::string> &groupIds);
    // The joined groups paged from the stored position (serverSequence < 0: from the start; a positive one the
    // stored position has reached: none), groups left marked as left, then the group remarks. False when a page
    // is refused, or cannot be read or stored within the retry budget.
    bool loadGroupFromWeb(int64_t serverSequence);
    // The groups that have a conversation but no group row, with their remarks.
    bool loadConversationGroupInfo();
    // The group's offline messages (loadOfflineMessages, offlinemessages.h).
    bool getGroupOfflineMessage(const std::string &groupId);
    // The object keys of a custom sticker element (readStickerUrls, offlinemessages.h).
    static bool parseEmojiMessagbody(const Json::Value &content, std::string &thumbUrl, std::string &originalUrl);

private:
    // Runs body on the request worker with this service kept alive.
    template<typename Body> void post(Body body);

    void runCreateGroup(const std::string &groupJson, const BIMCommCallback &callback);
    void runAlterGroupRemark(const std::string &groupId, const std::string &remark, const BIMCommCallback &callback);
    void answerGroupsInfo(const std::list<std::string> &groupIds, const BIMCommCallback &callback);
    void runRefreshGroupsInfo(const std::string &groupIdsJson, const BIMCommCallback &callback);
    void answerMemberList(const std::string &groupId, const BIMCommCallback &callback);
    void runLoadMemberList(const std::string &groupId, const BIMCommCallback &callback);
    void runConfirmJoinGroupApply(const std::string &requestJson, const BIMCommCallback &callback);
    void runApproveInviteJoinGroupApply(const std::string &requestJson, const BIMCommCallback &callback);
    // The group's whole member list from the server, stored as the group's members.
    WebFailure reloadMembers(const std::string &groupId);

    std::shared_ptr<GroupWebapi> m_webapi;
};

} // namespace Brevanto::IM
