// Other users' profiles, custom information and the own profile, through the facade, against the web API
// peer and a real encrypted store.

#include "bimsdk/bimmanager.h"
#include "bimsdk/service/userservice.h"
#include "logcapture.h"
#include "socialservice_fixture.h"

using namespace socialservice_test;

namespace {

// Parses each text and keeps the argument order, so the result can serve both as the data an
// answer carries and as the data a test expects back.
Json::Value profiles(std::initializer_list<const char *> objects)
{
    // Starting as an array keeps an empty argument list an empty JSON array instead of null.
    Json::Value list(Json::arrayValue);
    for (const char *object : objects)
        list.append(json(object));
    return list;
}

// Ann carries a remark and a custom item, while Bob leaves out the remark, type and sex, so a test
// that stores both also covers the values filled in for absent fields.
const char *const kAnn = R"({"userId":"u1","userName":"Ann","userPhoto":"a.png","userSex":"2","userType":1,)"
                         R"("remark":"from server","customItem":[{"key":"dept","value":"sales"}]})";
const char *const kBob = R"({"userId":"u2","userName":"Bob","location":"Oslo","level":"3"})";

class UserServiceTest : public SocialServiceTest
{
protected:
    // GoogleTest builds a fresh fixture for each test, so no completions carry over. Tests that
    // make further calls use local instances to keep the results of each call apart.
    Completions done;
};

} // namespace

TEST_F(UserServiceTest, GetUsersInfoPostsAllIdsAndKeepsStoredRemarks)
{
    // The stored remark differs from the "from server" one in Ann's profile, so the row check
    // below can tell which of the two survived.
    exec("insert into im_user (user_id, user_name, remark) values ('u1','Old','Bestie');");
    m_peer.setAnswer("/v3/account/getUserStandardInfo", WebAnswer::envelope(0, "", profiles({kAnn, kBob})));

    EXPECT_EQ(m_manager.getUsersInfo({"u1", "u2"}, done.callback()), 0);
    // The callback runs on the request worker, not on this thread, so the test must wait for it
    // before reading the result.
    ASSERT_TRUE(done.waitFor(1));
    drain();

    EXPECT_EQ(sent(), std::vector<std::string>{R"(/v3/account/getUserStandardInfo {"userIdList":["u1","u2"]})"});
    const Completion c = done.only();
    EXPECT_EQ(c.code, 0);
    EXPECT_EQ(c.error, "");
    // The caller gets the server's answer unchanged, so it sees Ann's remark as "from server" even
    // though the store keeps "Bestie".
    EXPECT_EQ(c.data, envelope(0, "", profiles({kAnn, kBob})));
    EXPECT_EQ(c.userData, kUserData);
    EXPECT_EQ(c.thread, m_requestWorker);
    // The name Old gives way to Ann, but Bestie stays. Bob's profile has no userType or remark,
    // and these are stored as 0 and an empty string.
    EXPECT_EQ(rows("select user_id, user_name, user_type, remark, location, level from im_user order by user_id"),
              (Rows{{"u1", "Ann", "1", "Bestie", "", ""}, {"u2", "Bob", "0", "", "Oslo", "3"}}));
    // Neither profile carries a creation time and u1 was inserted without one. Taking the minimum
    // means that neither row may be left at zero.
    EXPECT_GT(number("select min(create_time) from im_user"), 1600000000);
    EXPECT_EQ(rows("select id, doc_key, doc_value from im_user_extend"), (Rows{{"u1", "dept", "sales"}}));
}

