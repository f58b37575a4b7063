#pragma once

// Request bodies of the web API, built member by member and written as compact JSON.
// Single values replace their member; lists append one array element per entry (an empty list leaves
// the member out); key/value items are {"key", "value"} objects in the array "customItem".

#include <json/json.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Brevanto {
namespace IM {

using StringList = std::vector<std::string>;
using StringMap = std::map<std::string, std::string>;

class HttpRequest
{
public:
    HttpRequest() = default;
    virtual ~HttpRequest();
    // Compact JSON of the body; "null" when no member was set.
    virtual std::string toJson() const;

protected:
    void appendStrings(const char *key, const StringList &values);
    void appendItems(const StringMap &items);

    Json::Value m_body;
};

class GetUserCustomProfile : public HttpRequest
{
public:
    void setUserIds(const StringList &userIds);
    void setStandardItems(const StringList &items);
    void setCustomItems(const StringList &items);
};

class GetUserProfile : public HttpRequest
{
public:
    void setUserIdList(const StringList &userIds);
};

class SetUserCustomProfile : public HttpRequest
{
public:
    void setUserId(const std::string &userId);
    // Every entry of the second map, then every entry of the first.
    void setCustomItems(const StringMap &first, const StringMap &second);
};

class Setuserprofile : public HttpRequest
{
public:
    void setUserId(const std::string &value);
    void setUserName(const std::string &value);
    void setUserPhoto(const std::string &value);
    void setUserSex(const std::string &value);
    void setLocation(const std::string &value);
    void setBirthday(const std::string &value);
    void setSelfSignature(const std::string &value);
    void setRole(const std::string &value);
    void setLevel(const std::string &value);
    void setMsgSettings(const std::string &value);
    void setAdminForbidType(const std::string &value);
    void setForbiddenFlag(int value);
    void setFriendAllowType(int value);
    void setClientType(int value);
    void setCustomItems(const StringMap &items);
};

class WebLogoutRequest : public HttpRequest
{
public:
    void setUserId(const std::string &value);
    void setImei(const std::string &value);
    void setUserSig(const std::string &value);
    void setClientType(int value);
};

class AddGroup : public HttpRequest
{
public:
    void setFromId(const std::string &value);
    void setGroupNamesAndToIds(const StringList &groupNames, const StringList &toIds);
};

class CheckFriend : public HttpRequest
{
public:
    // Written under "fromId " (with the trailing blank the server expects).
    void setFromId(const std::string &value);
    void setCheckType(int value);
    void setToId(const StringList &toIds);
};

class DelFriend : public HttpRequest
{
public:
    void setFromId(const std::string &value);
    void setDeleteType(int value);
    void setToIds(const StringList &toIds);
    void setClientType(int value);
};

class GetFriendList : public HttpRequest
{
public:
    void setFromId(const std::string &value);
    void setToIds(const StringList &toIds);
};

} // namespace IM
} // namespace Brevanto
