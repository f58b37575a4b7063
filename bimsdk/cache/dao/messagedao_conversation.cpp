// MessageDao: the conversation list, conversation rows, unread counts and drafts.

#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/cache/dao/messagedao_p.h"
#include "bimsdk/cache/dao/tablememo.h"

#include "bimsdk/cache/database.h"
#include "bimsdk/cache/sqlitepool.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/service/userservice.h"

#include <map>
#include <set>
#include <utility>

namespace Brevanto::IM {

using namespace daoutil;
using namespace messagedao_detail;

namespace {

// A mention counts only when the stored text is a JSON array that names someone: plain messages hold an empty
// text, and databases written before that hold "null" plus a line break.
bool isMentionText(const std::string &text)
{
    Json::Value value;
    return readJson(text, value) && value.isArray() && !value.empty();
}

std::map<std::string, ConversationSetRecord> readAllSettings(database &db)
{
    std::vector<ConversationSetRecord> rows;
    appendConversationSettings(db, rows);
    std::map<std::string, ConversationSetRecord> settings;
    for (const auto &r : rows)
        settings.emplace(r.conversationId, r);
    return settings;
}

// The last message of a conversation may have several element rows; only its first element is joined, so the
// conversation is listed once. The message is found by its id through the primary key: the unary "+" keeps the
// planner from walking every message of the conversation through the conversation index instead, which it would
// otherwise pick and which costs the whole history of a long conversation on every list.
constexpr const char *kLastMessageJoin =
    "left join im_msg as c on (a.last_msg_id != '' and a.last_msg_id = c.msg_id and "
    "a.conversation_id = +c.conversation_id and c.msg_index = (select min(d.msg_index) from im_msg as d "
    "where d.msg_id = a.last_msg_id and +d.conversation_id = a.conversation_id))";

// The sender of a group's last message, as a member of the group and as a user.
constexpr const char *kSenderJoin =
    " left join im_group_member as m on (m.group_id = a.item_id and m.group_member_id = c.from_id) "
    "left join im_user as u on (u.user_id = c.from_id)";

} // namespace

bool MessageDao::getConversationList(std::string &result)
{
    return withUserDatabase(false, MESSAGE_DAO_ON_ERROR("MessageDao::getConversationList"), [&](database &db) {
        transaction tr(db);
        const auto settings = readAllSettings(db);

        // Newest mention of each conversation that is not read yet.
        std::map<std::string, std::string> mentions;
        {
            query q(db, "select conversation_id, at_member_list, msg_sequence from im_msg "
                        "where at_member_list != '' and at_member_list != 'null' order by msg_time desc;");
            for (auto it = q.begin(); it != q.end(); ++it) {
                auto row = *it;
                const std::string conversationId = row.get<std::string>(0);
                const auto set = settings.find(conversationId);
                if (set == settings.end() || mentions.count(conversationId))
                    continue;
                const std::string text = row.get<std::string>(1);
                if (row.get<long long>(2) >= set->second.readedSequence && isMentionText(text))
                    mentions.emplace(conversationId, text);
            }
        }

        // The custom items of each conversation, as their JSON array.
        std::map<std::string, std::string> customItems;
        {
            query q(db, "select id, doc_key, doc_value from im_conversation_set_extend;");
            for (auto it = q.begin(); it != q.end(); ++it) {
                auto row = *it;
                std::string &items = customItems[row.get<std::string>(0)];
                items += items.empty() ? "[" : ",";
                appendJsonMember(items, "{\"key\":", row.get<std::string>(1));
                appendJsonMember(items, ",\"value\":", row.get<std::string>(2));
                items += '}';
            }
        }

        const int64_t now = SdkContext::instance().serverTimeMs();
        // Written straight as text, members in the compact writer's key order.
        std::string text = "{\"code\":0,\"data\":";
        bool first = true;
        // Opens an item with the members that sort before the row's own: mention, id, pinning, custom items and
        // "do not disturb".
        auto openItem = [&](const std::string &conversationId) {
            text += first ? "[{" : ",{";
            first = false;
            const auto mention = mentions.find(conversationId);
            if (mention != mentions.end()) {
                appendJsonMember(text, "\"atMemberList\":", mention->second);
                text += ',';
            }
            appendJsonMember(text, "\"conversationId\":", conversationId);
            const auto set = settings.find(conversationId);
            if (set != settings.end())
                appendJsonMember(text, ",\"conversationTop\":", static_cast<long long>(set->second.conversationTop));
            const auto items = customItems.find(conversationId);
            if (items != customItems.end()) {
                text += ",\"customItem\":";
                text += items->second;
                text += ']';
            }
            if (set != settings.end())
                appendJsonMember(text, ",\"doNotDisturb\":", set->second.doNotDisturb);
        };
        // The last message's members: id, text and time in columns 3 to 5, its type and state from typeColumn on.
        auto appendLastMessage = [&](query::rows &row, int typeColumn) {
            const long long lastTime = row.get<long long>(5);
            appendJsonMember(text, ",\"lastMsgContent\":", row.get<std::string>(4));
            appendJsonMember(text, ",\"lastMsgId\":", row.get<std::string>(3));
            appendJsonMember(text, ",\"lastMsgState\":", row.get<int>(typeColumn + 1));
            appendJsonMember(text, ",\"lastMsgTime\":", lastTime == 0 ? static_cast<long long>(now) : lastTime);
            appendJsonMember(text, ",\"lastMsgType\":", row.get<int>(typeColumn));
        };

        {
            const std::string sql =
                std::string("select a.conversation_id, a.item_id, a.item_type, a.last_msg_id, a.last_msg_content, "
                            "a.last_msg_time, a.unread_count, a.draft_msg, b.user_name, b.remark, b.user_photo, "
                            "b.user_type, c.msg_type, c.msg_state, c.from_id from im_conversation as a "
                            "left join im_user as b on (a.item_id = b.user_id) ") +
                kLastMessageJoin + " where a.item_type = ?;";
            query q(db, sql.c_str());
            q.bind(1, 0);
            for (auto it = q.begin(); it != q.end(); ++it) {
                auto row = *it;
                openItem(row.get<std::string>(0));
                const std::string remark = row.get<std::string>(9);
                appendJsonMember(text, ",\"draftMsg\":", row.get<std::string>(7));
                appendJsonMember(text, ",\"fromId\":", row.get<std::string>(14));
                appendJsonMember(text, ",\"itemId\":", row.get<std::string>(1));
                appendJsonMember(text, ",\"itemName\":", remark.empty() ? row.get<std::string>(8) : remark);
                appendJsonMember(text, ",\"itemPhoto\":", row.get<std::string>(10));
                appendJsonMember(text, ",\"itemType\":", row.get<int>(2));
                appendJsonMember(text, ",\"itemUserType\":", row.get<int>(11));
                appendLastMessage(row, 12);
                appendJsonMember(text, ",\"unreadCount\":", row.get<int>(6));
                text += '}';
            }
        }

        {
            // The sender's display name: the member's name in the group, else the user's remark or name.
            const std::string sql =
                std::string("select a.conversation_id, a.item_id, a.item_type, a.last_msg_id, a.last_msg_content, "
                            "a.last_msg_time, a.unread_count, b.group_name, b.group_remark, b.group_photo, "
                            "b.member_num, c.msg_type, c.msg_state, c.from_id, m.group_member_name, u.user_id, "
                            "u.user_name, u.remark from im_conversation as a "
                            "left join im_group as b on (a.item_id = b.group_id) ") +
                kLastMessageJoin + kSenderJoin + " where a.item_type = ?;";
            query q(db, sql.c_str());
            q.bind(1, 1);
            for (auto it = q.begin(); it != q.end(); ++it) {
                auto row = *it;
                openItem(row.get<std::string>(0));
                appendJsonMember(text, ",\"fromId\":", row.get<std::string>(13));
                appendJsonMember(text, ",\"itemId\":", row.get<std::string>(1));
                appendJsonMember(text, ",\"itemName\":", row.get<std::string>(8));
                appendJsonMember(text, ",\"itemPhoto\":", row.get<std::string>(9));
                appendJsonMember(text, ",\"itemTrueName\":", row.get<std::string>(7));
                appendJsonMember(text, ",\"itemType\":", row.get<int>(2));
                appendLastMessage(row, 11);
                appendJsonMember(text, ",\"memberNum\":", row.get<int>(10));
                appendJsonMember(text, ",\"unreadCount\":", row.get<int>(6));
                const std::string memberName = row.get<std::string>(14);
                if (!memberName.empty()) {
                    appendJsonMember(text, ",\"userName\":", memberName);
                } else if (!row.get<std::string>(15).empty()) {
                    const std::string remark = row.get<std::string>(17);
                    appendJsonMember(text, ",\"userName\":", remark.empty() ? row.get<std::string>(16) : remark);
                }
                text += '}';
            }
        }
        text += first ? "null" : "]";
        text += ",\"error\":\"\"}";

        if (!commitOrRollBack(db, tr))
            return false;
        result = std::move(text);
        return true;
    });
}

namespace {

// Reads the display data of a peer; count 0 when the user has no row.
long long readUserDisplay(database &db, const std::string &userId, Json::Value &out)
{
    query q(db, "select count(1), user_name, user_photo from im_user where user_id = ?;");
    q.bind(1, userId);
    long long count = 0;
    for (auto it = q.begin(); it != q.end(); ++it) {
        auto row = *it;
        count = row.get<long long>(0);
        if (count > 0) {
            out["itemName"] = row.get<std::string>(1);
            out["itemPhoto"] = row.get<std::string>(2);
        }
        break;
    }
    return count;
}

} // namespace

bool MessageDao::createConversationByToItemId(const ConversationRecord &conversation, std::string &result,
                                              RowMessage message)
{
    Json::Value out;
    out["conversationId"] = conversation.conversationId;
    bool fetchPeer = false;
    {
        ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
        database *db = guard.get();
        if (!db)
            return false;
        try {
            transaction tr(*db);
            {
                command ins(*db, "replace into im_conversation (conversation_id, item_id, item_type, unread_count, "
                                 "last_msg_time) values (?,?,?,?,?);");
                ins.bind(1, conversation.conversationId);
                ins.bind(2, conversation.itemId);
                ins.bind(3, conversation.itemType);
                ins.bind(4, conversation.unreadCount);
                ins.bind(5, static_cast<long long>(SdkContext::instance().serverTimeMs()));
                if (ins.execute() != 0)
                    return rollbackFalse(tr);
            }
            if (message == RowMessage::NewestStored) {
                const messagedao_detail::Newest newest =
                    messagedao_detail::newestOfConversation(*db, conversation.conversationId);
                if (!newest.msgId.empty()) {
                    command upd(*db, "update im_conversation set last_msg_id = ?, last_msg_content = ?, "
                                     "last_msg_time = ? where conversation_id = ?;");
                    upd.bind(1, newest.msgId);
                    upd.bind(2, cutSummaryText(newest.content, true));
                    upd.bind(3, static_cast<long long>(newest.time));
                    upd.bind(4, conversation.conversationId);
                    if (upd.execute() != 0)
                        return rollbackFalse(tr);
                }
            }
            if (conversation.itemType != 0) {
                query q(*db, "select count(1), group_remark, group_photo, group_name, member_num from im_group "
                             "where group_id = ?;");
                q.bind(1, conversation.itemId);
                for (auto it = q.begin(); it != q.end(); ++it) {
                    auto row = *it;
                    if (row.get<long long>(0) > 0) {
                        out["itemName"] = row.get<std::string>(1);
                        out["itemPhoto"] = row.get<std::string>(2);
                        if (conversation.itemType == 1) {
                            out["memberNum"] = row.get<int>(4);
                            out["itemTrueName"] = row.get<std::string>(3);
                        }
                    }
                    break;
                }
            } else {
                fetchPeer = readUserDisplay(*db, conversation.itemId, out) == 0;
            }
            if (!commitOrRollBack(*db, tr))
                return false;
        } catch (const std::exception &e) {
            BIMLOG_INFO("MessageDao::createConversationByToItemId catch exception %s", e.what());
            return false;
        }
    }

    if (fetchPeer) {
        // The profile load stores through the pool itself, so the connection is given back for the web call.
        UserService().loadUsersInfoFromWeb({conversation.itemId});
        ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
        if (database *db = guard.get()) {
            try {
                readUserDisplay(*db, conversation.itemId, out);
            } catch (const std::exception &e) {
                BIMLOG_INFO("MessageDao::createConversationByToItemId catch exception %s", e.what());
            }
        }
    }
    result = writeCompactJsonEscaped(out);
    return true;
}

bool MessageDao::isConversationIdExist(const std::string &conversationId)
{
    return withUserDatabase(false, MESSAGE_DAO_ON_ERROR("MessageDao::isConversationIdExist"), [&](database &db) {
        query q(db, "select count(1) from im_conversation where conversation_id = ?;");
        q.bind(1, conversationId);
        return firstInteger(q) != 0;
    });
}

bool MessageDao::saveConversionList(const std::vector<ConversationRecord> &conversations)
{
    return withUserDatabase(false, MESSAGE_DAO_ON_ERROR("MessageDao::saveConversionList"), [&](database &db) {
        transaction tr(db);
        if (!conversations.empty()) {
            std::set<std::string> stored;
            {
                query q(db, "select conversation_id from im_conversation;");
                for (auto it = q.begin(); it != q.end(); ++it)
                    stored.insert((*it).get<std::string>(0));
            }
            command ins(db, "replace into im_conversation (conversation_id, item_id, item_type, last_msg_id, "
                            "last_msg_content, last_msg_time, unread_count) values (?,?,?,?,?,?,?);");
            for (const ConversationRecord &r : conversations) {
                if (stored.count(r.conversationId))
                    continue;
                ins.reset();
                ins.bind(1, r.conversationId);
                ins.bind(2, r.itemId);
                ins.bind(3, r.itemType);
                ins.bind(4, r.lastMsgId);
                ins.bind(5, r.lastMsgContent);
                ins.bind(6, static_cast<long long>(r.lastMsgTime));
                ins.bind(7, r.unreadCount);
                if (ins.execute() != 0)
                    return rollbackFalse(tr);
            }
        }
        return commitOrRollBack(db, tr);
    });
}

namespace {

// Deletes the conversation rows and the messages of the listed conversations; their settings stay.
bool deleteConversations(const std::vector<std::string> &conversationIds, const char *method)
{
    ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
    database *db = guard.get();
    if (!db)
        return false;
    try {
        transaction tr(*db);
        for (const char *head : {"delete from im_conversation where conversation_id in ",
                                 "delete from im_msg where conversation_id in "}) {
            if (runWithList(*db, head, conversationIds, ";") != 0)
                return rollbackFalse(tr);
        }
        return commitOrRollBack(*db, tr);
    } catch (const std::exception &e) {
        BIMLOG_INFO("MessageDao::%s catch exception %s", method, e.what());
    }
    return false;
}

} // namespace

bool MessageDao::deleteConversationByConversationId(const std::string &conversationId)
{
    return deleteConversations(std::vector<std::string>{conversationId}, "deleteConversationByConversationId");
}

bool MessageDao::deleteConversationList(const std::vector<std::string> &conversationIds)
{
    return deleteConversations(conversationIds, "deleteConversationList");
}

bool MessageDao::resetConversationUnReadCount(const std::string &conversationId)
{
    ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
    database *db = guard.get();
    if (!db)
        return false;
    try {
        // Opening a conversation that is read already changes nothing, so nothing is written: that is seen by
        // reading alone (a write transaction takes the write lock even when it changes no row); otherwise rows are
        // updated only where the value differs. The highest received sequence is read again only once messages
        // changed.
        const auto highestReceived = [&] {
            return rememberedInteger(*db, "im_msg", "highest received|" + conversationId, [&] {
                query q(*db, "select max(msg_sequence) from im_msg where conversation_id = ? and msg_state = ?;");
                q.bind(1, conversationId);
                q.bind(2, kMsgStateReceived);
                return firstInteger(q);
            });
        };
        {
            transaction reading(*db);
            query unread(*db, "select count(1) from im_conversation where conversation_id = ? and unread_count != 0;");
            unread.bind(1, conversationId);
            bool changes = firstInteger(unread) > 0;
            if (!changes) {
                query set(*db, "select count(1) from im_conversation_set where conversation_id = ? and "
                               "readed_msg_sequence is not ?;");
                set.bind(1, conversationId);
                set.bind(2, highestReceived());
                changes = firstInteger(set) > 0;
            }
            if (!changes)
                return commitOrRollBack(*db, reading);
            reading.rollback();
        }
        transaction tr(*db);
        {
            command upd(*db, "update im_conversation set unread_count = 0 where conversation_id = ? and "
                             "unread_count != 0;");
            upd.bind(1, conversationId);
            if (upd.execute() != 0)
                return rollbackFalse(tr);
        }
        const long long maxReceived = highestReceived();
        {
            command upd(*db, "update im_conversation_set set readed_msg_sequence = ? where conversation_id = ? and "
                             "readed_msg_sequence is not ?;");
            upd.bind(1, maxReceived);
            upd.bind(2, conversationId);
            upd.bind(3, maxReceived);
            if (upd.execute() != 0)
                return rollbackFalse(tr);
        }
        return commitOrRollBack(*db, tr);
    } catch (const std::exception &e) {
        BIMLOG_INFO("MessageDao::resetConversationUnReadCount catch exception %s", e.what());
    }
    return false;
}

bool MessageDao::updateConversationMessageReaded(const std::string &conversationId, int64_t &sequence,
                                                 ReadSequence stored)
{
    return withUserDatabase(
        false, MESSAGE_DAO_ON_ERROR("MessageDao::updateConversationMessageReaded"), [&](database &db) {
            // Reporting a conversation that is read already changes nothing, so nothing is written: that is seen by
            // reading alone, with the two scans over the conversation's messages remembered while they are
            // unchanged (a long conversation has a million rows; rewriting them all took seconds on every open,
            // and a commit makes every other connection count them again). Otherwise rows are updated only where
            // the value differs.
            {
                transaction reading(db);
                const long long highest = rememberedInteger(db, "im_msg", "highest|" + conversationId, [&] {
                    query q(db, "select max(msg_sequence) from im_msg where conversation_id = ?;");
                    q.bind(1, conversationId);
                    return firstInteger(q);
                });
                const long long readSequence =
                    stored == ReadSequence::Highest ? highest : static_cast<long long>(sequence);
                bool changes = rememberedInteger(db, "im_msg", "unread rows|" + conversationId, [&] {
                                   query q(db, "select count(1) from im_msg where conversation_id = ? and "
                                               "is_readed is not 1;");
                                   q.bind(1, conversationId);
                                   return firstInteger(q);
                               }) > 0;
                if (!changes) {
                    query q(db, "select count(1) from im_conversation where conversation_id = ? and "
                                "unread_count is not 0;");
                    q.bind(1, conversationId);
                    changes = firstInteger(q) > 0;
                }
                if (!changes) {
                    query q(db, "select count(1) from im_conversation_set where conversation_id = ? and "
                                "readed_msg_sequence is not ?;");
                    q.bind(1, conversationId);
                    q.bind(2, readSequence);
                    changes = firstInteger(q) > 0;
                }
                if (!changes) {
                    if (!commitOrRollBack(db, reading))
                        return false;
                    sequence = highest;
                    return true;
                }
                reading.rollback();
            }
            transaction tr(db);
            long long highest = 0;
            {
                query q(db, "select max(msg_sequence) from im_msg where conversation_id = ?;");
                q.bind(1, conversationId);
                highest = firstInteger(q);
            }
            {
                command upd(db, "update im_conversation set unread_count = ? where conversation_id = ? and "
                                "unread_count is not ?;");
                upd.bind(1, 0);
                upd.bind(2, conversationId);
                upd.bind(3, 0);
                if (upd.execute() != 0)
                    return rollbackFalse(tr);
            }
            {
                const long long readSequence =
                    stored == ReadSequence::Highest ? highest : static_cast<long long>(sequence);
                command upd(db, "update im_conversation_set set readed_msg_sequence = ? where conversation_id = ? and "
                                "readed_msg_sequence is not ?;");
                upd.bind(1, readSequence);
                upd.bind(2, conversationId);
                upd.bind(3, readSequence);
                if (upd.execute() != 0)
                    return rollbackFalse(tr);
            }
            {
                command upd(db, "update im_msg set is_readed = ? where conversation_id = ? and is_readed is not ?;");
                upd.bind(1, 1);
                upd.bind(2, conversationId);
                upd.bind(3, 1);
                if (upd.execute() != 0)
                    return rollbackFalse(tr);
            }
            if (!commitOrRollBack(db, tr))
                return false;
            sequence = highest;
            return true;
        });
}

bool MessageDao::setConversationDraft(const std::string &conversationId, const std::string &draft)
{
    ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
    database *db = guard.get();
    if (!db)
        return false;
    try {
        command upd(*db, "update im_conversation set draft_msg = ? where conversation_id = ?;");
        upd.bind(1, draft);
        upd.bind(2, conversationId);
        if (upd.execute() == 0)
            return true;
        BIMLOG_ERROR("MessageDao::setConversationDraft data base error!");
    } catch (const std::exception &e) {
        BIMLOG_ERROR("MessageDao::setConversationDraft catch exception %s", e.what());
    }
    return false;
}

} // namespace Brevanto::IM
