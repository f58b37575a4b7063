// History pages and the conversation list through the facade, against bare SELECTs of the same rows run on the
// engine's own connection in the same run.

#include "benchdata.h"
#include "benchfigures.h"
#include "enginebench.h"

#include "bimsdk/cache/dao/daoutil.h"
#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/cache/sqlitelibrary.h"
#include "bimsdk/cache/sqlitepool.h"

#include <benchmark/benchmark.h>
#include <json/json.h>

#include <chrono>
#include <string>

namespace tivora::bench {

namespace {

namespace IM = Brevanto::IM;
using Clock = std::chrono::steady_clock;

constexpr int kPageSize = 20;
// An upper bound for the timed calls through the facade, but the exact number of bare SELECTs. The
// two loops may therefore run different counts, and each divides by its own.
constexpr int kPages = 20000;
constexpr int kLists = 5;

// Fractional milliseconds on the steady clock, so 1500 microseconds come back as 1.5 and pages
// faster than a millisecond still count.
double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The page's own statement, as an application would run it once: prepared, bound, stepped through its rows
// (each column read) and finalized.
const char *const kPageSelect =
    "select a.msg_id, a.from_id, a.to_id, a.msg_type, a.msg_body, a.msg_time, a.msg_state, a.is_readed, "
    "a.msg_count, a.item_type, b.user_name, b.remark, b.user_photo from im_msg a "
    "left join im_user b on a.from_id = b.user_id where a.conversation_id = ? and a.item_type = ? "
    "order by a.msg_time desc limit ?;";

// The list's statements: settings, unread mentions, custom items, then the conversation rows with their peer and
// last message (one-to-one, then groups with the last sender as member and user).
constexpr const char *kLastMessageJoin =
    "left join im_msg as c on (a.last_msg_id != '' and a.last_msg_id = c.msg_id and a.conversation_id = "
    "+c.conversation_id and c.msg_index = (select min(d.msg_index) from im_msg as d where d.msg_id = a.last_msg_id "
    "and +d.conversation_id = a.conversation_id))";
// The order matters: the first three statements take no parameter, and the last two take the item
// type, which is derived from their index. The join's min(msg_index) picks one row of a message
// stored as several. With indexes 0, 1 and 2 only row 0 joins, otherwise the conversation would
// appear three times and the row count check would fail. The unary plus keeps SQLite from using an
// index for that term.
const std::string kListSelects[] = {
    "select conversation_id, item_id, item_type, do_not_disturb, conversation_top, readed_msg_sequence "
    "from im_conversation_set;",
    "select conversation_id, at_member_list, msg_sequence from im_msg "
    "where at_member_list != '' and at_member_list != 'null' order by msg_time desc;",
    "select id, doc_key, doc_value from im_conversation_set_extend;",
    std::string("select a.conversation_id, a.item_id, a.item_type, a.last_msg_id, a.last_msg_content, "
                "a.last_msg_time, a.unread_count, a.draft_msg, b.user_name, b.remark, b.user_photo, b.user_type, "
                "c.msg_type, c.msg_state, c.from_id from im_conversation as a left join im_user as b on "
                "(a.item_id = b.user_id) ") +
        kLastMessageJoin + " where a.item_type = ?;",
    std::string("select a.conversation_id, a.item_id, a.item_type, a.last_msg_id, a.last_msg_content, "
                "a.last_msg_time, a.unread_count, b.group_name, b.group_remark, b.group_photo, b.member_num, "
                "c.msg_type, c.msg_state, c.from_id, m.group_member_name, u.user_id, u.user_name, u.remark "
                "from im_conversation as a left join im_group as b on (a.item_id = b.group_id) ") +
        kLastMessageJoin +
        " left join im_group_member as m on (m.group_id = a.item_id and m.group_member_id = c.from_id) "
        "left join im_user as u on (u.user_id = c.from_id) where a.item_type = ?;",
};
constexpr int kFirstConversationSelect = 3; // this one and the next give the list's rows, for item types 0 and 1

// Runs one statement on the engine's connection: with a text, binds (text, first, second), otherwise (first).
// Returns the rows read, -1 on failure.
long long bareSelect(const char *sql, const std::string &text, int first, int second, bool bindFirst = true)
{
    IM::ConnectionGuard guard(IM::SqlitePool::acquire(IM::kUserPoolName));
    const IM::SqliteApi *sqlite = IM::sqliteApi();
    if (!guard || !sqlite)
        return -1;
    sqlite3_stmt *stmt = nullptr;
    // A failed prepare leaves the statement null, so there is nothing to finalize on this way out.
    if (sqlite->prepare_v2(guard->handle(), sql, -1, &stmt, nullptr) != SQLITE_OK)
        return -1;
    if (!text.empty()) {
        sqlite->bind_text(stmt, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        sqlite->bind_int(stmt, 2, first);
        sqlite->bind_int(stmt, 3, second);
    } else if (bindFirst) {
        sqlite->bind_int(stmt, 1, first);
    }
    long long rows = 0;
    int rc = 0;
    // The last result code is kept after the loop: SQLITE_DONE means all rows were read, while
    // anything else turns the count into -1 rather than passing off a partial read as a result.
    while ((rc = sqlite->step(stmt)) == SQLITE_ROW) {
        ++rows;
        // Reading each column as text makes SQLite produce the value, and DoNotOptimize keeps the
        // compiler from dropping the unused result.
        for (int column = 0; column < sqlite->column_count(stmt); ++column)
            benchmark::DoNotOptimize(sqlite->column_text(stmt, column));
    }
    // The statement is finalized while the guard still holds its connection, on success and on a
    // failed step alike.
    sqlite->finalize(stmt);
    return rc == SQLITE_DONE ? rows : -1;
}

// Reports the reason through SkipWithError, which does not leave the calling benchmark, so the
// caller has to return on false.
bool prepare(benchmark::State &state)
{
    Engine &engine = Engine::instance();
    if (!engine.ok()) {
        state.SkipWithError(engine.error().c_str());
        return false;
    }
    std::string error;
    if (!ensureBenchData(error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    return true;
}

void BM_HistoryPage(benchmark::State &state)
{
    if (!prepare(state))
        return;
    Engine &engine = Engine::instance();
    const std::string conversationId = singleConversation(kHistoryPeer);
    Completion page;
    for (auto _ : state) {
        // One page first, so both sides read from a warm page cache.
        page.reset();
        engine.manager.getConversationMessage(conversationId, kPageSize, 0, page.callback());
        if (!page.wait() || page.code() != 0) {
            state.SkipWithError("the history page did not complete");
            return;
        }
        Json::Value value;
        // A short page or a wrong total would make the timing meaningless, so the reply is checked
        // once here, outside the timed loop.
        if (!IM::readJson(page.data(), value) || value["data"].size() != kPageSize ||
            value["totalCount"].asInt64() != kHistoryMessages) {
            state.SkipWithError("the history page is not the expected page");
            return;
        }

        // Up to kPages pages, fewer when they are slow (at least three, or five seconds).
        auto start = Clock::now();
        int pages = 0;
        // The clock counts only after three pages, and no page starts once 4000 ms have passed. At
        // 1 ms a page the loop ends near 4,000 pages; at 0.1 ms it reaches all 20,000 in about two
        // seconds.
        while (pages < kPages && (pages < 3 || millisecondsSince(start) < 4000)) {
            page.reset();
            engine.manager.getConversationMessage(conversationId, kPageSize, 0, page.callback());
            page.wait();
            ++pages;
        }
        const double pageMs = millisecondsSince(start) / pages;

        start = Clock::now();
        for (int i = 0; i < kPages; ++i) {
            // Item type 0 and the page size fill the second and third parameters. Comparing with
            // the page size catches both the -1 of a failure and a page with too few rows.
            if (bareSelect(kPageSelect, conversationId, 0, kPageSize) != kPageSize) {
                state.SkipWithError("the bare SELECT failed");
                return;
            }
        }
        const double bareMs = millisecondsSince(start) / kPages;

        // The facade's reply carries totalCount, which the bare page SELECT does not compute. The
        // count is timed once for the note and is not added to the reference.
        start = Clock::now();
        long long total = 0;
        {
            IM::ConnectionGuard guard(IM::SqlitePool::acquire(IM::kUserPoolName));
            // Declared after the guard, so the query is destroyed before the guard at the end of
            // the block.
            IM::query count(*guard, "select count(1) from im_msg where conversation_id = ?;");
            count.bind(1, conversationId);
            total = IM::daoutil::firstInteger(count);
        }
        const double countMs = millisecondsSince(start);

        // Manual time is in seconds, so a page of 0.5 ms is reported as 0.0005.
        state.SetIterationTime(pageMs / 1000);
        addSample({"history page", "ms", "bare SELECT", "<= 2 x ref",
                   [](const Sample &s) { return s.value <= 2 * s.reference; }},
                  {pageMs, bareMs});
        addNote("history page", "totalCount query alone: " + milliseconds(countMs) + " over " +
                                    withThousands(static_cast<double>(total)) + " rows (last run)");
    }
}
// One iteration is enough because the body loops itself; each repetition adds its own sample.
BENCHMARK(BM_HistoryPage)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ConversationList(benchmark::State &state)
{
    if (!prepare(state))
        return;
    Engine &engine = Engine::instance();
    Completion list;
    for (auto _ : state) {
        list.reset();
        engine.manager.getConversationList(list.callback());
        // The ingest and send benchmarks add a conversation each to the bench data's.
        Json::Value value;
        if (!list.wait() || list.code() != 0 || !IM::readJson(list.data(), value) ||
            value["data"].size() < kConversations) {
            state.SkipWithError("the conversation list is not the expected list");
            return;
        }

        auto start = Clock::now();
        int lists = 0;
        // At least one list and at most kLists. At 3000 ms a list, a second one starts but no
        // third, and the mean is taken over two.
        while (lists < kLists && (lists < 1 || millisecondsSince(start) < 4000)) {
            list.reset();
            engine.manager.getConversationList(list.callback());
            list.wait();
            ++lists;
        }
        const double listMs = millisecondsSince(start) / lists;

        start = Clock::now();
        for (int i = 0; i < kLists; ++i) {
            long long rows = 0;
            for (int statement = 0; statement < 5; ++statement) {
                const bool rowsOfList = statement >= kFirstConversationSelect;
                // Statements 3 and 4 bind item types 0 and 1. For the first three the difference
                // is negative, but bindFirst is false and it is never bound.
                const long long read = bareSelect(kListSelects[statement].c_str(), std::string(),
                                                  statement - kFirstConversationSelect, 0, rowsOfList);
                if (read < 0) {
                    state.SkipWithError("the bare SELECT of the list failed");
                    return;
                }
                if (rowsOfList)
                    rows += read;
            }
            // Both item types together must give as many rows as the facade returned, so the two
            // sides are timed on the same list.
            if (rows != static_cast<long long>(value["data"].size())) {
                state.SkipWithError("the bare SELECT of the list failed");
                return;
            }
        }
        const double bareMs = millisecondsSince(start) / kLists;

        state.SetIterationTime(listMs / 1000);
        // Both limits apply: with a reference of 60 ms the list may take 120 ms, with 100 ms it
        // may take 150.
        addSample({"conversation list", "ms", "bare SELECT", "<= 150 ms, 2 x ref",
                   [](const Sample &s) { return s.value <= 150 && s.value <= 2 * s.reference; }},
                  {listMs, bareMs});
        addNote("conversation list", "conversations: " + withThousands(value["data"].size()));
    }
}
BENCHMARK(BM_ConversationList)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

} // namespace tivora::bench
