/*
 * Translates profile item keys into column names through four separate tables, one each for
 * friends, groups, group members and users. The caller picks the table by the kind of profile,
 * since the same key may exist in more than one, as "remark" does for friends and users.
 */
#include "bimsdk/cache/profilekeymaps.h"

namespace Brevanto::IM {

// Each map is built once, on first use, and read-only afterwards. Never destroyed: engine threads may read
// them during static destruction.

const ProfileKeyMap &friendProfileKeyMap()
{
    static const ProfileKeyMap *map = new ProfileKeyMap{
        {"remark", "remark"},
        {"addSource", "add_source"},
        {"userId", "user_id"},
    };
    // The reference stays valid for the life of the process, so callers may keep it. The map is
    // const, which rules out operator[]; find or at does the lookup.
    return *map;
}

const ProfileKeyMap &groupProfileKeyMap()
{
    static const ProfileKeyMap *map = new ProfileKeyMap{
        {"groupId", "group_id"},
        {"groupName", "group_name"},
        {"introduction", "introduction"},
        {"groupPhoto", "group_photo"},
        {"maxMemberNum", "max_member_num"},
        {"notification", "notification"},
        {"ownerId", "owner_id"},
        {"applyJoinOption", "apply_join_option"},
        {"groupType", "group_type"},
    };
    return *map;
}

const ProfileKeyMap &groupMemberProfileKeyMap()
{
    static const ProfileKeyMap *map = new ProfileKeyMap{
        {"groupMemberRole", "group_member_role"},
        {"groupMemberName", "group_member_name"},
    };
    return *map;
}

const ProfileKeyMap &userProfileKeyMap()
{
    static const ProfileKeyMap *map = new ProfileKeyMap{
        {"userName", "user_name"},
        {"userPhoto", "user_photo"},
        {"userSex", "user_sex"},
        {"birthday", "birthday"},
        {"selfSignature", "self_signature"},
        {"location", "location"},
        {"role", "role"},
        {"level", "level"},
        {"remark", "remark"},
    };
    return *map;
}

} // namespace Brevanto::IM
