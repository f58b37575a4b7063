// Every request that changes something on the server ends in exactly one completion, whatever became of its answer:
// the web API unreachable, no answer within the time-out, an answer that is not JSON, a refusal and a good answer,
// each with a code of its own, within the time-out and five seconds. Against the web API peer (its faults are the
// ones the window tests and the launcher use) and a real encrypted store.

#include "bimsdk/bimmanager.h"
#include "socialservice_fixture.h"

#include <chrono>
#include <functional>

using namespace socialservice_test;

namespace {

// Both web time-outs are set to this in SetUp, and the test allows it plus five seconds, so a
// completion must come in under 6 s. It is short because each unanswered request really waits it
// out.
constexpr std::chrono::milliseconds kTimeout{1000};

// One row of the table below. The name becomes part of a test name, so it may hold only letters,
// digits and underscores. The path is where the peer's fault or answer is set, so it must be the
// one the call really asks for, or the case would run against an unprepared path.
struct Request
{
    const char *name;
    const char *path;
    std::function<void(BIMManager &, const BIMCommCallback &)> call;
};

// A new value also needs a name in answerName, a place in the list in allCases and a case in the
// test's switch.
enum class Answer
{
    Unreachable,
    NoAnswer,
    NotJson,
    Refused,
    Good,
};

struct AnswerCase
{
    Request request;
    Answer answer;
};

// The empty string at the end is reached only by a value outside the enumeration; the switch has
// no default.
const char *answerName(Answer answer)
{
    switch (answer) {
    case Answer::Unreachable:
        return "Unreachable";
    case Answer::NoAnswer:
        return "NoAnswer";
    case Answer::NotJson:
        return "NotJson";
    case Answer::Refused:
        return "Refused";
    case Answer::Good:
        return "Good";
    }
    return "";
}

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// AnswerCase. Without it a failing case would be printed as raw bytes instead of, say,
// DismissGroup/Refused.
void PrintTo(const AnswerCase &c, std::ostream *out)
{
    *out << c.request.name << "/" << answerName(c.answer);
}

// The ids fit the rows SetUp stores: g1 has the members me and u1, u1 is a friend and u2 is on the
// black list. That gives the delete requests something to act on.
const Request kRequests[] = {
    {"InviteUserToGroup", "/v3/group/inviteUserJoinGroup",
     [](BIMManager &m, const BIMCommCallback &cb) {
         m.inviteUserToGroup(R"({"groupId":"g1","userIdList":["u6"]})", cb);
     }},
    {"DeleteGroupMember", "/v3/group/deleteGroupMember",
     [](BIMManager &m, const BIMCommCallback &cb) {
         m.deleteGroupMember(R"({"groupId":"g1","groupMemberId":["u1"]})", cb);
     }},
    {"UpdateGroupMemberInfo", "/v3/group/updateGroupMember",
     [](BIMManager &m, const BIMCommCallback &cb) {
         m.updateGroupMemberInfo(R"({"groupId":"g1","groupMemberId":"me","groupMemberName":"Boss"})", cb);
     }},
    {"ConfirmJoinGroupApply", "/v3/group/approvInviteForJoinUser",
     [](BIMManager &m, const BIMCommCallback &cb) {
         m.confirmInviteJoinGroupApply(R"({"groupId":"g1","inviterId":"u1","joinUserId":"me"})", cb);
     }},
    {"ApproveInviteJoinGroupApply", "/v3/group/approvInviteForAdmin",
     [](BIMManager &m, const BIMCommCallback &cb) {
         m.approveInviteJoinGroupApply(R"({"groupId":"g1","joinUserList":["u8"],"groupInviterBatch":"1"})", cb);
     }},
    {"UpdateGroupInfo", "/v3/group/updateGroup",
     [](BIMManager &m, const BIMCommCallback &cb) {
         m.updateGroupInfo(R"({"groupId":"g1","groupName":"Renamed"})", cb);
     }},
    {"DismissGroup", "/v3/group/destroyGroup",
     [](BIMManager &m, const BIMCommCallback &cb) { m.dismissGroup("g1", cb); }},
    {"AlterGroupRemark", "/v3/group/alterGroupRemark",
     [](BIMManager &m, const BIMCommCallback &cb) { m.updateGroupRemark("g1", "Mine", cb); }},
    {"DeleteFriend", "/v3/friendship/deleteFriend",
     [](BIMManager &m, const BIMCommCallback &cb) { m.deleteFriendList({"u1"}, 0, cb); }},
    {"AddToBlackList", "/v3/friendship/addBlackList",
     [](BIMManager &m, const BIMCommCallback &cb) { m.addToBlackList({"u1"}, kAddFriendBlackTypeDefault, cb); }},
    {"DeleteFromBlackList", "/v3/friendship/deleteBlackList",
     [](BIMManager &m, const BIMCommCallback &cb) { m.deleteFromBlackList({"u2"}, kAddFriendBlackTypeDefault, cb); }},
    {"DeleteConversation", "/v3/msgService/deleteConversation",
     [](BIMManager &m, const BIMCommCallback &cb) { m.deleteConversation("0_me_u1", cb); }},
};

// Crosses the 12 requests with the 5 answers into 60 cases, the five answers of one request next
// to each other. Each case holds its own copy of the request.
std::vector<AnswerCase> allCases()
{
    std::vector<AnswerCase> cases;
    for (const Request &request : kRequests)
        for (Answer answer : {Answer::Unreachable, Answer::NoAnswer, Answer::NotJson, Answer::Refused, Answer::Good})
            cases.push_back({request, answer});
    return cases;
}

// TEST_P uses this fixture with a parameter, while the TEST_F tests further down use it under the
// alias ServerHolds for its rows and time-outs alone. Those have no parameter, so neither they nor
// SetUp and TearDown may call GetParam().
class RequestAnswers : public SocialServiceTest, public ::testing::WithParamInterface<AnswerCase>
{
protected:
    void SetUp() override
    {
        // Runs first, so that the time-outs set next stand over whatever the base fixture set.
        SocialServiceTest::SetUp();
        engineTimings().webApiTimeout = kTimeout;
        engineTimings().conversationWebTimeout = kTimeout;
        // The reload tests count on these rows too: u1 in the group and u2 on the black list are
        // the ones missing from the server's lists there and must disappear.
        exec("insert into im_group (group_id, group_name, member_num, self_role, del_flag) values ('g1','One',2,3,0);");
        exec("insert into im_group_member (group_id, group_member_id, group_member_role, group_member_name, "
             "join_time, del_flag) values ('g1','me',3,'',1,0),('g1','u1',1,'',1,0);");
        exec("insert into im_friend (user_id, add_source, join_friend_time) values ('u1','s',1);");
        exec("insert into im_blacklist (user_id, black_time) values ('u2',1);");
        exec("insert into im_user (user_id, user_name) values ('u2','Bo');");
    }

