// MessageDao: storing and deleting messages.

#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/cache/dao/messagedao_p.h"

#include "bimsdk/cache/database.h"
#include "bimsdk/cache/sqlitepool.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/sdkcontext.h"

#include <map>
#include <set>

namespace Brevanto::IM {

using namespace daoutil;
using namespace messagedao_detail;

int conversationItemType(const std::string &conversationId)
{
    int value = 0;
    for (char c : conversationId) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (value > 100000000)
            break;
    }
    return value;
}

std::string conversationItemId(const std::string &conversationId)
{
    const auto pos = conversationId.rfind('_');
    return pos == std::string::npos ? std::string() : conversationId.substr(pos + 1);
}

std::string cutSummaryText(const std::string &text, bool stopAtNul)
{
    constexpr size_t kMaxBytes = 50;
    std::string cut = text;
    if (stopAtNul) {
        const auto nul = cut.find('\0');
        if (nul != std::string::npos)
            cut.resize(nul);
    }
    if (cut.size() <= kMaxBytes)
        return cut;
    // Never split a UTF-8 sequence: step back over continuation bytes to the start of the cut character.
    size_t end = kMaxBytes;
    while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80)
        --end;
    cut.resize(end);
    return cut;
}

namespace {

constexpr const char *kSendForm =
    "replace into im_msg (msg_id, from_id, to_id, msg_index, conversation_id, item_type, msg_type, msg_content, "
    "msg_body, msg_time, msg_random, msg_sequence, msg_state, is_readed, msg_count, at_member_list) "
    "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);";

constexpr const char *kReceiveForm =
    "replace into im_msg (msg_id, from_id, to_id, conversation_id, item_type, msg_type, msg_content, msg_body, "
    "msg_time, msg_random, msg_sequence, msg_state, is_readed, msg_index, msg_count, at_member_list) "
    "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);";

// The newest message of a conversation; of a message with several elements, its first element.
constexpr const char *kNewestOfConversation =
    "select msg_id, msg_time, msg_content from im_msg where conversation_id = ? "
    "order by msg_time desc, msg_index asc limit 1;";

int bindSendForm(command &cmd, const MessageRecord &r)
{
    return bindAll(cmd, r.msgId, r.fromId, r.toId, r.msgIndex, r.conversationId, r.itemType, r.msgType, r.msgContent,
                   r.msgBody, static_cast<long long>(r.msgTime), static_cast<long long>(r.msgRandom),
                   static_cast<long long>(r.msgSequence), r.msgState, r.isReaded, r.msgCount, r.atMemberList);
}

int bindReceiveForm(command &cmd, const MessageRecord &r)
{
    return bindAll(cmd, r.msgId, r.fromId, r.toId, r.conversationId, r.itemType, r.msgType, r.msgContent, r.msgBody,
                   static_cast<long long>(r.msgTime), static_cast<long long>(r.msgRandom),
                   static_cast<long long>(r.msgSequence), r.msgState, r.isReaded, r.msgIndex, r.msgCount,
                   r.atMemberList);
}

// Runs one prepared batch statement per record; false at the first row that is not written.
template<typename Bind>
bool writeRows(database &db, const char *sql, const std::vector<MessageRecord> &messages, Bind bind)
{
    command cmd(db, sql);
    for (const MessageRecord &r : messages) {
        cmd.reset();
        if (bind(cmd, r) != 0 || cmd.execute() != 0)
            return false;
    }
    return true;
}

} // namespace

namespace messagedao_detail {

Newest newestOfConversation(database &db, const std::string &conversationId)
{
    Newest newest;
    query q(db, kNewestOfConversation);
    q.bind(1, conversationId);
    for (auto it = q.begin(); it != q.end(); ++it) {
        auto row = *it;
        newest.msgId = row.get<std::string>(0);
        newest.time = row.get<long long>(1);
        newest.content = row.get<std::string>(2);
        break;
    }
    return newest;
}

} // namespace messagedao_detail

namespace {

// Writes the newest remaining message of the conversation as its last message and lowers its unread count by one.
bool repairConversationAfterDelete(database &db, const std::string &conversationId)
{
    const Newest newest = newestOfConversation(db, conversationId);
    command upd(db, "update im_conversation set last_msg_id = ?, last_msg_content = ?, last_msg_time = ?, "
                    "unread_count = max(unread_count - 1, 0) where conversation_id = ?;");
    upd.bind(1, newest.msgId);
    upd.bind(2, newest.content);
    upd.bind(3, static_cast<long long>(newest.time));
    upd.bind(4, conversationId);
    return upd.execute() == 0;
}

} // namespace

