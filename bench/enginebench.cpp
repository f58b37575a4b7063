/*
 * Runs one engine against two loopback peers and turns its callbacks into waits the benchmarks can
 * block on. The constructor starts the peers, scripts their answers, then initialises the engine
 * with their addresses and logs in. Login has two stages: the web answer arrives through a
 * Completion, the pipe status through a flag guarded by a mutex. The destructor logs out before it
 * stops the peers, as the logout still needs them.
 */
#include "enginebench.h"

#include "benchfolders.h"

#include "bimsdk/bimcallback.h"
#include "loginroadscript.h"
#include "pipelineanswers.h"

#include <json/json.h>

#include <atomic>
#include <cstdio>
#include <memory>

namespace tivora::bench {

using namespace std::chrono_literals;

namespace {

std::unique_ptr<Engine> &engineSlot()
{
    // Empty until instance() fills it, so stop() on an engine that was never started does nothing
    // and does not start one.
    static std::unique_ptr<Engine> engine;
    return engine;
}

std::mutex g_statusMutex;
std::condition_variable g_statusChanged;
bool g_pipeLoggedIn = false;

void onConnectStatus(Brevanto::IM::BIMLoginStatus status, int code, const char *, const void *)
{
    if (status == 1 && code == 0) {
        std::lock_guard<std::mutex> lock(g_statusMutex);
        // Set under the mutex, so a status that arrives before the constructor begins to wait is
        // still seen there.
        g_pipeLoggedIn = true;
        g_statusChanged.notify_all();
    }
}

// Every engine line, as the client takes them, into a buffered file beside the engine's data: the engine's
// own cost of logging is measured, not that of a terminal.
std::FILE *g_engineLog = nullptr;

void onLogLine(Brevanto::IM::BIMLogLevel, const char *line, const void *)
{
    if (g_engineLog)
        std::fputs(line, g_engineLog);
}

} // namespace

Engine &Engine::instance()
{
    std::unique_ptr<Engine> &slot = engineSlot();
    if (!slot)
        slot = std::make_unique<Engine>();
    return *slot;
}

void Engine::stop()
{
    engineSlot().reset();
}

// A failed step leaves its message in m_error and returns. The object stays in the slot, so later
// instance() calls return the same failed engine without another attempt.
Engine::Engine()
{
    // Only the presence of the variable counts: set to "0" or to nothing, it still selects the RAM
    // disk.
    const bool ram = std::getenv("TIVORA_BENCH_ON_RAMDISK") != nullptr;
    m_medium = ram ? "RAM disk" : "disk";
    m_dataFolder = ram ? ramFolder("engine") : workFolder("engine");
    if (m_dataFolder.empty()) {
        m_error = "no RAM disk";
        return;
    }
    if (!web.start() || !pipe.start()) {
        m_error = "the loopback peers did not start";
        return;
    }
    // The answers are in place before login sends its first request; the web script needs the port
    // the started pipe listens on.
    tivora::peers::answerLogins(pipe, 0);
    tivora::peers::acknowledgeMessages(pipe, 1103, 1046);
    tivora::peers::scriptLoginRoad(web, "127.0.0.1", pipe.port());

    if (!g_engineLog)
        g_engineLog = std::fopen((workFolder("engine-log") + "/" + (ram ? "ramdisk" : "disk") + ".log").c_str(), "w");
    Brevanto::IM::BIMSetLogCallback(Brevanto::IM::kBIMLogAll, &onLogLine, nullptr);
    Brevanto::IM::BIMSetConnectStatusCallback(&onConnectStatus, nullptr);
    Json::Value config(Json::objectValue);
    config["sdk_config_file_dir"] = m_dataFolder;
    config["sdk_config_web_api_host"] = "127.0.0.1:" + std::to_string(web.port());
    if (manager.init("10000", Json::writeString(Json::StreamWriterBuilder(), config)) != 0) {
        m_error = "BIMManager::init failed";
        return;
    }
    Completion login;
    manager.login(kUserId, "bench-signature", login.callback());
    if (!login.wait(60s) || login.code() != 0) {
        m_error = "the web login did not complete";
        return;
    }
    std::unique_lock<std::mutex> lock(g_statusMutex);
    if (!g_statusChanged.wait_for(lock, 60s, [] { return g_pipeLoggedIn; }))
        m_error = "the pipe login did not complete";
}

Engine::~Engine()
{
    Completion logout;
    manager.logout(logout.callback());
    // The result is ignored: without an answer in 10 seconds the teardown goes on.
    logout.wait(10s);
    if (pipe.openConnectionCount() > 0)
        pipe.waitForDisconnect(static_cast<int>(pipe.connectionCount()), 5s);
    pipe.stop();
    web.stop();
    // Engine threads may still log on their way out: the file stays open until the process ends.
    if (g_engineLog)
        std::fflush(g_engineLog);
}

Brevanto::IM::BIMCommCallback Completion::callback()
{
    return Brevanto::IM::BIMCommCallback(
        [state = m_state](int code, const char *, const char *data, const void *) {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->code = code;
            state->data = data ? data : "";
            state->completed = true;
            state->done.notify_all();
        },
        nullptr);
}

bool Completion::wait(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    // A completion that came before this call returns true at once, and so does each further wait
    // until reset().
    return m_state->done.wait_for(lock, timeout, [this] { return m_state->completed; });
}

// Call it only once the previous request has completed: its callback shares this state and would
// otherwise end the next wait.
void Completion::reset()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->completed = false;
    m_state->code = 0;
    m_state->data.clear();
}

void waitForEngine()
{
    // The worker runs its tasks one at a time in order: the sticker list, a read of a small table, is answered
    // after every task queued before it.
    Completion stickers;
    Engine::instance().manager.getFaceList(stickers.callback());
    stickers.wait();
}

std::string singleConversation(const std::string &peer)
{
    return std::string("0_") + Engine::kUserId + "_" + peer;
}

std::string groupConversation(const std::string &group)
{
    return std::string("1_") + Engine::kUserId + "_" + group;
}

} // namespace tivora::bench
