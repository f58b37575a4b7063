// Group members, roles, join applications and invitations through the facade, against the web API peer and
// a real encrypted store.

#include "bimsdk/bimmanager.h"
#include "bimsdk/cache/dao/groupdao.h"
#include "bimsdk/network/webapi/webapicall.h"
#include "socialservice_fixture.h"

#include <functional>

using namespace socialservice_test;

namespace {

// Shared by the plain tests and, through MemberRequest, by the parameterised ones. The tests call
// seedGroup() themselves, since they need different own roles.
class MemberServiceTest : public SocialServiceTest
{
protected:
    // g1 with the own user and u1 as active members and u4 removed; users me and u1 stored.
    void seedGroup(int selfRole = 1)
    {
        // selfRole goes to im_group alone; the own member row keeps role 1. member_num is 2
        // because the removed u4 does not count.
        exec("insert into im_group (group_id, group_name, member_num, self_role, del_flag) values ('g1','One',2," +
             std::to_string(selfRole) + ",0);");
        exec("insert into im_group_member (group_id, group_member_id, group_member_role, group_member_name, "
             "join_time, del_flag) values ('g1','me',1,'',1,0),('g1','u1',1,'Annie',1,0),('g1','u4',1,'',1,1);");
        // u1 has three different names: Annie as a member, Ann as a user, Sis as the remark. An
        // answer thus shows which one was taken. u4 gets no user row.
        exec("insert into im_user (user_id, user_name, remark) values ('me','Me',''),('u1','Ann','Sis');");
    }

    // The member ids of a member-list answer, in order.
    static std::string memberIds(const std::optional<std::string> &data)
    {
        std::string ids;
        // Missing data is read as JSON null, and looping over its absent list gives an empty
        // string, so a failed answer compares unequal and does not crash the test.
        const Json::Value answer = json(data.value_or("null"));
        for (const Json::Value &m : answer["groupMemberList"])
            ids += (ids.empty() ? "" : ",") + m["groupMemberId"].asString();
        return ids;
    }
};

// An active member as the sync page lists it; the "delFlag" of 0 is what makes it active.
Json::Value member(const std::string &id, int role, const std::string &name = "")
{
    Json::Value m;
    m["groupMemberId"] = id;
    m["groupMemberRole"] = role;
    m["groupMemberName"] = name;
    m["joinTime"] = 50;
    m["delFlag"] = 0;
    return m;
}

WebAnswer memberPage(long long maxSequence, std::initializer_list<Json::Value> members)
{
    Json::Value data;
    data["maxSequence"] = Json::Int64(maxSequence);
    // The page says there is more, yet the tests expect a single member-list request: this list is
    // not paged like the friendship loaders.
    data["isCompleted"] = false;
    // Set as an array first, so a page without members is sent as [] and not as null.
    data["dataList"] = Json::Value(Json::arrayValue);
    for (const Json::Value &m : members)
        data["dataList"].append(m);
    return WebAnswer::envelope(0, "", data);
}

} // namespace

// --- member list ---------------------------------------------------------------------------------------

