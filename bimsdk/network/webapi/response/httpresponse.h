#pragma once

// The reply envelope of the web API: {"code": int, "error": text, "data": any}.
// Use: setBody, parseMessage, and only when that returned true read getCode, getError and getRoot.

#include <json/json.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Brevanto {
namespace IM {

class HttpResponse
{
public:
    HttpResponse() = default;
    virtual ~HttpResponse() = default;
    HttpResponse(const HttpResponse &) = default;
    HttpResponse &operator=(const HttpResponse &) = default;

    void setBody(const std::string &body) { m_body = body; }
    const std::string &body() const { return m_body; }

    // True when the envelope was read. An empty or non-JSON body gives false silently; an envelope of the
    // wrong shape gives false and an ERROR line. A failed parse keeps the previous code and error.
    virtual bool parseMessage();

    // The transport's code of the exchange that brought the body (0 when an answer arrived, else the transfer
    // library's code); set by whoever made the exchange.
    void setTransport(int code) { m_transport = code; }
    int transport() const { return m_transport; }

    int getCode() const { return m_code; }
    std::string getError() const { return m_error; }
    const Json::Value &getRoot() const { return m_root; }

protected:
    std::string m_body;
    int m_transport = 0;
    int m_code = 0;
    std::string m_error;
    Json::Value m_root;
};

struct UserProfileRecord
{
    std::string birthday;
    std::string userSex;
    std::string role;
    std::string userPhoto;
    std::string level;
    std::string msgSettings;
    int32_t forbiddenFlag = 0;
    std::string adminForbidType;
    std::string selfSignature;
    std::string userName;
    std::string userId;
    int32_t userType = 0;
    std::string location;
    int32_t friendAllowType = 0;
    std::string remark;
    std::map<std::string, std::string> customItem;
};

// Reply of "v3/account/getUserStandardInfo": "data" is an array of profiles. Records accumulate over
// successful parses.
class GetUserProfileResponse : public HttpResponse
{
public:
    // True when the envelope and every profile were read. A profile list of the wrong shape gives false
    // and an ERROR line; records read before the faulty element stay.
    bool parseMessage() override;
    std::vector<UserProfileRecord> getUserProfiles() const { return m_userProfiles; }

private:
    std::vector<UserProfileRecord> m_userProfiles;
};

} // namespace IM
} // namespace Brevanto
