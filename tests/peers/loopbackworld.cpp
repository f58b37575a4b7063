#include "loopbackworld.h"

#include "drawnpictures.h"
#include "fansforwardanswers.h"
#include "loginroadscript.h"
#include "pipelineanswers.h"
#include "pushbodies.h"

#include <json/reader.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>

namespace tivora::peers {

namespace {

// A 96 x 64 picture of blue and yellow squares.
const char kPicture[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x60\x00\x00\x00\x40\x08\x02\x00\x00"
    "\x00\x6a\x56\xe5\x59\x00\x00\x00\x84\x49\x44\x41\x54\x78\xda\xed\xda\xb1\x09\x00\x30\x08\x04\x40\x17\x0b\x64\xb2"
    "\xcc\x98\x8d\xcc\x0c\x96\x9a\x83\xaf\x1f\xbc\xf2\x31\xf2\xee\x52\xd6\xc9\x52\xba\xf7\x07\x20\x40\x80\x00\x01\x02"
    "\x04\x08\x10\x20\x40\x80\x00\x01\x02\x04\x08\xd0\x30\xa0\xdf\x0e\xae\xf6\x03\x02\x04\x08\x10\x20\x40\x80\x00\x01"
    "\x02\x04\x08\x10\x20\x40\x80\x00\x4d\x03\x32\x98\x59\x14\x01\x01\x02\x04\x08\x10\x20\x40\x80\x00\x01\x02\x04\x08"
    "\x10\x20\x40\xfe\x83\x0c\x66\x16\x45\x40\x80\x00\x01\x02\x04\x08\x10\x20\x40\x80\x00\x01\x02\x04\x08\xd0\x58\xa0"
    "\x07\xce\xd3\x6e\xa4\x21\x99\x71\xf7\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";

std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t numberOf(const Json::Value &object, const char *key)
{
    const Json::Value &value = object[key];
    return value.isIntegral() ? value.asInt64() : 0;
}

// A user's profile; the photo is the address of its object (photoBase: the bucket's address and a slash).
Json::Value profileOf(const WorldUser &user, const std::string &photoBase)
{
    Json::Value profile(Json::objectValue);
    profile["userId"] = user.userId;
    profile["userName"] = user.userName;
    profile["userPhoto"] = photoBase + userPhotoKey(user.userId);
    profile["userType"] = user.userType;
    profile["userSex"] = "1";
    profile["selfSignature"] = "";
    profile["location"] = "";
    return profile;
}

// A world user's mobile number: 138 000 followed by the user's id.
std::string mobileOf(const WorldUser &user)
{
    return "138000" + user.userId;
}

std::string conversationIdOf(const WorldConversation &conversation, const std::string &accountId)
{
    return std::to_string(conversation.itemType) + "_" + accountId + "_" + conversation.toId;
}

std::string messageIdOf(const WorldConversation &conversation, std::size_t index)
{
    return "world-" + conversation.toId + "-" + std::to_string(index + 1);
}

// The message as the server stores it; its sequence is its place in the conversation, from 1.
Json::Value storedMessage(const WorldConversation &conversation, std::size_t index, std::int64_t time,
                          const std::string &accountId)
{
    const WorldMessage &message = conversation.messages[index];
    Json::Value body(Json::objectValue);
    body["msgId"] = messageIdOf(conversation, index);
    body["fromId"] = message.fromId;
    body[conversation.itemType == 1 ? "groupId" : "toId"] =
        conversation.itemType == 1 ? conversation.toId : (message.fromId == accountId ? conversation.toId : accountId);
    body["msgTime"] = Json::Int64(time);
    body["msgRandom"] = Json::Int64(10000 + static_cast<int>(index));
    body["msgSequence"] = Json::Int64(index + 1);
    body["delFlag"] = 0;
    body["badgeMode"] = false;
    if (message.mentionsAccount)
        body["atMemberList"].append(accountId);
    Json::Value element(Json::objectValue);
    element["msgType"] = message.msgType;
    if (message.msgContent.isNull())
        element["msgContent"]["text"] = message.text;
    else
        element["msgContent"] = message.msgContent;
    body["msgBody"].append(element);
    return body;
}

// Each conversation's messages are a minute apart; the newest conversations end nearest to now.
std::int64_t messageTime(const LoopbackWorld &world, std::size_t conversation, std::size_t index)
{
    const std::int64_t minute = 60 * 1000;
    const std::int64_t end = world.firstMessageTime + std::int64_t(6 * 3600 * 1000) * std::int64_t(conversation + 1);
    const std::int64_t count = std::int64_t(world.conversations[conversation].messages.size());
    return end - (count - std::int64_t(index)) * minute;
}

WorldConversation chat(int itemType, const std::string &toId, const std::vector<std::string> &speakers,
                       const std::vector<std::string> &lines, int count)
{
    WorldConversation conversation;
    conversation.itemType = itemType;
    conversation.toId = toId;
    for (int i = 0; i < count; ++i) {
        WorldMessage message;
        message.fromId = speakers[std::size_t(i) % speakers.size()];
        message.text = lines[std::size_t(i) % lines.size()] + "（" + std::to_string(i + 1) + "）";
        conversation.messages.push_back(message);
    }
    return conversation;
}

} // namespace

LoopbackWorld loopbackWorld(const LoopbackAccount &account)
{
    const std::string me = account.userId;
    LoopbackWorld world;
    // Names whose pinyin order differs from their code point order; "白雪" has a remark.
    world.friends = {
        {"20010", "回声", ""}, {"20011", "张伟", ""}, {"20012", "阿强", ""}, {"20013", "白雪", "老同学"},
        {"20014", "陈晨", ""}, {"20015", "李娜", ""}, {"20016", "王芳", ""}, {"20017", "赵敏", ""},
        {"20018", "周杰", ""}, {"20019", "刘洋", ""},
    };
    world.answeringFriendId = "20010";
    world.applicant = {"20030", "钱多多", ""};
    world.blacklisted = {"20031", "马六", ""};
    world.strangers = {{"20040", "高远", ""}, {"20041", "林夕", ""}};
    world.robot = {"20050", "小助手", "", 3};
    world.groups = {
        {"30001", "回环技术群", me, {me, "20011", "20012", "20040", "20041"}, groupPhotoKey("30001"), {}, {}},
        {"30002", "周末羽毛球", "20014", {"20014", me, "20015", "20016"}, groupPhotoKey("30002"), {}, {}},
    };
    // The account's group has a notice.
    world.groups[0].notification = "本周发布安排：周五晚上八点发布新版本，请大家周四前完成测试。";

    const std::vector<std::string> smallTalk = {
        "早上好", "今天的会议改到下午三点", "收到，谢谢", "周末有空一起吃饭吗？", "好的，没问题", "我看一下再回复你"};
    // The oldest conversation, the robot's: the client learns from its partner's profile that it is a robot.
    world.conversations.push_back(chat(0, "20050", {"20050", me}, {"你好，我是小助手，有问题随时问我", "谢谢"}, 6));
    world.conversations.push_back(chat(0, "20010", {"20010", me}, {"你好，我是回声，发什么我都会回你", "试试看"}, 30));
    WorldConversation zhang = chat(0, "20011", {"20011", me}, smallTalk, 24);
    zhang.unread = 3;
    for (std::size_t i = zhang.messages.size() - 3; i < zhang.messages.size(); ++i)
        zhang.messages[i].fromId = "20011";
    world.conversations.push_back(zhang);
    WorldConversation li = chat(0, "20015", {me, "20015"}, smallTalk, 12);
    li.pinned = true;
    world.conversations.push_back(li);

    WorldConversation wang = chat(0, "20016", {"20016", me}, smallTalk, 10);
    WorldMessage picture;
    picture.fromId = "20016";
    picture.msgType = 4;
    picture.msgContent["fileName"] = "squares.png";
    for (int type = 1; type <= 3; ++type) {
        Json::Value form(Json::objectValue);
        form["type"] = type;
        form["url"] = "Chat/world/squares.png";
        form["width"] = 96;
        form["height"] = 64;
        form["size"] = Json::Int64(sizeof kPicture - 1);
        picture.msgContent["imageArray"].append(form);
    }
    wang.messages.push_back(picture);
    WorldMessage file;
    file.fromId = "20016";
    file.msgType = 7;
    file.msgContent["fileName"] = "会议纪要.txt";
    file.msgContent["url"] = "Chat/world/minutes.txt";
    file.msgContent["fileSize"] = 46;
    wang.messages.push_back(file);
    world.conversations.push_back(wang);

    WorldConversation tech = chat(1, "30001", {"20011", "20012", me, "20040"},
                                  {"新版本今晚发布", "测试都过了吗？", "过了，日志也看过", "我来写发布说明"}, 20);
    tech.unread = 2;
    tech.messages[tech.messages.size() - 2].fromId = "20040";
    tech.messages.back().fromId = "20041";
    tech.messages.back().text = "@" + account.userName + " 请确认一下发布时间";
    tech.messages.back().mentionsAccount = true;
    world.conversations.push_back(tech);
    WorldConversation badminton =
        chat(1, "30002", {"20014", "20015", me}, {"周六上午九点，老地方", "我带球拍", "我晚到半小时"}, 15);
    badminton.muted = true;
    world.conversations.push_back(badminton);

    world.objects = {
        {"Chat/world/squares.png", std::string(kPicture, sizeof kPicture - 1), "image/png"},
        {"Chat/world/minutes.txt", "会议纪要：周五发布，周一复盘。\n", "text/plain"},
        // The account's own photo, which its profile names.
        {account.userPhoto, std::string(kPicture, sizeof kPicture - 1), "image/png"},
    };
    world.firstMessageTime = nowMs() - std::int64_t(3) * 24 * 3600 * 1000;
    return world;
}

LoopbackWorld withTextInNames(LoopbackWorld world, const std::string &text)
{
    auto mark = [&text](WorldUser &user) {
        user.userName += text;
        if (!user.remark.empty())
            user.remark += text;
    };
    for (WorldUser &user : world.friends)
        mark(user);
    for (WorldUser &user : world.strangers)
        mark(user);
    mark(world.applicant);
    mark(world.blacklisted);
    mark(world.robot);
    for (WorldGroup &group : world.groups)
        group.groupName += text;
    return world;
}

LoopbackWorld withSeededFriends(LoopbackWorld world, int count)
{
    world.friends.reserve(world.friends.size() + static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        world.friends.push_back({std::to_string(100000 + i), "好友" + std::to_string(i + 1), ""});
    return world;
}

std::string userPhotoKey(const std::string &userId)
{
    return "head/" + userId + ".png";
}

std::string groupPhotoKey(const std::string &groupId)
{
    return "group/" + groupId + ".png";
}

// What the run changed, shared by the peers' answers (each on its peer's thread) under one lock.
struct WorldState
{
    std::mutex mutex;
    std::string photoBase;          // the address of the bucket the photos lie in, and a slash
    std::vector<WorldUser> friends; // the account's friends, in the world's order
    int applicationStatus = 0;      // of the applicant's application: 0 open, 2 accepted, 3 refused, 4 deleted
    bool applicationRead = false;   // the account has seen its applications
    std::vector<WorldGroup> groups;
    int createdGroups = 0;
    int pushes = 0;                                         // the pushes the world made of its own
    std::map<std::string, std::int64_t> reportedGroupPages; // group id -> last sync id reported
    std::map<std::string, std::int64_t> readMarks;          // conversation id -> sequence read
    // Each user's remarks for groups: user id -> group id -> remark.
    std::map<std::string, std::map<std::string, std::string>> groupRemarks;
    // The skill that pushes to the pipeline while it lives; answers given after it went push nothing.
    WorldSkill *skill = nullptr;
    // The account's conversation settings changed in the run: conversation id -> "doNotDisturb",
    // "conversationTop" or "conversationDelFlag" -> value.
    std::map<std::string, std::map<std::string, Json::Value>> conversationSettings;
    // The sequence of the settings list, as the sync check gives it: 1 for the seeded settings, moved on by each
    // change (a setting, a read mark); each conversation's settings carry the sequence of their last change, and a
    // login is served the ones changed after the sequence it asks from.
    std::int64_t settingsSequence = 1;
    std::map<std::string, std::int64_t> settingsChanged; // conversation id -> sequence of its last change
    // Conversations the run began (a group made in it, a first message to someone): listed at each login beside the
    // seeded ones, as a server lists every conversation it knows.
    struct RunConversation
    {
        int itemType = 0;
        std::string toId;
        std::string lastMsgId;
        std::int64_t lastMsgTime = 0;
    };
    std::map<std::string, RunConversation> runConversations;

    // A change of the conversation's settings: it is served again from the next sequence on. Under the lock.
    void settingsChangedFor(const std::string &conversationId) { settingsChanged[conversationId] = ++settingsSequence; }
    // Each user's stickers: the entries the sticker list serves, "delFlag" 1 once deleted, each with the sequence
    // of its last change.
    std::map<std::string, std::vector<std::pair<std::int64_t, Json::Value>>> stickers;
    std::int64_t stickerSequence = 0;
    std::int64_t lastStickerId = 0;
    std::map<std::string, std::int64_t> reportedSinglePages; // partner id -> last sequence reported
    std::vector<WorldUser> blacklist;                        // the account's black list, in the order put there
    Json::Value accountProfile;                              // the account's profile with its custom items
    // Friend groups: id -> name and the friends in it.
    struct FriendGroup
    {
        std::string name;
        std::vector<std::string> friendIds;
    };
    std::map<std::string, FriendGroup> friendGroups;
    int createdFriendGroups = 0;
    // Applications to join a group that needs an administrator's approval: group id -> applicant ids.
    std::map<std::string, std::vector<std::string>> joinApplications;
    // Paths a test made the world refuse: path -> code and error.
    std::map<std::string, std::pair<int, std::string>> refusals;

    const WorldUser *friendOf(const std::string &userId) const
    {
        for (const WorldUser &user : friends)
            if (user.userId == userId)
                return &user;
        return nullptr;
    }
    WorldGroup *groupOf(const std::string &groupId)
    {
        for (WorldGroup &group : groups)
            if (group.groupId == groupId)
                return &group;
        return nullptr;
    }
};

namespace {

// The user a request comes from (the engine names it in every URL); a request without one is the account's.
std::string requesterOf(const HttpRequestRecord &request, const std::string &accountId)
{
    const std::string identifier = request.param("identifier");
    return identifier.empty() ? accountId : identifier;
}

// A conversation of the account the run began, or moved on, by a message or a group made: listed from now on.
// Nothing for a seeded one (the world lists those itself) or for another user's.
void noteRunConversation(WorldState &state, const LoopbackWorld &world, const std::string &accountId,
                         const std::string &fromId, int itemType, const std::string &toId, const std::string &msgId,
                         std::int64_t time)
{
    if (fromId != accountId || toId.empty())
        return;
    for (const WorldConversation &conversation : world.conversations)
        if (conversation.itemType == itemType && conversation.toId == toId)
            return;
    const std::string conversationId = std::to_string(itemType) + "_" + accountId + "_" + toId;
    std::lock_guard<std::mutex> lock(state.mutex);
    WorldState::RunConversation &conversation = state.runConversations[conversationId];
    conversation.itemType = itemType;
    conversation.toId = toId;
    if (!msgId.empty())
        conversation.lastMsgId = msgId;
    conversation.lastMsgTime = std::max(conversation.lastMsgTime, time);
}

// Every user of the world but the account.
std::vector<WorldUser> peopleOf(const LoopbackWorld &world)
{
    std::vector<WorldUser> people = world.friends;
    people.push_back(world.applicant);
    people.push_back(world.blacklisted);
    people.insert(people.end(), world.strangers.begin(), world.strangers.end());
    people.push_back(world.robot);
    return people;
}

// The places of the users in the list by their ids (a world may have tens of thousands).
std::vector<std::string> idsOf(const std::vector<WorldUser> &users)
{
    std::vector<std::string> ids;
    ids.reserve(users.size());
    for (const WorldUser &user : users)
        ids.push_back(user.userId);
    return ids;
}

std::multimap<std::string, std::size_t> usersById(const std::vector<WorldUser> &users)
{
    std::multimap<std::string, std::size_t> byId;
    for (std::size_t i = 0; i < users.size(); ++i)
        byId.emplace(users[i].userId, i);
    return byId;
}

// The code of a result item for a user who is no friend of the requester.
constexpr int kNotAFriend = 30001;

// The answer to a request that names users in "toIds": one "resultItems" entry per id, as itemOf makes it.
WebAnswer resultItemsFor(const HttpRequestRecord &request,
                         const std::function<Json::Value(const std::string &)> &itemOf)
{
    const Json::Value body = jsonObjectOf(request.body);
    Json::Value items(Json::arrayValue);
    for (const Json::Value &id : body["toIds"])
        items.append(itemOf(id.isString() ? id.asString() : std::string()));
    Json::Value data(Json::objectValue);
    data["resultItems"] = items;
    return WebAnswer::envelope(0, "", data);
}

Json::Value friendEntryOf(const WorldUser &user, const std::string &photoBase)
{
    Json::Value entry(Json::objectValue);
    entry["userId"] = user.userId;
    entry["friendType"] = 1;
    entry["remark"] = user.remark;
    entry["userProfile"] = profileOf(user, photoBase);
    return entry;
}

bool isMember(const WorldGroup &group, const std::string &userId)
{
    return std::find(group.memberIds.begin(), group.memberIds.end(), userId) != group.memberIds.end();
}

// 3 the owner, 2 an administrator, 1 a member, 0 no member.
int roleIn(const WorldGroup &group, const std::string &userId)
{
    if (!isMember(group, userId))
        return 0;
    if (group.ownerId == userId)
        return 3;
    return std::find(group.adminIds.begin(), group.adminIds.end(), userId) != group.adminIds.end() ? 2 : 1;
}

// A group as the group answers give it, with the requester's role in it.
Json::Value groupObjectOf(const WorldGroup &group, const std::string &requester, std::int64_t createTime)
{
    Json::Value entry(Json::objectValue);
    entry["groupId"] = group.groupId;
    entry["groupName"] = group.groupName;
    entry["ownerId"] = group.ownerId;
    entry["groupType"] = 2;
    entry["groupPhoto"] = group.groupPhoto;
    entry["introduction"] = "";
    entry["notification"] = group.notification;
    entry["memberNum"] = int(group.memberIds.size());
    entry["maxMemberNum"] = 500;
    entry["groupMemberRole"] = roleIn(group, requester);
    entry["createTime"] = Json::Int64(createTime);
    entry["applyJoinOption"] = group.applyJoinOption;
    entry["delFlag"] = group.dismissed ? 1 : 0;
    entry["groupMemberDelFlag"] = !isMember(group, requester);
    return entry;
}

Json::Value membersOf(const WorldGroup &group, std::int64_t firstJoined)
{
    Json::Value members(Json::arrayValue);
    std::int64_t joined = firstJoined;
    for (const std::string &memberId : group.memberIds) {
        Json::Value member(Json::objectValue);
        member["groupMemberId"] = memberId;
        member["groupMemberRole"] = roleIn(group, memberId);
        const auto name = group.memberNames.find(memberId);
        member["groupMemberName"] = name == group.memberNames.end() ? std::string() : name->second;
        member["joinTime"] = Json::Int64(joined += 1000);
        member["delFlag"] = 0;
        members.append(member);
    }
    return members;
}

} // namespace

WorldSkill::WorldSkill(LoopbackWorld world, const LoginSkill &login)
    : m_world(std::move(world))
    , m_state(std::make_shared<WorldState>())
    , m_account(login.account())
    , m_accountProfile(login.profile())
{
    m_state->friends = m_world.friends;
    m_state->groups = m_world.groups;
    m_state->blacklist = {m_world.blacklisted};
    m_state->accountProfile = m_accountProfile;
}

WorldSkill::~WorldSkill()
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->skill = nullptr;
    }
}

void WorldSkill::apply(WebApiPeer &web, PipelinePeer &pipeline, ObjectStoragePeer &storage, const std::string &bucket)
{
    web.refuseUnknownPaths();
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->skill = this;
    }
    m_web = &web;
    m_storage = &storage;
    m_bucket = bucket;
    {
        // The answers name the photos by their address, as a deployment's servers do.
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->photoBase = storage.baseUrl() + "/" + bucket + "/";
        for (WorldGroup &group : m_state->groups)
            group.groupPhoto = m_state->photoBase + group.groupPhoto;
    }
    // No newer version of the client (a deployment's version list; a test offering one scripts its own).
    web.setAnswer("/v3/version/GetPcVersion", WebAnswer::raw(200, "[]"));
    // Feedback (from the settings window and from the settings page) is taken; an empty one is refused.
    for (const auto &feedback : {std::make_pair("/v3/user/insertUserFeedback", "feedbackContent"),
                                 std::make_pair("/v3/v1.2/Public/AddFeedBack", "content")}) {
        const std::string key = feedback.second;
        web.setResponder(feedback.first, [key](const HttpRequestRecord &request) {
            if (textOf(jsonObjectOf(request.body), key.c_str()).empty())
                return WebAnswer::envelope(1, key + " is required", Json::Value(Json::objectValue));
            return WebAnswer::envelope();
        });
    }
    // Nobody follows the account or is followed by it, and the world keeps no merged forwards.
    web.setAnswer(kFansAttentionListPath, fansAttentionAnswer({}));
    web.setAnswer(kTransmitMsgPath, transmitAnswer(Json::Value(Json::arrayValue)));
    web.setAnswer(kTransmitGroupMsgPath, transmitAnswer(Json::Value(Json::arrayValue)));
    applyFriends(web);
    applyGroups(web, storage, bucket);
    applyMembership(web);
    applyHistory(web, pipeline);
    applyStickers(web);
    applyPhotos(storage, bucket);
    applyInvitations(web);
    applyAccountSettings(web);
    applyFriendRequests(web);
    applyFriendGroups(web);
    applyGroupJoining(web);
    m_replies.setPipeline(&pipeline);
    // A reply the client did not take (it was away, or could not store it) comes again at its next login.
    m_replies.redeliverUnacknowledged(pipeline);
}