TEST_F(MemberServiceTest, MemberListAnswersFromTheStoreThenOnceMoreAfterTheFirstWebLoad)
{
    seedGroup();
    // u1 is already stored, so the page tests what happens to a known member that now also brings
    // a custom item.
    Json::Value withItem = member("u1", 1, "Annie");
    withItem["customItem"] = json(R"([{"key":"seat","value":"1A"}])");
    m_peer.setAnswer("/v3/group/syncGroupMemberList",
                     memberPage(42, {member("me", 3), withItem, member("u3", 2, "Cy")}));
    // Answers for u1 and u3 but not for "me": the loader has to cope with ids the server leaves
    // out.
    m_peer.setAnswer("/v3/account/getUserStandardInfo",
                     WebAnswer::envelope(0, "",
                                         json(R"([{"userId":"u1","userName":"Server Ann"},)"
                                              R"({"userId":"u3","userName":"Cyd","userPhoto":"c.png"}])")));
    Completions done;
    m_manager.getGroupMemberInfoList("g1", done.callback());
    // The first completion comes from the store, the second after the web load.
    ASSERT_TRUE(done.waitFor(2));
    drain();

    // With no sequence stored for g1 the sync starts at 0. The user request then names every
    // member of the page, stored users included.
    EXPECT_EQ(sent(), (std::vector<std::string>{R"(/v3/group/syncGroupMemberList {"groupId":"g1","lastSequence":0})",
                                                R"(/v3/account/getUserStandardInfo {"userIdList":["me","u1","u3"]})"}));
    const auto calls = done.calls();
    ASSERT_EQ(calls.size(), 2u);
    for (const Completion &c : calls) {
        EXPECT_EQ(c.code, 0);
        EXPECT_EQ(c.error, "success");
        EXPECT_EQ(c.thread, m_callbackWorker);
    }
    // The first answer shows the seeded store: u4 is marked removed and therefore missing.
    EXPECT_EQ(memberIds(calls[0].data), "me,u1");
    EXPECT_EQ(memberIds(calls[1].data), "me,u1,u3");
    const Json::Value loaded = json(*calls[1].data);
    EXPECT_EQ(loaded["groupId"], "g1");
    // The server's "Server Ann" does not replace the stored user, and the answer prefers the
    // remark "Sis" to the user name "Ann".
    EXPECT_EQ(loaded["groupMemberList"][1]["userName"], "Sis") << "a stored user stays as it was";
    // The user name from the standard information, not the member name "Cy" of the sync page.
    EXPECT_EQ(loaded["groupMemberList"][2]["userName"], "Cyd");
    EXPECT_EQ(loaded["groupMemberList"][2]["groupMemberRole"], 2);
    // The page lists the own user with role 3, and that role is carried over from the member row
    // to the group, which was seeded with 1.
    EXPECT_EQ(number("select self_role from im_group where group_id = 'g1'"), 3);
    EXPECT_EQ(number("select last_sequence from im_sync_multi_item where item_id = 'g1' and sync_type = 1"), 42);
    EXPECT_EQ(rows("select member_id, doc_key, doc_value from im_group_member_extend"), (Rows{{"u1", "seat", "1A"}}));
    // The reply has no creation time, so the value is set on storing. The bound merely tells a
    // current Unix time from 0.
    EXPECT_GT(number("select create_time from im_user where user_id = 'u3'"), 1600000000);

    // Asked again after the same login: the store answers alone.
    Completions again;
    m_manager.getGroupMemberInfoList("g1", again.callback());
    drain();
    // A second completion would mean that the group was loaded from the web again.
    EXPECT_EQ(again.count(), 1u);
    EXPECT_EQ(memberIds(again.only().data), "me,u1,u3");
    // Still the two requests of the first call, since the peer's list was not cleared in between.
    EXPECT_EQ(m_peer.requestCount(), 2u);
}

TEST_F(MemberServiceTest, AFailedMemberLoadStillAnswersTwiceAndKeepsTheSequence)
{
    seedGroup();
    m_peer.setAnswer("/v3/group/syncGroupMemberList", WebAnswer::drop());
    auto calls = run([&](const BIMCommCallback &cb) { m_manager.getGroupMemberInfoList("g1", cb); });
    // Callers may count on two completions even if the web load fails; the second then repeats the
    // stored list.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].data, calls[1].data);
    EXPECT_EQ(memberIds(calls[1].data), "me,u1");

    // Members that cannot be stored leave the member sequence where it was.
    SdkContext::instance().clearGroupSets();
    // Clearing the group sets makes the SDK treat g1 as not yet loaded in this login; otherwise
    // the store would answer alone and the refusal would not be reached.
    refuse("insert on im_group_member");
    m_peer.setAnswer("/v3/group/syncGroupMemberList", memberPage(42, {member("u3", 1)}));
    calls = run([&](const BIMCommCallback &cb) { m_manager.getGroupMemberInfoList("g1", cb); });
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(memberIds(calls[1].data), "me,u1");
    // Neither the dropped answer nor the unstorable page wrote a sequence. Had 42 been saved, the
    // next sync would start after members that were never stored.
    EXPECT_EQ(number("select count(1) from im_sync_multi_item"), 0);

    // With the table renamed its queries fail, which stands in for a broken database.
    exec("alter table im_group_member rename to im_group_member_gone;");
    calls = run([&](const BIMCommCallback &cb) { m_manager.getGroupMemberInfoList("g1", cb); });
    // When the store cannot be read there is one completion, with the error, and not the usual
    // two.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 1);
    EXPECT_EQ(calls[0].error, "data base error");
    EXPECT_EQ(calls[0].data, "");
}