TEST_F(UserServiceTest, GetUsersInfoReportsEmptyListsRefusalsAndUnreadableAnswers)
{
    struct Case
    {
        const char *name;
        Strings ids;
        WebAnswer answer;
        // Number of requests the peer must have seen for this case alone; an empty id list
        // completes without sending one.
        size_t requests;
        int code;
        std::string error;
        std::string data;
    };
    // Code 0 does not imply that profiles arrived. A body that is not JSON is handed on as it is,
    // here "busy", and a dropped connection gives empty data, the same result as an empty id list.
    const std::vector<Case> cases = {
        {"empty list", {}, WebAnswer::envelope(), 0, 0, "", ""},
        {"refused", {"u1"}, WebAnswer::envelope(7, "no such user"), 1, 7, "no such user", envelope(7, "no such user")},
        {"not JSON", {"u1"}, WebAnswer::raw(200, "busy"), 1, 0, "", "busy"},
        {"dropped", {"u1"}, WebAnswer::drop(), 1, 0, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The peer lives through the whole loop, so its request log is emptied to make the count
        // below belong to this case.
        m_peer.clearRequests();
        m_peer.setAnswer("/v3/account/getUserStandardInfo", c.answer);
        Completions one;
        m_manager.getUsersInfo(c.ids, one.callback());
        ASSERT_TRUE(one.waitFor(1));
        drain();
        EXPECT_EQ(m_peer.requestCount(), c.requests);
        const Completion got = one.only();
        EXPECT_EQ(got.code, c.code);
        EXPECT_EQ(got.error, c.error);
        EXPECT_EQ(got.data, c.data);
    }
    // Checked once after the loop, because none of the four cases may leave a row behind.
    EXPECT_EQ(number("select count(1) from im_user"), 0);
}

// One call completes twice: first with what the store holds, then with the profile and the
// friend's remark fetched from the web.
TEST_F(UserServiceTest, FriendsDetailInfoCompletesWithStoredThenRefreshedUsers)
{
    exec("insert into im_user (user_id, user_name, remark) values ('u1','Old','');");
    m_peer.setAnswer("/v3/account/getUserStandardInfo", WebAnswer::envelope(0, "", profiles({kAnn})));
    // The first entry belongs to u9, who was not asked for, so the remark has to be matched by
    // userId; taking the first entry would give "x" instead of "Annie".
    m_peer.setAnswer("/v3/friendship/getFriendList",
                     WebAnswer::envelope(0, "",
                                         json(R"({"resultItems":[{"code":0,"friendInfo":{"userId":"u9","remark":"x"}},)"
                                              R"({"code":0,"friendInfo":{"userId":"u1","remark":"Annie"}}]})")));

    m_manager.getFriendsDetailInfo({"u1"}, done.callback());
    ASSERT_TRUE(done.waitFor(2));
    drain();

    // The order matters here: the friend list is requested after the profiles.
    EXPECT_EQ(sent(), (std::vector<std::string>{R"(/v3/account/getUserStandardInfo {"userIdList":["u1"]})",
                                                R"(/v3/friendship/getFriendList {"fromId":"me","toIds":["u1"]})"}));
    const auto calls = done.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].code, 0);
    EXPECT_EQ(calls[0].data, R"({"code":0,"data":[{"location":"","selfSignature":"","userId":"u1","userName":"Old",)"
                             R"("userPhoto":"","userRemark":"","userSex":""}]})");
    EXPECT_EQ(calls[1].code, 0);
    EXPECT_EQ(calls[1].error, "");
    // The name, photo and sex come from the fetched profile, but the remark comes from the friend
    // list, not from the "from server" value in the profile.
    EXPECT_EQ(calls[1].data, R"({"code":0,"data":[{"location":"","selfSignature":"","userId":"u1","userName":"Ann",)"
                             R"("userPhoto":"a.png","userRemark":"Annie","userSex":"2"}]})");
    for (const Completion &c : calls)
        EXPECT_EQ(c.thread, m_requestWorker);
}

TEST_F(UserServiceTest, FriendsDetailInfoPassesTheWebCodeAndReportsAnUnreadableStoreOnce)
{
    m_peer.setAnswer("/v3/account/getUserStandardInfo", WebAnswer::envelope(9, "refused"));
    m_manager.getFriendsDetailInfo({"u1"}, done.callback());
    // Even a refused fetch gives two completions: the stored result comes first, and the second
    // carries the web code.
    ASSERT_TRUE(done.waitFor(2));
    drain();
    EXPECT_EQ(m_peer.requestCount(), 1u) << "no friend fetch after a refused profile fetch";
    EXPECT_EQ(done.calls()[1].code, 9);
    EXPECT_EQ(done.calls()[1].error, "refused");

    tivora::test::LogCapture log;
    // Renaming the table makes the read of stored users fail while the database itself stays open.
    exec("alter table im_user rename to im_user_gone;");
    Completions broken;
    m_manager.getFriendsDetailInfo({"u1"}, broken.callback());
    ASSERT_TRUE(broken.waitFor(1));
    drain();
    const Completion c = broken.only();
    EXPECT_EQ(c.code, -1);
    EXPECT_EQ(c.error, "");
    // The data is absent altogether, which differs from the empty string that getUsersInfo reports
    // for an empty list.
    EXPECT_FALSE(c.data.has_value());
    EXPECT_TRUE(log.contains("UserService::getUsersNotifyInfo get db data error"));
    // The count still includes the request from the first half, so 1 means that the failed store
    // read stopped the call before it reached the web.
    EXPECT_EQ(m_peer.requestCount(), 1u);
}

