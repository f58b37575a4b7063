/*
 * Turns web replies into completions and walks sequence-paged lists. A reply that could not be
 * read goes through webFailureOf, whose codes separate a request that never got through from one
 * the server may have carried out; outcomeUnknown reads that difference back. reloadPages uses the
 * same mapping for a page without a readable answer. The remaining functions post tasks to the two
 * pools, correct the clock and convert id lists.
 */
#include "bimsdk/service/servicesupport.h"

#include "bimsdk/bimdefine.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/network/httpclient.h"
#include "bimsdk/network/webapi/webapicall.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/service/pageretries.h"
#include "bimsdk/threadpool.h"

#include <curl/curl.h>

#include <exception>

namespace Brevanto::IM {

void complete(const BIMCommCallback &callback, int code, const std::string &error, const std::string &data)
{
    // The receiver gets pointers into the caller's strings, so text it wants to keep has to be
    // copied before it returns.
    if (const auto function = callback.callback())
        function(code, error.c_str(), data.c_str(), callback.userData());
}

void completeWithReply(const BIMCommCallback &callback, const HttpResponse &response)
{
    complete(callback, response.getCode(), response.getError(), response.body());
}

void completeWithoutData(const BIMCommCallback &callback, int code, const std::string &error)
{
    if (const auto function = callback.callback())
        function(code, error.c_str(), nullptr, callback.userData());
}

WebFailure webFailureOf(const HttpResponse &response)
{
    const int transport = response.transport();
    switch (transport) {
    // askServer also sets 0 for calls that return no transfer code, so here only the body can tell
    // what went wrong.
    case 0:
        return {kBIMWebUnreadable, response.body().empty() ? std::string("the answer is empty")
                                                           : "the answer is not the web API's JSON (" +
                                                                 std::to_string(response.body().size()) + " bytes)"};
    case HttpClient::kAnswerTooLong:
        return {kBIMWebUnreadable, HttpClient::errorText(transport)};
    // These end the transfer before the request is sent, so the server cannot have acted on it and
    // outcomeUnknown gives false.
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_FAILED_INIT:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
        return {kBIMWebUnreachable,
                HttpClient::errorText(transport) + " (transfer code " + std::to_string(transport) + ")"};
    // Other errors, a timeout for instance, can strike after the request went out, so the outcome
    // stays open.
    default:
        return {kBIMWebNoAnswer,
                HttpClient::errorText(transport) + " (transfer code " + std::to_string(transport) + ")"};
    }
}

void completeUnanswered(const BIMCommCallback &callback, const HttpResponse &response, const std::string &data,
                        const char *where)
{
    const WebFailure failure = webFailureOf(response);
    BIMLOG_ERROR("%s: no readable answer (code %d): %s", where, failure.code, failure.error.c_str());
    complete(callback, failure.code, failure.error, data);
}

bool outcomeUnknown(int code)
{
    return code == kBIMWebNoAnswer || code == kBIMWebUnreadable;
}

WebFailure reloadPages(const char *name, const std::function<bool(int64_t from, HttpResponse &response)> &ask,
                       const std::function<WebFailure(const Json::Value &data)> &take, int64_t &lastSequence)
{
    int64_t start = 0;
    PageRetries retries(name);
    for (;;) {
        HttpResponse response;
        if (!ask(start, response))
            return webFailureOf(response);
        if (response.getCode() != 0)
            return {response.getCode(), response.getError()};
        try {
            const Json::Value &data = response.getRoot()["data"];
            const int64_t maxSequence = data["maxSequence"].asInt64();
            const bool completed = data["isCompleted"].asBool();
            // Asking from the same sequence without end is what this prevents: after a page ending
            // at 50, an unfinished page that again says 50 is asked for once more and never
            // reaches take. A last page may repeat the sequence, as an empty list does with 0.
            if (!completed && maxSequence == start) {
                if (!retries.retry("the page does not move on"))
                    return {kBIMWebUnreadable, "the list does not move on"};
                continue;
            }
            const WebFailure taken = take(data);
            if (taken.code != 0)
                return taken;
            // Set after each page taken, so when a later page fails it holds the sequence of the
            // last one that take accepted.
            lastSequence = maxSequence;
            if (completed)
                return {};
            start = maxSequence;
            retries.reset();
        } catch (const std::exception &e) {
            BIMLOG_ERROR("%s: a page cannot be read: %s", name, e.what());
            return {kBIMWebUnreadable, std::string("the list cannot be read: ") + e.what()};
        }
    }
}

void postToRequestWorker(std::function<void()> task)
{
    ThreadPool::instance().enqueue(std::move(task));
}

void postToCallbackWorker(std::function<void()> task)
{
    CallbackThreadPool::instance().enqueue(std::move(task));
}

long long serverNowSeconds()
{
    return webapi::nowSeconds() + SdkContext::instance().diffTime();
}

std::vector<std::string> toVector(const std::list<std::string> &ids)
{
    return std::vector<std::string>(ids.begin(), ids.end());
}

std::list<std::string> toList(const std::vector<std::string> &ids)
{
    return std::list<std::string>(ids.begin(), ids.end());
}

std::list<std::string> stringsOf(const Json::Value &array)
{
    std::list<std::string> strings;
    // Looping over an object would yield its member values, hence the test. An item that is itself
    // an array or object makes asString throw to the caller.
    if (!array.isArray())
        return strings;
    for (const Json::Value &item : array)
        strings.push_back(item.asString());
    return strings;
}

} // namespace Brevanto::IM