// --- changing members ------------------------------------------------------------------------------------

struct MemberCase
{
    const char *name;
    const char *path;
    // Compared with the sent body character by character. UpdateMember has "standardItem" before
    // "customItem", so a body that was parsed and written again with sorted keys would not match.
    std::string request;
    std::function<void(BIMManager &, const std::string &, const BIMCommCallback &)> call;
    bool answersWithRequest; // the completion's data: the caller's JSON, else the raw reply
    // Which of the two worker threads must run the completion.
    bool fromCallbackWorker;
    // A query for one value, run before the calls, after the refusal and after the success.
    const char *check; // what a successful reply changed
    const char *expected;
};

void PrintTo(const MemberCase &c, std::ostream *out)
{
    *out << c.name;
}

class MemberRequest : public MemberServiceTest, public ::testing::WithParamInterface<MemberCase>
{};

// The refusal has to run before the success: the store must then still be as seeded, while the
// success changes it for good.
TEST_P(MemberRequest, PassesTheCallersJsonAndCompletesAsItsKindSays)
{
    const MemberCase &c = GetParam();
    seedGroup();
    // Taken after seeding, so the refusal can be checked without writing the seeded value into
    // every case.
    const std::string before = text(c.check);
    // An ASSERT in here leaves the lambda and not the test, so the steps after it still run.
    auto completesWith = [&](const WebAnswer &answer, int code, const std::string &error) {
        // sent() lists what has arrived since the last clearing, and each step expects exactly its
        // own request.
        m_peer.clearRequests();
        m_peer.setAnswer(c.path, answer);
        const auto calls = run([&](const BIMCommCallback &cb) { c.call(m_manager, c.request, cb); });
        EXPECT_EQ(sent(), std::vector<std::string>{std::string(c.path) + " " + c.request});
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].code, code);
        EXPECT_EQ(calls[0].error, error);
        // For the raw kind the data is the whole reply envelope; for the other kind it is the
        // request, whether it was refused or not.
        EXPECT_EQ(calls[0].data, c.answersWithRequest ? c.request : envelope(code, error));
        EXPECT_EQ(calls[0].thread, c.fromCallbackWorker ? m_callbackWorker : m_requestWorker);
    };

    completesWith(WebAnswer::envelope(8, "refused"), 8, "refused");
    EXPECT_EQ(text(c.check), before);
    completesWith(WebAnswer::envelope(0, "ok"), 0, "ok");
    EXPECT_EQ(text(c.check), c.expected);

    m_peer.setAnswer(c.path, WebAnswer::drop());
    const auto calls = run([&](const BIMCommCallback &cb) { c.call(m_manager, c.request, cb); });
    ASSERT_EQ(calls.size(), 1u);
    // Without a reply there is no envelope to hand on, so the raw kind gets an empty string, while
    // the other kind still gets its request back.
    EXPECT_EQ(calls[0].code, kBIMWebNoAnswer);
    EXPECT_EQ(calls[0].error, kGotNothing);
    EXPECT_EQ(calls[0].data, c.answersWithRequest ? c.request : "");
    EXPECT_EQ(calls[0].thread, c.fromCallbackWorker ? m_callbackWorker : m_requestWorker);
}

