/*
 * Selects and runs the schema steps between the version stored in im_config and kCurrentDbVersion.
 * The constructor reads that version into m_dbVersion, needUpgrade compares it, and doUpgrade
 * derives from it which steps to run. The steps go from oldest to newest on one keyed connection
 * and share a transaction; a step that succeeds ends by recording its own version through
 * writeDbVersion. m_dbVersion is not refreshed by the upgrade, so getDbVersion has to run again
 * before needUpgrade can see the result.
 */
#include "bimsdk/service/upgradeservice.h"

#include "bimsdk/cache/database.h"
#include "bimsdk/cache/sqlitepool.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/jsontext.h"
#include "bimsdk/sdkcontext.h"

#include <json/json.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace Brevanto::IM {

// Must equal the version that the newest step writes, here the user_state step. Raised without
// such a step, it would leave needUpgrade true after every upgrade.
const char *const kCurrentDbVersion = "1.0.7";

namespace {

// Changes an existing row only; it does not add a missing one.
const char *const kVersionUpdateSql = "update im_config set doc_value = ? where doc_key = ?;";

// Whether the table has a result column of that name; the probe reads no row.
bool tableHasColumn(database &db, const char *table, const char *column)
{
    // A table name cannot be a bound parameter, so it is joined into the text; the callers pass
    // literals. Even with no rows, the prepared statement knows its columns.
    query probe(db, std::string("select * from ") + table + " limit 0;");
    const int count = probe.column_count();
    for (int i = 0; i < count; ++i) {
        const char *name = probe.column_name(i);
        // SQLite can return a null name when memory runs out, and a std::string must not be built
        // from null. The comparison is case-sensitive.
        if (name && std::string(name) == column)
            return true;
    }
    return false;
}

} // namespace

Upgradeservice::Upgradeservice()
{
    getDbVersion();
}

// Uses a connection of its own that closes on return. m_dbVersion is assigned only when a row is
// found.
void Upgradeservice::getDbVersion()
{
    const std::string path = userDatabasePath();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return;
    database db(path, std::string(), kOpenReadWrite, nullptr);
    // The key has to be set before the first statement, because an encrypted database cannot be
    // read without it.
    keyUserDatabase(db);
    query q(db, "select id, doc_key, doc_value from im_config where doc_key = ?;");
    q.bind(1, "db_version");
    for (auto it = q.begin(); it != q.end(); ++it) {
        m_dbVersion = (*it).get<std::string>(2);
        break;
    }
}

bool Upgradeservice::needUpgrade() const
{
    // Versions compare as plain texts: "1.0.10" sorts between "1.0.1" and "1.0.2", "" before everything.
    return m_dbVersion < kCurrentDbVersion;
}

// Takes the step's connection so that the version and the step's changes are committed or rolled
// back together.
bool Upgradeservice::writeDbVersion(database &db, const char *version)
{
    command update(db, kVersionUpdateSql);
    update.bind(1, version);
    update.bind(2, "db_version");
    const int rc = update.execute();
    if (rc != 0) {
        BIMLOG_ERROR("execute sql %s error ret = %d", kVersionUpdateSql, rc);
        return false;
    }
    return true;
}

// Picks steps by the version found at the start. "1.0.3" skips the first three and runs the
// summary, group and user steps; "1.0.0" adds the data migration in front; an empty version
// selects everything except that migration.
void Upgradeservice::doUpgrade()
{
    const std::string &v = m_dbVersion;
    // The flags are fixed before any step runs, so the versions that the steps write do not change
    // the selection.
    const bool isInitial = v == "1.0.0";
    const bool upTo101 = v <= "1.0.1";
    const bool upTo102 = v <= "1.0.2";
    const bool before104 = v < "1.0.4";
    const bool before105 = v < "1.0.5";
    const bool before106 = v < "1.0.6";
    const bool before107 = v < "1.0.7";

    // Declared before the transaction so that it is destroyed after it: the transaction needs its
    // connection to the end.
    auto db = std::make_unique<database>(userDatabasePath(), std::string(), kOpenReadWrite, nullptr);
    keyUserDatabase(*db);
    transaction tx(*db);

    try {
        bool outcome = true;
        if (isInitial)
            outcome = moveDataFromV2(*db);
        if (upTo101)
            outcome = repairConverSation(*db);
        if (upTo102)
            outcome = AlterMsgTable(*db);
        if (before104)
            outcome = updateMsgContentFiled(*db);
        // SQLite rejects adding a column that already exists, so the table is probed first. When
        // the step is skipped, outcome keeps the value of the step before.
        if (before105 && !tableHasColumn(*db, "im_group", "group_remark"))
            outcome = AlterGroupTable(*db);
        if (before106 && !tableHasColumn(*db, "im_user", "user_type"))
            outcome = alterUserTable(*db, "user_type", "1.0.6");
        if (before107 && !tableHasColumn(*db, "im_user", "user_state"))
            outcome = alterUserTable(*db, "user_state", "1.0.7");
        if (outcome)
            tx.commit();
        else
            tx.rollback();
    } catch (const std::exception &e) {
        // The exception ends here: callers get no result from doUpgrade, only the log line.
        tx.rollback();
        BIMLOG_ERROR("UpgradeService::doUpgrade catch exception %s", e.what());
    }
}

// Existing rows read as the empty text in both columns because of the default. The columns are not
// probed, so the table must not have them yet.
bool Upgradeservice::AlterMsgTable(database &db)
{
    if (db.execute("alter table im_msg add column at_member_list text default '';") != 0)
        return false;
    if (db.execute("alter table im_msg add column local_custom_data text default '';") != 0)
        return false;
    return writeDbVersion(db, "1.0.3");
}

