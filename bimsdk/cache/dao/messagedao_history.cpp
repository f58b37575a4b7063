// MessageDao: history pages, message lookups and state updates.
//
// A message is found by its id through the table's key; where the conversation is checked too, "+conversation_id"
// keeps the planner off the conversation index, which would read every message of the conversation.

#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/cache/dao/messagedao_p.h"
#include "bimsdk/cache/dao/tablememo.h"

#include "bimsdk/cache/database.h"
#include "bimsdk/cache/sqlitepool.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/sdkcontext.h"

namespace Brevanto::IM {

using namespace daoutil;
using namespace messagedao_detail;

namespace {

// These are the msg_type values the typed history pages select on: kind 1 takes images and videos,
// kind 2 takes files.
constexpr int kTypeImage = 4;
constexpr int kTypeVideo = 6;
constexpr int kTypeFile = 7;

// appendMessageObject reads these columns by position, so a change in their order has to be made
// there too. Columns 0 to 9 are the same in both lists, and the sender's name, remark and photo
// follow at 10 to 12. The left join keeps a message whose sender has no im_user row.
constexpr const char *kPageColumnsSingle =
    "select a.msg_id, a.from_id, a.to_id, a.msg_type, a.msg_body, a.msg_time, a.msg_state, a.is_readed, "
    "a.msg_count, a.item_type, b.user_name, b.remark, b.user_photo from im_msg a "
    "left join im_user b on a.from_id = b.user_id ";

// The group list has one more column at 10, the sender's name in the group, which moves the user's
// name, remark and photo to 11 to 13. The member is looked up with to_id as well, because a group
// message carries the group there and one user can have a different name in each group.
constexpr const char *kPageColumnsGroup =
    "select a.msg_id, a.from_id, a.to_id, a.msg_type, a.msg_body, a.msg_time, a.msg_state, a.is_readed, "
    "a.msg_count, a.item_type, b.group_member_name, c.user_name, c.remark, c.user_photo from im_msg a "
    "left join im_group_member b on (a.from_id = b.group_member_id and a.to_id = b.group_id) "
    "left join im_user c on a.from_id = c.user_id ";

// One page: the count statement's value and the page rows, as the history JSON.
struct PageSpec
{
    // The conversation id must be the first placeholder. The text also becomes part of the key
    // under which the count is remembered.
    std::string countSql;
    std::vector<long long> countValues; // bound after the conversation id
    // This is pasted into the statement as it stands, so it starts with "and" and uses the alias
    // a, since the joined tables are in scope too. Values belong in pageValues, in the order of
    // their placeholders.
    std::string pageFilter;             // after "where a.conversation_id = ? and a.item_type = ?"
    std::vector<long long> pageValues;  // bound after the conversation id and item type; the last one is the limit
};

// The body of a page row: the stored element as it is when it is already the page's own text, otherwise read and
// written again (an unreadable body becomes "").
void appendMessageBody(std::string &out, const std::string &body)
{
    // The text goes into the page unescaped and unchecked after this test, so it has to be one
    // complete JSON value already; anything else would break the whole page and not just this
    // message.
    if (isCompactEscapedJson(body.data(), body.data() + body.size())) {
        out += body;
        return;
    }
    Json::Value element;
    if (!readJson(body, element)) {
        // One unreadable body costs only its own content: the row stays in the page, and the log
        // gets the size instead of the text.
        BIMLOG_ERROR("invalid message body of %zu bytes", body.size());
        element = "";
    }
    out += writeCompactJsonEscaped(element);
}

// One page row as the history JSON's object, members in key order as the compact writer orders them.
void appendMessageObject(std::string &out, query::rows &row, bool group)
{
    // This is the index of the first column after the ten shared ones. In a group the member name
    // takes 10 and the user's name, remark and photo are read from 11, 12 and 13; otherwise they
    // are read from 10, 11 and 12.
    int sender = 10;
    appendJsonMember(out, "{\"fromId\":", row.get<std::string>(1));
    if (group)
        appendJsonMember(out, ",\"groupMemberName\":", row.get<std::string>(sender++));
    appendJsonMember(out, ",\"isReaded\":", row.get<int>(7));
    appendJsonMember(out, ",\"itemType\":", row.get<int>(9));
    out += ",\"msgBody\":[";
    appendMessageBody(out, row.get<std::string>(4));
    out += ']';
    appendJsonMember(out, ",\"msgId\":", row.get<std::string>(0));
    appendJsonMember(out, ",\"msgState\":", row.get<int>(6));
    appendJsonMember(out, ",\"msgTime\":", row.get<long long>(5));
    appendJsonMember(out, ",\"msgType\":", row.get<int>(3));
    appendJsonMember(out, ",\"toId\":", row.get<std::string>(2));
    // Name and remark are both read before either is written, because the row has the photo last
    // while the key order puts userPhoto between userName and userRemark.
    const std::string userName = row.get<std::string>(sender++);
    const std::string userRemark = row.get<std::string>(sender++);
    appendJsonMember(out, ",\"userName\":", userName);
    appendJsonMember(out, ",\"userPhoto\":", row.get<std::string>(sender));
    appendJsonMember(out, ",\"userRemark\":", userRemark);
    out += '}';
}

// Builds one page as JSON text from two statements, the count and the rows, with the newest
// message first. The result is assigned only after the commit, so after a failed commit or an
// exception the caller's string is as it was.
bool readPage(database &db, const std::string &conversationId, const PageSpec &spec, std::string &result)
{
    // The count and the rows come from one snapshot of the file.
    transaction tr(db);
    // The count goes over every stored row of the conversation; it is read again only once messages changed.
    std::string countKey = spec.countSql + '|' + conversationId;
    // The bound values belong in the key because the same statement gives another count for other
    // values. For kind 1 and a before time of 1000 the key is the statement, the conversation id
    // and then |6|4|1000.
    for (long long v : spec.countValues)
        countKey += '|' + std::to_string(v);
    const long long totalCount = rememberedInteger(db, "im_msg", countKey, [&] {
        query q(db, spec.countSql.c_str());
        int index = 1;
        q.bind(index++, conversationId);
        for (long long v : spec.countValues)
            q.bind(index++, v);
        return firstInteger(q);
    });
    // Item type 0 selects the single chat columns and any other value the group columns. The same
    // flag tells appendMessageObject where the sender's columns start, so the two must not be
    // decided separately.
    const int itemType = conversationItemType(conversationId);
    const bool group = itemType != 0;
    // The filter stands between the item type and the limit, which fixes the order of the binds
    // below. With a before time of 5000 and a count of 20 they are the conversation id, the item
    // type, 5000 and 20.
    const std::string sql = std::string(group ? kPageColumnsGroup : kPageColumnsSingle) +
                            "where a.conversation_id = ? and a.item_type = ? " + spec.pageFilter +
                            " order by a.msg_time desc limit ?;";
    // Written straight as text, in the compact writer's form: the stored bodies are copied, not read and written.
    std::string page;
    appendJsonMember(page, "{\"conversationId\":", conversationId);
    {
        // The block ends the query before the transaction is finished, so no statement is still
        // reading at the commit.
        query q(db, sql.c_str());
        int index = 1;
        q.bind(index++, conversationId);
        q.bind(index++, itemType);
        for (long long v : spec.pageValues)
            q.bind(index++, v);
        bool first = true;
        for (auto it = q.begin(); it != q.end(); ++it) {
            auto row = *it;
            // Without rows the page has no "data" member at all.
            page += first ? ",\"data\":[" : ",";
            first = false;
            appendMessageObject(page, row, group);
        }
        // The bracket is opened with the first row, so it is closed only if there was one.
        if (!first)
            page += ']';
    }
    appendJsonMember(page, ",\"totalCount\":", totalCount);
    page += ",\"unReadCount\":0}";
    if (!commitOrRollBack(db, tr))
        return false;
    result = std::move(page);
    return true;
}

// Appends each row; on an exception the rows read so far stay in records.
void readMessageRows(query &q, const std::string &msgId, std::vector<MessageRecord> &records)
{
    for (auto it = q.begin(); it != q.end(); ++it) {
        auto row = *it;
        MessageRecord r;
        // The indexes follow the column list shared by getMessageByMsgId and
        // getMessageByMsgIdAndConversationId; both statements have to change together with this
        // loop.
        r.fromId = row.get<std::string>(0);
        r.toId = row.get<std::string>(1);
        r.itemType = row.get<int>(2);
        r.msgType = row.get<int>(3);
        r.msgRandom = row.get<long long>(4);
        r.msgBody = row.get<std::string>(5);
        r.conversationId = row.get<std::string>(6);
        // The id is not among the selected columns. Both statements match on it, so the argument
        // is the row's value.
        r.msgId = msgId;
        records.push_back(std::move(r));
    }
}

} // namespace

// Gives the newest messages older than beforeTime, or the newest of all when it is 0. To page
// backwards, pass the time of the oldest message received; the strict comparison keeps that
// message from coming again. The total covers the whole conversation and does not shrink from page
// to page.
bool MessageDao::getConversationMessage(const std::string &conversationId, int count, int64_t beforeTime,
                                        std::string &result)
{
    return withUserDatabase(false, MESSAGE_DAO_ON_ERROR("MessageDao::getConversationMessage"), [&](database &db) {
        PageSpec spec;
        spec.countSql = "select count(1) from im_msg where conversation_id = ?;";
        if (beforeTime != 0) {
            spec.pageFilter = "and a.msg_time < ?";
            spec.pageValues.push_back(beforeTime);
        }
        // The limit is pushed last, after the optional time. A count of 0 gives a page without
        // rows, and SQLite takes a negative limit as no limit.
        spec.pageValues.push_back(count);
        return readPage(db, conversationId, spec, result);
    });
}

// The count and the time stand in the opposite order to getConversationMessage, and both are
// integers, so the compiler does not notice a swap.
bool MessageDao::getConversationMessageByType(const std::string &conversationId, int kind, int64_t beforeTime,
                                              int count, std::string &result)
{
    if (kind == 0)
        return getConversationMessage(conversationId, count, beforeTime, result);
    // An unknown kind is refused before the database is opened, and result is left alone.
    if (kind != 1 && kind != 2)
        return false;
    return withUserDatabase(false, MESSAGE_DAO_ON_ERROR("MessageDao::getConversationMessageByType"), [&](database &db) {
        // The page holds the newest elements of the kind; the before time bounds only the count.
        PageSpec spec;
        if (kind == 1) {
            spec.countSql = "select count(1) from im_msg where conversation_id = ? and (msg_type = ? or msg_type = ?) "
                            "and msg_time < ?;";
            // The values follow the placeholders after the conversation id: the two types, then
            // the time.
            spec.countValues = {kTypeVideo, kTypeImage, beforeTime};
            spec.pageFilter = "and (a.msg_type = ? or a.msg_type = ?)";
            spec.pageValues = {kTypeVideo, kTypeImage, count};
        } else {
            spec.countSql = "select count(1) from im_msg where conversation_id = ? and msg_type = ? and msg_time < ?;";
            spec.countValues = {kTypeFile, beforeTime};
            spec.pageFilter = "and a.msg_type = ?";
            spec.pageValues = {kTypeFile, count};
        }
        return readPage(db, conversationId, spec, result);
    });
}

// Returns an empty string when there is no connection, no match or an exception, so the caller
// cannot tell these from a stored empty body. The id, the conversation and the type must all
// match.
std::string MessageDao::getMessageBodyByMessageId(const std::string &msgId, const std::string &conversationId,
                                                  int msgType)
{
    ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
    database *db = guard.get();
    if (!db)
        return {};
    try {
        query q(*db, "select msg_body from im_msg where msg_id = ? and +conversation_id = ? and msg_type = ?;");
        q.bind(1, msgId);
        q.bind(2, conversationId);
        q.bind(3, msgType);
        // The loop is left with the first row; without rows it falls through to the empty string.
        for (auto it = q.begin(); it != q.end(); ++it)
            return (*it).get<std::string>(0);
    } catch (const std::exception &e) {
        BIMLOG_INFO("MessageDao::getMessageBodyByMessageId catch exception %s", e.what());
    }
    return {};
}

// Finds only messages the current user sent, as from_id is bound to the user's own id. An id can
// have several rows, which come in msg_index order. An empty list can also mean that there was no
// connection.
std::vector<MessageRecord> MessageDao::getMessageByMsgId(const std::string &msgId, const std::string &toId,
                                                         int itemType)
{
    ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
    database *db = guard.get();
    if (!db) {
        BIMLOG_ERROR("MessageDao::getMessageByMsgId get db conn fail");
        return {};
    }
    std::vector<MessageRecord> records;
    try {
        query q(*db, "select from_id, to_id, item_type, msg_type, msg_random, msg_body, conversation_id from im_msg "
                     "where msg_id = ? and from_id = ? and to_id = ? and item_type = ? order by msg_index;");
        q.bind(1, msgId);
        q.bind(2, SdkContext::instance().userId());
        q.bind(3, toId);
        q.bind(4, itemType);
        readMessageRows(q, msgId, records);
    } catch (const std::exception &e) {
        BIMLOG_INFO("MessageDao::getMessageByMsgId catch exception %s", e.what());
    }
    return records;
}

// Unlike getMessageByMsgId this accepts any sender, but a message in a state other than the three
// bound below is treated as not found and gives an empty list.
std::vector<MessageRecord> MessageDao::getMessageByMsgIdAndConversationId(const std::string &msgId,
                                                                          const std::string &conversationId)
{
    ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
    database *db = guard.get();
    if (!db) {
        BIMLOG_ERROR("MessageDao::getMessageByMsgIdAndConversationId get db conn fail");
        return {};
    }
    std::vector<MessageRecord> records;
    try {
        // Only messages that reached the server or came from it can be forwarded.
        query q(*db, "select from_id, to_id, item_type, msg_type, msg_random, msg_body, conversation_id from im_msg "
                     "where msg_id = ? and +conversation_id = ? and msg_state in (?, ?, ?);");
        q.bind(1, msgId);
        q.bind(2, conversationId);
        q.bind(3, kMsgStateSent);
        q.bind(4, kMsgStateReceived);
        q.bind(5, kMsgStateDownloaded);
        readMessageRows(q, msgId, records);
    } catch (const std::exception &e) {
        BIMLOG_INFO("MessageDao::getMessageByMsgIdAndConversationId catch exception %s", e.what());
    }
    return records;
}

// True means that the query ran, not that a message was found. Without a match sequence and
// msgTime keep the caller's values, so set them to something recognisable before the call.
bool MessageDao::getSequenceByMessageId(const std::string &fromId, const std::string &toId, int /*itemType*/,
                                        const std::string &msgId, int64_t &sequence, int64_t &msgTime)
{
    return withUserDatabase(false, MESSAGE_DAO_ON_ERROR("MessageDao::getSequenceByMessageId"), [&](database &db) {
        query q(db, "select msg_sequence, msg_time from im_msg where msg_id = ? and from_id = ? and to_id = ?;");
        q.bind(1, msgId);
        q.bind(2, fromId);
        q.bind(3, toId);
        for (auto it = q.begin(); it != q.end(); ++it) {
            auto row = *it;
            sequence = row.get<long long>(0);
            msgTime = row.get<long long>(1);
            break;
        }
        return true;
    });
}

// Sets the state and the server sequence together on every row with this id in the conversation.
// An update that matches no row is no error in SQL, so true does not prove that the message
// exists.
bool MessageDao::updateMessageSendState(const std::string &msgId, const std::string &conversationId, int state,
                                        int64_t sequence)
{
    return withUserDatabase(false, MESSAGE_DAO_ON_ERROR("MessageDao::updateMessageSendState"), [&](database &db) {
        command upd(db, "update im_msg set msg_state = ?, msg_sequence = ? where msg_id = ? and +conversation_id = ?;");
        upd.bind(1, state);
        upd.bind(2, static_cast<long long>(sequence));
        upd.bind(3, msgId);
        upd.bind(4, conversationId);
        return upd.execute() == 0;
    });
}

// Matches on the id alone, in whatever conversation it is, and leaves the stored sequence as it
// was.
bool MessageDao::updateMessageSendState(const std::string &msgId, int state)
{
    return withUserDatabase(false, MESSAGE_DAO_ON_ERROR("MessageDao::updateMessageSendState"), [&](database &db) {
        command upd(db, "update im_msg set msg_state = ? where msg_id = ?;");
        upd.bind(1, state);
        upd.bind(2, msgId);
        return upd.execute() == 0;
    });
}

// Updates the message, then describes its first row as JSON for the caller and returns its item
// type. If no row has the id, the commit still takes place, result holds just the msgId, itemId is
// unchanged and the return value is -1. A failed update or commit also returns -1 but leaves both
// outputs alone.
int MessageDao::getItemTypeByupdateMessageState(const std::string &msgId, int state, int64_t sequence,
                                                std::string &itemId, std::string &result)
{
    ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
    database *db = guard.get();
    if (!db)
        return -1;
    try {
        transaction tr(*db);
        {
            command upd(*db, "update im_msg set msg_state = ?, msg_sequence = ? where msg_id = ?;");
            upd.bind(1, state);
            upd.bind(2, static_cast<long long>(sequence));
            upd.bind(3, msgId);
            if (upd.execute() != 0) {
                tr.rollback();
                return -1;
            }
        }
        Json::Value out;
        out["msgId"] = msgId;
        // The mark for "no row found" cannot be 0, which is the item type of a single chat.
        int itemType = -1;
        std::string foundItemId;
        {
            query q(*db, "select from_id, item_type, to_id, conversation_id, msg_body from im_msg where msg_id = ? "
                         "order by msg_index limit 1;");
            q.bind(1, msgId);
            for (auto it = q.begin(); it != q.end(); ++it) {
                auto row = *it;
                itemType = row.get<int>(1);
                // For example, a message stored under 1_me_g7 gives the item id g7, while one
                // whose conversation id has no underscore gives its to_id.
                const std::string conversationId = row.get<std::string>(3);
                // The conversation id ends with the peer or the group; a row stored without one has the receiver.
                foundItemId = conversationId.find('_') != std::string::npos ? conversationItemId(conversationId)
                                                                            : row.get<std::string>(2);
                out["fromId"] = row.get<std::string>(0);
                out["itemType"] = itemType;
                out["conversationId"] = conversationId;
                // The stored body goes in as one string inside the array, not as a parsed element
                // as in the history pages, so the reader has to parse it again.
                Json::Value body(Json::arrayValue);
                body.append(row.get<std::string>(4));
                out["msgBody"] = body;
                break;
            }
        }
        // The text is made before the commit, so an exception while writing it comes before the
        // new state is committed; the outputs are set only after the commit.
        std::string text = writeCompactJsonEscaped(out);
        if (!commitOrRollBack(*db, tr))
            return -1;
        result = std::move(text);
        if (itemType != -1)
            itemId = foundItemId;
        return itemType;
    } catch (const std::exception &e) {
        BIMLOG_INFO("MessageDao::getItemTypeByupdateMessageState catch exception %s", e.what());
    }
    return -1;
}

// Changes the state of one message and, when someone else sent it, the unread count of its
// conversation. Both updates are in one transaction, so a failure of the second takes back the
// first. Each such call lowers the count by one, so call it once per message.
bool MessageDao::updateMessageState(const std::string &msgId, const std::string &fromId, const std::string &toId,
                                    int itemType, int state)
{
    return withUserDatabase(false, MESSAGE_DAO_ON_ERROR("MessageDao::updateMessageState"), [&](database &db) {
        transaction tr(db);
        {
            command upd(db, "update im_msg set msg_state = ? where msg_id = ? and item_type = ? and from_id = ? "
                            "and to_id = ?;");
            upd.bind(1, state);
            upd.bind(2, msgId);
            upd.bind(3, itemType);
            upd.bind(4, fromId);
            upd.bind(5, toId);
            if (upd.execute() != 0)
                return rollbackFalse(tr);
        }
        const std::string ownId = SdkContext::instance().userId();
        // The conversation id is put together from the item type, the own id and the other side.
        // With own id me, a single chat message from bob gives 0_me_bob, as its to_id is the user;
        // a message to group g7 with item type 1 gives 1_me_g7, whoever sent it.
        if (fromId != ownId) {
            // A recalled message of someone else no longer counts as unread.
            const std::string conversationId =
                std::to_string(itemType) + "_" + ownId + "_" + (itemType == 0 ? fromId : toId);
            // The condition on unread_count keeps it from going below zero when the conversation
            // was already read; no row is changed then, and the call still succeeds.
            command upd(db, "update im_conversation set unread_count = unread_count - 1 "
                            "where conversation_id = ? and unread_count > 0;");
            upd.bind(1, conversationId);
            if (upd.execute() != 0)
                return rollbackFalse(tr);
        }
        return commitOrRollBack(db, tr);
    });
}

// This overload changes only the message row; the conversation's unread count is not touched.
bool MessageDao::updateMessageState(const std::string &msgId, const std::string &conversationId, uint8_t msgType,
                                    int state)
{
    return withUserDatabase(false, MESSAGE_DAO_ON_ERROR("MessageDao::updateMessageState"), [&](database &db) {
        command upd(db, "update im_msg set msg_state = ? where msg_id = ? and +conversation_id = ? and msg_type = ?;");
        upd.bind(1, state);
        upd.bind(2, msgId);
        upd.bind(3, conversationId);
        upd.bind(4, static_cast<int>(msgType));
        return upd.execute() == 0;
    });
}

// Takes the new body and sequence from a JSON object. JsonCpp reads a missing member as null,
// which becomes an empty string or 0 here, so an object without ids finds no message with a real
// id.
bool MessageDao::updateMessageBodyAndSequence(const Json::Value &update)
{
    return withUserDatabase(false, MESSAGE_DAO_ON_ERROR("MessageDao::updateMessageBodyAndSequence"), [&](database &db) {
        const std::string msgId = update["msgId"].asString();
        // The key is spelled conversionId, and the sender of the object has to use exactly this
        // spelling.
        const std::string conversationId = update["conversionId"].asString();
        const Json::Int64 sequence = update["msgSequence"].asInt64();
        const Json::Value &elements = update["msgBody"];
        // Only the first element is stored, and a missing or empty array overwrites the old body
        // with an empty string. The styled text contains line breaks, so a history page reads and
        // rewrites it in appendMessageBody instead of copying it.
        const std::string body = elements.isArray() && !elements.empty() ? elements[0].toStyledString() : "";
        command upd(db, "update im_msg set msg_sequence = ?, msg_body = ? where +conversation_id = ? and msg_id = ?;");
        upd.bind(1, static_cast<long long>(sequence));
        upd.bind(2, body);
        upd.bind(3, conversationId);
        upd.bind(4, msgId);
        return upd.execute() == 0;
    });
}

} // namespace Brevanto::IM
