// The member list synchronisation against the loopback web API, and group packets pushed by the loopback IM
// server or served in its offline pages, through the real dispatch.
#include "group_support.h"

#include "jobDispatchService/jobdispatchservice.h"
#include "task/messagereceivedqueue.h"

#include <gtest/gtest.h>

using namespace tivora::test;
using tivora::peers::encodeImFrame;
using tivora::peers::ImHeader;
using tivora::peers::OfflineRecord;
using tivora::peers::WebAnswer;

namespace {

// Checks the group manager through its network edges, either by answering its HTTP request for the
// member list or by having the loopback peer send encoded packets. The fixture stores group 80
// with three members, one already deleted, and sync() runs one list request to its end so that
// rows and cached models can be read straight afterwards. header() and body() build the two halves
// of a packet. Pushed packets are awaited through their receipts and replayed ones through the
// event of the last record, because the handling runs off the test's thread.
const char *const kListPath = "/v3/v1.4/Contacts/GetMyGroupMemberListIncr";

class GroupMembersTest : public GroupTest
{
protected:
    // Leaves three starting points for a sync: 2002 and 2004 are present, while 2003 is deleted,
    // which keeps its row and sets delFlag to 1.
    void SetUp() override
    {
        GroupTest::SetUp();
        seedGroup(80, "G");
        seedMember(80, 2002, "Ann");
        seedMember(80, 2003, "Bob");
        seedMember(80, 2004, "Cy");
        GroupMemberDao().deleteGroupMember(80, 2003);
    }

