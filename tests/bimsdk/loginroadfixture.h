#pragma once

// The engine logged in through its facade, against the web API peer (login, synchronisation, logout) and the
// pipeline peer (pipe login), with shortened timings and the connection callbacks recorded. Engine state is
// process-wide; every case runs in a process of its own.

#include "bimsdk/bimcallback.h"
#include "bimsdk/bimmanager.h"
#include "bimsdk/enginetimings.h"
#include "bimsdk/threadpool.h"
#include "loginroadscript.h"
#include "pipelinetestsupport.h"
#include "servicetestsupport.h"
#include "tempdir.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace loginroadtest {

using namespace Brevanto::IM;
using namespace pipelinetest;

struct LoginReport
{
    int code = 0;
    std::string error;
    std::string data;
    std::thread::id thread;
};

// The completions of login calls, each also recorded as "login|<code>" among the status callbacks.
class LoginReports
{
public:
    BIMCommCallback callback()
    {
        return BIMCommCallback(
            [](int code, const char *error, const char *data, const void *userData) {
                auto *self = static_cast<LoginReports *>(const_cast<void *>(userData));
                // Recorded first: whoever sees the report finds its record among the status callbacks.
                Recorder::instance().add("login|" + std::to_string(code));
                std::lock_guard<std::mutex> lock(self->m_mutex);
                self->m_reports.push_back({code, error ? error : "", data ? data : "", std::this_thread::get_id()});
            },
            this);
    }

    std::vector<LoginReport> all() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reports;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<LoginReport> m_reports;
};

// The thread of each load status, in order.
inline std::mutex g_loadMutex;
inline std::vector<std::pair<int, std::thread::id>> g_loadThreads;

inline void onLoadStatusWithThread(BIMLoadingStatus status, int code, const char *text, const void *userData)
{
    {
        std::lock_guard<std::mutex> lock(g_loadMutex);
        g_loadThreads.emplace_back(status, std::this_thread::get_id());
    }
    onLoadStatus(status, code, text, userData);
}

inline std::vector<std::pair<int, std::thread::id>> loadThreads()
{
    std::lock_guard<std::mutex> lock(g_loadMutex);
    return g_loadThreads;
}

inline std::string engineConfig(const std::string &folder, int webPort)
{
    Json::Value config(Json::objectValue);
    if (!folder.empty())
        config["sdk_config_file_dir"] = folder;
    config["sdk_config_web_api_host"] = "127.0.0.1:" + std::to_string(webPort);
    return Json::writeString(Json::StreamWriterBuilder(), config);
}

inline void shortenTimings()
{
    EngineTimings &timings = engineTimings();
    timings.loginWebTimeout = 5s;
    timings.loginRetryInterval = 50ms;
    timings.webApiTimeout = 5s;
    timings.conversationWebTimeout = 5s;
    timings.webRetryLimit = 2;
    timings.webRetryDelay = 10ms;
    timings.heartbeatInterval = 10s;
    timings.serverClockTick = 50ms;
    timings.connectRetryStep = 100ms;
    timings.reconnectStep = 100ms;
}

class LoginRoadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        shortenTimings();
        BIMSetNetworkStatusListenerCallback(&onNetworkStatus, nullptr);
        BIMSetConnectStatusCallback(&onConnectStatus, nullptr);
        BIMSetAfterLoginLoadStatusCallback(&onLoadStatusWithThread, nullptr);
        Recorder::instance().clear();
        ASSERT_TRUE(web.start());
        ASSERT_TRUE(pipe.start());
        tivora::peers::answerLogins(pipe, 0);
        tivora::peers::scriptLoginRoad(web, "127.0.0.1", pipe.port());
        ASSERT_EQ(manager.init("10000", engineConfig(dataFolder(), webApiPort())), 0);
    }

    void TearDown() override
    {
        manager.logout(BIMCommCallback());
        if (pipe.openConnectionCount() > 0)
            pipe.waitForDisconnect(static_cast<int>(pipe.connectionCount()), 2s);
        servicetest::drain(ThreadPool::instance());
        pipe.stop();
        web.stop();
    }

    virtual std::string dataFolder() const { return dir.str(); }
    virtual int webApiPort() const { return web.port(); }

    // Logs u1 in and waits for the accepted pipe login.
    void loginAndConnect()
    {
        manager.login("u1", "s1", reports.callback());
        ASSERT_TRUE(Recorder::instance().waitFor("connect|1|0|connect pipe successed", 1, 20s));
    }

    // The paths the web API peer received, in order.
    std::vector<std::string> webPaths() const
    {
        std::vector<std::string> paths;
        for (const auto &request : web.requests())
            paths.push_back(request.path);
        return paths;
    }

    std::vector<Json::Value> webBodies(const std::string &path) const
    {
        std::vector<Json::Value> bodies;
        for (const auto &request : web.requests())
            if (request.path == path)
                bodies.push_back(servicetest::json(request.body));
        return bodies;
    }

    tivora::test::TempDir dir;
    tivora::peers::WebApiPeer web;
    tivora::peers::PipelinePeer pipe;
    BIMManager manager;
    LoginReports reports;
};

} // namespace loginroadtest
