/*
 * Carries one web API call from its path to a transport code: post stamps the URL, send checks the
 * host and passes the body to HttpClient, and the reply lands in the caller's string. The shorter
 * post reads its time-out from the engine timings at each call.
 */
#include "bimsdk/network/webapi/webapicall.h"

#include "bimsdk/enginelog.h"
#include "bimsdk/enginetimings.h"
#include "bimsdk/network/httpclient.h"
#include "bimsdk/sdkcontext.h"

#include <curl/curl.h>

#include <memory>
#include <sstream>

namespace Brevanto {
namespace IM {
namespace webapi {

std::string writeStyled(const Json::Value &value)
{
    std::ostringstream out;
    Json::StyledStreamWriter writer("\t");
    writer.write(out, value);
    return out.str();
}

int64_t nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string buildUrl(const std::string &path)
{
    return SdkContext::instance().buildWebApiUrl(path, nowSeconds());
}

int send(const std::string &url, const std::string &path, const std::string &body, std::string &response,
         std::chrono::milliseconds timeout)
{
    // buildUrl does not check the host, so a URL without one can get this far. Stopping here
    // leaves response as it was and gives a non-zero code, which callers handle like a failed
    // transfer.
    if (SdkContext::instance().webHost().empty()) {
        BIMLOG_ERROR("web API host is not configured; %s not sent", path.c_str());
        return CURLE_URL_MALFORMAT;
    }
    const int code = HttpClient::instance().post(url, body, response, timeout);
    if (code == HttpClient::kAnswerTooLong)
        BIMLOG_ERROR("web API answer of %s refused: %s", path.c_str(), HttpClient::errorText(code).c_str());
    return code;
}

int post(const std::string &path, const std::string &body, std::string &response, std::chrono::milliseconds timeout,
         std::string &url)
{
    // Stored before sending, so the caller has the URL even when send refuses. Building it again
    // later could give another one, as the seconds move on.
    url = buildUrl(path);
    return send(url, path, body, response, timeout);
}

int post(const std::string &path, const std::string &body, std::string &response, std::string &url)
{
    return post(path, body, response, engineTimings().webApiTimeout, url);
}

std::string exchangeText(const std::string &body, const std::string &response)
{
    return "post data of " + std::to_string(body.size()) + " bytes, answer " + describeJsonText(response);
}

std::string ownId()
{
    return SdkContext::instance().userId();
}

int clientType()
{
    return SdkContext::instance().clientType();
}

} // namespace webapi
} // namespace IM
} // namespace Brevanto