    void TearDown() override
    {
        // Needed here as well as in the test body, because a failed ASSERT leaves the body before
        // its own clearFaults().
        m_peer.clearFaults();
        SocialServiceTest::TearDown();
    }
};

TEST_P(RequestAnswers, CompleteExactlyOnceWithACodeOfTheirOwnWithinTheTimeOut)
{
    const AnswerCase &c = GetParam();
    int expected = 0;
    // Stays empty for a good answer. Searching for an empty string finds it at position 0, so the
    // last check then accepts any error text.
    std::string reason; // what the error says, in part
    switch (c.answer) {
    case Answer::Unreachable: {
        // A second peer is started only to learn a port and is stopped again, so that nothing
        // listens there when the request connects.
        tivora::peers::WebApiPeer gone;
        ASSERT_TRUE(gone.start());
        const int port = gone.port();
        gone.stop();
        SdkContext &context = SdkContext::instance();
        context.setWebPort(static_cast<uint16_t>(port));
        context.setWebApiUrl(SdkContext::makeWebApiBaseUrl(context.webHost(), context.webPort()));
        expected = kBIMWebUnreachable;
        // This 7 is only part of the error text; the 7 of a refusal below is the completion's code
        // itself.
        reason = "(transfer code 7)";
        break;
    }
    case Answer::NoAnswer:
        // The fault is tied to this request's path; other paths of the peer are left as they were.
        m_peer.setFault(c.request.path, tivora::peers::WebFault{tivora::peers::WebFault::Kind::Hold});
        expected = kBIMWebNoAnswer;
        reason = kTimedOut;
        break;
    case Answer::NotJson:
        m_peer.setFault(c.request.path, tivora::peers::WebFault{tivora::peers::WebFault::Kind::NotJson});
        expected = kBIMWebUnreadable;
        reason = "not the web API's JSON";
        break;
    case Answer::Refused: {
        // A refusal's code and text must reach the caller unchanged: 7 and "not allowed" go in and
        // are expected back.
        tivora::peers::WebFault refusal;
        refusal.code = 7;
        refusal.error = "not allowed";
        m_peer.setFault(c.request.path, refusal);
        expected = 7;
        reason = "not allowed";
        break;
    }
    case Answer::Good:
        m_peer.setAnswer(c.request.path, WebAnswer::envelope(0, "", Json::Value(Json::arrayValue)));
        expected = 0;
        break;
    }

    Completions done;
    // Taken before the call, so time spent blocking inside it counts too. The steady clock is not
    // moved by changes to the system time.
    const auto asked = std::chrono::steady_clock::now();
    c.request.call(m_manager, done.callback());
    ASSERT_TRUE(done.waitFor(1)) << "no completion";
    const auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_LT(took, kTimeout + std::chrono::seconds(5));
    // Whatever the request still posts has run: one completion, not a second one.
    m_peer.clearFaults();
    drain();
    const Completion got = done.only();
    EXPECT_EQ(got.code, expected) << got.error;
    // The caller's user data has to come back with failures as well as with a good answer.
    EXPECT_EQ(got.userData, kUserData);
    EXPECT_NE(got.error.find(reason), std::string::npos) << got.error;
}

INSTANTIATE_TEST_SUITE_P(Requests, RequestAnswers, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<AnswerCase> &info) {
                             // Gives names such as DeleteFriend_NotJson. They must be unique,
                             // which holds as long as no two rows of kRequests share a name.
                             return std::string(info.param.request.name) + "_" + answerName(info.param.answer);
                         });

