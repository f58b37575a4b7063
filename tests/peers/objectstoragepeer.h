#pragma once

// Loopback stand-in for object storage: PUT, GET and HEAD on /<bucket>/<key> (the key may hold slashes), the
// multipart steps (POST ?uploads, PUT ?partNumber=&uploadId=, POST ?uploadId=), objects kept in memory, every
// request recorded with its headers, faults per object or per part, a request id on every answer, and, once
// credentials are set, a check of each request's signature.

#include "httprecord.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tivora::peers {

struct StorageFault
{
    enum class Kind
    {
        Status,  // answer with `status` and an error document
        Drop,    // close the connection without an answer
        Slow,    // serve normally, but only after `delay`
        Endless, // GET: 200 in chunks without a length, the object's bytes again and again until the client goes away
        Long,    // GET: 200 declaring `length` bytes, the object's bytes again and again, streamed (nothing that long
                 // is ever held), until that many went out or the client goes away
    };
    Kind kind = Kind::Status;
    int status = 500;
    std::chrono::milliseconds delay{0};
    int remaining = -1; // how many requests it still hits; -1: until cleared
    std::int64_t length = 0;

    static StorageFault error(int status = 500) { return {Kind::Status, status, {}}; }
    static StorageFault drop() { return {Kind::Drop, 0, {}}; }
    static StorageFault slow(std::chrono::milliseconds delay) { return {Kind::Slow, 0, delay}; }
    static StorageFault endless() { return {Kind::Endless, 0, {}}; }
    static StorageFault longer(std::int64_t length) { return {Kind::Long, 0, {}, -1, length}; }
    // The same fault for the next `count` requests only.
    StorageFault times(int count) const
    {
        StorageFault limited = *this;
        limited.remaining = count;
        return limited;
    }
};

class ObjectStoragePeer
{
public:
    ObjectStoragePeer();
    ~ObjectStoragePeer();
    ObjectStoragePeer(const ObjectStoragePeer &) = delete;
    ObjectStoragePeer &operator=(const ObjectStoragePeer &) = delete;

    // 127.0.0.1 on a free port (the preferred one when it is free), served by a thread of its own.
    bool start(int preferredPort = 0);
    void stop();
    int port() const { return m_runner.port(); }
    std::string baseUrl() const; // "http://127.0.0.1:<port>"

    // From now on every request must be signed with this key pair (see signatureFor); others get 403.
    void setCredentials(std::string keyId, std::string secret);

    void putObject(const std::string &bucket, const std::string &key, std::string data,
                   std::string contentType = "application/octet-stream");
    std::optional<std::string> object(const std::string &bucket, const std::string &key) const;
    std::size_t objectCount() const;
    // Multipart uploads started and neither completed nor forgotten.
    std::size_t openUploadCount() const;

    void setFault(const std::string &bucket, const std::string &key, StorageFault fault);
    void clearFault(const std::string &bucket, const std::string &key);
    // Hits the upload of one part of a multipart upload to this key.
    void setPartFault(const std::string &bucket, const std::string &key, int partNumber, StorageFault fault);
    void clearPartFault(const std::string &bucket, const std::string &key, int partNumber);

    std::vector<HttpRequestRecord> requests() const { return m_log.all(); }
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
    {
        return m_log.waitFor(count, timeout);
    }
    void clearRequests() { m_log.clear(); }

private:
    struct Object
    {
        std::string data;
        std::string contentType;
        std::string etag;
    };
    struct Upload
    {
        std::string name; // "<bucket>/<key>"
        std::map<int, Object> parts;
    };

    void handle(const httplib::Request &req, httplib::Response &res);
    // Applies a fault; false when the request has been answered (or dropped) by it.
    bool applyFault(const std::string &faultKey, const httplib::Request &req, httplib::Response &res);
    bool signatureAccepted(const httplib::Request &req, const std::string &bucket, const std::string &key,
                           httplib::Response &res);
    void startUpload(const std::string &bucket, const std::string &key, httplib::Response &res);
    void storePart(const httplib::Request &req, const std::string &name, httplib::Response &res);
    void completeUpload(const httplib::Request &req, const std::string &name, httplib::Response &res);
    void answerError(httplib::Response &res, int status, const std::string &code, const std::string &message);

    HttpServerRunner m_runner;
    RequestLog m_log;
    StopSignal m_stopSignal;
    mutable std::mutex m_mutex;
    std::map<std::string, Object> m_objects; // "<bucket>/<key>"
    std::map<std::string, StorageFault> m_faults;
    std::map<std::string, Upload> m_uploads; // upload id
    std::string m_keyId;
    std::string m_secret;
    int m_nextUpload = 1;
    int m_nextRequest = 1;
};

// The quoted hex MD5 of the content, as object stores give it for a simple upload.
std::string storageEtag(const std::string &data);

// The signature the peer expects: base64 of HMAC-SHA256(secret, method "\n" content type "\n" date "\n"
// "/<bucket>/<key>" and the sorted sub-resources "?name=value&name"), sent as
// "Authorization: TIVORA-HMAC-SHA256 <key id>:<signature>".
std::string storageSignature(const std::string &secret, const std::string &method, const std::string &contentType,
                             const std::string &date, const std::string &resource);

} // namespace tivora::peers
