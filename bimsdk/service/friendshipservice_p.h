#pragma once

// What the two source files of FriendshipService share: the rows made from the friend objects of the web API.

#include "bimsdk/cache/dao/frienddao.h"

#include <json/value.h>

#include <string>

namespace Brevanto::IM {

// The user row of a friend's "userProfile" ("userId", "userName", "userPhoto", "userSex", "selfSignature",
// "role") with the given remark; user type 0.
ProfileRecord friendUserOf(const Json::Value &profile, const std::string &remark);

// The friend-group row of one element of a friend's "groups".
FriendGroupRecord friendGroupOf(const Json::Value &group);

} // namespace Brevanto::IM
