#pragma once

// Pieces the social services share: completing a caller's BIMCommCallback, asking the web API and posting
// work to the engine's pools. Requests that are asked again are bounded by PageRetries (pageretries.h).

#include "bimsdk/bimcommcallback.h"
#include "bimsdk/network/webapi/response/httpresponse.h"

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <type_traits>
#include <vector>

namespace Brevanto::IM {

// Calls the holder's function, when it has one, with (code, error, data, its user data).
void complete(const BIMCommCallback &callback, int code, const std::string &error, const std::string &data);
// (reply code, reply error, reply text).
void completeWithReply(const BIMCommCallback &callback, const HttpResponse &response);
// The same with a null data pointer: the completions that carry no data at all.
void completeWithoutData(const BIMCommCallback &callback, int code, const std::string &error);

// Calls one web call of `api` with the values and reads its reply into response; false when the reply does
// not parse. The reply text stays in response.body(), the transport's code (of a call that returns it) in
// response.transport().
template<typename Api, typename Call, typename... Values>
bool askServer(Api &api, Call call, HttpResponse &response, const Values &...values)
{
    std::string reply;
    using Result = decltype((api.*call)(values..., reply));
    if constexpr (std::is_same_v<Result, int>) {
        response.setTransport((api.*call)(values..., reply));
    } else {
        response.setTransport(0);
        (api.*call)(values..., reply);
    }
    response.setBody(reply);
    return response.parseMessage();
}

// What a request whose answer could not be read reports (bimdefine.h, BIMWebFailure): the engine's own code and
// the transport's reason.
struct WebFailure
{
    int code = 0;
    std::string error;
};
WebFailure webFailureOf(const HttpResponse &response);
// Completes with webFailureOf(response) and the data, after an ERROR line naming the request (where) and the reason.
void completeUnanswered(const BIMCommCallback &callback, const HttpResponse &response, const std::string &data,
                        const char *where);
// Whether the server may have done a request that ended with this code: its answer was lost or unreadable.
bool outcomeUnknown(int code);

// Pages a sequence-paged list of the web API from the start, as a reload of what the server holds: ask(from,
// response) asks for the page after the sequence `from`; take(data) takes a page's "data" ("dataList",
// "maxSequence"), and says what went wrong with it (code 0: taken). A page that neither ends the list nor moves on
// is asked again within the retry budget (PageRetries, named `name`). What went wrong, code 0 once the last page
// was taken; lastSequence is then the last page's "maxSequence". A value of the wrong kind is told as unreadable.
WebFailure reloadPages(const char *name, const std::function<bool(int64_t from, HttpResponse &response)> &ask,
                       const std::function<WebFailure(const Json::Value &data)> &take, int64_t &lastSequence);

// Hands the task to the request worker (ThreadPool) or to the callback worker (CallbackThreadPool).
void postToRequestWorker(std::function<void()> task);
void postToCallbackWorker(std::function<void()> task);

// The current calendar time in whole seconds corrected by the server clock's difference.
long long serverNowSeconds();

// Conversions between the id lists of the exported interface and of the stores and web calls.
std::vector<std::string> toVector(const std::list<std::string> &ids);
std::list<std::string> toList(const std::vector<std::string> &ids);

// The strings of a JSON array, in order; anything else gives an empty list.
std::list<std::string> stringsOf(const Json::Value &array);

} // namespace Brevanto::IM