TEST_F(UserServiceTest, UsersCustomInfoReturnsTheServerCodeOnTheCallersThread)
{
    m_peer.setAnswer("/v3/account/getUserInfo", WebAnswer::envelope(5, "limited", json(R"([{"userId":"u1"}])")));
    // The server's code is both returned and passed to the callback, and a refusal does not hold
    // back the data that came with it.
    EXPECT_EQ(m_manager.getUsersCustomInfo({"u1"}, {"s"}, {"c"}, done.callback()), 5);
    // Completed before the call returned, on this thread.
    const Completion c = done.only();
    EXPECT_EQ(c.code, 5);
    EXPECT_EQ(c.error, "limited");
    EXPECT_EQ(c.data, envelope(5, "limited", json(R"([{"userId":"u1"}])")));
    EXPECT_EQ(c.thread, std::this_thread::get_id());
    EXPECT_EQ(sent(), std::vector<std::string>{
                          R"(/v3/account/getUserInfo {"customItem":["c"],"standardItem":["s"],"userIds":["u1"]})"});
    // Counts cannot be negative, so a sum of 0 proves that both tables are empty.
    EXPECT_EQ(number("select count(1) from im_user") + number("select count(1) from im_user_extend"), 0);

    m_peer.setAnswer("/v3/account/getUserInfo", WebAnswer::notJson());
    Completions unreadable;
    // Unlike getUsersInfo, which completes with 0 for a body that is not JSON, this call reports a
    // code of its own for it.
    EXPECT_EQ(m_manager.getUsersCustomInfo({"u1"}, {}, {}, unreadable.callback()), kBIMWebUnreadable);
    EXPECT_EQ(unreadable.only().code, kBIMWebUnreadable);
}

TEST_F(UserServiceTest, SelfCustomInfoSendsCustomPairsFirstAndStoresBothMaps)
{
    exec("insert into im_user (user_id, user_name, self_signature) values ('me','Me','old');");
    // The custom pairs are passed with z before a, so the expected body also shows that they are
    // sent in key order.
    m_manager.setSelfCustomInfo({{"userName", "New"}, {"selfSignature", "hi"}}, {{"z", "1"}, {"a", "2"}},
                                done.callback());
    const Completion c = done.only();
    EXPECT_EQ(c.code, 0);
    EXPECT_EQ(c.data, envelope());
    EXPECT_EQ(c.thread, std::this_thread::get_id());
    // Each group is sorted by itself: a and z, then selfSignature and userName. Sorting all four
    // together would put z last.
    EXPECT_EQ(sent(), std::vector<std::string>{
                          R"(/v3/account/setUserInfo {"customItem":[{"key":"a","value":"2"},{"key":"z","value":"1"},)"
                          R"({"key":"selfSignature","value":"hi"},{"key":"userName","value":"New"}],"userId":"me"})"});
    // Standard items update columns of the existing im_user row, while custom items become rows of
    // im_user_extend, where the standard ones must not show up.
    EXPECT_EQ(rows("select user_name, self_signature from im_user where user_id = 'me'"), (Rows{{"New", "hi"}}));
    EXPECT_EQ(rows("select id, doc_key, doc_value from im_user_extend order by doc_key"),
              (Rows{{"me", "a", "2"}, {"me", "z", "1"}}));
}

TEST_F(UserServiceTest, SelfCustomInfoWithoutStandardItemsLogsAndARefusalStoresNothing)
{
    tivora::test::LogCapture log;
    // An empty standard map is logged as an error, yet the call still succeeds and the custom pair
    // is stored.
    m_manager.setSelfCustomInfo({}, {{"k", "v"}}, done.callback());
    EXPECT_EQ(done.only().code, 0);
    EXPECT_EQ(rows("select doc_key, doc_value from im_user_extend"), (Rows{{"k", "v"}}));
    EXPECT_TRUE(log.contains("UserService::setUserCustomeInfo error "));

    m_peer.setAnswer("/v3/account/setUserInfo", WebAnswer::envelope(4, "denied"));
    Completions refused;
    m_manager.setSelfCustomInfo({}, {{"k2", "v2"}}, refused.callback());
    EXPECT_EQ(refused.only().code, 4);
    EXPECT_EQ(refused.only().error, "denied");
    // The one remaining row is k from the first call; k2 was refused and must not be added.
    EXPECT_EQ(number("select count(1) from im_user_extend"), 1);
}

