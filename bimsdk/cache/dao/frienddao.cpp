/*
 * Keeps friends, friend groups, friend applications, the black list and named sync sequences in
 * the user database, and turns some of them into JSON text for callers. Changes that touch several
 * tables run in one transaction: the first failing step rolls everything back and the method
 * returns false. Names, photos and remarks live in im_user, so the friend and black-list readers
 * join that table and show only people who have a row there. Updates sent by the server reach the
 * tables through applyFriendUpdates, whichever method received them.
 */
#include "bimsdk/cache/dao/frienddao.h"

#include "bimsdk/cache/dao/daoutil.h"

#include <exception>
#include <vector>

namespace Brevanto::IM {

using namespace daoutil;

// As the method name is glued to its neighbours by literal concatenation, it must be given as a
// string literal.
#define FRIEND_LOG(level, method, ...) DAO_LOG(level, "frienddao", "Brevanto::IM::FriendDao::" method, __VA_ARGS__)
#define FRIEND_CATCH(method, e) FRIEND_LOG(kLogInfo, method, "FriendDao::" method " catch exception %s", (e).what())
// The catch log line of a method, as the error handler of withUserDatabase.
#define FRIEND_ON_ERROR(method) [](const std::exception &e) { FRIEND_CATCH(method, e); }

namespace {

// Pulls one string field out of each record by pointer to member, for example
// &FriendRecord::userId, to build the id list that runWithList takes. Order and duplicates are
// kept; a repeated id makes no difference inside an SQL "in" list.
template<typename Records, typename Field> std::vector<std::string> collect(const Records &records, Field field)
{
    std::vector<std::string> ids;
    for (const auto &r : records)
        ids.push_back(r.*field);
    return ids;
}

// Replaces friend rows (source and time of the friendship per user id). Returns the first failing row's result,
// or 0.
int replaceFriends(database &db, const std::list<FriendRecord> &friends)
{
    if (friends.empty())
        return 0;
    command cmd(db, "replace into im_friend (user_id, add_source, join_friend_time) values (?,?,?); ");
    for (const auto &f : friends) {
        const int rc = rerun(cmd, f.userId, f.addSource, f.joinTime);
        if (rc != 0)
            return rc;
    }
    return 0;
}

// Replaces friend group rows (name and sequence per group id). Returns the first failing row's result, or 0.
int replaceFriendGroups(database &db, const std::list<FriendGroupRecord> &groups)
{
    if (groups.empty())
        return 0;
    command cmd(db, "replace into im_friend_group(group_id, group_name, group_sequence) values(?,?,?)");
    for (const auto &g : groups) {
        const int rc = rerun(cmd, g.groupId, g.groupName, g.groupSequence);
        if (rc != 0)
            return rc;
    }
    return 0;
}

// Friend updates from the server: custom items, a new remark and friend-group memberships per element.
// Returns the first failing step result, or 0.
int applyFriendUpdates(database &db, const Json::Value &elements, const char *idKey)
{
    for (const auto &element : elements) {
        const std::string friendId = element[idKey].asString();
        if (element.isMember("customItem")) {
            command cmd(db, "replace into im_friend_extend (id, doc_key, doc_value) values (?,?,?);");
            for (const auto &item : element["customItem"]) {
                const int rc = rerun(cmd, friendId, item["key"].asString(), item["value"].asString());
                if (rc != 0)
                    return rc;
            }
        }
        if (element.isMember("standardItem")) {
            // A flag is kept beside the text because an empty remark is a valid value: it clears
            // the stored one, while an element without a remark item must leave it alone.
            bool hasRemark = false;
            std::string remark;
            // Prepared once per element and run again for each group id. Memberships are only
            // added here: a friend in g1 whose element lists g2 ends up in both.
            command relation(db, "replace into im_friend_group_relation (group_id, friend_id) values (?,?);");
            for (const auto &item : element["standardItem"]) {
                const std::string key = item["key"].asString();
                if (key == "remark") {
                    hasRemark = true;
                    remark = item["value"].asString();
                } else if (key == "group") {
                    for (const auto &groupId : item["value"]) {
                        const int rc = rerun(relation, groupId.asString(), friendId);
                        if (rc != 0)
                            return rc;
                    }
                }
            }
            // Written after the loop, so if several remark items occur the last one wins with a
            // single update. It is an update, not an insert: a friend without an im_user row gets
            // none from this.
            if (hasRemark) {
                const int rc = run(db, "update im_user set remark = ? where user_id=?", remark, friendId);
                if (rc != 0)
                    return rc;
            }
        }
    }
    return 0;
}

// Builds the reply object shared by addToBlackList and getBlackList. The join drops black-listed
// users who have no im_user row, so the result can hold fewer entries than im_blacklist.
Json::Value blackListObject(database &db)
{
    Json::Value root;
    root["code"] = 0;
    root["error"] = "";
    query q(db, "select a.user_id, a.black_time, b.remark, b.user_name, b.user_photo,b.user_sex from im_blacklist as "
                "a, im_user as b where a.user_id = b.user_id;");
    for (auto it = q.begin(); it != q.end(); ++it) {
        auto row = *it;
        Json::Value entry;
        entry["userId"] = row.get<std::string>(0);
        // The explicit Json::Int64 selects one constructor of Json::Value; where that type is not
        // long long, the plain value would be ambiguous.
        entry["blackTime"] = Json::Int64(row.get<long long>(1));
        entry["remark"] = row.get<std::string>(2);
        entry["userName"] = row.get<std::string>(3);
        entry["userPhoto"] = row.get<std::string>(4);
        entry["userSex"] = row.get<std::string>(5);
        // The first append turns the absent member into an array. With no rows "blackList" is
        // therefore missing altogether, not an empty array.
        root["blackList"].append(entry);
    }
    return root;
}

// Twelve columns that bindApply fills by position. The column is spelled approv_time, without the
// e that the record field approveTime has, and every statement on this table has to use that
// spelling.
const char *const kReplaceApplySql =
    "replace into im_friend_apply (user_id, user_name, user_photo, apply_type, apply_remark, apply_time, "
    "approve_status, approv_time, add_source, apply_additional, is_read, expire_time) values "
    "(?,?,?,?,?,?,?,?,?,?,?,?); ";

// Binds in the column order of kReplaceApplySql. Neighbouring values often share a type, so an
// exchanged pair would not be noticed by the compiler.
int bindApply(command &cmd, const FriendApplyRecord &a)
{
    return rerun(cmd, a.userId, a.userName, a.userPhoto, a.applyType, a.applyRemark, a.applyTime, a.approveStatus,
                 a.approveTime, a.addSource, a.applyAdditional, a.isRead, a.expireTime);
}

// Lets the profile writers choose between update and insert. A plain "replace" for existing users
// would delete the old row first and so lose the columns it does not name, such as birthday,
// create_time and user_state. The count query returns one row even when nobody matches, giving 0.
int userRowCount(database &db, const std::string &userId)
{
    query q(db, "select count(1) from im_user where user_id= ?;");
    bindAll(q, userId);
    int count = 0;
    for (auto it = q.begin(); it != q.end(); ++it)
        count = (*it).get<int>(0);
    return count;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Friends

bool FriendDao::saveFriendList(const std::list<FriendRecord> &added, const std::list<FriendRecord> &removed,
                               const std::list<ProfileRecord> &profiles, const std::list<ExtendItemRecord> &itemsAdded,
                               const std::list<ExtendItemRecord> &itemsRemoved,
                               const std::list<FriendGroupRecord> &groups,
                               const std::list<FriendGroupRelation> &relationsAdded,
                               const std::list<FriendGroupRelation> &relationsRemoved)
{
    // Applies a set of differences: what the lists do not mention stays as it is. Each non-empty
    // list is one step, and the transaction makes the steps visible together or not at all.
    return withUserDatabase(false, FRIEND_ON_ERROR("saveFriendList"), [&](database &db) {
        transaction tx(db);
        // Rolls back and supplies the false result, so that a step can leave with a single return.
        // It holds tx by reference and must not outlive it.
        auto fail = [&tx]() {
            tx.rollback();
            return false;
        };
        if (!added.empty()) {
            if (replaceFriends(db, added) != 0)
                return fail();
            // Someone who is now a friend has no open application any more, so the application
            // rows of the added friends change status in the same transaction. Friends who never
            // had an application match no row, which is not an error.
            if (runWithList(db, "update im_friend_apply set approve_status = 2 where user_id in ",
                            collect(added, &FriendRecord::userId), ";") != 0)
                return fail();
        }
        // Runs after the additions, so an id in both lists ends without a friend row. Unlike
        // deleteFriend, this step touches im_friend alone; extension items and memberships go only
        // through their own lists.
        if (!removed.empty()) {
            if (runWithList(db, "delete from im_friend where user_id in ", collect(removed, &FriendRecord::userId),
                            ";") != 0)
                return fail();
        }
        if (!itemsAdded.empty()) {
            command cmd(db, "replace into im_friend_extend(id, doc_key, doc_value) values(?,?,?)");
            for (const auto &item : itemsAdded) {
                if (rerun(cmd, item.id, item.key, item.value) != 0)
                    return fail();
            }
        }
        if (!itemsRemoved.empty()) {
            if (runWithList(db, "delete from im_friend_extend where id in ",
                            collect(itemsRemoved, &ExtendItemRecord::id), ";") != 0)
                return fail();
        }
        // Needs no check for an empty list, as replaceFriendGroups returns 0 for one.
        if (replaceFriendGroups(db, groups) != 0)
            return fail();
        if (!relationsAdded.empty()) {
            command cmd(db, "replace into im_friend_group_relation(group_id, friend_id) values(?,?)");
            for (const auto &r : relationsAdded) {
                if (rerun(cmd, r.groupId, r.friendId) != 0)
                    return fail();
            }
        }
        if (!relationsRemoved.empty()) {
            // Every membership of the dropped friends goes, whatever friend group the pair names.
            if (runWithList(db, "delete from im_friend_group_relation where friend_id in ",
                            collect(relationsRemoved, &FriendGroupRelation::friendId), ";") != 0)
                return fail();
        }
        // Each profile is either updated in place or inserted. The update leaves user_type alone,
        // so p.userType takes effect only for users who are new to im_user.
        for (const auto &p : profiles) {
            int rc = 0;
            if (userRowCount(db, p.userId) != 0) {
                rc = run(db,
                         "update im_user set user_name = ?, remark = ?, user_photo = ?, user_sex = ?, self_signature "
                         "= ? where user_id = ?;",
                         p.userName, p.remark, p.userPhoto, p.userSex, p.selfSignature, p.userId);
            } else {
                // The order of the values differs from the update above: here the photo comes
                // before the remark, there the remark comes before the photo. Each argument list
                // must be changed together with its own statement.
                rc = run(db,
                         "replace into im_user(user_id, user_type, user_name , user_photo , remark, user_sex , "
                         "self_signature ) values (?,?,?,?,?,?,?);",
                         p.userId, p.userType, p.userName, p.userPhoto, p.remark, p.userSex, p.selfSignature);
            }
            if (rc != 0)
                return fail();
        }
        return commitOrRollBack(db, tx);
    });
}

bool FriendDao::saveFriendList(const std::list<FriendRecord> &friends, const std::list<ProfileRecord> &profiles,
                               const std::list<FriendGroupRecord> &groups)
{
    // The smaller variant only adds or overwrites: friends and groups absent from the lists are
    // not removed, and applications keep their status. For example, with u1 and u2 stored and u2
    // and u3 passed in, im_friend holds all three afterwards.
    return withUserDatabase(false, FRIEND_ON_ERROR("saveFriendList"), [&](database &db) {
        transaction tx(db);
        auto fail = [&tx]() {
            tx.rollback();
            return false;
        };
        if (replaceFriends(db, friends) != 0)
            return fail();
        if (replaceFriendGroups(db, groups) != 0)
            return fail();
        if (!profiles.empty()) {
            // Only the remark is written; users without a row stay without one.
            command cmd(db, "update im_user set remark = ? where user_id = ?;");
            for (const auto &p : profiles) {
                if (rerun(cmd, p.remark, p.userId) != 0)
                    return fail();
            }
        }
        return commitOrRollBack(db, tx);
    });
}

// Removes everything that hangs on the friendship, and marks the applications instead of deleting
// them. All four steps succeed or none: if the third fails, the friend rows deleted by the first
// are restored by the rollback.
bool FriendDao::deleteFriend(const std::list<std::string> &ids)
{
    return withUserDatabase(false, FRIEND_ON_ERROR("deleteFriend"), [&](database &db) {
        transaction tx(db);
        // User rows and black-list rows of the removed friends stay.
        for (const char *head : {"delete from im_friend where user_id in ",
                                 "update im_friend_apply set approve_status = 4 where user_id in ",
                                 "delete from im_friend_group_relation where friend_id in ",
                                 "delete from im_friend_extend where id in "}) {
            if (runWithList(db, head, ids, ";") != 0) {
                tx.rollback();
                return false;
            }
        }
        return commitOrRollBack(db, tx);
    });
}

bool FriendDao::deleteAllFriend()
{
    // A single statement, so it needs no explicit transaction. Memberships, extension items,
    // applications and user rows stay in their tables.
    return withUserDatabase(false, FRIEND_ON_ERROR("deleteAllFriend"), [&](database &db) {
        const int rc = db.execute("delete from im_friend; ");
        if (rc != 0) {
            FRIEND_LOG(kLogInfo, "deleteAllFriend", "FriendDao::deleteAllFriend ret = %d", rc);
            return false;
        }
        return true;
    });
}

// Black-listed friends are included, unlike in the overload that writes JSON. The list lives
// outside the lambda, so rows read before an exception are still returned, and an empty list can
// mean either no friends or a failure.
std::list<BIMFriendInfo> FriendDao::getFriendList()
{
    std::list<BIMFriendInfo> friends;
    withUserDatabase(FRIEND_ON_ERROR("getFriendList"), [&](database &db) {
        query q(db, "select a.user_id, a.add_source, b.remark, b.user_name, b.user_photo,b.user_sex,b.self_signature "
                    "from im_friend as a, im_user as b where a.user_id = b.user_id;");
        for (auto it = q.begin(); it != q.end(); ++it) {
            auto row = *it;
            BIMFriendInfo info;
            info.setFriendId(row.get<std::string>(0));
            info.setAddSource(row.get<std::string>(1));
            info.setFriendRemark(row.get<std::string>(2));
            info.setUserName(row.get<std::string>(3));
            info.setUserPhoto(row.get<std::string>(4));
            info.setUserSex(row.get<std::string>(5));
            info.setUserSign(row.get<std::string>(6));
            friends.push_back(info);
        }
    });
    return friends;
}

bool FriendDao::getFriendList(std::string &result)
{
    return withUserDatabase(false, FRIEND_ON_ERROR("getFriendList"), [&](database &db) {
        // Written straight as text in the compact writer's form (members in key order), row by row in the order of
        // the friends' ids: an account may have tens of thousands of friends, and nothing but the text is held.
        // A friend's number ("tivoraId") and mobile are members only when the user has them.
        query q(db, "select a.user_id, b.remark, b.user_name, b.user_photo, b.user_sex, b.self_signature, b.user_type, "
                    "m.id is not null, m.doc_value, t.id is not null, t.doc_value from im_friend as a "
                    "join im_user as b on a.user_id = b.user_id "
                    "left join im_user_extend as m on m.id = a.user_id and m.doc_key = 'custom_field_mobile' "
                    "left join im_user_extend as t on t.id = a.user_id and t.doc_key = 'custom_field_tv_id' "
                    "where a.user_id not in (select user_id from im_blacklist) order by a.user_id;");
        std::string text = "{\"code\":0,\"error\":\"\"";
        bool first = true;
        for (auto it = q.begin(); it != q.end(); ++it) {
            auto row = *it;
            // The first row opens the array and later rows only add a comma. Two friends give
            // ,"friendList":[{...},{...} and the closing text after the loop completes it.
            text += first ? ",\"friendList\":[{" : ",{";
            first = false;
            // Whichever member comes first in an object must have no leading comma. That is
            // "mobile" when the user has one and "remark" otherwise, hence the switch of the
            // prefix.
            const char *next = "\"remark\":";
            if (row.get<int>(7) != 0) {
                appendJsonMember(text, "\"mobile\":", row.get<std::string>(8));
                next = ",\"remark\":";
            }
            appendJsonMember(text, next, row.get<std::string>(1));
            if (row.get<int>(9) != 0)
                appendJsonMember(text, ",\"tivoraId\":", row.get<std::string>(10));
            appendJsonMember(text, ",\"userId\":", row.get<std::string>(0));
            appendJsonMember(text, ",\"userName\":", row.get<std::string>(2));
            appendJsonMember(text, ",\"userPhoto\":", row.get<std::string>(3));
            appendJsonMember(text, ",\"userSex\":", row.get<std::string>(4));
            appendJsonMember(text, ",\"userSign\":", row.get<std::string>(5));
            appendJsonMember(text, ",\"userType\":", row.get<std::string>(6));
            text += '}';
        }
        // Without a friend the array was never opened, so only the object is closed and the text
        // is {"code":0,"error":""}. Otherwise the array is closed as well.
        text += first ? "}" : "]}";
        // Handed over only when the text is complete, so an exception while reading rows leaves
        // the caller's string as it was.
        result = std::move(text);
        return true;
    });
}

// Stores the changes of a server reply and then passes that same reply on to the caller's
// callback. When the result is false the callback has not been called, so reporting the failure is
// left to the caller.
bool FriendDao::updaetUserInfo(const std::string &reply, const BIMCommCallback &done)
{
    {
        // The guard stands outside the try block and the transaction inside it, so the transaction
        // object is destroyed before the connection is given back, on an exception too.
        ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
        database *db = guard.get();
        if (!db)
            return false;
        try {
            transaction tx(*db);
            Json::Value parsed;
            const Json::Value &root = parsed; // read-only: lookups must not add members
            std::string error;
            if (!readJson(reply, parsed, error)) {
                FRIEND_LOG(kLogError, "updaetUserInfo", "FriendDao::updaetUserInfo parse json error %s", error.c_str());
                tx.rollback();
                return false;
            }
            // A reply names the friend in "toId", whereas the push handled by updateFriendInfo
            // uses "userId".
            if (applyFriendUpdates(*db, root["data"], "toId") != 0) {
                tx.rollback();
                return false;
            }
            if (!commitOrRollBack(*db, tx))
                return false;
        } catch (const std::exception &e) {
            FRIEND_CATCH("updaetUserInfo", e);
            return false;
        }
    }
    // Completed once the connection is back in the pool, so that the caller's callback can use the stores.
    if (const auto callback = done.callback())
        callback(0, "", reply.c_str(), done.userData());
    return true;
}

// Does for a server push what updaetUserInfo does for a reply, but the JSON arrives parsed and
// there is no callback. A push without "userList" commits an empty transaction and returns true.
bool FriendDao::updateFriendInfo(const Json::Value &push)
{
    return withUserDatabase(false, FRIEND_ON_ERROR("updateFriendInfo"), [&](database &db) {
        transaction tx(db);
        if (applyFriendUpdates(db, push["userList"], "userId") != 0) {
            tx.rollback();
            return false;
        }
        return commitOrRollBack(db, tx);
    });
}

// With all set, ids is ignored and every user of type 3 is returned. Otherwise the users come in
// the order of ids; an id that is unknown or has another type is left out, and a repeated id
// appears twice.
bool FriendDao::getRobots(bool all, const std::list<std::string> &ids, std::string &result)
{
    // Cleared first, so that a failure leaves an empty string and not the text of an earlier call.
    result.clear();
    ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
    database *db = guard.get();
    if (!db) {
        FRIEND_LOG(kLogError, "getRobots", "FriendDao::getRobots db_ is null");
        return false;
    }
    try {
        // Nothing is written here. The transaction keeps the separate queries for the ids on one
        // state of the database, so a change made by another connection cannot fall between them.
        transaction tx(*db);
        Json::Value root;
        auto readRows = [&root](query &q) {
            for (auto it = q.begin(); it != q.end(); ++it) {
                auto row = *it;
                Json::Value user;
                user["userId"] = row.get<std::string>(0);
                user["userType"] = row.get<int>(1);
                user["userName"] = row.get<std::string>(2);
                user["userPhoto"] = row.get<std::string>(3);
                user["userSex"] = row.get<std::string>(4);
                user["birthday"] = row.get<std::string>(5);
                // Written as a string, unlike "blackTime" in the black list, which is a number.
                // Readers of the JSON depend on that type.
                user["createTime"] = std::to_string(row.get<long long>(6));
                user["selfSignature"] = row.get<std::string>(7);
                user["userState"] = row.get<int>(8);
                root["users"].append(user);
            }
        };
        const std::string columns =
            "select user_id, user_type, user_name, user_photo, user_sex, birthday, create_time, "
            "self_signature, user_state from im_user where ";
        if (all) {
            query q(*db, (columns + "user_type = ?; ").c_str());
            bindAll(q, 3);
            readRows(q);
        } else {
            for (const auto &id : ids) {
                query q(*db, (columns + "user_id = ? and user_type = ?; ").c_str());
                bindAll(q, id, 3);
                readRows(q);
            }
        }
        if (!commitOrRollBack(*db, tx))
            return false;
        result = writeCompactJsonEscaped(root);
        return true;
    } catch (const std::exception &e) {
        FRIEND_CATCH("getRobots", e);
    }
    result.clear();
    return false;
}

// ---------------------------------------------------------------------------------------------
// Applications

bool FriendDao::saveNewFriendApply(const FriendApplyRecord &apply)
{
    // The record is written as a whole, including approveStatus and isRead, so the caller has to
    // fill in the state it wants stored.
    return withUserDatabase(false, FRIEND_ON_ERROR("saveNewFriendApply"), [&](database &db) {
        command cmd(db, kReplaceApplySql);
        return bindApply(cmd, apply) == 0;
    });
}

bool FriendDao::saveNewFriendApplyList(const std::list<FriendApplyRecord> &applies)
{
    // All applications are saved or none. An empty list prepares no statement and just commits.
    return withUserDatabase(false, FRIEND_ON_ERROR("saveNewFriendApplyList"), [&](database &db) {
        transaction tx(db);
        if (!applies.empty()) {
            command cmd(db, kReplaceApplySql);
            for (const auto &a : applies) {
                if (bindApply(cmd, a) != 0) {
                    tx.rollback();
                    return false;
                }
            }
        }
        return commitOrRollBack(db, tx);
    });
}

std::list<FriendApplyRecord> FriendDao::getNewFriendApplyList()
{
    std::list<FriendApplyRecord> applies;
    withUserDatabase(FRIEND_ON_ERROR("getNewFriendApplyList"), [&](database &db) {
        // The column order is not that of kReplaceApplySql: expire_time stands at 5, before
        // apply_time. The indexes below follow this list, so the two statements cannot share one
        // reading or binding order.
        query q(db, "select user_id, user_name, user_photo, apply_type, apply_remark, expire_time, apply_time, "
                    "approve_status, approv_time, add_source, is_read from im_friend_apply;");
        for (auto it = q.begin(); it != q.end(); ++it) {
            auto row = *it;
            FriendApplyRecord a;
            a.userId = row.get<std::string>(0);
            a.userName = row.get<std::string>(1);
            a.userPhoto = row.get<std::string>(2);
            a.applyType = row.get<int>(3);
            a.applyRemark = row.get<std::string>(4);
            a.expireTime = row.get<long long>(5);
            a.applyTime = row.get<long long>(6);
            a.approveStatus = row.get<int>(7);
            a.approveTime = row.get<long long>(8);
            a.addSource = row.get<std::string>(9);
            a.isRead = row.get<int>(10);
            applies.push_back(a);
        }
    });
    return applies;
}

bool FriendDao::updateFriendApply(const std::string &userId, int approveStatus, long long approveTime)
{
    return withUserDatabase(false, FRIEND_ON_ERROR("updateFriendApply"), [&](database &db) {
        // An answered application is always read.
        return run(db, "update im_friend_apply set approve_status = ?, is_read = 1, approv_time = ? where user_id = ?;",
                   approveStatus, approveTime, userId) == 0;
    });
}

bool FriendDao::updateFriendApplyReaded(const std::string &userId)
{
    // Only the read mark changes; status and approval time stay, unlike in updateFriendApply.
    return withUserDatabase(false, FRIEND_ON_ERROR("updateFriendApplyReaded"), [&](database &db) {
        return run(db, "update im_friend_apply set is_read = 1 where user_id = ?", userId) == 0;
    });
}

bool FriendDao::updateFriendApplyAllReaded()
{
    return withUserDatabase(false, FRIEND_ON_ERROR("updateFriendApplyAllReaded"),
                            [&](database &db) { return run(db, "update im_friend_apply set is_read = 1;") == 0; });
}

bool FriendDao::deleteNewFriendApplyList(const std::string &userId)
{
    // Despite the name it takes one user and deletes the applications stored under that id. To
    // empty the table there is deleteAllFriendApply.
    return withUserDatabase(false, FRIEND_ON_ERROR("deleteNewFriendApplyList"), [&](database &db) {
        return run(db, "delete from im_friend_apply where user_id =?;", userId) == 0;
    });
}

bool FriendDao::deleteAllFriendApply()
{
    return withUserDatabase(false, FRIEND_ON_ERROR("deleteAllFriendApply"), [&](database &db) {
        const int rc = db.execute("delete from im_friend_apply; ");
        if (rc != 0) {
            FRIEND_LOG(kLogInfo, "deleteAllFriendApply", "FriendDao::deleteAllFriendApply ret = %d", rc);
            return false;
        }
        return true;
    });
}

// ---------------------------------------------------------------------------------------------
// Black list

bool FriendDao::addToBlackList(const std::list<std::string> &ids, std::string &result)
{
    // Adds the ids and returns the whole black list as JSON, not just the new entries. With no ids
    // it changes nothing and still returns the list.
    return withUserDatabase(false, FRIEND_ON_ERROR("addToBlackList"), [&](database &db) {
        transaction tx(db);
        if (!ids.empty()) {
            // Read once before the loop, so that all ids of one call carry the same time.
            const int now = static_cast<int>(nowSeconds());
            command cmd(db, "replace into im_blacklist (user_id, black_time) values (?,?); ");
            for (const auto &id : ids) {
                if (rerun(cmd, id, now) != 0) {
                    tx.rollback();
                    return false;
                }
            }
        }
        // Read through the connection that holds the open transaction, so the rows just added are
        // already in it although they are not committed yet.
        const std::string json = writeCompactJsonEscaped(blackListObject(db));
        if (!commitOrRollBack(db, tx))
            return false;
        // Set only after the commit, so the caller never receives a list whose changes were rolled
        // back.
        result = json;
        return true;
    });
}

bool FriendDao::deleteFromBlackList(const std::list<std::string> &ids)
{
    // Unlike addToBlackList it returns no list; a caller that needs the new state calls
    // getBlackList afterwards.
    return withUserDatabase(false, FRIEND_ON_ERROR("deleteFromBlackList"), [&](database &db) {
        transaction tx(db);
        if (runWithList(db, "delete from im_blacklist where user_id in ", ids, ";") != 0)
            return rollbackFalse(tx);
        return commitOrRollBack(db, tx);
    });
}

bool FriendDao::getBlackList(std::string &result)
{
    ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
    database *db = guard.get();
    if (!db)
        return false;
    try {
        // One select on its own already sees a consistent state, so no transaction is opened. The
        // result is assigned after the reading is done and keeps its old value on failure.
        const Json::Value root = blackListObject(*db);
        result = writeCompactJsonEscaped(root);
        return true;
    } catch (const std::exception &e) {
        FRIEND_LOG(kLogError, "getBlackList", "FriendDao::getBlackList catch exception %s", e.what());
    }
    return false;
}

bool FriendDao::saveBlackList(const std::list<BlackListEntry> &added, const std::list<BlackListEntry> &removed,
                              const std::list<FriendGroupRecord> &groups,
                              const std::list<FriendGroupRelation> &relationsAdded,
                              const std::list<FriendGroupRelation> &relationsRemoved,
                              const std::list<ProfileRecord> &profiles)
{
    ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
    database *db = guard.get();
    if (!db)
        return false;
    try {
        // Applies the differences of a black-list sync to four tables at once. The connection
        // guard outside the try block outlives this object, so the transaction has ended before
        // the connection goes back to the pool.
        transaction tx(*db);
        auto fail = [&tx]() {
            tx.rollback();
            return false;
        };
        if (!added.empty()) {
            command cmd(*db, "replace into im_blacklist (user_id, black_time) values (?,?); ");
            for (const auto &b : added) {
                if (rerun(cmd, b.userId, b.blackTime) != 0)
                    return fail();
            }
        }
        // Deleting after adding means that an id found in both lists is not black-listed in the
        // end.
        if (!removed.empty()) {
            if (runWithList(*db, "delete from im_blacklist where user_id in ",
                            collect(removed, &BlackListEntry::userId), ";") != 0)
                return fail();
        }
        if (!groups.empty()) {
            command cmd(*db, "replace into im_friend_group (group_id, group_name, group_sequence) values (?,?,?); ");
            for (const auto &g : groups) {
                if (rerun(cmd, g.groupId, g.groupName, g.groupSequence) != 0)
                    return fail();
            }
        }
        if (!relationsAdded.empty()) {
            command cmd(*db, "replace into im_friend_group_relation (group_id, friend_id) values (?,?); ");
            for (const auto &r : relationsAdded) {
                if (rerun(cmd, r.groupId, r.friendId) != 0)
                    return fail();
            }
        }
        // Pairs are matched on both columns, unlike in saveFriendList. If u1 is in g1 and g2 and
        // the pair (g1, u1) is listed, the membership in g2 survives.
        if (!relationsRemoved.empty()) {
            // Exactly the listed pairs go.
            command cmd(*db, "delete from im_friend_group_relation where friend_id = ? and group_id = ?;");
            for (const auto &r : relationsRemoved) {
                if (rerun(cmd, r.friendId, r.groupId) != 0)
                    return fail();
            }
        }
        for (const auto &p : profiles) {
            int rc = 0;
            if (userRowCount(*db, p.userId) != 0) {
                // The remark and the other columns of an existing row keep their values.
                rc = run(*db,
                         "update im_user set user_name = ?, user_photo = ?, user_sex = ?, self_signature = ? where "
                         "user_id = ?;",
                         p.userName, p.userPhoto, p.userSex, p.selfSignature, p.userId);
            } else {
                // A new user gets only these five columns; remark and user_type are not named and
                // so take the defaults of the table.
                rc = run(*db,
                         "replace into im_user(user_id, user_name , user_photo , user_sex , self_signature ) values "
                         "(?,?,?,?,?);",
                         p.userId, p.userName, p.userPhoto, p.userSex, p.selfSignature);
            }
            if (rc != 0)
                return fail();
        }
        return commitOrRollBack(*db, tx);
    } catch (const std::exception &e) {
        FRIEND_CATCH("saveBlackList", e);
    }
    return false;
}

bool FriendDao::deleteAllBlackList()
{
    // Empties the list without touching the users' other rows: friendships, groups and profiles
    // remain.
    return withUserDatabase(false, FRIEND_ON_ERROR("deleteAllBlackList"), [&](database &db) {
        const int rc = db.execute("delete from im_blacklist; ");
        if (rc != 0) {
            FRIEND_LOG(kLogInfo, "deleteAllBlackList", "FriendDao::deleteAllBlackList ret = %d", rc);
            return false;
        }
        return true;
    });
}

// ---------------------------------------------------------------------------------------------
// Sync sequences

long long FriendDao::getLastSequenceByItemName(const std::string &itemName)
{
    // Returns 0 both when nothing is stored under the name and when the read fails, so a caller
    // cannot tell the two apart. The fallback is written 0LL because its type has to match the
    // long long returned by the lambda.
    return withUserDatabase(0LL, FRIEND_ON_ERROR("getLastSequenceByItemName"), [&](database &db) {
        query q(db, "select last_sequence from im_sync_item where item_name =?; ");
        bindAll(q, itemName);
        auto it = q.begin();
        if (it != q.end())
            return (*it).get<long long>(0);
        return 0LL;
    });
}

// The sequences share im_sync_item with FaceDao, which uses the name "syncCustomEmoji". Item names
// must therefore differ between all users of the table, or one sync would overwrite the position
// of another.
bool FriendDao::saveLastSeqence(const std::string &itemName, long long sequence)
{
    return withUserDatabase(false, FRIEND_ON_ERROR("saveLastSeqence"), [&](database &db) {
        const int rc =
            run(db, "replace into im_sync_item (item_name, last_sequence) values (?,?); ", itemName, sequence);
        if (rc != 0) {
            FRIEND_LOG(kLogInfo, "saveLastSeqence", "FriendDao::saveLastSeqence ret = %d", rc);
            return false;
        }
        return true;
    });
}

} // namespace Brevanto::IM
