/*
 * Posts group requests and returns the raw reply with the transport's code, except for the offline
 * report, which returns nothing. Some methods forward a body written by the caller; the others
 * build it from their arguments and add the own id or client type where the request carries them.
 * The key groupMemberId names a different person from call to call: the own user when quitting or
 * applying, the new owner in a transfer, the applicant in an answer. Offline messages take two
 * steps, fetching pages and then reporting the finished range, and the caller has to keep that
 * order.
 */
#include "bimsdk/network/webapi/groupwebapi.h"

#include "bimsdk/enginelog.h"
#include "bimsdk/network/webapi/webapicall.h"
#include "bimsdk/sdkcontext.h"

namespace Brevanto {
namespace IM {

namespace {

// Sent as maxLimit, the most messages asked for in one offline request. With 120 messages waiting
// and full pages, a caller needs three requests: 50, 50 and 20.
constexpr int kOfflinePageLimit = 50;

using webapi::clientType;
using webapi::ownId;
using webapi::post;

} // namespace

// The body goes out exactly as the caller wrote it. No own id or client type is added, as happens
// in the methods further down that build their own JSON.
int GroupWebapi::createGroup(const std::string &body, std::string &response)
{
    std::string url;
    const int code = post("v3/group/addGroup", body, response, url);
    BIMLOG_DEBUG("GroupWebapi::createGroup code = %d, request url = %s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

int GroupWebapi::updateGroupInfo(const std::string &body, std::string &response)
{
    std::string url;
    const int code = post("v3/group/updateGroup", body, response, url);
    BIMLOG_DEBUG("GroupWebapi::updateGroupInfo code = %d, request url=%s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

int GroupWebapi::getGroupInfo(const std::string &body, std::string &response)
{
    std::string url;
    const int code = post("v3/group/getGroup", body, response, url);
    BIMLOG_DEBUG("GroupWebapi::getGroupInfo code = %d, request url = %s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// The role is not extracted here; it stays in the reply text for the caller to parse.
int GroupWebapi::getUserGroupRole(const std::string &body, std::string &response)
{
    std::string url;
    const int code = post("v3/group/getRoleInGroup", body, response, url);
    BIMLOG_DEBUG("GroupWebapi::getUserGroupRole code = %d, request url = %s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// Takes the same arguments as inviteUserToGroup but posts to another endpoint. Mixing the two up
// still compiles, so check the path when changing a caller.
int GroupWebapi::addUsersToGroup(const std::string &body, std::string &response)
{
    std::string url;
    const int code = post("v3/group/addGroupMembers", body, response, url);
    BIMLOG_DEBUG("GroupWebapi::addUsersToGroup code = %d, request url=%s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

int GroupWebapi::inviteUserToGroup(const std::string &body, std::string &response)
{
    std::string url;
    const int code = post("v3/group/inviteUserJoinGroup", body, response, url);
    BIMLOG_DEBUG("GroupWebapi::inviteUsersToGroup code = %d, request url=%s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// The members to remove are named by the caller's body. For the own user to leave, quitGroup fills
// in the id itself.
int GroupWebapi::deleteGroupMemeber(const std::string &body, std::string &response)
{
    std::string url;
    const int code = post("v3/group/deleteGroupMember", body, response, url);
    BIMLOG_DEBUG("GroupWebapi::deleteGroupMemeber code = %d, request url = %s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

int GroupWebapi::updateGroupMemberInfo(const std::string &body, std::string &response)
{
    std::string url;
    const int code = post("v3/group/updateGroupMember", body, response, url);
    BIMLOG_DEBUG("GroupWebapi::updateGroupMemberInfo code = %d, request url = %s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// Answers an invitation through the admin's endpoint, while confirmJoinGruopApply uses the one for
// the joining user. Nothing about the role is added to the body, so the method that is called
// decides which side is answering.
int GroupWebapi::approveInviteJoinGroupApply(const std::string &body, std::string &response)
{
    std::string url;
    const int code = post("v3/group/approvInviteForAdmin", body, response, url);
    BIMLOG_DEBUG("GroupWebapi::approveInviteJoinGroupApply code = %d, request url = %s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

int GroupWebapi::confirmJoinGruopApply(const std::string &body, std::string &response)
{
    std::string url;
    const int code = post("v3/group/approvInviteForJoinUser", body, response, url);
    BIMLOG_DEBUG("GroupWebapi::confirmJoinGruopApply code = %d, request url = %s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// Sends no groupMemberId, unlike quitGroup, because the request concerns the whole group and not
// one member.
int GroupWebapi::dismissGroup(const std::string &groupId, std::string &response)
{
    Json::Value object;
    object["groupId"] = groupId;
    object["clientType"] = clientType();
    const std::string body = writeCompactJsonEscaped(object);
    std::string url;
    const int code = post("v3/group/destroyGroup", body, response, url);
    BIMLOG_DEBUG("GroupWebapi::dismissGroup code = %d, request url = %s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// The member is always the own user, so this method cannot take anyone else out of the group.
int GroupWebapi::quitGroup(const std::string &groupId, std::string &response)
{
    Json::Value object;
    object["groupId"] = groupId;
    object["groupMemberId"] = ownId();
    object["clientType"] = clientType();
    const std::string body = writeCompactJsonEscaped(object);
    std::string url;
    const int code = post("v3/group/quitGroup", body, response, url);
    BIMLOG_DEBUG("GroupWebapi::quitGroup code = %d, request url=%s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// Here groupMemberId is the new owner, not the user making the call. For group "g1" and new owner
// "u2" the body has groupId "g1" and groupMemberId "u2"; the present owner's id does not appear in
// it.
int GroupWebapi::transferGroupOwner(const std::string &groupId, const std::string &newOwnerId, std::string &response)
{
    Json::Value object;
    object["groupId"] = groupId;
    object["groupMemberId"] = newOwnerId;
    object["clientType"] = clientType();
    const std::string body = writeCompactJsonEscaped(object);
    std::string url;
    const int code = post("v3/group/changeGroupOwner", body, response, url);
    BIMLOG_DEBUG("GroupWebapi::transferGroupOwner code = %d, request url=%s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// The applicant is always the own user. applyAdditional is written even when the text is empty, so
// the key is present in each request.
int GroupWebapi::applyJoinGroup(const std::string &groupId, const std::string &applyText, std::string &response)
{
    Json::Value object;
    object["groupId"] = groupId;
    object["groupMemberId"] = ownId();
    object["clientType"] = clientType();
    object["applyAdditional"] = applyText;
    const std::string body = writeCompactJsonEscaped(object);
    std::string url;
    const int code = post("v3/group/addJoinGroupApply", body, response, url);
    BIMLOG_DEBUG("GroupWebapi::applyJoinGroup code = %d, request url=%s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// Answers what applyJoinGroup sent: groupMemberId again holds the applicant, but now the id comes
// from the caller because the own user is the one answering. The answer goes out as approvStatus
// without a range check.
int GroupWebapi::dealJoinGroupApply(const std::string &groupId, const std::string &applicantId, int32_t answer,
                                    std::string &response)
{
    Json::Value object;
    object["groupId"] = groupId;
    object["groupMemberId"] = applicantId;
    object["clientType"] = clientType();
    object["approvStatus"] = answer;
    const std::string body = writeCompactJsonEscaped(object);
    std::string url;
    const int code = post("v3/group/approvJoinGroupApply", body, response, url);
    BIMLOG_DEBUG("GroupWebapi::dealJoinGroupApply code = %d, request url=%s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// An empty remark is sent like any other. Nothing is stored locally, so a caller that keeps its
// own copy has to update it after a good reply.
int GroupWebapi::alterGroupRemark(const std::string &groupId, const std::string &remark, std::string &response)
{
    Json::Value object;
    object["groupId"] = groupId;
    object["groupRemark"] = remark;
    object["clientType"] = clientType();
    const std::string body = writeCompactJsonEscaped(object);
    std::string url;
    const int code = post("v3/group/alterGroupRemark", body, response, url);
    BIMLOG_DEBUG("GroupWebapi::alterGroupRemark code = %d, request url = %s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// The body has only the sequence, with no group id, so despite its name this does not fetch the
// remark of one chosen group; the caller must pick that out of the reply.
int GroupWebapi::getGroupRemark(int64_t lastSequence, std::string &response)
{
    Json::Value object;
    object["lastSequence"] = Json::Int64(lastSequence);
    const std::string body = writeCompactJsonEscaped(object);
    std::string url;
    const int code = post("v3/group/syncGroupRemark", body, response, url);
    BIMLOG_DEBUG("GroupWebapi::getGroupRemark code = %d, request url = %s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// The own id goes in as groupMemberId because the question is which groups this user belongs to.
int GroupWebapi::getJoinGroupListBySeq(int64_t lastSequence, std::string &response)
{
    Json::Value object;
    object["groupMemberId"] = ownId();
    object["lastSequence"] = Json::Int64(lastSequence);
    const std::string body = writeCompactJsonEscaped(object);
    std::string url;
    const int code = post("v3/group/syncJoinedGroupList", body, response, url);
    BIMLOG_DEBUG("GroupWebapi::getJoinGroupListBySeq code = %d, request url = %s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// The sequence is sent together with one group id, so a caller that synchronises several groups
// makes a separate call for each.
int GroupWebapi::getGroupMemberListBySeq(const std::string &groupId, int64_t lastSequence, std::string &response)
{
    Json::Value object;
    object["groupId"] = groupId;
    object["lastSequence"] = Json::Int64(lastSequence);
    const std::string body = writeCompactJsonEscaped(object);
    std::string url;
    const int code = post("v3/group/syncGroupMemberList", body, response, url);
    BIMLOG_DEBUG("GroupWebapi::getGroupMemberList code = %d, request url=%s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// The position is a message sync id, not a list sequence as in the calls above, and it goes to the
// message service. One call asks for one page of at most kOfflinePageLimit messages; moving
// lastSyncId forward and calling again is left to the caller.
int GroupWebapi::getGroupOfflineMessageBySeq(const std::string &groupId, int64_t lastSyncId, std::string &response)
{
    Json::Value object;
    object["groupId"] = groupId;
    object["fromId"] = ownId();
    object["lastMsgSyncId"] = Json::Int64(lastSyncId);
    object["clientType"] = clientType();
    object["maxLimit"] = kOfflinePageLimit;
    const std::string body = writeCompactJsonEscaped(object);
    std::string url;
    const int code = post("v3/msgService/syncGroupMsgList", body, response, url);
    BIMLOG_DEBUG("GroupWebapi::getGroupOfflineMessageBySeq code = %d, request url = %s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// Reports a finished range of sync ids, so it belongs after the pages from
// getGroupOfflineMessageBySeq have been dealt with. For messages 101 to 150 it sends
// msgSyncIdStart 101 and msgSyncIdEnd 150; the order of the two is not checked. A failed report
// shows only in the log and is not repeated from here.
void GroupWebapi::reportSyncGroupOfflineMsgFinished(const std::string &groupId, int64_t syncIdStart, int64_t syncIdEnd)
{
    Json::Value object;
    object["fromId"] = ownId();
    object["groupId"] = groupId;
    object["clientType"] = clientType();
    object["msgSyncIdStart"] = Json::Int64(syncIdStart);
    object["msgSyncIdEnd"] = Json::Int64(syncIdEnd);
    const std::string body = writeCompactJsonEscaped(object);
    std::string url;
    // Local because the caller gets no reply; the text is logged and then dropped.
    std::string response;
    const int code = post("v3/msgService/syncGroupMsgListCompletedReport", body, response, url);
    BIMLOG_DEBUG("GroupWebapi::reportSyncGroupOfflineMsgFinished code = %d, request url = %s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
}

} // namespace IM
} // namespace Brevanto
