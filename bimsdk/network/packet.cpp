/*
 * Turns login and logout records into JSON text: fill writes the keys both share, and each toJson
 * makes the object and serialises it.
 */
#include "bimsdk/network/packet.h"

#include "bimsdk/jsontext.h"

#include <json/json.h>

#include <memory>
#include <sstream>

namespace Brevanto {
namespace IM {

void LogoutRequest::fill(Json::Value &body) const
{
    body["msgId"] = m_msgId;
    body["appId"] = m_appId;
    body["userId"] = m_userId;
    body["userSig"] = m_userSig;
    body["clientType"] = static_cast<int>(m_clientType);
    body["imei"] = m_imei;
}

std::string LogoutRequest::toJson() const
{
    Json::Value body(Json::objectValue);
    fill(body);
    return writeCompactJson(body);
}

std::string LoginRequest::toJson() const
{
    Json::Value body(Json::objectValue);
    fill(body);
    // The seventh key, on top of the six from fill.
    body["sdkVersion"] = m_sdkVersion;
    return writeCompactJson(body);
}

} // namespace IM
} // namespace Brevanto
