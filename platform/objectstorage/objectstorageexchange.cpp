/*
 * Signs and runs one HTTP request to the storage service through libcurl, with the text helpers
 * that requests and answers need. A caller constructs an Exchange, sets its body or sink, and
 * calls run(), which blocks while libcurl calls back into onRead, onWrite and onHeader. A callback
 * cannot return an Outcome, so it sets a flag such as m_tooLong or m_sinkFailed and stops the
 * transfer; run() reads the flags afterwards and picks the Outcome. Headers and moved data renew
 * m_lastActivityMs, from which run() detects a stall.
 */
#include "platform/objectstorage/objectstorageexchange.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <istream>
#include <ostream>

namespace tivora {
namespace objectstorage {

namespace {

// An error document or XML answer is small; a longer one is cut here.
constexpr std::size_t kAnswerBodyLimit = 64 * 1024;
// How long one wait for socket activity lasts, so a cancel or a stall is seen promptly.
constexpr int kPollIntervalMs = 50;

// Monotonic, so a change of the system time cannot fake or hide a stall. Only the difference of
// two results has a meaning.
std::int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// RFC 1123 date in GMT, independent of the locale.
std::string httpDate()
{
    static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[40];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024 and Jan.
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[utc.tm_wday], utc.tm_mday,
                  months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

std::string lowerCase(std::string text)
{
    // tolower is undefined for a negative char, hence the cast to unsigned char first.
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

std::string percentEncodePath(const std::string &text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned, so that c >> 4 stays within 0 to 15 for bytes above 0x7F. Byte 0xE4 gives hex[14]
    // and hex[4], written %E4.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

// Quotes pass unchanged, so the result fits element text but not an attribute value.
std::string xmlEscape(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string xmlElementText(const std::string &xml, const std::string &tag)
{
    // The match is literal: a tag written with attributes or inner spaces is not found.
    const std::string open = "<" + tag + ">";
    const std::string close = "</" + tag + ">";
    const auto start = xml.find(open);
    if (start == std::string::npos)
        return std::string();
    const auto begin = start + open.size();
    const auto end = xml.find(close, begin);
    if (end == std::string::npos)
        return std::string();
    const std::string raw = xml.substr(begin, end - begin);
    static const std::pair<const char *, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    // One pass that never reads its own output again, so "&amp;lt;" becomes "&lt;" and not "<". An
    // ampersand that starts none of the five entities is copied as it is.
    for (std::size_t i = 0; i < raw.size();) {
        bool decoded = false;
        if (raw[i] == '&') {
            for (const auto &entity : entities) {
                const std::size_t length = std::char_traits<char>::length(entity.first);
                if (raw.compare(i, length, entity.first) == 0) {
                    out += entity.second;
                    i += length;
                    decoded = true;
                    break;
                }
            }
        }
        if (!decoded)
            out += raw[i++];
    }
    return out;
}

std::string md5Hex(const std::string &bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failed digest gives an empty string, which callers can tell from a real one of 32
    // characters.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1)
        return std::string();
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0x0F];
    }
    return out;
}

// Base64 of the HMAC-SHA256 over the four parts joined by newlines; empty when the HMAC fails. An
// empty contentType still keeps its line, so the later parts do not move up.
std::string signatureOf(const std::string &secret, const std::string &method, const std::string &contentType,
                        const std::string &date, const std::string &canonicalResource)
{
    const std::string toSign = method + "\n" + contentType + "\n" + date + "\n" + canonicalResource;
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
              reinterpret_cast<const unsigned char *>(toSign.data()), toSign.size(), mac, &macLength))
        return std::string();
    // Base64 needs 4 characters for each 3 bytes begun, and EVP_EncodeBlock also writes a closing
    // zero. For the 32 bytes of SHA-256 that is 4 * 11 + 1 = 45; written is then 44, and the
    // resize drops the zero.
    std::string encoded(4 * ((macLength + 2) / 3) + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char *>(&encoded[0]), mac, static_cast<int>(macLength));
    encoded.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return encoded;
}

ProgressCounter::ProgressCounter(TransferProgress progress, std::int64_t total, std::int64_t alreadyDone)
    : m_progress(progress)
    , m_total(total)
    , m_done(alreadyDone)
{}

// The first known total wins: one given at construction is kept, and a negative one, from an
// answer without a declared length, changes nothing.
void ProgressCounter::setTotalIfUnknown(std::int64_t total)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_total < 0 && total >= 0)
        m_total = total;
}

void ProgressCounter::add(std::size_t bytes)
{
    if (bytes == 0)
        return;
    // The handler runs under this lock, which keeps reports in order of m_done. It must not call
    // back into this counter, since std::mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_done += static_cast<std::int64_t>(bytes);
    // A total that is still unknown is reported as 0, not as -1.
    if (m_progress.handler)
        m_progress.handler(bytes, m_done, m_total < 0 ? 0 : m_total, m_progress.userData);
}

void ProgressCounter::finish()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // No length was ever learnt, so what was counted becomes the total.
    if (m_total < 0)
        m_total = m_done;
    if (m_progress.handler)
        m_progress.handler(0, m_total, m_total, m_progress.userData);
}

