/*
 * Builds the JSON for friend, black list, friend group and robot requests, posts it, and passes
 * the raw reply back with the transport's code. The acting user comes from two sources: some
 * methods take fromId from the caller, others ask ownId() during the call, so the own user must be
 * known by then. Bodies are made by request classes, by small helpers shared between endpoints
 * with the same fields, or in the method itself. No state is kept between calls, so the caller
 * supplies the last sequence for each synchronisation.
 */
#include "bimsdk/network/webapi/friendshipwebapi.h"

#include "bimsdk/enginelog.h"
#include "bimsdk/enginetimings.h"
#include "bimsdk/logtext.h"
#include "bimsdk/network/webapi/request/httprequest.h"
#include "bimsdk/network/webapi/webapicall.h"
#include "bimsdk/sdkcontext.h"

#include <iostream>

namespace Brevanto {
namespace IM {

namespace {

// Sent as userType by both robot calls, which share the getUserInfoList endpoint; it is what makes
// their requests ask for robots.
constexpr int kRobotUserType = 3;

using webapi::clientType;
using webapi::ownId;
using webapi::post;

// The body of the calls that name friend groups by id.
std::string friendGroupIdsBody(const FriendshipWebapi::StringList &friendGroupIds)
{
    // Shared by deleteFriendGroup and getFriendGroups, so a key added here reaches both endpoints.
    // An empty list is not turned away: the body still gets fromId and is sent.
    Json::Value object;
    webapi::appendList(object, "groupIdList", friendGroupIds);
    object["fromId"] = ownId();
    return webapi::writeStyled(object);
}

// The body of the calls that add friends to a friend group or take them out of it.
std::string friendGroupMembersBody(const std::string &friendGroupId, const FriendshipWebapi::StringList &friendIds)
{
    // Adding and removing send the same fields, so the path chosen by the calling method alone
    // decides which of the two happens. The friend group's id travels under the key groupId.
    Json::Value object;
    webapi::appendList(object, "friendIdList", friendIds);
    object["fromId"] = ownId();
    object["groupId"] = friendGroupId;
    return webapi::writeStyled(object);
}

} // namespace

// Builds the URL itself and uses send instead of post, which lets the address be printed before
// the request goes out. The path therefore appears twice, in buildUrl and in send, and has to be
// changed in both places. The time-out is also passed by hand here, where the four-argument post
// used by the other methods needs none.
int FriendshipWebapi::addFriend(const std::string &body, std::string &response)
{
    const std::string url = webapi::buildUrl("v3/friendship/addFriend");
    // The address goes to standard output, outside the engine's log, so it passes through
    // maskSecrets first; keep that step if the line changes.
    std::cout << "FriendshipWebapi::addFriend:apiUrl:" << maskSecrets(url) << std::endl;
    const int code = webapi::send(url, "v3/friendship/addFriend", body, response, engineTimings().webApiTimeout);
    BIMLOG_DEBUG("FriendshipWebapi::addFriend code = %d, answer %s", code, describeJsonText(response).c_str());
    return code;
}

// Logs only a description of the answer, not the body or the address; url is here because post
// takes it as an argument.
int FriendshipWebapi::updateFriendInfo(const std::string &body, std::string &response)
{
    std::string url;
    const int code = post("v3/friendship/updateFriend", body, response, url);
    BIMLOG_DEBUG("FriendshipWebapi::updateFriendInfo code = %d, answer %s", code, describeJsonText(response).c_str());
    return code;
}

// The acting user is the caller's fromId, not ownId(). deleteType and the ids go into the request
// as given, and an empty friendIds still leads to a post.
int FriendshipWebapi::delFriend(const std::string &fromId, int32_t deleteType, const StringList &friendIds,
                                std::string &response)
{
    DelFriend request;
    request.setFromId(fromId);
    request.setDeleteType(deleteType);
    request.setToIds(friendIds);
    request.setClientType(clientType());
    const std::string body = request.toJson();
    std::string url;
    const int code = post("v3/friendship/deleteFriend", body, response, url);
    BIMLOG_DEBUG("FriendshipWebapi::delFriend code = %d, request url = %s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// Sets no client type, unlike delFriend. The reply is not interpreted, so the result for each user
// has to be parsed out of `response` by the caller.
int FriendshipWebapi::checkFriends(const std::string &fromId, const StringList &userIds, int32_t checkType,
                                   std::string &response)
{
    CheckFriend request;
    request.setFromId(fromId);
    request.setCheckType(checkType);
    request.setToId(userIds);
    const std::string body = request.toJson();
    std::string url;
    const int code = post("v3/friendship/checkFriend", body, response, url);
    BIMLOG_DEBUG("FriendshipWebapi::checkFriends code = %d, request url=%s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// Asks in the name of the own user. Its log lines carry the endpoint's name, getFriendList, so
// search the log for that name.
int FriendshipWebapi::getFriendInfo(const StringList &userIds, std::string &response)
{
    GetFriendList request;
    request.setFromId(ownId());
    request.setToIds(userIds);
    const std::string body = request.toJson();
    std::cout << "FriendshipWebapi::getFriendList:getFriend:" << describeJsonText(body) << std::endl;
    std::string url;
    const int code = post("v3/friendship/getFriendList", body, response, url);
    BIMLOG_DEBUG("FriendshipWebapi::getFriendList code = %d, request url = %s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// The answer is sent unchanged as approvStatus. The spelling "approv" in the key and the path is
// part of what goes over the wire, so correcting it here alone would send a different key to a
// different address.
int FriendshipWebapi::approvFriendApply(const std::string &fromId, const std::string &friendId, int32_t answer,
                                        std::string &response)
{
    Json::Value object;
    object["fromId"] = fromId;
    object["friendId"] = friendId;
    object["approvStatus"] = answer;
    object["clientType"] = clientType();
    const std::string body = writeCompactJsonEscaped(object);
    std::string url;
    const int code = post("v3/friendship/approvFriendApply", body, response, url);
    BIMLOG_DEBUG("FriendshipWebapi::approvFriendApply code = %d, request url=%s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// The body holds only the user and the client type. It names no single application, so this call
// cannot be used to mark just one of them as read.
int FriendshipWebapi::setFriendApplyReaded(const std::string &fromId, std::string &response)
{
    Json::Value object;
    object["fromId"] = fromId;
    object["clientType"] = clientType();
    const std::string body = writeCompactJsonEscaped(object);
    std::string url;
    const int code = post("v3/friendship/setFriendApplyReaded", body, response, url);
    BIMLOG_DEBUG("FriendshipWebapi::setFriendApplyReaded code = %d, request url=%s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// Prints how many ids there are, not the ids themselves. The whole list goes out in one request
// under toId, a key that is singular although it takes several users; an empty list is sent as
// well.
int FriendshipWebapi::addToblackList(const StringList &userIds, int32_t blackType, std::string &response)
{
    std::cout << "FriendshipWebapi::addToblackList::userIdList:" << userIds.size() << std::endl;
    Json::Value object;
    object["fromId"] = ownId();
    webapi::appendList(object, "toId", userIds);
    object["blackType"] = blackType;
    object["clientType"] = clientType();
    const std::string body = webapi::writeStyled(object);
    std::string url;
    const int code = post("v3/friendship/addBlackList", body, response, url);
    BIMLOG_DEBUG("FriendshipWebapi::addToblackList code = %d, request url=%s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// Sends the same keys as addToblackList. Nothing here remembers which blackType a user was added
// with, so the caller has to pass the wanted one again.
int FriendshipWebapi::deleteBlackList(const StringList &userIds, int32_t blackType, std::string &response)
{
    Json::Value object;
    webapi::appendList(object, "toId", userIds);
    object["fromId"] = ownId();
    object["blackType"] = blackType;
    object["clientType"] = clientType();
    const std::string body = webapi::writeStyled(object);
    std::cout << "FriendshipWebapi::deleteBlackList::postData:" << describeJsonText(body) << std::endl;
    std::string url;
    const int code = post("v3/friendship/deleteBlackList", body, response, url);
    BIMLOG_DEBUG("FriendshipWebapi::deleteBlackList code = %d, request url=%s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// One request carries both the new names and the friends. The two lists are neither paired nor
// compared in length: with two names and three friends, both go to AddGroup just as they are.
int FriendshipWebapi::createFriendGroup(const StringList &groupNames, const StringList &friendIds,
                                        std::string &response)
{
    AddGroup request;
    request.setFromId(ownId());
    request.setGroupNamesAndToIds(groupNames, friendIds);
    const std::string body = request.toJson();
    std::string url;
    const int code = post("v3/friendship/addGroup", body, response, url);
    BIMLOG_DEBUG("FriendshipWebapi::createFriendGroup code = %d, request url = %s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// Takes ids where createFriendGroup takes names, so the caller must already know the id of each
// friend group to be deleted.
int FriendshipWebapi::deleteFriendGroup(const StringList &friendGroupIds, std::string &response)
{
    const std::string body = friendGroupIdsBody(friendGroupIds);
    std::string url;
    const int code = post("v3/friendship/deleteGroup", body, response, url);
    BIMLOG_DEBUG("FriendshipWebapi::deleteFriendGroup code = %d, request url=%s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// The friend group is picked by its id and the old name is not sent. An empty newName is not
// stopped here and goes out like any other.
int FriendshipWebapi::renameFriendGroup(const std::string &friendGroupId, const std::string &newName,
                                        std::string &response)
{
    Json::Value object;
    object["fromId"] = ownId();
    object["groupId"] = friendGroupId;
    object["groupNewName"] = newName;
    const std::string body = webapi::writeStyled(object);
    std::string url;
    const int code = post("v3/friendship/renameFriendGroup", body, response, url);
    BIMLOG_DEBUG("FriendshipWebapi::renameFriendGroup code = %d, request url=%s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// The body comes from friendGroupMembersBody, so a change to its fields also affects
// deleteFriendsFromFriendGroup.
int FriendshipWebapi::addFriendsToFriendGroup(const std::string &friendGroupId, const StringList &friendIds,
                                              std::string &response)
{
    const std::string body = friendGroupMembersBody(friendGroupId, friendIds);
    std::string url;
    const int code = post("v3/friendship/addFriendsToFriendGroup", body, response, url);
    BIMLOG_DEBUG("FriendshipWebapi::addFriendsToFriendGroup code = %d, request url = %s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

int FriendshipWebapi::deleteFriendsFromFriendGroup(const std::string &friendGroupId, const StringList &friendIds,
                                                   std::string &response)
{
    const std::string body = friendGroupMembersBody(friendGroupId, friendIds);
    std::string url;
    const int code = post("v3/friendship/deleteFriendsFromFriendGroup", body, response, url);
    BIMLOG_DEBUG("FriendshipWebapi::deleteFriendsFromFriendGroup code = %d, request url=%s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// The body has the same form as that of deleteFriendGroup; only the path separates this read from
// a deletion, so take care when copying either method.
int FriendshipWebapi::getFriendGroups(const StringList &friendGroupIds, std::string &response)
{
    const std::string body = friendGroupIdsBody(friendGroupIds);
    std::string url;
    const int code = post("v3/friendship/getFriendListByGroup", body, response, url);
    BIMLOG_DEBUG("FriendshipWebapi::getFriendGroups code = %d, request url=%s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

namespace {

// Body of the four friendship sync calls below. Reopening the unnamed namespace continues the one
// above, so ownId is still visible. The sequence is passed on as given, with no special case for 0
// or a negative number; 5000000000, which does not fit in 32 bits, is written in full.
std::string sequenceBody(int64_t lastSequence)
{
    Json::Value object;
    object["fromId"] = ownId();
    object["lastSequence"] = Json::Int64(lastSequence);
    return writeCompactJsonEscaped(object);
}

} // namespace

// Makes a single request. Keeping the new sequence and asking for further pages is the caller's
// work, since nothing is stored here.
int FriendshipWebapi::getFriendListBySeq(int64_t lastSequence, std::string &response)
{
    const std::string body = sequenceBody(lastSequence);
    std::string url;
    const int code = post("v3/friendship/syncFriendList", body, response, url);
    BIMLOG_DEBUG("FriendshipWebapi::getFriendListBySeq cod = %d, request url=%s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// The body does not say which list the sequence belongs to; only the path does. A sequence taken
// from another list would be sent without any complaint, so callers must keep them apart.
int FriendshipWebapi::getFriendProfileBySeq(int64_t lastSequence, std::string &response)
{
    const std::string body = sequenceBody(lastSequence);
    std::string url;
    const int code = post("v3/friendship/syncFriendInfo", body, response, url);
    BIMLOG_DEBUG("FriendshipWebapi::getFriendProfileBySeq code = %d, request url = %s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// Fetches applications only. Answering one is done with approvFriendApply, and marking them as
// read with setFriendApplyReaded.
int FriendshipWebapi::getFriendApplyListBySeq(int64_t lastSequence, std::string &response)
{
    const std::string body = sequenceBody(lastSequence);
    std::string url;
    const int code = post("v3/friendship/syncFriendApplyList", body, response, url);
    BIMLOG_DEBUG("FriendshipWebapi::getFriendApplyListBySeq code = %d, request url = %s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// Sends no blackType, unlike the calls that add and delete entries, so the request does not narrow
// the reply to one type.
int FriendshipWebapi::getBlackListBySeq(int64_t lastSequence, std::string &response)
{
    const std::string body = sequenceBody(lastSequence);
    std::string url;
    const int code = post("v3/friendship/syncBlackList", body, response, url);
    BIMLOG_DEBUG("FriendshipWebapi::getBlackListBySeq code = %d, request url=%s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// Goes to the account service, not the friendship one, and sends userType where the other sync
// calls send fromId; that is why sequenceBody is not used.
int FriendshipWebapi::getRobotsBySeq(int64_t lastSequence, std::string &response)
{
    Json::Value object;
    object["lastSequence"] = Json::Int64(lastSequence);
    object["userType"] = kRobotUserType;
    const std::string body = writeCompactJsonEscaped(object);
    std::string url;
    const int code = post("v3/account/getUserInfoList", body, response, url);
    BIMLOG_DEBUG("FriendshipWebapi::getRobotsBySeq code = %d, request url=%s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// Uses the endpoint of getRobotsBySeq with a userId added. The sequence is fixed at 0, so the
// look-up does not depend on how far an earlier synchronisation had got.
int FriendshipWebapi::getRobot(const std::string &userId, std::string &response)
{
    Json::Value object;
    object["lastSequence"] = 0;
    object["userType"] = kRobotUserType;
    object["userId"] = userId;
    const std::string body = writeCompactJsonEscaped(object);
    std::string url;
    const int code = post("v3/account/getUserInfoList", body, response, url);
    BIMLOG_DEBUG("FriendshipWebapi::getRobot code = %d, request url=%s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

} // namespace IM
} // namespace Brevanto
