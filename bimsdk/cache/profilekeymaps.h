#pragma once

// Fixed maps from the key of a profile item, as the web API and the server pushes name it, to the column
// that stores it. A key that is not in a map has no column.

#include <map>
#include <string>

namespace Brevanto::IM {

using ProfileKeyMap = std::map<std::string, std::string>;

const ProfileKeyMap &friendProfileKeyMap();
const ProfileKeyMap &groupProfileKeyMap();
const ProfileKeyMap &groupMemberProfileKeyMap();
const ProfileKeyMap &userProfileKeyMap();

} // namespace Brevanto::IM
