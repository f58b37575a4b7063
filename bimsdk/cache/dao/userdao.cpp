/*
 * Reads and writes user profiles in im_user and their free key/value items in im_user_extend, over
 * connections to the user database. Profiles are written either as whole rows with replace, where
 * the caller supplies every field, or field by field with update, where keys pass through
 * userProfileKeyMap to become column names. Writes of several statements run in one transaction.
 * Database errors are logged and reach callers as false or as an empty or partial result.
 */
#include "bimsdk/cache/dao/userdao.h"

#include "bimsdk/cache/dao/daoutil.h"
#include "bimsdk/cache/profilekeymaps.h"
#include "bimsdk/sdkcontext.h"

#include <exception>
#include <vector>

namespace Brevanto::IM {

using namespace daoutil;

#define USER_LOG(level, method, ...) DAO_LOG(level, "userdao", "Brevanto::IM::UserDao::" method, __VA_ARGS__)
#define USER_CATCH(method, e) USER_LOG(kLogInfo, method, "UserDao::" method " catch exception %s", (e).what())
// The catch log line of a method, as the error handler of withUserDatabase.
#define USER_ON_ERROR(method) [](const std::exception &e) { USER_CATCH(method, e); }

// The remark goes before the user name, and the id stands in when both are empty: an empty remark
// and the name "Ann" give "Ann". A user without a row gives an empty name, not the id, so the two
// cases can be told apart.
std::string UserDao::getConverSationName(const std::string &userId)
{
    std::string name;
    ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
    database *db = guard.get();
    if (!db)
        return name;
    try {
        query q(*db, "select user_name, remark from im_user where user_id = ?;");
        bindAll(q, userId);
        for (auto it = q.begin(); it != q.end(); ++it) {
            auto row = *it;
            const std::string userName = row.get<std::string>(0);
            const std::string remark = row.get<std::string>(1);
            if (!remark.empty())
                name = remark;
            else if (!userName.empty())
                name = userName;
            else
                name = userId;
        }
    } catch (const std::exception &e) {
        USER_LOG(kLogError, "getConverSationName", "UserDao::getConverSationName catch exception %s", e.what());
    }
    return name;
}

std::list<std::string> UserDao::getConversationItemIdExpectFromUser()
{
    std::list<std::string> ids;
    withUserDatabase(USER_ON_ERROR("getConversationItemIdExpectFromUser"), [&](database &db) {
        // item_type 0 leaves out groups, whose item id is a group id and not a user's. While
        // im_user is empty the not in test holds for every row, so the peers of all one-to-one
        // conversations are returned.
        query q(db, "select item_id from im_conversation where item_id not in(select user_id from im_user) and "
                    "item_type = 0;");
        for (auto it = q.begin(); it != q.end(); ++it)
            ids.push_back((*it).get<std::string>(0));
    });
    return ids;
}

std::list<std::string> UserDao::getExistUserInfo()
{
    std::list<std::string> ids;
    withUserDatabase(USER_ON_ERROR("getExistUserInfo"), [&](database &db) {
        query q(db, "select user_id from im_user; ");
        for (auto it = q.begin(); it != q.end(); ++it)
            ids.push_back((*it).get<std::string>(0));
    });
    return ids;
}

bool UserDao::getUserListInfo(const std::list<std::string> &ids, std::string &result)
{
    ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
    database *db = guard.get();
    if (!db)
        return false;
    // Nothing to look up counts as success, and result keeps its old content. The connection is
    // tested first, so an empty list still gives false when there is none.
    if (ids.empty())
        return true;
    try {
        Json::Value root;
        root["code"] = 0;
        transaction tx(*db);
        readWithList(*db,
                     "select user_id, user_name, user_photo, user_sex, location, self_signature, remark from im_user "
                     "where user_id in ",
                     ids, ";", [&root](query::rows &row) {
                         Json::Value user;
                         user["userId"] = row.get<std::string>(0);
                         user["userName"] = row.get<std::string>(1);
                         user["userPhoto"] = row.get<std::string>(2);
                         user["userSex"] = row.get<std::string>(3);
                         user["location"] = row.get<std::string>(4);
                         user["selfSignature"] = row.get<std::string>(5);
                         user["userRemark"] = row.get<std::string>(6);
                         // The data member comes into being with the first row appended, so when
                         // no id is found the text holds code alone, without an empty array.
                         root["data"].append(user);
                     });
        if (!commitOrRollBack(*db, tx))
            return false;
        // Set after the commit, so a false return leaves the caller's text untouched.
        result = writeCompactJsonEscaped(root);
        return true;
    } catch (const std::exception &e) {
        USER_CATCH("getUserListInfo", e);
    }
    return false;
}

std::map<std::string, ProfileRecord> UserDao::getUserProfiles(const std::list<std::string> &ids)
{
    std::map<std::string, ProfileRecord> profiles;
    if (ids.empty())
        return profiles;
    withUserDatabase(USER_ON_ERROR("getUserProfiles"), [&](database &db) {
        transaction tx(db);
        readWithList(db,
                     "select user_id, ifnull(user_type, 0), user_name, user_photo, user_sex, location, birthday, "
                     "create_time, role, security_key, self_signature, level, remark, ifnull(user_state, 0) from "
                     "im_user where user_id in ",
                     ids, ";", [&profiles](query::rows &row) {
                         ProfileRecord p;
                         p.userId = row.get<std::string>(0);
                         p.userType = row.get<int>(1);
                         p.userName = row.get<std::string>(2);
                         p.userPhoto = row.get<std::string>(3);
                         p.userSex = row.get<std::string>(4);
                         p.location = row.get<std::string>(5);
                         p.birthday = row.get<std::string>(6);
                         p.createTime = row.get<long long>(7);
                         p.role = row.get<std::string>(8);
                         p.securityKey = row.get<std::string>(9);
                         p.selfSignature = row.get<std::string>(10);
                         p.level = row.get<std::string>(11);
                         p.remark = row.get<std::string>(12);
                         p.userState = row.get<int>(13);
                         // Ids without a row are missing from the map rather than present with an
                         // empty profile, and an id listed twice gives one entry.
                         profiles[p.userId] = p;
                     });
        commitOrRollBack(db, tx);
    });
    return profiles;
}

bool UserDao::saveUserList(const std::list<ProfileRecord> &profiles)
{
    return withUserDatabase(false, USER_ON_ERROR("saveUserList"), [&](database &db) {
        transaction tx(db);
        if (!profiles.empty()) {
            // A replace drops the old row with the same unique key, so an empty field in the
            // record overwrites the stored one. user_state comes before remark here, the other way
            // round than in updateUserInfo, and the arguments of rerun must keep this order.
            command cmd(db, "replace into im_user (user_id, user_type,user_name, user_photo, user_sex, "
                            "location,birthday, create_time, role, security_key, self_signature, level, user_state, "
                            "remark)values (?,?,?,?,?,?,?,?,?,?,?,?,?,?); ");
            for (const auto &p : profiles) {
                if (rerun(cmd, p.userId, p.userType, p.userName, p.userPhoto, p.userSex, p.location, p.birthday,
                          p.createTime, p.role, p.securityKey, p.selfSignature, p.level, p.userState, p.remark) != 0) {
                    USER_LOG(kLogInfo, "saveUserList", "UserDao::saveUserList userid =%s, userName=%s, photo=%s ",
                             p.userId.c_str(), p.userName.c_str(), p.userPhoto.c_str());
                    // One row that cannot be stored undoes the whole list, rows already written
                    // included.
                    tx.rollback();
                    return false;
                }
            }
        }
        return commitOrRollBack(db, tx);
    });
}

bool UserDao::saveUserExtendList(const std::list<ExtendItemRecord> &items)
{
    return withUserDatabase(false, USER_ON_ERROR("saveUserExtendList"), [&](database &db) {
        transaction tx(db);
        if (!items.empty()) {
            command cmd(db, "replace into im_user_extend (id, doc_key, doc_value) values (?,?,?); ");
            // A row that cannot be stored does not keep the others out.
            for (const auto &item : items)
                rerun(cmd, item.id, item.key, item.value);
        }
        // Skipped rows do not show in the result: true says that the transaction was committed,
        // not that each item is stored.
        return commitOrRollBack(db, tx);
    });
}

bool UserDao::updateUserInfo(const ProfileRecord &profile)
{
    // A single statement needs no explicit transaction, as SQLite applies it completely or not at
    // all.
    return withUserDatabase(false, USER_ON_ERROR("updateUserInfo"), [&](database &db) {
        // The row is replaced as a whole, its state included: callers hand in what they want kept.
        return run(db,
                   "replace into im_user (user_id, user_type, user_name, user_photo, user_sex, location,birthday, "
                   "create_time, role, security_key, self_signature, level, remark, user_state)values "
                   "(?,?,?,?,?,?,?,?,?,?,?,?,?,?); ",
                   profile.userId, profile.userType, profile.userName, profile.userPhoto, profile.userSex,
                   profile.location, profile.birthday, profile.createTime, profile.role, profile.securityKey,
                   profile.selfSignature, profile.level, profile.remark, profile.userState) == 0;
    });
}

bool UserDao::updateUserInfo(const Json::Value &push)
{
    // Columns and custom items of one user change as a unit. An update that matches no row is no
    // error in SQLite, so for a user not in im_user the custom items are still stored and the
    // result can be true.
    return withUserDatabase(false, USER_ON_ERROR("updateUserInfo"), [&](database &db) {
        transaction tx(db);
        const std::string userId = push["userId"].asString();
        const auto &keyMap = userProfileKeyMap();
        std::vector<Assignment> assignments;
        for (const auto &item : push["standardItem"]) {
            // Column names cannot be bound as parameters and become part of the SQL text, so they
            // are taken from the map, not from the push. Keys the map does not know are skipped.
            const auto column = keyMap.find(item["key"].asString());
            if (column == keyMap.end())
                continue;
            const Json::Value &value = item["value"];
            // Strings are stored as text, other values as integers: true becomes 1 and null 0. An
            // array or object makes asInt throw, and the commit is not reached.
            if (value.isString())
                assignments.push_back({column->second, value.asString()});
            else
                assignments.push_back({column->second, static_cast<long long>(value.asInt())});
        }
        // Without a known key the set list would be empty and the statement invalid, so it is left
        // out. The assignment values fill the first placeholders and userId the last.
        if (!assignments.empty() &&
            run(db, "update im_user set " + assignmentList(assignments) + " where user_id = ?; ", assignments,
                userId) != 0) {
            tx.rollback();
            return false;
        }
        const Json::Value &items = push["customItem"];
        // Unlike in saveUserExtendList, one failing item takes back the others and the column
        // update as well.
        if (items.isArray() && !items.empty()) {
            command cmd(db, "replace into im_user_extend (id, doc_key, doc_value) values (?,?,?); ");
            for (const auto &item : items) {
                if (rerun(cmd, userId, item["key"].asString(), item["value"].asString()) != 0) {
                    tx.rollback();
                    return false;
                }
            }
        }
        return commitOrRollBack(db, tx);
    });
}

bool UserDao::updateUserStandInfo(const std::map<std::string, std::string> &items)
{
    if (items.empty())
        return false;
    const auto &keyMap = userProfileKeyMap();
    std::vector<Assignment> assignments;
    for (const auto &[key, value] : items) {
        const auto column = keyMap.find(key);
        if (column != keyMap.end())
            assignments.push_back({column->second, value});
    }
    // A map with no known key gives false before a connection is taken, the same answer as for an
    // empty map.
    if (assignments.empty())
        return false;

    return withUserDatabase(false, USER_ON_ERROR("updateUserStandInfo"), [&](database &db) {
        // The items name no user; the row is that of the user id held by SdkContext. A true result
        // says that the statement ran, not that a row was changed.
        return run(db, "update im_user set " + assignmentList(assignments) + " where user_id = ?;", assignments,
                   SdkContext::instance().userId()) == 0;
    });
}

} // namespace Brevanto::IM
