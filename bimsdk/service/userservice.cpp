#include "bimsdk/service/userservice.h"

namespace Brevanto::IM {

void UserService::loadUsersInfoFromWeb(const std::vector<std::string> & /*userIds*/)
{
    // The profile request and the user store arrive with the social services; until then nothing is loaded.
}

} // namespace Brevanto::IM
