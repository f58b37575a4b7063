#pragma once

// Loopback stand-in for object storage: PUT, GET and HEAD on /<bucket>/<key> (the key may
// hold slashes), objects kept in memory, every request recorded with its headers, and a
// fault that can be set per object.

#include "httprecord.h"

#include <chrono>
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
        Status, // answer with `status` and an error document
        Drop,   // close the connection without an answer
        Slow,   // serve normally, but only after `delay`
    };
    Kind kind = Kind::Status;
    int status = 500;
    std::chrono::milliseconds delay{0};

    static StorageFault error(int status = 500) { return {Kind::Status, status, {}}; }
    static StorageFault drop() { return {Kind::Drop, 0, {}}; }
    static StorageFault slow(std::chrono::milliseconds delay) { return {Kind::Slow, 0, delay}; }
};

class ObjectStoragePeer
{
public:
    ObjectStoragePeer();
    ~ObjectStoragePeer();
    ObjectStoragePeer(const ObjectStoragePeer &) = delete;
    ObjectStoragePeer &operator=(const ObjectStoragePeer &) = delete;

    bool start(); // 127.0.0.1 on a free port, served by a thread of its own
    void stop();
    int port() const { return m_runner.port(); }
    std::string baseUrl() const; // "http://127.0.0.1:<port>"

    void putObject(const std::string &bucket, const std::string &key, std::string data,
                   std::string contentType = "application/octet-stream");
    std::optional<std::string> object(const std::string &bucket, const std::string &key) const;
    std::size_t objectCount() const;

    void setFault(const std::string &bucket, const std::string &key, StorageFault fault);
    void clearFault(const std::string &bucket, const std::string &key);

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

    void handle(const httplib::Request &req, httplib::Response &res);

    HttpServerRunner m_runner;
    RequestLog m_log;
    StopSignal m_stopSignal;
    mutable std::mutex m_mutex;
    std::map<std::string, Object> m_objects; // "<bucket>/<key>"
    std::map<std::string, StorageFault> m_faults;
};

// The quoted hex MD5 of the content, as object stores give it for a simple upload.
std::string storageEtag(const std::string &data);

} // namespace tivora::peers
