// Ingest: one-to-one messages (1103) pushed by the pipeline peer until the engine reports each through the
// new-message callback (stored and acknowledged with 1046 by then), as fast as the engine takes them and at a
// fixed 200 messages a second; against the same im_msg rows inserted one transaction per message into an
// encrypted file opened as the user's database is, on the same medium, in the same run.

#include "benchfigures.h"
#include "enginebench.h"

#include "bimsdk/bimcallback.h"
#include "bimsdk/cache/sqlitelibrary.h"
#include "bimsdk/cache/sqlitepool.h"
#include "bimsdk/network/protocolmanager_p.h"

#include <benchmark/benchmark.h>
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace tivora::bench {

namespace {

namespace IM = Brevanto::IM;
using Clock = std::chrono::steady_clock;

constexpr const char *kIngestPeer = "ingest-peer";
constexpr int kBurstMessages = 2000;
constexpr int kPacedMessages = 1000;
constexpr int kPacedRate = 200; // messages a second

// Arrival times of one round of pushed messages, indexed by the number in their message id ("<round>-<n>").
class Arrivals
{
public:
    void start(const std::string &round, int count)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_prefix = "\"msgId\":\"" + round + "-";
        m_times.assign(static_cast<size_t>(count), Clock::time_point());
        m_arrived = 0;
    }

    // The new-message callback: the engine's request worker calls it, so it only notes the time.
    static void onNewMessage(const char *json, const void *userData)
    {
        const Clock::time_point now = Clock::now();
        auto *self = static_cast<Arrivals *>(const_cast<void *>(userData));
        const std::string text(json ? json : "");
        std::lock_guard<std::mutex> lock(self->m_mutex);
        const size_t at = text.find(self->m_prefix);
        if (at == std::string::npos)
            return;
        const long index = std::strtol(text.c_str() + at + self->m_prefix.size(), nullptr, 10);
        if (index < 0 || static_cast<size_t>(index) >= self->m_times.size() ||
            self->m_times[static_cast<size_t>(index)] != Clock::time_point())
            return;
        self->m_times[static_cast<size_t>(index)] = now;
        ++self->m_arrived;
        self->m_changed.notify_all();
    }

    bool waitForAll(std::chrono::seconds timeout)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [this] { return m_arrived == m_times.size(); });
    }

    std::vector<Clock::time_point> times()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_times;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_prefix;
    std::vector<Clock::time_point> m_times;
    size_t m_arrived = 0;
};

Arrivals g_arrivals;

std::string newRound()
{
    static int rounds = 0;
    return "in" + std::to_string(std::chrono::system_clock::now().time_since_epoch().count()) + "r" +
           std::to_string(++rounds);
}

std::string pushedMessage(const std::string &msgId, long long sequence)
{
    Json::Value message;
    message["msgId"] = msgId;
    message["fromId"] = kIngestPeer;
    message["toId"] = Engine::kUserId;
    message["msgTime"] = Json::Int64(1800000000000LL + sequence);
    message["msgRandom"] = Json::Int64(sequence * 7919 % 100000000);
    message["msgSequence"] = Json::Int64(sequence);
    Json::Value element;
    element["msgType"] = 1;
    element["msgContent"]["text"] = "ingest " + msgId;
    message["msgBody"].append(element);
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, message);
}

// The frames of one round, made before the clock starts.
std::vector<std::string> roundFrames(const std::string &round, int count)
{
    static long long sequence = 0;
    if (sequence == 0)
        sequence = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                       .count() *
                   1000;
    std::vector<std::string> frames;
    frames.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        frames.push_back(pushedMessage(round + "-" + std::to_string(i), ++sequence));
    return frames;
}

using Cell = std::variant<long long, std::string>;
using Row = std::vector<Cell>;

constexpr const char *kRowColumns = "msg_id, from_id, to_id, conversation_id, item_type, msg_type, msg_content, "
                                    "msg_body, msg_time, msg_random, msg_sequence, msg_state, is_readed, msg_index, "
                                    "msg_count, at_member_list";
