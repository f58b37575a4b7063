#include "loopbackworld.h"

#include "loginroadscript.h"
#include "pipelineanswers.h"
#include "pushbodies.h"

#include <json/reader.h>

#include <algorithm>
#include <chrono>
#include <ctime>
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

WebAnswer page(const Json::Value &entries, std::int64_t maxSequence, bool completed)
{
    WebAnswer answer = lastEmptyPage();
    answer.data["dataList"] = entries;
    answer.data["maxSequence"] = Json::Int64(maxSequence);
    answer.data["maxSyncId"] = Json::Int64(maxSequence);
    answer.data["isCompleted"] = completed;
    return answer;
}

Json::Value profileOf(const WorldUser &user)
{
    Json::Value profile(Json::objectValue);
    profile["userId"] = user.userId;
    profile["userName"] = user.userName;
    profile["userPhoto"] = "";
    profile["userType"] = user.userType;
    profile["userSex"] = "1";
    profile["selfSignature"] = "";
    profile["location"] = "";
    return profile;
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
        {"30001", "回环技术群", me, {me, "20011", "20012", "20040", "20041"}},
        {"30002", "周末羽毛球", "20014", {"20014", me, "20015", "20016"}},
    };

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

WorldSkill::WorldSkill(LoopbackWorld world, const LoginSkill &login)
    : m_world(std::move(world))
    , m_account(login.account())
    , m_accountProfile(login.profile())
{}

