// UserService: what the login synchronisation asks of the user side: the sync check and the one-to-one
// offline messages. Everything runs on the calling thread.

#include "bimsdk/cache/dao/groupdao.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/network/webapi/response/httpresponse.h"
#include "bimsdk/network/webapi/userwebapi.h"
#include "bimsdk/service/offlinemessages.h"
#include "bimsdk/service/servicesupport.h"
#include "bimsdk/service/userservice.h"
#include "bimsdk/service/webanswers.h"

#include <exception>

namespace Brevanto::IM {

namespace webanswers {

// Null and every other non-object give an empty map. Conversion is per member and unguarded: {"a":
// 5, "b": null} gives a=5, b=0, while a text value such as "7" makes asInt64 throw, which the
// caller has to catch.
std::map<std::string, std::int64_t> syncSequencesOf(const Json::Value &data)
{
    std::map<std::string, std::int64_t> sequences;
    // getMemberNames accepts only an object or null, so an array or a plain value must be turned
    // away first.
    if (!data.isObject())
        return sequences;
    for (const std::string &name : data.getMemberNames())
        sequences[name] = data[name].asInt64();
    return sequences;
}

} // namespace webanswers

std::map<std::string, int64_t> UserService::syncApiCheckUpdate()
{
    std::map<std::string, int64_t> sequences;
    UserWebapi webapi;
    HttpResponse response;
    if (!askServer(webapi, &UserWebapi::syncApiCheck, response)) {
        BIMLOG_ERROR("UserService::syncApiCheckUpdate the sync check cannot be read; every family loads from its "
                     "start");
        return sequences;
    }
    if (response.getCode() != 0) {
        BIMLOG_ERROR("UserService::syncApiCheckUpdate code = %d, error = %s", response.getCode(),
                     response.getError().c_str());
        return sequences;
    }
    try {
        // The map is assigned only after the whole conversion succeeds. One unreadable member
        // therefore leaves it empty, not half filled: {"a": 5, "b": "x"} returns nothing for a
        // either.
        sequences = webanswers::syncSequencesOf(response.getRoot()["data"]);
    } catch (const std::exception &e) {
        BIMLOG_ERROR("UserService::syncApiCheckUpdate json exception %s", e.what());
    }
    return sequences;
}

bool UserService::getUserSingleOfflineMessage(const std::string &peerId)
{
    UserWebapi webapi;
    // The initialisers are matched by position, so they must follow the member order of
    // OfflineStream. Both lambdas hold webapi by reference, so the stream must not be used after
    // this method returns; peerId is copied into each.
    OfflineStream stream{"UserService::getUserSingleOfflineMessage",
                         0,
                         SyncSingleOfflineMessages,
                         peerId,
                         "save Single Message data base error!",
                         [&webapi, peerId](int64_t sequence, int64_t, std::string &reply) {
                             // The second number passed in is ignored: the request is made from
                             // the peer and the sequence alone.
                             webapi.getSingleOfflineMessage(peerId, sequence, reply);
                         },
                         [&webapi, peerId](int64_t start, int64_t end) {
                             webapi.reportSyncSingleOfflineMessagenFinished(peerId, start, end);
                         }};
    return loadOfflineMessages(stream);
}

bool UserService::parseEmojiMessagbody(const Json::Value &content, std::string &thumbUrl, std::string &originalUrl)
{
    return readStickerUrls(content, thumbUrl, originalUrl);
}

} // namespace Brevanto::IM
