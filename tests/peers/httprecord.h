#pragma once

// What the HTTP peers keep of every request they receive, and the pieces both of them share.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tivora::peers {

struct HttpRequestRecord
{
    std::string method;
    std::string path;         // decoded path, without the query
    std::string query;        // raw query string as sent, without the '?'
    httplib::Params params;   // query parsed into name/value pairs
    httplib::Headers headers; // names compare case-insensitively
    std::string body;         // raw body bytes

    std::string header(const std::string &name) const;
    bool hasHeader(const std::string &name) const { return headers.count(name) != 0; }
    std::string param(const std::string &name) const;
};

// Thread-safe list of received requests that a test can wait on.
class RequestLog
{
public:
    void add(HttpRequestRecord record);
    std::vector<HttpRequestRecord> all() const;
    std::size_t size() const;
    void clear();
    // Waits until at least `count` requests were recorded; false on time-out.
    bool waitFor(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<HttpRequestRecord> m_records;
};

// A wait that ends early when the owning peer stops, so a late answer never holds up shutdown.
class StopSignal
{
public:
    // Returns false when stopped before the delay ran out.
    bool sleepFor(std::chrono::milliseconds delay);
    void stop();
    void reset();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopped = false;
};

// Serves an httplib server on 127.0.0.1, on a port the system picks, from a thread of its own.
class HttpServerRunner
{
public:
    ~HttpServerRunner() { stop(); }

    // Returns once the server accepts connections, so an early stop() always ends it;
    // false when no port could be bound. A preferred port is taken when it is free, any free port otherwise.
    bool start(std::unique_ptr<httplib::Server> server, int preferredPort = 0);
    void stop();
    int port() const { return m_port; }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
};

HttpRequestRecord recordOf(const httplib::Request &req);

// Closes the server side of the connection `req` arrived on without writing anything,
// so the client sees the connection end with no answer at all.
void dropConnection(const httplib::Request &req);

// Answers with an endless body: `status` in chunks, with no length, `head` and then `filler` again and again until
// the client goes away or `stop` is stopped.
void serveEndlessBody(httplib::Response &res, int status, const std::string &contentType, std::string head,
                      std::string filler, StopSignal &stop);

// Answers with a body of `length` bytes that it declares: `filler` again and again, written as the client reads it
// (never held whole), until that many went out, the client goes away or `stop` is stopped.
void serveLongBody(httplib::Response &res, int status, const std::string &contentType, std::int64_t length,
                   std::string filler, StopSignal &stop);

} // namespace tivora::peers
