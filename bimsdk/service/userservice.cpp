#include "bimsdk/service/userservice.h"

#include "bimsdk/cache/dao/userdao.h"
#include "bimsdk/network/webapi/response/httpresponse.h"
#include "bimsdk/network/webapi/userwebapi.h"

#include <algorithm>
#include <list>

namespace Brevanto::IM {

void UserService::loadUsersInfoFromWeb(const std::vector<std::string> &userIds)
{
    UserDao dao;
    const std::list<std::string> stored = dao.getExistUserInfo();
    std::vector<std::string> missing;
    for (const std::string &id : userIds) {
        if (std::find(stored.begin(), stored.end(), id) == stored.end())
            missing.push_back(id);
    }
    if (missing.empty())
        return;

    std::string reply;
    UserWebapi().getUsersInfo(missing, reply);
    GetUserProfileResponse response;
    response.setBody(reply);
    if (!response.parseMessage() || response.getCode() != 0)
        return;

    std::list<ProfileRecord> profiles;
    std::list<ExtendItemRecord> items;
    for (const UserProfileRecord &p : response.getUserProfiles()) {
        ProfileRecord r;
        r.userId = p.userId;
        r.userType = p.userType;
        r.userName = p.userName;
        r.userPhoto = p.userPhoto;
        r.userSex = p.userSex;
        r.location = p.location;
        r.birthday = p.birthday;
        r.role = p.role;
        r.selfSignature = p.selfSignature;
        r.level = p.level;
        r.remark = p.remark;
        profiles.push_back(r);
        for (const auto &[key, value] : p.customItem)
            items.push_back(ExtendItemRecord{p.userId, std::string(), key, value});
    }
    if (dao.saveUserList(profiles) && !items.empty())
        dao.saveUserExtendList(items);
}

} // namespace Brevanto::IM
