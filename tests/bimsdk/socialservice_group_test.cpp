// The group as a whole through the facade: create, update, remark, dismiss, quit, hand over and read,
// against the web API peer and a real encrypted store.

#include "bimsdk/bimmanager.h"
#include "bimsdk/cache/dao/groupdao.h"
#include "logcapture.h"
#include "socialservice_fixture.h"

#include <functional>

using namespace socialservice_test;

namespace {

class GroupServiceTest : public SocialServiceTest
{
protected:
    // g1: joined (own role 3) with three active members; g2: stored, not joined.
    void seedGroups()
    {
        // The two groups differ in self_role: 3 for g1 and 0 for g2, which is how the reads below
        // tell a joined group from one that is merely stored. member_num is set by hand and has to
        // agree with the member rows of g1.
        exec("insert into im_group (group_id, group_name, group_remark, group_photo, group_type, owner_id, "
             "introduction, notification, member_num, max_member_num, create_time, self_role, del_flag, "
             "apply_join_option) values ('g1','One','','ph',2,'me','intro','',3,200,1,3,0,1),"
             "('g2','Two','','',1,'u1','','',1,100,1,0,0,0);");
        // Own role 3 appears here and in im_group.self_role. Handing over and quitting have to
        // change both places.
        exec("insert into im_group_member (group_id, group_member_id, group_member_role, group_member_name, "
             "join_time, del_flag) values ('g1','me',3,'',1,0),('g1','u1',1,'',1,0),('g1','u2',1,'',1,0);");
        exec("insert into im_group_extend (id, doc_key, doc_value) values ('g1','k','v');");
    }
};

// Three members, with own role 3 and the others 1. The group and u1 each carry a custom item, and
// the two belong in different tables. There is no group id, as the server gives that in its
// answer.
const char *const kCreate =
    R"({"groupName":"Trip","ownerId":"me","introduction":"hi","groupType":2,"applyJoinOption":1,)"
    R"("customItem":[{"key":"topic","value":"ski"}],"groupMemberList":[)"
    R"({"groupMemberId":"me","groupMemberName":"Boss","groupMemberRole":3,"joinTime":10},)"
    R"({"groupMemberId":"u1","groupMemberName":"Ann","groupMemberRole":1,"joinTime":11,)"
    R"("customItem":[{"key":"seat","value":"1A"}]},)"
    R"({"groupMemberId":"u2","groupMemberName":"Bob","groupMemberRole":1,"joinTime":12}]})";

// An accepting answer that supplies what the request could not know: id, photo, member limit and
// creation time. The argument is the JSON text of the array of members that could not be added.
WebAnswer created(const char *failures)
{
    Json::Value data = json(R"({"groupId":"g9","groupPhoto":"g.png","maxMemberNum":500,"createTime":1700000000})");
    data["failureGroupMember"] = json(failures);
    return WebAnswer::envelope(0, "made", data);
}

} // namespace

TEST_F(GroupServiceTest, CreateGroupStoresTheGroupWithoutTheMembersTheServerCouldNotAdd)
{
    // u2 is named twice on purpose: the member count has to drop from 3 to 2, not to 1.
    m_peer.setAnswer("/v3/group/addGroup", created(R"([{"groupMemberId":"u2"},{"groupMemberId":"u2"}])"));
    const auto calls = run([&](const BIMCommCallback &cb) { m_manager.createGroup(kCreate, cb); });

    EXPECT_EQ(sent(), std::vector<std::string>{std::string("/v3/group/addGroup ") + kCreate});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 0);
    EXPECT_EQ(calls[0].error, "made");
    EXPECT_EQ(calls[0].thread, m_requestWorker);
    // The row is put together from both sides. Name, owner, type, introduction and join option
    // come from the request; id, photo, limit and creation time from the answer. Own role 3 is
    // that of the member entry for me, and 2 is the number of members kept.
    EXPECT_EQ(rows("select group_id, group_name, owner_id, group_type, group_photo, introduction, member_num, "
                   "max_member_num, self_role, del_flag, apply_join_option, create_time from im_group"),
              (Rows{{"g9", "Trip", "me", "2", "g.png", "hi", "2", "500", "3", "0", "1", "1700000000"}}));
    // The failed member u2 gets no row, while the others keep the name, role and join time from
    // the request.
    EXPECT_EQ(rows("select group_member_id, group_member_name, group_member_role, join_time from im_group_member "
                   "order by group_member_id"),
              (Rows{{"me", "Boss", "3", "10"}, {"u1", "Ann", "1", "11"}}));
    EXPECT_EQ(rows("select id, doc_key, doc_value from im_group_extend"), (Rows{{"g9", "topic", "ski"}}));
    // The extend row of a member is keyed by group and member together, so the seat of u1 stays
    // apart from the topic of the group.
    EXPECT_EQ(rows("select id, member_id, doc_key, doc_value from im_group_member_extend"),
              (Rows{{"g9", "u1", "seat", "1A"}}));

    std::string stored;
    // Reads the group back the way the engine does, to show that the callback's data is the stored
    // group and not the server's answer or the caller's request.
    ASSERT_TRUE(GroupDao().getGroupInfo("g9", stored));
    EXPECT_EQ(calls[0].data, stored);
    EXPECT_EQ(calls[0].data->find("u2"), std::string::npos) << "the failed member is named nowhere";
}

