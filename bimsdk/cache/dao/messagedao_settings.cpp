// MessageDao: conversation settings and their custom items.

#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/cache/dao/messagedao_p.h"

#include "bimsdk/cache/database.h"
#include "bimsdk/cache/sqlitepool.h"
#include "bimsdk/enginelog.h"

namespace Brevanto::IM {

using namespace daoutil;
using namespace messagedao_detail;

namespace {

// With replace, a stored row that collides on a unique key is removed and a new one inserted, so a
// column left out of this list would fall back to its default. applySettings and
// saveConversationSetList both bind the six placeholders by number and must follow a change to the
// order.
constexpr const char *kReplaceSetting =
    "replace into im_conversation_set (conversation_id, item_id, item_type, do_not_disturb, conversation_top, "
    "readed_msg_sequence) values (?,?,?,?,?,?);";
constexpr const char *kReplaceCustomItem = "replace into im_conversation_set_extend (id, doc_key, doc_value) "
                                           "values (?,?,?);";

// The settings an update changes; a member stays unset when the update does not name it.
struct SettingsChange
{
    // The flag is kept apart from the value because 0 is a real setting: without it, switching
    // do-not-disturb off would look the same as not naming it.
    bool hasDoNotDisturb = false;
    int doNotDisturb = 0;
    bool hasTop = false;
    int64_t top = 0;
};

// Applies a settings change and the custom items to one conversation. Throws on database errors.
bool applySettings(database &db, const std::string &conversationId, const SettingsChange &change,
                   const Json::Value &customItems)
{
    // The settings row and the custom items are stored together: a failing statement leaves
    // through rollbackFalse, and the commit at the end makes both permanent.
    transaction tr(db);
    long long rows = 0;
    {
        query q(db, "select count(1) from im_conversation_set where conversation_id = ?;");
        q.bind(1, conversationId);
        rows = firstInteger(q);
    }
    if (rows < 1) {
        // A conversation without a row gets a complete one, with 0 for what the update leaves out.
        // Naming conversationTop 5 alone stores do_not_disturb 0, conversation_top 5 and a read
        // position of 0.
        command ins(db, kReplaceSetting);
        ins.bind(1, conversationId);
        ins.bind(2, conversationItemId(conversationId));
        // The leading digit of the conversation id is taken as the item type: '1' - '0' gives 1, a
        // group. An empty id or one that starts with another character gives 0; without the range
        // check a leading 'a' would give 49.
        const int itemType = !conversationId.empty() && conversationId[0] >= '0' && conversationId[0] <= '9'
                                 ? conversationId[0] - '0'
                                 : 0;
        ins.bind(3, itemType);
        ins.bind(4, change.hasDoNotDisturb ? change.doNotDisturb : 0);
        ins.bind(5, static_cast<long long>(change.hasTop ? change.top : 0));
        ins.bind(6, 0LL);
        if (ins.execute() != 0)
            return rollbackFalse(tr);
    } else if (change.hasDoNotDisturb || change.hasTop) {
        // An existing row is updated, not replaced, so columns the update does not name, the read
        // position among them, keep their values. When neither setting is named, this branch is
        // skipped and just the custom items are handled.
        std::string set;
        if (change.hasDoNotDisturb)
            set = "do_not_disturb = ?";
        if (change.hasTop)
            set += std::string(set.empty() ? "" : ", ") + "conversation_top = ?";
        const std::string sql = "update im_conversation_set set " + set + " where conversation_id = ?;";
        command upd(db, sql.c_str());
        // Placeholders are numbered in the order the clauses were joined above: with both settings
        // they take 1 and 2 and the conversation id 3, with one setting the id takes 2. A new
        // setting needs the same place in both sequences.
        int index = 1;
        if (change.hasDoNotDisturb)
            upd.bind(index++, change.doNotDisturb);
        if (change.hasTop)
            upd.bind(index++, static_cast<long long>(change.top));
        upd.bind(index, conversationId);
        if (upd.execute() != 0)
            return rollbackFalse(tr);
    }
    // A missing customItem arrives as a null value, which is no array, so the stored items stay as
    // they are. Items given here are added or replaced; those not listed are not deleted.
    if (customItems.isArray() && !customItems.empty()) {
        command ins(db, kReplaceCustomItem);
        for (const Json::Value &item : customItems) {
            // One prepared statement serves the whole list, and SQLite refuses new bindings on a
            // statement that has been stepped and not reset.
            ins.reset();
            ins.bind(1, conversationId);
            ins.bind(2, item["key"].asString());
            ins.bind(3, item["value"].asString());
            if (ins.execute() != 0)
                return rollbackFalse(tr);
        }
    }
    return commitOrRollBack(db, tr);
}

} // namespace

// Records are added behind what out already holds. A null list selects the whole table, which is
// not the same as an empty list: that one still goes through readWithList. Errors are left to the
// caller.
void messagedao_detail::appendConversationSettings(database &db, std::vector<ConversationSetRecord> &out,
                                                   const std::vector<std::string> *conversationIds)
{
    static const char *const kSelect = "select conversation_id, item_id, item_type, do_not_disturb, conversation_top, "
                                       "readed_msg_sequence from im_conversation_set";
    const auto take = [&out](query::rows &row) {
        ConversationSetRecord r;
        r.conversationId = row.get<std::string>(0);
        r.itemId = row.get<std::string>(1);
        r.itemType = row.get<int>(2);
        r.doNotDisturb = row.get<int>(3);
        r.conversationTop = row.get<long long>(4);
        r.readedSequence = row.get<long long>(5);
        out.push_back(std::move(r));
    };
    if (conversationIds) {
        readWithList(db, (std::string(kSelect) + " where conversation_id in ").c_str(), *conversationIds, ";", take);
        return;
    }
    query q(db, kSelect);
    for (auto it = q.begin(); it != q.end(); ++it) {
        auto row = *it;
        take(row);
    }
}

bool MessageDao::saveConversationSetList(const std::vector<ConversationSetRecord> &settings,
                                         const std::vector<ExtendItemRecord> &items)
{
    // Both lists go into one transaction, so a failing custom item also takes back the settings
    // rows written before it. Rows not in the lists stay in the tables.
    return withUserDatabase(false, MESSAGE_DAO_ON_ERROR("MessageDao::saveConversationSetList"), [&](database &db) {
        transaction tr(db);
        if (!settings.empty()) {
            command ins(db, kReplaceSetting);
            for (const ConversationSetRecord &r : settings) {
                ins.reset();
                ins.bind(1, r.conversationId);
                ins.bind(2, r.itemId);
                ins.bind(3, r.itemType);
                ins.bind(4, r.doNotDisturb);
                ins.bind(5, static_cast<long long>(r.conversationTop));
                ins.bind(6, static_cast<long long>(r.readedSequence));
                if (ins.execute() != 0)
                    return rollbackFalse(tr);
            }
        }
        if (!items.empty()) {
            command ins(db, kReplaceCustomItem);
            for (const ExtendItemRecord &r : items) {
                ins.reset();
                ins.bind(1, r.id);
                ins.bind(2, r.key);
                ins.bind(3, r.value);
                if (ins.execute() != 0)
                    return rollbackFalse(tr);
            }
        }
        return commitOrRollBack(db, tr);
    });
}

bool MessageDao::deleteAllConversationSet()
{
    // Both tables are emptied or neither is: if the second delete fails, the rollback brings the
    // settings rows back.
    return withUserDatabase(false, MESSAGE_DAO_ON_ERROR("MessageDao::deleteAllConversationSet"), [&](database &db) {
        transaction tr(db);
        for (const char *sql : {"delete from im_conversation_set;", "delete from im_conversation_set_extend;"}) {
            command del(db, sql);
            const int rc = del.execute();
            if (rc != 0) {
                BIMLOG_INFO("MessageDao::deleteAllConversationSet ret = %d", rc);
                return rollbackFalse(tr);
            }
        }
        return commitOrRollBack(db, tr);
    });
}

bool MessageDao::getConversationAndExtendInfo(const std::vector<std::string> &conversationIds,
                                              std::vector<ConversationRecord> &conversations,
                                              std::vector<ConversationSetRecord> &settings,
                                              std::vector<ExtendItemRecord> &items, SettingRows settingRows)
{
    return withUserDatabase(false, MESSAGE_DAO_ON_ERROR("MessageDao::getConversationAndExtendInfo"), [&](database &db) {
        // The three reads share a transaction, so a commit by another connection between them
        // cannot make their results disagree. Rows are appended as they are read, so after a false
        // result the vectors may be partly filled.
        transaction tr(db);
        readWithList(db,
                     "select conversation_id, last_msg_content, last_msg_time, unread_count, draft_msg from "
                     "im_conversation where conversation_id in ",
                     conversationIds, ";", [&conversations](query::rows &row) {
                         // Item id, item type and last message id are not selected and keep their
                         // defaults; an itemType of 0 in these records does not say one-to-one.
                         ConversationRecord r;
                         r.conversationId = row.get<std::string>(0);
                         r.lastMsgContent = row.get<std::string>(1);
                         r.lastMsgTime = row.get<long long>(2);
                         r.unreadCount = row.get<int>(3);
                         r.draftMsg = row.get<std::string>(4);
                         conversations.push_back(std::move(r));
                     });
        // With a choice other than OfListed the whole settings table is read, so settings may name
        // conversations that are not in conversationIds.
        appendConversationSettings(db, settings, settingRows == SettingRows::OfListed ? &conversationIds : nullptr);
        readWithList(db, "select id, doc_key, doc_value from im_conversation_set_extend where id in ", conversationIds,
                     ";", [&items](query::rows &row) {
                         ExtendItemRecord r;
                         r.id = row.get<std::string>(0);
                         r.key = row.get<std::string>(1);
                         r.value = row.get<std::string>(2);
                         items.push_back(std::move(r));
                     });
        return commitOrRollBack(db, tr);
    });
}

bool MessageDao::updateConverSationSetAndExtend(const std::string &update)
{
    Json::Value value;
    if (!readJson(update, value))
        return false;
    ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
    database *db = guard.get();
    if (!db)
        return false;
    try {
        SettingsChange change;
        // Settings come as key/value pairs. Unknown keys are passed over, and when a key is
        // repeated the last value counts. A value that cannot be converted makes asInt or asInt64
        // throw, which ends in a catch below before anything is written.
        for (const Json::Value &item : value["standardItem"]) {
            const std::string key = item["key"].asString();
            if (key == "doNotDisturb") {
                change.hasDoNotDisturb = true;
                change.doNotDisturb = item["value"].asInt();
            } else if (key == "conversationTop") {
                change.hasTop = true;
                change.top = item["value"].asInt64();
            }
        }
        const std::string conversationId = value["conversationId"].asString();
        return applySettings(*db, conversationId, change, value["customItem"]);
    } catch (const database_error &e) {
        BIMLOG_ERROR(" MessageDao::updateConverSationSetAndExtend data base error %s", e.what());
    } catch (const std::exception &e) {
        BIMLOG_ERROR(" parse json error %s", e.what());
    }
    return false;
}

// Makes the same change as the text form, but the settings are direct members of the object:
// conversationTop 0 sets hasTop and writes 0, which unpins the conversation.
bool MessageDao::updateConverSationSetAndExtend(const Json::Value &update)
{
    ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
    database *db = guard.get();
    if (!db)
        return false;
    try {
        SettingsChange change;
        // Presence is tested first, since a missing member would read as null and asInt would turn
        // that into 0, switching the setting off.
        if (update.isMember("doNotDisturb")) {
            change.hasDoNotDisturb = true;
            change.doNotDisturb = update["doNotDisturb"].asInt();
        }
        if (update.isMember("conversationTop")) {
            change.hasTop = true;
            change.top = update["conversationTop"].asInt64();
        }
        return applySettings(*db, update["conversationId"].asString(), change, update["customItem"]);
    } catch (const std::exception &e) {
        BIMLOG_ERROR(" MessageDao::updateConverSationSetAndExtend data base error %s", e.what());
    }
    return false;
}

} // namespace Brevanto::IM
