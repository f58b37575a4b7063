/*
 * Runs a loopback listener and its connections on one io_context thread, which the sending and
 * listening calls reach by posting a job and waiting for its result. An accepted socket gets the
 * next number and a session that reads, lets the derived peer cut frames and queues the answers;
 * bytes a test sends join the same queue. The acceptor and the sessions belong to that thread once
 * it runs, while the connection counts and open flags are shared with the callers under the mutex.
 * stop closes everything and joins the thread before the state is destroyed.
 */
#include "streampeer.h"

#include "socketflags.h"

#include <asio.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <array>
#include <deque>
#include <future>

namespace tivora::peers {

namespace {

// Opens the socket (an acceptor or a plain one) bound to 127.0.0.1:port and kept from child processes; closed
// again, with the reason in ec, when that fails.
template<typename Socket> void bindLoopback(Socket &socket, int port, bool reuseAddress, asio::error_code &ec)
{
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
    socket.open(endpoint.protocol(), ec);
    if (!ec) {
        keepFromChildren(socket.native_handle());
        // The option has to be set between open and bind, since bind is what it affects.
        socket.set_option(asio::socket_base::reuse_address(reuseAddress), ec);
    }
    if (!ec)
        socket.bind(endpoint, ec);
    if (ec) {
        // A separate code, so that closing does not overwrite the error the caller is to see.
        asio::error_code ignored;
        socket.close(ignored);
    }
}

// How many connections the system has completed for a listening socket that it has not yet accepted.
std::size_t waitingToBeAccepted(int listener)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    // A failed query counts as an empty queue, which ends the wait in connectionCountOnceAccepted
    // early instead of holding it until the timeout.
    if (::getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return 0;
    return info.tcpi_unacked; // for a listening socket: its queue of connections ready to be accepted
}

} // namespace

// The io_context is declared first and so destroyed last, after the sockets and sessions that use
// it.
struct StreamPeer::Impl
{
    asio::io_context io;
    // Keeps run() from returning while nothing is pending, as when the peer neither listens nor
    // has a connection; stop releases it.
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    asio::ip::tcp::acceptor acceptor{io};
    // Holds the port while the peer does not listen (see stopListening).
    asio::ip::tcp::socket placeholder{io};
    // Ordered by connection number, so the last entry is the newest open connection; post relies
    // on this.
    std::map<int, std::shared_ptr<Session>> sessions;
    // True while a chain of accepts is running; it keeps resumeListening from starting a second
    // one.
    bool accepting = false;
};

// One accepted connection. Each pending handler holds a shared pointer to it, so it outlives its
// removal from the sessions map until the last handler has run.
struct StreamPeer::Session : std::enable_shared_from_this<Session>
{
    // One step of the write queue: bytes to write after waiting for gap, or, with close set, the
    // end of the connection.
    struct Chunk
    {
        std::string bytes;
        std::chrono::milliseconds gap{0};
        bool close = false;
    };

    // The timer takes its executor from the member socket, which is declared earlier and so
    // already built; s has been moved from by then.
    Session(StreamPeer &owner, int connectionId, asio::ip::tcp::socket s)
        : peer(owner)
        , id(connectionId)
        , socket(std::move(s))
        , timer(socket.get_executor())
    {}

    void startRead()
    {
        socket.async_read_some(asio::buffer(readBuffer),
                               [self = shared_from_this()](const asio::error_code &ec, std::size_t n) {
                                   // The client's orderly end of the stream arrives here as an
                                   // error too, as does the read that close() cancels.
                                   if (ec) {
                                       self->close();
                                       return;
                                   }
                                   // Added to what earlier reads left over: a frame may span
                                   // several reads, and one read may bring several frames.
                                   self->pending.append(self->readBuffer.data(), n);
                                   if (self->takeFrames())
                                       self->startRead();
                               });
    }

