// FriendshipService: friends, friend applications, the black list, friend groups and robots.
// The login loaders live in friendshiploaders.cpp.

#include "bimsdk/service/friendshipservice.h"

#include "bimsdk/cache/dao/frienddao.h"
#include "bimsdk/cache/dao/userdao.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/jsontext.h"
#include "bimsdk/network/webapi/friendshipwebapi.h"
#include "bimsdk/network/webapi/response/httpresponse.h"
#include "bimsdk/network/webapi/webapicall.h"
#include "bimsdk/service/servicesupport.h"

#include <algorithm>
#include <exception>
#include <iostream>

namespace Brevanto::IM {

namespace {

constexpr int kDeletedApplication = 4;

bool parse(HttpResponse &parser, const std::string &reply)
{
    parser.setBody(reply);
    return parser.parseMessage();
}

// The web form of the requests that store nothing: (code, error, reply) once the reply parses.
void completeWhenParsed(const std::string &reply, const BIMCommCallback &callback)
{
    HttpResponse parser;
    if (parse(parser, reply))
        complete(callback, parser.getCode(), parser.getError(), reply);
}

// The "toId" of every element of the reply's "data" array that the server accepted (element "code" 0).
std::list<std::string> acceptedIds(const Json::Value &root)
{
    std::list<std::string> ids;
    const Json::Value &data = root["data"];
    if (!data.isArray())
        return ids;
    for (const Json::Value &item : data) {
        if (item["code"].asInt() == 0)
            ids.push_back(item["toId"].asString());
    }
    return ids;
}

// The user state of a robot from its two flags: bit 0 forbidden, bit 1 disabled.
int robotUserState(int disableFlag, int forbiddenFlag)
{
    return (disableFlag != 0 ? 2 : 0) + (forbiddenFlag != 0 ? 1 : 0);
}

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

FriendshipService::FriendshipService()
    : m_webapi(std::make_shared<FriendshipWebapi>())
    , m_response(std::make_shared<HttpResponse>())
{}

// ---------------------------------------------------------------------------------------------
// Friends

void FriendshipService::asyncAddFriend(const std::string &request, const BIMCommCallback &callback)
{
    std::string reply;
    m_webapi->addFriend(request, reply);
    HttpResponse &response = *m_response;
    if (!parse(response, reply)) {
        Json::Value failed;
        failed["code"] = 1;
        complete(callback, 1, std::string(), writeCompactJsonEscaped(failed));
        return;
    }
    const Json::Value &root = response.getRoot();
    const int code = response.getCode();

    // The caller's request, which the report hands back; only read when the server added someone.
    Json::Value requested;
    if (code == 0) {
        try {
            if (readJson(request, requested)) {
                const Json::Value &wanted = static_cast<const Json::Value &>(requested)["data"];
                const long long joinTime = serverNowSeconds();
                std::list<FriendRecord> friends;
                std::list<ProfileRecord> users;
                std::list<FriendGroupRecord> groups;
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
                        groups.push_back(FriendGroupRecord{entry["groupId"].asString(), entry["groupName"].asString(),
                                                           static_cast<int>(entry["groupSequence"].asInt64())});
                        break;
                    }
                }
                if (!FriendDao().saveFriendList(friends, users, groups))
                    BIMLOG_ERROR("FriendshipService::asyncAddFriend data base error!");
            }
        } catch (const std::exception &e) {
            BIMLOG_ERROR("HttpResponse::parseMessage error %s", e.what());
        }
    }
    if (!callback.callback())
        return;

    Json::Value report = requested;
    try {
        const Json::Value &results = root["data"]["resultItems"];
        if (results.isArray() && !results.empty())
            report["data"][0]["code"] = results[0]["code"].asInt();
        report["code"] = code;
    } catch (const std::exception &e) {
        // A request whose "data" is not an array cannot carry the first result's code.
        BIMLOG_ERROR("HttpResponse::parseMessage error %s", e.what());
        report = Json::Value();
        report["code"] = code;
    }
    complete(callback, code, response.getError(), writeCompactJsonEscaped(report));
}

