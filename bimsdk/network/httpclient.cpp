/*
 * Sends blocking JSON posts through libcurl and lists the machine's usable network adapters as
 * records of limited length. Both post forms end in the millisecond one, which performs the
 * transfer and gives writeCallback a ReplySink on its own stack. The answer ceiling is the only
 * state the posts share; each post reads it once, so a change made during a transfer counts from
 * the next one.
 */
#include "bimsdk/network/httpclient.h"

#include "platform/netif/netif.h"

#include <curl/curl.h>

namespace Brevanto {
namespace IM {

HttpClient::HttpClient()
{
    curl_global_init(CURL_GLOBAL_ALL);
}

HttpClient &HttpClient::instance()
{
    // The language initialises this static once even when several threads arrive together, so the
    // constructor's global set-up runs once. The object is never deleted, which keeps it usable
    // while other statics are destroyed at process exit.
    static HttpClient *client = new HttpClient;
    return *client;
}

namespace {

// Where one post's answer goes, and how much of it may come.
struct ReplySink
{
    std::string *reply;
    size_t start; // what the reply held before
    size_t limit;
    bool tooLong = false;
};

} // namespace

static_assert(HttpClient::kAnswerTooLong == CURLE_FILESIZE_EXCEEDED, "the ceiling's code is the transfer library's");

std::string HttpClient::errorText(int code)
{
    if (code == kAnswerTooLong)
        return "the answer is longer than the ceiling of " + std::to_string(instance().maxAnswerBytes()) + " bytes";
    return curl_easy_strerror(static_cast<CURLcode>(code));
}

size_t HttpClient::writeCallback(char *data, size_t size, size_t count, void *opaque)
{
    auto *sink = static_cast<ReplySink *>(opaque);
    const size_t bytes = size * count;
    // With start 5, limit 10 and 12 bytes in the reply, 7 belong to this answer: 3 more just fit,
    // 4 more are refused whole.
    if (sink->reply->size() - sink->start + bytes > sink->limit) {
        sink->tooLong = true;
        return 0; // ends the transfer
    }
    sink->reply->append(data, bytes);
    return bytes;
}

int HttpClient::post(const std::string &url, const std::string &body, std::string &reply, int timeoutSeconds)
{
    return post(url, body, reply, std::chrono::seconds(timeoutSeconds));
}

int HttpClient::post(const std::string &url, const std::string &body, std::string &reply,
                     std::chrono::milliseconds timeout)
{
    CURL *curl = curl_easy_init();
    if (!curl)
        return CURLE_FAILED_INIT;

    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "content-type:application/json;charset=UTF-8;");
    // The empty value removes the Expect header libcurl may add to larger posts, and with it the
    // wait for a 100 Continue answer.
    headers = curl_slist_append(headers, "Expect:");

    const long timeoutMs = static_cast<long>(timeout.count());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // libcurl keeps only the pointer, so the body must stay unchanged until curl_easy_perform
    // returns. The size set next lets it contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    // A redirect may not lead to another scheme (file:, ftp: and the like), nor loop for long.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPIDLE, 120L);
    ReplySink sink{&reply, reply.size(), maxAnswerBytes()};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &HttpClient::writeCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // An answer that announces its length is refused before its body is read.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.limit));
    curl_easy_setopt(curl, CURLOPT_POST, 1L);

    CURLcode result = curl_easy_perform(curl);

    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // An announced length makes libcurl fail by itself, while a refusal in writeCallback comes
    // back as a write error; the flag brings both to one code.
    if (sink.tooLong || result == CURLE_FILESIZE_EXCEEDED) {
        // Half an answer is no answer: nothing of it is handed on.
        reply.resize(sink.start);
        reply.shrink_to_fit();
        result = CURLE_FILESIZE_EXCEEDED;
    }
    // After any other failure, such as a time-out halfway, the bytes already received stay in the
    // reply.
    return static_cast<int>(result);
}

int getMacAddress(std::vector<AdapterRecord> &adapters)
{
    const std::vector<tivora::netif::Adapter> usable = tivora::netif::usableAdapters(tivora::netif::listAdapters());
    adapters.clear();
    for (const tivora::netif::Adapter &adapter : usable) {
        AdapterRecord record;
        // substr cuts at the limit and leaves shorter text whole: a name of 200 characters keeps
        // its first 128.
        record.name = adapter.name.substr(0, AdapterRecord::kNameMax);
        record.ip = adapter.ip.substr(0, AdapterRecord::kAddressMax);
        record.mask = adapter.mask.substr(0, AdapterRecord::kAddressMax);
        record.mac = adapter.mac.substr(0, AdapterRecord::kAddressMax);
        adapters.push_back(record);
    }
    return 0;
}

} // namespace IM
} // namespace Brevanto