bool MessageDao::saveMessage(const std::vector<MessageRecord> &messages)
{
    return withUserDatabase(false, MESSAGE_DAO_ON_ERROR("MessageDao::saveMessage"), [&](database &db) {
        transaction tr(db);
        // The first record of each conversation is its last message; conversations are updated in id order.
        std::map<std::string, const MessageRecord *> lastOfConversation;
        for (const MessageRecord &r : messages)
            lastOfConversation.emplace(r.conversationId, &r);
        if (!writeRows(db, kSendForm, messages, bindSendForm))
            return rollbackFalse(tr);
        {
            command upd(db, "update im_conversation set last_msg_id = ?, last_msg_content = ?, last_msg_time = ? "
                            "where conversation_id = ?;");
            for (const auto &[conversationId, r] : lastOfConversation) {
                upd.reset();
                upd.bind(1, r->msgId);
                upd.bind(2, cutSummaryText(r->msgContent, false));
                upd.bind(3, static_cast<long long>(r->msgTime));
                upd.bind(4, conversationId);
                if (upd.execute() != 0)
                    return rollbackFalse(tr);
            }
        }
        return commitOrRollBack(db, tr);
    });
}

namespace {

enum class ReceiveOutcome
{
    Stored,
    Duplicate,
    Failed,
};

// What the pushed messages of one transaction change besides their own rows: the conversations they touch, with
// the unread count each adds, and the synchronisation cursors. Collected message by message and written once per
// conversation and cursor when the transaction's messages are in; the result is the one writing them after each
// message would give (each conversation's newest message, the sum of the unread counts, each cursor's last value).
class ReceivedTotals
{
public:
    // One pushed message inside the caller's transaction: the duplicate check and its rows, then what it adds to
    // the totals. A duplicate writes and adds nothing; a failure may leave rows the caller rolls back.
    // conversationMissing tells that a conversation of the message has no row yet (its push handler makes it), or
    // that no row of it was looked at.
    ReceiveOutcome add(database &db, int itemType, int64_t sequence, const std::vector<MessageRecord> &messages,
                       bool &conversationMissing);
    // Writes the conversations and cursors; false when a write fails.
    bool write(database &db) const;

private:
    bool hasRow(database &db, const std::string &conversationId);

    struct Conversation
    {
        bool hasRow = false;
        bool countsUnread = false; // some message added to unread_count
        int unread = 0;
    };
    std::map<std::string, Conversation> m_conversations;
    std::map<std::string, int64_t> m_singleCursors; // im_sync_item: item name, last sequence
    std::map<std::string, int64_t> m_groupCursors;  // im_sync_multi_item: item id, last sequence
};

bool ReceivedTotals::hasRow(database &db, const std::string &conversationId)
{
    query q(db, "select count(1) from im_conversation where conversation_id = ?;");
    q.bind(1, conversationId);
    return firstInteger(q) > 0;
}

ReceiveOutcome ReceivedTotals::add(database &db, int itemType, int64_t sequence,
                                   const std::vector<MessageRecord> &messages, bool &conversationMissing)
{
    {
        query q(db, "select count(1) from im_msg where from_id = ? and to_id = ? and msg_id = ?;");
        for (const MessageRecord &r : messages) {
            q.reset();
            q.bind(1, r.fromId);
            q.bind(2, r.toId);
            q.bind(3, r.msgId);
            if (firstInteger(q) > 0)
                return ReceiveOutcome::Duplicate;
        }
    }

    std::set<std::string> touched;
    std::map<std::string, int> increment;
    const MessageRecord *latest = nullptr;
    {
        command ins(db, kReceiveForm);
        for (const MessageRecord &r : messages) {
            if (r.lifeTime <= 0)
                continue;
            touched.insert(r.conversationId);
            if (!r.badgeMode)
                ++increment[r.conversationId];
            latest = &r;
            ins.reset();
            if (bindReceiveForm(ins, r) != 0 || ins.execute() != 0)
                return ReceiveOutcome::Failed;
        }
    }

    // A message with no row to store (every element expired) looked at no conversation row: its handler does.
    if (touched.empty())
        conversationMissing = true;
    const std::string ownId = SdkContext::instance().userId();
    const std::string openConversation = SdkContext::instance().currentConversationId();
    for (const std::string &conversationId : touched) {
        auto found = m_conversations.find(conversationId);
        if (found == m_conversations.end()) {
            found = m_conversations.emplace(conversationId, Conversation()).first;
            found->second.hasRow = hasRow(db, conversationId);
        }
        Conversation &conversation = found->second;
        if (!conversation.hasRow)
            conversationMissing = true;
        if (conversationId != openConversation && latest && !latest->badgeMode && latest->fromId != ownId) {
            conversation.countsUnread = true;
            conversation.unread += increment[conversationId];
        }
    }

    // The sequence of the newest pushed message is where the next synchronisation starts.
    (itemType != 0 ? m_groupCursors : m_singleCursors)[latest ? latest->toId : std::string()] = sequence;
    return ReceiveOutcome::Stored;
}

bool ReceivedTotals::write(database &db) const
{
    for (const auto &[conversationId, conversation] : m_conversations) {
        const Newest newest = newestOfConversation(db, conversationId);
        command upd(db, conversation.countsUnread
                            ? "update im_conversation set last_msg_id = ?, last_msg_content = ?, last_msg_time = ?, "
                              "unread_count = unread_count + ? where conversation_id = ?;"
                            : "update im_conversation set last_msg_id = ?, last_msg_content = ?, last_msg_time = ? "
                              "where conversation_id = ?;");
        int index = 1;
        upd.bind(index++, newest.msgId);
        upd.bind(index++, cutSummaryText(newest.content, true));
        upd.bind(index++, static_cast<long long>(newest.time));
        if (conversation.countsUnread)
            upd.bind(index++, conversation.unread);
        upd.bind(index++, conversationId);
        if (upd.execute() != 0)
            return false;
    }
    for (const auto &[key, sequence] : m_groupCursors) {
        command cursor(db, "replace into im_sync_multi_item (item_id, sync_type, last_sequence) values (?,?,?);");
        cursor.bind(1, key);
        cursor.bind(2, 2);
        cursor.bind(3, static_cast<long long>(sequence));
        if (const int rc = cursor.execute(); rc != 0) {
            BIMLOG_INFO("MessageDao::saveReceiveMessage ret = %d", rc);
            return false;
        }
    }
    for (const auto &[key, sequence] : m_singleCursors) {
        command cursor(db, "replace into im_sync_item (item_name, last_sequence) values (?,?);");
        cursor.bind(1, key);
        cursor.bind(2, static_cast<long long>(sequence));
        if (const int rc = cursor.execute(); rc != 0) {
            BIMLOG_INFO("MessageDao::saveReceiveMessage ret = %d", rc);
            return false;
        }
    }
    return true;
}

} // namespace