void FriendshipService::asyncDeleteFriendList(const StringList &userIds, int deleteType,
                                              const BIMCommCallback &callback)
{
    std::string reply;
    m_webapi->delFriend(webapi::ownId(), deleteType, toVector(userIds), reply);
    HttpResponse &response = *m_response;
    if (!parse(response, reply))
        return;
    if (response.getCode() != 0) {
        complete(callback, 2, "net work error", reply);
        return;
    }
    if (!FriendDao().deleteFriend(userIds)) {
        complete(callback, -1, "data base error!", reply);
        return;
    }
    std::cout << "FriendshipService::asyncDeleteFriendList strResponse:" << std::endl;
    complete(callback, 0, response.getError(), reply);
}

void FriendshipService::checkFriend(const StringList &userIds, int checkType, const BIMCommCallback &callback)
{
    std::string reply;
    m_webapi->checkFriends(webapi::ownId(), toVector(userIds), checkType, reply);
    completeWhenParsed(reply, callback);
}

void FriendshipService::getFriendsInfo(const StringList &userIds, const BIMCommCallback &callback)
{
    std::string reply;
    m_webapi->getFriendInfo(toVector(userIds), reply);
    completeWhenParsed(reply, callback);
}

void FriendshipService::updateFriendInfos(const std::string &update, const BIMCommCallback &callback)
{
    std::string reply;
    m_webapi->updateFriendInfo(update, reply);
    HttpResponse &response = *m_response;
    if (!parse(response, reply))
        return;
    if (response.getCode() != 0) {
        complete(callback, response.getCode(), response.getError(), reply);
        return;
    }
    // The store applies the update and completes (0, "", update) itself.
    if (!FriendDao().updaetUserInfo(update, callback))
        BIMLOG_ERROR("FriendshipService::updateFriendInfos data base error!");
}

void FriendshipService::getFriendList(const BIMCommCallback &callback)
{
    std::string friends;
    if (FriendDao().getFriendList(friends))
        complete(callback, 0, std::string(), friends);
    else
        BIMLOG_ERROR("FriendshipService::getFriendList data base error!");
}

std::list<BIMFriendInfo> FriendshipService::getFriendList()
{
    return FriendDao().getFriendList();
}

