// GroupService: the group as a whole (create, update, remark, dismiss, quit, hand over, read). Members,
// join applications and invitations are in groupmembers.cpp.

#include "bimsdk/service/groupservice.h"

#include "bimsdk/cache/dao/groupdao.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/jsontext.h"
#include "bimsdk/network/webapi/groupwebapi.h"
#include "bimsdk/network/webapi/response/httpresponse.h"
#include "bimsdk/network/webapi/webapicall.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/service/groupservice_p.h"
#include "bimsdk/service/servicesupport.h"
#include "bimsdk/service/webanswers.h"

#include <algorithm>
#include <exception>
#include <set>

namespace Brevanto::IM {

namespace {

// Builds the per-group object of the getGroupsInfo answer. Its keys differ from those of
// getJoinedGroupList: the user's own role is "selfRole" here and "groupMemberRole" there, and the
// notification text is left out here, so the two shapes are not interchangeable for a caller.
Json::Value groupObject(const GroupRecord &group, const std::list<ExtendItemRecord> &items)
{
    Json::Value object;
    object["groupId"] = group.groupId;
    object["groupName"] = group.groupName;
    object["groupRemark"] = group.groupRemark;
    object["groupType"] = group.groupType;
    object["groupPhoto"] = group.groupPhoto;
    object["introduction"] = group.introduction;
    object["ownerId"] = group.ownerId;
    object["memberNum"] = group.memberNum;
    object["maxMemberNum"] = group.maxMemberNum;
    object["selfRole"] = group.selfRole;
    object["applyJoinOption"] = group.applyJoinOption;
    object["delFlag"] = group.delFlag;
    for (const ExtendItemRecord &item : items) {
        // The list holds the items of all the groups that were queried together, so each group
        // picks out its own by id.
        if (item.id != group.groupId)
            continue;
        Json::Value pair;
        pair["key"] = item.key;
        pair["value"] = item.value;
        // The first append turns the absent key into an array. A group without items therefore has
        // no "customItem" key at all, not an empty array.
        object["customItem"].append(pair);
    }
    return object;
}

// The "groupIdList" strings of a getGroupsInfo request; text that is not JSON gives none.
std::list<std::string> requestedGroupIds(const std::string &groupIdsJson)
{
    Json::Value request;
    if (!readJson(groupIdsJson, request))
        return {};
    // The cast selects the const operator[], which gives a null value for a missing key where the
    // non-const one would insert it. On a top-level array such as ["g1"] it throws, and the
    // handlers in getGroupsInfo catch that.
    return stringsOf(static_cast<const Json::Value &>(request)["groupIdList"]);
}

} // namespace

// Defined here and not in the header because GroupWebapi is just forward-declared there, while
// make_shared needs the complete type.
GroupService::GroupService()
    : m_webapi(std::make_shared<GroupWebapi>())
{}

// ---------------------------------------------------------------------------------------------
// Create

void GroupService::createGroup(const std::string &groupJson, const BIMCommCallback &callback)
{
    post([groupJson, callback](GroupService &service) { service.runCreateGroup(groupJson, callback); });
}

// Creates the group on the server, then builds the local rows from two sources: the id, photo,
// member limit and creation time come from the answer, the rest from the caller's own request. The
// data handed back on success is what the database returns after the save, not the server's text.
void GroupService::runCreateGroup(const std::string &groupJson, const BIMCommCallback &callback)
{
    Json::Value parsed;
    std::string parseError;
    if (!readJson(groupJson, parsed, parseError)) {
        BIMLOG_ERROR("GroupService::createGroup parse json error = %s", parseError.c_str());
        complete(callback, 1, "the group request is not JSON: " + parseError, std::string());
        return;
    }
    // Read through a const reference, so looking up an absent key gives null (an empty string or 0
    // once converted) and does not add the key to the parsed request.
    const Json::Value &request = parsed;

    HttpResponse response;
    // False means there was no readable answer. A refusal by the server counts as an answer: it
    // gives true and is sorted out by the code check that follows. The caller's text is sent as it
    // came, not written again from the parsed value.
    if (!askServer(*m_webapi, &GroupWebapi::createGroup, response, groupJson)) {
        completeUnanswered(callback, response, std::string(), "GroupService::createGroup");
        return;
    }
    if (response.getCode() != 0) {
        completeWithReply(callback, response);
        return;
    }

    std::string answer;
    // The JSON conversions throw when a field has the wrong type, for example an object where a
    // string is expected. The block covers fields of the request as well as of the answer, so
    // either can end in the handler below.
    try {
        const Json::Value &data = response.getRoot()["data"];
        GroupRecord group;
        group.groupId = data["groupId"].asString();
        group.groupPhoto = data["groupPhoto"].asString();
        group.maxMemberNum = data["maxMemberNum"].asInt();
        group.createTime = data["createTime"].asInt64();
        group.groupName = request["groupName"].asString();
        group.ownerId = request["ownerId"].asString();
        group.groupType = request["groupType"].asInt();
        group.introduction = request["introduction"].asString();
        group.applyJoinOption = request["applyJoinOption"].asInt();
        // Set because this user has just created the group; neither the request nor the answer is
        // consulted for it.
        group.selfRole = kOwnerRole;
        group.delFlag = 0;

        // Collected before the member loop so that each requested member can be checked against
        // the refused ids while its row is built.
        std::set<std::string> failed;
        for (const Json::Value &member : data["failureGroupMember"])
            failed.insert(member["groupMemberId"].asString());

        std::list<ExtendItemRecord> groupItems;
        webanswers::appendCustomItems(group.groupId, std::string(), request["customItem"], groupItems);

        // Members the server could not add are left out, and so only they lower the count.
        std::list<GroupMemberRecord> members;
        std::list<ExtendItemRecord> memberItems;
        for (const Json::Value &member : request["groupMemberList"]) {
            GroupMemberRecord row = memberRowOf(group.groupId, member);
            if (failed.count(row.memberId) != 0)
                continue;
            // Overrides whatever memberRowOf took from the request element, so a "delFlag" sent by
            // the caller cannot store a new member as gone.
            row.delFlag = 0;
            webanswers::appendCustomItems(group.groupId, row.memberId, member["customItem"], memberItems);
            members.push_back(row);
        }
        // Counts the rows kept, not the members requested: with five listed and two of them in
        // "failureGroupMember", three rows are saved and memberNum is 3.
        group.memberNum = static_cast<int>(members.size());

        GroupDao dao;
        // The read-back runs after a successful save and fills the answer. If either step fails,
        // the group still exists on the server, so the completion below keeps code 0 and carries
        // empty data. A caller must be ready for success without a group object.
        if (!dao.saveGroupList({group}, members, groupItems, memberItems) || !dao.getGroupInfo(group.groupId, answer)) {
            BIMLOG_ERROR("GroupService::createGroup data base error!");
            answer.clear();
        }
    } catch (const std::exception &e) {
        // The server made the group, but its answer does not say what it made.
        BIMLOG_ERROR("GroupService::createGroup json exception %s", e.what());
        complete(callback, kBIMWebUnreadable, std::string("the answer cannot be used: ") + e.what(), std::string());
        return;
    }
    complete(callback, 0, response.getError(), answer);
}

// ---------------------------------------------------------------------------------------------
// Update, remark, dismiss, quit, hand over

void GroupService::updateGroupInfo(const std::string &groupJson, const BIMCommCallback &callback)
{
    post([groupJson, callback](GroupService &service) {
        HttpResponse response;
        if (!askServer(*service.m_webapi, &GroupWebapi::updateGroupInfo, response, groupJson)) {
            completeUnanswered(callback, response, groupJson, "GroupService::updateGroupInfo");
            return;
        }
        // The same request text is applied to the database once the server has accepted it. A
        // failed store is logged and does not change the completion, which carries the server's
        // code and echoes the request.
        if (response.getCode() == 0) {
            std::string groupId;
            if (!GroupDao().updateGroupInfo(groupJson, groupId))
                BIMLOG_ERROR("GroupService updateGroupInfo data base error");
        }
        complete(callback, response.getCode(), response.getError(), groupJson);
    });
}

void GroupService::alterGroupRemark(const std::string &groupId, const std::string &remark,
                                    const BIMCommCallback &callback)
{
    post(
        [groupId, remark, callback](GroupService &service) { service.runAlterGroupRemark(groupId, remark, callback); });
}

// Differs from the other changes to a group in that a failed database write is reported to the
// caller, with code -1 and no data, even though the server has already accepted the remark.
void GroupService::runAlterGroupRemark(const std::string &groupId, const std::string &remark,
                                       const BIMCommCallback &callback)
{
    HttpResponse response;
    if (!askServer(*m_webapi, &GroupWebapi::alterGroupRemark, response, groupId, remark)) {
        const WebFailure failure = webFailureOf(response);
        BIMLOG_ERROR("GroupService::alterGroupRemark: no readable answer (code %d): %s", failure.code,
                     failure.error.c_str());
        completeWithoutData(callback, failure.code, failure.error);
        return;
    }
    // The order of the conditions matters: the database is touched after the server returned 0, so
    // a refused remark leaves the stored one as it was and falls through to the reply below.
    if (response.getCode() == 0 && !GroupDao().updateGroupRemark(groupId, remark)) {
        BIMLOG_ERROR("GroupService alterGroupRemark data base error");
        completeWithoutData(callback, -1, "GroupDao::updateGroupRemark fail");
        return;
    }
    Json::Value answer;
    answer["groupId"] = groupId;
    // This is the remark that was asked for, also on a refusal. The caller has to look at the code
    // before showing it as the current one.
    answer["groupRemark"] = remark;
    // The server's code, also when it refused the remark.
    complete(callback, response.getCode(), response.getError(), webapi::writeStyled(answer));
}

void GroupService::dismissGroup(const std::string &groupId, const BIMCommCallback &callback)
{
    post([groupId, callback](GroupService &service) {
        HttpResponse response;
        Json::Value answer;
        // Built before the request because both the unanswered and the answered path echo the
        // group id.
        answer["groupId"] = groupId;
        if (!askServer(*service.m_webapi, &GroupWebapi::dismissGroup, response, groupId)) {
            completeUnanswered(callback, response, writeCompactJsonEscaped(answer), "GroupService::dismissGroup");
            return;
        }
        // The stored group is changed after the server has accepted the dismissal. A failed write
        // goes to the log, and the caller still receives the server's code.
        if (response.getCode() == 0 && !GroupDao().dismissGroup(groupId, false))
            BIMLOG_ERROR("PipelineClient::onMessageDeleteGroupMember data base error!");
        complete(callback, response.getCode(), response.getError(), writeCompactJsonEscaped(answer));
    });
}

void GroupService::quitGroup(const std::string &groupId, const BIMCommCallback &callback)
{
    post([groupId, callback](GroupService &service) {
        HttpResponse response;
        const bool parsed = askServer(*service.m_webapi, &GroupWebapi::quitGroup, response, groupId);
        Json::Value answer;
        answer["groupId"] = groupId;
        if (!parsed) {
            completeUnanswered(callback, response, writeCompactJsonEscaped(answer), "GroupService::quitGroup");
            return;
        }
        // Same order as in dismissGroup: the server decides first, then the stored group follows,
        // and a failed write does not alter the completion.
        if (response.getCode() == 0 && !GroupDao().quitGroupByMe(groupId))
            BIMLOG_WARN("GroupService::quitGroup database error!");
        complete(callback, response.getCode(), response.getError(), writeCompactJsonEscaped(answer));
    });
}

void GroupService::transferGroupOwner(const std::string &groupId, const std::string &newOwnerId,
                                      const BIMCommCallback &callback)
{
    post([groupId, newOwnerId, callback](GroupService &service) {
        HttpResponse response;
        Json::Value answer;
        // This reply is nested, unlike those of dismissGroup and quitGroup:
        // {"data":{"groupId":...},"code":...}. The code is thus given twice, inside the text and
        // as the callback's own code, and both paths below must fill it in.
        answer["data"]["groupId"] = groupId;
        if (!askServer(*service.m_webapi, &GroupWebapi::transferGroupOwner, response, groupId, newOwnerId)) {
            const WebFailure failure = webFailureOf(response);
            answer["code"] = failure.code;
            completeUnanswered(callback, response, writeCompactJsonEscaped(answer), "GroupService::transferGroupOwner");
            return;
        }
        // One database call carries both sides of the change: the new owner with kOwnerRole (3)
        // and the user's own id with kMemberRole (1). It is skipped when the server refuses, so
        // the stored roles stay as they were.
        if (response.getCode() == 0 &&
            !GroupDao().transferGroupOwner(groupId, newOwnerId, kOwnerRole, webapi::ownId(), kMemberRole))
            BIMLOG_ERROR("GroupService::transferGroupOwner data base error!");
        answer["code"] = response.getCode();
        complete(callback, response.getCode(), response.getError(), writeCompactJsonEscaped(answer));
    });
}

// ---------------------------------------------------------------------------------------------
// Reading groups

void GroupService::getGroupsInfo(const std::string &groupIdsJson, const BIMCommCallback &callback)
{
    // Two separate tasks, each with its own handler: an exception while answering from the store
    // is logged and does not keep the refresh from running. Both parse the request text for
    // themselves and share no state.
    post([groupIdsJson, callback](GroupService &service) {
        try {
            service.answerGroupsInfo(requestedGroupIds(groupIdsJson), callback);
        } catch (const std::exception &e) {
            BIMLOG_ERROR("GroupService::getGroupsInfo exception %s", e.what());
        }
    });
    post([groupIdsJson, callback](GroupService &service) {
        try {
            service.runRefreshGroupsInfo(groupIdsJson, callback);
        } catch (const std::exception &e) {
            BIMLOG_ERROR("GroupService::getGroupsInfo exception %s", e.what());
        }
    });
}

// Answers from the database with one of three codes: 1 when the read fails, 0 when at least one
// group was found, 2 when none was. For g1 and g2 with just g1 stored, the code is 0 and the list
// holds g1 alone; with neither stored, the code is 2 and the data lists both ids as asked. The
// read failure completes directly, the other two through the callback worker.
void GroupService::answerGroupsInfo(const std::list<std::string> &groupIds, const BIMCommCallback &callback)
{
    std::list<GroupRecord> groups;
    std::list<ExtendItemRecord> items;
    // Filled by the same database call but not put into the answer.
    std::list<GroupMemberRecord> members;
    if (!GroupDao().getGroupsInfo(groupIds, groups, items, members)) {
        complete(callback, 1, "data base error!", std::string());
        return;
    }
    // Stays a null value when no group is found; its text is then not used, since the code 2
    // branch writes its own.
    Json::Value answer;
    for (const GroupRecord &group : groups)
        answer["groupIdList"].append(groupObject(group, items));
    // The text is written here and the ids are copied, so the task depends on no local of this
    // method when it runs later.
    postToCallbackWorker([found = !groups.empty(), text = writeCompactJsonEscaped(answer), groupIds, callback] {
        if (found) {
            complete(callback, 0, "sucess", text);
            return;
        }
        Json::Value requested;
        for (const std::string &id : groupIds)
            requested["groupIdList"].append(id);
        complete(callback, 2, "sucess", writeCompactJsonEscaped(requested));
    });
}

// Decides which groups need fetching and completes a second time when there are such groups. Say
// g1 is joined and already marked, g2 is joined but not yet marked, and g3 is not joined: g2 and
// g3 are fetched, g1 is not.
void GroupService::runRefreshGroupsInfo(const std::string &groupIdsJson, const BIMCommCallback &callback)
{
    const std::list<std::string> requested = requestedGroupIds(groupIdsJson);
    const std::list<std::string> joined = GroupDao().getJoinGroupList();
    SdkContext &context = SdkContext::instance();
    std::list<std::string> toFetch;
    for (const std::string &id : requested) {
        // A joined group is fetched once after login; any other group every time it is asked for.
        const bool known = context.markGroupStored(id);
        // The mark is set by the call above for every requested id, joined or not, so it must not
        // be moved into this condition, where short-circuiting could skip it.
        if (!known || std::find(joined.begin(), joined.end(), id) == joined.end())
            toFetch.push_back(id);
    }
    // Nothing to fetch means the answer from the store stands, and the callback is not called
    // again.
    if (toFetch.empty())
        return;
    loadGroupsFromWeb(toFetch);
    // Answers for all the requested ids, not just the fetched ones, so the second completion can
    // replace the first as a whole. It reads the store whatever the fetch returned.
    answerGroupsInfo(requested, callback);
}

// Works from the database alone and does not ask the server, so the list is as current as the last
// store. It completes with code 0; without joined groups the answer remains a null value and has
// no "groupIdList".
void GroupService::getJoinedGroupList(const BIMCommCallback &callback)
{
    post([callback](GroupService &) {
        Json::Value answer;
        for (const GroupRecord &group : GroupDao().getUserJoinGroup()) {
            Json::Value object;
            object["groupId"] = group.groupId;
            object["groupName"] = group.groupName;
            object["groupRemark"] = group.groupRemark;
            object["groupPhoto"] = group.groupPhoto;
            object["groupType"] = group.groupType;
            object["memberNum"] = group.memberNum;
            object["maxMemberNum"] = group.maxMemberNum;
            object["introduction"] = group.introduction;
            object["notification"] = group.notification;
            // The user's own role in this group, from the same field that groupObject writes as
            // "selfRole".
            object["groupMemberRole"] = group.selfRole;
            object["applyJoinOption"] = group.applyJoinOption;
            answer["groupIdList"].append(object);
        }
        complete(callback, 0, std::string(), writeCompactJsonEscaped(answer));
    });
}

} // namespace Brevanto::IM
