/*
 * Gathers the members of a web API request in one JSON value per request object and writes them
 * out as text. The setters only fill m_body, which turns from null into an object with the first
 * member written, and toJson reads it without changing it. Setting a single value twice keeps the
 * last one, while calling a list or item setter twice lengthens its array, so a request object is
 * best filled once.
 */
#include "bimsdk/network/webapi/request/httprequest.h"

#include "bimsdk/network/webapi/webapicall.h"

namespace Brevanto {
namespace IM {

HttpRequest::~HttpRequest() = default;

std::string HttpRequest::toJson() const
{
    return writeCompactJsonEscaped(m_body);
}

// Elements keep the order of the list, duplicates included. An empty list never touches m_body, so
// a request with nothing else in it stays null.
void HttpRequest::appendStrings(const char *key, const StringList &values)
{
    webapi::appendList(m_body, key, values);
}

// Entries come out in key order because StringMap is sorted: b=2 and a=1 give
// [{"key":"a","value":"1"},{"key":"b","value":"2"}]. The first append makes the array, so an empty
// map leaves "customItem" out.
void HttpRequest::appendItems(const StringMap &items)
{
    for (const auto &item : items) {
        Json::Value entry;
        entry["key"] = item.first;
        entry["value"] = item.second;
        m_body["customItem"].append(entry);
    }
}

void GetUserCustomProfile::setUserIds(const StringList &userIds)
{
    appendStrings("userIds", userIds);
}

void GetUserCustomProfile::setStandardItems(const StringList &items)
{
    appendStrings("standardItem", items);
}

// Here "customItem" holds plain strings, not the key/value objects that appendItems writes under
// the same name.
void GetUserCustomProfile::setCustomItems(const StringList &items)
{
    appendStrings("customItem", items);
}

void GetUserProfile::setUserIdList(const StringList &userIds)
{
    appendStrings("userIdList", userIds);
}

void SetUserCustomProfile::setUserId(const std::string &userId)
{
    m_body["userId"] = userId;
}

// A key present in both maps is sent twice, since nothing here merges them.
void SetUserCustomProfile::setCustomItems(const StringMap &first, const StringMap &second)
{
    appendItems(second);
    appendItems(first);
}

// Unlike an empty list, an empty string is still written, as "" under its key; the same goes for
// the other text setters of this class.
void Setuserprofile::setUserId(const std::string &value)
{
    m_body["userId"] = value;
}
void Setuserprofile::setUserName(const std::string &value)
{
    m_body["userName"] = value;
}
void Setuserprofile::setUserPhoto(const std::string &value)
{
    m_body["userPhoto"] = value;
}
void Setuserprofile::setUserSex(const std::string &value)
{
    m_body["userSex"] = value;
}
void Setuserprofile::setLocation(const std::string &value)
{
    m_body["location"] = value;
}
void Setuserprofile::setBirthday(const std::string &value)
{
    m_body["birthday"] = value;
}
void Setuserprofile::setSelfSignature(const std::string &value)
{
    m_body["selfSignature"] = value;
}
void Setuserprofile::setRole(const std::string &value)
{
    m_body["role"] = value;
}
void Setuserprofile::setLevel(const std::string &value)
{
    m_body["level"] = value;
}
void Setuserprofile::setMsgSettings(const std::string &value)
{
    m_body["msgSettings"] = value;
}
void Setuserprofile::setAdminForbidType(const std::string &value)
{
    m_body["adminForbidType"] = value;
}
void Setuserprofile::setForbiddenFlag(int value)
{
    m_body["forbiddenFlag"] = value;
}
void Setuserprofile::setFriendAllowType(int value)
{
    m_body["friendAllowType"] = value;
}
void Setuserprofile::setClientType(int value)
{
    m_body["clientType"] = value;
}
void Setuserprofile::setCustomItems(const StringMap &items)
{
    appendItems(items);
}

void WebLogoutRequest::setUserId(const std::string &value)
{
    m_body["userId"] = value;
}
void WebLogoutRequest::setImei(const std::string &value)
{
    m_body["imei"] = value;
}
void WebLogoutRequest::setUserSig(const std::string &value)
{
    m_body["userSig"] = value;
}
void WebLogoutRequest::setClientType(int value)
{
    m_body["clientType"] = value;
}

void AddGroup::setFromId(const std::string &value)
{
    m_body["fromId"] = value;
}
// The two arrays are written independently: their lengths are not compared, and an empty list
// drops only its own member.
void AddGroup::setGroupNamesAndToIds(const StringList &groupNames, const StringList &toIds)
{
    appendStrings("groupNameList", groupNames);
    appendStrings("toIds", toIds);
}

void CheckFriend::setFromId(const std::string &value)
{
    m_body["fromId "] = value;
}
void CheckFriend::setCheckType(int value)
{
    m_body["checkType"] = value;
}
void CheckFriend::setToId(const StringList &toIds)
{
    appendStrings("toId", toIds);
}

void DelFriend::setFromId(const std::string &value)
{
    m_body["fromId"] = value;
}
void DelFriend::setDeleteType(int value)
{
    m_body["deleteType"] = value;
}
void DelFriend::setToIds(const StringList &toIds)
{
    appendStrings("toIds", toIds);
}
void DelFriend::setClientType(int value)
{
    m_body["clientType"] = value;
}

void GetFriendList::setFromId(const std::string &value)
{
    m_body["fromId"] = value;
}
void GetFriendList::setToIds(const StringList &toIds)
{
    appendStrings("toIds", toIds);
}

} // namespace IM
} // namespace Brevanto
