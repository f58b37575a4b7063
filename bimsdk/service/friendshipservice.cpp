// FriendshipService: friends, friend applications, the black list, friend groups and robots.
// The login loaders live in friendshiploaders.cpp.

#include "bimsdk/service/friendshipservice.h"

#include "bimsdk/cache/dao/daoutil.h"
#include "bimsdk/cache/dao/frienddao.h"
#include "bimsdk/cache/dao/userdao.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/jsontext.h"
#include "bimsdk/logtext.h"
#include "bimsdk/network/webapi/friendshipwebapi.h"
#include "bimsdk/network/webapi/response/httpresponse.h"
#include "bimsdk/network/webapi/webapicall.h"
#include "bimsdk/service/friendshipservice_p.h"
#include "bimsdk/service/pageretries.h"
#include "bimsdk/service/servicesupport.h"
#include "bimsdk/service/storefailures.h"

#include <algorithm>
#include <exception>
#include <iostream>

namespace Brevanto::IM {

namespace {

// Carries out the user's actions on friends, applications, the black list, friend groups and
// robots, and hands the result to a callback. Actions that change local rows ask the server first
// and write to the database once it has accepted; plain list reads are answered from the database
// alone. Calls that store nothing use a response of their own, while those that store share
// m_response with the login loaders. That object holds just the latest reply, so its code, error
// and body must be read before the next request fills it.
constexpr int kDeletedApplication = 4;

// The web form of the requests that store nothing: (code, error, reply) once the reply parses, else the engine's
// own code and the transport's reason.
void completeWhenParsed(bool parsed, const HttpResponse &response, const BIMCommCallback &callback, const char *where)
{
    // A refusal is a readable reply too, so the caller then receives the server's own code and
    // text.
    if (parsed)
        completeWithReply(callback, response);
    else
        completeUnanswered(callback, response, response.body(), where);
}

// True when the server took the request. A refusal is reported as (code, error, reply), an unreadable reply with
// the engine's own code and the transport's reason.
bool accepted(bool parsed, const HttpResponse &response, const BIMCommCallback &callback, const char *where)
{
    // On false the callback has already been completed, so the calling method just returns. On
    // true nothing has been reported yet, and the calling method must complete the callback
    // itself.
    if (!parsed)
        completeUnanswered(callback, response, response.body(), where);
    else if (response.getCode() != 0)
        completeWithReply(callback, response);
    return parsed && response.getCode() == 0;
}

// The "toId" of every element of the reply's "data" array that the server accepted (element "code" 0).
std::list<std::string> acceptedIds(const Json::Value &root)
{
    std::list<std::string> ids;
    const Json::Value &data = root["data"];
    if (!data.isArray())
        return ids;
    // Replies with codes 0, 7, 0 for u1, u2, u3 give u1 and u3. An element without a code counts
    // as accepted, because jsoncpp reads null as 0.
    for (const Json::Value &item : data) {
        if (item["code"].asInt() == 0)
            ids.push_back(item["toId"].asString());
    }
    return ids;
}

// The user state of a robot from its two flags: bit 0 forbidden, bit 1 disabled.
int robotUserState(int disableFlag, int forbiddenFlag)
{
    // Any non-zero flag counts as set: disabled alone gives 2, forbidden alone 1, both 3. The two
    // parameters have the same type, so swapped arguments would compile and exchange the bits.
    return (disableFlag != 0 ? 2 : 0) + (forbiddenFlag != 0 ? 1 : 0);
}

// The robot as the callback's report shows it; role, level and location are stored with the row
// but left out here.
Json::Value robotJson(const ProfileRecord &robot)
{
    Json::Value user;
    user["userId"] = robot.userId;
    user["userType"] = robot.userType;
    user["userName"] = robot.userName;
    user["userPhoto"] = robot.userPhoto;
    user["userSex"] = robot.userSex;
    user["birthday"] = robot.birthday;
    user["createTime"] = Json::Int64(robot.createTime);
    user["selfSignature"] = robot.selfSignature;
    user["userState"] = robot.userState;
    return user;
}

} // namespace

// Also used by the page parsers of the loaders. Fields that are not set here keep the defaults of
// ProfileRecord, so a friend entry brings no user type, birthday or state.
ProfileRecord friendUserOf(const Json::Value &profile, const std::string &remark)
{
    ProfileRecord user;
    user.userId = profile["userId"].asString();
    user.userName = profile["userName"].asString();
    user.userPhoto = profile["userPhoto"].asString();
    user.userSex = profile["userSex"].asString();
    user.selfSignature = profile["selfSignature"].asString();
    user.role = profile["role"].asString();
    user.remark = remark;
    return user;
}

FriendGroupRecord friendGroupOf(const Json::Value &group)
{
    // asInt would throw on a number outside the int range; reading 64 bits and casting accepts it,
    // so one odd sequence does not reject the whole page.
    return FriendGroupRecord{group["friendGroupId"].asString(), group["friendGroupName"].asString(),
                             static_cast<int>(group["friendSequence"].asInt64())};
}

// The loaders in friendshiploaders.cpp dereference these two pointers without a check, so both are
// created here and must stay set.
FriendshipService::FriendshipService()
    : m_webapi(std::make_shared<FriendshipWebapi>())
    , m_response(std::make_shared<HttpResponse>())
{}

// ---------------------------------------------------------------------------------------------
// Friends

void FriendshipService::asyncAddFriend(const std::string &request, const BIMCommCallback &callback)
{
    HttpResponse &response = *m_response;
    if (!askServer(*m_webapi, &FriendshipWebapi::addFriend, response, request)) {
        // With no readable reply there is no server code to pass on, so the report carries the
        // engine's code alone.
        Json::Value failed;
        failed["code"] = webFailureOf(response).code;
        completeUnanswered(callback, response, writeCompactJsonEscaped(failed), "FriendshipService::asyncAddFriend");
        return;
    }
    const Json::Value &root = response.getRoot();
    const int code = response.getCode();

    // The caller's request, which the report hands back; only read when the server added someone.
    Json::Value requested;
    if (code == 0) {
        try {
            if (readJson(request, requested)) {
                // The const view keeps this lookup from inserting an empty data member into
                // requested, which is handed back to the caller further down.
                const Json::Value &wanted = static_cast<const Json::Value &>(requested)["data"];
                // Taken once, so all friends added by this request get the same join time.
                const long long joinTime = serverNowSeconds();
                std::list<FriendRecord> friends;
                std::list<ProfileRecord> users;
                std::list<FriendGroupRecord> groups;
                // The overall code can be 0 while single results failed, so each result is
                // checked. The reply says who was added, and the matching request entry supplies
                // source, remark and group. If u1 has code 0 and u2 has code 5, only u1 is stored.
                for (const Json::Value &result : root["data"]["resultItems"]) {
                    if (result["code"].asInt() != 0)
                        continue;
                    const std::string toId = result["toId"].asString();
                    for (const Json::Value &entry : wanted) {
                        if (entry["toId"].asString() != toId)
                            continue;
                        friends.push_back(FriendRecord{toId, entry["addSource"].asString(), joinTime});
                        ProfileRecord user;
                        user.userId = toId;
                        user.remark = entry["remark"].asString();
                        users.push_back(user);
                        // The three lists grow together, one row in each for an accepted friend,
                        // and a group row is added even when the entry names no group.
                        groups.push_back(FriendGroupRecord{entry["groupId"].asString(), entry["groupName"].asString(),
                                                           static_cast<int>(entry["groupSequence"].asInt64())});
                        // The first entry with this id wins, so an id repeated in the request does
                        // not add a second row for the same result.
                        break;
                    }
                }
                // The server has already added these friends, so a failed store is logged and the
                // caller still gets the server's result.
                if (!FriendDao().saveFriendList(friends, users, groups))
                    BIMLOG_ERROR("FriendshipService::asyncAddFriend data base error!");
            }
        } catch (const std::exception &e) {
            BIMLOG_ERROR("HttpResponse::parseMessage error %s", e.what());
        }
    }
    // Tested this late because the rows must be stored whether or not anyone waits for the report.
    if (!callback.callback())
        return;

    // The report is the request with codes added. A request with u1 as its one data entry comes
    // back with code 0 at the top and code 0 inside that entry. After a refusal requested is still
    // null, so the report is built from the codes alone.
    Json::Value report = requested;
    try {
        const Json::Value &results = root["data"]["resultItems"];
        // Only the first result's code is copied, into the first data element; the codes of
        // further results do not reach the report.
        if (results.isArray() && !results.empty())
            report["data"][0]["code"] = results[0]["code"].asInt();
        report["code"] = code;
    } catch (const std::exception &e) {
        // A request whose "data" is not an array cannot carry the first result's code.
        BIMLOG_ERROR("HttpResponse::parseMessage error %s", e.what());
        // The failed attempt may have left a half-filled report, so it starts afresh with the
        // overall code alone.
        report = Json::Value();
        report["code"] = code;
    }
    complete(callback, code, response.getError(), writeCompactJsonEscaped(report));
}

void FriendshipService::asyncDeleteFriendList(const StringList &userIds, int deleteType,
                                              const BIMCommCallback &callback)
{
    HttpResponse &response = *m_response;
    if (!accepted(askServer(*m_webapi, &FriendshipWebapi::delFriend, response, webapi::ownId(), deleteType,
                            toVector(userIds)),
                  response, callback, "FriendshipService::asyncDeleteFriendList"))
        return;
    // The friends are gone on the server at this point. A local failure is therefore reported as
    // -1 together with the server's reply, so the caller can still see what was done.
    if (!FriendDao().deleteFriend(userIds)) {
        complete(callback, -1, "data base error!", response.body());
        return;
    }
    std::cout << "FriendshipService::asyncDeleteFriendList strResponse:" << std::endl;
    completeWithReply(callback, response);
}

void FriendshipService::checkFriend(const StringList &userIds, int checkType, const BIMCommCallback &callback)
{
    HttpResponse response;
    completeWhenParsed(
        askServer(*m_webapi, &FriendshipWebapi::checkFriends, response, webapi::ownId(), toVector(userIds), checkType),
        response, callback, "FriendshipService::checkFriend");
}

void FriendshipService::getFriendsInfo(const StringList &userIds, const BIMCommCallback &callback)
{
    HttpResponse response;
    completeWhenParsed(askServer(*m_webapi, &FriendshipWebapi::getFriendInfo, response, toVector(userIds)), response,
                       callback, "FriendshipService::getFriendsInfo");
}

void FriendshipService::updateFriendInfos(const std::string &update, const BIMCommCallback &callback)
{
    HttpResponse &response = *m_response;
    if (!accepted(askServer(*m_webapi, &FriendshipWebapi::updateFriendInfo, response, update), response, callback,
                  "FriendshipService::updateFriendInfos"))
        return;
    // The store applies the update and completes (0, "", update) itself.
    if (!FriendDao().updaetUserInfo(update, callback))
        BIMLOG_ERROR("FriendshipService::updateFriendInfos data base error!");
}

void FriendshipService::getFriendList(const BIMCommCallback &callback)
{
    std::string friends;
    if (FriendDao().getFriendList(friends)) {
        complete(callback, 0, std::string(), friends);
        return;
    }
    // The caller hears of it, with SQLite's own words.
    const std::string error = StoreFailures::errorText(daoutil::lastStoreFailure(), "data base error!");
    BIMLOG_ERROR("FriendshipService::getFriendList %s", error.c_str());
    complete(callback, 1, error, std::string());
}

// Unlike the callback overload, this one has no place for an error code and returns just the
// records.
std::list<BIMFriendInfo> FriendshipService::getFriendList()
{
    return FriendDao().getFriendList();
}

void FriendshipService::getFriendApplicationList(const BIMCommCallback &callback)
{
    Json::Value root;
    root["code"] = 0;
    Json::Value &data = root["data"];
    // Set explicitly so that a user without applications gets an empty array and not a missing
    // member.
    data["friendshipApplyList"] = Json::Value(Json::arrayValue);
    int unread = 0;
    for (const FriendApplyRecord &apply : FriendDao().getNewFriendApplyList()) {
        // Skipped before the unread count, so these rows affect neither the list nor the number.
        // For rows with applyType 2, 2, 1 and isRead 0, 1, 0 the list has two items and
        // unreadCount is 1.
        if (apply.applyType == 1)
            continue;
        Json::Value item;
        item["applyToRemark"] = apply.applyRemark;
        item["approvStatus"] = apply.approveStatus;
        item["fromId"] = apply.userId;
        item["fromUserPhoto"] = apply.userPhoto;
        item["fromUserName"] = apply.userName;
        item["expireTime"] = Json::Int64(apply.expireTime);
        data["friendshipApplyList"].append(item);
        if (apply.isRead <= 0)
            ++unread;
    }
    data["unreadCount"] = unread;
    complete(callback, 0, std::string(), writeCompactJsonEscaped(root));
}

void FriendshipService::dealFriendApplication(const std::string &applicantId, BIMApproveFriendApply answer,
                                              const BIMCommCallback &callback)
{
    HttpResponse &response = *m_response;
    const bool parsed =
        askServer(*m_webapi, &FriendshipWebapi::approvFriendApply, response, webapi::ownId(), applicantId, answer);
    std::cout << "FriendshipService::dealFriendApplication::strResponse:" << describeJsonText(response.body())
              << std::endl;
    if (!parsed) {
        // The friend id is included even when the reply cannot be read, so the caller can tell
        // which application the failure belongs to.
        Json::Value report;
        report["friendId"] = applicantId;
        report["code"] = webFailureOf(response).code;
        completeUnanswered(callback, response, writeCompactJsonEscaped(report),
                           "FriendshipService::dealFriendApplication");
        return;
    }

    if (response.getCode() == 0) {
        // The server took the answer: the new friend's data comes from a fetch of its own. When that fetch
        // fails the application is still marked and reported, so the client does not show it unanswered.
        HttpResponse fetched;
        // The fetch fills its own response because the final report still needs the code and error
        // of the first one.
        const bool fetchParsed =
            askServer(*m_webapi, &FriendshipWebapi::getFriendInfo, fetched, std::vector<std::string>{applicantId});
        // Declared outside the try block so that they outlive it: whatever was gathered before an
        // exception is still stored below.
        std::list<FriendRecord> friends;
        std::list<ProfileRecord> users;
        std::list<ExtendItemRecord> items;
        std::list<FriendGroupRecord> groups;
        std::list<FriendGroupRelation> relations;
        if (fetchParsed) {
            if (fetched.getCode() != 0) {
                BIMLOG_ERROR("FriendshipService::dealFriendApplication ret code = %d", fetched.getCode());
            } else {
                try {
                    for (const Json::Value &item : fetched.getRoot()["data"]["resultItems"]) {
                        // The reply as a whole can succeed while a single user could not be read,
                        // so each item has its own code.
                        if (item["code"].asInt() != 0)
                            continue;
                        const Json::Value &info = item["friendInfo"];
                        // The remark is part of friendInfo, while name, photo and the other fields
                        // come from userProfile.
                        users.push_back(friendUserOf(item["userProfile"], info["remark"].asString()));
                        const std::string friendId = info["userId"].asString();
                        for (const Json::Value &custom : info["customItem"])
                            items.push_back(ExtendItemRecord{friendId, std::string(), custom["key"].asString(),
                                                             custom["value"].asString()});
                        friends.push_back(
                            FriendRecord{friendId, info["addSource"].asString(), info["joinFriendTime"].asInt64()});
                        for (const Json::Value &group : info["groups"]) {
                            groups.push_back(friendGroupOf(group));
                            // The fetch asked for one user, so applicantId is the member of each
                            // group found here.
                            relations.push_back(FriendGroupRelation{groups.back().groupId, applicantId});
                        }
                    }
                } catch (const std::exception &e) {
                    BIMLOG_WARN("ProtocolManager::onMessageAddFriendOK parse json catch exception = %s", e.what());
                }
            }
        }
        FriendDao dao;
        // A failed or empty fetch leaves both lists empty, and the store is then skipped.
        if (!friends.empty() || !users.empty()) {
            // The three empty arguments are the removal lists for friends, custom items and group
            // memberships: this call only adds.
            if (!dao.saveFriendList(friends, {}, users, items, {}, groups, relations, {}))
                BIMLOG_WARN("FriendshipService::dealFriendApplication data base error!");
        }
        // Reached whatever became of the fetch and the store above, because the server has already
        // recorded the answer.
        if (!dao.updateFriendApply(applicantId, answer, webapi::nowSeconds()))
            BIMLOG_ERROR("FriendshipService::dealFriendApplication data base error!");
    }

    // Serves refusals as well: with a non-zero code the block above was skipped, and the caller
    // gets that code with the friend id.
    Json::Value report;
    report["friendId"] = applicantId;
    report["error"] = response.getError();
    report["code"] = response.getCode();
    complete(callback, response.getCode(), response.getError(), writeCompactJsonEscaped(report));
}

void FriendshipService::deleteFriendApplication(const std::string &applicantId, const BIMCommCallback &callback)
{
    HttpResponse &response = *m_response;
    // Deleting goes through the same request as answering, with kDeletedApplication in the place
    // where dealFriendApplication passes the user's answer.
    const bool parsed = askServer(*m_webapi, &FriendshipWebapi::approvFriendApply, response, webapi::ownId(),
                                  applicantId, kDeletedApplication);
    std::cout << "FriendshipService::deleteFriendApplication::strResponse:" << describeJsonText(response.body())
              << std::endl;
    if (!accepted(parsed, response, callback, "FriendshipService::deleteFriendApplication"))
        return;
    // The row goes only after the server has accepted, so a refused deletion leaves the
    // application visible locally.
    if (!FriendDao().deleteNewFriendApplyList(applicantId)) {
        BIMLOG_ERROR("FriendshipService::deleteFriendApplication data base error!");
        complete(callback, 1, "data base error!", std::string());
        return;
    }
    // Built by hand because the caller needs the applicant's id in the report, as in
    // dealFriendApplication.
    Json::Value report;
    report["code"] = 0;
    report["friendId"] = applicantId;
    complete(callback, 0, response.getError(), writeCompactJsonEscaped(report));
}

void FriendshipService::setFriendApplicationRead(const BIMCommCallback &callback)
{
    HttpResponse &response = *m_response;
    if (!askServer(*m_webapi, &FriendshipWebapi::setFriendApplyReaded, response, webapi::ownId())) {
        completeUnanswered(callback, response, response.body(), "FriendshipService::setFriendApplicationRead");
        return;
    }
    // After a refusal the local rows keep their unread state. A failed update is only logged, and
    // the caller receives the server's reply in either case.
    if (response.getCode() == 0 && !FriendDao().updateFriendApplyAllReaded())
        BIMLOG_ERROR("FriendshipService::setFriendApplicationRead data base error!");
    completeWithReply(callback, response);
}

// ---------------------------------------------------------------------------------------------
// Black list

void FriendshipService::addToBlackList(const StringList &userIds, AddFriendBlackType type,
                                       const BIMCommCallback &callback)
{
    HttpResponse &response = *m_response;
    if (!accepted(askServer(*m_webapi, &FriendshipWebapi::addToblackList, response, toVector(userIds), type), response,
                  callback, "FriendshipService::addToBlackList"))
        return;
    // Filled by the store and sent to the caller in place of the server's reply.
    std::string blackList;
    // Only the ids whose own code is 0 are written: if the server takes u1 and rejects u2, u2 is
    // not added locally even though the request as a whole succeeded.
    if (FriendDao().addToBlackList(acceptedIds(response.getRoot()), blackList))
        complete(callback, 0, std::string(), blackList);
    else
        complete(callback, 1, "data base error!", std::string());
}

void FriendshipService::deleteFromBlackList(const StringList &userIds, AddFriendBlackType type,
                                            const BIMCommCallback &callback)
{
    HttpResponse &response = *m_response;
    if (!accepted(askServer(*m_webapi, &FriendshipWebapi::deleteBlackList, response, toVector(userIds), type), response,
                  callback, "FriendshipService::deleteFromBlackList"))
        return;
    // Again just the accepted ids are removed. On success the caller gets the server's reply here,
    // not the updated list as in addToBlackList.
    if (FriendDao().deleteFromBlackList(acceptedIds(response.getRoot())))
        completeWithReply(callback, response);
    else
        complete(callback, 1, "data base error!", std::string());
}

void FriendshipService::getBlackList(const BIMCommCallback &callback)
{
    std::string blackList;
    if (FriendDao().getBlackList(blackList))
        complete(callback, 0, std::string(), blackList);
    else
        complete(callback, 1, "data base error!", std::string());
}

// ---------------------------------------------------------------------------------------------
// Friend groups

void FriendshipService::createFriendGroup(const StringList &groupNames, const StringList &friendIds,
                                          const BIMCommCallback &callback)
{
    // None of the six friend-group calls writes to the database; the caller gets the server's
    // reply as it is. Group rows are stored with friend data instead, by the loaders,
    // asyncAddFriend and dealFriendApplication.
    HttpResponse response;
    completeWhenParsed(
        askServer(*m_webapi, &FriendshipWebapi::createFriendGroup, response, toVector(groupNames), toVector(friendIds)),
        response, callback, "FriendshipService::createFriendGroup");
}

void FriendshipService::getFriendGroups(const StringList &friendGroupIds, const BIMCommCallback &callback)
{
    HttpResponse response;
    completeWhenParsed(askServer(*m_webapi, &FriendshipWebapi::getFriendGroups, response, toVector(friendGroupIds)),
                       response, callback, "FriendshipService::getFriendGroups");
}

void FriendshipService::deleteFriendGroup(const StringList &friendGroupIds, const BIMCommCallback &callback)
{
    HttpResponse response;
    completeWhenParsed(askServer(*m_webapi, &FriendshipWebapi::deleteFriendGroup, response, toVector(friendGroupIds)),
                       response, callback, "FriendshipService::deleteFriendGroup");
}

void FriendshipService::addFriendsToFriendGroup(const std::string &friendGroupId, const StringList &friendIds,
                                                const BIMCommCallback &callback)
{
    HttpResponse response;
    completeWhenParsed(
        askServer(*m_webapi, &FriendshipWebapi::addFriendsToFriendGroup, response, friendGroupId, toVector(friendIds)),
        response, callback, "FriendshipService::addFriendsToFriendGroup");
}

void FriendshipService::deleteFriendsFromFriendGroup(const std::string &friendGroupId, const StringList &friendIds,
                                                     const BIMCommCallback &callback)
{
    HttpResponse response;
    completeWhenParsed(askServer(*m_webapi, &FriendshipWebapi::deleteFriendsFromFriendGroup, response, friendGroupId,
                                 toVector(friendIds)),
                       response, callback, "FriendshipService::deleteFriendsFromFriendGroup");
}

void FriendshipService::renameFriendGroup(const std::string &friendGroupId, const std::string &newName,
                                          const BIMCommCallback &callback)
{
    HttpResponse response;
    completeWhenParsed(askServer(*m_webapi, &FriendshipWebapi::renameFriendGroup, response, friendGroupId, newName),
                       response, callback, "FriendshipService::renameFriendGroup");
}

// ---------------------------------------------------------------------------------------------
// Robots

void FriendshipService::getRobotFromWeb(bool all, const std::string &userId, const BIMCommCallback &callback)
{
    static const char *const kRequestFailed = "FriendshipService::getRobotFromWeb get robot info ";
    try {
        // Declared outside the loop, so it collects across pages, and each save and report covers
        // everything read so far. Pages of 2 and 3 robots give one report with 2 users and a
        // second with 5, so the callback must expect several completions.
        std::list<ProfileRecord> robots;
        long long sequence = 0;
        // A negative stored position is raised to 0, so paging starts at the beginning. The
        // request for a single robot uses no position.
        if (all)
            sequence = std::max(0LL, FriendDao().getLastSequenceByItemName("syncRobot"));
        // One budget serves both unreadable replies and pages that do not move on; a page that
        // does move on refills it.
        PageRetries retries("FriendshipService::getRobotFromWeb");
        for (;;) {
            HttpResponse &response = *m_response;
            // A single robot is asked for by userId, all robots by position; both replies are then
            // read through the same fields.
            const bool parsed = all ? askServer(*m_webapi, &FriendshipWebapi::getRobotsBySeq, response, sequence)
                                    : askServer(*m_webapi, &FriendshipWebapi::getRobot, response, userId);
            if (!parsed) {
                if (retries.retry("reply is not readable"))
                    continue;
                BIMLOG_ERROR("FriendshipService::getRobotFromWeb get robot info error");
                complete(callback, -1, kRequestFailed, std::string());
                return;
            }
            // A refusal ends the call at once, whereas an unreadable reply is asked for again
            // while the budget lasts.
            if (response.getCode() != 0) {
                BIMLOG_ERROR("FriendshipService::getRobotFromWeb get robot info error");
                complete(callback, -1, kRequestFailed, std::string());
                return;
            }
            BIMLOG_INFO("FriendshipService::getRobotFromWeb,parse resp");
            const Json::Value &data = response.getRoot()["data"];
            const bool completed = data["completed"].asBool();
            const long long maxSequence = data["maxSequence"].asInt64();
            const Json::Value &dataList = data["dataList"];
            if (dataList.isNull()) {
                BIMLOG_WARN("FriendshipService::loadRobotInfoFromeWeb,dataListValue is null");
                return;
            }
            for (const Json::Value &item : dataList) {
                ProfileRecord robot;
                robot.userId = item["userId"].asString();
                robot.userType = item["userType"].asInt();
                robot.userName = item["userName"].asString();
                robot.userPhoto = item["userPhoto"].asString();
                robot.userSex = item["userSex"].asString();
                robot.role = item["role"].asString();
                robot.selfSignature = item["selfSignature"].asString();
                robot.birthday = item["birthday"].asString();
                robot.level = item["level"].asString();
                robot.location = item["location"].asString();
                robot.createTime = item["createTime"].asInt64();
                // Both flags are kept in locals because the log line shows them separately, while
                // the row holds just the combined state.
                const int forbidden = item["forbiddenFlag"].asInt();
                const int disable = item["disableFlag"].asInt();
                robot.userState = robotUserState(disable, forbidden);
                BIMLOG_INFO("FriendshipService::getRobotFromWeb,userId: %s,forbidden: %d,disable: %d",
                            robot.userId.c_str(), forbidden, disable);
                robots.push_back(robot);
            }
            // Saved before the report, so the rows are in the database by the time the callback
            // hears of them. A failed save ends the paging.
            if (!UserDao().saveUserList(robots)) {
                BIMLOG_ERROR("FriendshipService::getRobotFromWeb save user error");
                complete(callback, -1, "FriendshipService::getRobotFromWeb save user error", std::string());
                return;
            }
            Json::Value report;
            // append creates the users array on first use, so the report has no users member when
            // there are no robots.
            for (const ProfileRecord &robot : robots)
                report["users"].append(robotJson(robot));
            complete(callback, 0, std::string(), writeCompactJsonEscaped(report));
            if (completed)
                return;
            // A page that is not the last must move on; the same page again counts as a failed request.
            if (all && maxSequence != sequence) {
                // Only the request for all robots has a position to advance. An incomplete reply
                // for a single robot therefore takes the retry branch, as does a page that repeats
                // its sequence.
                sequence = maxSequence;
                retries.reset();
            } else if (!retries.retry("the page does not move on")) {
                BIMLOG_ERROR("FriendshipService::getRobotFromWeb get robot info error");
                complete(callback, -1, kRequestFailed, std::string());
                return;
            }
        }
    } catch (const std::exception &e) {
        // jsoncpp throws when a field has the wrong type; the whole call then ends with -1, though
        // pages saved earlier stay in the database.
        BIMLOG_ERROR("FriendshipService::getRobotFromWeb catch exception %s", e.what());
        complete(callback, -1, "FriendshipService::getRobotFromWeb catch exception", std::string());
    }
}

// Answers from the database without asking the server; getRobotFromWeb is the call that fetches.
void FriendshipService::getRobotInfo(bool all, const StringList &userIds, const BIMCommCallback &callback)
{
    std::string robots;
    if (FriendDao().getRobots(all, userIds, robots)) {
        complete(callback, 0, std::string(), robots);
        return;
    }
    BIMLOG_ERROR("FriendshipService::getRobotInfo data error");
    complete(callback, -1, "FriendshipService::getRobotInfo data error", std::string());
}

bool FriendshipService::syncRobotInfo()
{
    return true;
}

} // namespace Brevanto::IM