// The expected texts are joined columns. AddUsers "10": role 1, del_flag 0, empty name. Invite
// "3": the seeded rows, as an invitation adds no member. DeleteMembers "011": own role 0, one
// member left, own row removed; u4 was removed before and is not subtracted again. UpdateMember
// "Ann B22B": name "Ann B", role 2, seat "2B". "Boss1Annie": the own name changes, while the own
// role and u1's name stay.
INSTANTIATE_TEST_SUITE_P(
    Members, MemberRequest,
    ::testing::Values(
        MemberCase{"AddUsers", "/v3/group/addGroupMembers", R"({"groupId":"g1","memberList":[{"groupMemberId":"u5"}]})",
                   [](BIMManager &m, const std::string &j, const BIMCommCallback &cb) { m.addUsersToGroup(j, cb); },
                   true, false,
                   "select ifnull((select group_member_role || del_flag || group_member_name from im_group_member "
                   "where group_member_id = 'u5'), 'none')",
                   "10"},
        MemberCase{"Invite", "/v3/group/inviteUserJoinGroup", R"({"groupId":"g1","userIdList":["u6"]})",
                   [](BIMManager &m, const std::string &j, const BIMCommCallback &cb) { m.inviteUserToGroup(j, cb); },
                   true, false, "select count(1) from im_group_member", "3"},
        MemberCase{"DeleteMembers", "/v3/group/deleteGroupMember", R"({"groupId":"g1","groupMemberId":["me","u4"]})",
                   [](BIMManager &m, const std::string &j, const BIMCommCallback &cb) { m.deleteGroupMember(j, cb); },
                   true, false,
                   "select self_role || member_num || (select del_flag from im_group_member where group_member_id = "
                   "'me') from im_group",
                   "011"},
        MemberCase{
            "UpdateMember", "/v3/group/updateGroupMember",
            R"({"groupId":"g1","groupMemberId":"u1","standardItem":[{"key":"groupMemberName","value":"Ann B"},)"
            R"({"key":"groupMemberRole","value":2}],"customItem":[{"key":"seat","value":"2B"}]})",
            [](BIMManager &m, const std::string &j, const BIMCommCallback &cb) { m.updateGroupMemberInfo(j, cb); },
            true, true,
            "select group_member_name || group_member_role || ifnull((select doc_value from "
            "im_group_member_extend), '') from im_group_member where group_member_id = 'u1'",
            "Ann B22B"},
        // The client's form: the own nickname, or a member's role, at the request's top level.
        MemberCase{
            "UpdateOwnNicknameAtTopLevel", "/v3/group/updateGroupMember",
            R"({"clientType":4,"groupId":"g1","groupMemberId":"me","groupMemberName":"Boss"})",
            [](BIMManager &m, const std::string &j, const BIMCommCallback &cb) { m.updateGroupMemberInfo(j, cb); },
            true, true,
            "select group_member_name || group_member_role || (select group_member_name from im_group_member where "
            "group_member_id = 'u1') from im_group_member where group_member_id = 'me'",
            "Boss1Annie"},
        MemberCase{
            "UpdateRoleAtTopLevel", "/v3/group/updateGroupMember",
            R"({"clientType":4,"groupId":"g1","groupMemberId":"u1","groupMemberRole":2})",
            [](BIMManager &m, const std::string &j, const BIMCommCallback &cb) { m.updateGroupMemberInfo(j, cb); },
            true, true,
            "select group_member_name || group_member_role from im_group_member where group_member_id = 'u1'",
            "Annie2"},
        MemberCase{"Role", "/v3/group/getRoleInGroup", R"({"groupId":"g1"})",
                   [](BIMManager &m, const std::string &j, const BIMCommCallback &cb) { m.getGroupMemberRole(j, cb); },
                   false, false, "select self_role from im_group", "1"}),
    [](const ::testing::TestParamInfo<MemberCase> &info) { return std::string(info.param.name); });

TEST_F(MemberServiceTest, SearchMatchesAnyKeywordInRemarksOrNamesInTheGroup)
{
    seedGroup();
    // g2 has member rows but no im_group row, which shows that the search runs over the member
    // rows of more than one group.
    exec("insert into im_group_member (group_id, group_member_id, group_member_name, del_flag) values "
         "('g2','u2','Bobby',0),('g2','u3','100%',0);");
    struct Case
    {
        const char *name;
        int type;
        std::vector<std::string> keywords;
        int code;
        std::string error;
        // Tells three empty results apart: the text "null", an empty string, and no data at all.
        std::optional<std::string> data;
    };
    // Type 1 looks in member names, type 0 in remarks, and the matching key in the answer differs
    // with it. The two keywords are alternatives: "nni" finds Annie and "obb" finds Bobby, and no
    // name holds both. A type the search does not know succeeds with empty data, while an empty
    // keyword list is an error.
    const std::vector<Case> cases = {
        {"names, two keywords",
         1,
         {"nni", "obb"},
         0,
         "success",
         R"({"members":[{"groupId":"g1","groupMemberId":"u1","group_member_name":"Annie"},)"
         R"({"groupId":"g2","groupMemberId":"u2","group_member_name":"Bobby"}]})"},
        {"remarks",
         0,
         {"is"},
         0,
         "success",
         R"({"members":[{"groupId":"g1","groupMemberId":"u1","userRemark":"Sis"}]})"},
        {"no match", 1, {"zzz"}, 0, "success", "null"},
        {"another type", 5, {"a"}, 0, "success", ""},
        {"no keyword", 1, {}, -1, "GroupService::searchGroupMembers data error", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto calls =
            run([&](const BIMCommCallback &cb) { m_manager.searchGroupMembers(c.type, c.keywords, cb); });
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].code, c.code);
        EXPECT_EQ(calls[0].error, c.error);
        EXPECT_EQ(calls[0].data, c.data);
        EXPECT_EQ(calls[0].thread, m_requestWorker);
    }
    // The search is answered from the store alone.
    EXPECT_EQ(m_peer.requestCount(), 0u);
}

