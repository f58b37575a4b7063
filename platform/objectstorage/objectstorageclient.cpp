#include "platform/objectstorage/objectstorageclient.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>

namespace tivora {
namespace objectstorage {

namespace {
std::once_flag g_initOnce;
std::atomic<bool> g_initialized{false};
} // namespace

void initializeSdk()
{
    std::call_once(g_initOnce, [] {
        curl_global_init(CURL_GLOBAL_ALL);
        g_initialized = true;
    });
}

bool isSdkInitialized()
{
    return g_initialized;
}

Client::Client(std::string endpoint, std::string accessKeyId, std::string accessKeySecret,
               ClientConfiguration configuration)
    : m_endpoint(std::move(endpoint))
    , m_accessKeyId(std::move(accessKeyId))
    , m_accessKeySecret(std::move(accessKeySecret))
    , m_configuration(std::move(configuration))
{}

bool Client::isConfigured() const
{
    return !m_endpoint.empty() && !m_accessKeyId.empty() && !m_accessKeySecret.empty();
}

} // namespace objectstorage
} // namespace tivora