// The column has no default, so existing groups hold NULL in it.
bool Upgradeservice::AlterGroupTable(database &db)
{
    if (db.execute("alter table im_group add column group_remark varchar(255);") != 0)
        return false;
    return writeDbVersion(db, "1.0.5");
}

bool Upgradeservice::alterUserTable(database &db, const std::string &column, const std::string &version)
{
    // Only the two fixed column names of the upgrade reach this statement.
    if (db.execute("alter table im_user add column " + column + " integer;") != 0)
        return false;
    return writeDbVersion(db, version.c_str());
}

// Recomputes each message's conversation id as item type, own id and peer. With own id 100, a type
// 0 message from 200 to 100 gives "0_100_200", and a type 1 message to 300 gives "1_100_300"
// whoever sent it.
bool Upgradeservice::repairConverSation(database &db)
{
    struct Row
    {
        std::string msgId;
        std::string fromId;
        std::string toId;
        int msgIndex;
        std::string storedId;
        std::string expectedId;
    };
    const std::string ownId = SdkContext::instance().userId();
    // Differing rows are collected first and updated afterwards, so the select does not walk a
    // table that is changing under it.
    std::vector<Row> rows;
    {
        query all(db, "select msg_id, from_id, to_id, msg_index, item_type, conversation_id from im_msg;");
        for (auto it = all.begin(); it != all.end(); ++it) {
            auto row = *it;
            Row r{row.get<std::string>(0), row.get<std::string>(1), row.get<std::string>(2),
                  row.get<int>(3),         row.get<std::string>(5), std::string()};
            // A message whose sender is also its receiver keeps the id it has.
            if (r.fromId == r.toId)
                continue;
            const int itemType = row.get<int>(4);
            std::string peer = r.toId;
            if (itemType == 0 && r.fromId != ownId)
                peer = r.fromId;
            r.expectedId = std::to_string(itemType) + "_" + ownId + "_" + peer;
            if (r.expectedId != r.storedId)
                rows.push_back(std::move(r));
        }
    }
    // The old values in the condition narrow the update to the row that was read.
    static const char *const kRepairSql = "update im_msg set conversation_id = ? where msg_id = ? and "
                                          "conversation_id = ? and from_id = ?  and to_id = ? and msg_index = ?;";
    command update(db, kRepairSql);
    for (const Row &r : rows) {
        update.reset();
        update.bind(1, r.expectedId);
        update.bind(2, r.msgId);
        update.bind(3, r.storedId);
        update.bind(4, r.fromId);
        update.bind(5, r.toId);
        update.bind(6, r.msgIndex);
        const int rc = update.execute();
        if (rc != 0) {
            BIMLOG_ERROR("execute sql %s error ret = %d", kRepairSql, rc);
            return false;
        }
    }
    return writeDbVersion(db, "1.0.2");
}

// Fills msg_content for message types 4 to 7. Type 5 gets a fixed label; the others take the file
// name from their body, so {"msgContent":{"fileName":"a.png"}} gives "a.png".
bool Upgradeservice::updateMsgContentFiled(database &db)
{
    struct Row
    {
        std::string msgId;
        int msgType;
        std::string msgBody;
    };
    std::vector<Row> rows;
    {
        query media(db, "select msg_id, msg_type, msg_body from im_msg where msg_type >= ? and  msg_type <= ?;");
        media.bind(1, 4);
        media.bind(2, 7);
        for (auto it = media.begin(); it != media.end(); ++it) {
            auto row = *it;
            rows.push_back({row.get<std::string>(0), row.get<int>(1), row.get<std::string>(2)});
        }
    }
    static const char *const kSummarySql = "update im_msg set msg_content = ? where msg_id = ?;";
    try {
        command update(db, kSummarySql);
        for (const Row &r : rows) {
            std::string summary;
            if (r.msgType == 5) {
                summary = "[语音]";
            } else {
                Json::Value body;
                std::string errors;
                if (!readJson(r.msgBody, body, errors)) {
                    // One unreadable stored body must not hold the schema back: it keeps its summary.
                    BIMLOG_ERROR("parse json string error:%s", errors.c_str());
                    continue;
                }
                const Json::Value *fileName = nullptr;
                if (body.isObject()) {
                    const Json::Value &content = body["msgContent"];
                    // JsonCpp raises an error when a member is looked up in something other than
                    // an object or null, hence the checks. A missing msgContent or fileName reads
                    // as null, which converts to the empty text.
                    if (content.isNull() || content.isObject())
                        fileName = &content["fileName"];
                }
                // A fileName that is an array or object has no text form; the message keeps its
                // old summary and the loop goes on.
                if (!fileName || !fileName->isConvertibleTo(Json::stringValue)) {
                    BIMLOG_ERROR("parse json string error:%s", "msgContent.fileName cannot be read");
                    continue;
                }
                summary = fileName->asString();
            }
            update.reset();
            update.bind(1, summary);
            update.bind(2, r.msgId);
            const int rc = update.execute();
            if (rc != 0) {
                BIMLOG_ERROR("execute sql %s error ret = %d", kSummarySql, rc);
                // Unlike an unreadable body, a refused update ends the step before its version is
                // written.
                return false;
            }
        }
    } catch (const std::exception &e) {
        BIMLOG_ERROR("sqlite msg_body::parseMessage error %s", e.what());
        return false;
    }
    return writeDbVersion(db, "1.0.4");
}

} // namespace Brevanto::IM
