#pragma once

#include <string>

namespace Brevanto::IM {

// One row of a key/value side table (im_friend_extend, im_group_extend, im_group_member_extend,
// im_user_extend, im_msg_extend, im_conversation_set_extend).
struct ExtendItemRecord
{
    std::string id;       // the friend, group, user, message or conversation the item belongs to
    std::string memberId; // member_id of im_group_member_extend rows; empty elsewhere
    std::string key;      // doc_key
    std::string value;    // doc_value
};

} // namespace Brevanto::IM
