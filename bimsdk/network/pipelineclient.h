#pragma once

// The engine's single owner of the pipe: it owns the TCP client, keeps the pipeline hosts and the login
// request, starts the network thread, writes the login frame, keeps the server clock, reconnects when the
// TCP client stops, routes error answers, makes message ids and offers the frame writers.

#include "bimsdk/bimcommcallback.h"
#include "bimsdk/network/packet.h"

#include <asio.hpp>
#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace Brevanto {
namespace IM {

class TcpClient;
struct FileMessageInfo;

class PipelineClient
{
public:
    struct PipeLineHostInfo
    {
        std::string host;
        std::uint16_t port = 0;
    };

    // Created on first use; destroyed at process exit, when it ends the event loop and joins the network
    // thread (after stopping the engine's worker pools, whose tasks use it).
    static PipelineClient *getInstance();
    ~PipelineClient();

    PipelineClient(const PipelineClient &) = delete;
    PipelineClient &operator=(const PipelineClient &) = delete;

    // Hosts returned by the web login; a host already listed with the same port is not added again.
    void addPipeHost(const std::string &host, std::uint16_t port);
    // Picks one listed host at random and returns it; with none listed host and port stay as they are and
    // the result is empty.
    std::shared_ptr<PipeLineHostInfo> shuffleHostList(std::string &host, std::uint16_t &port);

    // Makes a new event loop and starts the network thread that connects to the host and then writes the
    // login frame. A network thread of an earlier login is ended and joined first. Without a host, or with a
    // port outside 1-65535, nothing starts: the login status and the connect-status callback say it failed.
    void startConnectThread(std::shared_ptr<LoginRequest> loginRequest, const std::string &host, int port,
                            const BIMCommCallback &completion);
    // Writes the login frame (command 1002) when connected; otherwise completes with -1. A login frame that gets no
    // answer within the engine's bound stops the connection, which is then made again like any lost one.
    // connection: the number of the connection the login is for (0: the one up now). The frame goes out on that
    // connection only; when it is gone by then, the login ends without a frame (the next connection logs in
    // after its own synchronisation).
    void login(const std::shared_ptr<LoginRequest> &request, const BIMCommCallback &completion,
               std::uint64_t connection = 0);
    // Closes the connection shortly after, on the network thread, and every database pool at once. No logout
    // frame is written; a synchronisation after a reconnect that is still running logs nothing in.
    void logout(const std::shared_ptr<LogoutRequest> &request, const BIMCommCallback &completion);

    // prefix + "_" + eight random digits (the first never 0, also given back in digits) + "_" + the
    // server time in milliseconds; the 32-character lower-case MD5 hex of that when it is longer than 32.
    std::string createMsgId(int kind, const std::string &prefix, std::string &digits);
    // The server's current time in milliseconds, in steps of the clock tick; 0 before the first pong.
    static std::int64_t serverTimeMs();

    // An answer with a non-zero "code": failed acknowledgements drop their resend entry and mark the
    // message failed; the answer goes to the error-message callback with its code mapped.
    void onErrorMessage(int command, Json::Value &json);
    // Brings the user's database up to date with the server before a pipe login: the sync check, then each
    // loader in a fixed order, with the load statuses 1 to 4. True when every step succeeded. proceed, when
    // given, is asked before each step; once it says no the run ends with false.
    bool syncAllInfo(const std::function<bool()> &proceed = {});

    // Frame writers. Bodies longer than the 16-bit frame length allows are refused and reported as a
    // failed send; the result tells whether the frame was handed to the TCP client. A frame for one connection
    // (connection: its number; 0: whichever is up) is written on that connection only.
    bool sendData(std::uint16_t command, const std::string &body, const BIMCommCallback &completion,
                  std::uint64_t connection = 0);
    // Keeps the frame for resending under the body's "msgId" without writing it.
    void sendDataWithResend(std::uint16_t command, const std::string &body);
    // For a message that waits for the server's acknowledgement: keeps the frame for resending, then
    // writes it, so an acknowledgement that arrives at once still finds it.
    bool sendDataAndKeepForResend(std::uint16_t command, const std::string &body, const BIMCommCallback &completion);
    // {"msgId": id} with the given command (1045).
    void sendAck(std::uint16_t command, const std::string &msgId);
    // {"conversationId", "msgId", "msgSequence"} with the given command (1046, 1047, 1146, 1147).
    void sendMessageAck(std::uint16_t command, const std::string &msgId, const std::string &conversationId,
                        std::int64_t msgSequence);

    void removeResendMessage(const std::string &msgId);
    // The upload retry records of media messages (see TcpClient::saveFileMessageToResendMap).
    void saveMessageToResendMap(const std::string &msgId, const std::shared_ptr<FileMessageInfo> &record);
    std::shared_ptr<FileMessageInfo> getResendMessage(const std::string &msgId);
    // Who takes a due retry record: the engine's message service.
    void setFileResendHandler(std::function<void(const std::shared_ptr<FileMessageInfo> &)> handler);
    // Posts the update of a message's send state to the request worker.
    void postMessageState(const std::string &msgId, int state);

    // Server clock.
    void onPong(std::uint32_t serverTime);
    void startDurationCounter();
    void durationCounter();
    void stopDurationCounter();

    // Callbacks registered with the TCP client; they run on the network thread.
    // moreWaiting: the next frame of the same burst follows at once, so new messages may wait for it to be stored
    // with it in one transaction; without it, every message held back is handed to the request worker.
    static void recvDataCallback(char *frame, int length, bool moreWaiting = false);
    static void sendDataCallback(const std::error_code &error, char *frame, int length,
                                 const BIMCommCallback &completion);
    static void reconnectPipeServer();
    static void connectToServerCallback(int state, int code, const char *text, int reserved);
    static void reconnectCallback(int state, int code, const char *text, int reserved);

    // Request worker, after a successful reconnect: synchronise, then log in again on that connection. session
    // counts logins and logouts, connection the TCP client's connections: once either has moved on (a logout, a
    // new login, or the connection is gone) the step ends quietly, so each connection gets one login, after its
    // own synchronisation. A failed synchronisation stops its connection, which then reconnects.
    void resyncAndLogin(std::uint64_t session, std::uint64_t connection);

private:
    PipelineClient();
    void runConnectThread(std::string host, int port);
    // The login request and completion of the current connection, read together.
    std::pair<std::shared_ptr<LoginRequest>, BIMCommCallback> loginOfSession() const;
    // Network thread: the next tick of the server-clock timer runs durationCounter.
    void waitForClockTick();

    BIMCommCallback m_loginCallback;
    std::shared_ptr<TcpClient> m_tcpClient;
    std::shared_ptr<LoginRequest> m_loginRequest;
    std::vector<std::shared_ptr<PipeLineHostInfo>> m_pipeHosts;
    std::shared_ptr<std::thread> m_connectThread;
    std::shared_ptr<asio::steady_timer> m_durationTimer;
    // Guards the login request and completion, written by the login thread and read by the network thread
    // and the request worker.
    mutable std::mutex m_loginMutex;
    // Counts connect threads and logouts: work that belongs to an earlier connection sees it change.
    std::atomic<std::uint64_t> m_session{0};
    // Reconnects of the session in a row whose synchronisation failed (resyncAndLogin).
    std::atomic<int> m_failedResyncs{0};
};

} // namespace IM
} // namespace Brevanto
