/*
 * Writes and deletes black-list rows in the user's database. Each method borrows a pooled
 * connection, does its work in one transaction and returns true only after the commit.
 */
#include "bimsdk/cache/dao/blacklistdao.h"

#include "bimsdk/cache/dao/daoutil.h"

#include <exception>

namespace Brevanto::IM {

using namespace daoutil;

// method is joined to the prefix by literal concatenation, so it must be a string literal.
#define BLACKLIST_LOG(level, method, ...)                                                                              \
    DAO_LOG(level, "blacklistdao", "Brevanto::IM::BlacklistDao::" method, __VA_ARGS__)

bool BlacklistDao::saveBlacklistList(const std::list<BlackListEntry> &entries)
{
    ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
    database *db = guard.get();
    if (!db)
        return false;
    try {
        transaction tx(*db);
        // An empty list prepares no statement and still commits, so it counts as success.
        if (!entries.empty()) {
            // "replace" removes a row that clashes on a unique key before inserting, so columns
            // not named here do not survive.
            command cmd(*db, "replace into im_blacklist (user_id, black_time) values (?,?)");
            for (const auto &entry : entries) {
                if (rerun(cmd, entry.userId, entry.blackTime) != 0) {
                    tx.rollback();
                    return false;
                }
            }
        }
        return commitOrRollBack(*db, tx);
    } catch (const std::exception &e) {
        BLACKLIST_LOG(kLogInfo, "saveBlacklistList", "BlacklistDao::saveBlacklistList catch exception %s", e.what());
    }
    return false;
}

bool BlacklistDao::deleteBlackList(const std::list<std::string> &ids)
{
    ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
    database *db = guard.get();
    if (!db)
        return false;
    try {
        transaction tx(*db);
        // Ids beyond the parameter limit go in slices: with a limit of 999, 1000 distinct ids take
        // two deletes, both inside this transaction.
        const int rc = runWithList(*db, "delete from im_blacklist where user_id in ", ids, "");
        if (rc != 0) {
            BLACKLIST_LOG(kLogError, "deleteBlackList", "BlacklistDao::deleteBlackList ret = %d", rc);
            return rollbackFalse(tx);
        }
        return commitOrRollBack(*db, tx);
    } catch (const std::exception &e) {
        BLACKLIST_LOG(kLogInfo, "deleteBlackList", "BlacklistDao::deleteBlackList catch exception %s", e.what());
    }
    return false;
}

} // namespace Brevanto::IM
