/*
 * Implements a value object describing one friend: setters copy the text in, getters copy it out,
 * and no method touches another method's field. No validation takes place, so an empty id or a
 * negative time is stored as given.
 */
#include "bimsdk/bimfriendinfo.h"

#include <utility>

namespace Brevanto {
namespace IM {

BIMFriendInfo::BIMFriendInfo() = default;
BIMFriendInfo::BIMFriendInfo(const BIMFriendInfo &other) = default;
// The strings are moved, but the join time is copied, so a moved-from object keeps its time while
// its texts are unspecified. It may be reused after its fields are set again.
BIMFriendInfo::BIMFriendInfo(BIMFriendInfo &&other) noexcept = default;
BIMFriendInfo &BIMFriendInfo::operator=(const BIMFriendInfo &other) = default;
BIMFriendInfo &BIMFriendInfo::operator=(BIMFriendInfo &&other) noexcept = default;
BIMFriendInfo::~BIMFriendInfo() = default;

std::string BIMFriendInfo::friendId() const
{
    // Returned by value, so keeping the result is fine even when the object is changed or
    // destroyed afterwards.
    return m_friendId;
}

void BIMFriendInfo::setFriendId(const std::string &value)
{
    m_friendId = value;
}

std::string BIMFriendInfo::friendRemark() const
{
    return m_friendRemark;
}

void BIMFriendInfo::setFriendRemark(const std::string &value)
{
    m_friendRemark = value;
}

std::string BIMFriendInfo::addSource() const
{
    return m_addSource;
}

void BIMFriendInfo::setAddSource(const std::string &value)
{
    m_addSource = value;
}

std::string BIMFriendInfo::groupName() const
{
    return m_groupName;
}

void BIMFriendInfo::setGroupName(const std::string &value)
{
    m_groupName = value;
}

std::string BIMFriendInfo::addWording() const
{
    return m_addWording;
}

void BIMFriendInfo::setAddWording(const std::string &value)
{
    m_addWording = value;
}

std::string BIMFriendInfo::userPhoto() const
{
    return m_userPhoto;
}

void BIMFriendInfo::setUserPhoto(const std::string &value)
{
    m_userPhoto = value;
}

std::string BIMFriendInfo::userName() const
{
    return m_userName;
}

void BIMFriendInfo::setUserName(const std::string &value)
{
    m_userName = value;
}

std::string BIMFriendInfo::userSex() const
{
    return m_userSex;
}

void BIMFriendInfo::setUserSex(const std::string &value)
{
    m_userSex = value;
}

std::string BIMFriendInfo::userSign() const
{
    return m_userSign;
}

void BIMFriendInfo::setUserSign(const std::string &value)
{
    m_userSign = value;
}

int32_t BIMFriendInfo::joinFriendTime() const
{
    return m_joinFriendTime;
}

void BIMFriendInfo::setJoinFriendTime(int32_t value)
{
    m_joinFriendTime = value;
}

} // namespace IM
} // namespace Brevanto