TEST_F(UserServiceTest, SelfInfoReplacesTheOwnRowButKeepsWhatTheProfileDoesNotCarry)
{
    // The type, creation time and state are set here because the profile below sets none of them,
    // so they can only survive by being carried over from this row.
    exec("insert into im_user (user_id, user_type, user_name, create_time, user_state, remark) values "
         "('me', 1, 'Me', 123, 2, 'x');");
    BIMUserFullInfo info;
    info.setUserId("me");
    info.setUserName("Renamed");
    info.setLocation("Bergen");
    info.setRemark("mine");
    info.setCustomItem({{"theme", "dark"}});

    // The refusal comes first, while the row still holds the name Me, so an early write would
    // show.
    m_peer.setAnswer("/v3/account/setUserStandardInfo", WebAnswer::envelope(6, "no"));
    Completions refused;
    m_manager.setSelfInfo(info, refused.callback());
    EXPECT_EQ(refused.only().code, 6) << "a refusal is reported with the server's code";
    EXPECT_EQ(refused.only().error, "no");
    EXPECT_EQ(text("select user_name from im_user"), "Me");

    m_peer.setAnswer("/v3/account/setUserStandardInfo", WebAnswer::envelope(0, "ok"));
    m_manager.setSelfInfo(info, done.callback());
    const Completion c = done.only();
    EXPECT_EQ(c.code, 0);
    EXPECT_EQ(c.error, "ok");
    EXPECT_EQ(c.data, envelope(0, "ok"));
    EXPECT_EQ(c.thread, std::this_thread::get_id());
    // The first three columns come from the profile, including the remark, which replaces x. The
    // last three are kept from the old row.
    EXPECT_EQ(rows("select user_name, location, remark, user_type, create_time, user_state from im_user"),
              (Rows{{"Renamed", "Bergen", "mine", "1", "123", "2"}}));
    EXPECT_EQ(rows("select id, doc_key, doc_value from im_user_extend"), (Rows{{"me", "theme", "dark"}}));
    // Both calls have reached the peer, so index 1 below is the accepted one.
    ASSERT_EQ(m_peer.requestCount(), 2u);
    EXPECT_EQ(m_peer.requests()[1].path, "/v3/account/setUserStandardInfo");
    EXPECT_NE(m_peer.requests()[1].body.find(R"("clientType":4)"), std::string::npos);

    // A dropped connection is reported here with its own code and error text, whereas getUsersInfo
    // completes with 0.
    m_peer.setAnswer("/v3/account/setUserStandardInfo", WebAnswer::drop());
    Completions unanswered;
    m_manager.setSelfInfo(info, unanswered.callback());
    EXPECT_EQ(unanswered.only().code, kBIMWebNoAnswer);
    EXPECT_EQ(unanswered.only().error, kGotNothing);
}

TEST_F(UserServiceTest, LoadUsersInfoFromWebAsksForAllIdsAndStoresRemarks)
{
    exec("insert into im_user (user_id, user_name) values ('u1','Old');");
    m_peer.setAnswer("/v3/account/getUserStandardInfo", WebAnswer::envelope(0, "", profiles({kAnn, kBob})));
    // Called on the service directly and without a callback; the request and the rows can be
    // checked as soon as it returns.
    UserService().loadUsersInfoFromWeb({"u1", "u2"});
    EXPECT_EQ(sent(), std::vector<std::string>{R"(/v3/account/getUserStandardInfo {"userIdList":["u1","u2"]})"});
    // The row for u1 had no remark, and here the one from the server is stored, in contrast to the
    // kept "Bestie" in the getUsersInfo test.
    EXPECT_EQ(rows("select user_id, user_name, remark from im_user order by user_id"),
              (Rows{{"u1", "Ann", "from server"}, {"u2", "Bob", ""}}));
    EXPECT_GT(number("select min(create_time) from im_user"), 1600000000);

    m_peer.setAnswer("/v3/account/getUserStandardInfo", WebAnswer::envelope(1, "failed", profiles({kBob})));
    UserService().loadUsersInfoFromWeb({"u3"});
    EXPECT_EQ(number("select count(1) from im_user"), 2);
}
