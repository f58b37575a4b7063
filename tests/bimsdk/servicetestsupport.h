#pragma once

// Shared pieces of the service tests: a recorder of completions with the thread each arrived on, the threads
// of the engine pools, and a fixture with the web API peer, the started pools and the user's database.

#include "bimsdk/bimcommcallback.h"
#include "bimsdk/enginetimings.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/threadpool.h"
#include "messagestore_fixture.h"
#include "pooldrain.h"
#include "webapipeer.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace servicetest {

using namespace std::chrono_literals;

struct Report
{
    int code = 0;
    std::string error;
    std::string data;
    std::thread::id thread;
};

// Records every call of its completion, from whatever thread makes it.
class Reports
{
public:
    Brevanto::IM::BIMCommCallback callback()
    {
        return Brevanto::IM::BIMCommCallback(
            [](int code, const char *error, const char *data, const void *userData) {
                auto *self = static_cast<Reports *>(const_cast<void *>(userData));
                // Notified with the lock held: a waiter that sees the report may destroy the recorder at once.
                std::lock_guard<std::mutex> lock(self->m_mutex);
                self->m_reports.push_back({code, error ? error : "", data ? data : "", std::this_thread::get_id()});
                self->m_changed.notify_all();
            },
            this);
    }

    bool waitFor(size_t count, std::chrono::milliseconds timeout = 15000ms) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_reports.size() >= count; });
    }

    std::vector<Report> all() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reports;
    }

    size_t size() const { return all().size(); }

    // The only report; fails the test when there is not exactly one.
    Report only() const
    {
        const auto reports = all();
        EXPECT_EQ(reports.size(), 1u);
        return reports.empty() ? Report() : reports.front();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Report> m_reports;
};

inline std::thread::id requestWorker()
{
    return drain(Brevanto::IM::ThreadPool::instance());
}

inline std::thread::id callbackWorker()
{
    return drain(Brevanto::IM::CallbackThreadPool::instance());
}

// Polls until the condition holds; false after the time-out.
inline bool eventually(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 15000ms)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

inline Json::Value json(const std::string &text)
{
    return messagestore_test::parseJson(text);
}

// Makes the started web API peer the engine's web host, with shortened web timings.
inline void useWebPeer(const tivora::peers::WebApiPeer &web)
{
    Brevanto::IM::SdkContext &context = Brevanto::IM::SdkContext::instance();
    context.setWebHost("http://127.0.0.1");
    context.setWebPort(static_cast<uint16_t>(web.port()));
    context.setWebApiUrl(Brevanto::IM::SdkContext::makeWebApiBaseUrl(context.webHost(), context.webPort()));
    context.setAppId("10000");
    context.setUserSig("sig");
    context.setClientType(4);
    Brevanto::IM::EngineTimings &timings = Brevanto::IM::engineTimings();
    timings.webApiTimeout = 5000ms;
    timings.conversationWebTimeout = 5000ms;
    timings.webRetryLimit = 2;
    timings.webRetryDelay = 10ms;
}

// The web API peer as the engine's web host, and the request and callback workers started.
class WebPeerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(web.start());
        useWebPeer(web);
        Brevanto::IM::ThreadPool::instance().start(1);
        Brevanto::IM::CallbackThreadPool::instance().start(1);
    }

    void TearDown() override
    {
        // Nothing posted may outlive the database and the peer.
        drain(Brevanto::IM::ThreadPool::instance());
        drain(Brevanto::IM::CallbackThreadPool::instance());
        web.stop();
    }

    // The bodies the peer received on one path, in order.
    std::vector<Json::Value> bodiesOf(const std::string &path) const
    {
        std::vector<Json::Value> out;
        for (const auto &request : web.requests())
            if (request.path == path)
                out.push_back(json(request.body));
        return out;
    }

    tivora::peers::WebApiPeer web;
};

// The web API peer, the pools and the user's database: the services' own fixture.
using ServiceTest = messagestore_test::UserDatabaseTest<WebPeerFixture>;

} // namespace servicetest
