// Friends, friend applications, the black list and friend groups through the facade, against the web API
// peer and a real encrypted store.

#include "bimsdk/bimmanager.h"
#include "bimsdk/network/webapi/webapicall.h"
#include "logcapture.h"
#include "socialservice_fixture.h"

#include <functional>

using namespace socialservice_test;

namespace {

using FriendServiceTest = SocialServiceTest;

// A body in the styled form, from its member lines.
std::string styled(std::initializer_list<const char *> members)
{
    // Each member goes on its own tab-indented line and the text ends with a newline after the
    // closing brace. styled({R"("fromId" : "me")"}) gives "{\n\t\"fromId\" : \"me\"\n}\n". Callers
    // pass the members in the key order they expect on the wire, because the result is compared as
    // plain text.
    std::string text = "{\n";
    size_t i = 0;
    // The counter is raised before it is compared, so the last member is the one that gets no
    // comma: with two members the first sees 1 < 2 and the second 2 < 2.
    for (const char *member : members)
        text += std::string("\t") + member + ((++i < members.size()) ? ",\n" : "\n");
    return text + "}\n";
}

} // namespace

// --- requests that only ask the server -----------------------------------------------------------

struct WebFormCase
{
    // Becomes the last part of the test's name, so it has to be unique within the list and made of
    // letters, digits and underscores.
    const char *name;
    const char *path;
    // The exact text expected after the path. It is compared as a string, so spacing and key order
    // count, and the two layouts in the list below are not interchangeable.
    std::string body;
    // True when the callback has to run on the calling thread before the call returns, false when
    // it has to come from the request worker.
    bool callersThread;
    // Makes the one facade call under test, passing the arguments that produce the body above and
    // handing on the callback it is given.
    std::function<void(BIMManager &, const BIMCommCallback &)> call;
};

// GoogleTest finds this through the parameter's namespace and prints the name on a failure.
// Without it the struct would be shown as a dump of its bytes.
void PrintTo(const WebFormCase &c, std::ostream *out)
{
    *out << c.name;
}

// TEST_P needs both a test fixture and a parameter source. The fixture is shared with the plain
// TEST_F cases, so the parameter is mixed in here and not in the base.
class FriendWebForm : public FriendServiceTest, public ::testing::WithParamInterface<WebFormCase>
{};

// One body serves every row of the list: a first call gets a readable refusal, a second call an
// answer that cannot be parsed.
TEST_P(FriendWebForm, SendsItsBodyAndReportsThePeersCodeAndReply)
{
    const WebFormCase &c = GetParam();
    // The content has no meaning to the call. It is there to show that the reply reaches the
    // caller unchanged, nested array included.
    const Json::Value data = json(R"({"anything":[1,2]})");
    m_peer.setAnswer(c.path, WebAnswer::envelope(6, "peer says", data));
    Completions done;
    c.call(m_manager, done.callback());
    // This has to be checked before the wait below. Once waitFor has returned, a callback that ran
    // inside the call and one that ran later on the worker look the same in the count.
    if (c.callersThread) {
        EXPECT_EQ(done.count(), 1u) << "completed before the call returned";
    }
    // Fatal on purpose, since the checks below read the one completion and would have nothing to
    // read if none had come.
    ASSERT_TRUE(done.waitFor(1));
    // A second, unwanted completion gets its chance to arrive here, before done.only() is asked
    // for the single one.
    drain();

    // Comparing the whole vector also shows that the call made a single request. Each entry is the
    // path, a space and the body.
    EXPECT_EQ(sent(), std::vector<std::string>{std::string(c.path) + " " + c.body});
    const Completion got = done.only();
    EXPECT_EQ(got.code, 6);
    EXPECT_EQ(got.error, "peer says");
    // The callback's data is the peer's whole envelope with code, text and data, not just the
    // inner data value.
    EXPECT_EQ(got.data, envelope(6, "peer says", data));
    EXPECT_EQ(got.userData, kUserData);
    // The two kinds of call differ in the thread that completes them, and a caller that takes
    // locks around the call depends on which one it is.
    EXPECT_EQ(got.thread, c.callersThread ? std::this_thread::get_id() : m_requestWorker);

    // An answer that is not JSON is reported with the engine's own code.
    m_peer.setAnswer(c.path, WebAnswer::notJson());
    // A fresh recorder keeps this round's completion apart from the first one, so only() can be
    // used again.
    Completions unreadable;
    c.call(m_manager, unreadable.callback());
    ASSERT_TRUE(unreadable.waitFor(1));
    drain();
    EXPECT_EQ(unreadable.only().code, kBIMWebUnreadable);
}

