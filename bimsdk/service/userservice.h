#pragma once

// The engine's user service: other users' profiles and custom information, the logged-in user's own
// profile and custom information.
//
// Services are held by shared pointers (the tasks they post keep them alive).

#include "bimsdk/bimcommcallback.h"
#include "bimsdk/bimuserfullinfo.h"
#include "bimsdk/cache/dao/frienddao.h"
#include "bimsdk/cache/extenditemrecord.h"

#include <json/value.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Brevanto::IM {

struct UserProfileRecord;

// The user row of a profile from "v3/account/getUserStandardInfo", stamped with the current time as its
// creation time, and the profile's custom items as user extension rows.
ProfileRecord userRowOf(const UserProfileRecord &profile, const std::string &remark);
void appendUserItems(const UserProfileRecord &profile, std::list<ExtendItemRecord> &items);

class UserService : public std::enable_shared_from_this<UserService>
{
public:
    using StringList = std::list<std::string>;
    using StringMap = std::map<std::string, std::string>;

    // Posts the profile fetch of the listed users to the request worker; returns 0. The task stores the
    // profiles (keeping the remarks already stored) and completes (code, error, reply) once.
    int getUsersInfo(const StringList &userIds, const BIMCommCallback &callback);
    // Posts a task that completes twice: first with the stored users, then, after the profiles and the
    // friend remarks were fetched and stored, with the web code and the stored users again.
    void getUsersNotifyInfo(const StringList &userIds, const BIMCommCallback &callback);
    // On the caller's thread: the users' standard and custom items from the web; completes (code, error,
    // reply) when the reply parses and returns its code, else returns 0 without a completion.
    int getUsersCustomInfo(const StringList &userIds, const StringList &standardKeys, const StringList &customKeys,
                           const BIMCommCallback &callback);
    // On the caller's thread: sends both maps (custom pairs first) and on success stores the custom pairs as
    // user extension rows and the standard pairs on the own row. Completes and returns like getUsersCustomInfo.
    int setUserCustomeInfo(const std::string &userId, const StringMap &standardItems, const StringMap &customItems,
                           const BIMCommCallback &callback);
    // On the caller's thread: sends the own profile; on success stores it as the own row (type, state and
    // creation time of the stored row stay) with its custom items and completes (0, error, reply). A reply
    // that does not parse or carries another code stores nothing and completes nothing.
    void setSelfInfo(const BIMUserFullInfo &info, const BIMCommCallback &callback);
    // On the calling thread: fetches the standard profiles of the listed users and stores them with their
    // remarks and custom items. Reports nothing; a failed request or store leaves the tables as they were.
    void loadUsersInfoFromWeb(const std::vector<std::string> &userIds);

    // --- login and logout ---

    // On the caller's thread: keeps the completion, stores the user id and signature, makes the user's folders
    // and database, then continues on a login thread of its own: the web login (asked again while the transfer
    // fails, until the login's deadline), the database upgrade, the user's pool, the synchronisation and the start
    // of the pipe connection. The completion gets (0, error, answer) once the web login succeeded; a web login
    // refused with a non-zero code ends with (that code, its error, answer); one that got no answer in time, or an
    // answer it cannot read, and a local failure before that or a synchronisation that fails afterwards, are
    // reported with a code of BIMLoginFailure. A new login or a logout ends an earlier login thread at its next
    // step; that thread then never connects and reports nothing more.
    void login(const char *userId, const char *userSig, const BIMCommCallback &callback);
    // On the caller's thread: ends a running login, posts the web logout and completes (0, the answer's error,
    // "") whatever the server said; then the connection closes shortly after and the database pools at once.
    void logout(const BIMCommCallback &callback);

    // --- on the calling thread: the login synchronisation ---

    // Every member of the sync check's "data": sync item name to the server's sequence; empty when the check
    // fails.
    std::map<std::string, int64_t> syncApiCheckUpdate();
    // The users that have a one-to-one conversation but no user row: fetched and stored. False when they
    // cannot be fetched, or stored within the retry budget.
    bool loadConversationUserInfo();
    // The offline messages of the one-to-one conversation with the peer (loadOfflineMessages,
    // offlinemessages.h).
    bool getUserSingleOfflineMessage(const std::string &peerId);
    // The object keys of a custom sticker element (readStickerUrls, offlinemessages.h).
    static bool parseEmojiMessagbody(const Json::Value &content, std::string &thumbUrl, std::string &originalUrl);

private:
    void runGetUsersInfo(const StringList &userIds, const BIMCommCallback &callback);
    void runGetUsersNotifyInfo(const StringList &userIds, const BIMCommCallback &callback);
};

} // namespace Brevanto::IM
