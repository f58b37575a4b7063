/*
 * Keeps the engine's server connection: it connects, logs in, frames outgoing bodies and routes
 * incoming frames. One network thread runs the TCP client's loop, while reloading after a
 * reconnect and storing message states go to ThreadPool. The first connection logs in at once; a
 * later one passes through reconnectPipeServer, reconnectCallback and resyncAndLogin, which
 * reloads the data before logging in. A login succeeds only when recvDataCallback sees its answer.
 * Two numbers keep late work out: m_session changes with each login start and logout, and the
 * connection number tells one connection from the next.
 */
#include "bimsdk/network/pipelineclient.h"

#include "bimsdk/bimdefine.h"
#include "bimsdk/cache/dao/groupdao.h"
#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/cache/sqlitepool.h"
#include "bimsdk/enginecallbacktable.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/enginetimings.h"
#include "bimsdk/jsontext.h"
#include "bimsdk/logtext.h"
#include "bimsdk/network/pipelineframe.h"
#include "bimsdk/network/protocolmanager.h"
#include "bimsdk/network/tcpclient.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/service/conversationservice.h"
#include "bimsdk/service/faceservice.h"
#include "bimsdk/service/friendshipservice.h"
#include "bimsdk/service/groupservice.h"
#include "bimsdk/service/userservice.h"
#include "bimsdk/threadpool.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>
#include <random>

