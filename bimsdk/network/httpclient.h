#pragma once

// The engine's one HTTP transport: a blocking JSON POST to a complete URL. Each post has its own
// transfer handle, so posts may run on several threads at once. An answer is read up to a ceiling: a longer one is
// refused (kAnswerTooLong) as soon as it announces or brings more, so no server can make the engine hold more.

#include <atomic>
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
    // (6 unresolved host, 7 connection failed, 28 time-out, kAnswerTooLong an answer past the ceiling, of which
    // nothing is kept), 2 when no handle could be made.
    // The whole transfer, connecting and redirects included, must end within the time-out.
    int post(const std::string &url, const std::string &body, std::string &reply, int timeoutSeconds);
    int post(const std::string &url, const std::string &body, std::string &reply, std::chrono::milliseconds timeout);

    // The transfer library's text for one of the codes post returns (kAnswerTooLong names the ceiling).
    static std::string errorText(int code);

    // The most bytes one answer may have (sdk_config_web_answer_max_bytes; the default lies well above the largest
    // answer of a deployment, a list of 10,000 friends).
    static constexpr size_t kDefaultMaxAnswerBytes = size_t(16) << 20;
    void setMaxAnswerBytes(size_t bytes) { m_maxAnswerBytes.store(bytes); }
    size_t maxAnswerBytes() const { return m_maxAnswerBytes.load(); }

    // The code of an answer past the ceiling (the transfer library's "maximum file size exceeded").
    static constexpr int kAnswerTooLong = 63;

    // Redirects are followed only to http and https, at most this many hops.
    static constexpr long kMaxRedirects = 5;

private:
    HttpClient();

    // Write function of the transfer: appends size x count bytes to the reply, unless that passes the ceiling.
    static size_t writeCallback(char *data, size_t size, size_t count, void *sink);

    std::atomic<size_t> m_maxAnswerBytes{kDefaultMaxAnswerBytes};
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
