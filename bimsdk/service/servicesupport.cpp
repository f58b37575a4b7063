#include "bimsdk/service/servicesupport.h"

#include "bimsdk/bimdefine.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/network/httpclient.h"
#include "bimsdk/network/webapi/webapicall.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/threadpool.h"

#include <curl/curl.h>

namespace Brevanto::IM {

void complete(const BIMCommCallback &callback, int code, const std::string &error, const std::string &data)
{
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
    case 0:
        return {kBIMWebUnreadable, response.body().empty() ? std::string("the answer is empty")
                                                           : "the answer is not the web API's JSON (" +
                                                                 std::to_string(response.body().size()) + " bytes)"};
    case HttpClient::kAnswerTooLong:
        return {kBIMWebUnreadable, HttpClient::errorText(transport)};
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
    if (!array.isArray())
        return strings;
    for (const Json::Value &item : array)
        strings.push_back(item.asString());
    return strings;
}

} // namespace Brevanto::IM
