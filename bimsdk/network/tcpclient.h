#pragma once

// The engine's socket to the pipeline server. It runs on the network thread (the thread that sits in
// run()), resolves and connects with a growing retry delay, reads whole frames with exact-length reads,
// writes frames one at a time from a queue that the network thread owns, sends the heartbeat, keeps
// unacknowledged message frames for resending, and takes the connection down at logout.

#include "bimsdk/bimcommcallback.h"
#include "bimsdk/network/pipelineframe.h"

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace Brevanto {
namespace IM {

struct FileMessageInfo;

class TcpClient : public std::enable_shared_from_this<TcpClient>
{
public:
    // Receives every whole frame (header included); the callee may write one 0 byte right after it. moreWaiting
    // tells that the next frame has arrived whole already (the frames of one burst): false on the last of them.
    using ReadDataCallback = void (*)(char *frame, int length, bool moreWaiting);
    // Receives every write completion with the frame it belongs to (one spare byte follows the frame).
    using SendDataCallback = void (*)(const std::error_code &error, char *frame, int length,
                                      const BIMCommCallback &completion);
    using StopCallback = void (*)();
    // (state, code, the system's text for the connect result, reserved)
    using ConnectStatusFunction = void (*)(int state, int code, const char *text, int reserved);
    // Receives an upload retry record that is due, on the network thread, with no lock held.
    using FileResendHandler = std::function<void(const std::shared_ptr<FileMessageInfo> &record)>;

    enum ConnectState
    {
        kConnected = 0,
        kIdle = 1,
        kConnecting = 2,
        kConnectFailed = 3,
    };

    TcpClient();
    ~TcpClient();
    TcpClient(const TcpClient &) = delete;
    TcpClient &operator=(const TcpClient &) = delete;

    void setReadDataCallback(ReadDataCallback callback) { m_readDataCallback = callback; }
    void setSendDataCallback(SendDataCallback callback) { m_sendDataCallback = callback; }
    void setStopCallback(StopCallback callback) { m_stopCallback = callback; }

    // Before each network thread starts: a new event loop with its socket and timers.
    void init();
    // Network thread: resolves the host and starts the first connect. Throws when the host cannot be resolved.
    void connect(const std::string &host, int port, ConnectStatusFunction connectStatus);
    // Network thread: runs the event loop until logout ends it or it has no more work.
    void run();
    // Ends the loop of the previous network thread, if it still runs; the caller then joins that thread.
    void endLoop();
    // With no thread running the loop (after endLoop and the join): drops the loop with its socket, timers
    // and pending work, so the client holds nothing of the connection any more.
    void shutdown();
    // Network thread: connects again after the reconnect delay, resolving again when the host changed.
    void do_reconnect(const std::string &host, std::uint16_t port, ConnectStatusFunction connectStatus);

    // Any thread: queues a copy of the frame for writing. Without an event loop the write is reported as
    // failed at once and false is returned. A frame for one connection (its number, see connection()) is written
    // only while that connection is up: once it is gone the frame is dropped and reported as not written, and
    // never reaches a later connection.
    bool send(const char *frame, int length, const BIMCommCallback &completion, std::uint64_t connection = 0);
    // Network thread: writes the heartbeat and arms the next one, while connected.
    void heartbeat();
    // Any thread, before the login frame is handed over: unless loginAnswered() follows within `bound`, the
    // connection is stopped (and so made again). A watch for a connection that is gone is not set.
    void watchLoginAnswer(std::chrono::milliseconds bound, std::uint64_t connection = 0);
    // Network thread: the server answered the login frame.
    void loginAnswered();
    // Network thread: closes the connection and hands over to the stop callback (which reconnects).
    void stop();
    // Any thread: the same on the network thread, unless the client is stopped already or the connection named
    // (when one is) is gone.
    void requestStop(std::uint64_t connection = 0);

    int getConnectState() const { return m_connectState.load(); }
    // Connections are numbered from 1 in the order they were made; 0 before the first. The number of the
    // connection that is up, or of the last one that was.
    std::uint64_t connection() const { return m_connection.load(); }
    // Whether the connection of this number is the one up now.
    bool isCurrentConnection(std::uint64_t connection) const
    {
        return connection != 0 && m_connection.load() == connection && m_connectState.load() == kConnected;
    }
    // The current event loop; null before the first network thread and after logout.
    asio::io_context *getIoContext() const;

    // Any thread: closes the connection a short delay later on the network thread.
    void logout();

    // Any thread: keeps a whole message frame under its body's "msgId" until it is acknowledged,
    // writing it again at each time-out but the last; the last gives the message up.
    void saveMessageToResendMap(const char *frame, int length);
    // Network thread, once the server has accepted the login on the connection that is up: every kept frame not
    // given up is written on it, once, in the order the frames were kept (the server drops a repeat by its id). The
    // wait before each frame's next time-out then counts from this write, so a frame that waited out a lost
    // connection is not given up before the server had the time to answer it.
    void writeKeptFrames();
    // Any thread: forgets the kept frame and the upload retry record of this message id.
    void removeFromResendMap(const std::string &msgId);

    // Any thread: keeps the retry record of a failed media upload under its message id. At its first time-out
    // while connected the record is handed to the file-resend handler once, and its timer ends there (the re-run
    // keeps its own frame); disconnected time-outs count against the resend schedule, whose end gives the message
    // up. A record of the same id that was handed back already means the re-run failed too: the message is given
    // up at once. Without an event loop there is no timer, and the message is given up at once as well.
    void saveFileMessageToResendMap(const std::string &msgId, const std::shared_ptr<FileMessageInfo> &record);
    // Any thread: the retry record kept under this message id, or none.
    std::shared_ptr<FileMessageInfo> getResendMessage(const std::string &msgId);
    void setFileResendHandler(FileResendHandler handler);

private:
    using Endpoint = asio::ip::tcp::resolver::results_type::value_type;

    struct PendingWrite
    {
        std::shared_ptr<std::vector<char>> bytes; // the frame and one spare byte
        int length = 0;
        BIMCommCallback completion;
        bool heartbeat = false;       // its completion writes the heartbeat a second time
        std::uint64_t connection = 0; // written only on this connection; 0: on whichever is up
    };

    struct ResendFrame
    {
        std::vector<char> frame;
        int tryCount = 0;
        std::uint64_t keptOrder = 0; // frames are written again at a login in this order
        // When writeKeptFrames last wrote it; the next time-out comes no sooner than its wait after that.
        std::optional<std::chrono::steady_clock::time_point> writtenAtLogin;
    };

    std::shared_ptr<asio::io_context> currentLoop() const;
    asio::ip::tcp::resolver::results_type resolve(const std::string &host, int port);
    void startConnect(std::optional<Endpoint> entry, ConnectStatusFunction connectStatus);
    void connectCallback(const std::error_code &error, const Endpoint &entry, ConnectStatusFunction connectStatus);
    void retryConnect(const Endpoint &entry, ConnectStatusFunction connectStatus);
    // Reads what the frame reader wants next: a header, or the rest of the frame it names.
    void readNext();
    void handelRead(const std::error_code &error);
    // Whether the socket holds the whole next frame already, so reading it waits for nothing.
    bool wholeFrameWaiting() const;
    void queueWrite(PendingWrite write);
    void writeNext();
    // Network thread: takes the front write off the queue, reports it and starts the next one.
    void finishWrite(const std::error_code &error);
    void writeCallback(const std::error_code &error, PendingWrite &write);
    void logoutProcess();
    // Starts the wait of a kept id's timer; its end runs the time-out step unless the wait was cancelled.
    void waitForResendTimer(asio::steady_timer &timer, const std::string &msgId);
    void onResendTimer(const std::string &msgId, const asio::steady_timer *timer);
    // The message's state becomes 3 (failed) and the error-message callback reports "send msg fail!".
    void giveUp(const std::string &msgId);
    void releaseLoopObjects();

    bool m_stopped = false;
    asio::ip::tcp::resolver::results_type m_endpoints;
    std::shared_ptr<asio::io_context> m_ioContext; // replaced only with m_loopMutex held
    mutable std::mutex m_loopMutex;
    std::shared_ptr<asio::ip::tcp::socket> m_socket;
    PipelineFrameReader m_reader;
    std::shared_ptr<asio::steady_timer> m_heartbeatTimer;
    std::shared_ptr<asio::steady_timer> m_reconnectTimer;
    std::shared_ptr<asio::steady_timer> m_logoutTimer;
    std::shared_ptr<asio::steady_timer> m_loginAnswerTimer;
    std::uint64_t m_loginWatch = 0; // network thread: each watch, answer and stop ends the watch before it
    std::atomic<int> m_connectState{kIdle};
    std::atomic<std::uint64_t> m_connection{0}; // raised on the network thread at each connect
    ReadDataCallback m_readDataCallback = nullptr;
    SendDataCallback m_sendDataCallback = nullptr;
    StopCallback m_stopCallback = nullptr;

    // Owned by the network thread: frames wait here and are written one at a time.
    std::deque<PendingWrite> m_writeQueue;
    bool m_writing = false;

    std::map<std::string, std::shared_ptr<ResendFrame>> m_resendFrames;
    std::map<std::string, std::shared_ptr<FileMessageInfo>> m_resendFileMessages;
    std::map<std::string, std::shared_ptr<asio::steady_timer>> m_resendTimers;
    std::uint64_t m_framesKept = 0; // numbers the kept frames in the order they were kept
    FileResendHandler m_fileResendHandler;
    std::mutex m_resendMutex; // the three maps and the handler

    int m_reconnectCount = 1;
};

} // namespace IM
} // namespace Brevanto
