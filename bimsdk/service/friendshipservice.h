#pragma once

// The engine's friendship service: friends, friend applications, the black list, friend groups, robots, and
// the loaders that bring the friendship data from the web API into the user's database at login.
//
// Every request runs synchronously in the thread that calls it: the facade posts the requests to the
// request worker, except createFriendGroup, getFriendGroups and the record form of getFriendList, which
// run on the caller's thread. The loaders run on the login synchronisation's thread with a service of
// their own. Completions are (code, error, data, user data) on the thread that runs the request.

#include "bimsdk/bimcommcallback.h"
#include "bimsdk/bimdefine.h"
#include "bimsdk/bimfriendinfo.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace Brevanto::IM {

class FriendshipWebapi;
class HttpResponse;

class FriendshipService : public std::enable_shared_from_this<FriendshipService>
{
public:
    using StringList = std::list<std::string>;

    FriendshipService();

    // --- friends and applications ---
    void asyncAddFriend(const std::string &request, const BIMCommCallback &callback);
    void asyncDeleteFriendList(const StringList &userIds, int deleteType, const BIMCommCallback &callback);
    void checkFriend(const StringList &userIds, int checkType, const BIMCommCallback &callback);
    void getFriendsInfo(const StringList &userIds, const BIMCommCallback &callback);
    void updateFriendInfos(const std::string &update, const BIMCommCallback &callback);
    void getFriendList(const BIMCommCallback &callback);
    std::list<BIMFriendInfo> getFriendList();
    void getFriendApplicationList(const BIMCommCallback &callback);
    void dealFriendApplication(const std::string &applicantId, BIMApproveFriendApply answer,
                               const BIMCommCallback &callback);
    void deleteFriendApplication(const std::string &applicantId, const BIMCommCallback &callback);
    void setFriendApplicationRead(const BIMCommCallback &callback);

    // --- black list ---
    void addToBlackList(const StringList &userIds, AddFriendBlackType type, const BIMCommCallback &callback);
    void deleteFromBlackList(const StringList &userIds, AddFriendBlackType type, const BIMCommCallback &callback);
    void getBlackList(const BIMCommCallback &callback);

    // --- friend groups: the server keeps them; each completes (code, error, reply) when the reply parses ---
    void createFriendGroup(const StringList &groupNames, const StringList &friendIds, const BIMCommCallback &callback);
    void getFriendGroups(const StringList &friendGroupIds, const BIMCommCallback &callback);
    void deleteFriendGroup(const StringList &friendGroupIds, const BIMCommCallback &callback);
    void addFriendsToFriendGroup(const std::string &friendGroupId, const StringList &friendIds,
                                 const BIMCommCallback &callback);
    void deleteFriendsFromFriendGroup(const std::string &friendGroupId, const StringList &friendIds,
                                      const BIMCommCallback &callback);
    void renameFriendGroup(const std::string &friendGroupId, const std::string &newName,
                           const BIMCommCallback &callback);

    // --- what the server holds ---
    // Asks the server again for the friends and the black list, each from the start, and stores them as the login
    // does; who is no longer listed is taken off. Completes with (0, "", the friend list as getFriendList gives it);
    // a refused or unanswered ask with its code and error and the stored list (what was stored before it stays).
    void reloadFriends(const BIMCommCallback &callback);

    // --- loaders of the login synchronisation ---
    // Each pages its sync call from the stored position of its sync item (a negative server sequence asks
    // for a full reload from 0; a positive one not above the stored position loads nothing) until a page
    // says it is the last, storing each page and then its position. A page that is unreadable, cannot be
    // stored (or, for applications, is refused) is asked again with a bounded back-off; at the bound the
    // loader returns false and its position stays. A refused page ends the friend and black-list loaders with
    // true and the profile loader with false.
    bool loadFriendApplicationList(int64_t serverSequence);
    bool loadFrindListFromWeb(int64_t serverSequence);
    bool loadFriendProfileFromWeb(int64_t serverSequence);
    bool loadBlackListFromWeb(int64_t serverSequence);
    // Nothing to do at login; true.
    bool syncRobotInfo();

    // --- robots ---
    // all: every robot, paged from the stored "syncRobot" position; otherwise the one robot userId. Each page
    // is stored and completes (0, "", robots so far); a failure completes once with -1.
    void getRobotFromWeb(bool all, const std::string &userId, const BIMCommCallback &callback);
    // The stored robots (all, or those of the listed ids): (0, "", robots) or -1.
    void getRobotInfo(bool all, const StringList &userIds, const BIMCommCallback &callback);

private:
    std::shared_ptr<FriendshipWebapi> m_webapi;
    // Shared by the requests of this instance, which run one at a time on one thread.
    std::shared_ptr<HttpResponse> m_response;
};

} // namespace Brevanto::IM