void WorldSkill::refuse(const std::string &path, int code, const std::string &error)
{
    const std::shared_ptr<WorldState> state = m_state;
    bool wrapped = false;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        wrapped = state->refusals.count(path) > 0;
        state->refusals[path] = {code, error};
    }
    if (wrapped || !m_web)
        return;
    // The path's own answer stays behind the switch: allow() brings it back.
    const WebApiPeer::Responder served = m_web->responder(path);
    m_web->setResponder(path, [state, path, served](const HttpRequestRecord &request) {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            const auto refusal = state->refusals.find(path);
            if (refusal != state->refusals.end() && refusal->second.first != 0)
                return WebAnswer::envelope(refusal->second.first, refusal->second.second,
                                           Json::Value(Json::objectValue));
        }
        return served ? served(request) : WebAnswer::errorPage(404);
    });
}

void WorldSkill::allow(const std::string &path)
{
    // The wrapper stays and passes every request on.
    std::lock_guard<std::mutex> lock(m_state->mutex);
    const auto refusal = m_state->refusals.find(path);
    if (refusal != m_state->refusals.end())
        refusal->second = {0, std::string()};
}

std::vector<std::string> WorldSkill::blacklistIds() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return idsOf(m_state->blacklist);
}

std::vector<std::string> WorldSkill::friendIds() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return idsOf(m_state->friends);
}

