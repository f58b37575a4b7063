/*
 * Implements a user profile as a plain value object: setters store what they are given without
 * checking it, and getters return copies. No field affects another, so setters may be called in
 * any order. Nothing here locks, so an object shared between threads needs its caller to
 * synchronise access.
 */
#include "bimsdk/bimuserfullinfo.h"

#include <utility>

namespace Brevanto {
namespace IM {

// Text fields and the map start empty; the two integer fields take their 0 from the initialisers
// in the class.
BIMUserFullInfo::BIMUserFullInfo() = default;
// Member-wise copy: strings and map are duplicated, so the two profiles can change independently
// afterwards.
BIMUserFullInfo::BIMUserFullInfo(const BIMUserFullInfo &other) = default;
BIMUserFullInfo::BIMUserFullInfo(BIMUserFullInfo &&other) noexcept = default;
BIMUserFullInfo &BIMUserFullInfo::operator=(const BIMUserFullInfo &other) = default;
BIMUserFullInfo &BIMUserFullInfo::operator=(BIMUserFullInfo &&other) noexcept = default;
BIMUserFullInfo::~BIMUserFullInfo() = default;

std::string BIMUserFullInfo::userId() const
{
    return m_userId;
}

void BIMUserFullInfo::setUserId(const std::string &value)
{
    m_userId = value;
}

std::string BIMUserFullInfo::userName() const
{
    return m_userName;
}

void BIMUserFullInfo::setUserName(const std::string &value)
{
    m_userName = value;
}

std::string BIMUserFullInfo::userPhoto() const
{
    return m_userPhoto;
}

void BIMUserFullInfo::setUserPhoto(const std::string &value)
{
    m_userPhoto = value;
}

std::string BIMUserFullInfo::userSex() const
{
    return m_userSex;
}

void BIMUserFullInfo::setUserSex(const std::string &value)
{
    m_userSex = value;
}

std::string BIMUserFullInfo::location() const
{
    return m_location;
}

void BIMUserFullInfo::setLocation(const std::string &value)
{
    m_location = value;
}

std::string BIMUserFullInfo::birthday() const
{
    return m_birthday;
}

void BIMUserFullInfo::setBirthday(const std::string &value)
{
    m_birthday = value;
}

std::string BIMUserFullInfo::role() const
{
    return m_role;
}

void BIMUserFullInfo::setRole(const std::string &value)
{
    m_role = value;
}

std::string BIMUserFullInfo::selfSignature() const
{
    return m_selfSignature;
}

void BIMUserFullInfo::setSelfSignature(const std::string &value)
{
    m_selfSignature = value;
}

std::string BIMUserFullInfo::msgsetting() const
{
    return m_msgsetting;
}

void BIMUserFullInfo::setMsgsetting(const std::string &value)
{
    m_msgsetting = value;
}

std::string BIMUserFullInfo::level() const
{
    return m_level;
}

void BIMUserFullInfo::setLevel(const std::string &value)
{
    m_level = value;
}

std::string BIMUserFullInfo::remark() const
{
    return m_remark;
}

void BIMUserFullInfo::setRemark(const std::string &value)
{
    m_remark = value;
}

// The integer is returned as stored; this class attaches no meaning to its values and limits no
// range.
int BIMUserFullInfo::forbiddenFlag() const
{
    return m_forbiddenFlag;
}

void BIMUserFullInfo::setForbiddenFlag(int value)
{
    m_forbiddenFlag = value;
}

int BIMUserFullInfo::friendAllowType() const
{
    return m_friendAllowType;
}

void BIMUserFullInfo::setFriendAllowType(int value)
{
    m_friendAllowType = value;
}

// Held as text, unlike the integer flags above, so a caller that needs a number has to convert it
// and cope with an empty string.
std::string BIMUserFullInfo::adminForbidType() const
{
    return m_adminForbidType;
}

void BIMUserFullInfo::setAdminForbidType(const std::string &value)
{
    m_adminForbidType = value;
}

// Each call builds a new map; take one copy and iterate over that, because begin() and end() from
// two separate calls belong to different maps.
std::map<std::string, std::string> BIMUserFullInfo::customItem() const
{
    return m_customItem;
}

// Replaces the whole map and does not merge: with {a, b} stored, setting {b} drops a. To change
// one key, read the map, edit the copy and set it back.
void BIMUserFullInfo::setCustomItem(const std::map<std::string, std::string> &value)
{
    m_customItem = value;
}

} // namespace IM
} // namespace Brevanto