// --- what the server holds ---------------------------------------------------------------------------------------

WebAnswer lastPage(const Json::Value &entries, long long maxSequence = 5)
{
    Json::Value data;
    // The cast picks one Json::Value constructor; a plain long long can be ambiguous where
    // Json::Int64 is a different type.
    data["maxSequence"] = Json::Int64(maxSequence);
    // Marks the page as the last, so an entry missing from it is gone from the server and not
    // waiting on a further page.
    data["isCompleted"] = true;
    data["dataList"] = entries;
    return WebAnswer::envelope(0, "", data);
}

Json::Value memberOf(const std::string &id, int role)
{
    Json::Value member;
    member["groupMemberId"] = id;
    member["groupMemberRole"] = role;
    member["groupMemberName"] = "";
    member["joinTime"] = 50;
    member["delFlag"] = 0;
    return member;
}

// The caller chooses the key that holds the type. The nested profile brings the user's name along,
// so a user with no stored row, such as u4 below, can be listed.
Json::Value userEntry(const std::string &id, const char *typeKey)
{
    Json::Value entry;
    entry["userId"] = id;
    entry[typeKey] = 1;
    entry["userProfile"]["userId"] = id;
    entry["userProfile"]["userName"] = "User " + id;
    return entry;
}

using ServerHolds = RequestAnswers;

