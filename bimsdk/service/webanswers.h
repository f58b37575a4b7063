#pragma once

// How the engine reads the web API's answers that its login and synchronisation store: each reader takes an
// answer's "data" (or its "dataList", or one entry of it) and gives the records the stores take. They stand apart
// from the loaders' paging and stores so that they can be checked on their own; each is defined beside the loader
// that uses it. Like every read of the server's JSON they throw Json::LogicError on a value of the wrong kind; the
// loaders catch it.

#include "bimsdk/cache/dao/facedao.h"
#include "bimsdk/cache/dao/frienddao.h"
#include "bimsdk/cache/dao/groupdao.h"
#include "bimsdk/cache/dao/messagerecord.h"
#include "bimsdk/cache/extenditemrecord.h"

#include <json/value.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Brevanto::IM::webanswers {

struct PipelineAddress
{
    std::string host;
    std::uint16_t port = 0;
};

// The pipeline addresses of the web login's "data": one object, or an array of them. An address without a host or
// with a port outside 1-65535 is left out, with an ERROR line.
std::vector<PipelineAddress> pipelineAddressesOf(const Json::Value &data);

// The sequences of the sync check's "data", by name; none when it is not an object.
std::map<std::string, std::int64_t> syncSequencesOf(const Json::Value &data);

// One friend application of the application list.
FriendApplyRecord applicationOf(const Json::Value &entry);

// One page of friends or friend profiles, sorted into what is added and what is removed.
struct FriendPage
{
    std::list<FriendRecord> added;
    std::list<FriendRecord> removed;
    std::list<ProfileRecord> users;
    std::list<ExtendItemRecord> itemsAdded;
    std::list<ExtendItemRecord> itemsRemoved;
    std::list<FriendGroupRecord> groups;
    std::list<FriendGroupRelation> relationsAdded;
    std::list<FriendGroupRelation> relationsRemoved;

    explicit FriendPage(const Json::Value &dataList);
};

// One page of the black list.
struct BlackListPage
{
    std::list<BlackListEntry> added;
    std::list<BlackListEntry> removed;
    std::list<FriendGroupRecord> groups;
    std::list<FriendGroupRelation> relationsAdded;
    std::list<FriendGroupRelation> relationsRemoved;
    std::list<ProfileRecord> users;

    explicit BlackListPage(const Json::Value &dataList);
};

// The "customItem" entries ({"key", "value"}) of an owner (and of a member of it, or none) as item rows; pushes and
// request answers carry them in the same form.
void appendCustomItems(const std::string &ownerId, const std::string &memberId, const Json::Value &customItem,
                       std::list<ExtendItemRecord> &items);

// The custom items of the users of a custom-information answer's "data".
void appendCustomItemsOf(const Json::Value &data, std::list<ExtendItemRecord> &items);

// The "remark" of each friend entry of a friend-list answer, by the entry's user id.
std::map<std::string, std::string> friendRemarksOf(const Json::Value &root);

// The group row of a group object of the web API; its own role is "groupMemberRole".
GroupRecord groupRecordOf(const Json::Value &group);

// One page of the joined groups: the groups the user is a member of, with their custom items, and the ids of those
// the user has left.
struct JoinedGroupPage
{
    std::list<GroupRecord> groups;
    std::list<ExtendItemRecord> items;
    std::list<std::string> left;

    explicit JoinedGroupPage(const Json::Value &dataList);
};

// The groups of a group-information answer's "data", with their members and custom items; the own role is taken
// from the member list when the user is on it.
struct GroupInfoPage
{
    std::list<GroupRecord> groups;
    std::list<ExtendItemRecord> groupItems;
    std::list<GroupMemberRecord> members;
    std::list<ExtendItemRecord> memberItems;
};
// Fills page as it reads: what was read before a value of the wrong kind stays.
void readGroupInfos(const Json::Value &data, const std::string &ownId, GroupInfoPage &page);

// One page of group remarks: records with only the group id and the remark.
std::list<GroupRecord> groupRemarksOf(const Json::Value &dataList);

// One conversation of the conversation list.
ConversationRecord conversationOf(const Json::Value &entry);

// One page of conversation settings as the store takes it.
struct SettingsPage
{
    std::int64_t maxSequence = 0;
    bool completed = false;
    std::vector<ConversationSetRecord> settings;
    std::vector<ExtendItemRecord> items;
    std::vector<std::string> deleted;
    // Peers of the deleted conversations: (item type, id).
    std::vector<std::pair<int, std::string>> deletedPeers;
};
SettingsPage settingsPageOf(const Json::Value &data);

// A sticker as the server lists it.
FaceRecord faceOfServerSticker(const Json::Value &sticker);

} // namespace Brevanto::IM::webanswers