// --- join applications and invitations ---------------------------------------------------------------------

TEST_F(MemberServiceTest, JoinAndTheAnswersToJoinApplications)
{
    seedGroup(3);
    // Two open applications, one to refuse and one to accept. u9 of the last case has none.
    exec("insert into im_group_apply (group_id, user_id, apply_additional, apply_time, approve_status, is_read) "
         "values ('g1','u7','hi',5,0,0),('g1','u8','hey',6,0,0);");
    // Declared before the cases because the refusing lambda holds a reference to it.
    const std::string longReason(2000, 'r');
    // The cases share one store and run in order. A join leaves the two seeded applications as
    // they are, whether refused or lost, so its check stays "2". Refusing gives "20": status 2 and
    // no member row for u7. Accepting gives "11": status 1 and a member row with role 1 for u8. An
    // unanswered acceptance must not make u9 a member.
    const std::vector<RequestCase> cases = {
        {"join", [](BIMManager &m, const BIMCommCallback &cb) { m.joinGroup("g5", "please", cb); },
         R"(/v3/group/addJoinGroupApply {"applyAdditional":"please","clientType":4,"groupId":"g5","groupMemberId":"me"})",
         WebAnswer::envelope(4, "full"), 4, "full", envelope(4, "full"), "select count(1) from im_group_apply", "2"},
        {"join not answered", [](BIMManager &m, const BIMCommCallback &cb) { m.joinGroup("g5", "", cb); },
         R"(/v3/group/addJoinGroupApply {"applyAdditional":"","clientType":4,"groupId":"g5","groupMemberId":"me"})",
         WebAnswer::drop(), kBIMWebNoAnswer, kGotNothing, "", "select count(1) from im_group_apply", "2"},
        {"refuse drops the reason",
         [&longReason](BIMManager &m, const BIMCommCallback &cb) { m.refuseGroupApply("g1", "u7", longReason, cb); },
         R"(/v3/group/approvJoinGroupApply {"approvStatus":2,"clientType":4,"groupId":"g1","groupMemberId":"u7"})",
         WebAnswer::envelope(0, "ok"), 0, "ok", envelope(0, "ok"),
         "select approve_status || (select count(1) from im_group_member where group_member_id = 'u7') from "
         "im_group_apply where user_id = 'u7'",
         "20"},
        {"accept", [](BIMManager &m, const BIMCommCallback &cb) { m.acceptGroupApply("g1", "u8", cb); },
         R"(/v3/group/approvJoinGroupApply {"approvStatus":1,"clientType":4,"groupId":"g1","groupMemberId":"u8"})",
         WebAnswer::envelope(0, "ok"), 0, "ok", envelope(0, "ok"),
         "select approve_status || (select group_member_role from im_group_member where group_member_id = 'u8') "
         "from im_group_apply where user_id = 'u8'",
         "11"},
        {"accept not answered", [](BIMManager &m, const BIMCommCallback &cb) { m.acceptGroupApply("g1", "u9", cb); },
         R"(/v3/group/approvJoinGroupApply {"approvStatus":1,"clientType":4,"groupId":"g1","groupMemberId":"u9"})",
         WebAnswer::drop(), kBIMWebNoAnswer, kGotNothing, "",
         "select count(1) from im_group_member where group_member_id = 'u9'", "0"},
    };
    for (const RequestCase &c : cases)
        expectRequest(c);
}

