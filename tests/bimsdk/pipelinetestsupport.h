#pragma once

// Shared fixture of the pipeline tests: a loopback pipeline peer, shortened engine timings, and a
// recorder of the engine's connection callbacks.

#include "bimsdk/bimcallback.h"
#include "bimsdk/enginetimings.h"
#include "bimsdk/network/packet.h"
#include "bimsdk/network/pipelineclient.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/threadpool.h"

#include "pipelineanswers.h"
#include "pipelinepeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pipelinetest {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The time from one point to a later one, in whole milliseconds.
inline std::chrono::milliseconds between(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from);
}

struct Event
{
    std::string text; // "kind|status|code|text"
    Clock::time_point at;
    std::thread::id thread; // the thread that recorded it
};

// Records the callbacks in the order they fire, from whatever thread fires them.
class Recorder
{
public:
    // Never destroyed: the engine's network thread may still report while the process exits, before the engine
    // joins it.
    static Recorder &instance()
    {
        static Recorder *recorder = new Recorder;
        return *recorder;
    }

    void add(const std::string &text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back({text, Clock::now(), std::this_thread::get_id()});
        m_changed.notify_all();
    }

    std::vector<Event> events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const Event &e : events())
            out.push_back(e.text);
        return out;
    }

    // Waits until `count` events with this text were recorded.
    bool waitFor(const std::string &text, size_t count = 1, std::chrono::milliseconds timeout = 15000ms) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] {
            size_t seen = 0;
            for (const Event &e : m_events)
                seen += e.text == text ? 1 : 0;
            return seen >= count;
        });
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Event> m_events;
};

// System texts of connect results vary by platform; they are recorded as "<sys>".
inline void onNetworkStatus(Brevanto::IM::BIMNetworkStatus status, int code, const char *text, const void *)
{
    const bool systemText = status == 0 || status == 3;
    Recorder::instance().add("net|" + std::to_string(status) + "|" + std::to_string(code) + "|" +
                             (systemText ? std::string("<sys>") : std::string(text ? text : "")));
}

inline void onConnectStatus(Brevanto::IM::BIMLoginStatus status, int code, const char *text, const void *)
{
    Recorder::instance().add("connect|" + std::to_string(status) + "|" + std::to_string(code) + "|" + text);
}

inline void onLoadStatus(Brevanto::IM::BIMLoadingStatus status, int code, const char *text, const void *)
{
    Recorder::instance().add("load|" + std::to_string(status) + "|" + std::to_string(code) + "|" + text);
}

inline void onErrorMessage(const char *json, const void *)
{
    Recorder::instance().add(std::string("error|") + json);
}

inline std::shared_ptr<Brevanto::IM::LoginRequest> loginRequest()
{
    auto request = std::make_shared<Brevanto::IM::LoginRequest>();
    request->setMsgId("77857");
    request->setAppId("10000");
    request->setUserId("u1");
    request->setUserSig("s1");
    request->setImei("0a:1b");
    request->setClientType(4);
    request->setSdkVersion("3.0.0");
    return request;
}

// The login frame of loginRequest(), byte for byte.
inline const std::string kLoginFrame =
    std::string("\x00\x78\x00\x03\xEA\x00\x00", 7) +
    "{\"appId\":\"10000\",\"clientType\":4,\"imei\":\"0a:1b\",\"msgId\":\"77857\",\"sdkVersion\":\"3.0.0\","
    "\"userId\":\"u1\",\"userSig\":\"s1\"}";

class PipelineFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        Brevanto::IM::EngineTimings &timings = Brevanto::IM::engineTimings();
        timings.heartbeatInterval = 10s;
        timings.serverClockTick = 50ms;
        timings.connectRetryStep = 100ms;
        timings.reconnectStep = 100ms;
        shorten(timings);
        Brevanto::IM::SdkContext::instance().fillResultCodes();
        Brevanto::IM::ThreadPool::instance().start(1);
        Brevanto::IM::BIMSetNetworkStatusListenerCallback(&onNetworkStatus, nullptr);
        Brevanto::IM::BIMSetConnectStatusCallback(&onConnectStatus, nullptr);
        Brevanto::IM::BIMSetAfterLoginLoadStatusCallback(&onLoadStatus, nullptr);
        Brevanto::IM::BIMSetErrorMessageCallback(&onErrorMessage, nullptr);
        Recorder::instance().clear();
        ASSERT_TRUE(peer.start());
        Brevanto::IM::PipelineClient::getInstance()->addPipeHost("127.0.0.1", static_cast<uint16_t>(peer.port()));
    }

    void TearDown() override
    {
        Brevanto::IM::PipelineClient::getInstance()->logout(nullptr, Brevanto::IM::BIMCommCallback());
        // Let the logout step end the network thread before the process goes away.
        if (peer.connectionCount() > 0)
            peer.waitForDisconnect(static_cast<int>(peer.connectionCount()), 1000ms);
        std::this_thread::sleep_for(Brevanto::IM::engineTimings().logoutDelay + 100ms);
        peer.stop();
    }

    // Tests change further timings here before anything starts.
    virtual void shorten(Brevanto::IM::EngineTimings &) {}

    void connect(const Brevanto::IM::BIMCommCallback &completion = Brevanto::IM::BIMCommCallback())
    {
        Brevanto::IM::PipelineClient::getInstance()->startConnectThread(loginRequest(), "127.0.0.1", peer.port(),
                                                                        completion);
    }

    // Connects and waits for the accepted login answer.
    void connectAndLogin()
    {
        tivora::peers::answerLogins(peer, 0);
        connect();
        ASSERT_TRUE(Recorder::instance().waitFor("connect|1|0|connect pipe successed"));
    }

    size_t countFrames(std::uint16_t command) const
    {
        size_t n = 0;
        for (const auto &frame : peer.frames())
            n += frame.command == command ? 1 : 0;
        return n;
    }

    tivora::peers::PipelinePeer peer;
};

} // namespace pipelinetest