// Some calls send compact JSON and others the styled form, and each row fixes the one its call
// uses. The rows marked true are the two that complete on the caller's thread. An empty id list,
// as given to deleteFriendGroup, leaves just fromId in the body.
INSTANTIATE_TEST_SUITE_P(
    Requests, FriendWebForm,
    ::testing::Values(
        WebFormCase{"CheckFriend", "/v3/friendship/checkFriend", R"({"checkType":2,"fromId ":"me","toId":["u1","u2"]})",
                    false,
                    [](BIMManager &m, const BIMCommCallback &cb) {
                        // The number is the second argument of the facade call and has to come out
                        // as checkType, while the list comes out as toId.
                        m.checkFriend({"u1", "u2"}, 2, cb);
                    }},
        WebFormCase{"GetFriendsInfo", "/v3/friendship/getFriendList", R"({"fromId":"me","toIds":["u1"]})", false,
                    [](BIMManager &m, const BIMCommCallback &cb) { m.getFriendsInfo({"u1"}, cb); }},
        WebFormCase{"CreateFriendGroup", "/v3/friendship/addGroup",
                    R"({"fromId":"me","groupNameList":["Work"],"toIds":["u1"]})", true,
                    [](BIMManager &m, const BIMCommCallback &cb) { m.createFriendGroup({"Work"}, {"u1"}, cb); }},
        WebFormCase{"GetFriendGroups", "/v3/friendship/getFriendListByGroup",
                    styled({R"("fromId" : "me")", R"("groupIdList" : [ "fg1" ])"}), true,
                    [](BIMManager &m, const BIMCommCallback &cb) { m.getFriendGroups({"fg1"}, cb); }},
        WebFormCase{"DeleteFriendGroup", "/v3/friendship/deleteGroup", styled({R"("fromId" : "me")"}), false,
                    [](BIMManager &m, const BIMCommCallback &cb) { m.deleteFriendGroup({}, cb); }},
        WebFormCase{"RenameFriendGroup", "/v3/friendship/renameFriendGroup",
                    styled({R"("fromId" : "me")", R"("groupId" : "fg1")", R"("groupNewName" : "Team")"}), false,
                    [](BIMManager &m, const BIMCommCallback &cb) { m.renameFriendGroup("fg1", "Team", cb); }},
        WebFormCase{"AddFriendsToFriendGroup", "/v3/friendship/addFriendsToFriendGroup",
                    styled({R"("friendIdList" : [ "u1" ])", R"("fromId" : "me")", R"("groupId" : "fg1")"}), false,
                    [](BIMManager &m, const BIMCommCallback &cb) { m.addFriendsToFriendGroup("fg1", {"u1"}, cb); }},
        WebFormCase{"DeleteFriendsFromFriendGroup", "/v3/friendship/deleteFriendsFromFriendGroup",
                    styled({R"("friendIdList" : [ "u1", "u2" ])", R"("fromId" : "me")", R"("groupId" : "fg1")"}), false,
                    [](BIMManager &m, const BIMCommCallback &cb) {
                        m.deleteFriendsFromFriendGroup("fg1", {"u1", "u2"}, cb);
                    }}),
    [](const ::testing::TestParamInfo<WebFormCase> &info) { return std::string(info.param.name); });

// --- friends -------------------------------------------------------------------------------------

TEST_F(FriendServiceTest, AddFriendStoresTheFriendsTheServerAddedAndReportsTheRequest)
{
    // Shifts the clock the engine uses for its own time stamps. The stored join time further down
    // has to carry this offset.
    SdkContext::instance().setDiffTime(1000);
    // u1 is known as a user but has no remark yet, so the test can tell an update of that row from
    // an insert. u2 has no row, and none may appear.
    exec("insert into im_user (user_id, user_name, remark) values ('u1','Ann','');");
    // Both entries carry their own source, remark and group, so every value that ends up in the
    // store shows which entry it came from.
    const std::string request =
        R"({"data":[{"addSource":"search","groupId":"fg1","groupName":"Work","groupSequence":5,"remark":"R1",)"
        R"("toId":"u1"},{"addSource":"qr","groupId":"fg2","groupName":"Home","groupSequence":6,"remark":"R2",)"
        R"("toId":"u2"}],"fromId":"me"})";
    // Three outcomes in one answer: u1 is accepted, u2 is turned down with 30001, and u9 is
    // reported as accepted although the request never named it. A single friend, u1, may be
    // stored.
    m_peer.setAnswer("/v3/friendship/addFriend",
                     WebAnswer::envelope(0, "",
                                         json(R"({"resultItems":[{"code":0,"toId":"u1"},)"
                                              R"({"code":30001,"toId":"u2"},{"code":0,"toId":"u9"}]})")));
    const auto calls = run([&](const BIMCommCallback &cb) { m_manager.addFriend(request, cb); });

    // The caller's text is sent as it stands, not parsed and written anew.
    EXPECT_EQ(sent(), std::vector<std::string>{"/v3/friendship/addFriend " + request});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 0);
    EXPECT_EQ(calls[0].thread, m_requestWorker);
    // The report is the request with the results written into it: the outer code, and a code in
    // the entry of u1. The entry of u2 gets none, although the server sent 30001 for it. Both
    // sides are parsed, so key order and spacing do not matter here.
    Json::Value expected = json(request);
    expected["code"] = 0;
    expected["data"][0]["code"] = 0;
    EXPECT_EQ(json(*calls[0].data), expected);
    // One row means that neither the refused u2 nor the unrequested u9 was written.
    EXPECT_EQ(rows("select user_id, add_source from im_friend"), (Rows{{"u1", "search"}}));
    // The join time is taken when the answer is handled and nowSeconds() is read afterwards, so
    // the difference can be a little under the offset of 1000. The bound of 990 leaves ten seconds
    // for a slow run.
    EXPECT_GE(number("select join_friend_time from im_friend"), webapi::nowSeconds() + 990);
    // The remark from the request replaced the empty one in the existing row, and no row was made
    // for u2.
    EXPECT_EQ(rows("select user_id, remark from im_user"), (Rows{{"u1", "R1"}}));
    // Groups are stored for accepted entries: fg1 came with u1, while fg2 came with the refused u2
    // and is missing.
    EXPECT_EQ(rows("select group_id, group_name, group_sequence from im_friend_group"), (Rows{{"fg1", "Work", "5"}}));
}