TEST_F(MemberServiceTest, ConfirmingAnInvitationMakesTheUserAMember)
{
    seedGroup(0);
    // The own row exists but is marked removed, so confirming has to revive it and not merely
    // insert a new one.
    exec("update im_group_member set del_flag = 1 where group_member_id = 'me';");
    // Shifts the SDK's clock by 500 seconds against the local one, so that the join time shows
    // which clock was used.
    SdkContext::instance().setDiffTime(500);
    const std::string request = R"({"groupId":"g1","inviterId":"u1","joinUserId":"me","approvStatus":1,)"
                                R"("inviteSequence":3})";
    m_peer.setAnswer("/v3/group/approvInviteForJoinUser", WebAnswer::envelope(0, "welcome"));
    const auto calls = run([&](const BIMCommCallback &cb) { m_manager.confirmInviteJoinGroupApply(request, cb); });
    // The body is rebuilt here: "clientType" is added and the keys are sorted. The completion
    // below still returns the caller's own text.
    EXPECT_EQ(sent(), std::vector<std::string>{
                          R"(/v3/group/approvInviteForJoinUser {"approvStatus":1,"clientType":4,"groupId":"g1",)"
                          R"("inviteSequence":3,"inviterId":"u1","joinUserId":"me"})"});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 0);
    EXPECT_EQ(calls[0].error, "welcome");
    EXPECT_EQ(calls[0].data, request);
    // The two active rows, me and u1, make 2. Adding one to the seeded member_num would have given
    // 3.
    EXPECT_EQ(rows("select self_role, member_num from im_group"), (Rows{{"1", "2"}}));
    EXPECT_EQ(rows("select group_member_role, del_flag from im_group_member where group_member_id = 'me'"),
              (Rows{{"1", "0"}}));
    // The local time is read after the request has finished, so 490 and not 500 leaves ten seconds
    // for a slow run.
    EXPECT_GE(number("select join_time from im_group_member where group_member_id = 'me'"), webapi::nowSeconds() + 490);

    m_peer.setAnswer("/v3/group/approvInviteForJoinUser", WebAnswer::notJson());
    const auto unreadable = run([&](const BIMCommCallback &cb) { m_manager.confirmInviteJoinGroupApply(request, cb); });
    ASSERT_EQ(unreadable.size(), 1u);
    EXPECT_EQ(unreadable[0].code, kBIMWebUnreadable);
    // The request comes back even when the reply cannot be read.
    EXPECT_EQ(unreadable[0].data, request);
}