    // Cuts every complete frame off the front of what was read; false when the connection ended.
    bool takeFrames()
    {
        // closed is looked at again in each round because a scripted answer, run inside cutFrame,
        // may close this very connection.
        while (!closed) {
            std::vector<std::string> answers;
            const Cut cut = peer.cutFrame(id, pending, answers);
            if (cut == Cut::NeedMore)
                break;
            if (cut == Cut::Malformed) {
                close();
                return false;
            }
            // Queued before the next frame is cut, so answers leave in the order of the requests.
            for (auto &bytes : answers)
                enqueue({std::move(bytes)});
        }
        return !closed;
    }

    void enqueue(Chunk chunk)
    {
        if (closed)
            return;
        out.push_back(std::move(chunk));
        pump();
    }

    void pump()
    {
        // Only one write or gap wait runs at a time, since overlapping async_write calls could mix
        // their bytes. The writing flag covers the wait as well.
        if (writing || out.empty() || closed)
            return;
        writing = true;
        // The gap starts when the chunk reaches the front, after the previous write has finished,
        // not when it was queued.
        if (out.front().gap.count() > 0) {
            timer.expires_after(out.front().gap);
            timer.async_wait([self = shared_from_this()](const asio::error_code &ec) {
                if (ec)
                    self->close();
                else
                    self->writeFront();
            });
        } else {
            writeFront();
        }
    }

    void writeFront()
    {
        if (closed)
            return;
        // A closing chunk gets here only after the chunks before it were written and popped.
        if (out.front().close) {
            close();
            return;
        }
        // The buffer points into the front chunk, so that chunk is popped only in the handler.
        // Appending to a deque meanwhile leaves references to its elements valid.
        asio::async_write(socket, asio::buffer(out.front().bytes),
                          [self = shared_from_this()](const asio::error_code &ec, std::size_t) {
                              self->writing = false;
                              if (self->closed)
                                  return;
                              if (ec) {
                                  self->close();
                                  return;
                              }
                              self->out.pop_front();
                              self->pump();
                          });
    }

    void close()
    {
        // Cancelled reads and waits come back with an error and call close() again; those calls
        // end here.
        if (closed)
            return;
        closed = true;
        asio::error_code ignored;
        timer.cancel();
        socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
        {
            std::lock_guard<std::mutex> lock(peer.m_mutex);
            peer.m_open[id] = false;
        }
        peer.m_changed.notify_all();
        peer.m_impl->sessions.erase(id); // may drop the last owner; nothing follows
    }

    StreamPeer &peer;
    const int id;
    asio::ip::tcp::socket socket;
    asio::steady_timer timer;
    std::array<char, 4096> readBuffer{};
    std::string pending;
    std::deque<Chunk> out;
    bool writing = false;
    bool closed = false;
};

StreamPeer::StreamPeer() = default;

StreamPeer::~StreamPeer()
{
    stop();
}

namespace {

// Keeps one accept pending and starts the next from its handler, until an error such as the
// closing of the acceptor ends the chain. The acceptor is held by reference and has to outlive the
// handlers.
void acceptNext(asio::ip::tcp::acceptor &acceptor, const std::function<void(asio::ip::tcp::socket)> &onAccept)
{
    acceptor.async_accept([&acceptor, onAccept](const asio::error_code &ec, asio::ip::tcp::socket socket) {
        if (ec)
            return; // closed: stopped listening or shutting down
        // Close-on-exec is not passed on from the listening socket, so each accepted one needs its
        // own.
        keepFromChildren(socket.native_handle());
        onAccept(std::move(socket));
        acceptNext(acceptor, onAccept);
    });
}

} // namespace

bool StreamPeer::start(int port)
{
    stop();
    m_impl = std::make_unique<Impl>();
    asio::error_code ec;
    // Reusing the address lets resumeListening take the port back while closed connections linger.
    bindLoopback(m_impl->acceptor, port, true, ec);
    if (!ec)
        m_impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        m_impl.reset();
        return false;
    }
    // With port 0 the system picks one; the real number is read back, and stopListening and
    // resumeListening bind that same port later.
    m_port = m_impl->acceptor.local_endpoint().port();
    resumeListening(); // starts accepting; the acceptor is already open
    // The raw pointer stays valid because stop joins this thread before it resets m_impl.
    m_thread = std::thread([impl = m_impl.get()] { impl->io.run(); });
    return true;
}