std::string WorldSkill::customItem(const std::string &key) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    for (const Json::Value &item : m_state->accountProfile["customItem"])
        if (textOf(item, "key") == key)
            return textOf(item, "value");
    return std::string();
}

// Friends, the black list, the friend application and every user's profile; an accepted application makes the
// applicant a friend, a deletion takes the friend away.
void WorldSkill::applyFriends(WebApiPeer &web)
{
    const LoopbackWorld &world = m_world;
    const std::string me = m_account.userId;
    const std::shared_ptr<WorldState> state = m_state;

    web.setResponder("/v3/friendship/syncFriendList", [state, me](const HttpRequestRecord &request) {
        if (requesterOf(request, me) != me)
            return lastEmptyPage();
        // A list longer than a page comes in pages, as a server sends it: each page's sequence is the position of
        // the friend after it.
        constexpr std::size_t kFriendPage = 1000;
        Json::Value friends(Json::arrayValue);
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->friends.size() <= kFriendPage) {
            for (const WorldUser &user : state->friends)
                friends.append(friendEntryOf(user, state->photoBase));
            return syncPage(friends, 1, true);
        }
        const auto asked = numberOf(jsonObjectOf(request.body), "lastSequence");
        const std::size_t first =
            std::min(state->friends.size(), static_cast<std::size_t>(std::max<std::int64_t>(asked, 0)));
        const std::size_t end = std::min(state->friends.size(), first + kFriendPage);
        for (std::size_t i = first; i < end; ++i)
            friends.append(friendEntryOf(state->friends[i], state->photoBase));
        return syncPage(friends, static_cast<std::int64_t>(end), end == state->friends.size());
    });

    web.setResponder("/v3/friendship/syncBlackList", [state, me](const HttpRequestRecord &request) {
        if (requesterOf(request, me) != me)
            return lastEmptyPage();
        Json::Value black(Json::arrayValue);
        std::lock_guard<std::mutex> lock(state->mutex);
        for (const WorldUser &user : state->blacklist) {
            Json::Value entry(Json::objectValue);
            entry["userId"] = user.userId;
            entry["blackType"] = 1;
            entry["remark"] = user.remark;
            entry["userProfile"] = profileOf(user, state->photoBase);
            black.append(entry);
        }
        return syncPage(black, 1, true);
    });

    const WorldUser applicant = world.applicant;
    const std::int64_t applied = nowMs() - 3600 * 1000;
    web.setResponder("/v3/friendship/syncFriendApplyList",
                     [state, me, applicant, applied](const HttpRequestRecord &request) {
                         Json::Value applications(Json::arrayValue);
                         std::lock_guard<std::mutex> lock(state->mutex);
                         if (requesterOf(request, me) == me && state->applicationStatus != 4) {
                             Json::Value application(Json::objectValue);
                             application["fromId"] = applicant.userId;
                             application["fromUserName"] = applicant.userName;
                             application["fromUserPhoto"] = state->photoBase + userPhotoKey(applicant.userId);
                             application["applyToRemark"] = "你好，我是钱多多，想加你为好友";
                             application["applyTime"] = Json::Int64(applied);
                             application["approvStatus"] = state->applicationStatus;
                             application["unreadStatus"] = state->applicationRead ? 1 : 0;
                             applications.append(application);
                         }
                         return syncPage(applications, 1, true);
                     });

    // The applicant's answer: 2 accepts (the applicant becomes a friend), 3 refuses, 4 deletes the application.
    web.setResponder("/v3/friendship/approvFriendApply", [state, me, applicant](const HttpRequestRecord &request) {
        const Json::Value body = jsonObjectOf(request.body);
        if (requesterOf(request, me) != me || textOf(body, "friendId") != applicant.userId)
            return WebAnswer::envelope(30001, "没有这条好友申请", Json::Value(Json::objectValue));
        const int status = static_cast<int>(numberOf(body, "approvStatus"));
        std::lock_guard<std::mutex> lock(state->mutex);
        state->applicationStatus = status;
        if (status == 2 && !state->friendOf(applicant.userId))
            state->friends.push_back(applicant);
        return WebAnswer::envelope();
    });

    // The account's applications are marked seen.
    web.setResponder("/v3/friendship/setFriendApplyReaded", [state, me](const HttpRequestRecord &request) {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (requesterOf(request, me) == me)
            state->applicationRead = true;
        return WebAnswer::envelope();
    });

    // The friends among the ids asked, each with its profile; an id that is no friend gets a code of its own.
    web.setResponder("/v3/friendship/getFriendList", [state, me](const HttpRequestRecord &request) {
        const bool own = requesterOf(request, me) == me;
        std::lock_guard<std::mutex> lock(state->mutex);
        return resultItemsFor(request, [&](const std::string &userId) {
            Json::Value item(Json::objectValue);
            item["toId"] = userId;
            const WorldUser *user = own ? state->friendOf(userId) : nullptr;
            if (!user) {
                item["code"] = kNotAFriend;
                return item;
            }
            Json::Value info(Json::objectValue);
            info["userId"] = user->userId;
            info["remark"] = user->remark;
            info["addSource"] = "";
            info["joinFriendTime"] = Json::Int64(nowMs() / 1000);
            info["customItem"] = Json::Value(Json::arrayValue);
            info["groups"] = Json::Value(Json::arrayValue);
            info["userProfile"] = profileOf(*user, state->photoBase);
            item["code"] = 0;
            item["friendInfo"] = info;
            item["userProfile"] = info["userProfile"];
            return item;
        });
    });

    // Each id asked is deleted if it is a friend ("code" 0) or answered with a code of its own.
    web.setResponder("/v3/friendship/deleteFriend", [state, me](const HttpRequestRecord &request) {
        const bool own = requesterOf(request, me) == me;
        std::lock_guard<std::mutex> lock(state->mutex);
        return resultItemsFor(request, [&](const std::string &userId) {
            Json::Value item(Json::objectValue);
            item["toId"] = userId;
            const auto found = std::find_if(state->friends.begin(), state->friends.end(),
                                            [&](const WorldUser &user) { return user.userId == userId; });
            const bool deleted = own && found != state->friends.end();
            item["code"] = deleted ? 0 : kNotAFriend;
            if (deleted)
                state->friends.erase(found);
            return item;
        });
    });

    // The account's remarks for its friends; a friend's profile the account cannot change.
    web.setResponder("/v3/friendship/updateFriend", [state, me](const HttpRequestRecord &request) {
        const Json::Value body = jsonObjectOf(request.body);
        std::lock_guard<std::mutex> lock(state->mutex);
        if (requesterOf(request, me) != me)
            return WebAnswer::envelope(kNotAFriend, "not a friend", Json::Value(Json::objectValue));
        for (const Json::Value &entry : body["data"]) {
            auto found = std::find_if(state->friends.begin(), state->friends.end(),
                                      [&](const WorldUser &user) { return user.userId == textOf(entry, "toId"); });
            if (found == state->friends.end())
                return WebAnswer::envelope(kNotAFriend, "not a friend", Json::Value(Json::objectValue));
            for (const Json::Value &item : entry["standardItem"])
                if (textOf(item, "key") == "remark")
                    found->remark = textOf(item, "value");
        }
        return WebAnswer::envelope();
    });

    // The robots, one by id or all of them in one page; the world has one.
    const WorldUser robot = world.robot;
    web.setResponder("/v3/account/getUserInfoList", [robot, state](const HttpRequestRecord &request) {
        const Json::Value body = jsonObjectOf(request.body);
        const std::string asked = textOf(body, "userId");
        Json::Value robots(Json::arrayValue);
        if (asked.empty() || asked == robot.userId) {
            Json::Value user = profileOf(robot, state->photoBase);
            user["birthday"] = "";
            user["createTime"] = Json::Int64(nowMs() / 1000);
            user["userState"] = 0;
            user["forbiddenFlag"] = 0;
            user["disableFlag"] = 0;
            robots.append(user);
        }
        Json::Value data(Json::objectValue);
        data["dataList"] = robots;
        data["maxSequence"] = 1;
        data["completed"] = true;
        return WebAnswer::envelope(0, "", data);
    });

    const std::vector<WorldUser> people = peopleOf(world);
    const std::string photoBase = m_state->photoBase;
    // The account's profile as the run left it.
    const auto accountProfile = [state] {
        std::lock_guard<std::mutex> lock(state->mutex);
        return state->accountProfile;
    };
    // Every user's profile with its custom items by id (the account's carry its mobile, number and settings).
    web.setResponder("/v3/account/getUserInfo", [people, accountProfile, me, photoBase,
                                                 byId = usersById(people)](const HttpRequestRecord &request) {
        Json::Value data(Json::arrayValue);
        // The body outlives the loop over its ids.
        const Json::Value body = jsonObjectOf(request.body);
        for (const Json::Value &id : body["userIds"]) {
            if (id.isString() && id.asString() == me)
                data.append(accountProfile());
            const auto [first, last] = byId.equal_range(id.isString() ? id.asString() : std::string());
            for (auto found = first; found != last; ++found) {
                const WorldUser &user = people[found->second];
                Json::Value profile = profileOf(user, photoBase);
                Json::Value mobile(Json::objectValue);
                mobile["key"] = "custom_field_mobile";
                mobile["value"] = mobileOf(user);
                profile["customItem"].append(mobile);
                data.append(profile);
            }
        }
        return WebAnswer::envelope(0, "", data);
    });

    // A user by mobile number: the account's own, or a world user's (138 000 and the user's id); else none.
    const std::string accountMobile = m_account.mobile;
    web.setResponder("/v3/user/userByMobile", [people, accountMobile, me](const HttpRequestRecord &request) {
        const std::string mobile = textOf(jsonObjectOf(request.body), "mobile");
        if (!mobile.empty() && mobile == accountMobile)
            return WebAnswer::envelope(0, "", Json::Value(me));
        for (const WorldUser &user : people)
            if (mobile == mobileOf(user))
                return WebAnswer::envelope(0, "", Json::Value(user.userId));
        return WebAnswer::envelope(1, "用户不存在", Json::Value(Json::objectValue));
    });

    // Every user's profile by id; a request without ids asks for the account's own.
    web.setResponder("/v3/account/getUserStandardInfo",
                     [people, accountProfile, me, photoBase](const HttpRequestRecord &request) {
                         const Json::Value ids = jsonObjectOf(request.body)["userIdList"];
                         Json::Value data(Json::arrayValue);
                         if (!ids.isArray() || ids.empty())
                             data.append(accountProfile());
                         for (const Json::Value &id : ids) {
                             if (!id.isString())
                                 continue;
                             if (id.asString() == me) {
                                 data.append(accountProfile());
                                 continue;
                             }
                             for (const WorldUser &user : people) {
                                 if (user.userId == id.asString())
                                     data.append(profileOf(user, photoBase));
                             }
                         }
                         return WebAnswer::envelope(0, "", data);
                     });
}