// The client is kept by reference and control as a plain pointer, so both must outlive run().
Exchange::Exchange(const Client &client, std::string method, std::string bucket, std::string key,
                   std::string subresource, const TransferControl *control)
    : m_client(client)
    , m_method(std::move(method))
    , m_bucket(std::move(bucket))
    , m_key(std::move(key))
    , m_subresource(std::move(subresource))
    , m_control(control)
{}

// source and counter are borrowed and must stay valid until run() returns. length becomes the
// declared size of the request body.
void Exchange::setUploadBody(std::istream *source, std::int64_t length, ProgressCounter *counter)
{
    m_source = source;
    m_sourceLeft = length;
    m_counter = counter;
}

void Exchange::setXmlBody(std::string body)
{
    m_xmlBody = std::move(body);
}

// The factory is not called here: onWrite calls it at the first body bytes of a 2xx answer, or
// run() does when none came.
void Exchange::setDownloadSink(GetObjectRequest::StreamFactory factory, ProgressCounter *counter,
                               std::int64_t maxLength)
{
    m_factory = std::move(factory);
    m_counter = counter;
    m_maxLength = maxLength;
}

std::string Exchange::answerHeader(const std::string &lowerCaseName) const
{
    const auto found = m_answerHeaders.find(lowerCaseName);
    return found == m_answerHeaders.end() ? std::string() : found->second;
}

std::int64_t Exchange::bound() const
{
    // Zero is a real bound that admits only an empty body; a negative value selects the configured
    // ceiling.
    return m_maxLength >= 0 ? m_maxLength : m_client.m_configuration.maxUnannouncedLength;
}

// Asked before the transfer, on each turn of the loop in run() and in onRead. Disabling requests
// on the client therefore also ends a running transfer. A null control just means there is nothing
// to cancel by.
bool Exchange::refused() const
{
    return !m_client.isRequestEnabled() || (m_control && m_control->isCancelled());
}

void Exchange::touched()
{
    m_lastActivityMs = steadyMs();
}

// libcurl asks for upload bytes here. Returning 0 ends the body; CURL_READFUNC_ABORT makes the
// transfer end with CURLE_ABORTED_BY_CALLBACK.
std::size_t Exchange::onRead(char *buffer, std::size_t size, std::size_t count, void *opaque)
{
    auto *self = static_cast<Exchange *>(opaque);
    if (self->refused())
        return CURL_READFUNC_ABORT;
    // Never reads past the announced part, even if the stream holds more: with 100 bytes left and
    // a 65536-byte buffer, 100 are read.
    const std::int64_t wanted = std::min<std::int64_t>(static_cast<std::int64_t>(size * count), self->m_sourceLeft);
    if (wanted <= 0)
        return 0;
    self->m_source->read(buffer, static_cast<std::streamsize>(wanted));
    const std::streamsize got = self->m_source->gcount();
    // The stream ended or failed while bytes were still owed. Returning 0 would look like a normal
    // end, so the flag is set and the transfer aborted.
    if (got <= 0) {
        self->m_sourceFailed = true;
        return CURL_READFUNC_ABORT;
    }
    self->m_sourceLeft -= got;
    self->touched();
    // Counts bytes handed to libcurl, which the service has not yet confirmed.
    if (self->m_counter)
        self->m_counter->add(static_cast<std::size_t>(got));
    return static_cast<std::size_t>(got);
}