void StreamPeer::stop()
{
    // A second call does nothing, which lets both the derived and the base destructor call stop.
    if (!m_impl)
        return;
    if (m_thread.joinable()) {
        asio::post(m_impl->io, [this] {
            asio::error_code ignored;
            m_impl->acceptor.close(ignored);
            // Iterates over a copy, since each close() erases its session from the original map.
            auto sessions = m_impl->sessions;
            for (auto &entry : sessions)
                entry.second->close();
        });
        // With the guard gone, run() returns once the handlers of the closed sockets have
        // finished, and join can end.
        m_impl->work.reset();
        m_thread.join();
    }
    m_impl.reset();
}

bool StreamPeer::waitForConnections(std::size_t count, std::chrono::milliseconds timeout) const
{
    return waitFor(timeout, [&] { return m_accepted >= count; });
}

std::size_t StreamPeer::connectionCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accepted;
}

std::size_t StreamPeer::connectionCountOnceAccepted(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    const auto waiting = [this] {
        auto &acceptor = m_impl->acceptor;
        return acceptor.is_open() && waitingToBeAccepted(acceptor.native_handle()) > 0;
    };
    // The queue is looked at on the peer's thread, which owns the acceptor, and the pause leaves
    // that thread time to accept. Without a running peer the job yields false and the loop ends at
    // once.
    while (onPeerThread(waiting) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A connection taken off the queue just before is counted by a handler already queued on the peer's thread:
    // it has run once a job queued after it has.
    onPeerThread([] { return true; });
    return connectionCount();
}

std::size_t StreamPeer::openConnectionCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t open = 0;
    for (const auto &entry : m_open)
        open += entry.second ? 1 : 0;
    return open;
}

bool StreamPeer::waitForDisconnect(int connection, std::chrono::milliseconds timeout) const
{
    return waitFor(timeout, [&] {
        // A number not accepted yet is no disconnect, so the wait goes on; a refused connection is
        // recorded as closed from the start.
        auto it = m_open.find(connection);
        return it != m_open.end() && !it->second;
    });
}

bool StreamPeer::post(int connection, std::function<void(Session &)> job)
{
    return onPeerThread([this, connection, job] {
        auto &sessions = m_impl->sessions;
        auto it = connection == 0 ? (sessions.empty() ? sessions.end() : std::prev(sessions.end()))
                                  : sessions.find(connection);
        if (it == sessions.end())
            return false;
        // The job may close the session and erase its map entry; this copy keeps it alive until
        // the job returns.
        auto keep = it->second;
        job(*keep);
        return true;
    });
}

bool StreamPeer::onPeerThread(const std::function<bool()> &job)
{
    if (!m_impl)
        return false;
    // On the peer's thread (a scripted answer) or before it runs (during start), at once.
    if (!m_thread.joinable() || std::this_thread::get_id() == m_thread.get_id())
        return job();
    // A packaged_task can only be moved; sharing it makes the posted handler copyable.
    auto task = std::make_shared<std::packaged_task<bool()>>(job);
    auto result = task->get_future();
    asio::post(m_impl->io, [task] { (*task)(); });
    // Blocks until the job has run, so a job may refer to the caller's locals. Called on the
    // peer's thread this would wait for itself, hence the shortcut above.
    return result.get();
}

bool StreamPeer::sendRaw(const std::string &bytes, int connection)
{
    return post(connection, [bytes](Session &s) { s.enqueue({bytes}); });
}

