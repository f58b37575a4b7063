/*
 * Answers object storage requests over HTTP on the loopback address, with objects, open multipart
 * uploads and faults held in maps in memory. A request goes through handle(), which logs it, gives
 * it an id, checks its signature, applies the faults set for it and only then reads or writes.
 * Objects and faults share one naming scheme, bucket/key, so a fault finds its object by the same
 * string. Server threads and the code that sets up the peer meet in the maps, the credentials and
 * the counters, which one mutex guards; it isn't held while a fault waits or streams.
 */
#include "objectstoragepeer.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <regex>

namespace tivora::peers {

// The MD5 of the data as lower-case hex inside double quotes, 34 characters in all. The quotes are
// part of the value: completeUpload() compares part etags with them and counts on the closing one
// being at index 33.
std::string storageEtag(const std::string &data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
    std::string etag = "\"";
    char hex[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        etag += hex;
    }
    return etag + "\"";
}

// Base64 of the HMAC-SHA256 over method, content type, date and resource, joined by line feeds. An
// absent header still takes its line as an empty string, so a signer has to keep all three line
// feeds.
std::string storageSignature(const std::string &secret, const std::string &method, const std::string &contentType,
                             const std::string &date, const std::string &resource)
{
    const std::string text = method + "\n" + contentType + "\n" + date + "\n" + resource;
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char *>(text.data()), text.size(), mac, &length);
    // Base64 turns each 3 bytes, or a rest of them, into 4 characters, and EVP_EncodeBlock adds a
    // NUL. The 32 bytes of SHA-256 give 44 characters; the returned count leaves the NUL out.
    unsigned char encoded[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    const int written = EVP_EncodeBlock(encoded, mac, static_cast<int>(length));
    return std::string(reinterpret_cast<const char *>(encoded), static_cast<size_t>(written));
}

namespace {

std::string objectName(const std::string &bucket, const std::string &key)
{
    return bucket + "/" + key;
}

// Part faults live in the same map as object faults under a longer name: part 2 of b/k is
// "b/k#part2". Clearing an object's fault therefore leaves those of its parts in place.
std::string partFaultName(const std::string &bucket, const std::string &key, int partNumber)
{
    return objectName(bucket, key) + "#part" + std::to_string(partNumber);
}

// Escapes what would break element text. Quotes stay as they are, so an etag appears in the XML
// with its own quotes; the result isn't meant for attribute values.
std::string xmlEscaped(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// "?a=1&b" from the query's names in ascending order; empty without a query.
std::string subresourcesOf(const httplib::Request &req)
{
    // The names must come in a fixed order, since this string is signed. A part upload gives
    // "?partNumber=2&uploadId=upload-1", and a parameter without a value, as uploads, gives
    // "?uploads" with no equals sign.
    std::string out;
    for (const auto &param : req.params) { // a multimap: ordered by name
        out += out.empty() ? "?" : "&";
        out += param.first;
        if (!param.second.empty())
            out += "=" + param.second;
    }
    return out;
}

} // namespace

ObjectStoragePeer::ObjectStoragePeer() = default;

// The request handler captures this, so the server has to end before the members it uses are
// destroyed.
ObjectStoragePeer::~ObjectStoragePeer()
{
    stop();
}

bool ObjectStoragePeer::start(int preferredPort)
{
    // Ends a running server first, then resets the signal that stop() raised; without the reset, a
    // Slow fault after a restart would drop its connection instead of waiting.
    stop();
    m_stopSignal.reset();
    auto server = std::make_unique<httplib::Server>();
    // One request per connection: the server library does not keep the requests a client sends ahead on the same
    // connection (HTTP pipelining, which Qt's picture loader uses), and answering them out of step would hand one
    // object's bytes to another's request. "Connection: close" makes such a client send them again.
    server->set_keep_alive_max_count(1);
    auto handler = [this](const httplib::Request &req, httplib::Response &res) { handle(req, res); };
    const char *objectPath = R"(/([^/]+)/(.*))";
    server->Put(objectPath, handler).Get(objectPath, handler).Post(objectPath, handler); // GET serves HEAD too
    return m_runner.start(std::move(server), preferredPort);
}

void ObjectStoragePeer::stop()
{
    // The signal goes first: it wakes handlers that wait in a Slow fault or stream a long body,
    // which could otherwise hold up the end of the server.
    m_stopSignal.stop();
    m_runner.stop();
}

std::string ObjectStoragePeer::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_runner.port());
}

