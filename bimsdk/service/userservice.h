#pragma once

// The engine's user service.

#include <string>
#include <vector>

namespace Brevanto::IM {

class UserService
{
public:
    // Loads the standard profiles of the listed users that the user table does not hold yet and stores them.
    // Returns nothing; a failed request or store leaves the tables as they were.
    void loadUsersInfoFromWeb(const std::vector<std::string> &userIds);
};

} // namespace Brevanto::IM