// The groups a requester is a member of, their members, groups asked by id, and new groups, each with an id of its
// own and a drawn photo unless the creator gave one.
void WorldSkill::applyGroups(WebApiPeer &web, ObjectStoragePeer &storage, const std::string &bucket)
{
    const std::string me = m_account.userId;
    const std::shared_ptr<WorldState> state = m_state;
    const std::int64_t created = m_world.firstMessageTime;

    web.setResponder("/v3/group/syncJoinedGroupList", [state, me, created](const HttpRequestRecord &request) {
        const std::string requester = requesterOf(request, me);
        Json::Value groups(Json::arrayValue);
        std::lock_guard<std::mutex> lock(state->mutex);
        for (const WorldGroup &group : state->groups) {
            if (std::find(group.memberIds.begin(), group.memberIds.end(), requester) != group.memberIds.end())
                groups.append(groupObjectOf(group, requester, created));
        }
        return syncPage(groups, 1, true);
    });

    web.setResponder("/v3/group/syncGroupMemberList", [state, created](const HttpRequestRecord &request) {
        std::lock_guard<std::mutex> lock(state->mutex);
        const WorldGroup *group = state->groupOf(textOf(jsonObjectOf(request.body), "groupId"));
        return syncPage(group ? membersOf(*group, created) : Json::Value(Json::arrayValue), 1, true);
    });

    web.setResponder("/v3/group/getGroup", [state, me, created](const HttpRequestRecord &request) {
        const std::string requester = requesterOf(request, me);
        Json::Value groups(Json::arrayValue);
        std::lock_guard<std::mutex> lock(state->mutex);
        const Json::Value body = jsonObjectOf(request.body);
        for (const Json::Value &id : body["groupIdList"]) {
            const WorldGroup *group = id.isString() ? state->groupOf(id.asString()) : nullptr;
            if (!group)
                continue;
            Json::Value entry = groupObjectOf(*group, requester, created);
            entry["memberList"] = membersOf(*group, created);
            groups.append(entry);
        }
        return WebAnswer::envelope(0, "", groups);
    });

    ObjectStoragePeer *photos = &storage;
    web.setResponder(
        "/v3/group/addGroup", [state, me, photos, bucket, world = m_world](const HttpRequestRecord &request) {
            const Json::Value body = jsonObjectOf(request.body);
            WorldGroup group;
            group.groupName = textOf(body, "groupName");
            group.ownerId = textOf(body, "ownerId");
            if (group.ownerId.empty())
                group.ownerId = requesterOf(request, me);
            group.memberIds.push_back(group.ownerId);
            for (const Json::Value &member : body["groupMemberList"]) {
                const std::string memberId = textOf(member, "groupMemberId");
                if (!memberId.empty() &&
                    std::find(group.memberIds.begin(), group.memberIds.end(), memberId) == group.memberIds.end())
                    group.memberIds.push_back(memberId);
            }
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                group.groupId = std::to_string(30100 + ++state->createdGroups);
            }
            group.groupPhoto = textOf(body, "groupPhoto");
            if (group.groupPhoto.empty()) {
                photos->putObject(bucket, groupPhotoKey(group.groupId), drawnPicture(group.groupId, PictureKind::Group),
                                  "image/png");
                std::lock_guard<std::mutex> lock(state->mutex);
                group.groupPhoto = state->photoBase + groupPhotoKey(group.groupId);
            }
            Json::Value data(Json::objectValue);
            data["groupId"] = group.groupId;
            data["groupPhoto"] = group.groupPhoto;
            data["maxMemberNum"] = 500;
            data["createTime"] = Json::Int64(nowMs());
            data["failureGroupMember"] = Json::Value(Json::arrayValue);
            // The account's group has a conversation from its making on.
            if (std::find(group.memberIds.begin(), group.memberIds.end(), me) != group.memberIds.end())
                noteRunConversation(*state, world, me, me, 1, group.groupId, {}, data["createTime"].asInt64());
            std::lock_guard<std::mutex> lock(state->mutex);
            state->groups.push_back(group);
            return WebAnswer::envelope(0, "", data);
        });
}

namespace {

// The refusals of the membership answers.
constexpr int kNoSuchGroup = 50001;
constexpr int kNotAllowed = 50002;

WebAnswer refused(int code, const std::string &error)
{
    return WebAnswer::envelope(code, error, Json::Value(Json::objectValue));
}

std::vector<std::string> idsIn(const Json::Value &list, const char *key = nullptr)
{
    std::vector<std::string> ids;
    for (const Json::Value &entry : list) {
        const Json::Value &id = key ? entry[key] : entry;
        if (id.isString() && !id.asString().empty())
            ids.push_back(id.asString());
    }
    return ids;
}

void removeId(std::vector<std::string> &ids, const std::string &id)
{
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
}

} // namespace

// Changes to the groups' members and settings, each checked against the requester's role: invitations and additions
// (the invited join at once, as the world's groups need no approval), removals, leaving, handing over, dismissing,
// names, join options, nicknames and roles, and each user's remarks for groups.
void WorldSkill::applyMembership(WebApiPeer &web)
{
    const std::string me = m_account.userId;
    const std::shared_ptr<WorldState> state = m_state;
    const std::vector<WorldUser> people = peopleOf(m_world);
    const auto known = [people, me](const std::string &userId) {
        return userId == me ||
               std::any_of(people.begin(), people.end(), [&](const WorldUser &user) { return user.userId == userId; });
    };

    // Runs the change on the group the request names, under the state's lock; a group that does not exist (or
    // was dismissed) is refused.
    using Change = std::function<WebAnswer(WorldGroup &, const std::string &requester, const Json::Value &body)>;
    const auto onGroup = [state, me](const Change &change) {
        return [state, me, change](const HttpRequestRecord &request) {
            const Json::Value body = jsonObjectOf(request.body);
            std::lock_guard<std::mutex> lock(state->mutex);
            WorldGroup *group = state->groupOf(textOf(body, "groupId"));
            if (!group || group->dismissed)
                return refused(kNoSuchGroup, "no such group");
            return change(*group, requesterOf(request, me), body);
        };
    };
    // The members are told of new members (1027). Runs under the state's lock.
    const auto join = [state, known](WorldGroup &group, const std::string &requester,
                                     const std::vector<std::string> &ids) {
        if (!isMember(group, requester))
            return refused(kNotAllowed, "only a member invites");
        Json::Value added(Json::arrayValue);
        for (const std::string &id : ids) {
            if (!known(id) || isMember(group, id))
                continue;
            group.memberIds.push_back(id);
            Json::Value member(Json::objectValue);
            member["groupMemberId"] = id;
            added.append(member);
        }
        if (!added.empty() && state->skill) {
            Json::Value push(Json::objectValue);
            push["msgId"] = "world-join-" + std::to_string(++state->pushes);
            push["groupId"] = group.groupId;
            push["memberList"] = added;
            state->skill->queuePush(1027, compactJson(push));
        }
        return WebAnswer::envelope();
    };
    web.setResponder("/v3/group/inviteUserJoinGroup",
                     onGroup([join](WorldGroup &group, const std::string &requester, const Json::Value &body) {
                         return join(group, requester, idsIn(body["userList"]));
                     }));
    web.setResponder("/v3/group/addGroupMembers",
                     onGroup([join](WorldGroup &group, const std::string &requester, const Json::Value &body) {
                         return join(group, requester, idsIn(body["memberList"], "groupMemberId"));
                     }));
    // The owner removes anyone but himself, an administrator only ordinary members.
    web.setResponder("/v3/group/deleteGroupMember",
                     onGroup([](WorldGroup &group, const std::string &requester, const Json::Value &body) {
                         const int role = roleIn(group, requester);
                         const std::vector<std::string> ids = idsIn(body["groupMemberId"]);
                         for (const std::string &id : ids)
                             if (role < 2 || id == requester || roleIn(group, id) >= role)
                                 return refused(kNotAllowed, "not allowed to remove " + id);
                         for (const std::string &id : ids) {
                             removeId(group.memberIds, id);
                             removeId(group.adminIds, id);
                             group.memberNames.erase(id);
                         }
                         return WebAnswer::envelope();
                     }));
    // The owner hands the group over before leaving it.
    web.setResponder("/v3/group/quitGroup",
                     onGroup([](WorldGroup &group, const std::string &requester, const Json::Value &) {
                         if (!isMember(group, requester) || group.ownerId == requester)
                             return refused(kNotAllowed, "the owner hands the group over first");
                         removeId(group.memberIds, requester);
                         removeId(group.adminIds, requester);
                         group.memberNames.erase(requester);
                         return WebAnswer::envelope();
                     }));
    web.setResponder("/v3/group/changeGroupOwner",
                     onGroup([](WorldGroup &group, const std::string &requester, const Json::Value &body) {
                         const std::string next = textOf(body, "groupMemberId");
                         if (group.ownerId != requester || next == requester || !isMember(group, next))
                             return refused(kNotAllowed, "only the owner hands the group to a member");
                         group.ownerId = next;
                         removeId(group.adminIds, next);
                         return WebAnswer::envelope();
                     }));
    web.setResponder("/v3/group/destroyGroup",
                     onGroup([](WorldGroup &group, const std::string &requester, const Json::Value &) {
                         if (group.ownerId != requester)
                             return refused(kNotAllowed, "only the owner dismisses the group");
                         group.dismissed = true;
                         group.memberIds.clear();
                         group.adminIds.clear();
                         return WebAnswer::envelope();
                     }));
    // The name by an administrator or the owner; the join option likewise.
    web.setResponder("/v3/group/updateGroup",
                     onGroup([](WorldGroup &group, const std::string &requester, const Json::Value &body) {
                         if (roleIn(group, requester) < 2)
                             return refused(kNotAllowed, "only an administrator changes the group");
                         if (body["groupName"].isString())
                             group.groupName = body["groupName"].asString();
                         if (body["applyJoinOption"].isIntegral())
                             group.applyJoinOption = body["applyJoinOption"].asInt();
                         return WebAnswer::envelope();
                     }));
    // A member's own nickname; a role only by the owner. The members are told of the change (1028).
    web.setResponder("/v3/group/updateGroupMember",
                     onGroup([state](WorldGroup &group, const std::string &requester, const Json::Value &body) {
                         const std::string member = textOf(body, "groupMemberId");
                         if (!isMember(group, member))
                             return refused(kNotAllowed, "no such member");
                         Json::Value changed(Json::arrayValue);
                         const auto tell = [&changed](const char *key, const std::string &value) {
                             Json::Value item(Json::objectValue);
                             item["key"] = key;
                             item["value"] = value;
                             changed.append(item);
                         };
                         if (body["groupMemberName"].isString()) {
                             if (member != requester)
                                 return refused(kNotAllowed, "a member names only himself");
                             group.memberNames[member] = body["groupMemberName"].asString();
                             tell("groupMemberName", group.memberNames[member]);
                         }
                         if (body["groupMemberRole"].isIntegral()) {
                             const int role = body["groupMemberRole"].asInt();
                             if (group.ownerId != requester || member == requester || (role != 1 && role != 2))
                                 return refused(kNotAllowed, "only the owner sets administrators");
                             removeId(group.adminIds, member);
                             if (role == 2)
                                 group.adminIds.push_back(member);
                             tell("groupMemberRole", std::to_string(role));
                         }
                         if (!changed.empty() && state->skill) {
                             Json::Value push(Json::objectValue);
                             push["msgId"] = "world-member-" + std::to_string(++state->pushes);
                             push["groupId"] = group.groupId;
                             push["groupMemberId"] = member;
                             push["standardItem"] = changed;
                             state->skill->queuePush(1028, compactJson(push));
                         }
                         return WebAnswer::envelope();
                     }));
    web.setResponder("/v3/group/alterGroupRemark",
                     onGroup([state](WorldGroup &group, const std::string &requester, const Json::Value &body) {
                         state->groupRemarks[requester][group.groupId] = textOf(body, "groupRemark");
                         return WebAnswer::envelope();
                     }));
    // Every remark of the requester in one page.
    web.setResponder("/v3/group/syncGroupRemark", [state, me](const HttpRequestRecord &request) {
        Json::Value remarks(Json::arrayValue);
        std::lock_guard<std::mutex> lock(state->mutex);
        for (const auto &remark : state->groupRemarks[requesterOf(request, me)]) {
            Json::Value entry(Json::objectValue);
            entry["groupId"] = remark.first;
            entry["remark"] = remark.second;
            remarks.append(entry);
        }
        return syncPage(remarks, std::int64_t(remarks.size()), true);
    });
}