// Sends body bytes either to the sink (2xx with a factory) or to m_answerBody. Returning fewer
// bytes than were given makes libcurl stop with CURLE_WRITE_ERROR.
std::size_t Exchange::onWrite(char *data, std::size_t size, std::size_t count, void *opaque)
{
    auto *self = static_cast<Exchange *>(opaque);
    const std::size_t bytes = size * count;
    self->touched();
    long status = 0;
    // The status line comes before the body, so the code is already known here. Checking it keeps
    // an error document out of the caller's stream.
    curl_easy_getinfo(static_cast<CURL *>(self->m_easy), CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status >= 300 || !self->m_factory) {
        // What is kept is all that is read: an answer that goes on beyond it ends the transfer.
        if (self->m_answerBody.size() + bytes > kAnswerBodyLimit) {
            // With 65000 bytes kept and 1000 arriving, 536 are added to reach 65536. m_answerCut
            // lets run() accept the write error that follows.
            self->m_answerBody.append(data, kAnswerBodyLimit - self->m_answerBody.size());
            self->m_answerCut = true;
            return 0;
        }
        self->m_answerBody.append(data, bytes);
        return bytes;
    }
    if (!self->m_sink) {
        // The bound is known before the stream opens: an answer that declares more than it ends here, with
        // nothing written.
        curl_off_t length = -1;
        curl_easy_getinfo(static_cast<CURL *>(self->m_easy), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        const std::int64_t declared = static_cast<std::int64_t>(length);
        const std::int64_t bound = self->bound();
        if (declared > bound) {
            self->m_sinkLimit = bound;
            self->m_tooLong = true;
            return 0;
        }
        // With a bound of 1000, an answer declaring 400 gets the limit 400 and one declaring
        // nothing gets 1000.
        self->m_sinkLimit = declared >= 0 ? declared : bound;
        self->m_sink = self->m_factory();
        if (!self->m_sink || !*self->m_sink) {
            self->m_sinkFailed = true;
            return 0;
        }
        if (self->m_counter)
            self->m_counter->setTotalIfUnknown(declared);
    }
    // Checked before the write, so no byte beyond the limit reaches the stream.
    if (self->m_sinkBytes + static_cast<std::int64_t>(bytes) > self->m_sinkLimit) {
        self->m_tooLong = true;
        return 0;
    }
    self->m_sinkBytes += static_cast<std::int64_t>(bytes);
    self->m_sink->write(data, static_cast<std::streamsize>(bytes));
    if (!*self->m_sink) {
        self->m_sinkFailed = true;
        return 0;
    }
    if (self->m_counter)
        self->m_counter->add(bytes);
    return bytes;
}

// libcurl passes one complete header line per call, its line end included.
std::size_t Exchange::onHeader(char *data, std::size_t size, std::size_t count, void *opaque)
{
    auto *self = static_cast<Exchange *>(opaque);
    const std::size_t bytes = size * count;
    self->touched();
    readAnswerHeaderLine(std::string(data, bytes), self->m_answerHeaders);
    return bytes;
}

void readAnswerHeaderLine(const std::string &line, std::map<std::string, std::string> &headers)
{
    // Splits at the first colon, so a value that holds colons, such as a time, stays whole. A
    // repeated name replaces the earlier value, and the blank line that ends the headers matches
    // neither branch.
    const auto colon = line.find(':');
    if (colon != std::string::npos)
        headers[lowerCase(trimmed(line.substr(0, colon)))] = trimmed(line.substr(colon + 1));
    else if (line.rfind("HTTP/", 0) == 0)
        headers.clear(); // a new answer (after an interim one) starts
}

// Each field falls back on its own. An answer to HEAD has no body, so a 404 there becomes
// NoSuchKey and a 503 becomes HttpStatus503, with the id taken from the header.
Outcome failureOfAnswer(int status, const std::string &body, const std::string &requestId)
{
    std::string code = xmlElementText(body, "Code");
    std::string message = xmlElementText(body, "Message");
    const std::string documentId = xmlElementText(body, "RequestId");
    if (code.empty())
        code = status == 404 ? "NoSuchKey" : "HttpStatus" + std::to_string(status);
    if (message.empty())
        message = "the storage service answered " + std::to_string(status);
    return Outcome::failure(code, message, documentId.empty() ? requestId : documentId, status);
}

// Checks that need no network come first, then the request is signed and driven, the handles are
// freed, and the result is chosen. Flags, headers and body are not reset here, so one Exchange
// serves one run.
Outcome Exchange::run()
{
    if (!m_client.isConfigured())
        return Outcome::failure(kErrorNotConfigured, "the object-storage endpoint or key pair is not configured");
    if (refused())
        return Outcome::failure(kErrorCancelled, "the request was cancelled");
    if (m_key.empty())
        return Outcome::failure(kErrorEmptyKey, "the object key is empty");

    CURL *easy = curl_easy_init();
    if (!easy)
        return Outcome::failure(kErrorTransport, "cannot make a transfer handle");
    m_easy = easy;

    std::string url = m_client.objectUrl(m_bucket, m_key);
    if (!m_subresource.empty())
        url += "?" + m_subresource;
    std::string contentType;
    if (m_method == "PUT")
        contentType = "application/octet-stream";
    else if (m_method == "POST")
        contentType = "application/xml";
    // One string for both the signature and the Date header; a second call to httpDate() could
    // fall into the next second and break the match.
    const std::string date = httpDate();
    // The signed resource holds the key as given, without percent-encoding, and the same
    // subresource text that the URL carries.
    const std::string resource =
        "/" + m_bucket + "/" + m_key + (m_subresource.empty() ? std::string() : "?" + m_subresource);
    const std::string authorization = "Authorization: TIVORA-HMAC-SHA256 " + m_client.m_accessKeyId + ":" +
                                      signatureOf(m_client.m_accessKeySecret, m_method, contentType, date, resource);

    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, ("Date: " + date).c_str());
    headers = curl_slist_append(headers, authorization.c_str());
    // A name with nothing after the colon tells libcurl to send no such header, which agrees with
    // the empty content type that was signed.
    headers =
        curl_slist_append(headers, contentType.empty() ? "Content-Type:" : ("Content-Type: " + contentType).c_str());
    // Suppresses "Expect: 100-continue", so an upload does not wait for an interim answer.
    headers = curl_slist_append(headers, "Expect:");

    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // Keeps libcurl from using signals for timeouts, which do not go together with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // The signature covers this resource only, so a redirect is not followed; a 3xx ends as a
    // failure.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, m_client.m_configuration.connectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Exchange::onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Exchange::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    if (m_method == "PUT") {
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Exchange::onRead);
        curl_easy_setopt(easy, CURLOPT_READDATA, this);
        // Read before the transfer starts, because onRead counts m_sourceLeft down.
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(m_sourceLeft));
    } else if (m_method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying, so m_xmlBody must not change until the
        // transfer is over.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, m_xmlBody.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_xmlBody.size()));
    } else if (m_method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    }

    CURLM *multi = curl_multi_init();
    curl_multi_add_handle(multi, easy);
    // Starts the stall clock, so time spent connecting counts as well.
    touched();
    const std::int64_t stallLimitMs = m_client.m_configuration.requestTimeoutMs;
    const char *abortCode = nullptr;
    int running = 1;
    while (running) {
        curl_multi_perform(multi, &running);
        if (!running)
            break;
        if (refused()) {
            abortCode = kErrorCancelled;
            break;
        }
        // A limit of zero or less turns the stall check off.
        if (stallLimitMs > 0 && steadyMs() - m_lastActivityMs > stallLimitMs) {
            abortCode = kErrorStalled;
            break;
        }
        // Returns early on socket activity; otherwise the checks above run again after about 50
        // ms.
        curl_multi_poll(multi, nullptr, 0, kPollIntervalMs, nullptr);
    }

    CURLcode result = CURLE_OK;
    // An aborted transfer has no result to read: result stays CURLE_OK, which is why abortCode has
    // to be looked at first below.
    if (!abortCode) {
        int left = 0;
        while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                result = message->data.result;
        }
    }
    long status = 0;
    // Must be read before the cleanup, which destroys the handle. The header list is freed last
    // because the handle refers to it until then.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    m_easy = nullptr;

    const std::string requestId = answerHeader("x-request-id");
    // Cancellation may be seen by the loop or by onRead. refused() tells the latter from a source
    // that ended early, which gives the same libcurl result.
    if (abortCode == kErrorCancelled || (result == CURLE_ABORTED_BY_CALLBACK && refused()))
        return Outcome::failure(kErrorCancelled, "the request was cancelled", requestId, static_cast<int>(status));
    if (abortCode == kErrorStalled)
        return Outcome::failure(kErrorStalled, "no data moved for " + std::to_string(stallLimitMs) + " ms", requestId,
                                static_cast<int>(status));
    // The flags come before the check of result: a callback that stopped the transfer also left a
    // libcurl error, which would otherwise be reported as a plain transport failure.
    if (m_tooLong) {
        const std::string declared = answerHeader("content-length");
        std::string passed;
        // Names the limit that was passed. A limit that differs from bound() can only have come
        // from the declared length, as with 400 under a bound of 1000.
        if (m_sinkLimit != bound() && !declared.empty())
            passed = "its declared length of " + std::to_string(m_sinkLimit) + " bytes";
        else if (m_maxLength >= 0)
            passed = "the bound of " + std::to_string(m_sinkLimit) + " bytes of its download";
        else
            passed = "the ceiling of " + std::to_string(m_sinkLimit) + " bytes for an object of no announced size";
        if (!declared.empty() && m_sinkLimit == bound())
            passed += " (the answer declared " + declared + " bytes)";
        return Outcome::failure(kErrorTooLong, "the object " + m_key + " passed " + passed, requestId,
                                static_cast<int>(status));
    }
    if (m_sinkFailed)
        return Outcome::failure(kErrorLocalFile, "cannot write the object " + m_key + " into its stream", requestId,
                                static_cast<int>(status));
    if (m_sourceFailed)
        return Outcome::failure(kErrorLocalFile, "the content of " + m_key + " ended early", requestId,
                                static_cast<int>(status));
    // A cut answer body ends in a write error on purpose, so its status still decides the outcome.
    if (result != CURLE_OK && !(m_answerCut && result == CURLE_WRITE_ERROR))
        return Outcome::failure(kErrorTransport, curl_easy_strerror(result), requestId, static_cast<int>(status));
    if (status < 200 || status >= 300)
        return failureOfAnswer(static_cast<int>(status), m_answerBody, requestId);
    if (m_factory && !m_sink) {
        // An empty object still gives an (empty) file.
        m_sink = m_factory();
        if (!m_sink || !*m_sink)
            return Outcome::failure(kErrorLocalFile, "cannot open the stream for " + m_key, requestId,
                                    static_cast<int>(status));
        if (m_counter)
            m_counter->setTotalIfUnknown(0);
    }
    if (m_sink) {
        // Buffered bytes may fail only when flushed, so success is not reported before this check.
        m_sink->flush();
        if (!*m_sink)
            return Outcome::failure(kErrorLocalFile, "cannot write the object " + m_key + " into its stream", requestId,
                                    static_cast<int>(status));
    }
    return Outcome::success(static_cast<int>(status), requestId);
}

} // namespace objectstorage
} // namespace tivora