// Each case makes the same call with a different bad answer, and none of them may leave a friend
// behind.
TEST_F(FriendServiceTest, AddFriendReportsRefusalsAndUnreadableAnswers)
{
    struct Case
    {
        const char *name;
        WebAnswer answer;
        int code;
        // A piece of the expected text, not the whole of it; the check below looks for it anywhere
        // in the reported error.
        std::string error;
        std::string data;
    };
    // When the server refuses but lists items, the report holds just their codes, so u1 and its
    // remark do not come back. Without items the data array is left out altogether. For an
    // unreadable answer the engine's own code appears both as the callback's code and inside the
    // data.
    const std::vector<Case> cases = {
        {"refused", WebAnswer::envelope(30002, "limit", json(R"({"resultItems":[{"code":30001,"toId":"u1"}]})")), 30002,
         "limit", R"({"code":30002,"data":[{"code":30001}]})"},
        {"refused without items", WebAnswer::envelope(30003, "off"), 30003, "off", R"({"code":30003})"},
        {"not JSON", WebAnswer::notJson(), kBIMWebUnreadable, "not the web API's JSON", R"({"code":1012})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_peer.setAnswer("/v3/friendship/addFriend", c.answer);
        const auto calls = run(
            [&](const BIMCommCallback &cb) { m_manager.addFriend(R"({"data":[{"toId":"u1","remark":"R"}]})", cb); });
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].code, c.code);
        // The unreadable case reports a longer message that includes the size of the answer, so an
        // equality check would fail there. The actual text is printed to make a mismatch readable.
        EXPECT_NE(calls[0].error.find(c.error), std::string::npos) << calls[0].error;
        EXPECT_EQ(calls[0].data, c.data);
    }
    // Checked once after the loop, which is enough because a row written by any of the cases would
    // still be there.
    EXPECT_EQ(number("select count(1) from im_friend"), 0);
}

TEST_F(FriendServiceTest, DeleteFriendListRemovesTheFriendLocallyOrSaysWhy)
{
    // Clears before it inserts, so it can be run again for the second round. u1 is given an entry
    // in each dependent table, and u2 is the friend that has to survive the deletion of u1.
    auto seed = [this] {
        exec("delete from im_friend; delete from im_friend_extend; delete from im_friend_group_relation;");
        exec("insert into im_friend (user_id, add_source, join_friend_time) values ('u1','s',1),('u2','s',1);");
        exec("insert into im_friend_extend (id, doc_key, doc_value) values ('u1','k','v');");
        exec("insert into im_friend_group_relation (group_id, friend_id) values ('fg1','u1');");
        // The application rows are not cleared above, so replace is needed: it puts the status
        // back to 2 after an earlier round changed it.
        exec("replace into im_friend_apply (user_id, approve_status) values ('u1', 2);");
    };
    seed();
    m_peer.setAnswer("/v3/friendship/deleteFriend", WebAnswer::envelope(0, "done"));
    // The 0 is sent as deleteType, next to the list sent as toIds.
    auto calls = run([&](const BIMCommCallback &cb) { m_manager.deleteFriendList({"u1"}, 0, cb); });
    EXPECT_EQ(sent(),
              std::vector<std::string>{
                  R"(/v3/friendship/deleteFriend {"clientType":4,"deleteType":0,"fromId":"me","toIds":["u1"]})"});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 0);
    // The server's text is handed on for a success too, not just for a refusal.
    EXPECT_EQ(calls[0].error, "done");
    EXPECT_EQ(calls[0].data, envelope(0, "done"));
    EXPECT_EQ(rows("select user_id from im_friend"), (Rows{{"u2"}}));
    // Counts cannot be negative, so a sum of 0 proves that both dependent tables lost their rows
    // for u1.
    EXPECT_EQ(number("select count(1) from im_friend_extend") + number("select count(1) from im_friend_group_relation"),
              0);
    // The application row stays, but its status moves from the seeded 2 to 4, the same value that
    // deleting an application sends to the server.
    EXPECT_EQ(number("select approve_status from im_friend_apply where user_id = 'u1'"), 4);

    // The first round removed u1, so the tables are filled again before the server is made to
    // refuse.
    seed();
    m_peer.setAnswer("/v3/friendship/deleteFriend", WebAnswer::envelope(40, "not a friend"));
    calls = run([&](const BIMCommCallback &cb) { m_manager.deleteFriendList({"u1"}, 0, cb); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 40) << "the server's code and text";
    EXPECT_EQ(calls[0].error, "not a friend");
    EXPECT_EQ(calls[0].data, envelope(40, "not a friend"));

    // The trigger has to come after the last seed(), which deletes from im_friend itself and would
    // be refused too.
    refuse("delete on im_friend");
    m_peer.setAnswer("/v3/friendship/deleteFriend", WebAnswer::envelope(0));
    calls = run([&](const BIMCommCallback &cb) { m_manager.deleteFriendList({"u1"}, 0, cb); });
    ASSERT_EQ(calls.size(), 1u);
    // A store failure after the server's yes is reported as -1 with a fixed text, yet the data is
    // still the server's envelope with code 0. A caller therefore has to look at the callback's
    // code, not at the one in the data.
    EXPECT_EQ(calls[0].code, -1);
    EXPECT_EQ(calls[0].error, "data base error!");
    EXPECT_EQ(calls[0].data, envelope(0));
    // No seed() ran since the refusal by the server, so two rows show that neither that refusal
    // nor the failed delete removed u1.
    EXPECT_EQ(number("select count(1) from im_friend"), 2);
}