// A group asked for again: the members the server lists are stored, those it no longer lists are gone, and the
// group's row is the server's; the answer is the stored member list.
TEST_F(ServerHolds, AGroupReloadStoresTheServersMembersAndGroup)
{
    // Against the stored me and u1, this list covers all three outcomes: me stays, u5 is new and
    // u1 has to go.
    Json::Value members(Json::arrayValue);
    members.append(memberOf("me", 3));
    members.append(memberOf("u5", 1));
    m_peer.setAnswer("/v3/group/syncGroupMemberList", lastPage(members));
    Json::Value group;
    group["groupId"] = "g1";
    // The only value here that differs from the stored group row, so it is what shows that the row
    // was rewritten.
    group["groupName"] = "Server's name";
    group["memberNum"] = 2;
    group["groupMemberRole"] = 3;
    group["memberList"] = members;
    Json::Value groups(Json::arrayValue);
    groups.append(group);
    m_peer.setAnswer("/v3/group/getGroup", WebAnswer::envelope(0, "", groups));
    m_peer.setAnswer("/v3/group/syncGroupRemark", lastPage(Json::Value(Json::arrayValue)));

    const auto calls = run([&](const BIMCommCallback &cb) { m_manager.reloadGroupFromServer("g1", cb); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 0) << calls[0].error;
    std::string ids;
    // With no data, "null" still parses. The lookup in the const value then yields null, the loop
    // runs zero times and the comparison below fails instead of the parsing.
    const Json::Value answered = json(calls[0].data.value_or("null"));
    for (const Json::Value &member : answered["groupMemberList"])
        ids += member["groupMemberId"].asString() + ",";
    EXPECT_EQ(ids, "me,u5,") << calls[0].data.value_or("");
    // Looks only at rows with del_flag 0, so u1 may be either deleted or flagged.
    EXPECT_EQ(rows("select group_member_id, del_flag from im_group_member where del_flag = 0 order by group_member_id"),
              (Rows{{"me", "0"}, {"u5", "0"}}));
    EXPECT_EQ(rows("select group_name, member_num, self_role from im_group"), (Rows{{"Server's name", "2", "3"}}));

    // Unanswered, the stored members stay and the answer says why.
    m_peer.setFault("/v3/group/syncGroupMemberList", tivora::peers::WebFault{tivora::peers::WebFault::Kind::Hold});
    // Only the member list is held back this time; the answers set for the other two paths still
    // stand.
    Completions held;
    m_manager.reloadGroupFromServer("g1", held.callback());
    ASSERT_TRUE(held.waitFor(1));
    EXPECT_EQ(held.only().code, kBIMWebNoAnswer);
    EXPECT_EQ(held.only().error, kTimedOut);
    EXPECT_NE(held.only().data.value_or("").find("u5"), std::string::npos) << "the stored list";
}

// Friends and the black list asked for again: who the server lists is stored, who it no longer lists is taken off.
TEST_F(ServerHolds, AFriendReloadStoresTheServersFriendsAndBlackList)
{
    // u3 is stored but not listed by the server, u4 is listed but not stored, and u1 is both, so
    // after the reload u1 and u4 must remain.
    exec("insert into im_friend (user_id, add_source, join_friend_time) values ('u3','s',1);");
    exec("insert into im_user (user_id, user_name) values ('u1','Ann'),('u3','Cai');");
    Json::Value friends(Json::arrayValue);
    friends.append(userEntry("u1", "friendType"));
    friends.append(userEntry("u4", "friendType"));
    m_peer.setAnswer("/v3/friendship/syncFriendList", lastPage(friends));
    m_peer.setAnswer("/v3/friendship/syncBlackList", lastPage(Json::Value(Json::arrayValue)));

    const auto calls = run([&](const BIMCommCallback &cb) { m_manager.reloadFriendsFromServer(cb); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 0) << calls[0].error;
    EXPECT_EQ(rows("select user_id from im_friend order by user_id"), (Rows{{"u1"}, {"u4"}}));
    EXPECT_EQ(number("select count(1) from im_blacklist"), 0);
    std::string listed;
    const Json::Value answered = json(calls[0].data.value_or("null"));
    for (const Json::Value &entry : answered["friendList"])
        listed += entry["userId"].asString() + ",";
    EXPECT_EQ(listed, "u1,u4,") << calls[0].data.value_or("");

    // Refused, nothing is taken off.
    m_peer.setAnswer("/v3/friendship/syncFriendList", WebAnswer::envelope(9, "later"));
    const auto refused = run([&](const BIMCommCallback &cb) { m_manager.reloadFriendsFromServer(cb); });
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].code, 9);
    EXPECT_EQ(refused[0].error, "later");
    // The same two rows the first reload left.
    EXPECT_EQ(rows("select user_id from im_friend order by user_id"), (Rows{{"u1"}, {"u4"}}));
}

} // namespace