void ObjectStoragePeer::setCredentials(std::string keyId, std::string secret)
{
    // Both change under one lock, so a request never pairs the new id with the old secret. An
    // empty key id turns the signature check off.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keyId = std::move(keyId);
    m_secret = std::move(secret);
}

void ObjectStoragePeer::putObject(const std::string &bucket, const std::string &key, std::string data,
                                  std::string contentType)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Taken before the data is moved into the map.
    std::string etag = storageEtag(data);
    m_objects[objectName(bucket, key)] = {std::move(data), std::move(contentType), std::move(etag)};
}

std::optional<std::string> ObjectStoragePeer::object(const std::string &bucket, const std::string &key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_objects.find(objectName(bucket, key));
    if (it == m_objects.end())
        return std::nullopt;
    return it->second.data;
}

std::size_t ObjectStoragePeer::objectCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_objects.size();
}

std::size_t ObjectStoragePeer::openUploadCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_uploads.size();
}

void ObjectStoragePeer::setFault(const std::string &bucket, const std::string &key, StorageFault fault)
{
    // Replaces an earlier fault of the same object, its remaining count included.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults[objectName(bucket, key)] = fault;
}

void ObjectStoragePeer::clearFault(const std::string &bucket, const std::string &key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.erase(objectName(bucket, key));
}

void ObjectStoragePeer::setPartFault(const std::string &bucket, const std::string &key, int partNumber,
                                     StorageFault fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults[partFaultName(bucket, key, partNumber)] = fault;
}

void ObjectStoragePeer::clearPartFault(const std::string &bucket, const std::string &key, int partNumber)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.erase(partFaultName(bucket, key, partNumber));
}

void ObjectStoragePeer::answerError(httplib::Response &res, int status, const std::string &code,
                                    const std::string &message)
{
    res.status = status;
    res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code + "</Code><Message>" +
                        xmlEscaped(message) + "</Message><RequestId>" + res.get_header_value("x-request-id") +
                        "</RequestId></Error>",
                    "application/xml");
}

// Returns true when the request should go on to be served, false when the fault has already
// settled the response or dropped the connection.
bool ObjectStoragePeer::applyFault(const std::string &faultKey, const httplib::Request &req, httplib::Response &res)
{
    std::optional<StorageFault> fault;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_faults.find(faultKey);
        if (it != m_faults.end()) {
            // Works on a copy, because the entry may be erased here and the fault is carried out
            // after the lock is released. With remaining at 2, the first request lowers it to 1,
            // the second erases the entry and still gets the fault, and the third is served
            // normally. A count that starts at 0 lasts until the fault is cleared.
            fault = it->second;
            if (it->second.remaining > 0 && --it->second.remaining == 0)
                m_faults.erase(it);
        }
    }
    if (!fault)
        return true;
    switch (fault->kind) {
    case StorageFault::Kind::Status:
        answerError(res, fault->status, fault->status >= 500 ? "InternalError" : "AccessDenied",
                    "fault set by the test");
        return false;
    case StorageFault::Kind::Drop:
        dropConnection(req);
        return false;
    case StorageFault::Kind::Slow:
        // The wait ends early when the peer stops; the request is then dropped rather than served.
        if (!m_stopSignal.sleepFor(fault->delay)) {
            dropConnection(req);
            return false;
        }
        return true;
    case StorageFault::Kind::Endless:
    case StorageFault::Kind::Long: {
        // Only a GET gets the long body. Other methods, HEAD among them, are served as usual,
        // though they have used up one of the remaining times.
        if (req.method != "GET")
            return true;
        // The object's bytes again and again (some bytes of its own for an empty or missing object).
        std::string data;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto it = m_objects.find(faultKey);
            data = it == m_objects.end() || it->second.data.empty() ? std::string(4096, 'x') : it->second.data;
        }
        if (fault->kind == StorageFault::Kind::Endless)
            serveEndlessBody(res, 200, "application/octet-stream", std::string(), data, m_stopSignal);
        else
            serveLongBody(res, 200, "application/octet-stream", fault->length, data, m_stopSignal);
        return false;
    }
    }
    return true;
}