constexpr bool kTextColumn[] = {true,  true,  true,  true,  false, false, true,  true,
                                false, false, false, false, false, false, false, true};

// The im_msg rows the engine stored for the round, read back on its own connection.
bool storedRows(const std::string &round, std::vector<Row> &rows)
{
    IM::ConnectionGuard guard(IM::SqlitePool::acquire(IM::kUserPoolName));
    const IM::SqliteApi *sqlite = IM::sqliteApi();
    if (!guard || !sqlite)
        return false;
    const std::string sql = std::string("select ") + kRowColumns + " from im_msg where msg_id like ? order by rowid;";
    sqlite3_stmt *stmt = nullptr;
    if (sqlite->prepare_v2(guard->handle(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    const std::string pattern = round + "-%";
    sqlite->bind_text(stmt, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite->step(stmt) == SQLITE_ROW) {
        Row row;
        for (int c = 0; c < sqlite->column_count(stmt); ++c) {
            if (kTextColumn[c]) {
                const auto *text = reinterpret_cast<const char *>(sqlite->column_text(stmt, c));
                row.emplace_back(std::string(text ? text : ""));
            } else {
                row.emplace_back(static_cast<long long>(sqlite->column_int64(stmt, c)));
            }
        }
        rows.push_back(std::move(row));
    }
    sqlite->finalize(stmt);
    return true;
}

// The engine's im_msg table and its indexes, as stored in its schema.
std::vector<std::string> messageSchema()
{
    std::vector<std::string> statements;
    IM::ConnectionGuard guard(IM::SqlitePool::acquire(IM::kUserPoolName));
    if (!guard)
        return statements;
    IM::query q(*guard, "select sql from sqlite_master where tbl_name = 'im_msg' and sql is not null "
                        "order by type desc;");
    for (auto it = q.begin(); it != q.end(); ++it)
        statements.push_back((*it).get<std::string>(0));
    return statements;
}

// Inserts the rows one transaction each into a fresh encrypted file in the folder, with the journal and sync
// level of the user's database; rows a second, 0 on failure. commitMs, when given, receives the time of each
// row's transaction. With an interval, each row starts that long after the one before it (as paced messages
// arrive): a disk that has been idle between commits syncs slower than one kept busy.
double rawInsertRate(const std::string &folder, const std::vector<Row> &rows, std::string &error,
                     std::vector<double> *commitMs = nullptr, Clock::duration interval = Clock::duration::zero())
{
    const std::string path = folder + "/raw-insert.db";
    std::error_code ec;
    for (const char *suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix, ec);
    const IM::SqliteApi *sqlite = IM::sqliteApi();
    double rate = 0;
    try {
        IM::database db(path, std::string(), IM::kOpenReadWriteCreate, nullptr);
        IM::keyUserDatabase(db);
        for (const std::string &sql : messageSchema()) {
            if (db.execute(sql.c_str()) != 0) {
                error = "the raw file's schema failed: " + db.errorMessage();
                return 0;
            }
        }
        const std::string sql =
            std::string("insert into im_msg (") + kRowColumns + ") values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);";
        sqlite3_stmt *insert = nullptr;
        sqlite3_stmt *begin = nullptr;
        sqlite3_stmt *commit = nullptr;
        sqlite->prepare_v2(db.handle(), sql.c_str(), -1, &insert, nullptr);
        sqlite->prepare_v2(db.handle(), "BEGIN;", -1, &begin, nullptr);
        sqlite->prepare_v2(db.handle(), "COMMIT;", -1, &commit, nullptr);
        if (!insert || !begin || !commit) {
            error = "the raw insert did not prepare: " + db.errorMessage();
        } else {
            const auto start = Clock::now();
            bool ok = true;
            for (size_t r = 0; r < rows.size(); ++r) {
                const Row &row = rows[r];
                if (interval.count() > 0)
                    std::this_thread::sleep_until(start + interval * static_cast<long>(r));
                const auto rowStart = Clock::now();
                ok = ok && sqlite->step(begin) == SQLITE_DONE;
                for (size_t i = 0; i < row.size(); ++i) {
                    const int index = static_cast<int>(i) + 1;
                    if (const auto *n = std::get_if<long long>(&row[i])) {
                        sqlite->bind_int64(insert, index, *n);
                    } else {
                        const std::string &text = std::get<std::string>(row[i]);
                        sqlite->bind_text(insert, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
                    }
                }
                ok = ok && sqlite->step(insert) == SQLITE_DONE;
                ok = ok && sqlite->step(commit) == SQLITE_DONE;
                if (commitMs)
                    commitMs->push_back(std::chrono::duration<double, std::milli>(Clock::now() - rowStart).count());
                sqlite->reset(begin);
                sqlite->reset(insert);
                sqlite->reset(commit);
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (ok)
                rate = static_cast<double>(rows.size()) / seconds;
            else
                error = "the raw insert failed: " + db.errorMessage();
        }
        for (sqlite3_stmt *stmt : {insert, begin, commit})
            if (stmt)
                sqlite->finalize(stmt);
    } catch (const IM::database_error &e) {
        error = std::string("the raw file did not open: ") + e.what();
        rate = 0;
    }
    for (const char *suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix, ec);
    return rate;
}

// One round of pushed messages, each pushed after the previous one's due time when paced (interval > 0): the
// round's name, when each message was pushed and when it was reported; false when not all were reported.
struct Round
{
    std::string name;
    std::vector<Clock::time_point> pushed;
    std::vector<Clock::time_point> arrived;
    std::uint64_t transactions = 0; // the store transactions the engine used for the round
};

// "store transactions: 40 for 2,000 messages (50.0 each)": how well the engine grouped the round's commits.
std::string transactionNote(const Round &round)
{
    const double messages = static_cast<double>(round.pushed.size());
    const double transactions = static_cast<double>(std::max<std::uint64_t>(round.transactions, 1));
    char each[32];
    std::snprintf(each, sizeof each, "%.1f", messages / transactions);
    return "store transactions: " + withThousands(static_cast<double>(round.transactions)) + " for " +
           withThousands(messages) + " messages (" + each + " each, last run)";
}

bool pushRound(Engine &engine, int count, Clock::duration interval, Round &round)
{
    round.name = newRound();
    const std::vector<std::string> frames = roundFrames(round.name, count);
    g_arrivals.start(round.name, count);
    round.pushed.assign(frames.size(), Clock::time_point());
    const std::uint64_t transactionsBefore = IM::pushdetail::receiveBatchCounts().transactions;
    const Clock::time_point start = Clock::now();
    for (size_t i = 0; i < frames.size(); ++i) {
        if (interval.count() > 0)
            std::this_thread::sleep_until(start + interval * static_cast<long>(i));
        round.pushed[i] = Clock::now();
        if (!engine.pipe.sendFrame(1103, frames[i]))
            return false;
    }
    if (!g_arrivals.waitForAll(std::chrono::seconds(120)))
        return false;
    round.arrived = g_arrivals.times();
    round.transactions = IM::pushdetail::receiveBatchCounts().transactions - transactionsBefore;
    return true;
}

bool prepareIngest(benchmark::State &state)
{
    Engine &engine = Engine::instance();
    if (!engine.ok()) {
        state.SkipWithError(engine.error().c_str());
        return false;
    }
    IM::BIMSetRecvNewMsgCallback(&Arrivals::onNewMessage, &g_arrivals);
    return true;
}

void BM_Ingest(benchmark::State &state)
{
    if (!prepareIngest(state))
        return;
    Engine &engine = Engine::instance();
    const std::string name = "ingest (" + engine.medium() + ")";
    for (auto _ : state) {
        Round round;
        if (!pushRound(engine, kBurstMessages, Clock::duration::zero(), round)) {
            state.SkipWithError("not every pushed message was reported");
            return;
        }
        const double seconds = std::chrono::duration<double>(
                                   *std::max_element(round.arrived.begin(), round.arrived.end()) - round.pushed.front())
                                   .count();
        const double engineRate = kBurstMessages / seconds;

        std::vector<Row> rows;
        std::string error;
        if (!storedRows(round.name, rows) || rows.size() != static_cast<size_t>(kBurstMessages)) {
            state.SkipWithError("the stored rows of the round were not found");
            return;
        }
        const double rawRate = rawInsertRate(engine.dataFolder(), rows, error);
        if (rawRate <= 0) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(seconds);
        addSample(
            {name, "msg/s", "raw insert", ">= 0.8 x ref", [](const Sample &s) { return s.value >= 0.8 * s.reference; }},
            {engineRate, rawRate});
        addNote(name, "messages: " + withThousands(kBurstMessages) +
                          " pushed at once, from the frame written to the new-message callback");
        addNote(name, transactionNote(round));
    }
}
BENCHMARK(BM_Ingest)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_IngestLatency(benchmark::State &state)
{
    if (!prepareIngest(state))
        return;
    Engine &engine = Engine::instance();
    const std::string name = "ingest p99 (" + engine.medium() + ")";
    const bool ram = engine.medium() == "RAM disk";
    for (auto _ : state) {
        Round round;
        IM::pushdetail::takeReceiveStoreTimes();
        if (!pushRound(engine, kPacedMessages, std::chrono::microseconds(1000000 / kPacedRate), round)) {
            state.SkipWithError("not every pushed message was reported");
            return;
        }
        std::vector<double> latencies;
        for (size_t i = 0; i < round.pushed.size(); ++i)
            latencies.push_back(std::chrono::duration<double, std::milli>(round.arrived[i] - round.pushed[i]).count());
        const double p99 = percentile(latencies, 0.99);
        std::vector<double> storeMs;
        for (const auto &time : IM::pushdetail::takeReceiveStoreTimes())
            storeMs.push_back(std::chrono::duration<double, std::milli>(time).count());

        // The same rows, one commit each at the same pace, straight into a file of the same settings on the same
        // medium; and once more back to back.
        std::vector<Row> rows;
        std::vector<double> rawMs;
        std::vector<double> rawBusyMs;
        std::string error;
        const Clock::duration pace = std::chrono::microseconds(1000000 / kPacedRate);
        if (!storedRows(round.name, rows) || rows.size() != static_cast<size_t>(kPacedMessages) ||
            rawInsertRate(engine.dataFolder(), rows, error, &rawMs, pace) <= 0 ||
            rawInsertRate(engine.dataFolder(), rows, error, &rawBusyMs) <= 0) {
            state.SkipWithError(error.empty() ? "the stored rows of the round were not found" : error.c_str());
            return;
        }
        const double rawP99 = percentile(rawMs, 0.99);
        state.SetIterationTime(p99 / 1000);
        if (ram) {
            addSample({name, "ms", "raw commit p99", "< 10 ms", [](const Sample &s) { return s.value < 10; }},
                      {p99, rawP99});
        } else {
            addSample({name, "ms", "raw commit p99", "<= 2 x ref",
                       [](const Sample &s) { return s.value <= 2 * s.reference; }},
                      {p99, rawP99});
        }
        addNote(name, "p50: " + milliseconds(percentile(latencies, 0.5)) + " at " + withThousands(kPacedRate) +
                          " msg/s, " + withThousands(kPacedMessages) + " messages (last run)");
        addNote(name, transactionNote(round));
        // The engine's own store transaction (its commit included) against the message's whole way from the frame
        // to the callback: what the rest of the receive path adds to the commit.
        addNote(name, "engine store transaction p50: " + milliseconds(percentile(storeMs, 0.5)) + ", p99 " +
                          milliseconds(percentile(storeMs, 0.99)) + " (last run)");
        addNote(name, "raw commit at " + withThousands(kPacedRate) + "/s p50: " + milliseconds(percentile(rawMs, 0.5)) +
                          ", max " + milliseconds(percentile(rawMs, 1.0)) + "; back to back p50 " +
                          milliseconds(percentile(rawBusyMs, 0.5)) + ", p99 " +
                          milliseconds(percentile(rawBusyMs, 0.99)) + " (last run)");
    }
}
BENCHMARK(BM_IngestLatency)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

} // namespace tivora::bench