// Each user's stickers: added (a second sticker of the same original picture is refused with 27003), deleted,
// reordered and listed from a sequence on, as the sticker server keeps them.
void WorldSkill::applyStickers(WebApiPeer &web)
{
    const std::string me = m_account.userId;
    const std::shared_ptr<WorldState> state = m_state;

    web.setResponder("/v3/emojis/addAccountEmojis", [state, me](const HttpRequestRecord &request) {
        const Json::Value asked = jsonObjectOf(request.body);
        const std::string original = asked["emojisOriginalImageMd5"].asString();
        if (original.empty() || asked["emojisOriginalImageUrl"].asString().empty())
            return WebAnswer::envelope(1, "emojisOriginalImageMd5 and emojisOriginalImageUrl are required");
        std::lock_guard<std::mutex> lock(state->mutex);
        auto &own = state->stickers[requesterOf(request, me)];
        for (const auto &sticker : own)
            if (sticker.second["delFlag"].asInt() == 0 && sticker.second["emojisOriginalImageMd5"] == original)
                return WebAnswer::envelope(27003, "emojis already added");
        Json::Value entry(Json::objectValue);
        for (const char *key : {"emojisName", "emojisThumbnailImageMd5", "emojisThumbnailImageUrl",
                                "emojisOriginalImageMd5", "emojisOriginalImageUrl"})
            entry[key] = asked[key].asString();
        entry["emojisWidth"] = Json::Int64(numberOf(asked, "emojisWidth"));
        entry["emojisHeight"] = Json::Int64(numberOf(asked, "emojisHeight"));
        entry["emojisType"] = 3;
        entry["accountEmojisId"] = Json::Int64(++state->lastStickerId);
        entry["emojisSort"] = Json::Int64(nowMs());
        entry["delFlag"] = 0;
        own.emplace_back(++state->stickerSequence, entry);
        Json::Value data(Json::objectValue);
        data["accountEmojisId"] = entry["accountEmojisId"];
        data["emojisSort"] = entry["emojisSort"];
        return WebAnswer::envelope(0, "", data);
    });

    // A change to the stickers of the given original pictures: marked deleted, or given a new order value.
    auto change = [state, me](const HttpRequestRecord &request, const Json::Value &originals, const char *key,
                              const Json::Value &value) {
        std::lock_guard<std::mutex> lock(state->mutex);
        for (auto &sticker : state->stickers[requesterOf(request, me)])
            for (const Json::Value &original : originals)
                if (sticker.second["delFlag"].asInt() == 0 &&
                    sticker.second["emojisOriginalImageMd5"] == original.asString()) {
                    sticker.second[key] = value;
                    sticker.first = ++state->stickerSequence;
                }
    };
    web.setResponder("/v3/emojis/delAccountEmojis", [change](const HttpRequestRecord &request) {
        change(request, jsonObjectOf(request.body)["emojisOriginalImageMd5"], "delFlag", 1);
        return WebAnswer::envelope();
    });
    web.setResponder("/v3/emojis/updAccountEmojis", [change](const HttpRequestRecord &request) {
        const Json::Value asked = jsonObjectOf(request.body);
        for (const Json::Value &item : asked["list"]) {
            Json::Value originals(Json::arrayValue);
            originals.append(item["emojisOriginalImageMd5"]);
            change(request, originals, "emojisSort", Json::Int64(numberOf(item, "emojisSort")));
        }
        return WebAnswer::envelope();
    });

    web.setResponder("/v3/emojis/syncEmojisList", [state, me](const HttpRequestRecord &request) {
        const Json::Value asked = jsonObjectOf(request.body);
        const std::int64_t after = numberOf(asked, "lastSequence");
        const std::int64_t limit = numberOf(asked, "maxLimit") > 0 ? numberOf(asked, "maxLimit") : 50;
        std::lock_guard<std::mutex> lock(state->mutex);
        std::vector<std::pair<std::int64_t, Json::Value>> newer;
        for (const auto &sticker : state->stickers[requesterOf(request, me)])
            if (sticker.first > after)
                newer.push_back(sticker);
        std::sort(newer.begin(), newer.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        Json::Value entries(Json::arrayValue);
        std::int64_t last = after;
        for (std::size_t i = 0; i < newer.size() && static_cast<std::int64_t>(i) < limit; ++i) {
            entries.append(newer[i].second);
            last = newer[i].first;
        }
        return syncPage(entries, last, static_cast<std::int64_t>(newer.size()) <= limit);
    });
}

// The conversations with their settings and read marks, the history as offline pages (a group page reported as
// synchronised is not served again), sent messages acknowledged and the answering friend's replies.
void WorldSkill::applyHistory(WebApiPeer &web, PipelinePeer &pipeline)
{
    const LoopbackWorld &world = m_world;
    const std::string me = m_account.userId;
    const std::shared_ptr<WorldState> state = m_state;

    web.setResponder("/v3/msgService/syncConversationList", [world, me, state](const HttpRequestRecord &request) {
        if (requesterOf(request, me) != me)
            return lastEmptyPage();
        const std::int64_t itemType = numberOf(jsonObjectOf(request.body), "itemType");
        Json::Value entries(Json::arrayValue);
        for (std::size_t c = 0; c < world.conversations.size(); ++c) {
            const WorldConversation &conversation = world.conversations[c];
            if (conversation.itemType != itemType)
                continue;
            const std::size_t last = conversation.messages.size() - 1;
            Json::Value entry(Json::objectValue);
            entry["conversationId"] = conversationIdOf(conversation, me);
            entry["toId"] = conversation.toId;
            entry["itemType"] = conversation.itemType;
            entry["lastMsgId"] = messageIdOf(conversation, last);
            entry["lastMsgTime"] = Json::Int64(messageTime(world, c, last));
            // The unread messages come with the offline pages, which count them (after "readedMsgSequence").
            entry["unreadCount"] = 0;
            entry["lastMsgSequence"] = Json::Int64(last + 1);
            entries.append(entry);
        }
        std::lock_guard<std::mutex> lock(state->mutex);
        for (const auto &[conversationId, conversation] : state->runConversations) {
            if (conversation.itemType != itemType)
                continue;
            Json::Value entry(Json::objectValue);
            entry["conversationId"] = conversationId;
            entry["toId"] = conversation.toId;
            entry["itemType"] = conversation.itemType;
            entry["lastMsgId"] = conversation.lastMsgId;
            entry["lastMsgTime"] = Json::Int64(conversation.lastMsgTime);
            entry["unreadCount"] = 0;
            entry["lastMsgSequence"] = 0;
            entries.append(entry);
        }
        return syncPage(entries, 1, true);
    });

    // The sync check names the settings list's sequence, so that a login asks only for the settings changed since
    // the one before (without it the engine drops its own and loads them all).
    const WebApiPeer::Responder checkOthers = web.responder("/v3/common/syncCheck");
    web.setResponder("/v3/common/syncCheck", [state, me, checkOthers](const HttpRequestRecord &request) {
        if (requesterOf(request, me) != me)
            return checkOthers ? checkOthers(request) : WebAnswer::envelope();
        Json::Value data(Json::objectValue);
        std::lock_guard<std::mutex> lock(state->mutex);
        data["syncConversationSetSequence"] = Json::Int64(state->settingsSequence);
        return WebAnswer::envelope(0, "", data);
    });

    web.setResponder("/v3/msgService/syncConversationSetList", [world, me, state](const HttpRequestRecord &request) {
        if (requesterOf(request, me) != me)
            return lastEmptyPage();
        const std::int64_t after = numberOf(jsonObjectOf(request.body), "lastSequence");
        Json::Value settings(Json::arrayValue);
        std::lock_guard<std::mutex> lock(state->mutex);
        // The sequence of a conversation's last change: 1 for a seeded one the run left alone.
        const auto changedAt = [&](const std::string &conversationId) -> std::int64_t {
            const auto changed = state->settingsChanged.find(conversationId);
            return changed == state->settingsChanged.end() ? 1 : changed->second;
        };
        for (std::size_t c = 0; c < world.conversations.size(); ++c) {
            const WorldConversation &conversation = world.conversations[c];
            const std::string conversationId = conversationIdOf(conversation, me);
            if (changedAt(conversationId) <= after)
                continue;
            Json::Value entry(Json::objectValue);
            entry["conversationId"] = conversationId;
            entry["toId"] = conversation.toId;
            entry["itemType"] = conversation.itemType;
            entry["conversationDelFlag"] = false;
            entry["doNotDisturb"] = conversation.muted;
            entry["conversationTop"] = Json::Int64(conversation.pinned ? messageTime(world, c, 0) : 0);
            const auto changed = state->conversationSettings.find(conversationId);
            if (changed != state->conversationSettings.end())
                for (const auto &setting : changed->second)
                    entry[setting.first] = setting.second;
            std::int64_t read = std::int64_t(conversation.messages.size() - std::size_t(conversation.unread));
            const auto marked = state->readMarks.find(conversationId);
            if (marked != state->readMarks.end())
                read = std::max(read, marked->second);
            entry["readedMsgSequence"] = Json::Int64(read);
            settings.append(entry);
        }
        // The settings of conversations the run began (a group made in it).
        for (const auto &[conversationId, sequence] : state->settingsChanged) {
            const bool seeded = std::any_of(world.conversations.begin(), world.conversations.end(),
                                            [&](const WorldConversation &conversation) {
                                                return conversationIdOf(conversation, me) == conversationId;
                                            });
            const std::string prefix = "_" + me + "_";
            const std::size_t at = conversationId.find(prefix);
            if (seeded || at != 1 || sequence <= after)
                continue;
            Json::Value entry(Json::objectValue);
            entry["conversationId"] = conversationId;
            entry["toId"] = conversationId.substr(at + prefix.size());
            entry["itemType"] = conversationId[0] - '0';
            entry["conversationDelFlag"] = false;
            entry["doNotDisturb"] = false;
            entry["conversationTop"] = 0;
            const auto changed = state->conversationSettings.find(conversationId);
            if (changed != state->conversationSettings.end())
                for (const auto &setting : changed->second)
                    entry[setting.first] = setting.second;
            const auto marked = state->readMarks.find(conversationId);
            entry["readedMsgSequence"] = Json::Int64(marked == state->readMarks.end() ? 0 : marked->second);
            settings.append(entry);
        }
        return syncPage(settings, state->settingsSequence, true);
    });

    // Pinning and muting: the account's settings of its own conversations are remembered.
    web.setResponder("/v3/msgService/setConversationList", [state, me](const HttpRequestRecord &request) {
        const Json::Value body = jsonObjectOf(request.body);
        const std::string conversationId = textOf(body, "conversationId");
        if (requesterOf(request, me) != me || conversationId.find("_" + me + "_") == std::string::npos)
            return WebAnswer::envelope(1, "no such conversation", Json::Value(Json::objectValue));
        std::lock_guard<std::mutex> lock(state->mutex);
        for (const Json::Value &item : body["standardItem"]) {
            const std::string key = textOf(item, "key");
            if (key == "doNotDisturb" || key == "conversationTop")
                state->conversationSettings[conversationId][key] = item["value"];
        }
        state->settingsChangedFor(conversationId);
        return WebAnswer::envelope();
    });

    // A conversation the account deleted is served as deleted.
    web.setResponder("/v3/msgService/deleteConversation", [state, me](const HttpRequestRecord &request) {
        const std::string conversationId = textOf(jsonObjectOf(request.body), "conversationId");
        if (requesterOf(request, me) != me || conversationId.find("_" + me + "_") == std::string::npos)
            return WebAnswer::envelope(1, "no such conversation", Json::Value(Json::objectValue));
        std::lock_guard<std::mutex> lock(state->mutex);
        state->conversationSettings[conversationId]["conversationDelFlag"] = true;
        state->settingsChangedFor(conversationId);
        return WebAnswer::envelope();
    });

    // The history as offline pages: messages after the asked position, at most the asked number.
    const auto historyPage = [world, me](int itemType, const std::string &toId, std::int64_t after,
                                         std::int64_t limit) {
        Json::Value entries(Json::arrayValue);
        std::int64_t last = after;
        bool completed = true;
        for (std::size_t c = 0; c < world.conversations.size(); ++c) {
            const WorldConversation &conversation = world.conversations[c];
            if (conversation.itemType != itemType || conversation.toId != toId)
                continue;
            for (std::size_t i = std::size_t(std::max<std::int64_t>(after, 0)); i < conversation.messages.size(); ++i) {
                if (std::int64_t(entries.size()) >= std::max<std::int64_t>(limit, 1)) {
                    completed = false;
                    break;
                }
                entries.append(storedMessage(conversation, i, messageTime(world, c, i), me));
                last = std::int64_t(i + 1);
            }
        }
        return syncPage(entries, last, completed);
    };
    // One-to-one and group history: the pages asked after the last position, those reported as synchronised
    // never served again (every login asks a group's pages from sync id 0).
    struct HistoryRoad
    {
        const char *path;
        const char *reportPath;
        const char *keyField;
        const char *afterField;
        int chatType;
        std::map<std::string, std::int64_t> WorldState::*reported;
    };
    for (const HistoryRoad road :
         {HistoryRoad{"/v3/msgService/syncMsgList", "/v3/msgService/syncMsgListCompletedReport", "toId", "lastSequence",
                      0, &WorldState::reportedSinglePages},
          HistoryRoad{"/v3/msgService/syncGroupMsgList", "/v3/msgService/syncGroupMsgListCompletedReport", "groupId",
                      "lastMsgSyncId", 1, &WorldState::reportedGroupPages}}) {
        web.setResponder(road.path, [historyPage, me, state, road](const HttpRequestRecord &request) {
            if (requesterOf(request, me) != me)
                return lastEmptyPage();
            const Json::Value body = jsonObjectOf(request.body);
            const std::string key = textOf(body, road.keyField);
            const std::int64_t limit = numberOf(body, "maxLimit");
            std::int64_t after = numberOf(body, road.afterField);
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                const auto &reportedPages = (*state).*road.reported;
                const auto reported = reportedPages.find(key);
                if (reported != reportedPages.end())
                    after = std::max(after, reported->second);
            }
            return historyPage(road.chatType, key, after, limit > 0 ? limit : 50);
        });
        web.setResponder(road.reportPath, [state, me, road](const HttpRequestRecord &request) {
            const Json::Value body = jsonObjectOf(request.body);
            if (requesterOf(request, me) == me) {
                std::lock_guard<std::mutex> lock(state->mutex);
                std::int64_t &reported = ((*state).*road.reported)[textOf(body, road.keyField)];
                reported = std::max(reported, numberOf(body, "msgSyncIdEnd"));
            }
            return WebAnswer::envelope();
        });
    }

    // The account's read receipts mark its conversations read up to their sequence.
    pipeline.onFrame(1106, [state, me](const PipelineFrame &frame) {
        const Json::Value receipt = jsonObjectOf(frame.body);
        if (textOf(receipt, "fromId") == me) {
            const std::string conversationId =
                std::to_string(numberOf(receipt, "itemType")) + "_" + me + "_" + textOf(receipt, "toId");
            std::lock_guard<std::mutex> lock(state->mutex);
            std::int64_t &read = state->readMarks[conversationId];
            if (numberOf(receipt, "msgSequence") > read) {
                read = numberOf(receipt, "msgSequence");
                state->settingsChangedFor(conversationId);
            }
        }
        return std::vector<std::string>{};
    });

    // Sent messages are acknowledged at once; those to the answering friend get a reply a second later. A message
    // the client writes again (its acknowledgement was lost with a connection) is known by its id: it gets its first
    // acknowledgement again, and no second reply.
    pipeline.onFrame(1103, [this](const PipelineFrame &frame) {
        const Json::Value message = jsonObjectOf(frame.body);
        const std::string msgId = textOf(message, "msgId");
        const std::string from = textOf(message, "fromId");
        const std::string to = textOf(message, "toId");
        std::string ack;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto known = m_sentAcks.find(msgId);
            if (known != m_sentAcks.end())
                return std::vector<std::string>{known->second};
            ack = pipelineMessageAck(1046, msgId, "0_" + from + "_" + to, ++m_nextSequence);
            m_sentAcks.emplace(msgId, ack);
        }
        noteRunConversation(*m_state, m_world, m_account.userId, from, 0, to, msgId, numberOf(message, "msgTime"));
        if (to == m_world.answeringFriendId)
            replyTo(message);
        return std::vector<std::string>{ack};
    });
    // Forwards and recalls of the account's own messages are acknowledged as a server does.
    acknowledgeTransfers(pipeline);
    acknowledgeRecalls(pipeline);
    pipeline.onFrame(1104, [this](const PipelineFrame &frame) {
        const Json::Value message = jsonObjectOf(frame.body);
        const std::string msgId = textOf(message, "msgId");
        noteRunConversation(*m_state, m_world, m_account.userId, textOf(message, "fromId"), 1,
                            textOf(message, "groupId"), msgId, numberOf(message, "msgTime"));
        std::lock_guard<std::mutex> lock(m_mutex);
        auto known = m_sentAcks.find(msgId);
        if (known == m_sentAcks.end())
            known = m_sentAcks
                        .emplace(msgId,
                                 pipelineMessageAck(1047, msgId,
                                                    "1_" + textOf(message, "fromId") + "_" + textOf(message, "groupId"),
                                                    ++m_nextSequence))
                        .first;
        return std::vector<std::string>{known->second};
    });
}

