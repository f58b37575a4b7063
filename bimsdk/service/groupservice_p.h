#pragma once

// What the two source files of GroupService share.

#include "bimsdk/cache/dao/groupdao.h"
#include "bimsdk/service/groupservice.h"
#include "bimsdk/service/servicesupport.h"

#include <json/value.h>

#include <string>
#include <utility>

namespace Brevanto::IM {

// The roles of a member row: the group's owner and a plain member.
constexpr int kOwnerRole = 3;
constexpr int kMemberRole = 1;

template<typename Body> void GroupService::post(Body body)
{
    postToRequestWorker([self = shared_from_this(), body = std::move(body)] { body(*self); });
}

// The member row of one element of a member list ("groupMemberId", "groupMemberRole", "groupMemberName",
// "joinTime", "delFlag").
GroupMemberRecord memberRowOf(const std::string &groupId, const Json::Value &member);

} // namespace Brevanto::IM
