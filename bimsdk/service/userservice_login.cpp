// UserService: login and logout. The caller's thread prepares the user's folders and database; a login thread
// of its own then logs in over the web API, upgrades the database, synchronises the user's data and hands the
// pipeline client what it needs to connect.

#include "bimsdk/bimdefine.h"
#include "bimsdk/cache/dao/daoutil.h"
#include "bimsdk/cache/localdatabase.h"
#include "bimsdk/cache/sqlitelibrary.h"
#include "bimsdk/cache/sqlitepool.h"
#include "bimsdk/enginecallbacktable.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/enginetimings.h"
#include "bimsdk/jsontext.h"
#include "bimsdk/logtext.h"
#include "bimsdk/network/httpclient.h"
#include "bimsdk/network/packet.h"
#include "bimsdk/network/pipelineclient.h"
#include "bimsdk/network/webapi/response/httpresponse.h"
#include "bimsdk/network/webapi/userwebapi.h"
#include "bimsdk/network/webapi/webapicall.h"
#include "bimsdk/ownedthreads.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/service/servicesupport.h"
#include "bimsdk/service/upgradeservice.h"
#include "bimsdk/service/userservice.h"
#include "bimsdk/service/webanswers.h"
#include "bimsdk/sessionepoch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <system_error>

namespace Brevanto::IM {

namespace webanswers {

std::vector<PipelineAddress> pipelineAddressesOf(const Json::Value &data)
{
    std::vector<PipelineAddress> addresses;
    const auto addOne = [&addresses](const Json::Value &entry) {
        const std::string host = entry["pipelineHost"].asString();
        const long long port = entry["pipelinePort"].asInt64();
        if (host.empty() || port < 1 || port > 65535) {
            BIMLOG_ERROR("web login pipeline address \"%s\" port %lld refused", host.c_str(), port);
            return;
        }
        addresses.push_back({host, static_cast<std::uint16_t>(port)});
    };
    if (data.isObject()) {
        addOne(data);
    } else if (data.isArray()) {
        for (const Json::Value &entry : data)
            addOne(entry);
    }
    return addresses;
}

} // namespace webanswers

namespace {

constexpr char kLoginPath[] = "v3/user/login";
constexpr char kLoginPacketMsgId[] = "77857";

// The logins of the process, one at a time: each login call starts a numbered run on a thread of its own, and a
// later login or a logout ends the runs before it at their next step. The completion of the latest login call
// is kept here as well; it is read and written under the same lock.
class LoginRuns
{
public:
    static LoginRuns &instance()
    {
        static LoginRuns runs;
        return runs;
    }

    // Keeps the completion of a new login call and ends the runs before it; returns the new run.
    std::uint64_t begin(const BIMCommCallback &completion)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_completion = completion;
        ++m_current;
        m_changed.notify_all();
        return m_current;
    }

    // A logout: no run is current any more.
    void endAll()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_current;
        m_changed.notify_all();
    }

    bool isCurrent(std::uint64_t run) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return run == m_current;
    }

    // Waits for the delay; false, at once, when the run ends meanwhile.
    bool waitWhileCurrent(std::uint64_t run, std::chrono::milliseconds delay)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return !m_changed.wait_for(lock, delay, [&] { return run != m_current; });
    }

    // Runs step under the lock when the run is current, so that no logout or login comes between the check and
    // the step; returns whether it ran.
    bool whileCurrent(std::uint64_t run, const std::function<void()> &step)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (run != m_current)
            return false;
        step();
        return true;
    }

    // Completes the latest login call when the run is still current.
    void report(std::uint64_t run, int code, const std::string &error, const std::string &data)
    {
        BIMCommCallback completion;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (run != m_current)
                return;
            completion = m_completion;
        }
        complete(completion, code, error, data);
    }

    // Starts the run's thread; threads of earlier runs that have ended are joined here.
    void start(std::function<void()> body) { m_threads.start(std::move(body)); }

    LoginRuns(const LoginRuns &) = delete;
    LoginRuns &operator=(const LoginRuns &) = delete;

