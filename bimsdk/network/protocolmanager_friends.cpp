// ProtocolManager: the pushes about the user's contacts: friend applications and their answers, friends added,
// removed and changed, applications read, friend groups, and the black list. Each task writes the store,
// acknowledges the push (1045 {"msgId"}) and tells the client, in the order each command needs.

#include "bimsdk/network/protocolmanager.h"

#include "bimsdk/cache/dao/blacklistdao.h"
#include "bimsdk/cache/dao/frienddao.h"
#include "bimsdk/cache/dao/groupdao.h"
#include "bimsdk/enginecallbacktable.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/logtext.h"
#include "bimsdk/network/protocolmanager_p.h"
#include "bimsdk/network/webapi/friendshipwebapi.h"
#include "bimsdk/network/webapi/response/httpresponse.h"
#include "bimsdk/service/friendshipservice_p.h"
#include "bimsdk/service/webanswers.h"

#include <cstdint>
#include <exception>
#include <list>

namespace Brevanto {
namespace IM {

namespace {

using pushdetail::acknowledge;
using pushdetail::postTask;

// Two separate items of the stored sequences: deleting friends moves this one, a changed friend
// profile the next. With one item for both, progress in one kind of push would overwrite the
// progress of the other.
constexpr const char *kFriendListSequenceItem = "syncFriendList";
constexpr const char *kFriendInfoSequenceItem = "syncFriendInfo";

// Turns a JSON array of ids into a list in the same order, duplicates included. A missing array
// reads as null and gives an empty list; a number becomes its text, while an object or array among
// the elements throws.
std::list<std::string> textsOf(const Json::Value &array)
{
    std::list<std::string> texts;
    for (const Json::Value &item : array)
        texts.push_back(item.asString());
    return texts;
}

// The five lists of friends added, collected from the friend information the web API answered.
struct AddedFriends
{
    // One row per friend in friends and profiles, but one per group membership in groups and
    // relations. A friend u1 in the groups g1 and g2 adds one friend, two groups and the relations
    // {g1, u1} and {g2, u1}; a second friend in g1 adds g1's row again.
    std::list<FriendRecord> friends;
    std::list<ProfileRecord> profiles;
    std::list<ExtendItemRecord> items;
    std::list<FriendGroupRecord> groups;
    std::list<FriendGroupRelation> relations;

