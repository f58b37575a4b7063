// ProtocolManager: the pushes about groups: created with the user in it, changed, dismissed, the user's remark,
// members added, removed, leaving and changed, and join requests with their answers. Each task writes the store,
// acknowledges the push (1045 {"msgId"}) and tells the client, in the order each command needs.

#include "bimsdk/network/protocolmanager.h"

#include "bimsdk/cache/dao/groupdao.h"
#include "bimsdk/cache/dao/userdao.h"
#include "bimsdk/enginecallbacktable.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/jsontext.h"
#include "bimsdk/logtext.h"
#include "bimsdk/network/protocolmanager_p.h"
#include "bimsdk/network/webapi/webapicall.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/service/groupservice.h"
#include "bimsdk/service/userservice.h"
#include "bimsdk/service/webanswers.h"

#include <algorithm>
#include <exception>
#include <list>
#include <memory>

namespace Brevanto {
namespace IM {

namespace {

using pushdetail::acknowledge;
using pushdetail::postTask;

// The role given to members who join a stored group through onMessageAddedGroupNewMember, which
// reads no role from the push. Members of a newly created group bring their own role instead.
constexpr int kAddedMemberRole = 1;

using webanswers::appendCustomItems;

} // namespace

// ---------------------------------------------------------------------------------------------
// The group as a whole

void ProtocolManager::onMessageCreateGroup(const std::string &text, const Json::Value &json)
{
    BIMLOG_DEBUG("onMessageCreateGroup data %s", describeJson(json).c_str());
    postTask([text, json] {
        // The reads and the two member loops' lists come before the first request or write, so a
        // value of the wrong kind anywhere in the push ends in the catch with nothing stored,
        // acknowledged or reported.
        try {
            const std::string msgId = json["msgId"].asString();
            const Json::Value &memberList = json["groupMemberList"];
            const Json::Value &customItems = json["customItem"];
            GroupRecord group;
            group.groupId = json["groupId"].asString();
            group.groupType = json["groupType"].asInt();
            group.groupName = json["groupName"].asString();
            group.groupPhoto = json["groupPhoto"].asString();
            group.ownerId = json["ownerId"].asString();
            group.memberNum = json["memberNum"].asInt();
            group.maxMemberNum = json["maxMemberNum"].asInt();
            group.introduction = json["introduction"].asString();
            group.createTime = json["createTime"].asInt64();
            group.delFlag = 0;

            std::list<ExtendItemRecord> groupItems;
            // The group's own items carry an empty member id, those of its members the member's
            // id. That is what tells the two kinds apart, as both have the same group id.
            appendCustomItems(group.groupId, std::string(), customItems, groupItems);

            // Read once before the loop and searched for each member, so the store is not asked
            // again for every one of them.
            const std::list<std::string> knownUsers = UserDao().getExistUserInfo();
            const std::string ownId = SdkContext::instance().userId();
            std::list<std::string> unknownUsers;
            std::list<GroupMemberRecord> members;
            std::list<ExtendItemRecord> memberItems;
            for (const Json::Value &member : memberList) {
                GroupMemberRecord row;
                row.groupId = group.groupId;
                row.memberId = member["groupMemberId"].asString();
                // With u1 known and the members u1 and u2, only u2 is collected. A stranger listed
                // twice is collected twice.
                if (std::find(knownUsers.begin(), knownUsers.end(), row.memberId) == knownUsers.end())
                    unknownUsers.push_back(row.memberId);
                row.role = member["groupMemberRole"].asInt();
                // Members named at creation count as joined at that moment, so they take the
                // group's own createTime and not the time the push is handled.
                row.joinTime = group.createTime;
                row.delFlag = 0;
                // The user's own role is kept on the group too. If the user is u1 and the list
                // gives u1 the role 2, selfRole becomes 2; if the list leaves the user out,
                // selfRole keeps the record's initial value.
                if (row.memberId == ownId)
                    group.selfRole = row.role;
                appendCustomItems(group.groupId, row.memberId, member["customItem"], memberItems);
                members.push_back(row);
            }
            // Queued behind this task: the profiles of members not stored yet.
            if (!unknownUsers.empty())
                std::make_shared<UserService>()->getUsersInfo(unknownUsers, BIMCommCallback());

            // The group, its members and both sorts of custom items go to the store in one call.
            // An error is logged only; the acknowledgement and the callback follow.
            if (!GroupDao().saveGroupList({group}, members, groupItems, memberItems))
                BIMLOG_ERROR("ProtocolManager::onMessageCreateGroup save group error!");
            acknowledge(msgId);
            EngineCallbackTable::instance().createdGroup.fire(text.c_str());
        } catch (const std::exception &e) {
            BIMLOG_WARN("ProtocolManager::onMessageCreateGroup json catch exception %s", e.what());
        }
    });
}

// The store gets the raw text and takes the changed values from it; only the group's id is read
// here. A key that the update should honour therefore has to be handled in GroupDao, not in this
// task.
void ProtocolManager::onMessageUpdateGroup(const std::string &text, const Json::Value &json)
{
    postTask([text, json] {
        const std::string msgId = json["msgId"].asString();
        const std::string groupId = json["groupId"].asString();
        if (!GroupDao().updateTcpNotifyGroupInfo(text, groupId))
            BIMLOG_ERROR("ProtocolManager::onMessageUpdateGroup data base error!");
        acknowledge(msgId);
        EngineCallbackTable::instance().updateGroup.fire(text.c_str());
    });
}

// Removes or flags a dismissed group, then reports it with the owner's id added. The task captures
// json alone, as the client gets a newly written text instead of the one received.
void ProtocolManager::onMessageDismissGroup(const std::string &text, const Json::Value &json)
{
    postTask([json] {
        const std::string msgId = json["msgId"].asString();
        const std::string groupId = json["groupId"].asString();
        GroupDao dao;
        // Must come before dismissGroup, which may delete the row: the owner's id is needed both
        // to choose between keeping and deleting and for the notice below.
        const GroupRecord stored = dao.getGroupEntityById(groupId);
        // A member keeps the group, flagged removed; the owner's copy goes.
        const bool keep = stored.ownerId != SdkContext::instance().userId();
        // For a group owned by u1, keep is false when the user is u1 and true when the user is u2.
        if (!dao.dismissGroup(groupId, keep))
            BIMLOG_ERROR("ProtocolManager::onMessageDismissGroup data base error!");
        acknowledge(msgId);
        const auto &slot = EngineCallbackTable::instance().dismissGroup;
        // Without a handler the notice is not built at all. The group is dismissed and the push
        // acknowledged by then, so returning here skips nothing but the callback.
        if (!slot.isSet())
            return;
        // A copy is needed because json is const inside the lambda. An "ownerId" the push already
        // has is replaced by the stored one.
        Json::Value notice = json;
        notice["ownerId"] = stored.ownerId;
        slot.fire(writeCompactJson(notice).c_str());
    });
}

void ProtocolManager::onMessageUpdateGroupRemark(const std::string &text, const Json::Value &json)
{
    BIMLOG_INFO("onMessageUpdateGroupRemark, data of %zu bytes %s", text.size(), describeJson(json).c_str());
    postTask([text, json] {
        const std::string msgId = json["msgId"].asString();
        const std::string groupId = json["groupId"].asString();
        const std::string remark = json["groupRemark"].asString();
        // Unlike onMessageUpdateGroup, a failed write ends the task here: the push stays
        // unacknowledged and the client keeps the remark it had.
        if (!GroupDao().updateGroupRemark(groupId, remark)) {
            BIMLOG_ERROR("ProtocolManager::onMessageUpdateGroupRemark data base error!");
            return;
        }
        acknowledge(msgId);
        EngineCallbackTable::instance().updateRemark.fire(text.c_str());
    });
}

// ---------------------------------------------------------------------------------------------
// Members

void ProtocolManager::onMessageAddedGroupNewMember(const std::string &text, const Json::Value &json)
{
    // Two ways to the same end: a group the store lacks is loaded from the web, and the push's
    // member list is then not used; for a stored group the listed members are added directly.
    postTask([text, json] {
        const std::string msgId = json["msgId"].asString();
        const std::string groupId = json["groupId"].asString();
        const Json::Value &memberList = json["memberList"];
        GroupDao dao;
        std::list<std::string> missing;
        // The query's result and its list are separate answers: false means the store could not
        // tell, and then neither branch runs. An empty list after true means that the group is
        // stored. In all cases the push is acknowledged and reported.
        if (dao.getGroupIdNotExistInSDK({groupId}, missing)) {
            if (!missing.empty()) {
                // A group not stored yet is loaded whole, its members with it.
                std::make_shared<GroupService>()->loadGroupsFromWeb(missing);
            } else {
                // Taken once before the loop, so that all members added by one push share the same
                // join time.
                const long long joinTime = webapi::nowSeconds();
                std::list<GroupMemberRecord> members;
                std::list<ExtendItemRecord> memberItems;
                for (const Json::Value &member : memberList) {
                    GroupMemberRecord row;
                    row.groupId = groupId;
                    row.memberId = member["groupMemberId"].asString();
                    row.role = kAddedMemberRole;
                    row.joinTime = joinTime;
                    row.delFlag = 0;
                    appendCustomItems(groupId, row.memberId, member["customItem"], memberItems);
                    members.push_back(row);
                }
                // Members and their custom items are saved together; an error is logged and does
                // not stop the callback.
                if (!dao.saveGroupMember(members, memberItems))
                    BIMLOG_ERROR("ProtocolManager::onMessageAddedGroupNewMember data base error!");
            }
        }
        acknowledge(msgId);
        // This callback takes the group's id as an argument of its own, beside the text of the
        // push.
        EngineCallbackTable::instance().groupAddedMember.fire(groupId.c_str(), text.c_str());
    });
}

// Removes the listed members from a stored group. The elements of "memberList" are plain ids here,
// while the push for added members has objects with a "groupMemberId" under the same key.
void ProtocolManager::onMessageDeleteGroupMember(const std::string &text, const Json::Value &json)
{
    postTask([text, json] {
        const std::string msgId = json["msgId"].asString();
        const std::string groupId = json["groupId"].asString();
        std::list<std::string> memberIds;
        for (const Json::Value &member : json["memberList"])
            memberIds.push_back(member.asString());
        if (!GroupDao().deleteGroupMember(groupId, memberIds))
            BIMLOG_ERROR("ProtocolManager::onMessageDeleteGroupMember data base error!");
        acknowledge(msgId);
        EngineCallbackTable::instance().deleteGroupMember.fire(text.c_str());
    });
}

// Handles both the user's own leaving, perhaps from another place of login, and that of another
// member; the id in the push decides which.
void ProtocolManager::onMessageQuitGroup(const std::string &text, const Json::Value &json)
{
    postTask([text, json] {
        const std::string msgId = json["msgId"].asString();
        const std::string groupId = json["groupId"].asString();
        const std::string memberId = json["groupMemberId"].asString();
        GroupDao dao;
        // The overload is the point: with the user u1, a push naming u1 calls quitGroup for the
        // group as a whole, one naming u2 removes only u2's membership.
        const bool done =
            memberId == SdkContext::instance().userId() ? dao.quitGroup(groupId) : dao.quitGroup(groupId, memberId);
        if (!done)
            BIMLOG_ERROR("ProtocolManager::onMessageQuitGroup data base error!");
        acknowledge(msgId);
        EngineCallbackTable::instance().quitGroup.fire(text.c_str());
    });
}

void ProtocolManager::onMessageModifyGroupMember(const std::string &text, const Json::Value &json)
{
    postTask([text, json] {
        const std::string msgId = json["msgId"].asString();
        // Read though not used here (the store reads the body itself): a value of the wrong kind ends the task.
        static_cast<void>(json["groupId"].asString());
        // A missing key does not end the task: it reads as null, which asString turns into an
        // empty text. An object or array in its place throws before the store is touched.
        static_cast<void>(json["groupMemberId"].asString());
        static_cast<void>(json["groupMemberName"].asString());
        // The store works from the raw text, so which member values are changed is settled in
        // GroupDao.
        if (!GroupDao().updateGroupMemberInfo(text))
            BIMLOG_ERROR("ProtocolManager::onMessageModifyGroupMember data base error!");
        acknowledge(msgId);
        EngineCallbackTable::instance().modifyGroupMember.fire(text.c_str());
    });
}

// ---------------------------------------------------------------------------------------------
// Join requests

void ProtocolManager::onMessageApplyJoinGroup(const std::string &text, const Json::Value &json)
{
    // Stores a request to join and tells the client. The applicant comes under "groupMemberId",
    // although not yet a member, and is kept as the request's userId.
    postTask([text, json] {
        const std::string msgId = json["msgId"].asString();
        GroupApplyRecord apply;
        apply.groupId = json["groupId"].asString();
        apply.userId = json["groupMemberId"].asString();
        apply.applyAdditional = json["applyAdditional"].asString();
        apply.applyTime = json["applyTime"].asInt64();
        if (!GroupDao().saveGroupApply(apply))
            BIMLOG_ERROR("ProtocolManager::onMessageApplyJoinGroup data base error");
        acknowledge(msgId);
        EngineCallbackTable::instance().applyJoinGroup.fire(text.c_str());
    });
}

// Records the answer to a join request, found by group and applicant together, since one user may
// have asked to join several groups.
void ProtocolManager::onMessageApproveJoinGroupApply(const std::string &text, const Json::Value &json)
{
    postTask([text, json] {
        const std::string msgId = json["msgId"].asString();
        const std::string groupId = json["groupId"].asString();
        const std::string userId = json["groupMemberId"].asString();
        const int status = json["approvStatus"].asInt();
        const long long time = json["approTime"].asInt64();
        // Acknowledged before the write, unlike the other tasks here, so the store's result has no
        // bearing on it. The reads above still do: a value of the wrong kind throws before this
        // line.
        acknowledge(msgId);
        if (!GroupDao().approveJoinGroupApply(groupId, userId, status, time))
            BIMLOG_ERROR("ProtocolManager::onMessageApproveJoinGroupApply data base error!");
        // Comes after the write, so a client that asks the store from its callback sees the new
        // status if the update succeeded.
        EngineCallbackTable::instance().approveJoinGroupApply.fire(text.c_str());
    });
}

} // namespace IM
} // namespace Brevanto