TEST_F(FriendServiceTest, UpdateFriendInfosAppliesTheUpdateAfterTheServerAccepts)
{
    exec("insert into im_user (user_id, user_name, remark) values ('u1','Ann','');");
    // The two kinds of item end up in different tables: the standard key remark in im_user, the
    // custom key k as a row of im_friend_extend.
    const std::string update = R"({"data":[{"toId":"u1","standardItem":[{"key":"remark","value":"Buddy"}],)"
                               R"("customItem":[{"key":"k","value":"v"}]}]})";
    // No answer is set before this call, so it relies on the peer accepting a request by default.
    auto calls = run([&](const BIMCommCallback &cb) { m_manager.updateFriendInfos(update, cb); });
    EXPECT_EQ(sent(), std::vector<std::string>{"/v3/friendship/updateFriend " + update});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 0);
    // After a success the caller gets its own update back, unlike after a refusal, where the data
    // is the server's envelope.
    EXPECT_EQ(calls[0].data, update);
    EXPECT_EQ(calls[0].thread, m_requestWorker);
    EXPECT_EQ(text("select remark from im_user"), "Buddy");
    EXPECT_EQ(rows("select id, doc_key, doc_value from im_friend_extend"), (Rows{{"u1", "k", "v"}}));

    m_peer.setAnswer("/v3/friendship/updateFriend", WebAnswer::envelope(12, "refused"));
    // Tries to replace the stored Buddy with X, so the last check can tell whether a refused
    // update was applied.
    calls = run([&](const BIMCommCallback &cb) {
        m_manager.updateFriendInfos(R"({"data":[{"toId":"u1","standardItem":[{"key":"remark","value":"X"}]}]})", cb);
    });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 12);
    EXPECT_EQ(calls[0].data, envelope(12, "refused"));
    EXPECT_EQ(text("select remark from im_user"), "Buddy");
}

TEST_F(FriendServiceTest, FriendListsComeFromTheStore)
{
    // u2 is a user, a friend and on the black list at once, which is what separates the two ways
    // of reading the friends below.
    exec("insert into im_user (user_id, user_name, remark, user_type) values ('u1','Ann','A',0),('u2','Bob','',0);");
    exec("insert into im_friend (user_id, add_source, join_friend_time) values ('u1','s',1),('u2','t',2);");
    exec("insert into im_blacklist (user_id, black_time) values ('u2', 5);");
    // The callback form leaves out friends on the black list, so u1 alone is expected. Columns
    // without a value come back as empty strings, and userType as the string "0", not a number.
    const auto calls = run([&](const BIMCommCallback &cb) { m_manager.getFriendList(cb); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].thread, m_requestWorker);
    EXPECT_EQ(calls[0].data, R"({"code":0,"error":"","friendList":[{"remark":"A","userId":"u1","userName":"Ann",)"
                             R"("userPhoto":"","userSex":"","userSign":"","userType":"0"}]})");

    // The overload without a callback returns the records directly on the calling thread.
    const std::list<BIMFriendInfo> friends = m_manager.getFriendList();
    // Fatal, because front() on an empty list would be undefined.
    ASSERT_EQ(friends.size(), 2u) << "the record form lists black-listed friends too";
    EXPECT_EQ(friends.front().friendId(), "u1");
    EXPECT_EQ(friends.front().friendRemark(), "A");

    EXPECT_TRUE(run([&](const BIMCommCallback &cb) { m_manager.setFriendInfo(BIMFriendInfo(), cb); }).empty());
}