    // Adds the friends of the answer's "data"."resultItems" whose "code" is 0; throws on a value of the wrong
    // kind, keeping what was added before it.
    void addFrom(const Json::Value &answer)
    {
        // A const Json::Value gives null for a missing key, so an answer without these keys runs
        // the loop zero times.
        for (const Json::Value &result : answer["data"]["resultItems"]) {
            // A result without a "code" counts as a success too, since null reads as 0.
            if (result["code"].asInt() != 0)
                continue;
            const Json::Value &info = result["friendInfo"];
            // Every row of a result item belongs to the friend that item names.
            const std::string friendId = info["userId"].asString();
            profiles.push_back(friendUserOf(info["userProfile"], info["remark"].asString()));
            // The empty second argument is the place where group members' items carry the member's
            // id; a friend's items have only the friend's own id.
            webanswers::appendCustomItems(friendId, std::string(), info["customItem"], items);
            FriendRecord added;
            added.userId = friendId;
            // Read as unsigned, so a negative time throws; this friend's profile and items are
            // then in their lists already, the friend row not yet.
            added.joinTime = static_cast<long long>(info["joinFriendTime"].asUInt64());
            added.addSource = info["addSource"].asString();
            friends.push_back(added);
            for (const Json::Value &group : info["groups"]) {
                groups.push_back(friendGroupOf(group));
                // Relies on the push_back just above: back() is the group of this same turn, which
                // gives the relation the id as friendGroupOf stored it.
                relations.push_back({groups.back().groupId, friendId});
            }
        }
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Applications and their answers

void ProtocolManager::onMessageApplyFriend(const std::string &text, const Json::Value &json)
{
    // The task holds its own copies of text and json, because the references belong to the caller
    // and may be gone when the task runs. Inside the lambda json is const, so looking up a missing
    // key yields null and inserts nothing.
    postTask([text, json] {
        const std::string msgId = json["msgId"].asString();
        try {
            // The whole record is filled before the store is opened: a value of the wrong kind
            // goes to the catch below with nothing written, acknowledged or reported.
            FriendApplyRecord apply;
            apply.userId = json["fromId"].asString();
            apply.userName = json["fromUserName"].asString();
            apply.isRead = json["unreadStatus"].asInt();
            apply.addSource = json["addSource"].asString();
            // A negative time throws here, where the signed reads of approvTime and expireTime let
            // one through.
            apply.applyTime = static_cast<long long>(json["applyTime"].asUInt64());
            apply.applyType = json["applyType"].asInt();
            apply.userPhoto = json["fromUserPhoto"].asString();
            // An approval time is a 64-bit time like the application's own.
            apply.approveTime = json["approvTime"].asInt64();
            apply.applyRemark = json["applyToRemark"].asString();
            apply.approveStatus = json["approvStatus"].asInt();
            apply.applyAdditional = json["applyAdditional"].asString();
            apply.expireTime = json["expireTime"].asInt64();
            // An application the store did not take is neither acknowledged nor shown to the
            // client. The order save, acknowledge, callback means that a client asking the store
            // from its callback finds the row there.
            if (!FriendDao().saveNewFriendApply(apply)) {
                BIMLOG_ERROR("ProtocolManager::onMessageApplyFriend data base error!");
                return;
            }
            acknowledge(msgId);
            // The client gets the push's text as it came, so keys that are not read here reach it
            // as well.
            EngineCallbackTable::instance().friendAddRequest.fire(text.c_str());
        } catch (const std::exception &e) {
            BIMLOG_ERROR("ProtocolManager::onMessageApplyFriend catch exception %s", e.what());
        }
    });
}

// Stores the answer to a friend application under the user's id. All keys are read first, then the
// store must succeed before the push is acknowledged and the client told.
void ProtocolManager::onMessageApproveFriendApply(const std::string &text, const Json::Value &json)
{
    postTask([text, json] {
        const std::string userId = json["userId"].asString();
        const std::string msgId = json["msgId"].asString();
        const int status = json["approvStatus"].asInt();
        const std::int64_t time = json["approvTime"].asInt64();
        // Read though not used: a value of the wrong kind ends the task as for the keys in use.
        static_cast<void>(json["remark"].asString());
        static_cast<void>(json["addSource"].asString());
        // The second, unsigned read narrows what is accepted: an approvTime of -1 passes asInt64
        // above but throws here, before the application is touched.
        static_cast<void>(json["approvTime"].asUInt64());
        if (!FriendDao().updateFriendApply(userId, status, time)) {
            BIMLOG_ERROR("ProtocolManager::onMessageApproveFriendApply data base error!");
            return;
        }
        acknowledge(msgId);
        EngineCallbackTable::instance().approveFriendApply.fire(text.c_str());
    });
}

// Marks the user's application as read. Unlike the two pushes above, a store error is only logged:
// the acknowledgement and the callback follow in either case.
void ProtocolManager::onMessageFriendApplyReaded(const std::string &text, const Json::Value &json)
{
    postTask([text, json] {
        const std::string msgId = json["msgId"].asString();
        const std::string userId = json["userId"].asString();
        static_cast<void>(json["sequence"].asInt64()); // not used; read like the others
        if (!FriendDao().updateFriendApplyReaded(userId))
            BIMLOG_ERROR("ProtocolManager::onMessageFriendApplyReaded data base error!");
        acknowledge(msgId);
        EngineCallbackTable::instance().friendApplyReaded.fire(text.c_str());
    });
}

// ---------------------------------------------------------------------------------------------
// Friends

void ProtocolManager::onMessageAddFriendOK(const std::string &text, const Json::Value &json)
{
    BIMLOG_INFO("ProtocolManager::onMessageAddFriendOK data %s", describeJson(json).c_str());
    postTask([text, json] {
        // The push brings only ids; the rows to store come from the web API's answer. Here the
        // elements of "userList" are objects with a "userId", while onMessageDeleteFriend finds
        // plain ids under the same key.
        FriendshipWebapi::StringList ids;
        for (const Json::Value &user : json["userList"])
            ids.push_back(user["userId"].asString());
        const std::string msgId = json["msgId"].asString();
        // The request worker waits for the friends' data: pushes after this one stay behind it.
        std::string answer;
        FriendshipWebapi().getFriendInfo(ids, answer);

        AddedFriends added;
        // The try covers the parsing alone. When the third of three friends has a value of the
        // wrong kind, addFrom throws with the first two collected, and the save below still stores
        // them.
        try {
            HttpResponse response;
            response.setBody(answer);
            if (response.parseMessage())
                added.addFrom(response.getRoot());
        } catch (const std::exception &e) {
            BIMLOG_WARN("ProtocolManager::onMessageAddFriendOK parse json catch exception = %s", e.what());
        }
        // Friends, profiles, custom items, groups and relations go to the store in one call, so
        // one result decides for all of them whether the push is acknowledged. The arguments this
        // push has nothing for are passed empty.
        if (!FriendDao().saveFriendList(added.friends, {}, added.profiles, added.items, {}, added.groups,
                                        added.relations, {})) {
            BIMLOG_ERROR("ProtocolManager::onMessageAddFriendOK data base error!");
            return;
        }
        acknowledge(msgId);
        EngineCallbackTable::instance().onAddFriend.fire(text.c_str());
    });
}

// Removes the friends named in the push and stores how far the friend list has come. Both writes
// must succeed before the acknowledgement and the callback.
void ProtocolManager::onMessageDeleteFriend(const std::string &text, const Json::Value &json)
{
    postTask([text, json] {
        const std::list<std::string> ids = textsOf(json["userList"]);
        const std::string msgId = json["msgId"].asString();
        const std::int64_t sequence = json["sequence"].asInt64();
        FriendDao dao;
        if (!dao.deleteFriend(ids)) {
            BIMLOG_ERROR("ProtocolManager::onMessageDeleteFriend data base error!");
            return;
        }
        // Stored after the deletion, not before: a deletion that fails returns above and leaves
        // the old sequence, so the stored number does not run ahead of the friends it stands for.
        if (!dao.saveLastSeqence(kFriendListSequenceItem, sequence)) {
            BIMLOG_ERROR("ProtocolManager::onMessageDeleteFriend sequence not stored");
            return;
        }
        acknowledge(msgId);
        EngineCallbackTable::instance().onDeleteFriend.fire(text.c_str());
    });
}

// Hands the whole body to the store, which picks out the changed values itself. The
// acknowledgement and the callback follow whatever the store answers.
void ProtocolManager::onMessageUpdateFriendProfile(const std::string &text, const Json::Value &json)
{
    postTask([text, json] {
        const std::string msgId = json["msgId"].asString();
        const std::int64_t sequence = json["msgSequence"].asInt64();
        FriendDao dao;
        // The else-if chain keeps the two writes in step: the sequence moves only after the update
        // has succeeded, and one push logs at most one of the two errors.
        if (!dao.updateFriendInfo(json))
            BIMLOG_ERROR("ProtocolManager::onMessageUpdateFriendProfile data base error!");
        else if (!dao.saveLastSeqence(kFriendInfoSequenceItem, sequence))
            BIMLOG_ERROR("ProtocolManager::onMessageUpdateFriendProfile save sequence data base error!");
        acknowledge(msgId);
        EngineCallbackTable::instance().updateFriendProfile.fire(text.c_str());
    });
}

// ---------------------------------------------------------------------------------------------
// Friend groups

void ProtocolManager::onMessageAddFriendGroup(const std::string &text, const Json::Value &json)
{
    postTask([text, json] {
        const std::string msgId = json["msgId"].asString();
        FriendGroupRecord group;
        group.groupId = json["groupId"].asString();
        group.groupName = json["groupName"].asString();
        // A 32-bit read: a groupSequence outside the range of int throws, and the group is then
        // neither stored nor acknowledged.
        group.groupSequence = json["groupSequence"].asInt();
        static_cast<void>(json["sequence"].asInt64()); // not used; read like the others
        if (!GroupDao().saveFriendGroup(group))
            BIMLOG_ERROR("ProtocolManager::onMessageAddFriendGroup data base error!");
        acknowledge(msgId);
        // Friend-group pushes reach the client through the application-read callback.
        EngineCallbackTable::instance().friendApplyReaded.fire(text.c_str());
    });
}

// Changes only the name of a stored group, found by its id. A store error is logged and does not
// hold back the acknowledgement or the callback.
void ProtocolManager::onMessageRenameFriendGroup(const std::string &text, const Json::Value &json)
{
    postTask([text, json] {
        const std::string msgId = json["msgId"].asString();
        const std::string groupId = json["groupId"].asString();
        const std::string name = json["groupName"].asString();
        static_cast<void>(json["sequence"].asInt64()); // not used; read like the others
        if (!GroupDao().renameFriendGroup(groupId, name))
            BIMLOG_ERROR("ProtocolManager::onMessageRenameFriendGroup data base error!");
        acknowledge(msgId);
        // The same slot as for applications read and groups added. A client's handler there gets
        // three kinds of push and has only the text to tell them apart.
        EngineCallbackTable::instance().friendApplyReaded.fire(text.c_str());
    });
}

// ---------------------------------------------------------------------------------------------
// Black list

void ProtocolManager::onMessageAddUserToBlackList(const std::string &text, const Json::Value &json)
{
    postTask([text, json] {
        BIMLOG_DEBUG("ProtocolManager::onMessageAddUserToBlackList, data %s", describeJson(json).c_str());
        const std::string msgId = json["msgId"].asString();
        const Json::Value &users = json["userList"];
        const std::int64_t blackTime = json["blackTime"].asInt64();
        std::list<BlackListEntry> entries;
        // One push has one time for all its users: with "userList" ["a", "b"] and "blackTime" 500
        // the entries are {a, 500} and {b, 500}. An empty list still goes to the store and is
        // acknowledged.
        for (const Json::Value &user : users)
            entries.push_back({user.asString(), blackTime});
        if (!BlacklistDao().saveBlacklistList(entries))
            BIMLOG_ERROR("ProtocolManager::onMessageAddUserToBlackList data base error!");
        acknowledge(msgId);
        EngineCallbackTable::instance().addUserToBlackList.fire(text.c_str());
    });
}

// Takes the listed users off the black list by their ids alone. As with adding, a store error is
// logged and the push is acknowledged and reported all the same.
void ProtocolManager::onMessageDelUserFromBlackList(const std::string &text, const Json::Value &json)
{
    postTask([text, json] {
        const std::string msgId = json["msgId"].asString();
        const std::list<std::string> ids = textsOf(json["userList"]);
        static_cast<void>(json["blackTime"].asInt64()); // not used; read like the others
        if (!BlacklistDao().deleteBlackList(ids))
            BIMLOG_ERROR("ProtocolManager::onMessageDelUserFromBlackList data base error!");
        acknowledge(msgId);
        EngineCallbackTable::instance().delUserFromBlackList.fire(text.c_str());
    });
}

} // namespace IM
} // namespace Brevanto
