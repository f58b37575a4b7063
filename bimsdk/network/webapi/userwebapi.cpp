/*
 * Builds the JSON bodies of the user-side calls, posts each to its fixed path and logs the
 * exchange. Each method calls post once and blocks until it returns; the raw reply goes back to
 * the caller or, for the completion report, just to the log, and only logout parses it. Short
 * bodies are put together directly as a Json::Value, the others through the request classes. The
 * own id and client type are read from SdkContext at the time of the call.
 */
#include "bimsdk/network/webapi/userwebapi.h"

#include "bimsdk/enginelog.h"
#include "bimsdk/logtext.h"
#include "bimsdk/network/webapi/request/httprequest.h"
#include "bimsdk/network/webapi/response/httpresponse.h"
#include "bimsdk/network/webapi/webapicall.h"
#include "bimsdk/sdkcontext.h"

namespace Brevanto {
namespace IM {

namespace {
// Sent as "maxLimit"; getSingleOfflineMessage makes one request per call and does not loop for
// more.
constexpr int kOfflinePageLimit = 50;
}

// No transport code is returned, so the caller can judge a failed transfer only by what was
// appended to response.
void UserWebapi::getSingleOfflineMessage(const std::string &peerId, int64_t lastSequence, std::string &response)
{
    Json::Value object;
    object["fromId"] = webapi::ownId();
    object["toId"] = peerId;
    // The cast names one Json::Value constructor; where int64_t and Json::Int64 are different
    // types, the plain assignment would be ambiguous.
    object["lastSequence"] = Json::Int64(lastSequence);
    object["clientType"] = webapi::clientType();
    object["maxLimit"] = kOfflinePageLimit;
    const std::string body = writeCompactJsonEscaped(object);
    std::string url;
    const int code = webapi::post("v3/msgService/syncMsgList", body, response, url);
    BIMLOG_DEBUG("UserWebapi::getSingleOfflineMessage code = %d request url=%s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
}

// The two bounds go out as given, without a check of their order. A failed report does not reach
// the caller.
void UserWebapi::reportSyncSingleOfflineMessagenFinished(const std::string &peerId, int64_t syncIdStart,
                                                         int64_t syncIdEnd)
{
    Json::Value object;
    object["fromId"] = webapi::ownId();
    object["toId"] = peerId;
    object["clientType"] = webapi::clientType();
    object["msgSyncIdStart"] = Json::Int64(syncIdStart);
    object["msgSyncIdEnd"] = Json::Int64(syncIdEnd);
    const std::string body = writeCompactJsonEscaped(object);
    std::string url;
    std::string response;
    const int code = webapi::post("v3/msgService/syncMsgListCompletedReport", body, response, url);
    BIMLOG_DEBUG("UserWebapi::reportSyncSingleOfflineMessagenFinished code = %d request url=%s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
}

void UserWebapi::syncApiCheck(std::string &response)
{
    Json::Value object;
    object["fromId"] = webapi::ownId();
    const std::string body = writeCompactJsonEscaped(object);
    std::string url;
    const int code = webapi::post("v3/common/syncCheck", body, response, url);
    BIMLOG_DEBUG("UserWebapi::syncApiCheck code = %d request url=%s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
}

// An empty userIds still makes a request, whose body is then the text null. GetUserProfileResponse
// can read the reply.
void UserWebapi::getUsersInfo(const std::vector<std::string> &userIds, std::string &response)
{
    GetUserProfile request;
    request.setUserIdList(userIds);
    const std::string body = request.toJson();
    std::string url;
    const int code = webapi::post("v3/account/getUserStandardInfo", body, response, url);
    BIMLOG_DEBUG("UserWebapi::getUsersInfo code = %d request url=%s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
}

// An empty list leaves its member out instead of sending an empty array: with customItems empty,
// the body holds just "userIds" and "standardItem".
int UserWebapi::getUserCustomInfo(const std::vector<std::string> &userIds,
                                  const std::vector<std::string> &standardItems,
                                  const std::vector<std::string> &customItems, std::string &response)
{
    GetUserCustomProfile request;
    request.setUserIds(userIds);
    request.setStandardItems(standardItems);
    request.setCustomItems(customItems);
    const std::string body = request.toJson();
    std::string url;
    const int code = webapi::post("v3/account/getUserInfo", body, response, url);
    BIMLOG_DEBUG("UserWebapi::getUserCustomInfo answer %s", describeJsonText(response).c_str());
    return code;
}

// Sends the whole profile, not a difference: text and number fields go out even when empty or 0.
// Only the custom items can be absent, when their map is empty.
int UserWebapi::setUserInfo(const BIMUserFullInfo &profile, std::string &response)
{
    Setuserprofile request;
    request.setUserId(profile.userId());
    request.setUserName(profile.userName());
    request.setUserPhoto(profile.userPhoto());
    request.setUserSex(profile.userSex());
    request.setBirthday(profile.birthday());
    request.setLocation(profile.location());
    request.setRole(profile.role());
    request.setLevel(profile.level());
    request.setSelfSignature(profile.selfSignature());
    request.setMsgSettings(profile.msgsetting());
    request.setAdminForbidType(profile.adminForbidType());
    request.setForbiddenFlag(profile.forbiddenFlag());
    request.setFriendAllowType(profile.friendAllowType());
    request.setCustomItems(profile.customItem());
    // Taken from the context, since it describes this client and not the profile.
    request.setClientType(SdkContext::instance().clientType());
    const std::string body = request.toJson();
    std::string url;
    const int code = webapi::post("v3/account/setUserStandardInfo", body, response, url);
    BIMLOG_DEBUG("UserWebapi::setUserInfo answer %s", describeJsonText(response).c_str());
    return code;
}

// A result of 0 says that an answer came; the server's own verdict is still unread in response.
int UserWebapi::setUserCustomInfo(const std::string &userId, const std::map<std::string, std::string> &first,
                                  const std::map<std::string, std::string> &second, std::string &response)
{
    SetUserCustomProfile request;
    request.setUserId(userId);
    request.setCustomItems(first, second);
    const std::string body = request.toJson();
    std::string url;
    const int code = webapi::post("v3/account/setUserInfo", body, response, url);
    BIMLOG_DEBUG("UserWebapi::setUserCustomInfo request = %s, answer %s", url.c_str(),
                 describeJsonText(response).c_str());
    return code;
}

// The return value tells of the transfer alone: a reply with a non-zero "code" still gives true,
// and the caller finds that code through response.getCode().
bool UserWebapi::logout(HttpResponse &response)
{
    const SdkContext &context = SdkContext::instance();
    WebLogoutRequest request;
    request.setImei(context.imei());
    request.setClientType(context.clientType());
    request.setUserId(context.userId());
    request.setUserSig(context.userSig());
    const std::string body = request.toJson();
    std::string url;
    // post appends, so the reply is collected in a fresh string, which then replaces the old body
    // of response.
    std::string reply;
    const int code = webapi::post("v3/user/logout", body, reply, url);
    response.setBody(reply);
    // The parse result does not affect the return value; after an unreadable reply, code and error
    // in response keep what they held before.
    response.parseMessage();
    BIMLOG_DEBUG("UserWebapi::logout code = %d, answer %s", code, describeJsonText(reply).c_str());
    return code == 0;
}

} // namespace IM
} // namespace Brevanto
