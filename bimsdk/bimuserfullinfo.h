/*
 * Declares the exported profile type, a set of independent text fields, two integers and a map of
 * extra text items, with a getter and setter for each.
 */
#pragma once

// A user's full profile.

#include "bimsdk/bimsdk_global.h"

#include <cstdint>
#include <map>
#include <string>

namespace Brevanto {
namespace IM {

class BIMSDK_EXPORT BIMUserFullInfo
{
public:
    // The special members are declared here and defined in the source file, so client code calls
    // the library's versions instead of generating its own.
    BIMUserFullInfo();
    BIMUserFullInfo(const BIMUserFullInfo &other);
    // Being noexcept lets std::vector move profiles when it grows, where it would otherwise copy
    // every string and the map.
    BIMUserFullInfo(BIMUserFullInfo &&other) noexcept;
    BIMUserFullInfo &operator=(const BIMUserFullInfo &other);
    BIMUserFullInfo &operator=(BIMUserFullInfo &&other) noexcept;
    ~BIMUserFullInfo();

    std::string userId() const;
    void setUserId(const std::string &value);
    std::string userName() const;
    void setUserName(const std::string &value);
    std::string userPhoto() const;
    void setUserPhoto(const std::string &value);
    std::string userSex() const;
    void setUserSex(const std::string &value);
    std::string location() const;
    void setLocation(const std::string &value);
    std::string birthday() const;
    void setBirthday(const std::string &value);
    std::string role() const;
    void setRole(const std::string &value);
    std::string selfSignature() const;
    void setSelfSignature(const std::string &value);
    std::string msgsetting() const;
    void setMsgsetting(const std::string &value);
    std::string level() const;
    void setLevel(const std::string &value);
    std::string remark() const;
    void setRemark(const std::string &value);
    int forbiddenFlag() const;
    void setForbiddenFlag(int value);
    int friendAllowType() const;
    void setFriendAllowType(int value);
    std::string adminForbidType() const;
    void setAdminForbidType(const std::string &value);
    // Returned by value, so a caller's changes reach the profile only through setCustomItem.
    std::map<std::string, std::string> customItem() const;
    void setCustomItem(const std::map<std::string, std::string> &value);

private:
    std::string m_userId;
    std::string m_userName;
    std::string m_userPhoto;
    std::string m_userSex;
    std::string m_location;
    std::string m_birthday;
    std::string m_role;
    std::string m_selfSignature;
    std::string m_msgsetting;
    std::string m_level;
    std::string m_remark;
    // The initialisers matter: the defaulted constructor would otherwise leave both integers
    // indeterminate, whereas the strings and the map start empty by themselves.
    int m_forbiddenFlag = 0;
    int m_friendAllowType = 0;
    std::string m_adminForbidType;
    std::map<std::string, std::string> m_customItem;
};

} // namespace IM
} // namespace Brevanto