// --- applications ----------------------------------------------------------------------------------

TEST_F(FriendServiceTest, ApplicationListLeavesOutApplyTypeOneAndCountsUnread)
{
    // a1 is unread with type 0, a2 unread with type 1, a3 already read with type 2. That lets the
    // test tell a filter on the type from one on the read flag.
    exec("insert into im_friend_apply (user_id, user_name, user_photo, apply_type, apply_remark, approve_status, "
         "is_read, expire_time) values ('a1','Al','p1',0,'hi',1,0,99),('a2','Bo','p2',1,'x',1,0,99),"
         "('a3','Cy','p3',2,'yo',2,1,77);");
    auto calls = run([&](const BIMCommCallback &cb) { m_manager.getFriendApplicationList(cb); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 0);
    EXPECT_EQ(calls[0].thread, m_requestWorker);
    // a1 and a3 are listed. The unread count is 1 and not 2, because a2 is kept out of the count
    // as well as out of the list.
    EXPECT_EQ(calls[0].data,
              R"({"code":0,"data":{"friendshipApplyList":[{"applyToRemark":"hi","approvStatus":1,"expireTime":99,)"
              R"("fromId":"a1","fromUserName":"Al","fromUserPhoto":"p1"},{"applyToRemark":"yo","approvStatus":2,)"
              R"("expireTime":77,"fromId":"a3","fromUserName":"Cy","fromUserPhoto":"p3"}],"unreadCount":1}})");

    // Leaves a2 as the only row. The result then has to be an empty array and a count of 0, not
    // null or a missing key.
    exec("delete from im_friend_apply where apply_type != 1;");
    calls = run([&](const BIMCommCallback &cb) { m_manager.getFriendApplicationList(cb); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].data, R"({"code":0,"data":{"friendshipApplyList":[],"unreadCount":0}})");
}

struct AnswerCase
{
    const char *name;
    // The value expected both in the request as approvStatus and in the stored row as
    // approve_status.
    int status;
    std::function<void(BIMManager &, const BIMCommCallback &)> call;
};

void PrintTo(const AnswerCase &c, std::ostream *out)
{
    *out << c.name;
}

// A second parameter type needs its own fixture class, since a suite takes its cases from one
// WithParamInterface.
class FriendApplicationAnswer : public FriendServiceTest, public ::testing::WithParamInterface<AnswerCase>
{};

// The same checks run for accepting, refusing and ignoring; the three differ in the status alone.
TEST_P(FriendApplicationAnswer, SendsTheAnswerFetchesTheFriendAndMarksTheApplication)
{
    const AnswerCase &c = GetParam();
    // Status 1, unread and time 0 are starting values that a handled application has to leave:
    // after accepting, for example, the row holds status 2 and read flag 1.
    exec("insert into im_friend_apply (user_id, approve_status, is_read, approv_time) values ('a1', 1, 0, 0);");
    m_peer.setAnswer(
        "/v3/friendship/getFriendList",
        WebAnswer::envelope(0, "",
                            json(R"({"resultItems":[{"code":0,"friendInfo":{"userId":"a1","remark":"Al",)"
                                 R"("addSource":"card","joinFriendTime":1700000000,)"
                                 R"("customItem":[{"key":"k","value":"v"}],)"
                                 R"("groups":[{"friendGroupId":"fg1","friendGroupName":"Work","friendSequence":3}]},)"
                                 R"("userProfile":{"userId":"a1","userName":"Alan","userPhoto":"a.png"}}]})")));
    const auto calls = run([&](const BIMCommCallback &cb) { c.call(m_manager, cb); });

    const std::string answer =
        R"({"approvStatus":)" + std::to_string(c.status) + R"(,"clientType":4,"friendId":"a1","fromId":"me"})";
    // The order is part of the check: the answer to the application goes out first, and the friend
    // is fetched once the server has taken it.
    EXPECT_EQ(sent(), (std::vector<std::string>{"/v3/friendship/approvFriendApply " + answer,
                                                R"(/v3/friendship/getFriendList {"fromId":"me","toIds":["a1"]})"}));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 0);
    // The report names the friend by id. Nothing of the fetched record is in it, so a caller reads
    // the details from the store.
    EXPECT_EQ(calls[0].data, R"({"code":0,"error":"","friendId":"a1"})");
    EXPECT_EQ(calls[0].thread, m_requestWorker);
    EXPECT_EQ(rows("select approve_status, is_read from im_friend_apply"), (Rows{{std::to_string(c.status), "1"}}));
    // The row was inserted with time 0, so any larger value shows that the moment of the answer
    // was recorded.
    EXPECT_GT(number("select approv_time from im_friend_apply"), 0);
    // The join time is the one the server sent, not the local clock as when a friend is added
    // directly.
    EXPECT_EQ(rows("select user_id, add_source, join_friend_time from im_friend"),
              (Rows{{"a1", "card", "1700000000"}}));
    // The row joins two parts of the fetched item: the name Alan comes from userProfile, the
    // remark Al from friendInfo.
    EXPECT_EQ(rows("select user_name, remark from im_user where user_id = 'a1'"), (Rows{{"Alan", "Al"}}));
    EXPECT_EQ(rows("select group_id, friend_id from im_friend_group_relation"), (Rows{{"fg1", "a1"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FriendApplicationAnswer,
    ::testing::Values(
        AnswerCase{"Accept", 2,
                   [](BIMManager &m, const BIMCommCallback &cb) { m.acceptFriendApplication("a1", 77, cb); }},
        AnswerCase{"Refuse", 3, [](BIMManager &m, const BIMCommCallback &cb) { m.refuseFriendApplication("a1", cb); }},
        AnswerCase{"Ignore", 0, [](BIMManager &m, const BIMCommCallback &cb) { m.ignoreFriendApplication("a1", cb); }}),
    [](const ::testing::TestParamInfo<AnswerCase> &info) { return std::string(info.param.name); });

TEST_F(FriendServiceTest, AnAcceptedApplicationIsMarkedAndReportedEvenWhenTheFriendFetchFails)
{
    // Created before the calls, so the lines they log are captured.
    tivora::test::LogCapture log;
    exec("insert into im_friend_apply (user_id, approve_status, is_read) values ('a1', 1, 0);");
    // Two ways for the fetch to fail: the server answers with code 5, or it closes the connection
    // without an answer. The accepted application has to be reported as a success in both.
    for (const WebAnswer &fetch : {WebAnswer::envelope(5, "busy"), WebAnswer::drop()}) {
        // The first round leaves status 2 and read flag 1. Without this reset the second round
        // would pass its check even if it wrote nothing.
        exec("update im_friend_apply set approve_status = 1, is_read = 0;");
        m_peer.setAnswer("/v3/friendship/getFriendList", fetch);
        const auto calls = run([&](const BIMCommCallback &cb) { m_manager.acceptFriendApplication("a1", 0, cb); });
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].code, 0);
        EXPECT_EQ(calls[0].data, R"({"code":0,"error":"","friendId":"a1"})");
        EXPECT_EQ(rows("select approve_status, is_read from im_friend_apply"), (Rows{{"2", "1"}}));
        EXPECT_EQ(number("select count(1) from im_friend"), 0);
    }
    // The fetch's code goes to the log alone, since the callback reported 0. This is the line of
    // the first round.
    EXPECT_TRUE(log.contains("FriendshipService::dealFriendApplication ret code = 5"));

    // The server refusing the answer stores nothing and reports its code; an unreadable answer the engine's own.
    exec("update im_friend_apply set approve_status = 1, is_read = 0;");
    // From here the answer to the application itself fails, so the row reset just above has to
    // stay at 1 and 0.
    m_peer.setAnswer("/v3/friendship/approvFriendApply", WebAnswer::envelope(8, "expired"));
    auto calls = run([&](const BIMCommCallback &cb) { m_manager.refuseFriendApplication("a1", cb); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 8);
    EXPECT_EQ(calls[0].error, "expired");
    EXPECT_EQ(calls[0].data, R"({"code":8,"error":"expired","friendId":"a1"})");
    m_peer.setAnswer("/v3/friendship/approvFriendApply", WebAnswer::notJson());
    calls = run([&](const BIMCommCallback &cb) { m_manager.ignoreFriendApplication("a1", cb); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, kBIMWebUnreadable);
    // The report for an unreadable answer has no error key, while the one for a refusal above
    // carries the server's text.
    EXPECT_EQ(calls[0].data, R"({"code":1012,"friendId":"a1"})");
    // One check covers both failed calls, as a write by either of them would have changed the row.
    EXPECT_EQ(rows("select approve_status, is_read from im_friend_apply"), (Rows{{"1", "0"}}));
}

TEST_F(FriendServiceTest, DeleteApplicationRemovesTheRowOrReportsWhyNot)
{
    exec("insert into im_friend_apply (user_id, approve_status) values ('a1', 1);");
    m_peer.setAnswer("/v3/friendship/approvFriendApply", WebAnswer::envelope(9, "gone"));
    auto calls = run([&](const BIMCommCallback &cb) { m_manager.deleteFriendApplication("a1", cb); });
    // Deleting an application has no path of its own: it is sent as an answer to the application
    // with status 4.
    EXPECT_EQ(sent(), std::vector<std::string>{R"(/v3/friendship/approvFriendApply )"
                                               R"({"approvStatus":4,"clientType":4,"friendId":"a1","fromId":"me"})"});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 9);
    EXPECT_EQ(calls[0].data, envelope(9, "gone"));

    // The server now accepts but the local delete fails. The caller gets code 1 and empty data,
    // where deleteFriendList reports -1 together with the server's envelope.
    refuse("delete on im_friend_apply");
    m_peer.setAnswer("/v3/friendship/approvFriendApply", WebAnswer::envelope(0));
    calls = run([&](const BIMCommCallback &cb) { m_manager.deleteFriendApplication("a1", cb); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 1);
    EXPECT_EQ(calls[0].error, "data base error!");
    EXPECT_EQ(calls[0].data, "");
    // Holds for both calls so far: the refusal by the server and the failed local delete each left
    // the row.
    EXPECT_EQ(number("select count(1) from im_friend_apply"), 1);

    // The triggers are numbered from 1 within a test, and refuse() was called once here. The peer
    // still answers with code 0, so lifting the trigger is the one thing that changes for the last
    // call.
    exec("drop trigger refuse_1;");
    calls = run([&](const BIMCommCallback &cb) { m_manager.deleteFriendApplication("a1", cb); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 0);
    EXPECT_EQ(calls[0].data, R"({"code":0,"friendId":"a1"})");
    EXPECT_EQ(number("select count(1) from im_friend_apply"), 0);
}

TEST_F(FriendServiceTest, ApplicationsReadMarksAllAfterTheServerAccepts)
{
    // With flags of 0 and 1 the sum is the number of read rows: 0 before the server accepts, 2
    // once both are marked.
    exec("insert into im_friend_apply (user_id, is_read) values ('a1', 0),('a2', 0);");
    m_peer.setAnswer("/v3/friendship/setFriendApplyReaded", WebAnswer::envelope(3, "later"));
    auto calls = run([&](const BIMCommCallback &cb) { m_manager.setFriendApplicationRead(cb); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 3);
    EXPECT_EQ(number("select sum(is_read) from im_friend_apply"), 0);

    m_peer.setAnswer("/v3/friendship/setFriendApplyReaded", WebAnswer::envelope(0));
    calls = run([&](const BIMCommCallback &cb) { m_manager.setFriendApplicationRead(cb); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 0);
    EXPECT_EQ(calls[0].data, envelope(0));
    EXPECT_EQ(number("select sum(is_read) from im_friend_apply"), 2);
    // Two requests were made by now, and back() picks the accepted one.
    EXPECT_EQ(sent().back(), R"(/v3/friendship/setFriendApplyReaded {"clientType":4,"fromId":"me"})");
}

// --- black list ------------------------------------------------------------------------------------

TEST_F(FriendServiceTest, BlackListAddStoresOnlyTheAcceptedUsersAndReportsTheWholeList)
{
    // All three are known users, so when u2 is missing from the list below, the cause is the
    // server's code 7 and not a missing user row.
    exec("insert into im_user (user_id, user_name, remark, user_photo, user_sex) values "
         "('u1','Ann','A','a.png','2'),('u2','Bob','','',''),('u3','Cy','','c.png','1');");
    // The data of this answer is the array itself, without the resultItems object that the friend
    // calls use.
    m_peer.setAnswer("/v3/friendship/addBlackList",
                     WebAnswer::envelope(0, "",
                                         json(R"([{"code":0,"toId":"u1"},{"code":7,"toId":"u2"},)"
                                              R"({"code":0,"toId":"u3"}])")));
    // The capture has to start before the call and be read before drain(), because what matters is
    // that the line is written by the time the call returns.
    testing::internal::CaptureStdout();
    Completions done;
    m_manager.addToBlackList({"u1", "u2", "u3"}, kAddFriendBlackTypeDefault, done.callback());
    const std::string out = testing::internal::GetCapturedStdout();
    drain();
    // rfind with start position 0 can match at the beginning of the text only, so this is a check
    // of the prefix.
    EXPECT_EQ(out.rfind("FriendshipService::addToBlackList\n", 0), 0u) << "written before the request was posted";

    const auto calls = done.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 0);
    EXPECT_EQ(calls[0].error, "");
    EXPECT_EQ(calls[0].thread, m_requestWorker);
    // The entries carry the time of blacking, which depends on when the test runs, so chosen
    // fields are compared instead of the whole text.
    const Json::Value list = json(*calls[0].data);
    ASSERT_EQ(list["blackList"].size(), 2u);
    EXPECT_EQ(list["blackList"][0]["userId"], "u1");
    EXPECT_EQ(list["blackList"][0]["remark"], "A");
    EXPECT_EQ(list["blackList"][1]["userId"], "u3");
    EXPECT_EQ(list["code"], 0);
    EXPECT_EQ(rows("select user_id from im_blacklist order by user_id"), (Rows{{"u1"}, {"u3"}}));
    // Fatal, so that the requests are not indexed when none was made.
    ASSERT_EQ(m_peer.requestCount(), 1u);
    EXPECT_EQ(m_peer.requests()[0].path, "/v3/friendship/addBlackList");
    // Parsed before the comparison, so the layout of the body is left open here. The default type
    // comes out as blackType 1.
    EXPECT_EQ(json(m_peer.requests()[0].body),
              json(R"({"blackType":1,"clientType":4,"fromId":"me","toId":["u1","u2","u3"]})"));
}

TEST_F(FriendServiceTest, BlackListRequestsReportRefusalsAndStoreFailures)
{
    // These rows are shared by all cases below. The first four have to leave both users listed,
    // and the last one takes u1 off.
    exec("insert into im_blacklist (user_id, black_time) values ('u1', 1),('u2', 1);");
    struct Case
    {
        const char *name;
        std::function<void(BIMManager &, const BIMCommCallback &)> call;
        const char *path;
        WebAnswer answer;
        const char *refusedWrite; // null: the store accepts
        int code;
        std::string error;
        std::string data;
        // The ids left in the black list after the case, sorted and joined by commas.
        const char *remaining;
    };
    // The server takes u1 off and keeps u2, so a delete of both must remove just the first.
    const Json::Value partly = json(R"([{"code":0,"toId":"u1"},{"code":3,"toId":"u2"}])");
    const std::vector<Case> cases = {
        {"add refused by the server",
         [](BIMManager &m, const BIMCommCallback &cb) { m.addToBlackList({"u3"}, kAddFriendBlackTypeDefault, cb); },
         "/v3/friendship/addBlackList", WebAnswer::envelope(20, "no"), nullptr, 20, "no", envelope(20, "no"), "u1,u2"},
        {"add refused by the store",
         [](BIMManager &m, const BIMCommCallback &cb) { m.addToBlackList({"u3"}, kAddFriendBlackTypeDefault, cb); },
         "/v3/friendship/addBlackList", WebAnswer::envelope(0, "", json(R"([{"code":0,"toId":"u3"}])")),
         "insert on im_blacklist", 1, "data base error!", "", "u1,u2"},
        {"delete refused by the server",
         [](BIMManager &m, const BIMCommCallback &cb) {
             m.deleteFromBlackList({"u1"}, kAddFriendBlackTypeDefault, cb);
         },
         "/v3/friendship/deleteBlackList", WebAnswer::envelope(21, "later"), nullptr, 21, "later",
         envelope(21, "later"), "u1,u2"},
        {"delete refused by the store",
         [](BIMManager &m, const BIMCommCallback &cb) {
             m.deleteFromBlackList({"u1"}, kAddFriendBlackTypeDefault, cb);
         },
         "/v3/friendship/deleteBlackList", WebAnswer::envelope(0, "", partly), "delete on im_blacklist", 1,
         "data base error!", "", "u1,u2"},
        {"delete keeps the users the server did not take off",
         [](BIMManager &m, const BIMCommCallback &cb) {
             m.deleteFromBlackList({"u1", "u2"}, kAddFriendBlackTypeDefault, cb);
         },
         "/v3/friendship/deleteBlackList", WebAnswer::envelope(0, "ok", partly), nullptr, 0, "ok",
         envelope(0, "ok", partly), "u2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.refusedWrite)
            refuse(c.refusedWrite);
        m_peer.setAnswer(c.path, c.answer);
        const auto calls = run([&](const BIMCommCallback &cb) { c.call(m_manager, cb); });
        // Dropped before the checks and before the next case, which may need the write this
        // trigger blocks. refuse() names its triggers by a running number, and m_triggers holds
        // the latest.
        if (c.refusedWrite)
            exec("drop trigger refuse_" + std::to_string(m_triggers) + ";");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].code, c.code);
        EXPECT_EQ(calls[0].error, c.error);
        EXPECT_EQ(calls[0].data, c.data);
        // The inner select sorts the ids first, so the joined text can be compared as "u1,u2"
        // whatever order the rows are stored in.
        EXPECT_EQ(text("select group_concat(user_id) from (select user_id from im_blacklist order by user_id)"),
                  c.remaining);
    }
    // The last case asked for both users, and both are in the request; the choice between them is
    // made from the answer.
    EXPECT_EQ(m_peer.requests().back().body, styled({R"("blackType" : 1)", R"("clientType" : 4)", R"("fromId" : "me")",
                                                     R"("toId" : [ "u1", "u2" ])"}));

    // Reading the list: the stored entries whose user is known.
    exec("insert into im_user (user_id, user_name) values ('u2','Bob');");
    // u2 is the entry left by the last case, and its blackTime of 1 is the value inserted at the
    // start, so the failed deletes did not rewrite it.
    const auto calls = run([&](const BIMCommCallback &cb) { m_manager.getBlackList(cb); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].data, R"({"blackList":[{"blackTime":1,"remark":"","userId":"u2","userName":"Bob",)"
                             R"("userPhoto":"","userSex":""}],"code":0,"error":""})");
}