namespace {

// An invitation waiting for the approval of the group's owner or an administrator.
struct HeldInvitation
{
    std::string groupId;
    std::string inviterId;
    std::vector<std::string> userIds;
    bool approved = false;
};

// The world's invitations by batch; guarded by the world state's lock.
struct InvitationBook
{
    std::map<std::string, HeldInvitation> batches;
    int lastBatch = 0;
};

// A command notice of the group's chat: "fromId" did it to the "userList" (names as the world gives them), with
// the server's own text of it: the doer's name, the verb, the names, the ending.
Json::Value commandNotice(const std::string &command, const std::string &fromId,
                          const std::vector<std::string> &userIds,
                          const std::function<std::string(const std::string &)> &nameOf, const std::string &verb,
                          const std::string &ending)
{
    Json::Value ext(Json::objectValue);
    ext["command"] = command;
    ext["fromId"] = fromId;
    ext["fromUserName"] = nameOf(fromId);
    ext["userList"] = Json::Value(Json::arrayValue);
    std::string names;
    for (const std::string &id : userIds) {
        Json::Value user(Json::objectValue);
        user["userId"] = id;
        user["userName"] = nameOf(id);
        ext["userList"].append(user);
        names += (names.empty() ? "" : "、") + nameOf(id);
    }
    Json::Value content(Json::objectValue);
    content["ext"] = ext;
    content["text"] = nameOf(fromId) + verb + names + ending;
    return content;
}

} // namespace

// A member's invitation into a group the account owns waits for the account's approval: the world keeps it as a
// batch and tells the account with a notice in the group's chat ("receivedJoinGroupApply"). The owner or an
// administrator approves the batch; the invited then join as the member's invitation makes them join, and the chat
// is told so ("joinedGroupOne", "joinedGroupTwo" or "joinedGroupMore"). A batch approved already, or one the
// world does not hold, is refused. Every other invitation is answered as before.
void WorldSkill::applyInvitations(WebApiPeer &web)
{
    const std::string me = m_account.userId;
    const std::shared_ptr<WorldState> state = m_state;
    const auto book = std::make_shared<InvitationBook>();
    const WebApiPeer::Responder invite = web.responder("/v3/group/inviteUserJoinGroup");
    const WebApiPeer::Responder add = web.responder("/v3/group/addGroupMembers");
    std::map<std::string, std::string> names;
    for (const WorldUser &user : peopleOf(m_world))
        names[user.userId] = user.userName;
    names[me] = m_account.userName;
    const auto nameOf = [names](const std::string &userId) {
        const auto found = names.find(userId);
        return found == names.end() ? userId : found->second;
    };

    web.setResponder("/v3/group/inviteUserJoinGroup", [=](const HttpRequestRecord &request) {
        const Json::Value body = jsonObjectOf(request.body);
        const std::string requester = requesterOf(request, me);
        std::unique_lock<std::mutex> lock(state->mutex);
        WorldGroup *group = state->groupOf(textOf(body, "groupId"));
        if (!group || group->dismissed || group->ownerId != me || roleIn(*group, requester) != 1) {
            lock.unlock();
            return invite(request);
        }
        HeldInvitation held{group->groupId, requester, {}, false};
        for (const std::string &id : idsIn(body["userList"]))
            if (names.count(id) && !isMember(*group, id) &&
                std::find(held.userIds.begin(), held.userIds.end(), id) == held.userIds.end())
                held.userIds.push_back(id);
        if (held.userIds.empty())
            return WebAnswer::envelope();
        const std::string batch = std::to_string(++book->lastBatch);
        book->batches[batch] = held;
        if (state->skill) {
            Json::Value notice =
                commandNotice("receivedJoinGroupApply", requester, held.userIds, nameOf, "想邀请", "加入群聊");
            notice["ext"]["groupId"] = held.groupId;
            notice["ext"]["groupInviterBatch"] = batch;
            state->skill->pushGroupNotice(held.groupId, requester, notice);
        }
        return WebAnswer::envelope();
    });

    web.setResponder("/v3/group/approvInviteForAdmin", [=](const HttpRequestRecord &request) {
        const Json::Value body = jsonObjectOf(request.body);
        HeldInvitation approved;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            const auto found = book->batches.find(textOf(body, "groupInviterBatch"));
            if (found == book->batches.end() || found->second.groupId != textOf(body, "groupId"))
                return refused(kNotAllowed, "没有这条入群邀请");
            if (found->second.approved)
                return refused(kNotAllowed, "该邀请已处理");
            WorldGroup *group = state->groupOf(found->second.groupId);
            if (!group || group->dismissed)
                return refused(kNoSuchGroup, "no such group");
            if (roleIn(*group, requesterOf(request, me)) < 2)
                return refused(kNotAllowed, "only the owner or an administrator approves");
            approved = found->second;
            approved.userIds.clear();
            for (const std::string &id : idsIn(body["joinUserList"]))
                if (std::find(found->second.userIds.begin(), found->second.userIds.end(), id) !=
                    found->second.userIds.end())
                    approved.userIds.push_back(id);
            if (approved.userIds.empty())
                return refused(kNotAllowed, "nobody of the invitation");
            found->second.approved = true;
        }
        // The invited join as the member's own invitation makes them join (the members are told).
        HttpRequestRecord joining;
        joining.method = "POST";
        joining.path = "/v3/group/addGroupMembers";
        joining.params.emplace("identifier", approved.inviterId);
        Json::Value members(Json::objectValue);
        members["groupId"] = approved.groupId;
        for (const std::string &id : approved.userIds) {
            Json::Value member(Json::objectValue);
            member["groupMemberId"] = id;
            members["memberList"].append(member);
        }
        joining.body = compactJson(members);
        const WebAnswer joined = add(joining);
        std::lock_guard<std::mutex> lock(state->mutex);
        if (joined.code != 0) {
            book->batches[textOf(body, "groupInviterBatch")].approved = false;
            return joined;
        }
        if (state->skill) {
            const std::size_t count = approved.userIds.size();
            const char *command = count == 1 ? "joinedGroupOne" : count == 2 ? "joinedGroupTwo" : "joinedGroupMore";
            state->skill->pushGroupNotice(
                approved.groupId, approved.inviterId,
                commandNotice(command, approved.inviterId, approved.userIds, nameOf, "邀请", "加入了群聊"));
        }
        Json::Value data(Json::objectValue);
        data["groupId"] = approved.groupId;
        data["msgId"] = textOf(body, "msgId");
        return WebAnswer::envelope(0, "", data);
    });
}