TEST_F(GroupServiceTest, CreateGroupCountsOnlyTheMembersItKeeps)
{
    struct Case
    {
        const char *name;
        std::string request;
        const char *failures;
        const char *memberNum;
        const char *selfRole;
    };
    // The 20 characters replaced are exactly "groupMemberId":"me" with its quotes: 15 for the key,
    // 1 for the colon and 4 for the value. The owner keeps the id me, because ownerId is another
    // key.
    std::string withoutCreator = kCreate;
    withoutCreator.replace(withoutCreator.find(R"("groupMemberId":"me")"), 20, R"("groupMemberId":"u5")");
    // In the first case u7 is not in the list, so the count stays 3. In the second there are still
    // three members, but none is the own user, and the own role becomes 0 even though ownerId is
    // me.
    const std::vector<Case> cases = {
        {"a failure that is not in the list changes nothing", kCreate, R"([{"groupMemberId":"u7"}])", "3", "3"},
        {"a list without the creator", withoutCreator, "[]", "3", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases create g9, so the rows of the first have to go before the second is checked.
        exec("delete from im_group; delete from im_group_member;");
        m_peer.setAnswer("/v3/group/addGroup", created(c.failures));
        const auto calls = run([&](const BIMCommCallback &cb) { m_manager.createGroup(c.request, cb); });
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].code, 0);
        EXPECT_EQ(rows("select member_num, self_role from im_group"), (Rows{{c.memberNum, c.selfRole}}));
    }
}

TEST_F(GroupServiceTest, CreateGroupFailuresStoreNothing)
{
    tivora::test::LogCapture log;
    struct Case
    {
        const char *name;
        std::string request;
        WebAnswer answer;
        int code;
        std::string error; // its start
        std::string data;
    };
    // The three cases fail at different points: the server says no, its answer cannot be read, or
    // the request cannot be parsed. The text "bad gateway" has 11 bytes, the size named in the
    // error.
    const std::vector<Case> cases = {
        {"refused", kCreate, WebAnswer::envelope(10010, "too many"), 10010, "too many", envelope(10010, "too many")},
        {"not JSON", kCreate, WebAnswer::raw(502, "bad gateway"), kBIMWebUnreadable,
         "the answer is not the web API's JSON (11 bytes)", ""},
        {"a request that is not JSON", "{oops", WebAnswer::envelope(), 1, "the group request is not JSON: ", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_peer.setAnswer("/v3/group/addGroup", c.answer);
        const auto calls = run([&](const BIMCommCallback &cb) { m_manager.createGroup(c.request, cb); });
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].code, c.code);
        // Just the start is compared, because the parser's own message follows for a broken
        // request.
        EXPECT_EQ(calls[0].error.substr(0, c.error.size()), c.error);
        EXPECT_EQ(calls[0].data, c.data);
    }
    // Three calls but two requests: the third stops at parsing, before anything is sent.
    EXPECT_EQ(m_peer.requestCount(), 2u) << "a request that is not JSON is not sent";
    EXPECT_TRUE(log.contains("GroupService::createGroup parse json error = "));
    EXPECT_EQ(number("select count(1) from im_group"), 0);
}

