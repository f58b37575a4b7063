/*
 * Defines the request records and the virtual call, toJson, that turns them into body text. A
 * caller fills a record through its setters. LoginRequest inherits those of LogoutRequest and adds
 * a version, so it can stand wherever a LogoutRequest is taken and toJson still gives the login
 * form.
 */
#pragma once

// Bodies of the frames the engine builds from a record: the login and logout requests.

#include <cstdint>
#include <string>

namespace Json {
// A declaration is enough for the reference in fill and keeps the JSON header out of this one.
class Value;
}

namespace Brevanto {
namespace IM {

class Packet
{
public:
    virtual std::string toJson() const = 0;
    // Virtual, so that a record can be deleted through a Packet pointer.
    virtual ~Packet() = default;
};

class LogoutRequest : public Packet
{
public:
    std::string toJson() const override;

    const std::string &msgId() const { return m_msgId; }
    void setMsgId(const std::string &msgId) { m_msgId = msgId; }
    const std::string &appId() const { return m_appId; }
    void setAppId(const std::string &appId) { m_appId = appId; }
    const std::string &userId() const { return m_userId; }
    void setUserId(const std::string &userId) { m_userId = userId; }
    const std::string &userSig() const { return m_userSig; }
    void setUserSig(const std::string &userSig) { m_userSig = userSig; }
    const std::string &imei() const { return m_imei; }
    void setImei(const std::string &imei) { m_imei = imei; }
    std::uint8_t clientType() const { return m_clientType; }
    void setClientType(std::uint8_t clientType) { m_clientType = clientType; }

protected:
    // Sets the shared keys in an object the caller has made and leaves its other keys alone.
    void fill(Json::Value &body) const;

private:
    std::string m_msgId;
    std::string m_appId;
    std::string m_userId;
    std::string m_userSig;
    std::string m_imei;
    std::uint8_t m_clientType = 0;
};

class LoginRequest : public LogoutRequest
{
public:
    std::string toJson() const override;

    const std::string &sdkVersion() const { return m_sdkVersion; }
    void setSdkVersion(const std::string &sdkVersion) { m_sdkVersion = sdkVersion; }

private:
    std::string m_sdkVersion;
};

} // namespace IM
} // namespace Brevanto