private:
    LoginRuns()
    {
        // What a login thread uses is made first, so that it outlives this object at process exit.
        PipelineClient::getInstance();
        HttpClient::instance();
    }

    // Process exit: every run ends at its next step and is joined.
    ~LoginRuns()
    {
        endAll();
        m_threads.joinAll();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_current = 0;
    BIMCommCallback m_completion;
    OwnedThreads m_threads;
};

void fireLoadStatus(BIMLoadingStatus status, const char *text)
{
    EngineCallbackTable::instance().afterLoginLoadStatus.fire(status, 0, text);
}

// The pipeline client learns the hosts the web login names.
void addPipelineHosts(const Json::Value &data, PipelineClient &pipeline)
{
    for (const webanswers::PipelineAddress &address : webanswers::pipelineAddressesOf(data))
        pipeline.addPipeHost(address.host, address.port);
}

std::shared_ptr<LoginRequest> loginPacket(const std::string &userId, const std::string &userSig)
{
    const SdkContext &context = SdkContext::instance();
    auto request = std::make_shared<LoginRequest>();
    request->setMsgId(kLoginPacketMsgId);
    request->setAppId(context.appId());
    request->setUserId(userId);
    request->setUserSig(userSig);
    request->setImei(context.imei());
    request->setClientType(static_cast<std::uint8_t>(context.clientType()));
    request->setSdkVersion(context.sdkVersion());
    return request;
}

// How posting the web login ended.
enum class WebLoginPost
{
    Answered,   // a transfer completed: the answer is in
    Ended,      // a logout or a newer login ended the run
    Unanswered, // the login's deadline passed without a completed transfer
};

// The transfer library's code for a transfer that ran out of time.
constexpr int kTransferTimedOut = 28;

// Posts the web login, and again after each failed transfer, until one completes or the login's deadline has
// passed; then `cause` names the last transfer's error
// (the last one that had its full time).
WebLoginPost postWebLogin(LoginRuns &runs, std::uint64_t run, const std::string &userId, const std::string &userSig,
                          std::string &answer, std::string &cause)
{
    using std::chrono::milliseconds;
    using Clock = std::chrono::steady_clock;
    const SdkContext &context = SdkContext::instance();
    const std::string url = context.buildWebApiUrl(kLoginPath, webapi::nowSeconds());
    BIMLOG_DEBUG("login url:%s", url.c_str());
    Json::Value request(Json::objectValue);
    request["userId"] = userId;
    request["userSig"] = userSig;
    request["clientType"] = static_cast<int>(context.clientType());
    request["imei"] = context.imei();
    const std::string body = writeCompactJson(request);
    BIMLOG_DEBUG("login postData: %s", describeJsonText(body).c_str());
    const EngineTimings &timings = engineTimings();
    const Clock::time_point deadline = Clock::now() + timings.loginWebDeadline;
    for (;;) {
        if (!runs.isCurrent(run))
            return WebLoginPost::Ended;
        // The last transfer ends with the deadline.
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        const milliseconds timeout = std::clamp(left, milliseconds(1), timings.loginWebTimeout);
        answer.clear();
        const int code = webapi::send(url, kLoginPath, body, answer, timeout);
        if (code == 0)
            return WebLoginPost::Answered;
        BIMLOG_WARN("login CURLcode:%d", code);
        // A last transfer the deadline cut short says only that time ran out: the cause stays the one of the
        // full transfer before it.
        const bool cutShort = code == kTransferTimedOut && timeout < timings.loginWebTimeout;
        if (!cutShort || cause.empty())
            cause = HttpClient::errorText(code) + " (transfer code " + std::to_string(code) + ")";
        if (Clock::now() + timings.loginRetryInterval >= deadline)
            return WebLoginPost::Unanswered;
        if (!runs.waitWhileCurrent(run, timings.loginRetryInterval))
            return WebLoginPost::Ended;
    }
}

