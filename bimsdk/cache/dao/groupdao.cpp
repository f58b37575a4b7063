/*
 * Reads and writes the group side of the per-user SQLite database: groups, their members, custom
 * items and join applications, plus friend groups and sync sequences. Most methods pass a lambda
 * to withUserDatabase together with an error handler that logs; a few take a pooled connection
 * themselves and catch on their own. Step results are integers where 0 means success, and a method
 * that opened a transaction usually rolls back on the first other value and returns false. Rows
 * often outlive a membership: del_flag = 1 marks a group or member as gone, and self_role = 0 in
 * im_group means the current user is not in the group. im_group also carries member_num and
 * self_role, which repeat facts held in im_group_member, so a change to member rows has to
 * consider both tables.
 */
#include "bimsdk/cache/dao/groupdao.h"

#include "bimsdk/cache/dao/daoutil.h"
#include "bimsdk/cache/profilekeymaps.h"
#include "bimsdk/sdkcontext.h"

#include <exception>
#include <map>
#include <set>
#include <vector>

namespace Brevanto::IM {

using namespace daoutil;

// The method argument is joined to the text before it by literal concatenation, so it has to be a
// string literal; a variable or __func__ does not compile here.
#define GROUP_LOG(level, method, ...) DAO_LOG(level, "groupdao", "Brevanto::IM::GroupDao::" method, __VA_ARGS__)
// Used directly by the methods that hold their own ConnectionGuard and try block, and through
// GROUP_ON_ERROR by those that go through withUserDatabase, so both kinds log a caught exception
// in the same form.
#define GROUP_CATCH(method, e) GROUP_LOG(kLogInfo, method, "GroupDao::" method " catch exception %s", (e).what())
// The catch log line of a method, as the error handler of withUserDatabase.
#define GROUP_ON_ERROR(method) [](const std::exception &e) { GROUP_CATCH(method, e); }

namespace {

// This order is a contract with bindGroup14, which binds the values by position. A column added or
// moved here needs the same change there and in the fourteen placeholders of the two saveGroupList
// statements that use it.
const char *const kGroupColumns14 =
    "group_id, group_name, group_remark, group_photo, group_type, owner_id, introduction,notification, member_num, "
    "max_member_num, create_time, self_role, del_flag, apply_join_option";

// Member rows joined with their user rows, as the member lists report them.
const char *const kMemberListSql =
    "select a.group_member_id,  a.group_member_name, a.group_member_role, a.join_time, b.user_name, b.remark, "
    "b.user_photo, b.user_sex,b.self_signature from im_group_member as a left join im_user as b on "
    "(a.group_member_id = b.user_id ) where a.group_id = ? and a.del_flag != 1;";

// Parameters are bound by position: group, member, role, name, join time, del_flag. Replace writes
// a whole row, so a member who already has a row loses the old role, name and join time in favour
// of the bound ones. Callers that know only the id therefore reset the rest.
const char *const kReplaceMemberSql = "replace into im_group_member (group_id, group_member_id, group_member_role, "
                                      "group_member_name, join_time, del_flag)  values (?,?,?,?,?,?); ";
const char *const kReplaceMemberItemSql =
    "replace into im_group_member_extend (id, member_id, doc_key, doc_value)  values (?,?,?,?); ";
const char *const kReplaceGroupItemSql = "replace into im_group_extend (id, doc_key, doc_value)  values (?,?,?); ";

// Replaces custom items of groups (one row per group id and key). Returns the first failing row's result, or 0.
int replaceGroupItems(database &db, const std::list<ExtendItemRecord> &items)
{
    // An empty list is a success and returns before a statement is prepared, so callers may pass
    // their item list without checking it.
    if (items.empty())
        return 0;
    command cmd(db, kReplaceGroupItemSql);
    for (const auto &item : items) {
        // Stops at the first failing row and leaves the earlier ones written. Undoing them is up
        // to the caller, which has to hold the transaction and roll it back when the result is not
        // 0.
        const int rc = rerun(cmd, item.id, item.key, item.value);
        if (rc != 0)
            return rc;
    }
    return 0;
}

// Replaces custom items of group members (one row per group id, member and key). Returns the first failing
// row's result, or 0.
int replaceMemberItems(database &db, const std::list<ExtendItemRecord> &items)
{
    if (items.empty())
        return 0;
    command cmd(db, kReplaceMemberItemSql);
    for (const auto &item : items) {
        const int rc = rerun(cmd, item.id, item.memberId, item.key, item.value);
        if (rc != 0)
            return rc;
    }
    return 0;
}

// Builds one member entry from a row of kMemberListSql, so the indexes follow that select list: 0
// to 3 come from im_group_member, 4 to 8 from im_user. The left join keeps members who have no
// user row, and for them columns 4 to 8 are NULL.
Json::Value memberObject(query::rows &row)
{
    Json::Value m;
    m["groupMemberId"] = row.get<std::string>(0);
    m["groupMemberName"] = row.get<std::string>(1);
    m["groupMemberRole"] = row.get<int>(2);
    const std::string remark = row.get<std::string>(5);
    // The current user's own remark wins over the profile name. With remark "Bob" and user_name
    // "Robert" the entry says "Bob"; with an empty remark it says "Robert".
    m["userName"] = remark.empty() ? row.get<std::string>(4) : remark;
    m["userPhoto"] = row.get<std::string>(6);
    m["userSex"] = row.get<std::string>(7);
    m["userSign"] = row.get<std::string>(8);
    m["joinTime"] = Json::Int64(row.get<long long>(3));
    return m;
}

// The ten columns every group query selects first, group_id to max_member_num, in the table's order.
void readGroupColumns(query::rows &row, GroupRecord &g)
{
    // Only indexes 0 to 9 are shared. What follows differs by query: index 10 is create_time in
    // getGroupEntityById but self_role in getGroupsInfo and getUserJoinGroup, so each caller reads
    // the rest itself. getGroupInfo cannot use this helper, because its select has member_num at
    // index 6, ahead of introduction.
    g.groupId = row.get<std::string>(0);
    g.groupName = row.get<std::string>(1);
    g.groupRemark = row.get<std::string>(2);
    g.groupPhoto = row.get<std::string>(3);
    g.groupType = row.get<int>(4);
    g.ownerId = row.get<std::string>(5);
    g.introduction = row.get<std::string>(6);
    g.notification = row.get<std::string>(7);
    g.memberNum = row.get<int>(8);
    g.maxMemberNum = row.get<int>(9);
}

// A JSON item value as the column gets it: text stays text, anything else is taken as a number.
SqlValue itemValue(const Json::Value &value)
{
    if (value.isString())
        return value.asString();
    // JsonCpp turns null into 0 and booleans into 0 or 1 here. It throws for an array, an object
    // or a number outside the int range, so such a value ends the whole update through the
    // exception path and not through a result code.
    return static_cast<long long>(value.asInt());
}

// Writes the column assignments of a group profile update, then its custom items (replacing the items
// with the same key). Returns the first failing step result, or 0.
int writeGroupUpdate(database &db, const std::string &groupId, const std::vector<Assignment> &assignments,
                     const Json::Value &customItems)
{
    // Needs at least one assignment, since an update with an empty set list is not valid SQL; both
    // callers check this first. The column names become part of the statement text, so they must
    // come from the fixed key table and not from the JSON. The assignments are passed ahead of
    // groupId because their placeholders come first.
    int rc =
        run(db, "update im_group set " + assignmentList(assignments) + " where group_id = ?;", assignments, groupId);
    // A missing "customItem" reads as a null value, which is not an array, so an update without
    // custom items ends here with the result of the column update.
    if (rc != 0 || !customItems.isArray() || customItems.empty())
        return rc;
    command cmd(db, "replace into im_group_extend (id, doc_key, doc_value) values (?,?,?);");
    for (const auto &item : customItems) {
        rc = rerun(cmd, groupId, item["key"].asString(), item["value"].asString());
        if (rc != 0)
            return rc;
    }
    return 0;
}

// Binds the fields in the order of kGroupColumns14. The command is prepared once by the caller and
// rerun for each group.
int bindGroup14(command &cmd, const GroupRecord &g)
{
    return rerun(cmd, g.groupId, g.groupName, g.groupRemark, g.groupPhoto, g.groupType, g.ownerId, g.introduction,
                 g.notification, g.memberNum, g.maxMemberNum, g.createTime, g.selfRole, g.delFlag, g.applyJoinOption);
}

// Binds the fields in the order of kReplaceMemberSql; saveGroupMember has its own statement text
// with the same column order and relies on that too.
int replaceMember(command &cmd, const GroupMemberRecord &m)
{
    return rerun(cmd, m.groupId, m.memberId, m.role, m.memberName, m.joinTime, m.delFlag);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Reading groups

GroupRecord GroupDao::getGroupEntityById(const std::string &groupId)
{
    // An unknown id leaves this record as constructed, and so does a failed read, so a caller has
    // to look at groupId to see whether a row was found. The query does not filter on del_flag: a
    // group marked deleted is returned with delFlag set to 1.
    GroupRecord record;
    withUserDatabase(GROUP_ON_ERROR("getGroupEntityById"), [&](database &db) {
        query q(db, "select group_id, group_name, group_remark, group_photo, group_type, owner_id, introduction, "
                    "notification, member_num, max_member_num, create_time, self_role, del_flag, apply_join_option "
                    "from im_group where group_id=?");
        bindAll(q, groupId);
        for (auto it = q.begin(); it != q.end(); ++it) {
            auto row = *it;
            readGroupColumns(row, record);
            record.createTime = row.get<long long>(10);
            record.selfRole = row.get<int>(11);
            record.delFlag = row.get<int>(12);
            record.applyJoinOption = row.get<int>(13);
        }
    });
    return record;
}

bool GroupDao::getGroupInfo(const std::string &groupId, std::string &result)
{
    return withUserDatabase(false, GROUP_ON_ERROR("getGroupInfo"), [&](database &db) {
        // Both selects run in one transaction so that the group row and the member list describe
        // the same state, even if another connection writes between them. The inner blocks end
        // each query before the commit.
        transaction tx(db);
        Json::Value root;
        {
            // A group that is absent or marked deleted adds no fields to root, and that is not
            // treated as a failure: the method goes on to the members and can still return true.
            // Callers have to check for "groupId" in the result.
            query q(db, "select group_id, group_name, group_remark, group_photo, group_type, owner_id, member_num, "
                        "introduction, notification, max_member_num,  self_role, del_flag, apply_join_option from "
                        "im_group where group_id = ? and del_flag != 1 ;");
            bindAll(q, groupId);
            for (auto it = q.begin(); it != q.end(); ++it) {
                auto row = *it;
                root["groupId"] = row.get<std::string>(0);
                root["groupName"] = row.get<std::string>(1);
                root["groupRemark"] = row.get<std::string>(2);
                root["groupPhoto"] = row.get<std::string>(3);
                root["groupType"] = row.get<int>(4);
                root["ownerId"] = row.get<std::string>(5);
                root["memberNum"] = row.get<int>(6);
                root["introduction"] = row.get<std::string>(7);
                root["notification"] = row.get<std::string>(8);
                root["maxMemberNum"] = row.get<int>(9);
                root["selfRole"] = row.get<int>(10);
                root["delFlag"] = row.get<int>(11);
                root["applyJoinOption"] = row.get<int>(12);
            }
        }
        {
            query q(db, kMemberListSql);
            bindAll(q, groupId);
            for (auto it = q.begin(); it != q.end(); ++it) {
                auto row = *it;
                root["groupMemberList"].append(memberObject(row));
            }
        }
        // The result string is assigned only after the commit has succeeded, so on failure the
        // caller's string keeps its former content.
        if (!commitOrRollBack(db, tx))
            return false;
        result = writeCompactJsonEscaped(root);
        return true;
    });
}

bool GroupDao::getGroupsInfo(const std::list<std::string> &groupIds, std::list<GroupRecord> &groups,
                             std::list<ExtendItemRecord> &groupItems, std::list<GroupMemberRecord> &members)
{
    // The three output lists are appended to and not cleared. When a later id fails, the entries
    // of the earlier ids are already in them, so the lists are meaningful only if the method
    // returns true.
    ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
    database *db = guard.get();
    if (!db)
        return false;
    // The connection is checked first, so even an empty id list returns false when no database is
    // available.
    if (groupIds.empty())
        return true;
    try {
        transaction tx(*db);
        for (const auto &id : groupIds) {
            {
                // There is no del_flag condition here, unlike in getGroupInfo, so groups marked
                // deleted are reported with their flag. create_time is not selected, so createTime
                // keeps the value the record was constructed with.
                query q(*db, "select group_id, group_name, group_remark, group_photo, group_type, owner_id, "
                             "introduction, notification, member_num, max_member_num, self_role, del_flag, "
                             "apply_join_option from im_group where group_id = ?;");
                bindAll(q, id);
                for (auto it = q.begin(); it != q.end(); ++it) {
                    auto row = *it;
                    GroupRecord g;
                    readGroupColumns(row, g);
                    g.selfRole = row.get<int>(10);
                    g.delFlag = row.get<int>(11);
                    g.applyJoinOption = row.get<int>(12);
                    groups.push_back(g);
                }
            }
            {
                query q(*db, "select id, doc_key, doc_value from im_group_extend where id = ?;");
                bindAll(q, id);
                for (auto it = q.begin(); it != q.end(); ++it) {
                    auto row = *it;
                    ExtendItemRecord item;
                    item.id = row.get<std::string>(0);
                    item.key = row.get<std::string>(1);
                    item.value = row.get<std::string>(2);
                    groupItems.push_back(item);
                }
            }
            {
                // This is an inner join: a member without an im_user row is left out, whereas
                // getGroupInfo and getGroupMemberList keep such members through their left join.
                // The two member lists of one group can therefore differ in length.
                query q(*db, "select a.group_id, a.group_member_id, a.group_member_role, a.join_time, b.user_name, "
                             "b.remark, b.user_photo from im_group_member as a, im_user as b where a.group_id = ? "
                             "and a.group_member_id = b.user_id and a.del_flag !=1;");
                bindAll(q, id);
                for (auto it = q.begin(); it != q.end(); ++it) {
                    auto row = *it;
                    GroupMemberRecord m;
                    m.groupId = row.get<std::string>(0);
                    m.memberId = row.get<std::string>(1);
                    m.role = row.get<int>(2);
                    const std::string remark = row.get<std::string>(5);
                    // memberName is filled with the remark or the profile name, not with the
                    // group_member_name column. Writing these records back through
                    // saveGroupMemberList would store that text as the member's name in the group.
                    m.memberName = remark.empty() ? row.get<std::string>(4) : remark;
                    m.joinTime = row.get<long long>(3);
                    m.photo = row.get<std::string>(6);
                    // The select has already dropped rows with del_flag 1, so the flag is set
                    // without being read.
                    m.delFlag = 0;
                    members.push_back(m);
                }
            }
        }
        return commitOrRollBack(*db, tx);
    } catch (const std::exception &e) {
        GROUP_CATCH("getGroupsInfo", e);
    }
    return false;
}

std::list<GroupRecord> GroupDao::getUserJoinGroup()
{
    std::list<GroupRecord> groups;
    withUserDatabase(GROUP_ON_ERROR("getUserJoinGroup"), [&](database &db) {
        // Joined means not marked deleted and self_role other than 0. In SQL a comparison with
        // NULL is not true, so a row with NULL in either column is left out as well. create_time
        // and del_flag are not selected and keep their constructed values in the records.
        query q(db, "select group_id, group_name, group_remark, group_photo, group_type, owner_id,introduction, "
                    "notification, member_num, max_member_num, self_role, apply_join_option from im_group where "
                    "del_flag != 1 and self_role != 0;");
        for (auto it = q.begin(); it != q.end(); ++it) {
            auto row = *it;
            GroupRecord g;
            readGroupColumns(row, g);
            g.selfRole = row.get<int>(10);
            g.applyJoinOption = row.get<int>(11);
            groups.push_back(g);
        }
    });
    return groups;
}

std::list<std::string> GroupDao::getJoinGroupList()
{
    std::list<std::string> ids;
    withUserDatabase(GROUP_ON_ERROR("getJoinGroupList"), [&](database &db) {
        // The same condition as in getUserJoinGroup and saveExistGroupInSDK; the three have to
        // agree on what a joined group is, so change them together.
        query q(db, "select group_id from im_group where del_flag !=1 and self_role != 0;");
        for (auto it = q.begin(); it != q.end(); ++it)
            ids.push_back((*it).get<std::string>(0));
    });
    return ids;
}

std::string GroupDao::getConverSationName(const std::string &groupId)
{
    // Stays empty when there is no connection, no such group or an exception, so an empty name
    // does not tell these cases apart. The query ignores del_flag, so a group marked deleted still
    // gives its name as long as its row exists.
    std::string name;
    ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
    database *db = guard.get();
    if (!db)
        return name;
    try {
        query q(*db, "select group_name from im_group where group_id = ?;");
        bindAll(q, groupId);
        for (auto it = q.begin(); it != q.end(); ++it)
            name = (*it).get<std::string>(0);
    } catch (const std::exception &e) {
        GROUP_LOG(kLogError, "getConverSationName", "GroupDao::getConverSationName catch exception %s", e.what());
    }
    return name;
}

std::list<std::string> GroupDao::getConversationItemIdExpectFromGroup()
{
    std::list<std::string> ids;
    withUserDatabase(GROUP_ON_ERROR("getConversationItemIdExpectFromGroup"), [&](database &db) {
        // Finds conversations of item type 1 whose group has no row at all. A group marked deleted
        // still has a row and is not reported, while one removed by dismissGroup with logical =
        // false is, if its conversation remains. The subselect must not yield a NULL group_id,
        // because "not in" would then match nothing.
        query q(db, "select item_id from im_conversation where item_id not in(select group_id from im_group) and "
                    "item_type = 1;");
        for (auto it = q.begin(); it != q.end(); ++it)
            ids.push_back((*it).get<std::string>(0));
    });
    return ids;
}

bool GroupDao::getGroupIdNotExistInSDK(const std::list<std::string> &groupIds, std::list<std::string> &missing)
{
    ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
    database *db = guard.get();
    if (!db)
        return false;
    if (groupIds.empty())
        return true;
    try {
        std::set<std::string> stored;
        {
            transaction tx(*db);
            // One query collects the ids that have a row, and the difference is worked out in
            // memory below. A row marked deleted counts as stored.
            readWithList(*db, "select group_id from im_group where group_id in ", groupIds, ";",
                         [&stored](query::rows &row) { stored.insert(row.get<std::string>(0)); });
            if (!commitOrRollBack(*db, tx))
                return false;
        }
        // Walking the input and not the set keeps the caller's order and repeats. For g1, g2, g2
        // with only g1 stored, missing gains g2 twice. The list is appended to, not cleared.
        for (const auto &id : groupIds) {
            if (stored.count(id) == 0)
                missing.push_back(id);
        }
        return true;
    } catch (const std::exception &e) {
        GROUP_CATCH("getGroupIdNotExistInSDK", e);
    }
    return false;
}

bool GroupDao::saveExistGroupInSDK()
{
    // Runs after the login synchronisation has stored the joined groups: those count as fetched since login.
    // No member list is loaded at login, so no group's members are marked; each group's member list is
    // loaded from the web the first time it is asked for after login.
    return withUserDatabase(false, GROUP_ON_ERROR("saveExistGroupInSDK"), [&](database &db) {
        SdkContext &context = SdkContext::instance();
        query q(db, "select group_id from im_group where del_flag != 1 and self_role != 0;");
        for (auto it = q.begin(); it != q.end(); ++it)
            context.markGroupStored((*it).get<std::string>(0));
        return true;
    });
}

// ---------------------------------------------------------------------------------------------
// Writing groups

bool GroupDao::saveGroupList(const std::list<GroupRecord> &groups)
{
    // The results of the single rows are not looked at, so true here means that the commit
    // succeeded, not that each group was stored. The other two overloads give up on the first row
    // that fails.
    return withUserDatabase(false, GROUP_ON_ERROR("saveGroupList"), [&](database &db) {
        transaction tx(db);
        if (!groups.empty()) {
            // The join option is not part of this row set: a replaced row loses it.
            command cmd(db, "replace into im_group (group_id, group_name, group_remark, group_photo, group_type, "
                            "owner_id, introduction,notification, member_num, max_member_num, create_time, "
                            "self_role, del_flag)values (?,?,?,?,?,?,?,?,?,?,?,?,?); ");
            for (const auto &g : groups) {
                // A row that cannot be stored does not keep the others out.
                rerun(cmd, g.groupId, g.groupName, g.groupRemark, g.groupPhoto, g.groupType, g.ownerId, g.introduction,
                      g.notification, g.memberNum, g.maxMemberNum, g.createTime, g.selfRole, g.delFlag);
            }
        }
        return commitOrRollBack(db, tx);
    });
}

// All or nothing: groups and custom items share one transaction, and a failure in either leaves
// the database as it was. In contrast to the overload without items, this one also writes
// apply_join_option. Items are replaced key by key, so stored keys that are absent from groupItems
// stay.
bool GroupDao::saveGroupList(const std::list<GroupRecord> &groups, const std::list<ExtendItemRecord> &groupItems)
{
    return withUserDatabase(false, GROUP_ON_ERROR("saveGroupList"), [&](database &db) {
        transaction tx(db);
        if (!groups.empty()) {
            command cmd(db, (std::string("replace into im_group (") + kGroupColumns14 +
                             ")values (?,?,?,?,?,?,?,?,?,?,?,?,?,?); ")
                                .c_str());
            for (const auto &g : groups) {
                if (bindGroup14(cmd, g) != 0) {
                    tx.rollback();
                    return false;
                }
            }
        }
        if (replaceGroupItems(db, groupItems) != 0) {
            tx.rollback();
            return false;
        }
        return commitOrRollBack(db, tx);
    });
}

// Stores groups together with their complete member lists in one transaction. The order matters:
// the group rows and the removal of old members come first, then the new members, then the
// correction of self_role, which would be overwritten by the group rows if it ran earlier.
bool GroupDao::saveGroupList(const std::list<GroupRecord> &groups, const std::list<GroupMemberRecord> &members,
                             const std::list<ExtendItemRecord> &groupItems,
                             const std::list<ExtendItemRecord> &memberItems)
{
    return withUserDatabase(false, GROUP_ON_ERROR("saveGroupList"), [&](database &db) {
        transaction tx(db);
        if (!groups.empty()) {
            command replaceGroup(db, (std::string("replace into im_group (") + kGroupColumns14 +
                                      ")values (?,?,?,?,?,?,?,?,?,?,?,?,?,?); ")
                                         .c_str());
            // Clears the old member rows of each group passed in, so the new list replaces the old
            // one instead of merging with it. With A, B and C stored for g1 and only A and D
            // passed, A and D remain. Members of a group that is not in groups are merged. The
            // custom items of removed members are not deleted.
            command deleteMembers(db, "delete from im_group_member where group_id = ?;");
            for (const auto &g : groups) {
                if (bindGroup14(replaceGroup, g) != 0 || rerun(deleteMembers, g.groupId) != 0) {
                    tx.rollback();
                    return false;
                }
            }
        }
        if (!members.empty()) {
            // Collects who was saved for each group. Only groups that occur in members get an
            // entry, so a group passed without any member keeps the self_role its record brought
            // along.
            std::map<std::string, std::set<std::string>> memberIdsByGroup;
            command cmd(db, kReplaceMemberSql);
            for (const auto &m : members) {
                if (replaceMember(cmd, m) != 0) {
                    tx.rollback();
                    return false;
                }
                memberIdsByGroup[m.groupId].insert(m.memberId);
            }
            // Groups whose saved member list lacks the current user are no longer joined.
            const std::string self = SdkContext::instance().userId();
            // With the current user u1 and saved members g1: u1, u2 and g2: u3, only g2 ends up
            // here and gets self_role 0. The update is issued even when the list is empty, so
            // saving relies on runWithList returning 0 for an empty list.
            std::vector<std::string> notJoined;
            for (const auto &[groupId, ids] : memberIdsByGroup) {
                if (ids.count(self) == 0)
                    notJoined.push_back(groupId);
            }
            if (runWithList(db, "update im_group set self_role = 0 where group_id in ", notJoined, ";") != 0) {
                tx.rollback();
                return false;
            }
        }
        if (replaceGroupItems(db, groupItems) != 0) {
            tx.rollback();
            return false;
        }
        if (replaceMemberItems(db, memberItems) != 0) {
            tx.rollback();
            return false;
        }
        return commitOrRollBack(db, tx);
    });
}

// Takes a flat JSON object whose properties sit at the top level, next to "groupId".
// updateTcpNotifyGroupInfo handles the other form, a list of key and value pairs under
// "standardItem".
bool GroupDao::updateGroupInfo(const std::string &update, std::string &groupId)
{
    return withUserDatabase(false, GROUP_ON_ERROR("updateGroupInfo"), [&](database &db) {
        transaction tx(db);
        Json::Value parsed;
        const Json::Value &root = parsed; // read-only: lookups must not add members
        std::string error;
        if (!readJson(update, parsed, error)) {
            GROUP_LOG(kLogInfo, "updateGroupInfo", "GroupDao::updateGroupInfo parse json catch exception %s",
                      error.c_str());
            tx.rollback();
            return false;
        }
        // This output is set before anything is written, so the caller has the id even if the
        // update then fails. A parse error returns earlier and leaves it untouched.
        groupId = root["groupId"].asString();

        // Only properties of the fixed key table become column assignments.
        std::vector<Assignment> assignments;
        // Goes through the key table and not through the JSON, so unknown properties are ignored.
        // The isMember check is essential: looking up an absent property gives null, which
        // itemValue would turn into 0, and a partial update would overwrite the columns it does
        // not mention.
        for (const auto &[key, column] : groupProfileKeyMap()) {
            if (root.isMember(key))
                assignments.push_back({column, itemValue(root[key])});
        }
        if (!assignments.empty() && writeGroupUpdate(db, groupId, assignments, root["customItem"]) != 0) {
            tx.rollback();
            return false;
        }
        return commitOrRollBack(db, tx);
    });
}

// The group is given by the caller and not read from the JSON. The item order is kept in the
// assignments, and if a key occurs twice, its column appears twice in the set list, where SQLite
// applies the last one.
bool GroupDao::updateTcpNotifyGroupInfo(const std::string &update, const std::string &groupId)
{
    return withUserDatabase(false, GROUP_ON_ERROR("updateTcpNotifyGroupInfo"), [&](database &db) {
        transaction tx(db);
        Json::Value parsed;
        const Json::Value &root = parsed; // read-only: lookups must not add members
        std::string error;
        if (!readJson(update, parsed, error)) {
            GROUP_LOG(kLogInfo, "updateTcpNotifyGroupInfo",
                      "GroupDao::updateTcpNotifyGroupInfo parse json catch exception %s", error.c_str());
            tx.rollback();
            return false;
        }
        const auto &keyMap = groupProfileKeyMap();
        bool ownerChanged = false;
        std::vector<Assignment> assignments;
        for (const auto &item : root["standardItem"]) {
            const std::string key = item["key"].asString();
            if (key == "ownerId")
                ownerChanged = true;
            const auto column = keyMap.find(key);
            if (column != keyMap.end())
                assignments.push_back({column->second, itemValue(item["value"])});
        }
        // The subselect below finds the old owner through im_group.owner_id, which
        // writeGroupUpdate then overwrites. If u1 owns the group and the update names u2, u1's
        // member row gets role 1 first; in the reverse order the subselect would return u2 and
        // demote the new owner.
        if (!assignments.empty()) {
            // The previous owner becomes an ordinary member before the group row names the new one.
            if (ownerChanged &&
                run(db,
                    "update im_group_member set group_member_role = 1 where group_member_id = (select owner_id from "
                    "im_group where group_id = ?) and group_id = ?;",
                    groupId, groupId) != 0) {
                tx.rollback();
                return false;
            }
            if (writeGroupUpdate(db, groupId, assignments, root["customItem"]) != 0) {
                tx.rollback();
                return false;
            }
        }
        return commitOrRollBack(db, tx);
    });
}

bool GroupDao::updateGroupRemark(const std::string &groupId, const std::string &remark)
{
    return withUserDatabase(false, GROUP_ON_ERROR("updateGroupRemark"), [&](database &db) {
        // A group without a row is left alone (and that is no failure); a refused write is.
        return run(db, "update im_group set group_remark = ? where group_id = ?;", remark, groupId) == 0;
    });
}

// Writes group remarks in bulk for groups that already have a row; others are skipped and do not
// count as errors. There is no transaction, so the remarks written before a failing one stay. An
// empty list returns true before a connection is even requested.
bool GroupDao::saveGroupRemarkList(const std::list<GroupRecord> &remarks)
{
    if (remarks.empty())
        return true;
    ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
    database *db = guard.get();
    if (!db) {
        GROUP_LOG(kLogError, "saveGroupRemarkList", "GroupDao::saveGroupRemarkList dbHelper init error");
        return false;
    }
    try {
        // Loads the stored ids once so that no update is run for an unknown group. The block ends
        // the query before the updates begin.
        std::set<std::string> stored;
        {
            query q(*db, "select group_id from im_group;");
            for (auto it = q.begin(); it != q.end(); ++it)
                stored.insert((*it).get<std::string>(0));
        }
        command cmd(*db, "update im_group set group_remark = ? where group_id = ?;");
        for (const auto &g : remarks) {
            if (stored.count(g.groupId) == 0)
                continue;
            if (rerun(cmd, g.groupRemark, g.groupId) != 0) {
                GROUP_LOG(kLogError, "saveGroupRemarkList", "GroupDao::saveGroupRemarkList execute error");
                return false;
            }
        }
        return true;
    } catch (const std::exception &e) {
        GROUP_LOG(kLogError, "saveGroupRemarkList", "GroupDao::saveGroupRemarkList catch exception %s", e.what());
    }
    return false;
}

// Despite its name this changes only self_role in im_group, the current user's own role. The
// user's row in im_group_member keeps its group_member_role.
bool GroupDao::updateGroupMemberRole(const std::string &groupId, int role)
{
    return withUserDatabase(false, GROUP_ON_ERROR("updateGroupMemberRole"), [&](database &db) {
        const int rc = run(db, "update im_group set self_role = ? where group_id = ?;", role, groupId);
        if (rc != 0) {
            GROUP_LOG(kLogError, "updateGroupMemberRole", "GroupDao updateGroupMemberRole ret = %d", rc);
            return false;
        }
        return true;
    });
}

bool GroupDao::transferGroupOwner(const std::string &groupId, const std::string &newOwnerId, int newOwnerRole,
                                  const std::string &oldOwnerId, int oldOwnerRole)
{
    return withUserDatabase(false, GROUP_ON_ERROR("transferGroupOwner"), [&](database &db) {
        transaction tx(db);
        // The current user is the one handing the group over, so its own role becomes the old owner's new role.
        if (run(db, "update im_group set owner_id = ?,  self_role= ? where group_id = ?;", newOwnerId, oldOwnerRole,
                groupId) != 0) {
            tx.rollback();
            return false;
        }
        // One prepared statement serves both members; the second run is skipped if the first
        // fails. If u1 hands g1 to u2 with new role 3 and old role 1, the group row gets owner u2
        // and self_role 1, and the member rows get 3 for u2 and 1 for u1. A party without a member
        // row is not an error, since the update then simply matches nothing.
        command cmd(db, "update im_group_member set group_member_role = ? where group_id = ? and group_member_id = ?;");
        if (rerun(cmd, newOwnerRole, groupId, newOwnerId) != 0 || rerun(cmd, oldOwnerRole, groupId, oldOwnerId) != 0) {
            tx.rollback();
            return false;
        }
        return commitOrRollBack(db, tx);
    });
}

// With logical set, the rows stay and are only marked, so getGroupInfo no longer finds the group
// while getGroupEntityById still does. Otherwise the rows are deleted, and getGroupIdNotExistInSDK
// then reports the group as missing.
bool GroupDao::dismissGroup(const std::string &groupId, bool logical)
{
    return withUserDatabase(false, GROUP_ON_ERROR("dismissGroup"), [&](database &db) {
        transaction tx(db);
        std::vector<const char *> statements;
        if (logical) {
            statements = {"update im_group set del_flag = 1, self_role = 0 where group_id = ?;",
                          "update im_group_member set del_flag = 1 where group_id = ?;",
                          "update im_group set member_num = 0  where group_id = ?;"};
        } else {
            // Custom items of the group and its members stay.
            statements = {"delete from im_group where group_id = ?;",
                          "delete from im_group_member  where group_id = ?;"};
        }
        // Every statement in the list must have exactly one placeholder, for the group id, because
        // they all run through this same call.
        for (const char *sql : statements) {
            if (run(db, sql, groupId) != 0) {
                tx.rollback();
                return false;
            }
        }
        return commitOrRollBack(db, tx);
    });
}

// The del_flag of the group rows is not changed, in contrast to the logical form of dismissGroup.
// The groups disappear from the joined lists through self_role = 0, while getGroupInfo still finds
// them, without members. Both updates share one transaction so that the two tables cannot
// disagree.
bool GroupDao::deleteGroupsForLogic(const std::list<std::string> &groupIds)
{
    return withUserDatabase(false, GROUP_ON_ERROR("deleteGroupsForLogic"), [&](database &db) {
        transaction tx(db);
        if (runWithList(db, "update im_group set self_role = 0, member_num = member_num - 1 where group_id in ",
                        groupIds, ";") != 0 ||
            runWithList(db, "update im_group_member set del_flag = 1 where group_id in ", groupIds, ";") != 0) {
            tx.rollback();
            return false;
        }
        return commitOrRollBack(db, tx);
    });
}

// ---------------------------------------------------------------------------------------------
// Member rows

bool GroupDao::addUserToGroup(const std::string &request)
{
    return withUserDatabase(false, GROUP_ON_ERROR("addUserToGroup"), [&](database &db) {
        Json::Value parsed;
        const Json::Value &root = parsed; // read-only: lookups must not add members
        std::string error;
        if (!readJson(request, parsed, error)) {
            GROUP_LOG(kLogWarn, "addUserToGroup", "GroupDao addUserToGroup json error %s", error.c_str());
            return false;
        }
        // A missing "groupId" or "groupMemberId" reads as an empty string, and a missing
        // "memberList" as a list without entries, in which case the method returns true without
        // writing anything.
        const std::string groupId = root["groupId"].asString();
        const int joinTime = static_cast<int>(nowSeconds());
        // Members start with role 1, an empty name and del_flag 0, and all of them share one join
        // time. A person who had left becomes active again, since replace overwrites the marked
        // row. No transaction is opened, so members stored before a failing one stay. member_num
        // is not adjusted here.
        command cmd(db, kReplaceMemberSql);
        for (const auto &member : root["memberList"]) {
            if (rerun(cmd, groupId, member["groupMemberId"].asString(), 1, std::string(), joinTime, 0) != 0)
                return false;
        }
        return true;
    });
}

bool GroupDao::saveGroupMember(const std::list<GroupMemberRecord> &members,
                               const std::list<ExtendItemRecord> &memberItems)
{
    return withUserDatabase(false, GROUP_ON_ERROR("saveGroupMember"), [&](database &db) {
        transaction tx(db);
        if (!memberItems.empty()) {
            command cmd(db,
                        "replace into im_group_member_extend (id, member_id, doc_key, doc_value) values (?,?,?,?);");
            for (const auto &item : memberItems) {
                const int rc = rerun(cmd, item.id, item.memberId, item.key, item.value);
                if (rc != 0) {
                    GROUP_LOG(kLogWarn, "saveGroupMember", "GroupDao::saveGroupMember faile ret = %d", rc);
                    tx.rollback();
                    return false;
                }
            }
        }
        if (!members.empty()) {
            const std::string self = SdkContext::instance().userId();
            bool selfWritten = false;
            command replace(db, "replace into im_group_member (group_id, group_member_id, group_member_role, "
                                "group_member_name, join_time, del_flag) values (?,?,?,?,?,?);");
            command selfRole(db, "update im_group set self_role = 1 where group_id = ?;");
            for (const auto &m : members) {
                int rc = replaceMember(replace, m);
                if (rc != 0) {
                    GROUP_LOG(kLogWarn, "saveGroupMember", "GroupDao::saveGroupMember faile ret = %d", rc);
                    tx.rollback();
                    return false;
                }
                if (m.memberId == self)
                    selfWritten = true;
                if (selfWritten) {
                    rc = rerun(selfRole, m.groupId);
                    if (rc != 0) {
                        GROUP_LOG(kLogWarn, "saveGroupMember", "GroupDao::update group self role faile ret = %d", rc);
                        tx.rollback();
                        return false;
                    }
                }
            }
            // The count is worked out from the stored rows instead of being raised by the number
            // of members saved, because replace may have hit rows that already existed. With three
            // active rows, saving one of them again still gives 3. The query sees the rows written
            // above because it runs on the same connection.
            const std::string &lastGroup = members.back().groupId;
            const int rc = run(db,
                               "update im_group set member_num = (select count(1) from im_group_member where group_id "
                               "= ? and del_flag != 1) where group_id = ?;",
                               lastGroup, lastGroup);
            if (rc != 0) {
                GROUP_LOG(kLogWarn, "saveGroupMember", "GroupDao::saveGroupMember faile ret = %d", rc);
                tx.rollback();
                return false;
            }
        }
        return commitOrRollBack(db, tx);
    });
}

// Writes member rows and their custom items only. Unlike saveGroupMember it leaves member_num and
// self_role in im_group alone, and unlike the largest saveGroupList it does not remove stored
// members who are absent from the list.
bool GroupDao::saveGroupMemberList(const std::list<GroupMemberRecord> &members,
                                   const std::list<ExtendItemRecord> &memberItems)
{
    return withUserDatabase(false, GROUP_ON_ERROR("saveGroupMemberList"), [&](database &db) {
        transaction tx(db);
        if (!members.empty()) {
            command cmd(db, kReplaceMemberSql);
            for (const auto &m : members) {
                if (replaceMember(cmd, m) != 0) {
                    tx.rollback();
                    return false;
                }
            }
        }
        if (replaceMemberItems(db, memberItems) != 0) {
            tx.rollback();
            return false;
        }
        return commitOrRollBack(db, tx);
    });
}

bool GroupDao::getGroupMemberList(const std::string &groupId, std::string &result)
{
    return withUserDatabase(false, GROUP_ON_ERROR("getGroupMemberList"), [&](database &db) {
        Json::Value root;
        root["groupId"] = groupId;
        query q(db, kMemberListSql);
        bindAll(q, groupId);
        for (auto it = q.begin(); it != q.end(); ++it) {
            auto row = *it;
            // The array is created by the first append, so a group without active members gives an
            // object with "groupId" but no "groupMemberList". Readers have to accept the missing
            // key as an empty list.
            root["groupMemberList"].append(memberObject(row));
        }
        result = writeCompactJsonEscaped(root);
        return true;
    });
}

// Changes one member's columns and custom items from a JSON update, with both parts in one
// transaction. Either part may be absent: unlike in the group updates, custom items are written
// even when no known column key is present.
bool GroupDao::updateGroupMemberInfo(const std::string &update)
{
    return withUserDatabase(false, GROUP_ON_ERROR("updateGroupMemberInfo"), [&](database &db) {
        transaction tx(db);
        Json::Value parsed;
        const Json::Value &root = parsed; // read-only: lookups must not add members
        std::string error;
        if (!readJson(update, parsed, error)) {
            GROUP_LOG(kLogWarn, "updateGroupMemberInfo", "GroupDao updateGroupMemberInfo json error %s", error.c_str());
            tx.rollback();
            return false;
        }
        const std::string groupId = root["groupId"].asString();
        const std::string memberId = root["groupMemberId"].asString();
        const auto &keyMap = groupMemberProfileKeyMap();
        std::vector<Assignment> assignments;
        for (const auto &item : root["standardItem"]) {
            const auto column = keyMap.find(item["key"].asString());
            // Values are bound as text here, whereas the group updates keep numbers as numbers
            // through itemValue. asString turns a JSON number into its text form and throws for an
            // array or an object.
            if (column != keyMap.end())
                assignments.push_back({column->second, item["value"].asString()});
        }
        if (!assignments.empty()) {
            const int rc = run(db,
                               "update im_group_member set " + assignmentList(assignments) +
                                   " where group_id = ? and group_member_id = ?;",
                               assignments, groupId, memberId);
            if (rc != 0) {
                GROUP_LOG(kLogError, "updateGroupMemberInfo", "GroupDao updateGroupMemberInfo ret = %d", rc);
                tx.rollback();
                return false;
            }
        }
        const Json::Value &items = root["customItem"];
        // These rows are replaced by group, member and key without checking that the member
        // exists. An unknown member therefore gets custom items, although the column update above
        // matched no row.
        if (items.isArray() && !items.empty()) {
            command cmd(db,
                        "replace into im_group_member_extend (id, member_id, doc_key, doc_value) values (?,?,?,?);");
            for (const auto &item : items) {
                const int rc = rerun(cmd, groupId, memberId, item["key"].asString(), item["value"].asString());
                if (rc != 0) {
                    GROUP_LOG(kLogError, "updateGroupMemberInfo", "GroupDao updateGroupMemberInfo ret = %d", rc);
                    tx.rollback();
                    return false;
                }
            }
        }
        return commitOrRollBack(db, tx);
    });
}

bool GroupDao::deleteGroupMember(const std::string &groupId, const std::list<std::string> &memberIds)
{
    return withUserDatabase(false, GROUP_ON_ERROR("deleteGroupMember"), [&](database &db) {
        transaction tx(db);
        if (!memberIds.empty()) {
            // Finds out which of the given members are still active, and has to run before the
            // update marks them as deleted. The set also folds repeated ids into one.
            std::set<std::string> active;
            readWithList(
                db, "select group_member_id from im_group_member where del_flag = 0 and group_member_id in ", memberIds,
                " and group_id = ?;", [&active](query::rows &row) { active.insert(row.get<std::string>(0)); }, groupId);
            // Only members who were active reduce the count. For the ids A, B, B, C with C already
            // gone, active holds A and B, so n is 2 and a member_num of 10 becomes 8. If nobody
            // was active, nothing is written and the call still succeeds, which makes a repeated
            // delete harmless to the count.
            const int n = static_cast<int>(active.size());
            if (n != 0) {
                if (runWithList(
                        db, "update im_group_member set del_flag = 1, group_member_role = 0 where group_member_id in ",
                        memberIds, " and group_id = ?;", groupId) != 0) {
                    tx.rollback();
                    return false;
                }
                // If the current user is among those removed, the same statement also clears
                // self_role, so the group leaves the joined lists together with the count change.
                const bool selfRemoved = active.count(SdkContext::instance().userId()) != 0;
                const int rc =
                    selfRemoved
                        ? run(db, "update im_group set self_role = 0, member_num = member_num - ? where group_id = ?;",
                              n, groupId)
                        : run(db, "update im_group set member_num = member_num - ? where group_id = ?;", n, groupId);
                if (rc != 0) {
                    tx.rollback();
                    return false;
                }
            }
        }
        return commitOrRollBack(db, tx);
    });
}

bool GroupDao::quitGroup(const std::string &groupId, const std::string &memberId)
{
    return withUserDatabase(false, GROUP_ON_ERROR("quitGroup"), [&](database &db) {
        transaction tx(db);
        // Guards the count against a repeated quit. With member_num 5, the first call marks the
        // row and gives 4; a second call finds no row with del_flag 0, changes nothing and still
        // returns true. self_role is not touched by this overload.
        int count = 0;
        {
            query q(db, "select count(1) from im_group_member where group_id = ? and group_member_id = ? and "
                        "del_flag = 0;");
            bindAll(q, groupId, memberId);
            for (auto it = q.begin(); it != q.end(); ++it)
                count = (*it).get<int>(0);
        }
        if (count != 0) {
            if (run(db,
                    "update im_group_member set del_flag = 1, group_member_role = 0 where group_id = ? and "
                    "group_member_id = ?;",
                    groupId, memberId) != 0 ||
                run(db, "update im_group set member_num = member_num - 1 where group_id = ?;", groupId) != 0) {
                tx.rollback();
                return false;
            }
        }
        return commitOrRollBack(db, tx);
    });
}

namespace {

// The current user's own quit: no longer a member, and its member row is marked; the count stays.
bool markSelfQuit(database &db, const std::string &groupId)
{
    // Both updates belong together: self_role decides whether the group is listed as joined, and
    // the member row whether the user appears in the member list. Updates that match no row are
    // not errors, so quitting twice succeeds.
    transaction tx(db);
    if (run(db, "update im_group set self_role = 0 where group_id = ?;", groupId) != 0 ||
        run(db,
            "update im_group_member set del_flag = 1, group_member_role = 0 where group_id = ? and group_member_id = "
            "?;",
            groupId, SdkContext::instance().userId()) != 0) {
        tx.rollback();
        return false;
    }
    return commitOrRollBack(db, tx);
}

} // namespace

bool GroupDao::quitGroup(const std::string &groupId)
{
    return withUserDatabase(false, GROUP_ON_ERROR("quitGroup"),
                            [&](database &db) { return markSelfQuit(db, groupId); });
}

// Does the same as quitGroup with one argument; only the method name in the error log differs.
bool GroupDao::quitGroupByMe(const std::string &groupId)
{
    return withUserDatabase(false, GROUP_ON_ERROR("quitGroupByMe"),
                            [&](database &db) { return markSelfQuit(db, groupId); });
}

bool GroupDao::searchGroupMembers(int type, const std::list<std::string> &keywords, std::string &result)
{
    ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
    database *db = guard.get();
    if (!db)
        return false;
    // Type 0 searches the remarks in im_user and type 1 the member names within the groups. Any
    // other type returns true and leaves result as it was, so the caller cannot rely on result
    // being set.
    if (type != 0 && type != 1)
        return true;
    try {
        // Each keyword is bound inside "%…%"; "%" and "_" within it keep their pattern meaning.
        std::string sql;
        const char *match = nullptr;
        if (type == 0) {
            // The bracket opened here and closed after the loop is needed, because "and" binds
            // tighter than "or" in SQL. Without it the join condition would apply to the first
            // keyword only, and a hit on a later one would pair a user with every member row.
            sql = "select a.group_id,a.group_member_id,b.remark from im_group_member as a,im_user as b where "
                  "a.group_member_id = b.user_id and (";
            match = "b.remark like ? ";
        } else {
            sql = "select group_id,group_member_id,group_member_name from im_group_member where (";
            match = "group_member_name like ? ";
        }
        std::vector<std::string> patterns;
        // Adds one condition and one pattern per keyword, so placeholders and bound values always
        // match in number. Keywords "an" and "bo" give "(b.remark like ? or b.remark like ? );"
        // with the patterns "%an%" and "%bo%". A row matching any one keyword is a hit.
        for (const auto &keyword : keywords) {
            if (!patterns.empty())
                sql += "or ";
            sql += match;
            patterns.push_back("%" + keyword + "%");
        }
        // The keywords are bound later and are not part of this text, so the log line below shows
        // only placeholders.
        sql += ");";
        GROUP_LOG(kLogInfo, "searchGroupMembers", "GroupDao::searchGroupMembers,type: %d,sql: %s", type, sql.c_str());

        Json::Value root;
        query q(*db, sql.c_str());
        bindAll(q, patterns);
        for (auto it = q.begin(); it != q.end(); ++it) {
            auto row = *it;
            Json::Value m;
            m["groupId"] = row.get<std::string>(0);
            m["groupMemberId"] = row.get<std::string>(1);
            // The key of the third column depends on the search type, so a reader of the JSON has
            // to know which type was asked for. Without a hit there is no "members" key at all.
            m[type == 0 ? "userRemark" : "group_member_name"] = row.get<std::string>(2);
            root["members"].append(m);
        }
        result = writeCompactJsonEscaped(root);
        return true;
    } catch (const std::exception &e) {
        GROUP_CATCH("searchGroupMembers", e);
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Join applications, friend groups, sync sequences

bool GroupDao::saveGroupApply(const GroupApplyRecord &apply)
{
    return withUserDatabase(false, GROUP_ON_ERROR("saveGroupApply"), [&](database &db) {
        const int rc = run(db,
                           "replace into im_group_apply (group_id, user_id, apply_additional, apply_time, "
                           "approve_status, approve_time, is_read) values (?,?,?,?,?,?,?);",
                           apply.groupId, apply.userId, apply.applyAdditional, apply.applyTime, apply.approveStatus,
                           apply.approveTime, apply.isRead);
        if (rc != 0) {
            GROUP_LOG(kLogError, "saveGroupApply", "GroupDao::saveGroupApply error ret = %d", rc);
            return false;
        }
        return true;
    });
}

bool GroupDao::getApplyJoinGroupList(const std::string &groupId, std::string &result)
{
    return withUserDatabase(false, GROUP_ON_ERROR("getApplyJoinGroupList"), [&](database &db) {
        Json::Value root;
        root["groupId"] = groupId;
        // Through the inner join an application appears only if its applicant has an im_user row,
        // so the user profile has to be stored as well as the application. The columns are not in
        // output order, hence the mixed indexes below.
        query q(db, "select a.user_id, a.apply_additional, a.approve_status, a.is_read, a.apply_time,b.user_name, "
                    "b.user_photo from im_group_apply as a, im_user as b where a.user_id = b.user_id and "
                    "a.group_id = ?;");
        bindAll(q, groupId);
        for (auto it = q.begin(); it != q.end(); ++it) {
            auto row = *it;
            Json::Value a;
            a["userId"] = row.get<std::string>(0);
            a["userName"] = row.get<std::string>(5);
            a["userPhoto"] = row.get<std::string>(6);
            a["applyAdditional"] = row.get<std::string>(1);
            // The key is spelled "approvStatus" in the output, and readers of this JSON have to
            // use the same spelling.
            a["approvStatus"] = row.get<int>(2);
            a["applyTime"] = Json::Int64(row.get<long long>(4));
            a["isRead"] = row.get<int>(3);
            root["groupApplyList"].append(a);
        }
        result = writeCompactJsonEscaped(root);
        return true;
    });
}

bool GroupDao::setJoinGroupApplyReaded(const std::string &groupId, const std::string &userId)
{
    return withUserDatabase(false, GROUP_ON_ERROR("setJoinGroupApplyReaded"), [&](database &db) {
        const int rc =
            run(db, "update im_group_apply set is_read = 1 where group_id = ? and user_id = ?;", groupId, userId);
        if (rc != 0) {
            GROUP_LOG(kLogError, "setJoinGroupApplyReaded", "GroupDao::setJoinGroupApplyReaded error ret = %d", rc);
            return false;
        }
        return true;
    });
}

bool GroupDao::approveJoinGroupApply(const std::string &groupId, const std::string &userId, int approveStatus,
                                     long long joinTime)
{
    return withUserDatabase(false, GROUP_ON_ERROR("approveJoinGroupApply"), [&](database &db) {
        transaction tx(db);
        // approve_time is taken from the local clock, while the joinTime parameter is used only
        // for the member row. If the application has no row, the update changes nothing and the
        // method carries on.
        int rc = run(db,
                     "update im_group_apply set approve_status = ?, approve_time = ? where group_id = ? and user_id "
                     "= ?;",
                     approveStatus, nowSeconds(), groupId, userId);
        if (rc != 0) {
            GROUP_LOG(kLogError, "approveJoinGroupApply", "GroupDao::approveJoinGroupApply error ret = %d", rc);
            tx.rollback();
            return false;
        }
        // Only status 1 creates a member row; any other status just updates the application. Both
        // writes share the transaction, so an application is not left approved when its member row
        // could not be stored.
        if (approveStatus == 1) {
            // Stored marked deleted: the member counts once a member list or push of the group replaces the row.
            rc = run(db, kReplaceMemberSql, groupId, userId, 1, std::string(), joinTime, 1);
            if (rc != 0) {
                tx.rollback();
                return false;
            }
        }
        return commitOrRollBack(db, tx);
    });
}

bool GroupDao::saveFriendGroup(const FriendGroupRecord &group)
{
    return withUserDatabase(false, GROUP_ON_ERROR("saveFriendGroup"), [&](database &db) {
        const int rc = run(db, "replace into im_friend_group (group_id, group_name, group_sequence) values (?,?,?);",
                           group.groupId, group.groupName, group.groupSequence);
        if (rc != 0) {
            GROUP_LOG(kLogInfo, "saveFriendGroup", "GroupDao::saveFriendGroup ret = %d", rc);
            return false;
        }
        return true;
    });
}

// Renaming an unknown group changes no row and still returns true, so success does not prove that
// the group exists. group_sequence keeps its value, whereas saveFriendGroup writes it together
// with the name.
bool GroupDao::renameFriendGroup(const std::string &groupId, const std::string &name)
{
    return withUserDatabase(false, GROUP_ON_ERROR("renameFriendGroup"), [&](database &db) {
        const int rc = run(db, "update im_friend_group set group_name = ? where group_id = ?;", name, groupId);
        if (rc != 0) {
            GROUP_LOG(kLogInfo, "renameFriendGroup", "GroupDao::renameFriendGroup ret = %d", rc);
            return false;
        }
        return true;
    });
}

// Returns 0 when nothing has been stored for this item and type, and 0 is also the fallback given
// to withUserDatabase, so a caller cannot tell a failed read from a first sync. The literals are
// 0LL because both returns of the lambda must have the same type.
long long GroupDao::getSyncItemSequence(const std::string &itemId, int syncType)
{
    return withUserDatabase(0LL, GROUP_ON_ERROR("getSyncItemSequence"), [&](database &db) {
        query q(db, "select last_sequence from im_sync_multi_item where item_id = ? and sync_type = ?;");
        bindAll(q, itemId, syncType);
        auto it = q.begin();
        if (it != q.end())
            return (*it).get<long long>(0);
        return 0LL;
    });
}

// Stores the value as given, without comparing it with the stored one, so a lower sequence would
// set the position back. The bind order is item, type, sequence and differs from the order of the
// parameters.
bool GroupDao::saveSyncMultiItemSequence(const std::string &itemId, long long lastSequence, int syncType)
{
    return withUserDatabase(false, GROUP_ON_ERROR("saveSyncMultiItemSequence"), [&](database &db) {
        const int rc = run(db, "replace into im_sync_multi_item (item_id, sync_type, last_sequence) values (?,?,?);",
                           itemId, syncType, lastSequence);
        if (rc != 0) {
            GROUP_LOG(kLogInfo, "saveSyncMultiItemSequence", "GroupDao::saveSyncMultiItemSequence ret = %d", rc);
            return false;
        }
        return true;
    });
}

} // namespace Brevanto::IM
