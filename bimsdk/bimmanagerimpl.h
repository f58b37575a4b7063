#pragma once

// The engine's one implementation object behind every BIMManager handle; it owns the services that the
// facade forwards to. They are created in member order when the library loads and live as long as the
// process.

#include "bimsdk/service/friendshipservice.h"
#include "bimsdk/service/groupservice.h"
#include "bimsdk/service/userservice.h"

#include <memory>

namespace Brevanto {
namespace IM {

class BIMManagerImpl
{
public:
    // --- social services ---
    UserService &userService() const { return *m_userService; }
    FriendshipService &friendshipService() const { return *m_friendshipService; }
    GroupService &groupService() const { return *m_groupService; }

private:
    // --- social services ---
    std::shared_ptr<UserService> m_userService = std::make_shared<UserService>();
    std::shared_ptr<FriendshipService> m_friendshipService = std::make_shared<FriendshipService>();
    std::shared_ptr<GroupService> m_groupService = std::make_shared<GroupService>();
};

} // namespace IM
} // namespace Brevanto