// Whether SQLite's refusal (the last one this thread saw) comes of a full disk: SQLite says so, or it could not
// write (an I/O error, as a full disk may also show) and the database's file system has no room left.
bool refusedForAFullDisk()
{
    const DatabaseFailure &refusal = daoutil::lastRefusalOnThread();
    if ((refusal.code & 0xff) == SQLITE_FULL)
        return true;
    if ((refusal.code & 0xff) != SQLITE_IOERR)
        return false;
    constexpr std::uintmax_t kNoRoom = 64 * 1024;
    std::error_code error;
    const std::filesystem::space_info space =
        std::filesystem::space(std::filesystem::path(userDatabasePath()).parent_path(), error);
    return !error && space.available < kNoRoom;
}

// The report of a login step that could not store: a full disk is named, since nothing of the login can be kept
// until there is room; any other refusal keeps the step's own code and text.
void reportStoreFailure(LoginRuns &runs, std::uint64_t run, int code, const char *text)
{
    if (refusedForAFullDisk())
        runs.report(run, kBIMLoginStoreFull,
                    "disk is full: the user's database cannot be written (" + daoutil::lastRefusalOnThread().text + ")",
                    std::string());
    else
        runs.report(run, code, text, std::string());
}

void runLogin(std::uint64_t run, const std::string &userId, const std::string &userSig,
              const BIMCommCallback &completion)
{
    LoginRuns &runs = LoginRuns::instance();
    try {
        std::string answer;
        std::string cause;
        switch (postWebLogin(runs, run, userId, userSig, answer, cause)) {
        case WebLoginPost::Answered:
            break;
        case WebLoginPost::Ended:
            return;
        case WebLoginPost::Unanswered:
            BIMLOG_ERROR("web login got no answer within %lld ms: %s",
                         static_cast<long long>(engineTimings().loginWebDeadline.count()), cause.c_str());
            runs.report(run, kBIMLoginWebUnanswered, "web login got no answer: " + cause, std::string());
            return;
        }
        BIMLOG_DEBUG("login response: %s", describeJsonText(answer).c_str());
        Json::Value parsed;
        std::string errors;
        if (!readJson(answer, parsed, errors)) {
            std::cout << "UserService login response to json error:" << maskSecrets(errors) << std::endl;
            BIMLOG_ERROR("web login answer is not JSON: %s", errors.c_str());
            runs.report(run, kBIMLoginWebUnreadable, "web login answer is not JSON", std::string());
            return;
        }
        const Json::Value &root = parsed;
        if (!root.isObject() || !root["code"].isIntegral() || !(root["error"].isString() || root["error"].isNull())) {
            BIMLOG_ERROR("web login answer has no numeric \"code\" or no text \"error\"");
            runs.report(run, kBIMLoginWebUnreadable, "web login answer has no code", std::string());
            return;
        }
        const int code = root["code"].asInt();
        const std::string error = root["error"].asString();
        if (code != 0) {
            BIMLOG_ERROR("web login ret code = %d, error = %s", code, error.c_str());
            runs.report(run, code, error, answer);
            return;
        }
        runs.report(run, 0, error, answer);
        // A login replaced by a newer one stops here: the steps below work on the current user's files, and its
        // upgrade would hold the newer login's database while that login synchronises.
        if (!runs.isCurrent(run))
            return;

        try {
            Upgradeservice upgrade;
            if (upgrade.needUpgrade()) {
                fireLoadStatus(kBIMLoadingUpgrading, "upgrading");
                upgrade.doUpgrade();
            }
        } catch (const std::exception &e) {
            BIMLOG_ERROR("web login: the local database cannot be upgraded: %s", e.what());
            reportStoreFailure(runs, run, kBIMLoginLocalStoreFailed, "local database cannot be upgraded");
            return;
        }
        if (!runs.isCurrent(run))
            return;
        createUpgradedIndexes();
        SqlitePool::createUserPool();

        PipelineClient &pipeline = *PipelineClient::getInstance();
        daoutil::lastRefusalOnThread() = DatabaseFailure();
        if (!pipeline.syncAllInfo([&runs, run] { return runs.isCurrent(run); })) {
            if (!runs.isCurrent(run))
                return;
            BIMLOG_ERROR("web login: the synchronisation failed; the pipe is not connected");
            reportStoreFailure(runs, run, kBIMLoginSyncFailed, "login synchronisation failed");
            return;
        }
        if (!runs.isCurrent(run))
            return;
        fireLoadStatus(kBIMLoadingDone, "loading success");

        addPipelineHosts(root["data"], pipeline);
        const std::shared_ptr<LoginRequest> packet = loginPacket(userId, userSig);
        std::string host;
        std::uint16_t port = 0;
        pipeline.shuffleHostList(host, port);
        runs.whileCurrent(run, [&] { pipeline.startConnectThread(packet, host, port, completion); });
    } catch (const std::exception &e) {
        BIMLOG_ERROR("web login catch exception %s", e.what());
        runs.report(run, kBIMLoginWebUnreadable, std::string("web login answer cannot be used: ") + e.what(),
                    std::string());
    }
}

} // namespace

