/*
 * Declares the record of one friend: the friend's id, the remark and group kept for them, how they
 * were added, and their profile texts. Each object owns its strings and can be copied into lists
 * freely.
 */
#pragma once

// A friend as the engine stores it.

#include "bimsdk/bimsdk_global.h"

#include <cstdint>
#include <map>
#include <string>

namespace Brevanto {
namespace IM {

class BIMSDK_EXPORT BIMFriendInfo
{
public:
    // All special members are declared here and defaulted in the source file; a field added below
    // takes part in copying and moving automatically.
    BIMFriendInfo();
    BIMFriendInfo(const BIMFriendInfo &other);
    BIMFriendInfo(BIMFriendInfo &&other) noexcept;
    BIMFriendInfo &operator=(const BIMFriendInfo &other);
    BIMFriendInfo &operator=(BIMFriendInfo &&other) noexcept;
    ~BIMFriendInfo();

    std::string friendId() const;
    void setFriendId(const std::string &value);
    std::string friendRemark() const;
    void setFriendRemark(const std::string &value);
    std::string addSource() const;
    void setAddSource(const std::string &value);
    std::string groupName() const;
    void setGroupName(const std::string &value);
    std::string addWording() const;
    void setAddWording(const std::string &value);
    std::string userPhoto() const;
    void setUserPhoto(const std::string &value);
    std::string userName() const;
    void setUserName(const std::string &value);
    std::string userSex() const;
    void setUserSex(const std::string &value);
    std::string userSign() const;
    void setUserSign(const std::string &value);
    int32_t joinFriendTime() const;
    void setJoinFriendTime(int32_t value);

private:
    std::string m_friendId;
    std::string m_friendRemark;
    std::string m_addSource;
    std::string m_groupName;
    std::string m_addWording;
    std::string m_userPhoto;
    std::string m_userName;
    std::string m_userSex;
    std::string m_userSign;
    // Holds at most 2147483647, so a caller with a wider time value must make sure it fits before
    // setting it.
    int32_t m_joinFriendTime = 0;
};

} // namespace IM
} // namespace Brevanto
