// UserService: other users' profiles and custom information, the own profile and custom information.

#include "bimsdk/service/userservice.h"

#include "bimsdk/cache/dao/userdao.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/network/webapi/friendshipwebapi.h"
#include "bimsdk/network/webapi/response/httpresponse.h"
#include "bimsdk/network/webapi/userwebapi.h"
#include "bimsdk/network/webapi/webapicall.h"
#include "bimsdk/service/pageretries.h"
#include "bimsdk/service/servicesupport.h"
#include "bimsdk/service/webanswers.h"

#include <exception>

namespace Brevanto::IM {

namespace webanswers {

// Missing members read as null in JsonCpp, so a reply without resultItems gives an empty map. A
// member of the wrong kind, such as an array in place of an object, throws instead;
// runGetUsersNotifyInfo catches that. When a user id appears twice, emplace keeps the first
// remark.
std::map<std::string, std::string> friendRemarksOf(const Json::Value &root)
{
    std::map<std::string, std::string> remarks;
    for (const Json::Value &item : root["data"]["resultItems"]) {
        const Json::Value &friendInfo = item["friendInfo"];
        remarks.emplace(friendInfo["userId"].asString(), friendInfo["remark"].asString());
    }
    return remarks;
}

} // namespace webanswers

namespace {

// The profiles of one "v3/account/getUserStandardInfo" request; false when the reply does not parse.
bool fetchProfiles(const std::vector<std::string> &userIds, GetUserProfileResponse &response)
{
    UserWebapi webapi;
    return askServer(webapi, &UserWebapi::getUsersInfo, response, userIds);
}

using Remarks = std::map<std::string, std::string>;

// The user rows and custom items of the profiles. Each row's remark comes from `remarks` by user id (empty when
// it has none), or, without the map, from the profile.
void rowsOf(const std::vector<UserProfileRecord> &profiles, const Remarks *remarks, std::list<ProfileRecord> &rows,
            std::list<ExtendItemRecord> &items)
{
    for (const UserProfileRecord &profile : profiles) {
        std::string remark = profile.remark;
        if (remarks) {
            const auto found = remarks->find(profile.userId);
            remark = found == remarks->end() ? std::string() : found->second;
        }
        // Both lists are appended to and not cleared, so the caller passes them in empty.
        rows.push_back(userRowOf(profile, remark));
        appendUserItems(profile, items);
    }
}

// Stores rows and custom items; the callers go on whatever the store says, so only a log line remains.
void storeUsers(const std::list<ProfileRecord> &rows, const std::list<ExtendItemRecord> &items, const char *caller)
{
    UserDao dao;
    // The rows go first, and when they are refused the custom items are not attempted.
    if (!dao.saveUserList(rows) || !dao.saveUserExtendList(items))
        BIMLOG_ERROR("%s save user data base error!", caller);
}

} // namespace

// The remark is a parameter of its own because its source differs by caller: the stored row, the
// friend list or the profile itself.
ProfileRecord userRowOf(const UserProfileRecord &profile, const std::string &remark)
{
    ProfileRecord row;
    row.userId = profile.userId;
    row.userType = profile.userType;
    row.userName = profile.userName;
    row.userPhoto = profile.userPhoto;
    row.userSex = profile.userSex;
    row.location = profile.location;
    row.birthday = profile.birthday;
    row.role = profile.role;
    row.selfSignature = profile.selfSignature;
    row.level = profile.level;
    row.remark = remark;
    // The time stamp is the moment the row is built, not a value from the profile, so a profile
    // fetched again gets a new one.
    row.createTime = webapi::nowSeconds();
    return row;
}

// Adds to the list without clearing it, so one list can gather the items of many users. A profile
// without custom items adds nothing.
void appendUserItems(const UserProfileRecord &profile, std::list<ExtendItemRecord> &items)
{
    for (const auto &[key, value] : profile.customItem)
        items.push_back(ExtendItemRecord{profile.userId, std::string(), key, value});
}

// ---------------------------------------------------------------------------------------------
// Other users

int UserService::getUsersInfo(const StringList &userIds, const BIMCommCallback &callback)
{
    // The task holds a shared pointer to the service and its own copies of the arguments, so all
    // of them outlive this call. The service must therefore be owned by a shared_ptr. The 0
    // returned below only says that the work was queued; the outcome arrives through the callback.
    postToRequestWorker([self = shared_from_this(), userIds, callback] { self->runGetUsersInfo(userIds, callback); });
    return 0;
}

// Runs on the request worker. It fetches the profiles, stores them when the server's code is 0,
// and then hands the server's reply to the callback.
void UserService::runGetUsersInfo(const StringList &userIds, const BIMCommCallback &callback)
{
    // An empty list is answered at once as a success without data, and no request is sent.
    if (userIds.empty()) {
        complete(callback, 0, std::string(), std::string());
        return;
    }
    GetUserProfileResponse response;
    if (!fetchProfiles(toVector(userIds), response)) {
        complete(callback, 0, std::string(), response.body());
        return;
    }
    if (response.getCode() == 0) {
        // The profile carries no remark of ours: a row that is replaced keeps the remark it had.
        Remarks stored;
        // The remarks must be read before storeUsers replaces the rows, or they would be lost.
        // Users not stored yet are absent from the map and get an empty remark.
        for (const auto &[id, row] : UserDao().getUserProfiles(userIds))
            stored[id] = row.remark;
        std::list<ProfileRecord> rows;
        std::list<ExtendItemRecord> items;
        rowsOf(response.getUserProfiles(), &stored, rows, items);
        storeUsers(rows, items, "UserService::getUsersInfo");
    }
    // Comes after the store, so a callback that reads the database finds the new rows. A refused
    // store does not change the answer.
    completeWithReply(callback, response);
}

// The callback is normally called twice: first with the stored data, then with the data after a
// refresh from the server. If the first database read fails, it is called once, with -1.
void UserService::getUsersNotifyInfo(const StringList &userIds, const BIMCommCallback &callback)
{
    postToRequestWorker(
        [self = shared_from_this(), userIds, callback] { self->runGetUsersNotifyInfo(userIds, callback); });
}

// Answers from the database, asks the server for profiles and then for friend information, stores
// both together, and answers from the database again. Each stage depends on the one before it, but
// the second answer is given whichever of them fails.
void UserService::runGetUsersNotifyInfo(const StringList &userIds, const BIMCommCallback &callback)
{
    UserDao dao;
    std::string stored;
    if (!dao.getUserListInfo(userIds, stored)) {
        BIMLOG_ERROR("UserService::getUsersNotifyInfo get db data error");
        completeWithoutData(callback, -1, std::string());
        return;
    }
    // Given before any request, so the caller has something to show while the server is asked.
    complete(callback, 0, std::string(), stored);

    int code = 0;
    std::string error;
    GetUserProfileResponse profiles;
    if (fetchProfiles(toVector(userIds), profiles)) {
        // Code and error come from the profile request alone; trouble with the friend request or
        // the store is not passed to the callback.
        code = profiles.getCode();
        error = profiles.getError();
        if (code == 0) {
            FriendshipWebapi friendship;
            HttpResponse friends;
            // The remarks come from the friend information, not from the profiles. Without a reply
            // that parses nothing is stored, because rows built without it would overwrite the
            // stored remarks with empty ones.
            if (askServer(friendship, &FriendshipWebapi::getFriendInfo, friends, toVector(userIds))) {
                try {
                    // May throw on a reply of unexpected shape. It runs before the store, so in
                    // that case the stored rows stay untouched.
                    const Remarks remarks = webanswers::friendRemarksOf(friends.getRoot());
                    std::list<ProfileRecord> rows;
                    std::list<ExtendItemRecord> items;
                    rowsOf(profiles.getUserProfiles(), &remarks, rows, items);
                    storeUsers(rows, items, "UserService::getUsersNotifyInfo");
                } catch (const std::exception &e) {
                    BIMLOG_ERROR("UserService::getUsersNotifyInfo json exception %s", e.what());
                }
            }
        }
    }

    // Reads the database again instead of converting the replies, so both answers have the same
    // form and the second shows what was really stored.
    std::string refreshed;
    if (!dao.getUserListInfo(userIds, refreshed))
        BIMLOG_ERROR("UserService::getUsersNotifyInfo get db data error");
    complete(callback, code, error, refreshed);
}

int UserService::getUsersCustomInfo(const StringList &userIds, const StringList &standardKeys,
                                    const StringList &customKeys, const BIMCommCallback &callback)
{
    // Runs on the calling thread and waits for the server, unlike getUsersInfo, which queues its
    // work. The result goes out twice, through the callback and as the return value, and nothing
    // is stored locally.
    UserWebapi webapi;
    HttpResponse response;
    if (!askServer(webapi, &UserWebapi::getUserCustomInfo, response, toVector(userIds), toVector(standardKeys),
                   toVector(customKeys))) {
        completeUnanswered(callback, response, response.body(), "UserService::getUsersCustomInfo");
        return webFailureOf(response).code;
    }
    completeWithReply(callback, response);
    return response.getCode();
}

namespace {

// Fetches the users' standard profiles and stores them with the profiles' own remarks and custom items; a
// refused store is tried again within the retry budget. False when the profiles could not be fetched or stored.
bool loadProfiles(const std::vector<std::string> &userIds, const char *caller)
{
    GetUserProfileResponse response;
    // A reply that does not parse and a reply with an error code are treated alike: nothing is
    // stored, and the log line carries the code and error text.
    if (!fetchProfiles(userIds, response) || response.getCode() != 0) {
        BIMLOG_ERROR("%s the profiles of %zu users were not fetched (code %d, %s)", caller, userIds.size(),
                     response.getCode(), response.getError().c_str());
        return false;
    }
    std::list<ProfileRecord> rows;
    std::list<ExtendItemRecord> items;
    rowsOf(response.getUserProfiles(), nullptr, rows, items);
    UserDao dao;
    PageRetries retries(caller);
    // Each attempt runs both saves again, rows first, even if only the custom items were refused
    // before.
    if (!retries.attempt("users not stored", [&] { return dao.saveUserList(rows) && dao.saveUserExtendList(items); })) {
        BIMLOG_ERROR("%s save user data base error!", caller);
        return false;
    }
    return true;
}

} // namespace

// The result of loadProfiles is dropped here, so a failure shows only in the log. The check for an
// empty list avoids a request about nobody.
void UserService::loadUsersInfoFromWeb(const std::vector<std::string> &userIds)
{
    if (!userIds.empty())
        loadProfiles(userIds, "UserService::loadUsersInfoFromWeb");
}

// Having no ids to load counts as success. False means that the profiles could not be fetched or
// that storing them failed on every attempt.
bool UserService::loadConversationUserInfo()
{
    const std::list<std::string> ids = UserDao().getConversationItemIdExpectFromUser();
    return ids.empty() || loadProfiles(toVector(ids), "UserService::loadConversationUserInfo");
}

// ---------------------------------------------------------------------------------------------
// The own profile

int UserService::setUserCustomeInfo(const std::string &userId, const StringMap &standardItems,
                                    const StringMap &customItems, const BIMCommCallback &callback)
{
    // The request lists its second map first: the custom pairs go ahead of the standard ones.
    UserWebapi webapi;
    HttpResponse response;
    if (!askServer(webapi, &UserWebapi::setUserCustomInfo, response, userId, standardItems, customItems)) {
        completeUnanswered(callback, response, response.body(), "UserService::setUserCustomeInfo");
        return webFailureOf(response).code;
    }
    // The local copy follows the server: it changes only once the server has accepted the values.
    if (response.getCode() == 0) {
        UserDao dao;
        std::list<ExtendItemRecord> items;
        for (const auto &[key, value] : customItems)
            items.push_back(ExtendItemRecord{userId, std::string(), key, value});
        // The two saves are independent, so a refused one does not stop the other. Both are only
        // logged, since the server already holds the new values.
        if (!dao.saveUserExtendList(items))
            BIMLOG_ERROR("UserService::setUserCustomeInfo error %s", "");
        if (!dao.updateUserStandInfo(standardItems))
            BIMLOG_ERROR("UserService::setUserCustomeInfo error %s", "");
    }
    completeWithReply(callback, response);
    return response.getCode();
}

// Sends the profile to the server first and mirrors it into the database only after code 0. A
// refused or unanswered request leaves the stored row and custom items as they were.
void UserService::setSelfInfo(const BIMUserFullInfo &info, const BIMCommCallback &callback)
{
    UserWebapi webapi;
    HttpResponse response;
    if (!askServer(webapi, &UserWebapi::setUserInfo, response, info)) {
        completeUnanswered(callback, response, response.body(), "UserService::setSelfInfo");
        return;
    }
    if (response.getCode() != 0) {
        completeWithReply(callback, response);
        return;
    }

    UserDao dao;
    // The row is replaced as a whole: what the profile does not carry comes from the stored row.
    ProfileRecord row;
    // Starts from the stored row, so fields not assigned below, such as userType and createTime,
    // survive the replacement. If the user has no row yet, they keep the defaults of a new
    // ProfileRecord.
    const auto stored = dao.getUserProfiles({info.userId()});
    if (const auto it = stored.find(info.userId()); it != stored.end())
        row = it->second;
    // Set even though a stored row already has it, because a fresh record does not.
    row.userId = info.userId();
    row.userName = info.userName();
    row.userPhoto = info.userPhoto();
    row.userSex = info.userSex();
    row.level = info.level();
    row.remark = info.remark();
    row.birthday = info.birthday();
    row.location = info.location();
    row.selfSignature = info.selfSignature();
    row.role = info.role();
    if (!dao.updateUserInfo(row))
        BIMLOG_ERROR("UserService::setSelfInfo data base error!");
    std::list<ExtendItemRecord> items;
    for (const auto &[key, value] : info.customItem())
        items.push_back(ExtendItemRecord{info.userId(), std::string(), key, value});
    // Saved even when the row above was refused. Neither failure reaches the callback, which
    // reports the server's result.
    if (!dao.saveUserExtendList(items))
        BIMLOG_ERROR("UserService::setSelfInfo data base error!");
    // The code can be a plain 0 because every other code has returned above.
    complete(callback, 0, response.getError(), response.body());
}

} // namespace Brevanto::IM
