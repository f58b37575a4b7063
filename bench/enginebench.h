#pragma once

// The engine as a client drives it, for the engine benchmarks: BIMManager::init with the loopback peers'
// addresses, BIMManager::login of the user "bench", events through the exported callback setters. One engine
// per process (init takes effect once); its data folder is TIVORA_BENCH_DIR/engine, or the RAM disk when
// TIVORA_BENCH_ON_RAMDISK is set.

#include "bimsdk/bimcommcallback.h"
#include "bimsdk/bimmanager.h"

#include "pipelinepeer.h"
#include "webapipeer.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace tivora::bench {

class Engine
{
public:
    // Logged in on first use; ok() tells whether that worked and error() why not.
    static Engine &instance();
    // Logs out and stops the peers when the engine was started; main calls it before the process ends.
    static void stop();

    bool ok() const { return m_error.empty(); }
    const std::string &error() const { return m_error; }
    // "disk" or "RAM disk": where the user's database lives.
    const std::string &medium() const { return m_medium; }
    const std::string &dataFolder() const { return m_dataFolder; }

    Brevanto::IM::BIMManager manager;
    tivora::peers::WebApiPeer web;
    tivora::peers::PipelinePeer pipe;

    static constexpr const char *kUserId = "bench";

    Engine();
    ~Engine();

private:
    std::string m_error;
    std::string m_medium;
    std::string m_dataFolder;
};

// One completion of a BIMCommCallback, waited for by the caller.
class Completion
{
public:
    Brevanto::IM::BIMCommCallback callback();
    // Waits for the completion; false after the time-out.
    bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    void reset();
    int code() const { return m_state->code; }
    const std::string &data() const { return m_state->data; }

private:
    // Shared with the callbacks handed out: one that comes after a wait gave up, and after this completion is
    // gone, writes into it harmlessly.
    struct State
    {
        std::mutex mutex;
        std::condition_variable done;
        bool completed = false;
        int code = 0;
        std::string data;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Returns once the engine's request worker has run every task queued before the call: what a round left the
// engine to do (a read report, a write it caused) is then not measured in the next round.
void waitForEngine();

// conversation ids of the user "bench": "0_bench_<peer>" and "1_bench_<group>"
std::string singleConversation(const std::string &peer);
std::string groupConversation(const std::string &group);

} // namespace tivora::bench