namespace Brevanto {
namespace IM {

namespace {

// Connection states of the pipe login kept in the engine context.
constexpr int kLoginConnected = 1;
// Stays set from the moment the connection stands until the server has answered the login request.
constexpr int kLoginConnecting = 2;
constexpr int kLoginFailed = 4;

// Reconnects in a row whose synchronisation failed before the connection ends for good.
constexpr int kResyncAttempts = 3;

// Guards m_pipeHosts. shuffleHostList takes randomMutex while holding this one, so code that needs
// both must lock them in that order.
std::mutex &hostMutex()
{
    static std::mutex mutex;
    return mutex;
}

// One generator for every random draw of the pipeline client, seeded once from the system's entropy:
// two message ids made within one server-clock step must not share their digits.
std::mt19937 &randomEngine()
{
    static std::mt19937 engine{std::random_device{}()};
    return engine;
}

// Guards the generator, which has no locking of its own, and the digit table in createMsgId.
std::mutex &randomMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Signatures never go to standard output or a log line in the clear.
std::string maskedSignature(const std::string &userSig)
{
    return userSig.empty() ? std::string() : "***";
}

// This file passes 1 for a lost connection and 2 for connecting; the connection callbacks pass on
// the TCP client's own state unchanged.
void fireNetworkStatus(int state, int code, const char *text)
{
    EngineCallbackTable::instance().networkStatusListener.fire(static_cast<BIMNetworkStatus>(state), code, text);
}

// Uses the same numbers as the kLogin states: 1 connected, 2 connecting, 4 failed.
void fireConnectStatus(int state, int code, const char *text)
{
    EngineCallbackTable::instance().connectStatus.fire(static_cast<BIMLoginStatus>(state), code, text);
}

} // namespace

PipelineClient *PipelineClient::getInstance()
{
    static PipelineClient instance;
    return &instance;
}

PipelineClient::PipelineClient()
    : m_tcpClient(std::make_shared<TcpClient>())
{
    // What the network thread uses is made first, so that it is destroyed after this object at process exit.
    ThreadPool::instance();
    CallbackThreadPool::instance();
    OssUploadFileThreadPool::instance();
    OssDownloadFileThreadPool::instance();
    ProtocolManager::instance();
    SqlitePool::registry();
    // The hooks are static functions without an object pointer, which is why their bodies reach
    // the client through getInstance.
    m_tcpClient->setReadDataCallback(&PipelineClient::recvDataCallback);
    m_tcpClient->setSendDataCallback(&PipelineClient::sendDataCallback);
    m_tcpClient->setStopCallback(&PipelineClient::reconnectPipeServer);
}

PipelineClient::~PipelineClient()
{
    // Tasks of the worker pools use this object: they end before it goes. The pools would drop their queued
    // tasks at their own destruction a moment later anyway.
    for (WorkerPool *pool : std::initializer_list<WorkerPool *>{
             &ThreadPool::instance(), &CallbackThreadPool::instance(), &OssUploadFileThreadPool::instance(),
             &OssDownloadFileThreadPool::instance()})
        pool->stop();
    // The loop has to end first: the network thread sits in run, and the join below would
    // otherwise wait for it without end.
    m_tcpClient->endLoop();
    if (m_connectThread && m_connectThread->joinable()) {
        // A thread cannot join itself, so when this runs on the network thread the handle is only
        // let go.
        if (m_connectThread->get_id() != std::this_thread::get_id())
            m_connectThread->join();
        else
            m_connectThread->detach();
    }
    // The timer belongs to the loop and must be destroyed before shutdown drops that loop.
    m_durationTimer.reset();
    // The loop's pending work holds the TCP client; dropping the loop lets both go.
    m_tcpClient->shutdown();
}

// Copies both values under one lock, so a reconnect cannot pair the request of one login with the
// callback of another while startConnectThread replaces them.
std::pair<std::shared_ptr<LoginRequest>, BIMCommCallback> PipelineClient::loginOfSession() const
{
    std::lock_guard<std::mutex> lock(m_loginMutex);
    return {m_loginRequest, m_loginCallback};
}

void PipelineClient::addPipeHost(const std::string &host, std::uint16_t port)
{
    std::lock_guard<std::mutex> lock(hostMutex());
    // Only the pair counts as a duplicate: the same host with a second port becomes a second
    // entry.
    for (const auto &known : m_pipeHosts) {
        if (known->host == host && known->port == port)
            return;
    }
    auto info = std::make_shared<PipeLineHostInfo>();
    info->host = host;
    info->port = port;
    m_pipeHosts.push_back(info);
}

// Picks a random host by shuffling the list in place and taking its front, so the host that has
// just failed may come up again. With an empty list it returns null and leaves host and port as
// the caller set them.
std::shared_ptr<PipelineClient::PipeLineHostInfo> PipelineClient::shuffleHostList(std::string &host,
                                                                                  std::uint16_t &port)
{
    std::lock_guard<std::mutex> lock(hostMutex());
    if (m_pipeHosts.empty())
        return nullptr;
    {
        std::lock_guard<std::mutex> randomLock(randomMutex());
        std::shuffle(m_pipeHosts.begin(), m_pipeHosts.end(), randomEngine());
    }
    host = m_pipeHosts.front()->host;
    port = m_pipeHosts.front()->port;
    return m_pipeHosts.front();
}

void PipelineClient::startConnectThread(std::shared_ptr<LoginRequest> loginRequest, const std::string &host, int port,
                                        const BIMCommCallback &completion)
{
    // Raised before anything else, so a resynchronisation still queued for the previous login
    // finds its session number outdated and stops.
    ++m_session;
    m_failedResyncs = 0;
    if (m_connectThread && m_connectThread->joinable()) {
        // The network thread of the previous login may still wait for a reconnect: end its loop and let
        // the thread go before the new one replaces the loop's objects.
        m_tcpClient->endLoop();
        // A login started from a callback on the network thread must not wait for that same
        // thread.
        if (m_connectThread->get_id() != std::this_thread::get_id())
            m_connectThread->join();
        else
            m_connectThread->detach();
        // The old timer is bound to the old loop. If it stayed, startDurationCounter would find a
        // timer present and never start one on the new loop.
        stopDurationCounter();
    }
    // The port comes as an int, so values outside 16 bits can be caught here: 0 and 65536 are
    // refused, 1 and 65535 pass.
    if (host.empty() || port < 1 || port > 65535) {
        BIMLOG_ERROR("PipelineClient::startConnectThread no pipeline host to connect to (host \"%s\", port %d)",
                     host.c_str(), port);
        // No loop is left behind: later writes are reported as failed instead of waiting for a connection.
        m_tcpClient->shutdown();
        SdkContext::instance().setLoginStatus(kLoginFailed);
        fireConnectStatus(4, -1, "connect pipe failed");
        return;
    }
    {
        // Stored before the thread starts, because connectToServerCallback reads them on that
        // thread; every later reconnect logs in with the same pair.
        std::lock_guard<std::mutex> lock(m_loginMutex);
        m_loginCallback = completion;
        m_loginRequest = std::move(loginRequest);
    }
    // The loop exists before its thread starts, so a login that follows at once ends this thread's loop
    // and not the previous one.
    m_tcpClient->init();
    // std::thread copies the host, so the caller's string may go as soon as this returns.
    m_connectThread = std::make_shared<std::thread>(&PipelineClient::runConnectThread, this, host, port);
}

void PipelineClient::runConnectThread(std::string host, int port)
{
    try {
        fireNetworkStatus(2, 1000, "Connect");
        m_tcpClient->connect(host, port, &PipelineClient::connectToServerCallback);
    } catch (const std::exception &e) {
        std::cerr << "Exception: " << e.what() << "\n";
        BIMLOG_ERROR("PipelineClient::runConnectThread %s %s:%d", e.what(), host.c_str(), port);
        // Without a connection this thread has nothing to wait for: the logout step ends its loop, so
        // later writes are reported as failed instead of being queued on a loop that nobody runs.
        m_tcpClient->logout();
    }
    // Serves the loop until it ends. The joins in startConnectThread and the destructor wait for
    // this call to return.
    m_tcpClient->run();
}

// Handles the first connection of a login. Unlike reconnectCallback it sends the login request
// straight away, without loading data first. States other than connected are only passed on to the
// listener.
void PipelineClient::connectToServerCallback(int state, int code, const char *text, int)
{
    std::cout << "connectToServerCallback networkStatus:" << state << "\n"
              << "connectToServerCallback networkStatus code:" << code << "\n"
              << "connectToServerCallback networkStatus error:" << (text ? text : "") << std::endl;
    fireNetworkStatus(state, code, text);
    if (state != TcpClient::kConnected)
        return;
    PipelineClient *self = getInstance();
    SdkContext::instance().setLoginStatus(kLoginConnecting);
    const auto [request, completion] = self->loginOfSession();
    // The connection number is read here, so the login is tied to the connection that has just
    // been made.
    self->login(request, completion, self->m_tcpClient->connection());
    fireConnectStatus(2, 0, "connecting pipe");
}

// Sends the login request over one given connection. The completion is called here only when there
// is no connection or no request. The server's verdict reaches the client through the connect
// status fired in recvDataCallback.
void PipelineClient::login(const std::shared_ptr<LoginRequest> &request, const BIMCommCallback &completion,
                           std::uint64_t connection)
{
    std::cout << "PipelineClient login userId:" << (request ? request->userId() : std::string()) << "\n"
              << "PipelineClient login userSig:" << (request ? maskedSignature(request->userSig()) : std::string())
              << std::endl;
    if (m_tcpClient->getConnectState() != TcpClient::kConnected || !request) {
        if (const auto callback = completion.callback())
            callback(-1, "网络连接失败，无法登录", "", completion.userData());
        return;
    }
    // Zero stands for whichever connection is current now.
    if (connection == 0)
        connection = m_tcpClient->connection();
    // The connection may have been replaced since the caller read its number. The request is then
    // dropped without calling the completion, because the newer connection sends its own.
    if (!m_tcpClient->isCurrentConnection(connection)) {
        BIMLOG_INFO("PipelineClient::login connection %llu is gone; connection %llu logs in after its own "
                    "synchronisation",
                    static_cast<unsigned long long>(connection),
                    static_cast<unsigned long long>(m_tcpClient->connection()));
        return;
    }
    // Watched before it is handed over, so that no answer can come before the watch.
    m_tcpClient->watchLoginAnswer(engineTimings().pipeLoginAnswerTimeout, connection);
    // The completion stays empty because a finished write says nothing about the login;
    // loginAnswered ends the watch when the answer comes.
    sendData(PipelineCommand::kLogin, request->toJson(), BIMCommCallback(), connection);
}

void PipelineClient::logout(const std::shared_ptr<LogoutRequest> &, const BIMCommCallback &)
{
    // Comes first, so a resynchronisation already queued or running sees an outdated session and
    // does not log in again after the logout.
    ++m_session;
    m_tcpClient->logout();
    // Messages of this login still held go to the worker before its databases close, where they are refused.
    ProtocolManager::instance().closeHeldMessages();
    SqlitePool::closeAll();
}

// The TCP client's stop hook. It picks a host, reports the loss and the new attempt as two network
// states, and asks for a reconnect whose outcome arrives in reconnectCallback.
void PipelineClient::reconnectPipeServer()
{
    PipelineClient *self = getInstance();
    // Messages read before the connection ended are stored now, not with the next connection's first frame.
    ProtocolManager::instance().closeHeldMessages();
    std::string host;
    std::uint16_t port = 0;
    try {
        self->shuffleHostList(host, port);
        fireNetworkStatus(1, 1001, "Disconnected");
        fireNetworkStatus(2, 1002, "Connecting");
        self->m_tcpClient->do_reconnect(host, port, &PipelineClient::reconnectCallback);
    } catch (const std::exception &e) {
        BIMLOG_ERROR("pipelineClient::reconnect catch exception %s", e.what());
        // Tries once more with host and port as they stand, without a new shuffle.
        self->m_tcpClient->do_reconnect(host, port, &PipelineClient::reconnectCallback);
    }
}

void PipelineClient::reconnectCallback(int state, int code, const char *text, int)
{
    fireNetworkStatus(state, code, text);
    if (state != TcpClient::kConnected)
        return;
    PipelineClient *self = getInstance();
    // Taken now and not inside the task: a task that waits in the queue past a logout must compare
    // against the session it was made for.
    const std::uint64_t session = self->m_session.load();
    // Read here, on the network thread, where connections are made: the number is that of this connection.
    const std::uint64_t connection = self->m_tcpClient->connection();
    // The reload goes through many steps in turn. On the network thread it would hold up reading
    // and the timers for all that time.
    ThreadPool::instance().enqueue([session, connection] { getInstance()->resyncAndLogin(session, connection); });
}

// Reloads the data after a reconnect and then logs in. It runs on a pool worker while the network
// thread goes on, so session and connection can become outdated at any point and are checked again
// after each long step.
void PipelineClient::resyncAndLogin(std::uint64_t session, std::uint64_t connection)
{
    const auto current = [this, session, connection] {
        return m_session.load() == session && m_tcpClient->isCurrentConnection(connection);
    };
    if (!current())
        return;
    if (!syncAllInfo(current)) {
        // A reload cut short by a logout or a newer connection is not a failure and must not be
        // counted.
        if (!current())
            return;
        // Without its data the connection must not stay open unlogged: it closes and connects again. A store or a
        // server that keeps refusing would have the data asked for again every few seconds for ever: after a few
        // failed synchronisations in a row the connection ends for good and the client is told, as of a refused
        // login.
        const int failed = ++m_failedResyncs;
        // Failures 1 and 2 restart the connection, the third in a row ends it. A successful reload
        // or a new login sets the count back to 0.
        if (failed >= kResyncAttempts) {
            BIMLOG_ERROR("PipelineClient::resyncAndLogin synchronisation failed %d times in a row; the connection ends",
                         failed);
            m_tcpClient->logout();
            SdkContext::instance().setLoginStatus(kLoginFailed);
            fireConnectStatus(4, kBIMLoginSyncFailed, "synchronisation failed");
            return;
        }
        BIMLOG_ERROR("PipelineClient::resyncAndLogin synchronisation failed (%d of %d); the connection starts again",
                     failed, kResyncAttempts);
        // Names the connection, so that a newer one made in the meantime is not the one asked to
        // stop.
        m_tcpClient->requestStop(connection);
        return;
    }
    m_failedResyncs = 0;
    // The session or connection may have ended during the last loading step, after syncAllInfo
    // made its own last check.
    if (!current())
        return;
    EngineCallbackTable::instance().afterLoginLoadStatus.fire(kBIMLoadingDone, 0, "loading success");
    SdkContext::instance().setLoginStatus(kLoginConnecting);
    const auto [request, completion] = loginOfSession();
    login(request, completion, connection);
}

// Loads the client's data in a fixed order: friends, groups, conversations, offline messages,
// robots, faces. It returns false at the first failing step it checks, and asks proceed between
// steps so that an outdated reload ends early.
bool PipelineClient::syncAllInfo(const std::function<bool()> &proceed)
{
    // An empty proceed means that the reload is never stopped from outside.
    const auto stopped = [&proceed] { return proceed && !proceed(); };
    const auto &loadStatus = EngineCallbackTable::instance().afterLoginLoadStatus;

    loadStatus.fire(kBIMLoadingStep1, 0, "loading");
    const auto userService = std::make_shared<UserService>();
    const std::map<std::string, std::int64_t> sequences = userService->syncApiCheckUpdate();
    // A family the server gave no sequence for is loaded from its start.
    const auto seq = [&sequences](const char *name) -> std::int64_t {
        const auto found = sequences.find(name);
        return found == sequences.end() ? -1 : found->second;
    };
    loadStatus.fire(kBIMLoadingStep2, 0, "loading");

    const auto friendship = std::make_shared<FriendshipService>();
    // The lambdas capture locals by reference, so they may run only inside this function. They run
    // in the order listed.
    const std::function<bool()> friendSteps[] = {
        [&] { return friendship->loadFriendApplicationList(seq("syncFriendApplySequence")); },
        [&] { return friendship->loadFrindListFromWeb(seq("syncFriendSequence")); },
        [&] { return friendship->loadFriendProfileFromWeb(seq("syncFriendInfoSequence")); },
        [&] { return friendship->loadBlackListFromWeb(seq("syncBlackSequence")); },
    };
    // Asking stopped before each step means that at most the step already running is finished
    // after a logout.
    for (const auto &step : friendSteps) {
        if (stopped() || !step())
            return false;
    }
    loadStatus.fire(kBIMLoadingStep3, 0, "loading");

    const auto groupService = std::make_shared<GroupService>();
    if (stopped() || !groupService->loadGroupFromWeb(seq("syncJoinedGroupSequence")))
        return false;
    // Handed to both conversation calls below; the offline loads at the end then go through these
    // two lists.
    std::vector<std::string> groupIds;
    std::vector<std::string> userIds;
    const auto conversations = std::make_shared<ConversationService>();
    if (stopped() || !conversations->getConversationFromWeb(groupIds, userIds))
        return false;
    if (stopped() || !conversations->getConversationSetFromWeb(seq("syncConversationSetSequence"), groupIds, userIds))
        return false;
    if (stopped())
        return false;
    groupService->loadConversationGroupInfo();
    // Also the outcome for empty lists: loadEach returns ok unchanged when it has no ids, so a
    // failure here then ends the reload at the groups.
    bool ok = userService->loadConversationUserInfo();
    loadStatus.fire(kBIMLoadingStep4, 0, "loading");

    // Each offline load replaces the outcome: only the last one of each list decides.
    const auto loadEach = [&](const std::vector<std::string> &ids,
                              const std::function<bool(const std::string &)> &load) {
        for (const std::string &id : ids) {
            if (stopped())
                return false;
            // Results false then true for two ids give true; true then false give false.
            ok = load(id);
        }
        return ok;
    };
    if (!loadEach(groupIds, [&](const std::string &id) { return groupService->getGroupOfflineMessage(id); }))
        return false;
    if (!loadEach(userIds, [&](const std::string &id) { return userService->getUserSingleOfflineMessage(id); }))
        return false;
    if (!friendship->syncRobotInfo()) {
        BIMLOG_ERROR("PipelineClient sync robot info error");
        return false;
    }
    GroupDao().saveExistGroupInSDK();
    if (stopped())
        return false;
    // The last step's result is the result of the whole reload.
    return std::make_shared<FaceService>()->loadFaceFromWeb();
}

std::int64_t PipelineClient::serverTimeMs()
{
    return SdkContext::instance().serverTimeMs();
}

// Builds an id from the prefix, eight random digits and the server time in milliseconds. The
// digits are also appended to the caller's string, which is not cleared first.
std::string PipelineClient::createMsgId(int, const std::string &prefix, std::string &digits)
{
    std::string id = prefix + "_";
    {
        std::lock_guard<std::mutex> lock(randomMutex());
        // Being static, the table keeps its order from call to call and is shuffled further each
        // time, so it may be touched only under randomMutex.
        static std::array<int, 10> digitTable{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        std::mt19937 &engine = randomEngine();
        std::shuffle(digitTable.begin(), digitTable.end(), engine);
        std::uniform_int_distribution<int> pick(0, 9);
        for (int i = 0; i < 8; ++i) {
            int index = pick(engine);
            // Draws again only for the first place, so the eight digits never begin with 0 and
            // read as a number from 10000000 to 99999999.
            while (i == 0 && digitTable[size_t(index)] == 0)
                index = pick(engine);
            const char digit = static_cast<char>('0' + digitTable[size_t(index)]);
            id.push_back(digit);
            digits.push_back(digit);
        }
    }
    id += "_" + std::to_string(serverTimeMs());
    // Two underscores, eight digits and a 13-digit time take 23 characters, so a prefix of up to 9
    // keeps the readable form. With 10 the id has 33 characters and its hash is returned.
    if (id.size() <= 32)
        return id;
    return SdkContext::md5Hex(id);
}

// Handles an answer that carries an error code. A refused message is taken out of the resend map
// and its state stored as 3; the error then goes to the listener, if one is set, with its code
// mapped.
void PipelineClient::onErrorMessage(int command, Json::Value &json)
{
    if (command == PipelineCommand::kSingleMessageAck || command == PipelineCommand::kGroupMessageAck ||
        command == PipelineCommand::kTransferMessageAck) {
        // Indexing a non-const value creates missing keys as null, so an absent id reads as an
        // empty string.
        const std::string msgId = json["data"]["msgId"].asString();
        m_tcpClient->removeFromResendMap(msgId);
        // The task runs later on another thread, while the caller's value is changed below and
        // ends with the caller.
        Json::Value copy = json;
        ThreadPool::instance().enqueue([copy]() {
            const Json::Value &data = copy["data"];
            MessageDao dao;
            if (!dao.updateMessageSendState(data["msgId"].asString(), data["conversationId"].asString(), 3,
                                            data["msgSequence"].asInt64()))
                BIMLOG_ERROR("PipelineClient::onMessageAck");
        });
    }
    const auto &slot = EngineCallbackTable::instance().errorMessage;
    if (!slot.isSet())
        return;
    // Replaces the server's code inside the object, so the text made next carries the mapped one
    // beside the untouched rest.
    json["code"] = SdkContext::instance().mapResultCode(json["code"].asInt());
    const std::string text = writeCompactJson(json);
    slot.fire(text.c_str());
}

// Frames the body and passes it to the TCP client. A body that does not fit is reported to the
// completion with 1002 before this returns false, so the caller hears of it both ways.
bool PipelineClient::sendData(std::uint16_t command, const std::string &body, const BIMCommCallback &completion,
                              std::uint64_t connection)
{
    std::vector<char> frame;
    if (!buildPipelineFrame(command, body, frame)) {
        BIMLOG_ERROR("PipelineClient::sendData body of %zu bytes does not fit a frame, command = %x", body.size(),
                     static_cast<unsigned>(command));
        if (const auto callback = completion.callback())
            callback(1002, "message too long", body.c_str(), completion.userData());
        return false;
    }
    return m_tcpClient->send(frame.data(), static_cast<int>(frame.size()), completion, connection);
}

// Only puts the frame into the resend map; this call itself writes nothing to the connection.
void PipelineClient::sendDataWithResend(std::uint16_t command, const std::string &body)
{
    std::vector<char> frame;
    if (!buildPipelineFrame(command, body, frame)) {
        BIMLOG_ERROR("PipelineClient::sendDataWithResend body of %zu bytes does not fit a frame", body.size());
        return;
    }
    m_tcpClient->saveMessageToResendMap(frame.data(), static_cast<int>(frame.size()));
}

bool PipelineClient::sendDataAndKeepForResend(std::uint16_t command, const std::string &body,
                                              const BIMCommCallback &completion)
{
    std::vector<char> frame;
    // sendData builds the frame again, fails the same way, logs it and calls the completion, so
    // the refusal is reported in one place.
    if (!buildPipelineFrame(command, body, frame))
        return sendData(command, body, completion); // reports the refusal
    // Kept before it is sent: a quick acknowledgement must find the entry there to remove, or the
    // message would be kept after it was answered.
    m_tcpClient->saveMessageToResendMap(frame.data(), static_cast<int>(frame.size()));
    return m_tcpClient->send(frame.data(), static_cast<int>(frame.size()), completion);
}

// Confirms a frame by its id alone. The empty completion means that nobody is told if the write
// fails.
void PipelineClient::sendAck(std::uint16_t command, const std::string &msgId)
{
    Json::Value body(Json::objectValue);
    body["msgId"] = msgId;
    sendData(command, writeCompactJson(body), BIMCommCallback());
}

void PipelineClient::sendMessageAck(std::uint16_t command, const std::string &msgId, const std::string &conversationId,
                                    std::int64_t msgSequence)
{
    Json::Value body(Json::objectValue);
    body["msgId"] = msgId;
    body["conversationId"] = conversationId;
    // The cast selects the library's 64-bit type, so large sequence numbers keep all their digits.
    body["msgSequence"] = Json::Int64(msgSequence);
    sendData(command, writeCompactJson(body), BIMCommCallback());
}

void PipelineClient::removeResendMessage(const std::string &msgId)
{
    m_tcpClient->removeFromResendMap(msgId);
}

void PipelineClient::saveMessageToResendMap(const std::string &msgId, const std::shared_ptr<FileMessageInfo> &record)
{
    m_tcpClient->saveFileMessageToResendMap(msgId, record);
}

std::shared_ptr<FileMessageInfo> PipelineClient::getResendMessage(const std::string &msgId)
{
    return m_tcpClient->getResendMessage(msgId);
}

void PipelineClient::setFileResendHandler(std::function<void(const std::shared_ptr<FileMessageInfo> &)> handler)
{
    m_tcpClient->setFileResendHandler(std::move(handler));
}

// Returns before the state is stored. The lambda holds its own copy of the id, and a failed update
// shows only in the log.
void PipelineClient::postMessageState(const std::string &msgId, int state)
{
    ThreadPool::instance().enqueue([msgId, state]() {
        MessageDao dao;
        if (!dao.updateMessageSendState(msgId, state))
            BIMLOG_ERROR("PipelineClient::postMessageState msgId = %s, state = %d not stored", msgId.c_str(), state);
    });
}

// Sets the server clock from a pong, whose time is in whole seconds like the local one taken
// beside it. The first pong also starts the tick that moves the clock on between pongs; later
// pongs find the timer running.
void PipelineClient::onPong(std::uint32_t serverTime)
{
    SdkContext &context = SdkContext::instance();
    const std::int64_t local = static_cast<std::int64_t>(std::time(nullptr));
    context.applyPong(static_cast<std::int64_t>(serverTime), local);
    startDurationCounter();
    BIMLOG_DEBUG("receive pong serverTime:%lld,localTime:%lld,diffTime:%lld", static_cast<long long>(serverTime),
                 static_cast<long long>(local), static_cast<long long>(context.diffTime()));
}

void PipelineClient::startDurationCounter()
{
    if (m_durationTimer)
        return;
    // Without a loop there is nothing to run a timer on; the next pong tries again.
    asio::io_context *loop = m_tcpClient->getIoContext();
    if (!loop)
        return;
    m_durationTimer = std::make_shared<asio::steady_timer>(*loop);
    m_durationTimer->expires_after(engineTimings().serverClockTick);
    waitForClockTick();
}

void PipelineClient::waitForClockTick()
{
    // Cancelling cannot call back a handler that is already queued with success. The weak pointer
    // lets such a handler see that stopDurationCounter has dropped its timer.
    std::weak_ptr<asio::steady_timer> timer = m_durationTimer;
    m_durationTimer->async_wait([this, timer](const std::error_code &error) {
        if (error == asio::error::operation_aborted || timer.expired())
            return;
        durationCounter();
    });
}

void PipelineClient::durationCounter()
{
    SdkContext &context = SdkContext::instance();
    // Each tick stands for three seconds of server time.
    context.addDuration(3);
    if (m_durationTimer) {
        // Counts from the previous expiry, not from now, so delays do not add up: with a
        // three-second tick, one due at 3.0 s and run at 3.2 s sets the next for 6.0 s.
        m_durationTimer->expires_at(m_durationTimer->expiry() + engineTimings().serverClockTick);
        waitForClockTick();
    }
    BIMLOG_INFO("pongServerTime(%lld), duration(%lld), serverTimeMap(%lld)",
                static_cast<long long>(context.pongServerTime()), static_cast<long long>(context.duration()),
                static_cast<long long>(serverTimeMs()));
}

void PipelineClient::stopDurationCounter()
{
    if (!m_durationTimer)
        return;
    // The waiting handler then gets operation_aborted and returns without adding a tick.
    m_durationTimer->cancel();
    m_durationTimer.reset();
}

// Takes one whole frame from the TCP client. Pongs are binary and handled first; other bodies must
// be JSON and go to the error path, the login branch or ProtocolManager.
void PipelineClient::recvDataCallback(char *frame, int length, bool moreWaiting)
{
    // The last frame of a burst hands the new messages held so far to the request worker, whatever it is.
    struct EndOfBurst
    {
        bool moreWaiting;
        // A destructor covers every way out of the function, early returns and caught exceptions
        // included, so held messages are not left waiting when the last frame is a pong or
        // unreadable.
        ~EndOfBurst()
        {
            if (!moreWaiting)
                ProtocolManager::instance().flushNewMessages();
        }
    } endOfBurst{moreWaiting};
    const std::uint16_t command = frameCommand(frame);
    BIMLOG_DEBUG("readData command:%x", static_cast<unsigned>(command));
    // Writes one byte past the frame, so the buffer must have room for length + 1 bytes.
    frame[length] = 0;
    const char *body = frame + kFrameHeaderLength;
    const char *bodyEnd = frame + length;
    if (command != PipelineCommand::kPong)
        std::cout << "TcpClient::readData:" << length << " command " << command << " "
                  << maskSecrets(describeJsonText(body, bodyEnd)) << std::endl;
    try {
        if (command == PipelineCommand::kPong) {
            // The time takes four bytes; a shorter body would be read past its end.
            if (length - kFrameHeaderLength < 4) {
                BIMLOG_ERROR("recvDataCallback pong of %d bytes ignored", length - kFrameHeaderLength);
                return;
            }
            getInstance()->onPong(readBigEndian32(body));
            return;
        }
        Json::Value json;
        std::string errors;
        if (!readJson(body, bodyEnd, json, errors)) {
            std::cout << "TcpClient::readData parse json error:" << errors << std::endl;
            std::printf("TcpClient::readData parse json error, command %u, body of %d bytes\n",
                        static_cast<unsigned>(command), length - kFrameHeaderLength);
            BIMLOG_ERROR("recvDataCallback command %x: body is not JSON", static_cast<unsigned>(command));
            return;
        }
        const std::string text = writeCompactJson(json);
        // A refused recall goes to its own handler, which keeps the message and tells the recall's caller.
        if (json.isObject() && json.isMember("code") && json["code"].asInt() != 0 &&
            command != PipelineCommand::kLogin && command != PipelineCommand::kRecallMessageAck) {
            BIMLOG_ERROR("receive command = %x, code = %d", static_cast<unsigned>(command), json["code"].asInt());
            getInstance()->onErrorMessage(command, json);
            return;
        }
        if (command == PipelineCommand::kLogin) {
            // Comes before the code is looked at: a refusal is an answer too and must end the
            // watch.
            getInstance()->m_tcpClient->loginAnswered();
            const int code = json.isObject() ? json["code"].asInt() : 0;
            std::cout << "recvDataCallback code:" << code << std::endl;
            if (code == 0) {
                SdkContext::instance().setLoginStatus(kLoginConnected);
                getInstance()->m_tcpClient->heartbeat();
                // Messages sent while the connection was away go out now, not at their next time-out.
                getInstance()->m_tcpClient->writeKeptFrames();
                fireConnectStatus(1, 0, "connect pipe successed");
            } else {
                SdkContext::instance().setLoginStatus(kLoginFailed);
                fireConnectStatus(4, code, "connect pipe failed");
            }
            return;
        }
        if (command == PipelineCommand::kNoAction)
            return;
        // Handlers get the body both as compact text and parsed, and moreWaiting tells them
        // whether the burst goes on.
        ProtocolManager::instance().proto_run(command, text, json, moreWaiting);
    } catch (const std::exception &e) {
        // Conversions such as asInt throw on values of the wrong kind. Caught here, one bad frame
        // is dropped and the network thread goes on.
        BIMLOG_ERROR("recvDataCallback json catch exception %s", e.what());
    }
}

// Called with the outcome of a write and tells the sender's completion. Code 0 means that the
// frame was written, not that the server accepted it.
void PipelineClient::sendDataCallback(const std::error_code &error, char *frame, int length,
                                      const BIMCommCallback &completion)
{
    const std::uint16_t command = frameCommand(frame);
    // These acknowledgements and heartbeats are the engine's own frames, so they are logged and no
    // completion is called.
    if (command == PipelineCommand::kPushAck || command == PipelineCommand::kSingleMessageAck ||
        command == PipelineCommand::kGroupMessageAck || command == PipelineCommand::kHeartbeat) {
        BIMLOG_WARN("send ping confirm message command = %x ", static_cast<unsigned>(command));
        return;
    }
    // The completion gets the body as a C string, so it needs an end mark; here too the buffer
    // must have one byte more than the frame.
    frame[length] = 0;
    const auto callback = completion.callback();
    if (!callback)
        return;
    const char *body = frame + kFrameHeaderLength;
    if (!error)
        callback(0, "send success", body, completion.userData());
    else if (error == asio::error::connection_refused)
        callback(-1, "net work refused!", body, completion.userData());
    else
        callback(1002, "network disconnect", body, completion.userData());
}

} // namespace IM
} // namespace Brevanto