void FriendshipService::getFriendApplicationList(const BIMCommCallback &callback)
{
    Json::Value root;
    root["code"] = 0;
    Json::Value &data = root["data"];
    data["friendshipApplyList"] = Json::Value(Json::arrayValue);
    int unread = 0;
    for (const FriendApplyRecord &apply : FriendDao().getNewFriendApplyList()) {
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
    std::string reply;
    m_webapi->approvFriendApply(webapi::ownId(), applicantId, answer, reply);
    std::cout << "FriendshipService::dealFriendApplication::strResponse:" << reply << std::endl;
    HttpResponse &response = *m_response;
    if (!parse(response, reply))
        return;

    if (response.getCode() == 0) {
        // The server took the answer: the new friend's data comes from a fetch of its own. When that fetch
        // fails the application is still marked and reported, so the client does not show it unanswered.
        std::string friendReply;
        FriendshipWebapi().getFriendInfo({applicantId}, friendReply);
        HttpResponse fetched;
        std::list<FriendRecord> friends;
        std::list<ProfileRecord> users;
        std::list<ExtendItemRecord> items;
        std::list<FriendGroupRecord> groups;
        std::list<FriendGroupRelation> relations;
        if (parse(fetched, friendReply)) {
            if (fetched.getCode() != 0) {
                BIMLOG_ERROR("FriendshipService::dealFriendApplication ret code = %d", fetched.getCode());
            } else {
                try {
                    for (const Json::Value &item : fetched.getRoot()["data"]["resultItems"]) {
                        if (item["code"].asInt() != 0)
                            continue;
                        const Json::Value &info = item["friendInfo"];
                        const Json::Value &profile = item["userProfile"];
                        ProfileRecord user;
                        user.userId = profile["userId"].asString();
                        user.userName = profile["userName"].asString();
                        user.userPhoto = profile["userPhoto"].asString();
                        user.userSex = profile["userSex"].asString();
                        user.selfSignature = profile["selfSignature"].asString();
                        user.role = profile["role"].asString();
                        user.remark = info["remark"].asString();
                        users.push_back(user);
                        const std::string friendId = info["userId"].asString();
                        for (const Json::Value &custom : info["customItem"])
                            items.push_back(ExtendItemRecord{friendId, std::string(), custom["key"].asString(),
                                                             custom["value"].asString()});
                        friends.push_back(
                            FriendRecord{friendId, info["addSource"].asString(), info["joinFriendTime"].asInt64()});
                        for (const Json::Value &group : info["groups"]) {
                            const std::string groupId = group["friendGroupId"].asString();
                            groups.push_back(FriendGroupRecord{groupId, group["friendGroupName"].asString(),
                                                               static_cast<int>(group["friendSequence"].asInt64())});
                            relations.push_back(FriendGroupRelation{groupId, applicantId});
                        }
                    }
                } catch (const std::exception &e) {
                    BIMLOG_WARN("ProtocolManager::onMessageAddFriendOK parse json catch exception = %s", e.what());
                }
            }
        }
        FriendDao dao;
        if (!friends.empty() || !users.empty()) {
            if (!dao.saveFriendList(friends, {}, users, items, {}, groups, relations, {}))
                BIMLOG_WARN("FriendshipService::dealFriendApplication data base error!");
        }
        if (!dao.updateFriendApply(applicantId, answer, webapi::nowSeconds()))
            BIMLOG_ERROR("FriendshipService::dealFriendApplication data base error!");
    }

    Json::Value report;
    report["friendId"] = applicantId;
    report["error"] = response.getError();
    report["code"] = response.getCode();
    complete(callback, response.getCode(), response.getError(), writeCompactJsonEscaped(report));
}

void FriendshipService::deleteFriendApplication(const std::string &applicantId, const BIMCommCallback &callback)
{
    std::string reply;
    m_webapi->approvFriendApply(webapi::ownId(), applicantId, kDeletedApplication, reply);
    std::cout << "FriendshipService::deleteFriendApplication::strResponse:" << reply << std::endl;
    HttpResponse &response = *m_response;
    if (!parse(response, reply))
        return;
    if (response.getCode() != 0) {
        complete(callback, response.getCode(), response.getError(), reply);
        return;
    }
    if (!FriendDao().deleteNewFriendApplyList(applicantId)) {
        BIMLOG_ERROR("FriendshipService::deleteFriendApplication data base error!");
        complete(callback, 1, "data base error!", std::string());
        return;
    }
    Json::Value report;
    report["code"] = 0;
    report["friendId"] = applicantId;
    complete(callback, 0, response.getError(), writeCompactJsonEscaped(report));
}

void FriendshipService::setFriendApplicationRead(const BIMCommCallback &callback)
{
    std::string reply;
    m_webapi->setFriendApplyReaded(webapi::ownId(), reply);
    HttpResponse &response = *m_response;
    if (!parse(response, reply))
        return;
    if (response.getCode() == 0 && !FriendDao().updateFriendApplyAllReaded())
        BIMLOG_ERROR("FriendshipService::setFriendApplicationRead data base error!");
    complete(callback, response.getCode(), response.getError(), reply);
}

// ---------------------------------------------------------------------------------------------
// Black list

void FriendshipService::addToBlackList(const StringList &userIds, AddFriendBlackType type,
                                       const BIMCommCallback &callback)
{
    std::string reply;
    m_webapi->addToblackList(toVector(userIds), type, reply);
    HttpResponse &response = *m_response;
    if (!parse(response, reply))
        return;
    if (response.getCode() != 0) {
        complete(callback, response.getCode(), response.getError(), reply);
        return;
    }
    std::string blackList;
    if (FriendDao().addToBlackList(acceptedIds(response.getRoot()), blackList))
        complete(callback, 0, std::string(), blackList);
    else
        complete(callback, 1, "data base error!", std::string());
}

void FriendshipService::deleteFromBlackList(const StringList &userIds, AddFriendBlackType type,
                                            const BIMCommCallback &callback)
{
    std::string reply;
    m_webapi->deleteBlackList(toVector(userIds), type, reply);
    HttpResponse &response = *m_response;
    if (!parse(response, reply))
        return;
    if (response.getCode() != 0) {
        complete(callback, response.getCode(), response.getError(), reply);
        return;
    }
    if (FriendDao().deleteFromBlackList(acceptedIds(response.getRoot())))
        complete(callback, response.getCode(), response.getError(), reply);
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
    std::string reply;
    m_webapi->createFriendGroup(toVector(groupNames), toVector(friendIds), reply);
    completeWhenParsed(reply, callback);
}

void FriendshipService::getFriendGroups(const StringList &friendGroupIds, const BIMCommCallback &callback)
{
    std::string reply;
    m_webapi->getFriendGroups(toVector(friendGroupIds), reply);
    completeWhenParsed(reply, callback);
}

void FriendshipService::deleteFriendGroup(const StringList &friendGroupIds, const BIMCommCallback &callback)
{
    std::string reply;
    m_webapi->deleteFriendGroup(toVector(friendGroupIds), reply);
    completeWhenParsed(reply, callback);
}

void FriendshipService::addFriendsToFriendGroup(const std::string &friendGroupId, const StringList &friendIds,
                                                const BIMCommCallback &callback)
{
    std::string reply;
    m_webapi->addFriendsToFriendGroup(friendGroupId, toVector(friendIds), reply);
    completeWhenParsed(reply, callback);
}

void FriendshipService::deleteFriendsFromFriendGroup(const std::string &friendGroupId, const StringList &friendIds,
                                                     const BIMCommCallback &callback)
{
    std::string reply;
    m_webapi->deleteFriendsFromFriendGroup(friendGroupId, toVector(friendIds), reply);
    completeWhenParsed(reply, callback);
}

void FriendshipService::renameFriendGroup(const std::string &friendGroupId, const std::string &newName,
                                          const BIMCommCallback &callback)
{
    std::string reply;
    m_webapi->renameFriendGroup(friendGroupId, newName, reply);
    completeWhenParsed(reply, callback);
}

// ---------------------------------------------------------------------------------------------
// Robots

void FriendshipService::getRobotFromWeb(bool all, const std::string &userId, const BIMCommCallback &callback)
{
    static const char *const kRequestFailed = "FriendshipService::getRobotFromWeb get robot info ";
    try {
        std::list<ProfileRecord> robots;
        long long sequence = 0;
        if (all)
            sequence = std::max(0LL, FriendDao().getLastSequenceByItemName("syncRobot"));
        RetryBudget budget;
        for (;;) {
            std::string reply;
            if (all)
                m_webapi->getRobotsBySeq(sequence, reply);
            else
                m_webapi->getRobot(userId, reply);
            HttpResponse &response = *m_response;
            if (!parse(response, reply)) {
                if (budget.waitBeforeRetry())
                    continue;
                BIMLOG_ERROR("FriendshipService::getRobotFromWeb get robot info error");
                complete(callback, -1, kRequestFailed, std::string());
                return;
            }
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
                const int forbidden = item["forbiddenFlag"].asInt();
                const int disable = item["disableFlag"].asInt();
                robot.userState = robotUserState(disable, forbidden);
                BIMLOG_INFO("FriendshipService::getRobotFromWeb,userId: %s,forbidden: %d,disable: %d",
                            robot.userId.c_str(), forbidden, disable);
                robots.push_back(robot);
            }
            if (!UserDao().saveUserList(robots)) {
                BIMLOG_ERROR("FriendshipService::getRobotFromWeb save user error");
                complete(callback, -1, "FriendshipService::getRobotFromWeb save user error", std::string());
                return;
            }
            Json::Value report;
            for (const ProfileRecord &robot : robots)
                report["users"].append(robotJson(robot));
            complete(callback, 0, std::string(), writeCompactJsonEscaped(report));
            if (completed)
                return;
            // A page that is not the last must move on; the same page again counts as a failed request.
            if (all && maxSequence != sequence) {
                sequence = maxSequence;
                budget.reset();
            } else if (!budget.waitBeforeRetry()) {
                BIMLOG_ERROR("FriendshipService::getRobotFromWeb get robot info error");
                complete(callback, -1, kRequestFailed, std::string());
                return;
            }
        }
    } catch (const std::exception &e) {
        BIMLOG_ERROR("FriendshipService::getRobotFromWeb catch exception %s", e.what());
        complete(callback, -1, "FriendshipService::getRobotFromWeb catch exception", std::string());
    }
}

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