bool MessageDao::saveReceiveMessage(int itemType, int64_t sequence, const std::vector<MessageRecord> &messages,
                                    bool &duplicate, bool *conversationMissing)
{
    return withUserDatabase(false, MESSAGE_DAO_ON_ERROR("MessageDao::saveReceiveMessage"), [&](database &db) {
        // The duplicate check and the writes form one transaction: one lock and one journal per message.
        transaction tr(db);
        ReceivedTotals totals;
        bool missing = false;
        const ReceiveOutcome outcome = totals.add(db, itemType, sequence, messages, missing);
        if (outcome != ReceiveOutcome::Stored) {
            duplicate = duplicate || outcome == ReceiveOutcome::Duplicate;
            return rollbackFalse(tr);
        }
        if (!totals.write(db))
            return rollbackFalse(tr);
        if (!commitOrRollBack(db, tr))
            return false;
        if (conversationMissing)
            *conversationMissing = missing;
        return true;
    });
}

bool MessageDao::saveReceiveMessages(std::vector<ReceivedRows> &batch, size_t &taken)
{
    taken = 0;
    return withUserDatabase(false, MESSAGE_DAO_ON_ERROR("MessageDao::saveReceiveMessages"), [&](database &db) {
        // One commit, and so one sync, for the whole batch; the duplicate check of each message sees the rows of
        // the messages before it. Conversations and cursors are written once, after the last message.
        transaction tr(db);
        ReceivedTotals totals;
        size_t stored = 0;
        for (ReceivedRows &message : batch) {
            message.conversationMissing = false;
            const ReceiveOutcome outcome =
                totals.add(db, message.itemType, message.sequence, message.records, message.conversationMissing);
            if (outcome == ReceiveOutcome::Failed)
                return rollbackFalse(tr);
            message.duplicate = outcome == ReceiveOutcome::Duplicate;
            ++stored;
            // The messages after it count on the conversation row its handler makes once it is committed.
            if (message.conversationMissing)
                break;
        }
        if (!totals.write(db))
            return rollbackFalse(tr);
        if (!commitOrRollBack(db, tr))
            return false;
        taken = stored;
        return true;
    });
}

