/*
 * Runs one TCP connection on an asio loop: connect resolves and connects, a chain of reads hands
 * whole frames to m_readDataCallback, and a queue writes one frame at a time. init must make the
 * loop and its objects before run is called; other threads reach them by posting to the loop.
 * m_connection numbers the connections, so that work meant for an earlier one can be dropped.
 * Messages waiting for an answer lie in the resend store under m_resendMutex, each with a timer.
 * Where both locks are held, m_resendMutex is taken before m_loopMutex.
 */
#include "bimsdk/network/tcpclient.h"

#include "bimsdk/enginecallbacktable.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/enginetimings.h"
#include "bimsdk/jsontext.h"
#include "bimsdk/network/packet.h"
#include "bimsdk/network/pipelineclient.h"
#include "bimsdk/network/pipelineframe.h"
#include "bimsdk/service/filemessageinfo.h"

#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <exception>

namespace Brevanto {
namespace IM {

namespace {

bool isNumericAddress(const std::string &host)
{
    std::error_code error;
    asio::ip::make_address(host, error);
    return !error;
}

// The wait that ends in a kept id's time-out number tryCount + 1 of the schedule (the first counts from the keep).
std::chrono::milliseconds waitBeforeTimeOut(const std::vector<std::chrono::milliseconds> &schedule, int tryCount)
{
    // The schedule holds times counted from the keep, so a wait is the difference of two
    // neighbours: with 5, 15 and 30 seconds, tryCount 0 gives 5, 1 gives 10 and 2 gives 15.
    // tryCount must be below the schedule's size, and the schedule must not be empty.
    const size_t next = static_cast<size_t>(tryCount);
    return next == 0 ? schedule.front() : schedule[next] - schedule[next - 1];
}

} // namespace

TcpClient::TcpClient() = default;

TcpClient::~TcpClient()
{
    shutdown();
}

void TcpClient::shutdown()
{
    std::shared_ptr<asio::io_context> loop;
    {
        // Objects made on a loop must go before the loop itself.
        std::lock_guard<std::mutex> resendLock(m_resendMutex);
        m_resendFrames.clear();
        m_resendTimers.clear();
        releaseLoopObjects();
        std::lock_guard<std::mutex> loopLock(m_loopMutex);
        // Only the member gives up the loop here; the local pointer lets go of it after both locks
        // are released. From now on currentLoop returns null, so send and the resend store refuse
        // new work.
        loop = std::move(m_ioContext);
    }
    m_connectState = kIdle;
    // Destroying the loop destroys its pending handlers, which hold this client.
    loop.reset();
}

std::shared_ptr<asio::io_context> TcpClient::currentLoop() const
{
    std::lock_guard<std::mutex> lock(m_loopMutex);
    return m_ioContext;
}

asio::io_context *TcpClient::getIoContext() const
{
    std::lock_guard<std::mutex> lock(m_loopMutex);
    return m_ioContext.get();
}

// Sockets and timers still use their loop while they are destroyed, so this has to run as long as
// that loop exists.
void TcpClient::releaseLoopObjects()
{
    m_socket.reset();
    m_heartbeatTimer.reset();
    m_reconnectTimer.reset();
    m_logoutTimer.reset();
    m_loginAnswerTimer.reset();
    m_writeQueue.clear();
    m_writing = false;
}

void TcpClient::init()
{
    // The hint 1 tells asio that a single thread will run the loop; the write queue, the reader
    // and the connection's timers rely on that and have no lock.
    auto loop = std::make_shared<asio::io_context>(1);
    {
        // Whatever the previous network thread left on its loop goes with that loop.
        std::lock_guard<std::mutex> resendLock(m_resendMutex);
        m_resendFrames.clear();
        m_resendTimers.clear();
        releaseLoopObjects();
        std::lock_guard<std::mutex> loopLock(m_loopMutex);
        m_ioContext = loop;
    }
    m_socket = std::make_shared<asio::ip::tcp::socket>(*loop);
    m_heartbeatTimer = std::make_shared<asio::steady_timer>(*loop);
    m_reconnectTimer = std::make_shared<asio::steady_timer>(*loop);
    m_loginAnswerTimer = std::make_shared<asio::steady_timer>(*loop);
}

void TcpClient::run()
{
    // The local pointer keeps the loop alive until run returns, even when logoutProcess or
    // shutdown takes it out of the client meanwhile.
    std::shared_ptr<asio::io_context> loop = currentLoop();
    if (!loop)
        return;
    loop->run();
}

void TcpClient::endLoop()
{
    if (std::shared_ptr<asio::io_context> loop = currentLoop())
        loop->stop();
}

// Blocks the calling thread for the lookup. It throws without a loop and when the lookup fails;
// connect passes the exception on to its caller, while do_reconnect catches it.
asio::ip::tcp::resolver::results_type TcpClient::resolve(const std::string &host, int port)
{
    std::shared_ptr<asio::io_context> loop = currentLoop();
    if (!loop)
        throw std::runtime_error("resolve");
    asio::ip::tcp::resolver resolver(*loop);
    // A numeric address is taken as it is; the address-configured rule would hide 127.0.0.1 on a machine
    // whose only address is loopback.
    const auto flags = isNumericAddress(host)
                           ? asio::ip::resolver_base::numeric_host | asio::ip::resolver_base::numeric_service
                           : asio::ip::resolver_base::address_configured | asio::ip::resolver_base::numeric_service;
    std::error_code error;
    auto results = resolver.resolve(host, std::to_string(port), flags, error);
    if (error)
        throw std::runtime_error("resolve");
    return results;
}

void TcpClient::connect(const std::string &host, int port, ConnectStatusFunction connectStatus)
{
    m_endpoints = resolve(host, port);
    std::optional<Endpoint> first;
    if (!m_endpoints.empty())
        first = *m_endpoints.begin();
    startConnect(first, connectStatus);
}

void TcpClient::startConnect(std::optional<Endpoint> entry, ConnectStatusFunction connectStatus)
{
    // Cleared first, because connectCallback and handelRead do nothing while m_stopped is set.
    // Without an address or a socket, stop sets it again and runs the stop callback.
    m_stopped = false;
    if (!entry || !m_socket) {
        BIMLOG_ERROR("TcpClient::startConnect stop");
        stop();
        return;
    }
    const asio::ip::tcp::endpoint endpoint = entry->endpoint();
    BIMLOG_INFO("TcpClient::startConnect: ip = %s, port = %d", endpoint.address().to_string().c_str(),
                static_cast<int>(endpoint.port()));
    m_connectState = kConnecting;
    auto self = shared_from_this();
    Endpoint kept = *entry;
    m_socket->async_connect(endpoint, [self, kept, connectStatus](const std::error_code &error) {
        self->connectCallback(error, kept, connectStatus);
    });
}

void TcpClient::connectCallback(const std::error_code &error, const Endpoint &entry,
                                ConnectStatusFunction connectStatus)
{
    // stop closes the socket, which ends a pending connect with an error; that error must not
    // begin a retry.
    if (m_stopped)
        return;
    if (!m_socket || !m_socket->is_open()) {
        BIMLOG_ERROR("socket is not open time out !");
        retryConnect(entry, connectStatus);
        return;
    }
    if (error) {
        BIMLOG_ERROR("connect error code : %d  message: %s", error.value(), error.message().c_str());
        if (m_connectState == kConnected)
            return;
        m_connectState = kConnectFailed;
        std::error_code ignored;
        m_socket->close(ignored);
        if (error == asio::error::connection_refused && connectStatus)
            connectStatus(kConnectFailed, -1, error.message().c_str(), 0);
        retryConnect(entry, connectStatus);
        return;
    }
    BIMLOG_INFO("TcpClient::handleConnect successed connected to %s success", entry.host_name().c_str());
    // The number rises before the status callback, so frames sent from the callback can already
    // carry the new number. Reading starts after the callback, with a reader cleared of any half
    // frame left by the connection before.
    ++m_connection;
    m_connectState = kConnected;
    if (connectStatus)
        connectStatus(kConnected, 0, std::error_code().message().c_str(), 0);
    m_reader.reset();
    readNext();
}

void TcpClient::retryConnect(const Endpoint &entry, ConnectStatusFunction connectStatus)
{
    const int count = m_reconnectCount;
    const EngineTimings &timings = engineTimings();
    // The wait grows by one step per failure. From a count of 1 and with a limit of 3, three
    // failures wait one, two and three steps; the fourth sets the count back to 1 and calls stop.
    if (count <= timings.connectRetryLimit && m_reconnectTimer) {
        m_reconnectCount = count + 1;
        // A new expiry cancels a wait still pending on this timer, which then ends with
        // operation_aborted. As do_reconnect uses the same timer, at most one connect attempt is
        // scheduled at a time.
        m_reconnectTimer->expires_after(timings.connectRetryStep * count);
        auto self = shared_from_this();
        Endpoint kept = entry;
        m_reconnectTimer->async_wait([self, kept, connectStatus](const std::error_code &error) {
            if (error == asio::error::operation_aborted)
                return;
            self->startConnect(kept, connectStatus);
        });
        return;
    }
    m_reconnectCount = 1;
    stop();
}

void TcpClient::do_reconnect(const std::string &host, std::uint16_t port, ConnectStatusFunction connectStatus)
{
    const bool sameHost = !m_endpoints.empty() && m_endpoints.begin()->host_name() == host &&
                          m_endpoints.begin()->endpoint().port() == port;
    if (!sameHost) {
        try {
            m_endpoints = resolve(host, port);
        } catch (const std::exception &e) {
            BIMLOG_ERROR("TcpClient::do_reconnect catch exception %s", e.what());
        }
    }
    if (!m_reconnectTimer)
        return;
    // From a count of 1 the waits alternate: one step, and the count becomes 2; then two steps,
    // and the count reaches 3, which sets it back to 1.
    m_reconnectTimer->expires_after(engineTimings().reconnectStep * m_reconnectCount);
    auto self = shared_from_this();
    m_reconnectTimer->async_wait([self, connectStatus](const std::error_code &error) {
        if (error == asio::error::operation_aborted)
            return;
        std::optional<Endpoint> first;
        if (!self->m_endpoints.empty())
            first = *self->m_endpoints.begin();
        self->startConnect(first, connectStatus);
    });
    ++m_reconnectCount;
    if (m_reconnectCount >= 3)
        m_reconnectCount = 1;
}

void TcpClient::readNext()
{
    if (!m_socket)
        return;
    auto self = shared_from_this();
    asio::async_read(*m_socket, asio::buffer(m_reader.readPosition(), m_reader.bytesWanted()),
                     [self](const std::error_code &error, size_t) { self->handelRead(error); });
}

void TcpClient::handelRead(const std::error_code &error)
{
    // A read that stop cut short ends here; going on would run stop, and with it the stop
    // callback, a second time.
    if (m_stopped)
        return;
    if (error) {
        BIMLOG_ERROR("handelRead error code:%d,message:%s", error.value(), error.message().c_str());
        stop();
        return;
    }
    switch (m_reader.completeRead()) {
    case PipelineFrameReader::Step::BadLength:
        BIMLOG_ERROR("TcpClient::handelRead recevied m_packetLength < header length packet len = %d",
                     m_reader.length());
        stop();
        return;
    case PipelineFrameReader::Step::NeedMore:
        readNext();
        return;
    case PipelineFrameReader::Step::Frame:
        break;
    }
    // The next read starts after the callback returns, so the reader takes no new bytes while its
    // frame is in use. The callback may have stopped or logged out the client, which is why the
    // socket, the loop and m_stopped are checked afterwards.
    if (m_readDataCallback)
        m_readDataCallback(m_reader.frame(), m_reader.length(), wholeFrameWaiting());
    if (!m_socket || !currentLoop() || m_stopped)
        return;
    readNext();
}

bool TcpClient::wholeFrameWaiting() const
{
    if (!m_socket)
        return false;
    // The frame just read has already left the socket, so this counts later bytes only. If the
    // next header gives a length of 300 and 250 bytes are in, the answer is false; an error gives
    // false as well.
    std::error_code ec;
    const size_t available = m_socket->available(ec);
    if (ec || available < static_cast<size_t>(kFrameHeaderLength))
        return false;
    // The header is there: peeking at it answers at once and leaves it for the next read.
    char header[kFrameHeaderLength];
    const size_t peeked = m_socket->receive(asio::buffer(header), asio::socket_base::message_peek, ec);
    if (ec || peeked < sizeof header)
        return false;
    const size_t length = frameLength(header);
    return length >= static_cast<size_t>(kFrameHeaderLength) && available >= length;
}

bool TcpClient::send(const char *frame, int length, const BIMCommCallback &completion, std::uint64_t connection)
{
    if (!frame || length < kFrameHeaderLength)
        return false;
    PendingWrite write;
    // The copy lets the caller reuse its buffer at once. Its extra zero byte ends the body as C
    // text and is not counted in length.
    write.bytes = std::make_shared<std::vector<char>>(size_t(length) + 1, 0);
    std::memcpy(write.bytes->data(), frame, size_t(length));
    write.length = length;
    write.completion = completion;
    write.connection = connection;

    std::shared_ptr<asio::io_context> loop = currentLoop();
    if (!loop) {
        BIMLOG_ERROR("TcpClient::send no connection, command = %x", static_cast<unsigned>(frameCommand(frame)));
        // Without a loop the failure is reported here, on the caller's thread, before false is
        // returned. A null or too short frame gives false without a report.
        if (m_sendDataCallback)
            m_sendDataCallback(asio::error::not_connected, write.bytes->data(), write.length, write.completion);
        return false;
    }
    auto self = shared_from_this();
    // Posting moves the frame to the loop's thread, where queueWrite uses the queue without a
    // lock. True means queued only; the outcome of the write comes through m_sendDataCallback.
    asio::post(*loop, [self, write = std::move(write)]() mutable { self->queueWrite(std::move(write)); });
    return true;
}

void TcpClient::queueWrite(PendingWrite write)
{
    // One write runs at a time: async_write may need several steps for a frame, and a second write
    // started meanwhile could mix its bytes in. While m_writing is set, finishWrite sees to the
    // next frame.
    m_writeQueue.push_back(std::move(write));
    if (!m_writing)
        writeNext();
}

void TcpClient::writeNext()
{
    if (m_writeQueue.empty()) {
        m_writing = false;
        return;
    }
    m_writing = true;
    auto self = shared_from_this();
    PendingWrite &front = m_writeQueue.front();
    if (front.connection != 0 && !isCurrentConnection(front.connection)) {
        // Meant for a connection that is gone: it is not written on the next one. Reported as not written, but
        // its failure is no reason to stop the connection that is up now.
        PendingWrite stale = std::move(front);
        m_writeQueue.pop_front();
        BIMLOG_INFO("TcpClient::writeNext frame of command %x for connection %llu dropped, connection %llu is up",
                    static_cast<unsigned>(frameCommand(stale.bytes->data())),
                    static_cast<unsigned long long>(stale.connection),
                    static_cast<unsigned long long>(m_connection.load()));
        if (m_sendDataCallback)
            m_sendDataCallback(asio::error::not_connected, stale.bytes->data(), stale.length, stale.completion);
        writeNext();
        return;
    }
    if (!m_socket) {
        // Posted instead of called, so that a long queue fails one handler at a time and does not
        // nest finishWrite and writeNext ever deeper.
        if (auto loop = currentLoop())
            asio::post(*loop, [self]() { self->finishWrite(asio::error::not_connected); });
        return;
    }
    // The frame stays at the front of the queue until finishWrite, because asio reads its bytes
    // until the write completes.
    asio::async_write(*m_socket, asio::buffer(front.bytes->data(), size_t(front.length)),
                      [self](const std::error_code &error, size_t) { self->finishWrite(error); });
}

void TcpClient::finishWrite(const std::error_code &error)
{
    if (m_writeQueue.empty())
        return;
    PendingWrite done = std::move(m_writeQueue.front());
    m_writeQueue.pop_front();
    writeCallback(error, done);
    writeNext();
}

void TcpClient::writeCallback(const std::error_code &error, PendingWrite &write)
{
    // An error of the first write is passed over here. The second copy goes out as an ordinary
    // frame and takes the path below, where its failure can stop the connection.
    if (write.heartbeat) {
        // The heartbeat goes out twice per period: its first write hands the same bytes on once more.
        send(write.bytes->data(), write.length, BIMCommCallback());
        return;
    }
    if (error)
        BIMLOG_INFO("TcpClient::writeCallback value = %d, error message = %s: ", error.value(),
                    error.message().c_str());
    if (m_sendDataCallback)
        m_sendDataCallback(error, write.bytes->data(), write.length, write.completion);
    // stop sets the state to idle, so queued frames that fail after it do not stop the client
    // again.
    if (error && m_connectState == kConnected && error != asio::error::connection_aborted)
        stop();
}

// Must run on the loop's thread, since it uses the write queue directly. Each call arms the next
// one before it writes, and a call made while a wait is pending cancels that wait, so a second
// start replaces the chain instead of adding another. The chain also ends once the state is no
// longer kConnected.
void TcpClient::heartbeat()
{
    if (m_connectState != kConnected || !m_heartbeatTimer)
        return;
    auto self = shared_from_this();
    m_heartbeatTimer->expires_after(engineTimings().heartbeatInterval);
    m_heartbeatTimer->async_wait([self](const std::error_code &error) {
        // A wait cut short by stop or by a new start of the chain ends this chain.
        if (error != asio::error::operation_aborted)
            self->heartbeat();
    });

    std::vector<char> frame;
    buildPipelineFrame(PipelineCommand::kHeartbeat, std::string(), frame);
    PendingWrite write;
    write.bytes = std::make_shared<std::vector<char>>(frame.size() + 1, 0);
    std::memcpy(write.bytes->data(), frame.data(), frame.size());
    write.length = static_cast<int>(frame.size());
    write.heartbeat = true;
    queueWrite(std::move(write));
}

void TcpClient::watchLoginAnswer(std::chrono::milliseconds bound, std::uint64_t connection)
{
    std::shared_ptr<asio::io_context> loop = currentLoop();
    if (!loop)
        return;
    auto self = shared_from_this();
    asio::post(*loop, [self, bound, connection]() {
        if (!self->m_loginAnswerTimer || self->m_stopped || (connection != 0 && !self->isCurrentConnection(connection)))
            return;
        // Each watch gets its own number. If this one is 5, loginAnswered or stop raises
        // m_loginWatch to 6, and a time-out that still carries 5 does nothing.
        const std::uint64_t watch = ++self->m_loginWatch;
        self->m_loginAnswerTimer->expires_after(bound);
        self->m_loginAnswerTimer->async_wait([self, watch, bound](const std::error_code &error) {
            // A wait that expired just as the answer came is over as well.
            if (error == asio::error::operation_aborted || watch != self->m_loginWatch || self->m_stopped)
                return;
            BIMLOG_ERROR("TcpClient: the login frame got no answer within %lld ms; the connection starts again",
                         static_cast<long long>(bound.count()));
            self->stop();
        });
    });
}

void TcpClient::loginAnswered()
{
    ++m_loginWatch;
    if (m_loginAnswerTimer)
        m_loginAnswerTimer->cancel();
}

// The state and the flag are set before the socket closes, so the connect, read and write handlers
// ended by the close find a stopped client. The write queue and the resend store are left alone,
// which lets kept frames be written again on a later connection. The stop callback comes last, so
// a reconnect begun from it finds the old socket closed.
void TcpClient::stop()
{
    m_connectState = kIdle;
    m_stopped = true;
    ++m_loginWatch;
    if (m_loginAnswerTimer)
        m_loginAnswerTimer->cancel();
    if (m_socket && m_socket->is_open()) {
        std::error_code ignored;
        m_socket->close(ignored);
    }
    if (m_heartbeatTimer)
        m_heartbeatTimer->cancel();
    if (m_stopCallback)
        m_stopCallback();
}

void TcpClient::requestStop(std::uint64_t connection)
{
    std::shared_ptr<asio::io_context> loop = currentLoop();
    if (!loop)
        return;
    auto self = shared_from_this();
    // Judged when the handler runs: a request for connection 3 that gets its turn when 4 is up
    // does nothing, while 0 stands for whichever connection is up.
    asio::post(*loop, [self, connection]() {
        if (!self->m_stopped && (connection == 0 || self->isCurrentConnection(connection)))
            self->stop();
    });
}

void TcpClient::logout()
{
    std::shared_ptr<asio::io_context> loop = currentLoop();
    if (!loop) {
        BIMLOG_INFO("TcpClient::logout no connection to close");
        return;
    }
    auto self = shared_from_this();
    // The timer belongs to the network thread; a second logout replaces (and so fires) the first one.
    asio::post(*loop, [self]() {
        std::shared_ptr<asio::io_context> current = self->currentLoop();
        if (!current)
            return;
        // The loop goes on until the delay is over, so frames already queued can still be written.
        // The wait's handler ignores its error code, which is why a replaced timer leads to
        // logoutProcess too.
        self->m_logoutTimer = std::make_shared<asio::steady_timer>(*current);
        self->m_logoutTimer->expires_after(engineTimings().logoutDelay);
        self->m_logoutTimer->async_wait([self](const std::error_code &) { self->logoutProcess(); });
    });
}

void TcpClient::logoutProcess()
{
    try {
        PipelineClient::getInstance()->stopDurationCounter();
        m_connectState = kIdle;
        std::shared_ptr<asio::io_context> loop;
        {
            std::lock_guard<std::mutex> resendLock(m_resendMutex);
            m_resendFrames.clear();
            m_resendTimers.clear();
            std::lock_guard<std::mutex> loopLock(m_loopMutex);
            // Taking the loop out makes the rest run once: a second logoutProcess finds null and
            // returns. Other threads now get null from currentLoop, so send reports not_connected.
            loop = std::move(m_ioContext);
        }
        if (!loop)
            return; // an earlier logout step has ended the loop already
        // Also when the client was stopped and waits to reconnect: a logged-out user is not connected again.
        m_stopped = true;
        // The timers and the socket go while the local pointer still holds their loop. Unlike
        // stop, this path does not run the stop callback.
        if (m_heartbeatTimer)
            m_heartbeatTimer->cancel();
        m_heartbeatTimer.reset();
        m_logoutTimer.reset();
        if (m_reconnectTimer)
            m_reconnectTimer->cancel();
        m_reconnectTimer.reset();
        if (m_loginAnswerTimer)
            m_loginAnswerTimer->cancel();
        m_loginAnswerTimer.reset();
        if (m_socket && m_socket->is_open()) {
            std::error_code ignored;
            m_socket->close(ignored);
        }
        m_socket.reset();
        m_writeQueue.clear();
        m_writing = false;
        // Pending operations are dropped with the loop without running; run() returns.
        loop->stop();
    } catch (const std::exception &e) {
        BIMLOG_WARN("TcpClient logout exception %s", e.what());
    }
}

void TcpClient::saveMessageToResendMap(const char *frame, int length)
{
    if (!frame || length < kFrameHeaderLength)
        return;
    Json::Value body;
    {
        std::string errors;
        if (!readJson(frame + kFrameHeaderLength, frame + length, body, errors)) {
            BIMLOG_ERROR("TcpClient::saveMessageToResendMap body is not JSON: %s", errors.c_str());
            return;
        }
    }
    auto kept = std::make_shared<ResendFrame>();
    kept->frame.assign(frame, frame + length);

    std::lock_guard<std::mutex> lock(m_resendMutex);
    try {
        const std::string msgId = body.isObject() ? body["msgId"].asString() : std::string();
        // Both maps are asked because a timer outlives its frame after an acknowledgement; until
        // it runs out, the id counts as kept.
        if (m_resendFrames.count(msgId) || m_resendTimers.count(msgId)) {
            BIMLOG_WARN("TcpClient::saveMessageToResendMap msgId %s is already kept", msgId.c_str());
            return;
        }
        std::shared_ptr<asio::io_context> loop = currentLoop();
        if (!loop) {
            BIMLOG_ERROR("TcpClient::saveMessageToResendMap no connection, msgId %s not kept", msgId.c_str());
            return;
        }
        const std::vector<std::chrono::milliseconds> &schedule = engineTimings().resendSchedule;
        if (schedule.empty())
            return;
        auto timer = std::make_shared<asio::steady_timer>(*loop);
        timer->expires_after(schedule.front());
        kept->keptOrder = ++m_framesKept;
        m_resendFrames.emplace(msgId, kept);
        m_resendTimers.emplace(msgId, timer);
        waitForResendTimer(*timer, msgId);
    } catch (const std::exception &e) {
        BIMLOG_ERROR("TcpClient::saveMessageToResendMap catch exception %s", e.what());
    }
}

void TcpClient::writeKeptFrames()
{
    // Shared pointers let the frames be sent after the lock is released, even if an
    // acknowledgement erases one from the map meanwhile.
    std::vector<std::shared_ptr<ResendFrame>> due;
    {
        std::lock_guard<std::mutex> lock(m_resendMutex);
        const std::vector<std::chrono::milliseconds> &schedule = engineTimings().resendSchedule;
        const auto now = std::chrono::steady_clock::now();
        for (const auto &[msgId, kept] : m_resendFrames) {
            // Given up already: its failure is reported.
            if (!m_resendTimers.count(msgId) || static_cast<size_t>(kept->tryCount) >= schedule.size())
                continue;
            kept->writtenAtLogin = now;
            due.push_back(kept);
        }
    }
    if (due.empty())
        return;
    // The sort puts the frames on the wire in the order in which they were kept, whatever order
    // the map gave.
    std::sort(due.begin(), due.end(), [](const std::shared_ptr<ResendFrame> &a, const std::shared_ptr<ResendFrame> &b) {
        return a->keptOrder < b->keptOrder;
    });
    BIMLOG_INFO("TcpClient::writeKeptFrames %zu kept frames written on connection %llu", due.size(),
                static_cast<unsigned long long>(m_connection.load()));
    // Copied: an acknowledgement may drop the kept frame while its write waits in the queue.
    for (const std::shared_ptr<ResendFrame> &kept : due)
        send(kept->frame.data(), static_cast<int>(kept->frame.size()), BIMCommCallback(), m_connection.load());
}

void TcpClient::removeFromResendMap(const std::string &msgId)
{
    std::lock_guard<std::mutex> lock(m_resendMutex);
    // The timer stays in m_resendTimers: when it runs out, onResendTimer finds nothing kept under
    // the id and erases it.
    m_resendFrames.erase(msgId);
    m_resendFileMessages.erase(msgId);
}

void TcpClient::saveFileMessageToResendMap(const std::string &msgId, const std::shared_ptr<FileMessageInfo> &record)
{
    if (!record)
        return;
    bool givenUp = false;
    {
        std::lock_guard<std::mutex> lock(m_resendMutex);
        // A failed upload can come here twice. The first time it is kept with a timer; once
        // onResendTimer has handed it back and set resent to 1, a second failure gives it up.
        const auto kept = m_resendFileMessages.find(msgId);
        if (kept != m_resendFileMessages.end()) {
            if (kept->second->resent.load() != 1)
                return; // kept already; its timer runs
            // The one re-run of this message failed as well.
            m_resendFileMessages.erase(kept);
            givenUp = true;
        } else {
            const std::vector<std::chrono::milliseconds> &schedule = engineTimings().resendSchedule;
            std::shared_ptr<asio::io_context> loop = currentLoop();
            if (m_resendTimers.count(msgId)) {
                // Its frame went out and waits for the server: that frame's timer decides the message's fate.
                BIMLOG_WARN("TcpClient::saveFileMessageToResendMap msgId %s is kept as a frame", msgId.c_str());
                return;
            }
            if (!loop || schedule.empty()) {
                BIMLOG_ERROR("TcpClient::saveFileMessageToResendMap no connection, msgId %s cannot be retried",
                             msgId.c_str());
                givenUp = true;
            } else {
                auto timer = std::make_shared<asio::steady_timer>(*loop);
                timer->expires_after(schedule.front());
                m_resendFileMessages.emplace(msgId, record);
                m_resendTimers.emplace(msgId, timer);
                waitForResendTimer(*timer, msgId);
            }
        }
    }
    // giveUp runs after m_resendMutex is released, because its callback may come back into the
    // resend store and that mutex cannot be locked twice by one thread.
    if (givenUp)
        giveUp(msgId);
}

std::shared_ptr<FileMessageInfo> TcpClient::getResendMessage(const std::string &msgId)
{
    std::lock_guard<std::mutex> lock(m_resendMutex);
    const auto kept = m_resendFileMessages.find(msgId);
    return kept == m_resendFileMessages.end() ? nullptr : kept->second;
}

void TcpClient::setFileResendHandler(FileResendHandler handler)
{
    std::lock_guard<std::mutex> lock(m_resendMutex);
    m_fileResendHandler = std::move(handler);
}

void TcpClient::waitForResendTimer(asio::steady_timer &timer, const std::string &msgId)
{
    auto self = shared_from_this();
    // The address serves only for comparison with the timer in the map and is not followed, since
    // that timer may be gone when the handler runs.
    const asio::steady_timer *timerId = &timer;
    timer.async_wait([self, msgId, timerId](const std::error_code &error) {
        if (error == asio::error::operation_aborted)
            return;
        self->onResendTimer(msgId, timerId);
    });
}

void TcpClient::onResendTimer(const std::string &msgId, const asio::steady_timer *timerId)
{
    std::vector<char> again;
    bool givenUp = false;
    std::shared_ptr<FileMessageInfo> handOver;
    FileResendHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_resendMutex);
        auto timer = m_resendTimers.find(msgId);
        // The timers may have been cleared and the id kept again with a new one; a time-out of the
        // old timer must not count against the new entry.
        if (timer == m_resendTimers.end() || timer->second.get() != timerId)
            return;
        const std::vector<std::chrono::milliseconds> &schedule = engineTimings().resendSchedule;
        // Re-arms the timer for the next time-out of the schedule, counted from when the id was kept.
        auto rearm = [&](int tryCount) {
            std::shared_ptr<asio::steady_timer> next = timer->second;
            // Adding to the old expiry, not to the current time, keeps a late handler from
            // shifting the schedule: with 5, 15 and 30 seconds the first time-out moves the timer
            // to 5 + 10 = 15 and the second to 15 + 15 = 30.
            next->expires_at(next->expiry() + (schedule[size_t(tryCount)] - schedule[size_t(tryCount) - 1]));
            waitForResendTimer(*next, msgId);
        };
        auto kept = m_resendFrames.find(msgId);
        auto record = m_resendFileMessages.find(msgId);
        if (kept != m_resendFrames.end()) {
            ResendFrame &frame = *kept->second;
            // With a schedule of 5, 15 and 30 seconds and a login write at 4, the time-out at 5
            // finds due at 4 + 5 = 9: the timer moves to 9 and tryCount stays 0. The mark is
            // cleared, so the time-out at 9 counts as usual.
            if (frame.writtenAtLogin) {
                // Written on a connection that came back: this time-out comes a whole wait after that write.
                const auto due = *frame.writtenAtLogin + waitBeforeTimeOut(schedule, frame.tryCount);
                frame.writtenAtLogin.reset();
                if (due > timer->second->expiry()) {
                    timer->second->expires_at(due);
                    waitForResendTimer(*timer->second, msgId);
                    return;
                }
            }
            // With three entries in the schedule, the first two time-outs write the frame again
            // and the third gives it up. A time-out without a connection counts too, but writes
            // nothing.
            ++frame.tryCount;
            if (static_cast<size_t>(frame.tryCount) < schedule.size()) {
                if (m_connectState == kConnected)
                    again = frame.frame;
                rearm(frame.tryCount);
            } else {
                m_resendFrames.erase(kept);
                m_resendTimers.erase(timer);
                givenUp = true;
            }
        } else if (record != m_resendFileMessages.end() && record->second->resent.load() != 1) {
            // An upload waits for a time-out that finds both a connection and a handler. Those
            // that do not are counted, and at the end of the schedule the message fails without a
            // second attempt.
            const int tryCount = ++record->second->retryCount;
            if (static_cast<size_t>(tryCount) >= schedule.size()) {
                m_resendFileMessages.erase(record);
                m_resendTimers.erase(timer);
                givenUp = true;
            } else if (m_connectState == kConnected && m_fileResendHandler) {
                // Handed back once; its timer ends here, so the frame the re-run sends is kept on its own.
                record->second->resent.store(1);
                // The record stays in m_resendFileMessages with resent at 1, which is how
                // saveFileMessageToResendMap recognises a second failure.
                handOver = record->second;
                handler = m_fileResendHandler;
                m_resendTimers.erase(timer);
            } else {
                rearm(tryCount);
            }
        } else {
            // Acknowledged (or handed back) meanwhile: nothing left to do.
            m_resendTimers.erase(timer);
        }
    }
    // Writes and callbacks run without the resend lock, so they may come back into the resend store.
    if (!again.empty())
        send(again.data(), static_cast<int>(again.size()), BIMCommCallback());
    if (handOver) {
        BIMLOG_INFO("TcpClient::onResendTimer upload of msgId = %s is tried again", msgId.c_str());
        handler(handOver);
    }
    if (givenUp)
        giveUp(msgId);
}

// The message's state is posted whether or not a callback is set; the report is built only for a
// set one. For msgId m1 its text is {"code":1,"data":{"msgId":"m1"},"error":"send msg fail!"}.
void TcpClient::giveUp(const std::string &msgId)
{
    BIMLOG_ERROR("TcpClient::onResendTimer send msg fail! msgId = %s", msgId.c_str());
    PipelineClient::getInstance()->postMessageState(msgId, 3);
    const auto &slot = EngineCallbackTable::instance().errorMessage;
    if (slot.isSet()) {
        Json::Value report(Json::objectValue);
        report["code"] = 1;
        report["data"]["msgId"] = msgId;
        report["error"] = "send msg fail!";
        const std::string text = writeCompactJson(report);
        slot.fire(text.c_str());
    }
}

} // namespace IM
} // namespace Brevanto