bool ObjectStoragePeer::signatureAccepted(const httplib::Request &req, const std::string &bucket,
                                          const std::string &key, httplib::Response &res)
{
    std::string keyId;
    std::string secret;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        keyId = m_keyId;
        secret = m_secret;
    }
    if (keyId.empty())
        return true;
    static const std::regex scheme(R"(TIVORA-HMAC-SHA256 ([^:]+):(.+))");
    std::smatch parts;
    // Kept in a variable because the matches in parts point into this string.
    const std::string authorization = req.get_header_value("Authorization");
    if (!std::regex_match(authorization, parts, scheme)) {
        answerError(res, 403, "AccessDenied", "the request is not signed");
        return false;
    }
    if (parts[1] != keyId) {
        answerError(res, 403, "InvalidAccessKeyId", "unknown access key id");
        return false;
    }
    // Rebuilt from the request as received, so a change to the method, content type, date, path or
    // query after signing makes the comparison fail. The body isn't part of the signed text.
    const std::string expected =
        storageSignature(secret, req.method, req.get_header_value("Content-Type"), req.get_header_value("Date"),
                         "/" + bucket + "/" + key + subresourcesOf(req));
    if (parts[2] != expected) {
        answerError(res, 403, "SignatureDoesNotMatch", "the signature does not match");
        return false;
    }
    return true;
}

void ObjectStoragePeer::handle(const httplib::Request &req, httplib::Response &res)
{
    // Logged before any check, so refused and dropped requests are recorded too.
    m_log.add(recordOf(req));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set before anything can fail, since answerError() copies the id from this header into
        // its XML.
        res.set_header("x-request-id", "req-" + std::to_string(m_nextRequest++));
    }
    const std::string bucket = req.matches[1];
    const std::string key = req.matches[2];
    const std::string name = objectName(bucket, key);
    if (key.empty()) {
        answerError(res, 400, "InvalidObjectName", "the object key is empty");
        return;
    }
    if (!signatureAccepted(req, bucket, key, res))
        return;
    // A part upload passes two faults, first the one of its part number and then the one of the
    // whole object. The object's fault also meets the requests that start and complete an upload.
    const bool partUpload = req.method == "PUT" && req.has_param("partNumber");
    if (partUpload &&
        !applyFault(partFaultName(bucket, key, std::atoi(req.get_param_value("partNumber").c_str())), req, res))
        return;
    if (!applyFault(name, req, res))
        return;

    // The multipart steps take the mutex themselves, so they have to be dispatched before the lock
    // below; it isn't recursive, and calling them under it would deadlock.
    if (req.method == "POST" && req.has_param("uploads")) {
        startUpload(bucket, key, res);
        return;
    }
    if (req.method == "POST" && req.has_param("uploadId")) {
        completeUpload(req, name, res);
        return;
    }
    if (partUpload) {
        storePart(req, name, res);
        return;
    }
    if (req.method == "POST") {
        answerError(res, 400, "InvalidRequest", "POST needs ?uploads or ?uploadId");
        return;
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    if (req.method == "PUT") {
        std::string contentType = req.get_header_value("Content-Type");
        Object stored{req.body, contentType.empty() ? "application/octet-stream" : contentType, storageEtag(req.body)};
        res.status = 200;
        // The etag is read before the object is moved into the map.
        res.set_header("ETag", stored.etag);
        m_objects[name] = std::move(stored);
        return;
    }
    auto it = m_objects.find(name);
    if (it == m_objects.end()) {
        answerError(res, 404, "NoSuchKey", "the object does not exist");
        return;
    }
    res.status = 200;
    res.set_header("ETag", it->second.etag);
    res.set_content(it->second.data, it->second.contentType.c_str());
}