bool StreamPeer::sendSplit(const std::string &bytes, const std::vector<std::size_t> &pieces,
                           std::chrono::milliseconds gap, int connection)
{
    std::vector<std::string> parts;
    std::size_t offset = 0;
    // With 10 bytes and pieces {3, 4} the writes are 3, 4 and 3 bytes; with {8, 8} they are 8 and
    // 2. Pieces beyond the end are ignored.
    for (std::size_t size : pieces) {
        if (offset >= bytes.size())
            break;
        parts.push_back(bytes.substr(offset, size));
        offset += parts.back().size();
    }
    if (offset < bytes.size())
        parts.push_back(bytes.substr(offset));
    // All parts are queued in one job, so nothing else sent on the connection gets between them.
    return post(connection, [parts, gap](Session &s) {
        for (std::size_t i = 0; i < parts.size(); ++i)
            s.enqueue({parts[i], i == 0 ? std::chrono::milliseconds(0) : gap});
    });
}

bool StreamPeer::sendCoalesced(const std::vector<std::string> &frames, int connection)
{
    std::string joined;
    for (const auto &frame : frames)
        joined += frame;
    return sendRaw(joined, connection);
}

bool StreamPeer::closeConnection(int connection)
{
    return post(connection, [](Session &s) { s.enqueue({{}, std::chrono::milliseconds(0), true}); });
}

void StreamPeer::closeAll()
{
    std::vector<int> ids;
    {
        // The lock is released before closing: closeConnection waits for the peer's thread, which
        // takes the same mutex in close(), so holding it would deadlock.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto &entry : m_open) {
            if (entry.second)
                ids.push_back(entry.first);
        }
    }
    for (int id : ids)
        closeConnection(id);
}

void StreamPeer::setRefuseConnections(bool refuse)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refuse = refuse;
}

void StreamPeer::stopListening()
{
    if (!m_impl)
        return;
    auto closeAcceptor = [this] {
        asio::error_code ignored;
        m_impl->acceptor.close(ignored);
        m_impl->accepting = false;
        // The port stays the peer's while it is closed: a bound socket that does not listen refuses connections
        // as a closed port does, and meanwhile no other process's peer and no connection's own end is given the
        // port, which a test expecting refusals would then reach. Without lingering connections of its own the
        // socket binds exclusively; with them only alongside sockets that reuse the address.
        for (const bool reuse : {false, true}) {
            asio::error_code ec;
            // A failed bind leaves the socket closed, so the second round can open it anew.
            bindLoopback(m_impl->placeholder, m_port, reuse, ec);
            if (!ec)
                break;
        }
        return true;
    };
    onPeerThread(closeAcceptor);
}

bool StreamPeer::resumeListening()
{
    if (!m_impl)
        return false;
    auto open = [this] {
        auto &acceptor = m_impl->acceptor;
        if (m_impl->accepting)
            return true;
        asio::error_code ignored;
        // The placeholder has to give up the port before the acceptor can bind it.
        m_impl->placeholder.close(ignored);
        if (!acceptor.is_open()) {
            asio::error_code ec;
            bindLoopback(acceptor, m_port, true, ec);
            if (!ec)
                acceptor.listen(asio::socket_base::max_listen_connections, ec);
            if (ec) {
                acceptor.close(ec);
                return false;
            }
        }
        acceptNext(acceptor, [this](asio::ip::tcp::socket socket) {
            int id = 0;
            bool refuse = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Counting first makes the first number 1 and leaves 0 free to mean the newest
                // connection.
                id = static_cast<int>(++m_accepted);
                refuse = m_refuse;
                m_open[id] = !refuse;
            }
            m_changed.notify_all();
            if (refuse) {
                asio::error_code ignored;
                socket.close(ignored);
                return;
            }
            auto session = std::make_shared<Session>(*this, id, std::move(socket));
            m_impl->sessions[id] = session;
            session->startRead();
        });
        m_impl->accepting = true;
        return true;
    };
    return onPeerThread(open);
}

} // namespace tivora::peers
