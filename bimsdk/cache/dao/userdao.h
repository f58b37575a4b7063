#pragma once

// User rows of the per-user database (im_user and its custom items in im_user_extend): the
// profiles of the logged-in user, friends, group members, conversation partners and robots.

#include "bimsdk/cache/dao/frienddao.h"
#include "bimsdk/cache/extenditemrecord.h"

#include <json/value.h>

#include <list>
#include <map>
#include <string>

namespace Brevanto::IM {

class UserDao
{
public:
    std::string getConverSationName(const std::string &userId);
    std::list<std::string> getConversationItemIdExpectFromUser();
    std::list<std::string> getExistUserInfo();
    bool getUserListInfo(const std::list<std::string> &ids, std::string &result);
    // The stored rows of the listed users, by user id; users without a row are left out.
    std::map<std::string, ProfileRecord> getUserProfiles(const std::list<std::string> &ids);

    bool saveUserList(const std::list<ProfileRecord> &profiles);
    bool saveUserExtendList(const std::list<ExtendItemRecord> &items);
    bool updateUserInfo(const ProfileRecord &profile);
    bool updateUserInfo(const Json::Value &push);
    bool updateUserStandInfo(const std::map<std::string, std::string> &items);
};

} // namespace Brevanto::IM
