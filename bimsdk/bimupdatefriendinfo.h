/*
 * Declares an exported value type that carries a friend's id with two maps of text keys and
 * values.
 */
#pragma once

// A change of a friend's profile.

#include "bimsdk/bimsdk_global.h"

#include <cstdint>
#include <map>
#include <string>

namespace Brevanto {
namespace IM {

class BIMSDK_EXPORT BIMUpdateFriendInfo
{
public:
    // A default-constructed object has an empty id and two empty maps.
    BIMUpdateFriendInfo();
    BIMUpdateFriendInfo(const BIMUpdateFriendInfo &other);
    BIMUpdateFriendInfo(BIMUpdateFriendInfo &&other) noexcept;
    BIMUpdateFriendInfo &operator=(const BIMUpdateFriendInfo &other);
    // After a move the source can be destroyed or assigned again, but its contents are
    // unspecified.
    BIMUpdateFriendInfo &operator=(BIMUpdateFriendInfo &&other) noexcept;
    ~BIMUpdateFriendInfo();

    std::string friendId() const;
    void setFriendId(const std::string &value);
    std::map<std::string, std::string> customItems() const;
    std::map<std::string, std::string> standItems() const;

private:
    std::string m_friendId;
    std::map<std::string, std::string> m_customItems;
    std::map<std::string, std::string> m_standItems;
};

} // namespace IM
} // namespace Brevanto