void UserService::login(const char *userId, const char *userSig, const BIMCommCallback &callback)
{
    const std::string id = userId ? userId : "";
    const std::string signature = userSig ? userSig : "";
    SdkContext &context = SdkContext::instance();
    const std::string rootFolder = context.fileDir();
    LoginRuns &runs = LoginRuns::instance();
    const std::uint64_t run = runs.begin(callback);
    context.setUserId(id);
    context.setUserSig(signature);
    if (rootFolder.empty()) {
        BIMLOG_ERROR("UserService::login: no data folder configured (sdk_config_file_dir)");
        runs.report(run, kBIMLoginNoRootFolder, "sdk root dir is empty", std::string());
        return;
    }
    // The databases of an earlier login close; work posted for it never reaches this user's database.
    SqlitePool::closeAll();
    context.clearGroupSets();
    context.setCurrentConversationId(std::string());
    if (!context.makeUserFolders()) {
        BIMLOG_ERROR("UserService::login: the user's folders cannot be made");
        runs.report(run, kBIMLoginLocalStoreFailed, "user folder cannot be made", std::string());
        return;
    }
    daoutil::lastRefusalOnThread() = DatabaseFailure();
    if (!initLocalDatabase()) {
        BIMLOG_ERROR("UserService::login: the user's database cannot be prepared");
        reportStoreFailure(runs, run, kBIMLoginLocalStoreFailed, "local database cannot be opened");
        return;
    }
    const std::uint64_t epoch = sessionepoch::current();
    try {
        runs.start([run, epoch, id, signature, callback] {
            const sessionepoch::Scope scope(epoch);
            runLogin(run, id, signature, callback);
        });
    } catch (const std::system_error &e) {
        BIMLOG_ERROR("UserService::login: the login thread cannot start: %s", e.what());
        runs.report(run, kBIMLoginLocalStoreFailed, "login thread cannot start", std::string());
    }
}

void UserService::logout(const BIMCommCallback &callback)
{
    LoginRuns::instance().endAll();
    UserWebapi webapi;
    HttpResponse response;
    webapi.logout(response);
    if (callback.callback()) {
        std::cout << "UserService::logout:" << response.getCode() << " " << maskSecrets(response.getError())
                  << std::endl;
        complete(callback, 0, response.getError(), std::string());
    }
    PipelineClient::getInstance()->logout(std::make_shared<LogoutRequest>(), BIMCommCallback());
}

} // namespace Brevanto::IM