    // Asks for the list of groupId answered with data, and waits until the answer has been handled: it is
    // applied on the request task's thread, so it is through when that task has ended.
    void sync(int groupId, const std::string &data)
    {
        web.setAnswer(kListPath, WebAnswer::envelope(0, {}, jsonOf(data)));
        // Without this a second sync() in the same test would find the record of the first one and
        // stop waiting at once.
        clearCapturedQtMessages();
        groups().requestGetGroupMemberList(groupId);
        // The record only shows that the answer has arrived, so the wait for the task count to
        // reach 0 has to follow it. A failed ASSERT leaves sync() alone; the calling test goes on.
        ASSERT_TRUE(waitUntil([&] { return logged("slot_requestGetGroupMemberListDone response"); }));
        ASSERT_TRUE(waitUntil([] {
            return jobDispatchService::JobDispatchService::instance()->getRunningTaskCount(
                       QStringLiteral("Task-HttpRequest")) == 0;
        }));
        toCache();
    }
};

ImHeader header(int apiId, long long id, int from, qint64 time, int reply = 0)
{
    ImHeader h;
    h.apiId = apiId;
    h.id = id;
    h.from = from;
    h.time = double(time);
    h.reply = std::uint8_t(reply);
    return h;
}

// Reuses frame() but keeps only its inner "data" object, since id, sender and time travel in the
// ImHeader. The payload {"groupId":70} with api "CreateGroup" becomes
// {"api":"CreateGroup","code":0,"data":{"groupId":70},"error":"","version":"1.0.2"}.
std::string body(const QJsonObject &payload, const QString &api, int code = 0)
{
    return QJsonDocument(frame(0, {}, 0, payload, api, code).value("data").toObject())
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

} // namespace

TEST_F(GroupMembersTest, TheAnswerBecomesTheStoredList)
{
    cache->slot_setGroupMemberModel(memberRow(80, 2002), true);
    // One item for each path: 2002 is renamed, 2005 is new with dates that do not parse and no
    // groupId, and 2006 names group 81. 2003 and 2004 are left out on purpose.
    sync(80, R"({"groupId":80,"myGroupMemberGetTime":"2024-05-06 10:00:00","items":[)"
             R"({"userId":2002,"userName":"Annie","groupId":80,"createTime":"2024-03-05T10:00:01.250"},)"
             R"({"userId":2005,"userName":"Di","delFlag":1,"createTime":"yesterday","birthday":"nope"},)"
             R"({"userId":2006,"userName":"Elsewhere","groupId":81}]})");
    const auto request = web.requests().back();
    EXPECT_EQ(request.path, kListPath);
    // The empty lastUpdateTime asks for the whole list, which is what allows a missing member to
    // be taken as gone. Both sides are parsed, so key order does not matter.
    EXPECT_EQ(qjson(request.body.c_str()), qjson(R"({"data":{"groupId":80,"lastUpdateTime":""}})"));

    EXPECT_EQ(memberRow(80, 2002).userName(), "Annie");
    EXPECT_EQ(memberRow(80, 2002).createTime(), QDateTime(QDate(2024, 3, 5), QTime(10, 0, 1, 250)));
    EXPECT_EQ(memberRow(80, 2003).delFlag(), 1) << "flagged again";
    EXPECT_EQ(memberRow(80, 2004).delFlag(), 1) << "missing from the answer";
    const GroupMemberEntity di = memberRow(80, 2005);
    EXPECT_EQ(di.groupId(), 80) << "an item without a group takes the requested one";
    EXPECT_EQ(di.delFlag(), 1);
    EXPECT_FALSE(di.createTime().isValid());
    EXPECT_FALSE(di.birthday().isValid());
    // A lookup that finds no row gives a default entity, so user id 0 means nothing was stored.
    EXPECT_EQ(memberRow(81, 2006).userId(), 0) << "an item of another group is dropped";
    EXPECT_EQ(GroupMemberDao().getUpdateLastTime(80), "2024-05-06 10:00:00");
    ASSERT_NE(cache->getGroupMemberModel(80, 2002), nullptr);
    EXPECT_EQ(cache->getGroupMemberModel(80, 2002)->getUserName(), "Annie");

    // The whole list again, although a sync time is stored now.
    sync(80, R"({"groupId":80,"items":[]})");
    EXPECT_EQ(qjson(web.requests().back().body.c_str()), qjson(R"({"data":{"groupId":80,"lastUpdateTime":""}})"));
}

TEST_F(GroupMembersTest, AnswersThatChangeNothing)
{
    const QStringList before = contactSnapshot();
    sync(80, R"({"groupId":80,"myGroupMemberGetTime":"t","items":[]})");
    EXPECT_EQ(contactSnapshot(), before) << "empty items";
    // The item agrees with its own answer on group 81; only the requested group 80 differs, so it
    // is the answer as a whole that is turned down.
    sync(80, R"({"groupId":81,"myGroupMemberGetTime":"t","items":[{"userId":2002,"groupId":81}]})");
    EXPECT_EQ(contactSnapshot(), before) << "an answer for another group";

    // Nothing is expected to change here, so there is no result to wait for and a fixed time has
    // to pass instead of sync().
    web.setAnswer(kListPath, WebAnswer::envelope(5, "busy"));
    groups().requestGetGroupMemberList(80);
    settle(300);
    EXPECT_EQ(contactSnapshot(), before) << "a code";

    // Comes last because the refusal is not lifted again. The answer also omits 2004, so a
    // half-applied list would show as a new delFlag on that member.
    ASSERT_TRUE(refuse(contacts(), "INSERT", "GroupMember", "new.UserId = 2002"));
    sync(80, R"({"groupId":80,"myGroupMemberGetTime":"t","items":[{"userId":2002,"groupId":80}]})");
    EXPECT_EQ(contactSnapshot(), before) << "a refused save leaves every member as it was";
    EXPECT_TRUE(logged("save fail"));
}

TEST_F(GroupMembersTest, PushedGroupPacketsReachTheirHandlers)
{
    seedGroup(85, "Doomed");
    seedContact(2002, "Ann");
    // User 2009 is not seeded; this answers a lookup of the member who joins with 1023 and is
    // accepted with 1024.
    web.setAnswer("/v3/v1.4/Group/GetMember",
                  WebAnswer::envelope(0, {}, jsonOf(R"({"user":{"userId":2009,"userName":"Zed","groupId":80}})")));
    const qint64 t = nextTime();
    const QJsonObject exit{
        {"userIds", QJsonArray{2004}}, {"userNames", QJsonArray{"Cy"}}, {"adminId", 0}, {"groupId", 80}};
    // One packet for each api id, all with the same time but with ids of their own, since receipts
    // and events are found by packet id.
    const QList<QPair<ImHeader, std::string>> pushes{
        {header(1012, 3001, 2002, t),
         body({{"groupId", 70}, {"groupName", "New"}, {"items", QJsonArray{QJsonObject{{"userId", 2002}}}}},
              "CreateGroup")},
        {header(1013, 3002, 2002, t), body({{"groupId", 80}, {"setType", 2}, {"content", "intro"}}, "UpdateGroup")},
        {header(1023, 3003, 2009, t), body({{"groupId", 80}, {"userId", 2009}, {"userName", "Zed"}}, "JoinGroup")},
        {header(1024, 3004, 2005, t),
         body({{"groupId", 80}, {"adminId", 2005}, {"memberId", 2009}, {"auditStatus", 1}}, "JoinGroupAccepted")},
        {header(1025, 3005, 2002, t),
         body({{"groupId", 80}, {"userIds", QJsonArray{kSelf}}, {"msgIds", QJsonArray{"9"}}, {"inviteUserId", 2002}},
              "InviteJoinGroup")},
        {header(1026, 3006, 2004, t), body(exit, "ExitGroup")},
        {header(1027, 3007, 2005, t),
         body({{"groupId", 80}, {"type", "admin"}, {"userIds", QJsonArray{2002}}, {"userNames", QJsonArray{"Ann"}}},
              "SetMemberPower")},
        {header(1029, 3008, kSelf, t),
         body({{"groupId", 80}, {"userId", 2002}, {"setType", 1}, {"content", "A"}}, "UpdateUserSetsInGroup")},
        {header(1040, 3009, 2005, t), body({{"groupId", 85}, {"ownerId", 2005}}, "DismissGroup")},
        {header(1097, 3010, 2002, t),
         body({{"groupId", 80}, {"newGroupOwnerId", 2003}, {"oldGroupOwnerId", 2002}}, "TransferGroupOwner")},
    };
    for (const auto &push : pushes)
        ASSERT_TRUE(peer.sendFrame(push.first, push.second));
    // Doubles as the barrier for the checks below: rows are read only after each packet has been
    // acknowledged under its own id.
    for (const auto &push : pushes)
        EXPECT_TRUE(receiptFor(push.first.id)) << push.first.apiId;
    EXPECT_EQ(groupRow(70).groupName(), "New");
    EXPECT_EQ(groupRow(80).groupIntroduction(), "intro");
    EXPECT_EQ(event("3006").msgContent(), "[Cy]退出本群");
    EXPECT_TRUE(groupRow(85).isDismiss());
    // 2003 has been flagged as deleted since SetUp, yet its row is still found and takes the
    // owner's power, 2.
    EXPECT_EQ(memberRow(80, 2003).userPower(), 2);

    // A packet whose id is stored as a message id is dropped before any handler.
    ChatMsgEntity stored;
    // Events are stored with their packet's id as message id, as event("3006") above relies on, so
    // a stored message 3100 makes packet 3100 look like one already handled.
    stored.setId("{stored}");
    stored.setMsgId("3100");
    ASSERT_TRUE(ChatMsgDao().saveChatMsg(stored));
    // Group 71 is new, so a handler that ran after all would leave a row behind.
    ASSERT_TRUE(
        peer.sendFrame(header(1012, 3100, 2002, t), body({{"groupId", 71}, {"groupName", "Twice"}}, "CreateGroup")));
    EXPECT_FALSE(receiptFor(3100, false));
    settle(200);
    EXPECT_EQ(groupRow(71).groupId(), 0);
}

TEST_F(GroupMembersTest, AnOfflinePageIsReplayedThroughTheTwins)
{
    seedGroup(70, "Stored");
    // The records get t + id as their time, so 3201 to 3204 lie 1 ms apart in id order and well
    // after the times used before.
    const qint64 t = nextTime() + 100000;
    // Gives the record and the header inside its encoded frame the same time, so the two cannot
    // disagree.
    const auto record = [&](int apiId, long long id, int from, const std::string &clear) {
        return OfflineRecord{apiId, t + id, encodeImFrame(header(apiId, id, from, t + id), clear), true};
    };
    // The two kinds that are not replayed stand between two that are, so the event of 3204 also
    // shows that skipping a record does not end the replay.
    std::vector<OfflineRecord> records{
        record(1012, 3201, 2002,
               body({{"groupId", 70}, {"groupName", "Stored"}, {"items", QJsonArray{QJsonObject{{"userName", "Ann"}}}}},
                    "CreateGroup")),
        record(1013, 3202, 2002, body({{"groupId", 80}, {"setType", 1}, {"content", "Renamed"}}, "UpdateGroup")),
        record(1029, 3203, kSelf,
               body({{"groupId", 80}, {"userId", 2002}, {"setType", 1}, {"content", "M"}}, "UpdateUserSetsInGroup")),
        record(1026, 3204, 2004,
               body({{"userIds", QJsonArray{2004}}, {"userNames", QJsonArray{"Cy"}}, {"adminId", 0}, {"groupId", 80}},
                    "ExitGroup")),
    };
    tivora::peers::serveOfflinePages(peer, records);
    ASSERT_TRUE(messages().getOfflineMessageRequest(Tivora::IM::TivoraMessageManager::DownLoading));
    // 3204 carries the latest time of the four, so its event is taken as the sign that the earlier
    // records are through.
    ASSERT_TRUE(waitUntil([&] { return !event("3204").id().isEmpty(); }));
    EXPECT_EQ(event("3201").msgContent(), "[Ann]加入了群");
    EXPECT_EQ(event("3204").msgContent(), "[Cy]退出本群");
    EXPECT_EQ(memberRow(80, 2004).delFlag(), 0) << "the replayed leaving writes only its event";
    EXPECT_EQ(groupRow(80).groupName(), "G") << "1013 is not replayed";
    EXPECT_TRUE(memberRow(80, 2002).memoInGroup().isEmpty()) << "1029 is not replayed";
    EXPECT_TRUE(log.waitForRecord("未处理的离线消息 apiId: 1029"));
    settle(150);
    // Replayed packets are not acknowledged. Each check waits 150 ms of its own, so with the
    // settle above a late receipt has about 750 ms in which to show up.
    for (long long id : {3201, 3202, 3203, 3204})
        EXPECT_FALSE(receiptFor(id, false)) << id;
}