WorldSkill::~WorldSkill()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void WorldSkill::apply(WebApiPeer &web, PipelinePeer &pipeline, ObjectStoragePeer &storage, const std::string &bucket)
{
    m_pipeline = &pipeline;
    m_storage = &storage;
    m_bucket = bucket;
    const LoopbackWorld &world = m_world;
    const std::string me = m_account.userId;

    Json::Value friends(Json::arrayValue);
    for (const WorldUser &user : world.friends) {
        Json::Value entry(Json::objectValue);
        entry["userId"] = user.userId;
        entry["friendType"] = 1;
        entry["remark"] = user.remark;
        entry["userProfile"] = profileOf(user);
        friends.append(entry);
    }
    web.setAnswer("/v3/friendship/syncFriendList", page(friends, 1, true));

    Json::Value black(Json::arrayValue);
    Json::Value blackEntry(Json::objectValue);
    blackEntry["userId"] = world.blacklisted.userId;
    blackEntry["blackType"] = 1;
    blackEntry["remark"] = "";
    blackEntry["userProfile"] = profileOf(world.blacklisted);
    black.append(blackEntry);
    web.setAnswer("/v3/friendship/syncBlackList", page(black, 1, true));

    Json::Value applications(Json::arrayValue);
    Json::Value application(Json::objectValue);
    application["fromId"] = world.applicant.userId;
    application["fromUserName"] = world.applicant.userName;
    application["fromUserPhoto"] = "";
    application["applyToRemark"] = "你好，我是钱多多，想加你为好友";
    application["applyTime"] = Json::Int64(nowMs() - 3600 * 1000);
    application["approvStatus"] = 0;
    applications.append(application);
    web.setAnswer("/v3/friendship/syncFriendApplyList", page(applications, 1, true));

    Json::Value groups(Json::arrayValue);
    for (const WorldGroup &group : world.groups) {
        Json::Value entry(Json::objectValue);
        entry["groupId"] = group.groupId;
        entry["groupName"] = group.groupName;
        entry["ownerId"] = group.ownerId;
        entry["groupType"] = 2;
        entry["groupPhoto"] = "";
        entry["introduction"] = "";
        entry["memberNum"] = int(group.memberIds.size());
        entry["maxMemberNum"] = 500;
        entry["groupMemberRole"] = group.ownerId == me ? 3 : 1;
        entry["createTime"] = Json::Int64(world.firstMessageTime);
        entry["applyJoinOption"] = 1;
        entry["delFlag"] = 0;
        entry["groupMemberDelFlag"] = false;
        groups.append(entry);
    }
    web.setAnswer("/v3/group/syncJoinedGroupList", page(groups, 1, true));

    web.setResponder("/v3/group/syncGroupMemberList", [world](const HttpRequestRecord &request) {
        const std::string groupId = textOf(jsonObjectOf(request.body), "groupId");
        Json::Value members(Json::arrayValue);
        for (const WorldGroup &group : world.groups) {
            if (group.groupId != groupId)
                continue;
            std::int64_t joined = world.firstMessageTime;
            for (const std::string &memberId : group.memberIds) {
                Json::Value member(Json::objectValue);
                member["groupMemberId"] = memberId;
                member["groupMemberRole"] = memberId == group.ownerId ? 3 : 1;
                member["groupMemberName"] = "";
                member["joinTime"] = Json::Int64(joined += 1000);
                member["delFlag"] = 0;
                members.append(member);
            }
        }
        return page(members, 1, true);
    });

    // Every user's profile by id; a request without ids asks for the account's own.
    std::vector<WorldUser> people = world.friends;
    people.push_back(world.applicant);
    people.push_back(world.blacklisted);
    people.insert(people.end(), world.strangers.begin(), world.strangers.end());
    people.push_back(world.robot);
    const Json::Value accountProfile = m_accountProfile;
    web.setResponder("/v3/account/getUserStandardInfo", [people, accountProfile, me](const HttpRequestRecord &request) {
        const Json::Value ids = jsonObjectOf(request.body)["userIdList"];
        Json::Value data(Json::arrayValue);
        if (!ids.isArray() || ids.empty())
            data.append(accountProfile);
        for (const Json::Value &id : ids) {
            if (!id.isString())
                continue;
            if (id.asString() == me) {
                data.append(accountProfile);
                continue;
            }
            for (const WorldUser &user : people) {
                if (user.userId == id.asString())
                    data.append(profileOf(user));
            }
        }
        return WebAnswer::envelope(0, "", data);
    });

    web.setResponder("/v3/msgService/syncConversationList", [world, me](const HttpRequestRecord &request) {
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
        return page(entries, 1, true);
    });

    Json::Value settings(Json::arrayValue);
    for (std::size_t c = 0; c < world.conversations.size(); ++c) {
        const WorldConversation &conversation = world.conversations[c];
        Json::Value entry(Json::objectValue);
        entry["conversationId"] = conversationIdOf(conversation, me);
        entry["toId"] = conversation.toId;
        entry["itemType"] = conversation.itemType;
        entry["conversationDelFlag"] = false;
        entry["doNotDisturb"] = conversation.muted;
        entry["conversationTop"] = Json::Int64(conversation.pinned ? messageTime(world, c, 0) : 0);
        entry["readedMsgSequence"] = Json::Int64(conversation.messages.size() - std::size_t(conversation.unread));
        settings.append(entry);
    }
    web.setAnswer("/v3/msgService/syncConversationSetList", page(settings, 1, true));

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
        return page(entries, last, completed);
    };
    web.setResponder("/v3/msgService/syncMsgList", [historyPage](const HttpRequestRecord &request) {
        const Json::Value body = jsonObjectOf(request.body);
        const std::int64_t limit = numberOf(body, "maxLimit");
        return historyPage(0, textOf(body, "toId"), numberOf(body, "lastSequence"), limit > 0 ? limit : 50);
    });
    web.setResponder("/v3/msgService/syncGroupMsgList", [historyPage](const HttpRequestRecord &request) {
        const Json::Value body = jsonObjectOf(request.body);
        const std::int64_t limit = numberOf(body, "maxLimit");
        return historyPage(1, textOf(body, "groupId"), numberOf(body, "lastMsgSyncId"), limit > 0 ? limit : 50);
    });
    web.setAnswer("/v3/msgService/syncMsgListCompletedReport", WebAnswer::envelope());
    web.setAnswer("/v3/msgService/syncGroupMsgListCompletedReport", WebAnswer::envelope());

    for (const WorldObject &object : world.objects)
        storage.putObject(bucket, object.key, object.data, object.contentType);

    // Sent messages are acknowledged at once; those to the answering friend get a reply a second later.
    pipeline.onFrame(1103, [this](const PipelineFrame &frame) {
        const Json::Value message = jsonObjectOf(frame.body);
        const std::string from = textOf(message, "fromId");
        const std::string to = textOf(message, "toId");
        std::int64_t sequence = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            sequence = ++m_nextSequence;
        }
        if (to == m_world.answeringFriendId)
            replyTo(message);
        return std::vector<std::string>{
            pipelineMessageAck(1046, textOf(message, "msgId"), "0_" + from + "_" + to, sequence)};
    });
    pipeline.onFrame(1104, [this](const PipelineFrame &frame) {
        const Json::Value message = jsonObjectOf(frame.body);
        std::int64_t sequence = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            sequence = ++m_nextSequence;
        }
        return std::vector<std::string>{
            pipelineMessageAck(1047, textOf(message, "msgId"),
                               "1_" + textOf(message, "fromId") + "_" + textOf(message, "groupId"), sequence)};
    });
    m_thread = std::thread([this] { run(); });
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
            return queueReply(picture ? "收到你的图片，" + std::to_string(picture->size()) + " 字节"
                                      : "收到你的图片，但没能取到它");
        }
    }
    if (!text.empty())
        queueReply("你说：「" + text + "」");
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
        m_replies.push_back({std::chrono::steady_clock::now() + std::chrono::seconds(1), newMessagePush(reply)});
    }
    m_wake.notify_all();
}

void WorldSkill::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        if (m_replies.empty()) {
            m_wake.wait(lock);
            continue;
        }
        const auto due = m_replies.front().due;
        if (std::chrono::steady_clock::now() < due) {
            m_wake.wait_until(lock, due);
            continue;
        }
        const std::string body = m_replies.front().body;
        m_replies.pop_front();
        lock.unlock();
        m_pipeline->sendFrame(1103, body);
        lock.lock();
    }
}

std::unique_ptr<WorldSkill> serveLoopbackWorld(const LoginSkill &login, WebApiPeer &web, PipelinePeer &pipeline,
                                               ObjectStoragePeer &storage, const std::string &bucket)
{
    scriptLoginRoad(web, "127.0.0.1", pipeline.port());
    login.apply(web, "127.0.0.1", pipeline.port());
    answerLogins(pipeline, 0);
    answerHeartbeats(pipeline, systemServerClock());
    auto world = std::make_unique<WorldSkill>(loopbackWorld(login.account()), login);
    world->apply(web, pipeline, storage, bucket);
    return world;
}

} // namespace tivora::peers
