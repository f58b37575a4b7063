/*
 * Implements a plain value object made of a friend id and two string maps, handed out as copies.
 */
#include "bimsdk/bimupdatefriendinfo.h"

#include <utility>

namespace Brevanto {
namespace IM {

// Defaulting these members here, not in the header, places their code in the library, where
// clients link to it.
BIMUpdateFriendInfo::BIMUpdateFriendInfo() = default;
BIMUpdateFriendInfo::BIMUpdateFriendInfo(const BIMUpdateFriendInfo &other) = default;
BIMUpdateFriendInfo::BIMUpdateFriendInfo(BIMUpdateFriendInfo &&other) noexcept = default;
BIMUpdateFriendInfo &BIMUpdateFriendInfo::operator=(const BIMUpdateFriendInfo &other) = default;
BIMUpdateFriendInfo &BIMUpdateFriendInfo::operator=(BIMUpdateFriendInfo &&other) noexcept = default;
BIMUpdateFriendInfo::~BIMUpdateFriendInfo() = default;

std::string BIMUpdateFriendInfo::friendId() const
{
    return m_friendId;
}

void BIMUpdateFriendInfo::setFriendId(const std::string &value)
{
    m_friendId = value;
}

// Editing the returned map does not change this object.
std::map<std::string, std::string> BIMUpdateFriendInfo::customItems() const
{
    return m_customItems;
}

std::map<std::string, std::string> BIMUpdateFriendInfo::standItems() const
{
    return m_standItems;
}

} // namespace IM
} // namespace Brevanto
