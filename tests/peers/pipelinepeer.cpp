#include "pipelinepeer.h"

#include <asio.hpp>

#include <array>
#include <deque>
#include <future>

namespace tivora::peers {

namespace {

constexpr std::size_t kHeaderSize = 7;

std::uint16_t readU16(const std::string &bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[offset]) << 8) |
                                      static_cast<unsigned char>(bytes[offset + 1]));
}

} // namespace

std::string encodePipelineFrame(std::uint16_t command, const std::string &body)
{
    const auto length = static_cast<std::uint16_t>(body.size() + kHeaderSize);
    std::string frame(kHeaderSize, '\0');
    frame[0] = static_cast<char>(length >> 8);
    frame[1] = static_cast<char>(length & 0xFF);
    frame[3] = static_cast<char>(command >> 8);
    frame[4] = static_cast<char>(command & 0xFF);
    return frame + body;
}

struct PipelinePeer::Impl
{
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    asio::ip::tcp::acceptor acceptor{io};
    std::map<int, std::shared_ptr<Session>> sessions;
    bool accepting = false;
};

struct PipelinePeer::Session : std::enable_shared_from_this<Session>
{
    struct Chunk
    {
        std::string bytes;
        std::chrono::milliseconds gap{0};
        bool close = false;
    };

    Session(PipelinePeer &owner, int connectionId, asio::ip::tcp::socket s)
        : peer(owner)
        , id(connectionId)
        , socket(std::move(s))
        , timer(socket.get_executor())
    {}

    void startRead()
    {
        socket.async_read_some(asio::buffer(readBuffer),
                               [self = shared_from_this()](const asio::error_code &ec, std::size_t n) {
                                   if (ec) {
                                       self->close();
                                       return;
                                   }
                                   self->pending.append(self->readBuffer.data(), n);
                                   if (self->takeFrames())
                                       self->startRead();
                               });
    }

    // Cuts every complete frame off the front of what was read; false when the connection ended.
    bool takeFrames()
    {
        while (pending.size() >= kHeaderSize) {
            const std::size_t length = readU16(pending, 0);
            if (length < kHeaderSize) {
                {
                    std::lock_guard<std::mutex> lock(peer.m_mutex);
                    ++peer.m_protocolErrors;
                }
                peer.m_changed.notify_all();
                close();
                return false;
            }
            if (pending.size() < length)
                break;
            PipelineFrame frame{readU16(pending, 3), pending.substr(kHeaderSize, length - kHeaderSize), id};
            pending.erase(0, length);
            AutoAnswer answer;
            {
                std::lock_guard<std::mutex> lock(peer.m_mutex);
                auto it = peer.m_autoAnswers.find(frame.command);
                if (it != peer.m_autoAnswers.end())
                    answer = it->second;
            }
            peer.record(frame);
            if (answer) {
                for (auto &bytes : answer(frame))
                    enqueue({std::move(bytes)});
            }
            if (closed)
                return false;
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
        if (writing || out.empty() || closed)
            return;
        writing = true;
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
        if (out.front().close) {
            close();
            return;
        }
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

    PipelinePeer &peer;
    const int id;
    asio::ip::tcp::socket socket;
    asio::steady_timer timer;
    std::array<char, 4096> readBuffer{};
    std::string pending;
    std::deque<Chunk> out;
    bool writing = false;
    bool closed = false;
};

PipelinePeer::PipelinePeer() = default;

PipelinePeer::~PipelinePeer()
{
    stop();
}

namespace {

void acceptNext(PipelinePeer *peer, asio::ip::tcp::acceptor &acceptor,
                const std::function<void(asio::ip::tcp::socket)> &onAccept)
{
    acceptor.async_accept([peer, &acceptor, onAccept](const asio::error_code &ec, asio::ip::tcp::socket socket) {
        if (ec)
            return; // closed: stopped listening or shutting down
        onAccept(std::move(socket));
        acceptNext(peer, acceptor, onAccept);
    });
}

} // namespace

bool PipelinePeer::start()
{
    stop();
    m_impl = std::make_unique<Impl>();
    asio::error_code ec;
    asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    m_impl->acceptor.open(endpoint.protocol(), ec);
    if (!ec) // lets resumeListening take the port back while closed connections linger
        m_impl->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        m_impl->acceptor.bind(endpoint, ec);
    if (!ec)
        m_impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        m_impl.reset();
        return false;
    }
    m_port = m_impl->acceptor.local_endpoint().port();
    resumeListening(); // starts accepting; the acceptor is already open
    m_thread = std::thread([impl = m_impl.get()] { impl->io.run(); });
    return true;
}

void PipelinePeer::stop()
{
    if (!m_impl)
        return;
    if (m_thread.joinable()) {
        asio::post(m_impl->io, [this] {
            asio::error_code ignored;
            m_impl->acceptor.close(ignored);
            auto sessions = m_impl->sessions;
            for (auto &entry : sessions)
                entry.second->close();
        });
        m_impl->work.reset();
        m_thread.join();
    }
    m_impl.reset();
}

bool PipelinePeer::waitForConnections(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_accepted >= count; });
}

std::size_t PipelinePeer::connectionCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accepted;
}

std::size_t PipelinePeer::openConnectionCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t open = 0;
    for (const auto &entry : m_open)
        open += entry.second ? 1 : 0;
    return open;
}

