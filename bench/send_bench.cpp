// Send: BIMManager::sendNewMsg of one-to-one text messages, as fast as the caller can, until the send-message
// callback reports the server's acknowledgement (1046) of each; sends the server-clock rate rule refuses (code 2)
// are counted apart.

#include "benchfigures.h"
#include "enginebench.h"

#include "bimsdk/bimcallback.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tivora::bench {

namespace {

namespace IM = Brevanto::IM;
using Clock = std::chrono::steady_clock;

constexpr int kSends = 1000;

// Pairs two events of a send by message id: sendNewMsg returning the id, and the acknowledgement
// carrying it. They can come in either order, so whichever is second computes the latency. The
// callbacks are static and reach the object through the user-data pointer; the mutex guards all
// the fields.
class SendRound
{
public:
    // Call only once the round before has drained: a late report or acknowledgement would be
    // counted in the new round.
    void start()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sent.clear();
        m_early.clear();
        m_latencies.clear();
        m_refused = 0;
        m_reported = 0;
    }

    // With a send begun at 10.0 ms and its acknowledgement already held in m_early at 10.4 ms,
    // this stores 0.4 ms and leaves m_sent untouched.
    void sent(const std::string &msgId, Clock::time_point at)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto early = m_early.find(msgId);
        if (early == m_early.end()) {
            m_sent[msgId] = at;
            return;
        }
        m_latencies.push_back(std::chrono::duration<double, std::milli>(early->second - at).count());
        m_early.erase(early);
        m_changed.notify_all();
    }

    // The send-message callback: the server's acknowledgement of one message.
    static void onAcknowledged(const char *json, const void *userData)
    {
        // Taken before the parsing and the lock, so neither adds to the measured latency.
        const Clock::time_point now = Clock::now();
        auto *self = static_cast<SendRound *>(const_cast<void *>(userData));
        const std::string text(json ? json : "");
        static const std::string key = "\"msgId\":\"";
        // A plain text search, not a JSON parse: it needs no space after the colon and takes the
        // first match. In {"msgId":"abc"} the key is found at 1, the id begins at 10 and ends
        // before the quote at 13.
        const size_t at = text.find(key);
        if (at == std::string::npos)
            return;
        const size_t begin = at + key.size();
        const std::string msgId = text.substr(begin, text.find('"', begin) - begin);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        const auto found = self->m_sent.find(msgId);
        if (found == self->m_sent.end()) {
            // Acknowledged before sendNewMsg returned its id.
            self->m_early[msgId] = now;
            // No wake-up needed: neither m_sent nor m_reported changed, so the wait's condition is
            // the same.
            return;
        }
        self->m_latencies.push_back(std::chrono::duration<double, std::milli>(now - found->second).count());
        self->m_sent.erase(found);
        self->m_changed.notify_all();
    }

    // The send's own report: written (0), refused (2) or failed.
    static void onReport(int code, const char *, const char *, const void *userData)
    {
        auto *self = static_cast<SendRound *>(const_cast<void *>(userData));
        std::lock_guard<std::mutex> lock(self->m_mutex);
        // Counted whatever the code, so a failed send does not hold up the wait.
        ++self->m_reported;
        if (code == 2)
            ++self->m_refused;
        self->m_changed.notify_all();
    }

    // Waits until every send reported and every accepted one was acknowledged.
    bool waitForAll(int sends, std::chrono::seconds timeout)
    {
        // Call after the send loop, when every returned id has passed through sent(); only then
        // does an empty m_sent mean that nothing is outstanding.
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_reported == sends && m_sent.empty(); });
    }

    std::vector<double> latencies()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_latencies;
    }

    int refused()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_refused;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, Clock::time_point> m_sent;  // accepted and not yet acknowledged
    std::map<std::string, Clock::time_point> m_early; // acknowledged before their id was noted
    std::vector<double> m_latencies;
    int m_refused = 0;
    int m_reported = 0;
};

// Global because the engine is handed its address: it outlives BM_Send, even when a round ends
// early on the timeout.
SendRound g_round;

void BM_Send(benchmark::State &state)
{
    Engine &engine = Engine::instance();
    if (!engine.ok()) {
        state.SkipWithError(engine.error().c_str());
        return;
    }
    IM::BIMSetSendMessageCallback(&SendRound::onAcknowledged, &g_round);
    const IM::BIMCommCallback report(&SendRound::onReport, &g_round);
    // Built before the clock starts, so making the JSON is not part of the figure.
    std::vector<std::string> records;
    for (int i = 0; i < kSends; ++i)
        records.push_back(R"({"fromId":"bench","msgBody":[{"msgContent":{"text":"send )" + std::to_string(i) +
                          R"("},"msgType":1}],"toId":"send-peer"})");
    for (auto _ : state) {
        g_round.start();
        const Clock::time_point start = Clock::now();
        for (const std::string &record : records) {
            // Taken before the call, so the latency includes the time spent inside sendNewMsg.
            const Clock::time_point at = Clock::now();
            const char *id = engine.manager.sendNewMsg("", IM::kBIMConvSingle, record.c_str(), report);
            if (id && *id)
                g_round.sent(id, at);
        }
        if (!g_round.waitForAll(kSends, std::chrono::seconds(120))) {
            state.SkipWithError("not every send was reported and acknowledged");
            return;
        }
        const std::vector<double> latencies = g_round.latencies();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Only acknowledged messages count: 960 acknowledged of 1000 sends in 0.5 s give 1920
        // msg/s.
        const double rate = static_cast<double>(latencies.size()) / seconds;
        state.SetIterationTime(seconds);
        addSample({"send (" + engine.medium() + ")", "msg/s", "", "", nullptr}, {rate, 0});
        addNote("send (" + engine.medium() + ")",
                "p99: " + milliseconds(percentile(latencies, 0.99)) +
                    ", p50: " + milliseconds(percentile(latencies, 0.5)) + ", acknowledged " +
                    withThousands(static_cast<double>(latencies.size())) + ", refused by the rate rule (code 2) " +
                    withThousands(g_round.refused()) + " of " + withThousands(kSends) + " (last run)");
    }
}
// One iteration per repetition makes three rounds of kSends messages, each timed by the value
// given to SetIterationTime.
BENCHMARK(BM_Send)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

} // namespace tivora::bench
