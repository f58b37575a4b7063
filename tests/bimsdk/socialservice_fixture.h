#pragma once

// The social services against the loopback web API peer and a real encrypted store: the request and
// callback workers run, web timings are short, and every completion is recorded with the thread it ran on.

#include "bimsdk/bimmanager.h"
#include "bimsdk/enginetimings.h"
#include "bimsdk/threadpool.h"
#include "socialstore_fixture.h"
#include "webapipeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace socialservice_test {

using namespace socialstore_test;
using tivora::peers::WebAnswer;
using Rows = std::vector<std::vector<std::string>>;
using Strings = std::list<std::string>;

inline const void *const kUserData = reinterpret_cast<const void *>(0x5eed);
// The reasons a completion gives when the web API's answer did not come in time, and when the connection closed
// without one.
inline const std::string kTimedOut = "Timeout was reached (transfer code 28)";
inline const std::string kGotNothing = "Server returned nothing (no headers, no data) (transfer code 52)";
constexpr std::chrono::seconds kWait{20};

// The JSON value of a text written in a test.
inline Json::Value json(const std::string &text)
{
    Json::Value value;
    std::string error;
    EXPECT_TRUE(Brevanto::IM::readJson(text, value, error)) << text;
    return value;
}

// One call of a BIMCommCallback.
struct Completion
{
    int code = 0;
    std::string error;
    std::optional<std::string> data; // empty when the engine passed no data at all
    const void *userData = nullptr;
    std::thread::id thread;
};

// Records the calls of the callbacks it hands out.
class Completions
{
public:
    BIMCommCallback callback()
    {
        return BIMCommCallback(
            [this](int code, const char *error, const char *data, const void *userData) {
                Completion c;
                c.code = code;
                c.error = error ? error : "<null>";
                if (data)
                    c.data = std::string(data);
                c.userData = userData;
                c.thread = std::this_thread::get_id();
                std::lock_guard<std::mutex> lock(m_mutex);
                m_calls.push_back(c);
                m_changed.notify_all();
            },
            kUserData);
    }

    bool waitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kWait, [&] { return m_calls.size() >= count; });
    }

    std::vector<Completion> calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

    size_t count() const { return calls().size(); }

    // The only call; a failed expectation when there is not exactly one.
    Completion only() const
    {
        const auto all = calls();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? Completion() : all.front();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Completion> m_calls;
};

// The thread of a pool's single worker.
inline std::thread::id workerThread(WorkerPool &pool)
{
    std::mutex mutex;
    std::condition_variable done;
    std::optional<std::thread::id> id;
    pool.enqueue([&] {
        std::lock_guard<std::mutex> lock(mutex);
        id = std::this_thread::get_id();
        done.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    done.wait_for(lock, kWait, [&] { return id.has_value(); });
    return id.value_or(std::thread::id());
}

// One request through the facade: what it sends, the one completion it makes on the request worker and what it
// leaves in the store.
struct RequestCase
{
    const char *name;
    std::function<void(BIMManager &, const BIMCommCallback &)> call;
    std::string sent; // "path body"
    WebAnswer answer; // the peer's answer on that path
    int code;
    std::string error;
    std::string data;
    const char *check; // a query whose first value shows what was stored
    const char *expected;
};

class SocialServiceTest : public SocialStoreTest
{
protected:
    void SetUp() override
    {
        SocialStoreTest::SetUp();
        ThreadPool::instance().start(1);
        CallbackThreadPool::instance().start(1);
        ASSERT_TRUE(m_peer.start());
        SdkContext &context = SdkContext::instance();
        context.setWebHost("http://127.0.0.1");
        context.setWebPort(static_cast<uint16_t>(m_peer.port()));
        context.setWebApiUrl(SdkContext::makeWebApiBaseUrl(context.webHost(), context.webPort()));
        context.setAppId("10000");
        context.setUserSig("sig");
        context.setClientType(4);
        context.setDiffTime(0);
        EngineTimings &timings = engineTimings();
        timings.webApiTimeout = std::chrono::milliseconds(5000);
        timings.webRetryLimit = 3;
        timings.webRetryDelay = std::chrono::milliseconds(1);
        m_requestWorker = workerThread(ThreadPool::instance());
        m_callbackWorker = workerThread(CallbackThreadPool::instance());
    }

    void TearDown() override
    {
        drain();
        m_peer.stop();
        SocialStoreTest::TearDown();
    }

    // Returns once everything posted so far to the request worker, and what it posted on to the callback
    // worker, has run.
    void drain()
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        ThreadPool::instance().enqueue([&] {
            CallbackThreadPool::instance().enqueue([&] {
                std::lock_guard<std::mutex> lock(mutex);
                finished = true;
                done.notify_all();
            });
        });
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(done.wait_for(lock, kWait, [&] { return finished; }));
    }

    // Runs a request and returns its completions once the workers are idle.
    std::vector<Completion> run(const std::function<void(const BIMCommCallback &)> &request)
    {
        Completions done;
        request(done.callback());
        drain();
        return done.calls();
    }

    void expectRequest(const RequestCase &c)
    {
        SCOPED_TRACE(c.name);
        m_peer.clearRequests();
        m_peer.setAnswer(c.sent.substr(0, c.sent.find(' ')), c.answer);
        const auto calls = run([&](const BIMCommCallback &cb) { c.call(m_manager, cb); });
        EXPECT_EQ(sent(), std::vector<std::string>{c.sent});
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].code, c.code);
        EXPECT_EQ(calls[0].error, c.error);
        EXPECT_EQ(calls[0].data, c.data);
        EXPECT_EQ(calls[0].userData, kUserData);
        EXPECT_EQ(calls[0].thread, m_requestWorker);
        EXPECT_EQ(text(c.check), c.expected);
    }

    // Makes the database refuse a write: "<event> on <table>", e.g. "delete on im_friend_apply".
    void refuse(const std::string &event)
    {
        exec("create trigger refuse_" + std::to_string(++m_triggers) + " before " + event +
             " begin select raise(abort, 'refused'); end;");
    }

    // The requests the peer received, as "path body" lines.
    std::vector<std::string> sent() const
    {
        std::vector<std::string> lines;
        for (const auto &r : m_peer.requests())
            lines.push_back(r.path + " " + r.body);
        return lines;
    }

    // The text the peer answers an envelope with.
    static std::string envelope(int code, const std::string &error, const Json::Value &data)
    {
        return tivora::peers::envelopeText(code, error, data);
    }
    static std::string envelope(int code = 0, const std::string &error = {})
    {
        return envelope(code, error, Json::Value(Json::objectValue));
    }

    BIMManager m_manager;
    tivora::peers::WebApiPeer m_peer;
    std::thread::id m_requestWorker;
    std::thread::id m_callbackWorker;
    int m_triggers = 0;
};

} // namespace socialservice_test
