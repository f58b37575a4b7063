#include "httprecord.h"

#include "socketflags.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace tivora::peers {

namespace {

int portOf(const sockaddr_storage &address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    return -1;
}

void shutdownSocketsWhere(const std::function<bool(int localPort, int remotePort)> &matches, int how)
{
    // The server library does not hand out its sockets, so find them among this process's descriptors by their
    // ports: only connected sockets count (a listening one has no peer).
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        int fd = -1;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (const std::exception &) {
            continue;
        }
        sockaddr_storage local{}, remote{};
        socklen_t localLength = sizeof local, remoteLength = sizeof remote;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLength) != 0 ||
            ::getpeername(fd, reinterpret_cast<sockaddr *>(&remote), &remoteLength) != 0)
            continue;
        if (matches(portOf(local), portOf(remote)))
            ::shutdown(fd, how);
    }
}

} // namespace

bool HttpServerRunner::start(std::unique_ptr<httplib::Server> server, int preferredPort)
{
    stop();
    // Not shared: the library's default lets a second server listen on a port another one holds. Reused: a port
    // this runner gave up is taken back by the next start while its closed connections linger.
    server->set_socket_options([](int socket) {
        keepFromChildren(socket);
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    const int port = preferredPort > 0 && server->bind_to_port("127.0.0.1", preferredPort)
                         ? preferredPort
                         : server->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return false;
    m_server = std::move(server);
    m_port = port;
    m_thread = std::thread([server = m_server.get()] { server->listen_after_bind(); });
    // A stop() that comes before the server loop runs would be missed and the join would hang.
    while (!m_server->is_running())
        std::this_thread::yield();
    return true;
}

void HttpServerRunner::stop()
{
    if (!m_server)
        return;
    m_server->stop();
    // The server's workers wait up to the keep-alive time (seconds) on an idle connection before they see the stop,
    // and the join waits for them. Ending the reading side of the connections still open wakes them at once: an idle
    // one ends, while a request being answered is still written out in full.
    shutdownSocketsWhere([port = m_port](int localPort, int) { return localPort == port; }, SHUT_RD);
    if (m_thread.joinable())
        m_thread.join();
    m_server.reset();
    m_port = 0;
}

std::string HttpRequestRecord::header(const std::string &name) const
{
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

std::string HttpRequestRecord::param(const std::string &name) const
{
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

void RequestLog::add(HttpRequestRecord record)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records.push_back(std::move(record));
    }
    m_changed.notify_all();
}

std::vector<HttpRequestRecord> RequestLog::all() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
}

std::size_t RequestLog::size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records.size();
}

void RequestLog::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.clear();
}

bool RequestLog::waitFor(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_records.size() >= count; });
}

bool StopSignal::sleepFor(std::chrono::milliseconds delay)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return !m_changed.wait_for(lock, delay, [&] { return m_stopped; });
}

void StopSignal::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
    }
    m_changed.notify_all();
}

void StopSignal::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = false;
}

HttpRequestRecord recordOf(const httplib::Request &req)
{
    HttpRequestRecord record;
    record.method = req.method;
    record.path = req.path;
    auto mark = req.target.find('?');
    if (mark != std::string::npos)
        record.query = req.target.substr(mark + 1);
    record.params = req.params;
    record.headers = req.headers;
    record.body = req.body;
    return record;
}

void dropConnection(const httplib::Request &req)
{
    // The library closes the descriptor itself afterwards; shutting it down here only makes sure nothing more
    // reaches the client.
    shutdownSocketsWhere(
        [&req](int localPort, int remotePort) { return localPort == req.local_port && remotePort == req.remote_port; },
        SHUT_RDWR);
}

namespace {

// The filler repeated to some 64 KiB, so the client meets the bytes as fast as it reads them.
std::string chunkOf(const std::string &filler)
{
    std::string chunk;
    while (chunk.size() < 65536 && !filler.empty())
        chunk += filler;
    return chunk;
}

} // namespace

void serveEndlessBody(httplib::Response &res, int status, const std::string &contentType, std::string head,
                      std::string filler, StopSignal &stop)
{
    const std::string chunk = chunkOf(filler);
    res.status = status;
    res.set_chunked_content_provider(
        contentType, [head = std::move(head), chunk, &stop](std::size_t offset, httplib::DataSink &sink) {
            const std::string &next = offset == 0 && !head.empty() ? head : chunk;
            return !next.empty() && stop.sleepFor(std::chrono::milliseconds(0)) && sink.is_writable() &&
                   sink.write(next.data(), next.size());
        });
}

void serveLongBody(httplib::Response &res, int status, const std::string &contentType, std::int64_t length,
                   std::string filler, StopSignal &stop)
{
    const std::string chunk = chunkOf(filler);
    res.status = status;
    res.set_content_provider(static_cast<std::size_t>(length), contentType,
                             [chunk, &stop](std::size_t offset, std::size_t left, httplib::DataSink &sink) {
                                 if (chunk.empty())
                                     return false;
                                 const std::size_t from = offset % chunk.size();
                                 const std::size_t size = std::min(left, chunk.size() - from);
                                 return stop.sleepFor(std::chrono::milliseconds(0)) && sink.is_writable() &&
                                        sink.write(chunk.data() + from, size);
                             });
}

} // namespace tivora::peers
