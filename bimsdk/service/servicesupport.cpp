#include "bimsdk/service/servicesupport.h"

#include "bimsdk/network/webapi/webapicall.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/threadpool.h"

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