TEST_F(GroupServiceTest, UpdateGroupInfoAppliesTheCallersJsonAfterTheServerAccepts)
{
    seedGroups();
    // The join option goes from the seeded 1 to 2, and the custom key k from v to w, so each
    // change can be seen in its own table.
    const std::string update = R"({"groupId":"g1","groupName":"Renamed","applyJoinOption":2,"clientType":4,)"
                               R"("customItem":[{"key":"k","value":"w"}]})";
    auto calls = run([&](const BIMCommCallback &cb) { m_manager.updateGroupInfo(update, cb); });
    EXPECT_EQ(sent(), std::vector<std::string>{"/v3/group/updateGroup " + update});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 0);
    // The caller's JSON comes back as data on success, on refusal and for an unreadable answer
    // alike; the code and the text alone tell the three apart.
    EXPECT_EQ(calls[0].data, update);
    EXPECT_EQ(rows("select group_name, apply_join_option from im_group where group_id = 'g1'"),
              (Rows{{"Renamed", "2"}}));
    EXPECT_EQ(text("select doc_value from im_group_extend where id = 'g1'"), "w");

    m_peer.setAnswer("/v3/group/updateGroup", WebAnswer::envelope(3, "not owner"));
    calls = run(
        [&](const BIMCommCallback &cb) { m_manager.updateGroupInfo(R"({"groupId":"g1","groupName":"Again"})", cb); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 3);
    EXPECT_EQ(calls[0].error, "not owner");
    EXPECT_EQ(calls[0].data, R"({"groupId":"g1","groupName":"Again"})");
    // The refused name Again was not applied, and the name from the accepted update still stands.
    EXPECT_EQ(text("select group_name from im_group where group_id = 'g1'"), "Renamed");

    m_peer.setAnswer("/v3/group/updateGroup", WebAnswer::notJson());
    calls = run([&](const BIMCommCallback &cb) { m_manager.updateGroupInfo(update, cb); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, kBIMWebUnreadable);
    EXPECT_EQ(calls[0].data, update);
}

TEST_F(GroupServiceTest, UpdateGroupRemarkReportsTransportFailuresTheServersCodeAndStoreFailures)
{
    seedGroups();
    // Far below the 5000 ms the late answer takes, so that case ends in a timeout after about 300
    // ms.
    engineTimings().webApiTimeout = std::chrono::milliseconds(300);
    // The report is in the styled form, while the request for the same values is compact.
    const std::string remarkJson = "{\n\t\"groupId\" : \"g1\",\n\t\"groupRemark\" : \"Mine\"\n}\n";
    struct Case
    {
        const char *name;
        std::string groupId;
        WebAnswer answer;
        // The write a trigger has to block, in the words of SQL, or null when the store accepts.
        const char *refusedWrite;
        int code;
        std::string error;
        // No value means that the callback got no data at all, which is told apart here from an
        // empty text.
        std::optional<std::string> data;
        const char *stored;
    };
    // The order matters. The first five cases must leave the remark empty and the sixth stores it.
    // In the last one gx has no row, the update touches nothing and still counts as a success, and
    // g1 shows the Mine of the case before.
    const std::vector<Case> cases = {
        {"late", "g1", WebAnswer::envelope().late(std::chrono::milliseconds(5000)), nullptr, kBIMWebNoAnswer, kTimedOut,
         std::nullopt, ""},
        {"dropped", "g1", WebAnswer::drop(), nullptr, kBIMWebNoAnswer, kGotNothing, std::nullopt, ""},
        {"not JSON", "g1", WebAnswer::raw(200, "<html>"), nullptr, kBIMWebUnreadable,
         "the answer is not the web API's JSON (6 bytes)", std::nullopt, ""},
        {"refused by the server", "g1", WebAnswer::envelope(7, "no"), nullptr, 7, "no", remarkJson, ""},
        {"refused by the store", "g1", WebAnswer::envelope(0), "update on im_group", -1,
         "GroupDao::updateGroupRemark fail", std::nullopt, ""},
        {"accepted", "g1", WebAnswer::envelope(0, "ok"), nullptr, 0, "ok", remarkJson, "Mine"},
        {"accepted for a group that is not stored", "gx", WebAnswer::envelope(0), nullptr, 0, "",
         "{\n\t\"groupId\" : \"gx\",\n\t\"groupRemark\" : \"Mine\"\n}\n", "Mine"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.refusedWrite)
            refuse(c.refusedWrite);
        // Without this, sent() would also return the requests of the earlier cases.
        m_peer.clearRequests();
        m_peer.setAnswer("/v3/group/alterGroupRemark", c.answer);
        const auto calls = run([&](const BIMCommCallback &cb) { m_manager.updateGroupRemark(c.groupId, "Mine", cb); });
        if (c.refusedWrite)
            exec("drop trigger refuse_" + std::to_string(m_triggers) + ";");
        EXPECT_EQ(sent(), std::vector<std::string>{R"(/v3/group/alterGroupRemark {"clientType":4,"groupId":")" +
                                                   c.groupId + R"(","groupRemark":"Mine"})"});
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].code, c.code);
        EXPECT_EQ(calls[0].error, c.error);
        EXPECT_EQ(calls[0].data, c.data);
        EXPECT_EQ(calls[0].thread, m_requestWorker);
        // Reads g1 in every case, also in the one that names gx, to show that no other group was
        // changed.
        EXPECT_EQ(text("select group_remark from im_group where group_id = 'g1'"), c.stored);
    }
}