bool MessageDao::saveOfflineMessage(const std::vector<MessageRecord> &messages)
{
    return withUserDatabase(false, MESSAGE_DAO_ON_ERROR("MessageDao::saveOfflineMessage"), [&](database &db) {
        transaction tr(db);
        std::set<std::string> touched;
        for (const MessageRecord &r : messages)
            touched.insert(r.conversationId);

        std::map<std::string, int64_t> readSequence;
        {
            query q(db, "select conversation_id, readed_msg_sequence from im_conversation_set;");
            for (auto it = q.begin(); it != q.end(); ++it) {
                auto row = *it;
                readSequence.emplace(row.get<std::string>(0), row.get<long long>(1));
            }
        }

        const std::string ownId = SdkContext::instance().userId();
        std::map<std::string, int> increment;
        {
            command ins(db, kSendForm);
            // A message already stored (an earlier login's page, a push) was counted when it first came; only its
            // recall takes that back.
            query stored(db, "select msg_state from im_msg where msg_id = ? and from_id = ? and to_id = ? and "
                             "msg_index = ?;");
            for (const MessageRecord &r : messages) {
                if (r.lifeTime <= 0)
                    continue;
                bool counted = !r.badgeMode && r.fromId != ownId;
                if (counted) {
                    const auto seq = readSequence.find(r.conversationId);
                    counted = seq == readSequence.end() || r.msgSequence > seq->second;
                }
                if (counted) {
                    stored.reset();
                    stored.bind(1, r.msgId);
                    stored.bind(2, r.fromId);
                    stored.bind(3, r.toId);
                    stored.bind(4, r.msgIndex);
                    for (auto row = stored.begin(); row != stored.end(); ++row) {
                        const int state = (*row).get<int>(0);
                        counted = r.msgState == kMsgStateRecalled && state != kMsgStateRecalled;
                        break;
                    }
                }
                if (counted)
                    increment[r.conversationId] += r.msgState == kMsgStateRecalled ? -1 : 1;
                ins.reset();
                if (bindSendForm(ins, r) != 0 || ins.execute() != 0)
                    return rollbackFalse(tr);
            }
        }

        for (const std::string &conversationId : touched) {
            const Newest newest = newestOfConversation(db, conversationId);
            // A page of recalls can bring the sum below zero; the count itself never goes negative.
            command upd(db, "update im_conversation set last_msg_id = ?, last_msg_content = ?, last_msg_time = ?, "
                            "unread_count = max(unread_count + ?, 0) where conversation_id = ?;");
            upd.bind(1, newest.msgId);
            upd.bind(2, cutSummaryText(newest.content, true));
            upd.bind(3, static_cast<long long>(newest.time));
            upd.bind(4, increment[conversationId]);
            upd.bind(5, conversationId);
            if (upd.execute() != 0)
                return rollbackFalse(tr);
        }
        return commitOrRollBack(db, tr);
    });
}

bool MessageDao::replaceReceiveMessage(const std::vector<MessageRecord> &messages)
{
    return withUserDatabase(false, MESSAGE_DAO_ON_ERROR("MessageDao::replaceReceiveMessage"), [&](database &db) {
        transaction tr(db);
        if (!writeRows(db, kReceiveForm, messages, bindReceiveForm))
            return rollbackFalse(tr);
        return commitOrRollBack(db, tr);
    });
}

bool MessageDao::isMessageExist(const Json::Value &message)
{
    ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
    database *db = guard.get();
    if (!db)
        return false;
    query q(*db, "select count(1) from im_msg where from_id = ? and to_id = ? and msg_id = ?;");
    q.bind(1, message["fromId"].asString());
    q.bind(2, message["toId"].asString());
    q.bind(3, message["msgId"].asString());
    return firstInteger(q) > 0;
}

bool MessageDao::deleteMessage(const std::string &conversationId, const std::string &msgId, const std::string &fromId,
                               const std::string &toId, int msgIndex)
{
    return withUserDatabase(false, MESSAGE_DAO_ON_ERROR("MessageDao::deleteMessage"), [&](database &db) {
        transaction tr(db);
        {
            command del(db, "delete from im_msg where msg_id = ? and from_id = ? and to_id = ? and msg_index = ?;");
            del.bind(1, msgId);
            del.bind(2, fromId);
            del.bind(3, toId);
            del.bind(4, msgIndex);
            if (del.execute() != 0)
                return rollbackFalse(tr);
        }
        if (!repairConversationAfterDelete(db, conversationId))
            return rollbackFalse(tr);
        return commitOrRollBack(db, tr);
    });
}

bool MessageDao::deleteMessage(const std::string &conversationId, const std::vector<std::string> &msgIds)
{
    return withUserDatabase(false, MESSAGE_DAO_ON_ERROR("MessageDao::deleteMessage"), [&](database &db) {
        transaction tr(db);
        if (runWithList(db, "delete from im_msg where msg_id in ", msgIds, " and +conversation_id = ?;",
                        conversationId) != 0)
            return rollbackFalse(tr);
        if (!repairConversationAfterDelete(db, conversationId))
            return rollbackFalse(tr);
        return commitOrRollBack(db, tr);
    });
}

} // namespace Brevanto::IM
