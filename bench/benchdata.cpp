/*
 * Fills the engine's user database with a fixed set of conversations and messages, through the
 * SDK's own DAO classes, so that the benchmarks read the same data on each run. Records are
 * computed from their index alone, so a repeated write hands over the same ids, times and texts.
 * The steps go in one order: conversations with their settings, profiles, groups and last
 * messages, then the long history, then a checkpoint and disk sync, and then the marker file. A
 * failure at one step stops the rest, and its text goes back through the error argument.
 */
#include "benchdata.h"

#include "enginebench.h"

#include "bimsdk/cache/dao/daoutil.h"
#include "bimsdk/cache/dao/groupdao.h"
#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/cache/dao/userdao.h"
#include "bimsdk/cache/sqlitepool.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

namespace tivora::bench {

namespace IM = Brevanto::IM;

namespace {

constexpr long long kBaseTime = 1700000000000LL;
// 1,000,000 messages make 50 batches of this size, so at most 20,000 records are held here at
// once.
constexpr int kHistoryBatch = 20000;

IM::MessageRecord textMessage(const std::string &msgId, const std::string &conversationId, const std::string &fromId,
                              const std::string &toId, int itemType, long long time, long long sequence)
{
    IM::MessageRecord r;
    r.msgId = msgId;
    r.fromId = fromId;
    r.toId = toId;
    r.conversationId = conversationId;
    r.itemType = itemType;
    r.msgType = IM::kMsgTypeText;
    r.msgContent = "message " + msgId;
    // As the engine stores a received text element: compact, members in key order.
    r.msgBody = R"({"msgContent":{"text":"message )" + msgId + R"("},"msgType":1})";
    r.msgTime = time;
    // The product needs long long: sequence 1,000,000 gives 7,919,000,000, past a 32-bit int, and
    // the remainder is 19,000,000. 7919 shares no factor with 100,000,000, so the sequences of the
    // history all get different values.
    r.msgRandom = sequence * 7919 % 100000000;
    r.msgSequence = sequence;
    r.msgState = fromId == Engine::kUserId ? IM::kMsgStateSent : IM::kMsgStateReceived;
    r.isReaded = 1;
    r.msgIndex = 0;
    r.msgCount = 1;
    return r;
}

long long storedCount(const char *sql)
{
    IM::ConnectionGuard guard(IM::SqlitePool::acquire(IM::kUserPoolName));
    // -1 lies below any real count, so a caller that compares with a minimum takes a missing
    // connection for missing data.
    if (!guard)
        return -1;
    IM::query q(*guard, sql);
    return IM::daoutil::firstInteger(q);
}

bool writeConversations(std::string &error)
{
    IM::MessageDao messages;
    std::vector<IM::ConversationRecord> conversations;
    std::vector<IM::ConversationSetRecord> settings;
    std::vector<IM::MessageRecord> lastMessages;
    std::list<IM::ProfileRecord> users;
    std::list<IM::GroupRecord> groups;
    std::list<IM::GroupMemberRecord> members;
    for (int i = 0; i < kConversations; ++i) {
        // The last 2,000 indexes are groups: index 0 is the history conversation, 1 to 7999 get
        // the items u1 to u7999, and 8000 to 9999 get g8000 to g9999.
        const bool group = i >= kConversations - kGroupConversations;
        const bool history = i == 0;
        const std::string item = history ? kHistoryPeer : (group ? "g" : "u") + std::to_string(i);
        const std::string conversationId = group ? groupConversation(item) : singleConversation(item);
        IM::ConversationRecord c;
        c.conversationId = conversationId;
        c.itemId = item;
        c.itemType = group ? 1 : 0;
        c.unreadCount = i % 7;
        conversations.push_back(c);
        IM::ConversationSetRecord set;
        set.conversationId = conversationId;
        set.itemId = item;
        set.itemType = c.itemType;
        set.doNotDisturb = i % 11 == 0 ? 1 : 0;
        settings.push_back(set);
        if (group) {
            IM::GroupRecord g;
            g.groupId = item;
            g.groupName = "group " + item;
            g.memberNum = 3;
            g.selfRole = 1;
            groups.push_back(g);
            // The number of members listed here must agree with memberNum above. The first is
            // wrapped in std::string because the elements of a braced list in a range-for need one
            // common type.
            for (const std::string &member : {std::string(Engine::kUserId), "m1-" + item, "m2-" + item}) {
                IM::GroupMemberRecord m;
                m.groupId = item;
                m.memberId = member;
                m.memberName = "member " + member;
                members.push_back(m);
            }
        } else {
            IM::ProfileRecord u;
            u.userId = item;
            u.userName = "user " + item;
            u.userPhoto = "https://example.invalid/photo/" + item;
            users.push_back(u);
        }
        // The history conversation gets its last message from writeHistory. That message lies
        // 9,999,990 ms after kBaseTime, while the latest one made here, for index 9999, lies
        // 9,999,000 ms after it, so the history conversation is the most recent of the data.
        if (!history) {
            const std::string sender = group ? "m1-" + item : item;
            IM::MessageRecord last =
                textMessage("last-" + item, conversationId, sender, group ? item : std::string(Engine::kUserId),
                            c.itemType, kBaseTime + i * 1000LL, 10);
            // Indexes 1, 101, 201 and so on, one-to-one and group alike, get a JSON array with the
            // user's id as its one element.
            if (i % 100 == 1)
                last.atMemberList = std::string(R"([")") + Engine::kUserId + R"("])";
            lastMessages.push_back(last);
        }
    }
    // The first refusal skips the calls after it. Nothing here takes back what earlier calls
    // stored; ensureBenchData then creates no marker.
    if (!messages.saveConversionList(conversations) || !messages.saveConversationSetList(settings, {}) ||
        !IM::UserDao().saveUserList(users) || !IM::GroupDao().saveGroupList(groups, members, {}, {}) ||
        !messages.saveMessage(lastMessages)) {
        error = "the conversations were not stored";
        return false;
    }
    return true;
}

bool writeHistory(std::string &error)
{
    IM::MessageDao messages;
    const std::string conversationId = singleConversation(kHistoryPeer);
    std::vector<IM::MessageRecord> batch;
    batch.reserve(kHistoryBatch);
    const auto start = std::chrono::steady_clock::now();
    // Oldest first: saveMessage makes the first record of a batch the conversation's last message, so the
    // newest batch is written last with its newest message first.
    for (long long first = 0; first < kHistoryMessages; first += kHistoryBatch) {
        batch.clear();
        // Counts down within the batch: the first batch runs from 19,999 to 0, the last from
        // 999,999 to 980,000. std::min caps the upper end should the total stop being a multiple
        // of the batch size.
        for (long long i = std::min(kHistoryMessages, first + kHistoryBatch) - 1; i >= first; --i) {
            // Messages 0, 3, 6 and so on are the user's own, with sender and receiver swapped.
            // 999,999 divides by three, so the newest message is a sent one.
            const bool own = i % 3 == 0;
            batch.push_back(textMessage("h" + std::to_string(i), conversationId, own ? Engine::kUserId : kHistoryPeer,
                                        own ? kHistoryPeer : Engine::kUserId, 0, kBaseTime + i * 10, i + 1));
        }
        if (!messages.saveMessage(batch)) {
            error = "history batch at " + std::to_string(first) + " was not stored";
            return false;
        }
        std::fprintf(stderr, "history: %lld of %lld messages written\n", first + kHistoryBatch, kHistoryMessages);
    }
    std::fprintf(stderr, "history written in %.0f s\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return true;
}

// The written data moved from the write-ahead log into the database and on to the disk, so the benchmarks after
// it do not share the disk with its write-back (some hundred megabytes on the first run).
bool settle(std::string &error)
{
    {
        // The inner braces end the guard before the sync, so it is not held while the disk catches
        // up.
        IM::ConnectionGuard guard(IM::SqlitePool::acquire(IM::kUserPoolName));
        if (!guard || !IM::checkpointUserDatabase(*guard, "ensureBenchData")) {
            error = "the benchmark data was not checkpointed";
            return false;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    ::sync();
    std::fprintf(stderr, "benchmark data on disk after %.1f s\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return true;
}

} // namespace

bool ensureBenchData(std::string &error)
{
    // The outcome is remembered for the life of the process: after a success later calls return at
    // once, and after a failure they return the same text without another attempt.
    static bool ready = false;
    static std::string failure;
    if (ready || !failure.empty()) {
        error = failure;
        return ready;
    }
    // The marker beside the database says the data is complete; a run cut short writes it again. The ingest and
    // send benchmarks add a conversation each, so more than the data's own are found in a kept database.
    const std::string marker = IM::userDatabasePath() + ".bench-data-v2";
    // The count is read only when the marker exists, and catches a database that was removed or
    // replaced while its marker stayed. Neither test looks inside the records, so a change to the
    // generated data needs a new marker name to reach a kept database.
    if (!std::filesystem::exists(marker) || storedCount("select count(1) from im_conversation;") < kConversations) {
        std::fprintf(stderr, "writing the benchmark data into %s (kept for later runs)\n",
                     IM::userDatabasePath().c_str());
        if (!writeConversations(failure) || !writeHistory(failure) || !settle(failure)) {
            error = failure;
            return false;
        }
        // Comes after settle, so the marker is not created before the data has been checkpointed
        // and synced.
        std::ofstream(marker) << "complete\n";
    }
    ready = true;
    return true;
}

} // namespace tivora::bench