TEST_F(MemberServiceTest, ApprovingInvitedUsersRefreshesTheMembersAndReportsTheApproval)
{
    seedGroup(2);
    // A known sequence, so the refresh shows that it starts from the stored 17, and the last check
    // that it leaves it there.
    ASSERT_TRUE(GroupDao().saveSyncMultiItemSequence("g1", 17, SyncGroupMembers));
    const std::string request = R"({"groupId":"g1","joinUserList":["u8"],"msgId":"m1"})";
    const std::string approval = R"(/v3/group/approvInviteForAdmin {"clientType":4,"groupId":"g1",)"
                                 R"("joinUserList":["u8"],"msgId":"m1"})";
    const std::string refresh = R"(/v3/group/syncGroupMemberList {"groupId":"g1","lastSequence":17})";
    struct Case
    {
        const char *name;
        WebAnswer approvalAnswer;
        WebAnswer refreshAnswer;
        // What has to reach the server, in order. The refresh follows a successful approval and is
        // absent after a failed one.
        std::vector<std::string> sent;
        int code;
        std::string error;
        // The active members in the store afterwards, not those in the completion, which carries
        // the request.
        const char *members;
    };
    // The completion reports the approval: a refused refresh still gives code 0 and "approved".
    // The cases share one store, so the one that adds u8 must come last. It expects no
    // getUserStandardInfo request, unlike the first member list load.
    const std::vector<Case> cases = {
        {"refused", WebAnswer::envelope(6, "not admin"), WebAnswer::envelope(), {approval}, 6, "not admin", "me,u1"},
        {"not answered", WebAnswer::drop(), WebAnswer::envelope(), {approval}, kBIMWebNoAnswer, kGotNothing, "me,u1"},
        {"refresh refused",
         WebAnswer::envelope(0, "approved"),
         WebAnswer::envelope(9, "later"),
         {approval, refresh},
         0,
         "approved",
         "me,u1"},
        {"refreshed",
         WebAnswer::envelope(0, "approved"),
         memberPage(20, {member("u8", 1, "Hal")}),
         {approval, refresh},
         0,
         "approved",
         "me,u1,u8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_peer.clearRequests();
        m_peer.setAnswer("/v3/group/approvInviteForAdmin", c.approvalAnswer);
        m_peer.setAnswer("/v3/group/syncGroupMemberList", c.refreshAnswer);
        const auto calls = run([&](const BIMCommCallback &cb) { m_manager.approveInviteJoinGroupApply(request, cb); });
        EXPECT_EQ(sent(), c.sent);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].code, c.code);
        EXPECT_EQ(calls[0].error, c.error);
        EXPECT_EQ(calls[0].data, request);
        std::string members;
        // Read through the DAO, because asking the facade could start a web load of its own and
        // add a request.
        ASSERT_TRUE(GroupDao().getGroupMemberList("g1", members));
        EXPECT_EQ(memberIds(members), c.members);
    }
    // The refreshed page says 20, but the stored value stays at 17, so the next member list sync
    // asks from 17 again and covers the same changes.
    EXPECT_EQ(number("select last_sequence from im_sync_multi_item where item_id = 'g1'"), 17)
        << "the refresh stores no member sequence";
}

TEST_F(MemberServiceTest, StoredJoinApplicationsAreListedAndMarkedRead)
{
    seedGroup(3);
    // Asked before any application is stored: the answer then has no "groupApplyList" key at all,
    // not an empty list.
    auto calls = run([&](const BIMCommCallback &cb) { m_manager.getGroupApplyList("g1", cb); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 0);
    EXPECT_EQ(calls[0].error, "sucess");
    EXPECT_EQ(calls[0].data, R"({"groupId":"g1"})");

    exec("insert into im_user (user_id, user_name, user_photo) values ('u7','Hal','h.png');");
    // Three rows of which one may be listed: u8 has no user row to take a name from, and the third
    // belongs to g2.
    exec("insert into im_group_apply (group_id, user_id, apply_additional, apply_time, approve_status, is_read) "
         "values ('g1','u7','hi',5,0,0),('g1','u8','unknown user',6,0,0),('g2','u7','other group',7,0,0);");
    // Marked before the list is asked for, so "isRead" 1 below shows that the mark was stored.
    calls = run([&](const BIMCommCallback &cb) { m_manager.setGroupApplyReaded("g1", "u7", cb); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 0);
    EXPECT_EQ(calls[0].error, "success");
    EXPECT_EQ(calls[0].data, "");
    calls = run([&](const BIMCommCallback &cb) { m_manager.getGroupApplyList("g1", cb); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].data, R"({"groupApplyList":[{"applyAdditional":"hi","applyTime":5,"approvStatus":0,)"
                             R"("isRead":1,"userId":"u7","userName":"Hal","userPhoto":"h.png"}],"groupId":"g1"})");
    // Marking an application that does not exist changes no row and still counts as success.
    EXPECT_EQ(run([&](const BIMCommCallback &cb) { m_manager.setGroupApplyReaded("g1", "nobody", cb); })[0].code, 0);

    // Comes last, since nothing can use the table under its old name afterwards.
    exec("alter table im_group_apply rename to im_group_apply_gone;");
    // Reading and marking must fail alike: one completion with code 1 and empty data.
    for (const auto &request : std::vector<std::function<void(const BIMCommCallback &)>>{
             [&](const BIMCommCallback &cb) { m_manager.getGroupApplyList("g1", cb); },
             [&](const BIMCommCallback &cb) { m_manager.setGroupApplyReaded("g1", "u7", cb); }}) {
        calls = run(request);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].code, 1);
        EXPECT_EQ(calls[0].error, "data base error");
        EXPECT_EQ(calls[0].data, "");
    }
}
