#pragma once

// What the web API answers for the fans and followings lists and for the contents of merged forwards.

#include "webapipeer.h"

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tivora::peers {

inline const char kFansAttentionListPath[] = "/v3/v2.0/Contacts/GetFansAttentionList";
inline const char kTransmitMsgPath[] = "/v3/user/getTransmitMsg";
inline const char kTransmitGroupMsgPath[] = "/v3/user/getTransmitGroupMsg";

struct FansEntry
{
    int userId = 0;
    std::string userName;
    std::string photo;
};

// {"code":code,"items":[{"userId","userName","photo"}, ...]}: the list sits beside "code", not in "data".
WebAnswer fansAttentionAnswer(const std::vector<FansEntry> &items, int code = 0);

// One message of a merged forward as the server keeps it: "msgBody" holds one element of msgType and content.
Json::Value transmitItem(const std::string &msgId, const std::string &fromId, const std::string &toId,
                         std::int64_t msgTime, int chatMode, int msgType, const Json::Value &content);

// {"code":0,"error":"","data":items}
WebAnswer transmitAnswer(const Json::Value &items);

} // namespace tivora::peers