bool PipelinePeer::waitForDisconnect(int connection, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] {
        auto it = m_open.find(connection);
        return it != m_open.end() && !it->second;
    });
}

std::vector<PipelineFrame> PipelinePeer::frames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

std::optional<PipelineFrame> PipelinePeer::waitForFrame(std::uint16_t command, std::chrono::milliseconds timeout,
                                                        std::size_t nth) const
{
    std::optional<PipelineFrame> found;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(lock, timeout, [&] {
        std::size_t seen = 0;
        for (const auto &frame : m_frames) {
            if (frame.command == command && seen++ == nth) {
                found = frame;
                return true;
            }
        }
        return false;
    });
    return found;
}

void PipelinePeer::clearFrames()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frames.clear();
}

std::size_t PipelinePeer::protocolErrors() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_protocolErrors;
}

void PipelinePeer::record(PipelineFrame frame)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.push_back(std::move(frame));
    }
    m_changed.notify_all();
}

bool PipelinePeer::post(int connection, std::function<void(Session &)> job)
{
    if (!m_impl)
        return false;
    auto run = [this, connection, job] {
        auto &sessions = m_impl->sessions;
        auto it = connection == 0 ? (sessions.empty() ? sessions.end() : std::prev(sessions.end()))
                                  : sessions.find(connection);
        if (it == sessions.end())
            return false;
        auto keep = it->second;
        job(*keep);
        return true;
    };
    if (std::this_thread::get_id() == m_thread.get_id())
        return run(); // called from a scripted answer
    auto task = std::make_shared<std::packaged_task<bool()>>(run);
    auto result = task->get_future();
    asio::post(m_impl->io, [task] { (*task)(); });
    return result.get();
}

bool PipelinePeer::sendFrame(std::uint16_t command, const std::string &body, int connection)
{
    return sendRaw(encodePipelineFrame(command, body), connection);
}

bool PipelinePeer::sendRaw(const std::string &bytes, int connection)
{
    return post(connection, [bytes](Session &s) { s.enqueue({bytes}); });
}

bool PipelinePeer::sendSplit(const std::string &frame, const std::vector<std::size_t> &pieces,
                             std::chrono::milliseconds gap, int connection)
{
    std::vector<std::string> parts;
    std::size_t offset = 0;
    for (std::size_t size : pieces) {
        if (offset >= frame.size())
            break;
        parts.push_back(frame.substr(offset, size));
        offset += parts.back().size();
    }
    if (offset < frame.size())
        parts.push_back(frame.substr(offset));
    return post(connection, [parts, gap](Session &s) {
        for (std::size_t i = 0; i < parts.size(); ++i)
            s.enqueue({parts[i], i == 0 ? std::chrono::milliseconds(0) : gap});
    });
}

bool PipelinePeer::sendCoalesced(const std::vector<std::string> &frames, int connection)
{
    std::string joined;
    for (const auto &frame : frames)
        joined += frame;
    return sendRaw(joined, connection);
}

bool PipelinePeer::closeConnection(int connection)
{
    return post(connection, [](Session &s) { s.enqueue({{}, std::chrono::milliseconds(0), true}); });
}

void PipelinePeer::closeAll()
{
    std::vector<int> ids;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto &entry : m_open) {
            if (entry.second)
                ids.push_back(entry.first);
        }
    }
    for (int id : ids)
        closeConnection(id);
}

void PipelinePeer::setRefuseConnections(bool refuse)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refuse = refuse;
}

void PipelinePeer::stopListening()
{
    if (!m_impl)
        return;
    auto closeAcceptor = [this] {
        asio::error_code ignored;
        m_impl->acceptor.close(ignored);
        m_impl->accepting = false;
        return true;
    };
    auto task = std::make_shared<std::packaged_task<bool()>>(closeAcceptor);
    auto done = task->get_future();
    asio::post(m_impl->io, [task] { (*task)(); });
    done.get();
}

bool PipelinePeer::resumeListening()
{
    if (!m_impl)
        return false;
    auto open = [this] {
        auto &acceptor = m_impl->acceptor;
        if (m_impl->accepting)
            return true;
        if (!acceptor.is_open()) {
            asio::error_code ec;
            asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(m_port));
            acceptor.open(endpoint.protocol(), ec);
            if (!ec)
                acceptor.set_option(asio::socket_base::reuse_address(true), ec);
            if (!ec)
                acceptor.bind(endpoint, ec);
            if (!ec)
                acceptor.listen(asio::socket_base::max_listen_connections, ec);
            if (ec) {
                acceptor.close(ec);
                return false;
            }
        }
        acceptNext(this, acceptor, [this](asio::ip::tcp::socket socket) {
            int id = 0;
            bool refuse = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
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
    if (!m_thread.joinable())
        return open(); // during start(), before the thread runs
    auto task = std::make_shared<std::packaged_task<bool()>>(open);
    auto done = task->get_future();
    asio::post(m_impl->io, [task] { (*task)(); });
    return done.get();
}

void PipelinePeer::onFrame(std::uint16_t command, AutoAnswer answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_autoAnswers[command] = std::move(answer);
}

void PipelinePeer::clearAutoAnswers()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_autoAnswers.clear();
}

} // namespace tivora::peers