void ObjectStoragePeer::startUpload(const std::string &bucket, const std::string &key, httplib::Response &res)
{
    std::string uploadId;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        uploadId = "upload-" + std::to_string(m_nextUpload++);
        // The upload remembers its object, so a part or a completion sent for another object is
        // answered 404. Nothing shows under the key until completion, and an object already there
        // stays readable. Starting twice for one key gives two separate uploads.
        m_uploads[uploadId].name = objectName(bucket, key);
    }
    res.status = 200;
    res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<InitiateMultipartUploadResult><Bucket>" +
                        xmlEscaped(bucket) + "</Bucket><Key>" + xmlEscaped(key) + "</Key><UploadId>" + uploadId +
                        "</UploadId></InitiateMultipartUploadResult>",
                    "application/xml");
}

void ObjectStoragePeer::storePart(const httplib::Request &req, const std::string &name, httplib::Response &res)
{
    const int partNumber = std::atoi(req.get_param_value("partNumber").c_str());
    std::lock_guard<std::mutex> lock(m_mutex);
    auto upload = m_uploads.find(req.get_param_value("uploadId"));
    if (upload == m_uploads.end() || upload->second.name != name) {
        answerError(res, 404, "NoSuchUpload", "the upload does not exist");
        return;
    }
    // Also catches a part number that isn't a number, which atoi turns into 0.
    if (partNumber < 1) {
        answerError(res, 400, "InvalidArgument", "bad part number");
        return;
    }
    Object part{req.body, std::string(), storageEtag(req.body)};
    res.status = 200;
    res.set_header("ETag", part.etag);
    // Sending the same number again replaces the earlier part. Parts carry no content type, as the
    // completed object gets a fixed one.
    upload->second.parts[partNumber] = std::move(part);
}

// Joins the parts the body lists, in that order. The object is stored and the upload erased only
// after every listed part has passed, so a refused completion leaves the upload open for another
// try. Parts that were stored but not listed are discarded with it.
void ObjectStoragePeer::completeUpload(const httplib::Request &req, const std::string &name, httplib::Response &res)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto upload = m_uploads.find(req.get_param_value("uploadId"));
    if (upload == m_uploads.end() || upload->second.name != name) {
        answerError(res, 404, "NoSuchUpload", "the upload does not exist");
        return;
    }
    static const std::regex partPattern(R"(<Part><PartNumber>(\d+)</PartNumber><ETag>([^<]*)</ETag></Part>)");
    std::string data;
    std::string etags;
    int previous = 0;
    int count = 0;
    for (auto it = std::sregex_iterator(req.body.begin(), req.body.end(), partPattern); it != std::sregex_iterator();
         ++it) {
        const int number = std::stoi((*it)[1]);
        const auto part = upload->second.parts.find(number);
        // Numbers must rise but may have gaps: 1, 3 passes, while 2, 1 or 1, 1 is refused. As
        // previous starts at 0, part 0 is refused too. The etag must equal the stored one, quotes
        // included.
        if (number <= previous || part == upload->second.parts.end() || part->second.etag != (*it)[2]) {
            answerError(res, 400, "InvalidPart", "part " + std::to_string(number) + " is missing or out of order");
            return;
        }
        previous = number;
        data += part->second.data;
        etags += part->second.etag;
        ++count;
    }
    if (count == 0) {
        answerError(res, 400, "MalformedXML", "no parts listed");
        return;
    }
    // The MD5 covers the parts' quoted etags joined together, not the data. Index 33 is the
    // closing quote, after the opening one and 32 hex digits, so two parts give an etag ending in
    // -2 just inside the quotes.
    const std::string etag = storageEtag(etags).insert(33, "-" + std::to_string(count));
    m_objects[name] = {std::move(data), "application/octet-stream", etag};
    m_uploads.erase(upload);
    res.status = 200;
    res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CompleteMultipartUploadResult><ETag>" +
                        xmlEscaped(etag) + "</ETag></CompleteMultipartUploadResult>",
                    "application/xml");
}

} // namespace tivora::peers
