#pragma once

// Web calls of the user side: profiles, custom profile items, logout, the one-to-one offline message
// sync and its completion report, and the sync check. Each call blocks for at most the web API time-out
// and appends the reply to `response`.

#include "bimsdk/bimuserfullinfo.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Brevanto {
namespace IM {

class HttpResponse;

class UserWebapi
{
public:
    void getSingleOfflineMessage(const std::string &peerId, int64_t lastSequence, std::string &response);
    // The reply is only logged.
    void reportSyncSingleOfflineMessagenFinished(const std::string &peerId, int64_t syncIdStart, int64_t syncIdEnd);
    void syncApiCheck(std::string &response);
    void getUsersInfo(const std::vector<std::string> &userIds, std::string &response);
    // These three return the transport's code (0 when an answer arrived).
    int getUserCustomInfo(const std::vector<std::string> &userIds, const std::vector<std::string> &standardItems,
                          const std::vector<std::string> &customItems, std::string &response);
    int setUserInfo(const BIMUserFullInfo &profile, std::string &response);
    // "customItem" lists every entry of `second`, then every entry of `first`, each in key order.
    int setUserCustomInfo(const std::string &userId, const std::map<std::string, std::string> &first,
                          const std::map<std::string, std::string> &second, std::string &response);
    // Posts the logout, fills `response` with the reply and parses it; true when the transfer completed.
    bool logout(HttpResponse &response);
};

} // namespace IM
} // namespace Brevanto