// Pushes a command notice into the group's chat a moment later, with an id and a sequence of its own.
void WorldSkill::pushGroupNotice(const std::string &groupId, const std::string &fromId, const Json::Value &content)
{
    PushedMessage notice;
    notice.fromId = fromId;
    notice.toId = groupId;
    notice.group = true;
    notice.msgType = 8;
    notice.msgContent = content;
    notice.msgTime = nowMs();
    std::lock_guard<std::mutex> lock(m_mutex);
    notice.sequence = ++m_nextSequence;
    // The id carries the time: a client that keeps its store across runs of the world meets no id twice.
    notice.msgId = "world-notice-" + std::to_string(notice.msgTime) + "-" + std::to_string(notice.sequence);
    m_replies.push(std::chrono::milliseconds(100), 1104, newMessagePush(notice));
}

// The media of the conversations, and a drawn photo for every user, group and the account.
void WorldSkill::applyPhotos(ObjectStoragePeer &storage, const std::string &bucket)
{
    const LoopbackWorld &world = m_world;
    for (const WorldObject &object : world.objects)
        storage.putObject(bucket, object.key, object.data, object.contentType);
    const std::vector<WorldUser> people = peopleOf(world);
    for (const WorldUser &user : people)
        storage.putObject(bucket, userPhotoKey(user.userId), drawnPicture(user.userId, PictureKind::Person),
                          "image/png");
    for (const WorldGroup &group : world.groups)
        storage.putObject(bucket, group.groupPhoto, drawnPicture(group.groupId, PictureKind::Group), "image/png");
    if (!m_account.userPhoto.empty())
        storage.putObject(bucket, m_account.userPhoto, drawnPicture(m_account.userId, PictureKind::Person),
                          "image/png");
}

namespace {

// The refusals of the friendship answers.
constexpr int kAlreadyFriend = 30002;
constexpr int kNoSuchUser = 30003;
constexpr int kOnBlacklist = 30004;
constexpr int kNotOnBlacklist = 30005;
constexpr int kNoSuchFriendGroup = 30006;
// The refusals of joining a group.
constexpr int kAlreadyMember = 50003;
constexpr int kNoApplication = 50004;

// The value of the custom item key in the profile's "customItem" list, added when missing.
void setCustomItem(Json::Value &profile, const std::string &key, const Json::Value &value)
{
    Json::Value &items = profile["customItem"];
    if (!items.isArray())
        items = Json::Value(Json::arrayValue);
    for (Json::Value &item : items) {
        if (textOf(item, "key") == key) {
            item["value"] = value;
            return;
        }
    }
    Json::Value item(Json::objectValue);
    item["key"] = key;
    item["value"] = value;
    items.append(item);
}

// One "resultItems" entry: the id and its code, with the error of a refusal.
Json::Value resultItem(const std::string &toId, int code, const std::string &error = std::string())
{
    Json::Value item(Json::objectValue);
    item["toId"] = toId;
    item["code"] = code;
    if (code != 0)
        item["error"] = error;
    return item;
}

std::vector<WorldUser>::iterator userIn(std::vector<WorldUser> &users, const std::string &userId)
{
    return std::find_if(users.begin(), users.end(), [&](const WorldUser &user) { return user.userId == userId; });
}

} // namespace

// The account's own profile and its custom items (the settings the client keeps on the server): what it sets is
// served by every later profile answer.
void WorldSkill::applyAccountSettings(WebApiPeer &web)
{
    const std::string me = m_account.userId;
    const std::shared_ptr<WorldState> state = m_state;

    web.setResponder("/v3/account/setUserInfo", [state, me](const HttpRequestRecord &request) {
        const Json::Value body = jsonObjectOf(request.body);
        if (requesterOf(request, me) != me || textOf(body, "userId") != me)
            return WebAnswer::envelope(kNoSuchUser, "only the account's own profile is changed",
                                       Json::Value(Json::objectValue));
        std::lock_guard<std::mutex> lock(state->mutex);
        for (const Json::Value &item : body["customItem"]) {
            const std::string key = textOf(item, "key");
            if (!key.empty())
                setCustomItem(state->accountProfile, key, item["value"]);
        }
        return WebAnswer::envelope();
    });

    // The standard fields sent replace the stored ones; the custom items are kept as by setUserInfo.
    web.setResponder("/v3/account/setUserStandardInfo", [state, me](const HttpRequestRecord &request) {
        const Json::Value body = jsonObjectOf(request.body);
        if (requesterOf(request, me) != me || (!textOf(body, "userId").empty() && textOf(body, "userId") != me))
            return WebAnswer::envelope(kNoSuchUser, "only the account's own profile is changed",
                                       Json::Value(Json::objectValue));
        std::lock_guard<std::mutex> lock(state->mutex);
        for (const char *key : {"userName", "userPhoto", "userSex", "birthday", "location", "selfSignature"})
            if (body[key].isString())
                state->accountProfile[key] = body[key];
        for (const Json::Value &item : body["customItem"]) {
            const std::string key = textOf(item, "key");
            if (!key.empty())
                setCustomItem(state->accountProfile, key, item["value"]);
        }
        return WebAnswer::envelope();
    });
}

// Friend requests, which the world's users accept at once (they become friends), the account's black list (a user
// put there leaves the friends, one taken off becomes a friend again) and the check of relations.
void WorldSkill::applyFriendRequests(WebApiPeer &web)
{
    const std::string me = m_account.userId;
    const std::shared_ptr<WorldState> state = m_state;
    const std::vector<WorldUser> people = peopleOf(m_world);
    const auto personOf = [people](const std::string &userId) -> std::optional<WorldUser> {
        for (const WorldUser &user : people)
            if (user.userId == userId)
                return user;
        return std::nullopt;
    };

    web.setResponder("/v3/friendship/addFriend", [state, me, personOf](const HttpRequestRecord &request) {
        const Json::Value body = jsonObjectOf(request.body);
        if (requesterOf(request, me) != me)
            return WebAnswer::envelope(kNoSuchUser, "no such user", Json::Value(Json::objectValue));
        std::lock_guard<std::mutex> lock(state->mutex);
        Json::Value items(Json::arrayValue);
        int firstRefusal = 0;
        std::string firstError;
        for (const Json::Value &wanted : body["data"]) {
            const std::string toId = textOf(wanted, "toId");
            const std::optional<WorldUser> person = personOf(toId);
            int code = 0;
            std::string error;
            if (!person || toId == me) {
                code = kNoSuchUser;
                error = "用户不存在";
            } else if (state->friendOf(toId)) {
                code = kAlreadyFriend;
                error = "对方已是你的好友";
            } else if (userIn(state->blacklist, toId) != state->blacklist.end()) {
                code = kOnBlacklist;
                error = "对方在你的黑名单中";
            } else {
                WorldUser added = *person;
                added.remark = textOf(wanted, "remark");
                state->friends.push_back(added);
            }
            if (code != 0 && firstRefusal == 0) {
                firstRefusal = code;
                firstError = error;
            }
            items.append(resultItem(toId, code, error));
        }
        Json::Value data(Json::objectValue);
        data["resultItems"] = items;
        // A request every one of whose users was refused is refused as a whole.
        const bool allRefused = firstRefusal != 0 && std::all_of(items.begin(), items.end(), [](const Json::Value &i) {
                                    return i["code"].asInt() != 0;
                                });
        return allRefused ? WebAnswer::envelope(firstRefusal, firstError, data) : WebAnswer::envelope(0, "", data);
    });

    // The answer's "data" lists every id with its code; the engine keeps those with code 0.
    web.setResponder("/v3/friendship/addBlackList", [state, me, personOf](const HttpRequestRecord &request) {
        const Json::Value body = jsonObjectOf(request.body);
        if (requesterOf(request, me) != me)
            return WebAnswer::envelope(kNoSuchUser, "no such user", Json::Value(Json::objectValue));
        std::lock_guard<std::mutex> lock(state->mutex);
        Json::Value items(Json::arrayValue);
        for (const std::string &toId : idsIn(body["toId"])) {
            const std::optional<WorldUser> person = personOf(toId);
            if (!person || toId == me) {
                items.append(resultItem(toId, kNoSuchUser, "用户不存在"));
                continue;
            }
            if (userIn(state->blacklist, toId) == state->blacklist.end()) {
                const auto friendEntry = userIn(state->friends, toId);
                WorldUser black = friendEntry != state->friends.end() ? *friendEntry : *person;
                if (friendEntry != state->friends.end())
                    state->friends.erase(friendEntry);
                state->blacklist.push_back(black);
            }
            items.append(resultItem(toId, 0));
        }
        return WebAnswer::envelope(0, "", items);
    });

    web.setResponder("/v3/friendship/deleteBlackList", [state, me](const HttpRequestRecord &request) {
        const Json::Value body = jsonObjectOf(request.body);
        if (requesterOf(request, me) != me)
            return WebAnswer::envelope(kNoSuchUser, "no such user", Json::Value(Json::objectValue));
        std::lock_guard<std::mutex> lock(state->mutex);
        Json::Value items(Json::arrayValue);
        for (const std::string &toId : idsIn(body["toId"])) {
            const auto black = userIn(state->blacklist, toId);
            if (black == state->blacklist.end()) {
                items.append(resultItem(toId, kNotOnBlacklist, "对方不在你的黑名单中"));
                continue;
            }
            if (!state->friendOf(toId))
                state->friends.push_back(*black);
            state->blacklist.erase(black);
            items.append(resultItem(toId, 0));
        }
        return WebAnswer::envelope(0, "", items);
    });

    // Each id with its relation to the account: 1 a friend, 2 on the black list, 0 neither.
    web.setResponder("/v3/friendship/checkFriend", [state, me](const HttpRequestRecord &request) {
        const Json::Value body = jsonObjectOf(request.body);
        std::lock_guard<std::mutex> lock(state->mutex);
        const bool own = requesterOf(request, me) == me;
        Json::Value items(Json::arrayValue);
        for (const std::string &toId : idsIn(body["toId"])) {
            Json::Value item = resultItem(toId, 0);
            int relation = 0;
            if (own && state->friendOf(toId))
                relation = 1;
            else if (own && userIn(state->blacklist, toId) != state->blacklist.end())
                relation = 2;
            item["relation"] = relation;
            items.append(item);
        }
        Json::Value data(Json::objectValue);
        data["resultItems"] = items;
        return WebAnswer::envelope(0, "", data);
    });
}