TEST_F(GroupServiceTest, DismissQuitAndHandOverApplyTheServersAnswer)
{
    // Seeded once for the whole sequence, so each case starts from what the one before left.
    seedGroups();
    // The last two texts of a case are a query and its expected result. Handing over gives u11131:
    // owner u1, own role 1, then the roles 1, 3 and 1 of me, u1 and u2. Quitting gives 010: own
    // role 0, the member row kept with delete flag 1 and role 0. Dismissing gives 00, as both the
    // group and its member rows are gone.
    const std::vector<RequestCase> cases = {
        {"hand over", [](BIMManager &m, const BIMCommCallback &cb) { m.transferGroupOwner("g1", "u1", cb); },
         R"(/v3/group/changeGroupOwner {"clientType":4,"groupId":"g1","groupMemberId":"u1"})", WebAnswer::envelope(), 0,
         "", R"({"code":0,"data":{"groupId":"g1"}})",
         "select owner_id || self_role || (select group_concat(group_member_role, '') from (select "
         "group_member_role from im_group_member where group_id = 'g1' order by group_member_id)) from im_group "
         "where group_id = 'g1'",
         "u11131"},
        {"hand over not answered",
         [](BIMManager &m, const BIMCommCallback &cb) { m.transferGroupOwner("g1", "u2", cb); },
         R"(/v3/group/changeGroupOwner {"clientType":4,"groupId":"g1","groupMemberId":"u2"})",
         WebAnswer::raw(500, "oops"), kBIMWebUnreadable, "the answer is not the web API's JSON (4 bytes)",
         R"({"code":1012,"data":{"groupId":"g1"}})", "select owner_id from im_group where group_id = 'g1'", "u1"},
        {"quit refused", [](BIMManager &m, const BIMCommCallback &cb) { m.quitGroup("g1", cb); },
         R"(/v3/group/quitGroup {"clientType":4,"groupId":"g1","groupMemberId":"me"})", WebAnswer::envelope(5, "owner"),
         5, "owner", R"({"groupId":"g1"})", "select self_role from im_group where group_id = 'g1'", "1"},
        {"quit not answered", [](BIMManager &m, const BIMCommCallback &cb) { m.quitGroup("g1", cb); },
         R"(/v3/group/quitGroup {"clientType":4,"groupId":"g1","groupMemberId":"me"})", WebAnswer::drop(),
         kBIMWebNoAnswer, kGotNothing, R"({"groupId":"g1"})", "select self_role from im_group where group_id = 'g1'",
         "1"},
        {"quit", [](BIMManager &m, const BIMCommCallback &cb) { m.quitGroup("g1", cb); },
         R"(/v3/group/quitGroup {"clientType":4,"groupId":"g1","groupMemberId":"me"})", WebAnswer::envelope(), 0, "",
         R"({"groupId":"g1"})",
         "select self_role || (select del_flag || group_member_role from im_group_member where group_id = 'g1' and "
         "group_member_id = 'me') from im_group where group_id = 'g1'",
         "010"},
        {"dismiss", [](BIMManager &m, const BIMCommCallback &cb) { m.dismissGroup("g1", cb); },
         R"(/v3/group/destroyGroup {"clientType":4,"groupId":"g1"})", WebAnswer::envelope(0, "gone"), 0, "gone",
         R"({"groupId":"g1"})",
         "select (select count(1) from im_group where group_id = 'g1') || (select count(1) from im_group_member "
         "where group_id = 'g1')",
         "00"},
    };
    // Has to run in list order: quitting expects the own role 1 left by the hand over, and
    // dismissing comes last because it removes g1.
    for (const RequestCase &c : cases)
        expectRequest(c);
    m_peer.setAnswer("/v3/group/destroyGroup", WebAnswer::notJson());
    // Uses g2, since g1 no longer exists by now.
    const auto calls = run([&](const BIMCommCallback &cb) { m_manager.dismissGroup("g2", cb); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, kBIMWebUnreadable);
    EXPECT_EQ(calls[0].data, R"({"groupId":"g2"})");
    // Without a readable answer the group stays, as the dismissal is not known to have happened.
    EXPECT_EQ(number("select count(1) from im_group where group_id = 'g2'"), 1);
}

// --- reading groups ----------------------------------------------------------------------------------

TEST_F(GroupServiceTest, GroupsInfoAnswersFromTheStoreThenAgainAfterFetchingUnknownGroups)
{
    seedGroups();
    Completions done;
    m_manager.getGroupsInfo(R"({"groupIdList":["gx","g1","g2"]})", done.callback());
    // Two completions belong to this one call: the first is answered from the store, the second
    // follows once the fetch is done.
    ASSERT_TRUE(done.waitFor(2));
    drain();
    const auto calls = done.calls();
    ASSERT_EQ(calls.size(), 2u);
    // gx is stored nowhere and is left out without an error. g1 has a customItem array, while g2,
    // which has no extend rows, lacks the key.
    const std::string groups =
        R"({"groupIdList":[{"applyJoinOption":1,"customItem":[{"key":"k","value":"v"}],"delFlag":0,)"
        R"("groupId":"g1","groupName":"One","groupPhoto":"ph","groupRemark":"","groupType":2,"introduction":"intro",)"
        R"("maxMemberNum":200,"memberNum":3,"ownerId":"me","selfRole":3},{"applyJoinOption":0,"delFlag":0,)"
        R"("groupId":"g2","groupName":"Two","groupPhoto":"","groupRemark":"","groupType":1,"introduction":"",)"
        R"("maxMemberNum":100,"memberNum":1,"ownerId":"u1","selfRole":0}]})";
    // Both completions have to be identical, because the peer's default answer brings nothing new.
    // They arrive on the callback worker, not on the request worker that most other calls here
    // use.
    for (const Completion &c : calls) {
        EXPECT_EQ(c.code, 0);
        EXPECT_EQ(c.error, "sucess");
        EXPECT_EQ(c.data, groups);
        EXPECT_EQ(c.thread, m_callbackWorker);
    }

    // Asked again after the same login: the joined group was fetched already, the other group is fetched again.
    Completions joinedOnly;
    m_manager.getGroupsInfo(R"({"groupIdList":["g1"]})", joinedOnly.callback());
    // Draining instead of waiting for a count is needed here, as the point is that no second
    // completion follows.
    drain();
    EXPECT_EQ(joinedOnly.count(), 1u);
    Completions notJoined;
    m_manager.getGroupsInfo(R"({"groupIdList":["g2"]})", notJoined.callback());
    drain();
    // g2 has own role 0 and is not remembered as fetched, so the call again answers from the store
    // and once more after the fetch.
    EXPECT_EQ(notJoined.count(), 2u);
}

TEST_F(GroupServiceTest, JoinedGroupsStoredAtLoginAreNotFetchedAgain)
{
    seedGroups();
    // A fourth row for g1 whose delete flag is set, which the member list request further down
    // must not be misled by.
    exec("insert into im_group_member (group_id, group_member_id, group_member_role, del_flag) values "
         "('g1','u9',1,1);");
    // Cleared first, so what the next call fills in comes from the store alone and not from an
    // earlier fetch.
    SdkContext::instance().clearGroupSets();
    ASSERT_TRUE(GroupDao().saveExistGroupInSDK());

    Completions groups;
    m_manager.getGroupsInfo(R"({"groupIdList":["g1"]})", groups.callback());
    drain();
    // g1 was entered as known from the store, so a single answer is enough even though nothing was
    // fetched in this test.
    EXPECT_EQ(groups.count(), 1u);

    // A removed member row does not count as a loaded member list: the first member list request loads it.
    Completions members;
    m_manager.getGroupMemberInfoList("g1", members.callback());
    drain();
    EXPECT_EQ(members.count(), 2u);
    // Counts the requests of both calls together, so it also proves that the group info call sent
    // none.
    EXPECT_EQ(m_peer.requestCount(), 1u);
    EXPECT_EQ(m_peer.requests()[0].path, "/v3/group/syncGroupMemberList");
}

TEST_F(GroupServiceTest, GroupsInfoWithoutStoredGroupsAnswersWithTheRequestedIds)
{
    struct Case
    {
        const char *name;
        std::string request;
        // 2 when the ids can be fetched and the store is asked again, 1 when there is nothing to
        // fetch.
        size_t completions;
        std::string data;
    };
    // If nothing is found, the ids asked for come back as plain strings where group objects would
    // stand. A request that cannot be parsed gives the text null.
    const std::vector<Case> cases = {
        {"unknown ids", R"({"groupIdList":["gx","gy"]})", 2, R"({"groupIdList":["gx","gy"]})"},
        {"not JSON", "{", 1, "null"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto calls = run([&](const BIMCommCallback &cb) { m_manager.getGroupsInfo(c.request, cb); });
        ASSERT_EQ(calls.size(), c.completions);
        for (const Completion &got : calls) {
            // 2 marks an answer without stored groups, where a call that finds some reports 0; the
            // text is the same for both.
            EXPECT_EQ(got.code, 2);
            EXPECT_EQ(got.error, "sucess");
            EXPECT_EQ(got.data, c.data);
            EXPECT_EQ(got.thread, m_callbackWorker);
        }
    }

    // Takes the table away under its name, so that reading the groups fails in the database and
    // does not merely find nothing.
    exec("alter table im_group rename to im_group_gone;");
    const auto calls =
        run([&](const BIMCommCallback &cb) { m_manager.getGroupsInfo(R"({"groupIdList":["g1"]})", cb); });
    // The number of completions is left open here; the first one has to carry the failure.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].code, 1);
    EXPECT_EQ(calls[0].error, "data base error!");
    EXPECT_EQ(calls[0].data, "");
    // The failure is reported straight from the request worker, while the answers above came
    // through the callback worker.
    EXPECT_EQ(calls[0].thread, m_requestWorker);
}

TEST_F(GroupServiceTest, JoinedGroupListComesFromTheStore)
{
    auto calls = run([&](const BIMCommCallback &cb) { m_manager.getJoinedGroupList(cb); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 0);
    EXPECT_EQ(calls[0].error, "");
    // With no joined group the data is the text null, not an empty array, and the code is still 0.
    EXPECT_EQ(calls[0].data, "null");

    seedGroups();
    calls = run([&](const BIMCommCallback &cb) { m_manager.getJoinedGroupList(cb); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].thread, m_requestWorker);
    // g2 is stored too but has own role 0, so it is missing from the list. The entries have keys
    // of their own: unlike the group info above, they carry groupMemberRole and notification but
    // no owner.
    EXPECT_EQ(calls[0].data,
              R"({"groupIdList":[{"applyJoinOption":1,"groupId":"g1","groupMemberRole":3,"groupName":"One",)"
              R"("groupPhoto":"ph","groupRemark":"","groupType":2,"introduction":"intro","maxMemberNum":200,)"
              R"("memberNum":3,"notification":""}]})");
    EXPECT_TRUE(run([&](const BIMCommCallback &cb) { m_manager.shutupGroup("g1", "u1", 60, cb); }).empty());
}
