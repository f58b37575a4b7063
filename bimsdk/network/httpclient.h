#pragma once

// The engine's one HTTP transport: a blocking JSON POST to a complete URL. Each post has its own
// transfer handle, so posts may run on several threads at once.

#include <chrono>
#include <string>
#include <vector>

namespace Brevanto {
namespace IM {

class HttpClient
{
public:
    // The shared transport; the first call runs the transfer library's global set-up.
    static HttpClient &instance();

    // Posts the body with the two fixed headers and appends the reply bytes to `reply`.
    // 0 when the transfer completed (whatever the HTTP status), the transfer library's code otherwise
    // (6 unresolved host, 7 connection failed, 28 time-out), 2 when no handle could be made.
    // The whole transfer, connecting and redirects included, must end within the time-out.
    int post(const std::string &url, const std::string &body, std::string &reply, int timeoutSeconds);
    int post(const std::string &url, const std::string &body, std::string &reply, std::chrono::milliseconds timeout);

    // The transfer library's text for one of the codes post returns.
    static std::string errorText(int code);

    // Write function of the transfer: appends size x count bytes to the reply string.
    static size_t writeCallback(char *data, size_t size, size_t count, void *reply);

    // Redirects are followed only to http and https, at most this many hops.
    static constexpr long kMaxRedirects = 5;

private:
    HttpClient();
};

// Working record of the device-id search; texts are cut to their field sizes.
struct AdapterRecord
{
    static constexpr size_t kNameMax = 128;
    static constexpr size_t kAddressMax = 32;

    std::string name;
    std::string ip = "0.0.0.0";
    std::string mask = "0.0.0.0";
    std::string mac;
};

// Replaces the list with the adapters that can name the device, in system order (a non-zero hardware
// address and a real IPv4 address; never the loopback). Always returns 0.
int getMacAddress(std::vector<AdapterRecord> &adapters);

} // namespace IM
} // namespace Brevanto