// The account's friend groups: made (with the friends named), renamed, deleted, friends added and taken out, and
// listed by id.
void WorldSkill::applyFriendGroups(WebApiPeer &web)
{
    const std::string me = m_account.userId;
    const std::shared_ptr<WorldState> state = m_state;
    using Groups = std::map<std::string, WorldState::FriendGroup>;
    // The friend groups as the answers list them.
    const auto listed = [](const Groups &groups, const std::vector<std::string> &ids) {
        Json::Value list(Json::arrayValue);
        for (const auto &group : groups) {
            if (!ids.empty() && std::find(ids.begin(), ids.end(), group.first) == ids.end())
                continue;
            Json::Value entry(Json::objectValue);
            entry["friendGroupId"] = group.first;
            entry["friendGroupName"] = group.second.name;
            entry["friendIdList"] = Json::Value(Json::arrayValue);
            for (const std::string &friendId : group.second.friendIds)
                entry["friendIdList"].append(friendId);
            list.append(entry);
        }
        return list;
    };

    web.setResponder("/v3/friendship/addGroup", [state, me, listed](const HttpRequestRecord &request) {
        const Json::Value body = jsonObjectOf(request.body);
        if (requesterOf(request, me) != me)
            return WebAnswer::envelope(kNoSuchUser, "no such user", Json::Value(Json::objectValue));
        std::lock_guard<std::mutex> lock(state->mutex);
        std::vector<std::string> made;
        for (const std::string &name : idsIn(body["groupNameList"])) {
            const std::string id = "fg" + std::to_string(++state->createdFriendGroups);
            WorldState::FriendGroup group{name, {}};
            for (const std::string &friendId : idsIn(body["toIds"]))
                if (state->friendOf(friendId))
                    group.friendIds.push_back(friendId);
            state->friendGroups[id] = group;
            made.push_back(id);
        }
        if (made.empty())
            return WebAnswer::envelope(kNoSuchFriendGroup, "groupNameList is required", Json::Value(Json::objectValue));
        return WebAnswer::envelope(0, "", listed(state->friendGroups, made));
    });

    // Runs the change on the friend group the request names, under the state's lock.
    using Change = std::function<void(WorldState::FriendGroup &, const Json::Value &body)>;
    const auto onFriendGroup = [state, me](const Change &change) {
        return [state, me, change](const HttpRequestRecord &request) {
            const Json::Value body = jsonObjectOf(request.body);
            std::lock_guard<std::mutex> lock(state->mutex);
            const auto group = state->friendGroups.find(textOf(body, "groupId"));
            if (requesterOf(request, me) != me || group == state->friendGroups.end())
                return WebAnswer::envelope(kNoSuchFriendGroup, "no such friend group", Json::Value(Json::objectValue));
            change(group->second, body);
            return WebAnswer::envelope();
        };
    };
    web.setResponder("/v3/friendship/renameFriendGroup",
                     onFriendGroup([](WorldState::FriendGroup &group, const Json::Value &body) {
                         group.name = textOf(body, "groupNewName");
                     }));
    web.setResponder("/v3/friendship/addFriendsToFriendGroup",
                     onFriendGroup([state](WorldState::FriendGroup &group, const Json::Value &body) {
                         for (const std::string &friendId : idsIn(body["friendIdList"]))
                             if (state->friendOf(friendId) && std::find(group.friendIds.begin(), group.friendIds.end(),
                                                                        friendId) == group.friendIds.end())
                                 group.friendIds.push_back(friendId);
                     }));
    web.setResponder("/v3/friendship/deleteFriendsFromFriendGroup",
                     onFriendGroup([](WorldState::FriendGroup &group, const Json::Value &body) {
                         for (const std::string &friendId : idsIn(body["friendIdList"]))
                             removeId(group.friendIds, friendId);
                     }));

    web.setResponder("/v3/friendship/deleteGroup", [state, me](const HttpRequestRecord &request) {
        const Json::Value body = jsonObjectOf(request.body);
        std::lock_guard<std::mutex> lock(state->mutex);
        if (requesterOf(request, me) == me)
            for (const std::string &id : idsIn(body["groupIdList"]))
                state->friendGroups.erase(id);
        return WebAnswer::envelope();
    });

    web.setResponder("/v3/friendship/getFriendListByGroup", [state, me, listed](const HttpRequestRecord &request) {
        const Json::Value body = jsonObjectOf(request.body);
        std::lock_guard<std::mutex> lock(state->mutex);
        if (requesterOf(request, me) != me)
            return WebAnswer::envelope(0, "", Json::Value(Json::arrayValue));
        const std::vector<std::string> ids = idsIn(body["groupIdList"]);
        return WebAnswer::envelope(0, "", listed(state->friendGroups, ids));
    });

    // The world keeps no friend profiles apart from the friend list: every sync of them is complete.
    web.setResponder("/v3/friendship/syncFriendInfo", [](const HttpRequestRecord &) { return lastEmptyPage(); });
}

// Applications to join a group (a group with free joining takes the applicant at once; one approved by an
// administrator keeps the application until one answers it), and a user's role in a group.
void WorldSkill::applyGroupJoining(WebApiPeer &web)
{
    const std::string me = m_account.userId;
    const std::shared_ptr<WorldState> state = m_state;

    web.setResponder("/v3/group/addJoinGroupApply", [state, me](const HttpRequestRecord &request) {
        const Json::Value body = jsonObjectOf(request.body);
        const std::string applicant = requesterOf(request, me);
        std::lock_guard<std::mutex> lock(state->mutex);
        WorldGroup *group = state->groupOf(textOf(body, "groupId"));
        if (!group || group->dismissed)
            return refused(kNoSuchGroup, "no such group");
        if (isMember(*group, applicant))
            return refused(kAlreadyMember, "already a member");
        if (group->applyJoinOption == 1) {
            group->memberIds.push_back(applicant);
            return WebAnswer::envelope();
        }
        std::vector<std::string> &applicants = state->joinApplications[group->groupId];
        if (std::find(applicants.begin(), applicants.end(), applicant) == applicants.end())
            applicants.push_back(applicant);
        return WebAnswer::envelope();
    });

    // 1 takes the applicant in, 2 refuses; only an administrator or the owner answers.
    web.setResponder("/v3/group/approvJoinGroupApply", [state, me](const HttpRequestRecord &request) {
        const Json::Value body = jsonObjectOf(request.body);
        std::lock_guard<std::mutex> lock(state->mutex);
        WorldGroup *group = state->groupOf(textOf(body, "groupId"));
        if (!group || group->dismissed)
            return refused(kNoSuchGroup, "no such group");
        if (roleIn(*group, requesterOf(request, me)) < 2)
            return refused(kNotAllowed, "only an administrator answers applications");
        const std::string applicant = textOf(body, "groupMemberId");
        std::vector<std::string> &applicants = state->joinApplications[group->groupId];
        if (std::find(applicants.begin(), applicants.end(), applicant) == applicants.end())
            return refused(kNoApplication, "no such application");
        removeId(applicants, applicant);
        if (numberOf(body, "approvStatus") == 1 && !isMember(*group, applicant))
            group->memberIds.push_back(applicant);
        return WebAnswer::envelope();
    });

    // An invited user's own answer to an invitation by a member: 1 joins the group, anything else leaves it.
    web.setResponder("/v3/group/approvInviteForJoinUser", [state, me](const HttpRequestRecord &request) {
        const Json::Value body = jsonObjectOf(request.body);
        const std::string joining = requesterOf(request, me);
        std::lock_guard<std::mutex> lock(state->mutex);
        WorldGroup *group = state->groupOf(textOf(body, "groupId"));
        if (!group || group->dismissed)
            return refused(kNoSuchGroup, "no such group");
        if (!isMember(*group, textOf(body, "inviterId")))
            return refused(kNoApplication, "no such invitation");
        if (isMember(*group, joining))
            return refused(kAlreadyMember, "already a member");
        if (numberOf(body, "approvStatus") == 1)
            group->memberIds.push_back(joining);
        return WebAnswer::envelope();
    });

    // The role of each member asked (3 owner, 2 administrator, 1 member, 0 none); the requester's own when none is
    // named.
    web.setResponder("/v3/group/getRoleInGroup", [state, me](const HttpRequestRecord &request) {
        const Json::Value body = jsonObjectOf(request.body);
        std::lock_guard<std::mutex> lock(state->mutex);
        const WorldGroup *group = state->groupOf(textOf(body, "groupId"));
        if (!group || group->dismissed)
            return refused(kNoSuchGroup, "no such group");
        std::vector<std::string> ids = idsIn(body["groupMemberIdList"]);
        if (ids.empty())
            ids.push_back(requesterOf(request, me));
        Json::Value roles(Json::arrayValue);
        for (const std::string &id : ids) {
            Json::Value entry(Json::objectValue);
            entry["groupMemberId"] = id;
            entry["groupMemberRole"] = roleIn(*group, id);
            roles.append(entry);
        }
        return WebAnswer::envelope(0, "", roles);
    });
}

void WorldSkill::replyTo(const Json::Value &message)
{
    std::string text;
    for (const Json::Value &element : message["msgBody"]) {
        const Json::Value &content = element["msgContent"];
        const int type = element["msgType"].isIntegral() ? element["msgType"].asInt() : 0;
        if (type == 1 && content["text"].isString()) {
            text += content["text"].asString();
        } else if (type == 4) {
            std::string key;
            for (const Json::Value &form : content["imageArray"]) {
                if (form["type"].isIntegral() && form["type"].asInt() == 1 && form["url"].isString())
                    key = form["url"].asString();
            }
            const std::optional<std::string> picture = key.empty() ? std::nullopt : m_storage->object(m_bucket, key);
            // What the answering friend does is said by sizes, as the programs' logs say it: the sent words and
            // pictures are a person's, a script learns enough from the lengths.
            if (picture)
                std::fprintf(stderr, "loopback world: %s answers a picture of %zu bytes\n",
                             m_world.answeringFriendId.c_str(), picture->size());
            else
                std::fprintf(stderr, "loopback world: %s answers a picture it could not fetch\n",
                             m_world.answeringFriendId.c_str());
            return queueReply(picture ? "收到你的图片，" + std::to_string(picture->size()) + " 字节"
                                      : "收到你的图片，但没能取到它");
        }
    }
    if (!text.empty()) {
        std::fprintf(stderr, "loopback world: %s answers a text of %zu bytes\n", m_world.answeringFriendId.c_str(),
                     text.size());
        queueReply("你说：「" + text + "」");
    }
}

void WorldSkill::queueReply(const std::string &text)
{
    PushedMessage reply;
    reply.fromId = m_world.answeringFriendId;
    reply.toId = m_account.userId;
    reply.msgTime = nowMs() + 1000;
    reply.text = text;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        reply.msgId = "echo-" + std::to_string(m_nextReply++);
        reply.sequence = ++m_nextSequence;
        // Queued under the same lock as the sequence, so the replies go out in the order of their sequences.
        m_replies.push(std::chrono::seconds(1), 1103, newMessagePush(reply));
    }
}

void WorldSkill::queuePush(std::uint16_t command, const std::string &body)
{
    m_replies.push(std::chrono::milliseconds(100), command, body);
}

std::unique_ptr<WorldSkill> serveLoopbackWorld(const LoginSkill &login, WebApiPeer &web, PipelinePeer &pipeline,
                                               ObjectStoragePeer &storage, const std::string &bucket)
{
    return serveLoopbackWorld(login, web, pipeline, storage, bucket, loopbackWorld(login.account()));
}

std::unique_ptr<WorldSkill> serveLoopbackWorld(const LoginSkill &login, WebApiPeer &web, PipelinePeer &pipeline,
                                               ObjectStoragePeer &storage, const std::string &bucket,
                                               LoopbackWorld world)
{
    scriptLoginRoad(web, "127.0.0.1", pipeline.port());
    login.apply(web, "127.0.0.1", pipeline.port());
    answerLogins(pipeline, 0);
    answerHeartbeats(pipeline, systemServerClock());
    auto skill = std::make_unique<WorldSkill>(std::move(world), login);
    skill->apply(web, pipeline, storage, bucket);
    return skill;
}

} // namespace tivora::peers
