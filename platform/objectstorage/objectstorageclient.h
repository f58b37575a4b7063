#pragma once

// Object-storage client. The shape the engine needs now: a one-time global set-up and clients made from
// an endpoint, an access key id and its secret. Transfers are added with the media work.

#include <string>

namespace tivora {
namespace objectstorage {

// Global set-up of the transport (runs once per process; later calls do nothing).
void initializeSdk();
bool isSdkInitialized();

struct ClientConfiguration
{
    long connectTimeoutMs = 5000;
    long requestTimeoutMs = 30000;
    std::string scheme = "https";
};

class Client
{
public:
    Client(std::string endpoint, std::string accessKeyId, std::string accessKeySecret,
           ClientConfiguration configuration = ClientConfiguration());

    const std::string &endpoint() const { return m_endpoint; }
    const std::string &accessKeyId() const { return m_accessKeyId; }
    const ClientConfiguration &configuration() const { return m_configuration; }
    // True when endpoint and both key parts are set.
    bool isConfigured() const;

private:
    std::string m_endpoint;
    std::string m_accessKeyId;
    std::string m_accessKeySecret;
    ClientConfiguration m_configuration;
};

} // namespace objectstorage
} // namespace tivora
