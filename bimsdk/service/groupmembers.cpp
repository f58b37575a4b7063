// GroupService: members and roles, join applications and invitations.

#include "bimsdk/cache/dao/daoutil.h"
#include "bimsdk/cache/dao/userdao.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/jsontext.h"
#include "bimsdk/logtext.h"
#include "bimsdk/network/webapi/groupwebapi.h"
#include "bimsdk/network/webapi/response/httpresponse.h"
#include "bimsdk/network/webapi/userwebapi.h"
#include "bimsdk/network/webapi/webapicall.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/service/groupservice_p.h"
#include "bimsdk/service/storefailures.h"
#include "bimsdk/service/userservice.h"
#include "bimsdk/service/webanswers.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

namespace Brevanto::IM {

namespace {

// The rows, custom items and ids of a member list.
struct MemberList
{
    // Lists rather than vectors, so that reloadMembers can splice the rows of a page onto its
    // total without copying them.
    std::list<GroupMemberRecord> members;
    std::list<ExtendItemRecord> items;
    // The memberId of each row in members, in the same order. It is kept apart because the profile
    // request takes a vector of ids and reloadMembers compares the stored members with it.
    std::vector<std::string> ids;
};

// The members of a "v3/group/syncGroupMemberList" reply; the group's own role follows the own entry.
MemberList readMemberList(const std::string &groupId, const Json::Value &dataList, bool withItems)
{
    // Callers pass the reply's "dataList"; when that is missing it reads as null, the loop runs
    // zero times and all three lists come back empty.
    MemberList list;
    const std::string self = webapi::ownId();
    for (const Json::Value &member : dataList) {
        // An entry with a field of the wrong JSON type throws out of here, and the whole list is
        // lost with it. Nothing in this function catches that.
        GroupMemberRecord row = memberRowOf(groupId, member);
        // Without withItems the items list stays empty, which suits a caller that stores the
        // member rows only.
        if (withItems)
            webanswers::appendCustomItems(groupId, row.memberId, member["customItem"], list.items);
        // This writes to the database while the list is still being read, before the caller has
        // saved any of the rows. A failed write is only logged, and the own entry still goes into
        // the list like the others.
        if (row.memberId == self && !GroupDao().updateGroupMemberRole(groupId, row.role))
            BIMLOG_ERROR("GroupService: the own role in group %s was not stored", groupId.c_str());
        list.ids.push_back(row.memberId);
        list.members.push_back(row);
    }
    return list;
}

// Stores the profiles of the listed users that are not stored yet; users already stored stay as they are.
void storeNewMemberUsers(const std::vector<std::string> &userIds)
{
    // One request asks for all the given ids together. When it is unanswered or refused the
    // function returns quietly, so callers go on to store the members without new profiles.
    UserWebapi webapi;
    GetUserProfileResponse response;
    if (!askServer(webapi, &UserWebapi::getUsersInfo, response, userIds) || response.getCode() != 0)
        return;
    UserDao dao;
    // Read once before the loop, then searched for each profile. With stored users A and B and
    // profiles for B and C, only C gets a row and custom items.
    const std::list<std::string> stored = dao.getExistUserInfo();
    std::list<ProfileRecord> rows;
    std::list<ExtendItemRecord> items;
    for (const UserProfileRecord &profile : response.getUserProfiles()) {
        if (std::find(stored.begin(), stored.end(), profile.userId) != stored.end())
            continue;
        rows.push_back(userRowOf(profile, profile.remark));
        appendUserItems(profile, items);
    }
    // The custom items are saved only after the user rows went in: a failed saveUserList
    // short-circuits the condition and skips saveUserExtendList.
    if (!dao.saveUserList(rows) || !dao.saveUserExtendList(items))
        BIMLOG_WARN("GroupService::getGroupMemberListInfo save user data base error!");
}

// The caller's request with the client type added, and its "groupId". A request that is not an object
// becomes one; a "groupId" that is not text is logged and read as empty.
std::string withClientType(const std::string &requestJson, std::string &groupId)
{
    // Both outputs come from one parse: the return value is the body to send, and groupId is
    // filled for the caller's own database work. An unreadable request becomes an empty object, so
    // the body then carries only the client type.
    Json::Value request;
    if (!readJson(requestJson, request) || !request.isObject())
        request = Json::Value(Json::objectValue);
    try {
        // The const view matters: the non-const operator[] would insert a null "groupId" into a
        // request that has none, and that null would be sent to the server. A missing key reads as
        // an empty string here, while an array or object throws and leaves groupId as the caller
        // passed it.
        groupId = static_cast<const Json::Value &>(request)["groupId"].asString();
    } catch (const std::exception &e) {
        BIMLOG_ERROR("GroupService::parseMessage error %s", e.what());
    }
    // Assigned after the lookup and without a check, so a "clientType" already in the caller's
    // request is replaced.
    request["clientType"] = Json::UInt(webapi::clientType());
    return writeCompactJsonEscaped(request);
}

// The member update for the store: the request's "standardItem", and the nickname ("groupMemberName") and role
// ("groupMemberRole") a request may name at its top level as the client's does, as items of it where the request's
// own items do not name them already. A request that is not an object, or whose items are no array, is passed on as it
// is.
std::string memberUpdateForStore(const std::string &requestJson)
{
    // For example, {"groupMemberName":"Ann"} gains
    // "standardItem":[{"key":"groupMemberName","value":"Ann"}]. The top-level name stays in the
    // request beside the new item.
    Json::Value request;
    if (!readJson(requestJson, request) || !request.isObject())
        return requestJson;
    // A reference into request, so the appends below change the document that is written out at
    // the end. The non-const operator[] creates the member as null when it is missing, which the
    // next check turns into an empty array.
    Json::Value &items = request["standardItem"];
    if (items.isNull())
        items = Json::Value(Json::arrayValue);
    else if (!items.isArray())
        return requestJson;
    for (const char *key : {"groupMemberName", "groupMemberRole"}) {
        // Looked up through a const view so that an absent key is not added to the request as
        // null. An absent key and an explicit null are both skipped.
        const Json::Value &value = static_cast<const Json::Value &>(request)[key];
        if (value.isNull())
            continue;
        // An item the caller wrote wins over the top-level value. With an item for
        // "groupMemberRole" present, a top-level "groupMemberRole" is ignored and no second item
        // with that key is added.
        const bool named = std::any_of(items.begin(), items.end(), [key](const Json::Value &item) {
            // The type is tested first because looking up a key in an element that is, say, a
            // number or a string would throw.
            return item.isObject() && item["key"] == key;
        });
        if (named)
            continue;
        Json::Value item(Json::objectValue);
        item["key"] = key;
        item["value"] = value;
        items.append(item);
    }
    return writeCompactJsonEscaped(request);
}

} // namespace

// Shared through the service's private header. Missing fields read as an empty string or 0, but a
// value that cannot be converted throws, so callers that must still complete need a handler around
// it.
GroupMemberRecord memberRowOf(const std::string &groupId, const Json::Value &member)
{
    GroupMemberRecord row;
    row.groupId = groupId;
    row.memberId = member["groupMemberId"].asString();
    row.role = member["groupMemberRole"].asInt();
    row.memberName = member["groupMemberName"].asString();
    row.joinTime = member["joinTime"].asInt64();
    // Copied as the server sent it. Entries are not filtered by this flag here, so a row with it
    // set reaches the store like the others.
    row.delFlag = member["delFlag"].asInt();
    return row;
}

// ---------------------------------------------------------------------------------------------
// Member list

void GroupService::getGroupMemberListInfo(const std::string &groupId, const BIMCommCallback &callback)
{
    // Two posted steps share one callback: the first answers from the database at once, the second
    // loads from the server and answers again. The callback may therefore run twice for one call,
    // and only once when the group's members were already marked as stored. The arguments are
    // captured by value because the steps can outlive the caller's references.
    post([groupId, callback](GroupService &service) { service.answerMemberList(groupId, callback); });
    post([groupId, callback](GroupService &service) { service.runLoadMemberList(groupId, callback); });
}

// Reads the database in the calling step and hands only the finished text to the callback worker,
// so the callback itself runs there. Used both for the first answer and for the one after the
// load.
void GroupService::answerMemberList(const std::string &groupId, const BIMCommCallback &callback)
{
    std::string members;
    const bool read = GroupDao().getGroupMemberList(groupId, members);
    postToCallbackWorker([read, members, callback] {
        if (read)
            complete(callback, 0, "success", members);
        else
            complete(callback, 1, "data base error", std::string());
    });
}

// When the group is already marked this returns without completing, since answerMemberList has
// been posted separately for the same request.
void GroupService::runLoadMemberList(const std::string &groupId, const BIMCommCallback &callback)
{
    // Once per login and group; later requests answer from the database only.
    if (SdkContext::instance().markGroupMembersStored(groupId))
        return;
    // The handler covers reply fields of an unexpected type as well as the saves, so control
    // reaches the second answer below whatever happens in the load.
    try {
        HttpResponse response;
        // Sequence 0 asks for the members from the start, whatever position is stored for the
        // group.
        if (askServer(*m_webapi, &GroupWebapi::getGroupMemberListBySeq, response, groupId, 0LL) &&
            response.getCode() == 0) {
            // A reference into response, which has to stay alive until the list has been read from
            // it.
            const Json::Value &data = response.getRoot()["data"];
            const long long maxSequence = data["maxSequence"].asInt64();
            const MemberList list = readMemberList(groupId, data["dataList"], true);
            if (!list.ids.empty())
                storeNewMemberUsers(list.ids);
            GroupDao dao;
            // The member sequence describes the stored rows, so it is kept only once they are stored.
            if (!dao.saveGroupMemberList(list.members, list.items))
                BIMLOG_WARN("GroupService::loadGroupFromWeb data base error!");
            else if (!dao.saveSyncMultiItemSequence(groupId, maxSequence, SyncGroupMembers))
                BIMLOG_WARN("GroupService::loadGroupFromWeb data base error!");
        }
    } catch (const std::exception &e) {
        BIMLOG_ERROR("GroupService::getGroupMemberListInfo catch exception %s", e.what());
    }
    // Runs after a failed load too, so the caller then gets the rows the database holds, with the
    // code of the database read and not that of the server.
    answerMemberList(groupId, callback);
}

// ---------------------------------------------------------------------------------------------
// What the server holds

void GroupService::reloadGroup(const std::string &groupId, const BIMCommCallback &callback)
{
    // The steps run in order inside one posted task, and the second is skipped when the first
    // fails. The completion carries the first failure met, together with whatever member list the
    // database holds by then.
    post([groupId, callback](GroupService &service) {
        // The group's row with the members its answer lists, then the whole member list on its own: a group
        // answer need not list them all.
        WebFailure failure = service.loadGroupsFromWeb({groupId});
        if (failure.code == 0)
            failure = service.reloadMembers(groupId);
        std::string members;
        // The read stands first in the condition so that it runs even after an earlier failure and
        // still fills members. Its own error is reported only when nothing failed before it.
        if (!GroupDao().getGroupMemberList(groupId, members) && failure.code == 0)
            failure = {1, "data base error"};
        complete(callback, failure.code, failure.error, members);
    });
}

// Collects the complete list from the server first and touches the member rows only afterwards,
// because a member may be removed only when no page lists them. Returns code 0 once rows and
// removals are stored.
WebFailure GroupService::reloadMembers(const std::string &groupId)
{
    MemberList listed;
    int64_t sequence = 0;
    // The first function asks for a page from a given position and the second takes in the page's
    // data. The rows gather in listed across pages, and sequence is saved at the end as the
    // group's member position.
    const WebFailure failure = reloadPages(
        "GroupService::reloadMembers",
        [&](int64_t from, HttpResponse &response) {
            return askServer(*m_webapi, &GroupWebapi::getGroupMemberListBySeq, response, groupId, from);
        },
        [&](const Json::Value &data) -> WebFailure {
            // The page is read completely before anything is moved into listed, so an entry that
            // throws halfway through leaves the total without a partial page.
            MemberList page = readMemberList(groupId, data["dataList"], true);
            listed.members.splice(listed.members.end(), page.members);
            listed.items.splice(listed.items.end(), page.items);
            listed.ids.insert(listed.ids.end(), page.ids.begin(), page.ids.end());
            return {};
        },
        sequence);
    // Returning here keeps the stored members: comparing them with an incomplete list would count
    // those on the unread pages as gone.
    if (failure.code != 0)
        return failure;

    // The stored members the server no longer lists are gone.
    std::list<std::string> gone;
    std::string stored;
    Json::Value storedList;
    // If the stored list cannot be read or parsed, gone stays empty and no member is removed,
    // while the listed ones are still saved.
    if (GroupDao().getGroupMemberList(groupId, stored) && readJson(stored, storedList)) {
        // The const reference makes a missing "groupMemberList" read as null, which gives the loop
        // nothing to do.
        const Json::Value &read = storedList;
        for (const Json::Value &member : read["groupMemberList"]) {
            const std::string id = member["groupMemberId"].asString();
            // With A, B and C stored and A, C and D listed, only B ends up in gone; D is new and
            // comes in with the save below.
            if (std::find(listed.ids.begin(), listed.ids.end(), id) == listed.ids.end())
                gone.push_back(id);
        }
    }
    if (!listed.ids.empty())
        storeNewMemberUsers(listed.ids);
    GroupDao dao;
    // The listed members are saved before the others are removed, and a failed save skips the
    // removal. Either failure returns before the sequence is written, so the stored position does
    // not move past rows that are not there.
    if (!dao.saveGroupMemberList(listed.members, listed.items) || !dao.deleteGroupMember(groupId, gone)) {
        BIMLOG_ERROR("GroupService::reloadMembers the members of %s were not stored", groupId.c_str());
        return {1, StoreFailures::errorText(daoutil::lastStoreFailure(), "data base error")};
    }
    // The rows are already in place at this point, so a failure here is logged and the reload
    // still counts as successful.
    if (!dao.saveSyncMultiItemSequence(groupId, sequence, SyncGroupMembers))
        BIMLOG_WARN("GroupService::reloadMembers the member sequence of %s was not stored", groupId.c_str());
    BIMLOG_INFO("GroupService::reloadMembers group %s: %zu members listed, %zu gone", groupId.c_str(),
                listed.ids.size(), gone.size());
    return {};
}

// ---------------------------------------------------------------------------------------------
// Adding, inviting, removing and changing members

void GroupService::addUsersToGroup(const std::string &requestJson, const BIMCommCallback &callback)
{
    // The request goes to the server first, and the database follows only when the reply has code
    // 0. A failed write is logged and does not change the completion, which reports the server's
    // result and hands the caller's request back as data.
    post([requestJson, callback](GroupService &service) {
        HttpResponse response;
        if (!askServer(*service.m_webapi, &GroupWebapi::addUsersToGroup, response, requestJson)) {
            completeUnanswered(callback, response, requestJson, "GroupService::addUsersToGroup");
            return;
        }
        if (response.getCode() == 0 && !GroupDao().addUserToGroup(requestJson))
            BIMLOG_ERROR("GroupService add User to Group data base error!");
        complete(callback, response.getCode(), response.getError(), requestJson);
    });
}

void GroupService::inviteUserToGroup(const std::string &requestJson, const BIMCommCallback &callback)
{
    // Stores nothing locally, even on success; the caller gets the server's code and error with
    // the request as data.
    post([requestJson, callback](GroupService &service) {
        HttpResponse response;
        if (askServer(*service.m_webapi, &GroupWebapi::inviteUserToGroup, response, requestJson))
            complete(callback, response.getCode(), response.getError(), requestJson);
        else
            completeUnanswered(callback, response, requestJson, "GroupService::inviteUserToGroup");
    });
}

void GroupService::deleteGroupMember(const std::string &requestJson, const BIMCommCallback &callback)
{
    // Removes the members on the server first and takes them out of the database only after code
    // 0, reading the group and the ids from the same request text that was sent.
    post([requestJson, callback](GroupService &service) {
        HttpResponse response;
        if (!askServer(*service.m_webapi, &GroupWebapi::deleteGroupMemeber, response, requestJson)) {
            completeUnanswered(callback, response, requestJson, "GroupService::deleteGroupMember");
            return;
        }
        if (response.getCode() == 0) {
            // Reading the ids can throw when a field has an unexpected type. Caught here, it costs
            // only the local removal, and the caller still gets the server's result.
            try {
                Json::Value parsed;
                readJson(requestJson, parsed);
                // Lookups through the const reference leave the parsed request as it is and give
                // null for a missing key.
                const Json::Value &request = parsed;
                if (!GroupDao().deleteGroupMember(request["groupId"].asString(), stringsOf(request["groupMemberId"])))
                    BIMLOG_ERROR("GroupService::deleteGroupMember data base error");
            } catch (const std::exception &e) {
                BIMLOG_ERROR("HttpResponse::parseMessage error %s", e.what());
            }
        }
        complete(callback, response.getCode(), response.getError(), requestJson);
    });
}

void GroupService::updateGroupMemberInfo(const std::string &requestJson, const BIMCommCallback &callback)
{
    post([requestJson, callback](GroupService &service) {
        // Held by a shared pointer because the completion runs on the callback worker, after this
        // task has returned and its locals are gone. Both outcomes, answered and unanswered, are
        // delivered there.
        auto response = std::make_shared<HttpResponse>();
        if (!askServer(*service.m_webapi, &GroupWebapi::updateGroupMemberInfo, *response, requestJson)) {
            postToCallbackWorker([response, requestJson, callback] {
                completeUnanswered(callback, *response, requestJson, "GroupService::updateGroupMemberInfo");
            });
            return;
        }
        // The server gets the caller's text unchanged; only the store gets the form in which a
        // top-level name or role has become an item.
        if (response->getCode() == 0 && !GroupDao().updateGroupMemberInfo(memberUpdateForStore(requestJson)))
            BIMLOG_ERROR("GroupService::updateGroupMemberInfo data base error!");
        postToCallbackWorker([response, requestJson, callback] {
            std::this_thread::sleep_for(std::chrono::microseconds(5));
            complete(callback, response->getCode(), response->getError(), requestJson);
        });
    });
}

void GroupService::getGroupMemberRole(const std::string &requestJson, const BIMCommCallback &callback)
{
    post([requestJson, callback](GroupService &service) {
        HttpResponse response;
        // An unanswered request completes with the response body as data, whereas the requests
        // that change members give the caller's own request back.
        if (!askServer(*service.m_webapi, &GroupWebapi::getUserGroupRole, response, requestJson))
            completeUnanswered(callback, response, response.body(), "GroupService::getGroupMemberRole");
        else
            completeWithReply(callback, response);
    });
}

void GroupService::searchGroupMembers(int type, const std::vector<std::string> &keywords,
                                      const BIMCommCallback &callback)
{
    // Searches the database only, without asking the server. The failure code is -1, unlike the 1
    // that the other database reads here complete with.
    post([type, keywords, callback](GroupService &) {
        std::string found;
        if (GroupDao().searchGroupMembers(type, toList(keywords), found)) {
            complete(callback, 0, "success", found);
            return;
        }
        BIMLOG_ERROR("GroupService::searchGroupMembers data error");
        completeWithoutData(callback, -1, "GroupService::searchGroupMembers data error");
    });
}

// ---------------------------------------------------------------------------------------------
// Join applications and invitations

void GroupService::joinGroup(const std::string &groupId, const std::string &applyAdditional,
                             const BIMCommCallback &callback)
{
    // Sends the application and passes the reply on; nothing is written to the database in this
    // step.
    post([groupId, applyAdditional, callback](GroupService &service) {
        HttpResponse response;
        if (!askServer(*service.m_webapi, &GroupWebapi::applyJoinGroup, response, groupId, applyAdditional))
            completeUnanswered(callback, response, std::string(), "GroupService::joinGroup");
        else
            completeWithReply(callback, response);
    });
}

void GroupService::approveJoinGroupApply(const std::string &groupId, const std::string &userId, int decision,
                                         const BIMCommCallback &callback)
{
    // The decision is recorded locally only after the server accepted it with code 0. The reply is
    // passed on even when that write fails.
    post([groupId, userId, decision, callback](GroupService &service) {
        HttpResponse response;
        if (!askServer(*service.m_webapi, &GroupWebapi::dealJoinGroupApply, response, groupId, userId, decision)) {
            completeUnanswered(callback, response, std::string(), "GroupService::approveJoinGroupApply");
            return;
        }
        if (response.getCode() == 0 &&
            !GroupDao().approveJoinGroupApply(groupId, userId, decision, webapi::nowSeconds()))
            BIMLOG_ERROR("GroupService::transferGroupOwner data base error!");
        completeWithReply(callback, response);
    });
}

void GroupService::confirmJoinGroupApply(const std::string &requestJson, const BIMCommCallback &callback)
{
    post([requestJson, callback](GroupService &service) { service.runConfirmJoinGroupApply(requestJson, callback); });
}

// On code 0 the user's own member row is written straight away from what is known locally, without
// asking the server for the member list.
void GroupService::runConfirmJoinGroupApply(const std::string &requestJson, const BIMCommCallback &callback)
{
    std::string groupId;
    // Fills groupId as a side effect, so it has to run before the member row below is built.
    const std::string body = withClientType(requestJson, groupId);
    HttpResponse response;
    if (!askServer(*m_webapi, &GroupWebapi::confirmJoinGruopApply, response, body)) {
        completeUnanswered(callback, response, requestJson, "GroupService::confirmJoinGroupApply");
        return;
    }
    if (response.getCode() == 0) {
        // Only the group, the id, the role and the join time are set; the other fields keep the
        // record's defaults, and no custom items are passed.
        GroupMemberRecord self;
        self.groupId = groupId;
        self.memberId = webapi::ownId();
        self.role = kMemberRole;
        self.joinTime = serverNowSeconds();
        if (!GroupDao().saveGroupMember({self}, {}))
            BIMLOG_ERROR("GroupService confirmJoinGroupApply data base error");
    }
    complete(callback, response.getCode(), response.getError(), requestJson);
}

void GroupService::approveInviteJoinGroupApply(const std::string &requestJson, const BIMCommCallback &callback)
{
    post([requestJson, callback](GroupService &service) {
        service.runApproveInviteJoinGroupApply(requestJson, callback);
    });
}

// Two requests in a row: the approval decides what the caller is told, and the member refresh
// after it is made only when the approval has code 0.
void GroupService::runApproveInviteJoinGroupApply(const std::string &requestJson, const BIMCommCallback &callback)
{
    std::string groupId;
    const std::string body = withClientType(requestJson, groupId);
    // Kept apart from the refresh response below, because the final completion still reads the
    // approval's code and error after the second request has been made.
    HttpResponse approval;
    if (!askServer(*m_webapi, &GroupWebapi::approveInviteJoinGroupApply, approval, body)) {
        completeUnanswered(callback, approval, requestJson, "GroupService::approveInviteJoinGroupApply");
        return;
    }
    if (approval.getCode() != 0) {
        complete(callback, approval.getCode(), approval.getError(), requestJson);
        return;
    }

    // The approval went through: bring the members up to date from the stored member sequence. The
    // completion reports the approval; a refresh that fails only leaves the members as they were.
    try {
        GroupDao dao;
        HttpResponse refresh;
        // The refresh starts at the stored position, so it asks for later changes and not for the
        // whole list as runLoadMemberList does.
        const long long sequence = dao.getSyncItemSequence(groupId, SyncGroupMembers);
        if (askServer(*m_webapi, &GroupWebapi::getGroupMemberListBySeq, refresh, groupId, sequence) &&
            refresh.getCode() == 0) {
            // Custom items are left out here and the stored sequence is not advanced, so asking
            // again from that position covers these entries once more.
            const MemberList list = readMemberList(groupId, refresh.getRoot()["data"]["dataList"], false);
            if (!dao.saveGroupMember(list.members, {}))
                BIMLOG_ERROR("GroupService approveInviteJoinGroupApply data base error");
        } else {
            BIMLOG_WARN("GroupService approveInviteJoinGroupApply member refresh failed: %s",
                        describeJsonText(refresh.body()).c_str());
        }
    } catch (const std::exception &e) {
        BIMLOG_ERROR("GroupService::parseMessage error %s", e.what());
    }
    complete(callback, approval.getCode(), approval.getError(), requestJson);
}

// Answers from the stored applications alone; no request goes to the server. A failed read
// completes with code 1 and empty data.
void GroupService::getApplyJoinGroupList(const std::string &groupId, const BIMCommCallback &callback)
{
    post([groupId, callback](GroupService &) {
        std::string applications;
        if (GroupDao().getApplyJoinGroupList(groupId, applications)) {
            complete(callback, 0, "sucess", applications);
            return;
        }
        BIMLOG_ERROR("GroupService getApplyJoinGroupList data base error!");
        complete(callback, 1, "data base error", std::string());
    });
}

void GroupService::setGroupApplyReaded(const std::string &groupId, const std::string &userId,
                                       const BIMCommCallback &callback)
{
    // Changes the mark in the database only. The completion says whether that write succeeded and
    // carries no data in either case.
    post([groupId, userId, callback](GroupService &) {
        if (GroupDao().setJoinGroupApplyReaded(groupId, userId))
            complete(callback, 0, "success", std::string());
        else
            complete(callback, 1, "data base error", std::string());
    });
}

} // namespace Brevanto::IM
