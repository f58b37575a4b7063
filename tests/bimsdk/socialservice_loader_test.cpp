// The friendship loaders of the login synchronisation and the robot requests, against the web API peer and a
// real encrypted store: paging from the stored position, full reloads, unreadable, refused and unstorable
// pages, and the bounded retries.

#include "bimsdk/bimmanager.h"
#include "bimsdk/cache/dao/frienddao.h"
#include "bimsdk/service/friendshipservice.h"
#include "logcapture.h"
#include "socialservice_fixture.h"

#include <functional>

using namespace socialservice_test;

namespace {

// A sync page: {"maxSequence", "isCompleted" (the robot pages say "completed"), "dataList"}.
WebAnswer page(long long maxSequence, bool completed, const Json::Value &dataList,
               const char *completedKey = "isCompleted")
{
    Json::Value data;
    // The cast picks jsoncpp's 64-bit constructor; a plain long long can be ambiguous between its
    // integer overloads where Int64 is a long.
    data["maxSequence"] = Json::Int64(maxSequence);
    data[completedKey] = completed;
    data["dataList"] = dataList;
    return WebAnswer::envelope(0, "", data);
}

Json::Value listOf(std::initializer_list<Json::Value> entries)
{
    // Created as an array, so listOf({}) goes out as [] and not as null.
    Json::Value list(Json::arrayValue);
    for (const Json::Value &e : entries)
        list.append(e);
    return list;
}

// One friend as the friend and the profile loader receive it. friendType 1 stores the friend; the
// ended-friendship test passes 2. The custom item and the group are there so that a stored friend
// also leaves rows in the side tables, which that test counts.
Json::Value friendEntry(const std::string &id, int friendType = 1)
{
    Json::Value e = json(R"({"remark":"R","joinFriendTime":100,"addSource":"s",)"
                         R"("userProfile":{"userName":"Name","userPhoto":"p.png","userSex":"1"},)"
                         R"("customItem":[{"key":"k","value":"v"}],)"
                         R"("groups":[{"friendGroupId":"fg1","friendGroupName":"Work","friendSequence":2}]})");
    // The id stands both at the top level and inside the profile, and the two must name the same
    // user.
    e["userId"] = id;
    e["userProfile"]["userId"] = id;
    e["friendType"] = friendType;
    return e;
}

// An application carries its user in "fromId", not in "userId" as the friend and black list
// entries do, and it has no nested profile.
Json::Value applicationEntry(const std::string &id)
{
    Json::Value e = json(R"({"fromUserName":"Al","fromUserPhoto":"p","addSource":"s","applyType":0,)"
                         R"("applyToRemark":"hi","applyAdditional":"add","applyTime":100,"approvStatus":1,)"
                         R"("approvTime":0,"expireTime":999,"unreadStatus":0})");
    e["fromId"] = id;
    return e;
}

Json::Value blackEntry(const std::string &id)
{
    Json::Value e = json(R"({"blackType":1,"blackTime":100,"remark":"R","userProfile":{"userName":"Name"},)"
                         R"("groups":[{"friendGroupId":"fg1","friendGroupName":"Work","friendSequence":2}]})");
    e["userId"] = id;
    e["userProfile"]["userId"] = id;
    return e;
}

// How a loader takes a readable answer with a non-zero code: return true after one request, return
// false after one request, or ask again up to the bound (four requests) and then return false.
enum class OnRefused
{
    True,
    False,
    RetryThenFalse,
};

// One row per loader. The tests below are written once against these fields, so a new loader is
// covered by adding a case to the instantiation.
struct LoaderCase
{
    // Also becomes the test name suffix, so it must be unique and made of letters, digits or
    // underscores.
    const char *name;
    const char *path;
    // The key under which the loader's position is stored; storedPosition() reads it and the tests
    // seed it.
    const char *syncItem;
    // Takes the server's sequence: -1 asks for a full reload, 0 loads from the stored position,
    // and another value loads when the stored position is behind it.
    std::function<bool(FriendshipService &, int64_t)> load;
    // Builds one list entry for the given user id, in the shape this loader's page carries.
    std::function<Json::Value(const std::string &id)> entry;
    const char *table;        // where a page's rows land, keyed by user_id
    // The event and table given to refuse(), written as in a trigger definition, such as "insert
    // on im_friend".
    const char *refusedWrite; // makes storing a page fail
    bool fullReloadDeletes;   // a server sequence of -1 drops the local rows first
    OnRefused onRefused;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LoaderCase. Without it a failing case is printed as raw bytes.
void PrintTo(const LoaderCase &c, std::ostream *out)
{
    *out << c.name;
}

class Loader : public SocialServiceTest, public ::testing::WithParamInterface<LoaderCase>
{
protected:
    // Calls the service directly and not through the facade, so the loader's own bool result can
    // be checked.
    bool load(int64_t serverSequence) { return GetParam().load(*m_service, serverSequence); }

    // The "lastSequence" of every sync request of the loader, in order.
    std::vector<long long> askedSequences() const
    {
        std::vector<long long> sequences;
        for (const auto &r : m_peer.requests()) {
            // A loader may call other paths on the way: the friend loader also asks
            // /v3/account/getUserInfo, whose body has no place in this list.
            if (r.path != GetParam().path)
                continue;
            const Json::Value body = json(r.body);
            // EXPECT and not ASSERT, because a fatal assertion returns without a value and does
            // not compile in a function that returns one.
            EXPECT_EQ(body["fromId"], "me");
            sequences.push_back(body["lastSequence"].asInt64());
        }
        return sequences;
    }

    // Read from the store through a fresh FriendDao. An item that was never saved reads as 0,
    // which the refused-page test relies on.
    long long storedPosition() { return FriendDao().getLastSequenceByItemName(GetParam().syncItem); }
    long long rowCount() { return number(std::string("select count(1) from ") + GetParam().table); }

    std::shared_ptr<FriendshipService> m_service = std::make_shared<FriendshipService>();
};

} // namespace

TEST_P(Loader, PagesFromTheStoredPositionUntilTheLastPage)
{
    const LoaderCase &c = GetParam();
    // A position other than 0, so that a loader that ignored the store would show up as asking
    // from 0.
    ASSERT_TRUE(FriendDao().saveLastSeqence(c.syncItem, 4));
    m_peer.queueAnswer(c.path, page(6, false, listOf({c.entry("u1")})));
    m_peer.queueAnswer(c.path, page(9, true, listOf({c.entry("u2")})));

    // A server sequence of 0 is not compared with the stored position: 4 is already past 0, and
    // the loader still asks.
    EXPECT_TRUE(load(0));
    // The first request carries the stored 4. Its page says 6 and is not the last, so the second
    // request carries 6; that page says 9 and ends the list.
    EXPECT_EQ(askedSequences(), (std::vector<long long>{4, 6}));
    EXPECT_EQ(storedPosition(), 9);
    EXPECT_EQ(rowCount(), 2);

    // A server sequence the stored position has reached loads nothing; a later one loads from the position.
    m_peer.clearRequests();
    EXPECT_TRUE(load(9));
    EXPECT_TRUE(askedSequences().empty());
    // An empty last page still moves the position, here from 9 to 12.
    m_peer.setAnswer(c.path, page(12, true, listOf({})));
    // 11 is past the stored 9, but the request must carry 9, or whatever lies between the two
    // would be skipped.
    EXPECT_TRUE(load(11));
    EXPECT_EQ(askedSequences(), std::vector<long long>{9});
    EXPECT_EQ(storedPosition(), 12);
}

TEST_P(Loader, AFullReloadStartsFromZero)
{
    const LoaderCase &c = GetParam();
    // Leaves u1 stored and the position at 3, the two things the reload has to deal with.
    m_peer.setAnswer(c.path, page(3, true, listOf({c.entry("u1")})));
    EXPECT_TRUE(load(0));
    ASSERT_EQ(rowCount(), 1);

    m_peer.clearRequests();
    m_peer.setAnswer(c.path, page(5, true, listOf({c.entry("u2")})));
    EXPECT_TRUE(load(-1));
    // The stored 3 is ignored: -1 asks from the beginning.
    EXPECT_EQ(askedSequences(), std::vector<long long>{0});
    // The second page holds just u2. A loader that drops its rows first ends with u2 alone; the
    // profile loader keeps u1 beside it.
    EXPECT_EQ(rowCount(), c.fullReloadDeletes ? 1 : 2);
    EXPECT_EQ(storedPosition(), 5);
}

TEST_P(Loader, SurvivesAnUnreadablePageAndGivesUpAtTheBound)
{
    const LoaderCase &c = GetParam();
    m_peer.queueAnswer(c.path, WebAnswer::notJson());
    m_peer.queueAnswer(c.path, page(3, true, listOf({c.entry("u1")})));
    EXPECT_TRUE(load(0));
    // The retry repeats the position of the unreadable page, since nothing of it was stored.
    EXPECT_EQ(askedSequences(), (std::vector<long long>{0, 0}));
    EXPECT_EQ(storedPosition(), 3);

    // Unreadable for good: the first request and webRetryLimit retries, then false.
    m_peer.clearRequests();
    // Drops whatever is still queued, so that the answer set next is the one the loader gets.
    m_peer.clearAnswers();
    m_peer.setAnswer(c.path, WebAnswer::drop());
    EXPECT_FALSE(load(0));
    // One request and three retries make four, and each carries the unchanged position 3.
    EXPECT_EQ(askedSequences(), (std::vector<long long>{3, 3, 3, 3}));
    EXPECT_EQ(storedPosition(), 3);

    // So is a page that neither ends the list nor moves on.
    m_peer.clearRequests();
    // The page repeats position 3 and says there is more. Without the bound the loader would ask
    // for it forever.
    m_peer.setAnswer(c.path, page(3, false, listOf({})));
    EXPECT_FALSE(load(0));
    EXPECT_EQ(askedSequences().size(), 4u);
}

// A page the database refuses (the user's one connection may be busy with a request) is asked for again within
// the retry budget; at the bound the loader fails and its position stays.
TEST_P(Loader, APageItCannotStoreIsAskedAgainAndFailsAtTheBoundWithoutMovingItsPosition)
{
    const LoaderCase &c = GetParam();
    ASSERT_TRUE(FriendDao().saveLastSeqence(c.syncItem, 2));
    // Set before the load, so the first page already meets a database that refuses its rows.
    refuse(c.refusedWrite);
    m_peer.queueAnswer(c.path, page(6, false, listOf({c.entry("u1")})));
    m_peer.queueAnswer(c.path, page(9, true, listOf({c.entry("u2")})));

    EXPECT_FALSE(load(0));
    EXPECT_EQ(askedSequences(), (std::vector<long long>{2, 2, 2, 2})) << "the next page is not asked for";
    EXPECT_EQ(storedPosition(), 2) << "the next login asks for the page again";
    // No row of the page may stay behind while the position says it is still to be loaded.
    EXPECT_EQ(rowCount(), 0);

    // Once the database takes it again, the same page goes through.
    exec("drop trigger refuse_1;");
    m_peer.clearRequests();
    // Removes leftovers of the failed load, so the first answer below is again the page that ends
    // at 6.
    m_peer.clearAnswers();
    m_peer.queueAnswer(c.path, page(6, false, listOf({c.entry("u1")})));
    m_peer.queueAnswer(c.path, page(9, true, listOf({c.entry("u2")})));
    EXPECT_TRUE(load(0));
    // It resumes at 2, where the failed load stopped, and goes on to 6 as if nothing had happened.
    EXPECT_EQ(askedSequences(), (std::vector<long long>{2, 6}));
    EXPECT_EQ(storedPosition(), 9);
}

TEST_P(Loader, ARefusedPageEndsTheLoaderAsItsKindSays)
{
    const LoaderCase &c = GetParam();
    // A well-formed envelope with a non-zero code, as opposed to the unreadable answers above.
    m_peer.setAnswer(c.path, WebAnswer::envelope(50, "not now"));
    switch (c.onRefused) {
    case OnRefused::True:
        EXPECT_TRUE(load(0));
        EXPECT_EQ(askedSequences().size(), 1u);
        break;
    case OnRefused::False:
        EXPECT_FALSE(load(0));
        EXPECT_EQ(askedSequences().size(), 1u);
        break;
    case OnRefused::RetryThenFalse:
        EXPECT_FALSE(load(0));
        EXPECT_EQ(askedSequences().size(), 4u);
        break;
    }
    // Whatever the return value, a refused page must not move the position; a true result
    // therefore does not mean that anything was loaded.
    EXPECT_EQ(storedPosition(), 0);
}

// Friends and Profiles write the same table from the same entries but keep separate paths and
// positions, and Profiles is the one loader that leaves the rows alone on a full reload.
// friendEntry needs a lambda because its default argument is not part of its type;
// applicationEntry and blackEntry fit the field directly.
INSTANTIATE_TEST_SUITE_P(
    Friendship, Loader,
    ::testing::Values(LoaderCase{"Applications", "/v3/friendship/syncFriendApplyList", "syncFriendApplyList",
                                 [](FriendshipService &s, int64_t q) { return s.loadFriendApplicationList(q); },
                                 &applicationEntry, "im_friend_apply", "insert on im_friend_apply", true,
                                 OnRefused::RetryThenFalse},
                      LoaderCase{"Friends", "/v3/friendship/syncFriendList", "syncFriendList",
                                 [](FriendshipService &s, int64_t q) { return s.loadFrindListFromWeb(q); },
                                 [](const std::string &id) { return friendEntry(id); }, "im_friend",
                                 "insert on im_friend", true, OnRefused::True},
                      LoaderCase{"Profiles", "/v3/friendship/syncFriendInfo", "syncFriendInfo",
                                 [](FriendshipService &s, int64_t q) { return s.loadFriendProfileFromWeb(q); },
                                 [](const std::string &id) { return friendEntry(id); }, "im_friend",
                                 "insert on im_friend", false, OnRefused::False},
                      LoaderCase{"BlackList", "/v3/friendship/syncBlackList", "syncBlackList",
                                 [](FriendshipService &s, int64_t q) { return s.loadBlackListFromWeb(q); }, &blackEntry,
                                 "im_blacklist", "insert on im_blacklist", true, OnRefused::True}),
    [](const ::testing::TestParamInfo<LoaderCase> &info) { return std::string(info.param.name); });

// --- what the friend loader stores ---------------------------------------------------------------------

class FriendLoaderTest : public SocialServiceTest
{
protected:
    std::shared_ptr<FriendshipService> m_service = std::make_shared<FriendshipService>();
};

TEST_F(FriendLoaderTest, FetchesCustomInformationInBatchesOfAHundred)
{
    Json::Value entries(Json::arrayValue);
    // All 250 friends come in one page, so the batches counted below come from splitting a page
    // and not from paging.
    for (int i = 0; i < 250; ++i)
        entries.append(friendEntry("u" + std::to_string(i)));
    m_peer.setAnswer("/v3/friendship/syncFriendList", page(1, true, entries));
    // The same answer serves all three batches, and u7 must still end up with a single row.
    m_peer.setAnswer("/v3/account/getUserInfo",
                     WebAnswer::envelope(0, "", json(R"([{"userId":"u7","customItem":[{"key":"tv","value":"7"}]}])")));

    EXPECT_TRUE(m_service->loadFrindListFromWeb(0));
    std::vector<size_t> batches;
    std::string first;
    for (const auto &r : m_peer.requests()) {
        if (r.path != "/v3/account/getUserInfo")
            continue;
        const Json::Value body = json(r.body);
        batches.push_back(body["userIds"].size());
        // Kept from the first batch alone. Index 99 is its last element, which pins both the size
        // and the order of the page.
        if (first.empty())
            first = body["userIds"][0].asString() + ".." + body["userIds"][99].asString();
    }
    EXPECT_EQ(batches, (std::vector<size_t>{100, 100, 50}));
    EXPECT_EQ(first, "u0..u99");
    EXPECT_EQ(number("select count(1) from im_friend"), 250);
    // Custom information of the user goes to im_user_extend. The friend entry's own customItem "k"
    // does not appear here; it belongs to im_friend_extend.
    EXPECT_EQ(rows("select id, doc_key, doc_value from im_user_extend"), (Rows{{"u7", "tv", "7"}}));
}

TEST_F(FriendLoaderTest, AnEndedFriendshipRemovesTheFriendButKeepsTheUser)
{
    m_peer.setAnswer("/v3/friendship/syncFriendList", page(1, true, listOf({friendEntry("u1")})));
    ASSERT_TRUE(m_service->loadFrindListFromWeb(0));
    // Makes sure there is a row to remove, or the zero counts at the end would prove nothing.
    ASSERT_EQ(number("select count(1) from im_friend_extend"), 1);

    Json::Value ended = friendEntry("u1", 2);
    // The entry names neither custom items nor groups, so the side rows have to go because of
    // friendType 2 and not because the lists say so.
    ended.removeMember("customItem");
    ended.removeMember("groups");
    ended["userProfile"]["userName"] = "Renamed";
    m_peer.setAnswer("/v3/friendship/syncFriendList", page(2, true, listOf({ended})));
    ASSERT_TRUE(m_service->loadFrindListFromWeb(0));
    EXPECT_EQ(number("select count(1) from im_friend"), 0);
    EXPECT_EQ(number("select count(1) from im_friend_extend"), 0);
    EXPECT_EQ(number("select count(1) from im_friend_group_relation"), 0);
    // The ending entry still updates the user: the new name is stored and the remark stays.
    EXPECT_EQ(rows("select user_id, user_name, remark from im_user"), (Rows{{"u1", "Renamed", "R"}}));
}

TEST_F(FriendLoaderTest, AFailedCustomInformationBatchStoresNothingOfThePage)
{
    tivora::test::LogCapture log;
    m_peer.setAnswer("/v3/friendship/syncFriendList", page(7, true, listOf({friendEntry("u1")})));
    m_peer.setAnswer("/v3/account/getUserInfo", WebAnswer::envelope(2, "busy"));
    // True although nothing was stored, so a caller cannot tell this from the result; the log line
    // is the trace it leaves.
    EXPECT_TRUE(m_service->loadFrindListFromWeb(0));
    EXPECT_EQ(number("select count(1) from im_friend"), 0);
    // Not 7: with the position unmoved, the next load asks for the same page again.
    EXPECT_EQ(FriendDao().getLastSequenceByItemName("syncFriendList"), 0);
    // The two spaces before "error!" are part of the logged text.
    EXPECT_TRUE(log.contains("FriendshipService::loadFrindListFromWeb get user extend data  error!"));
}

// --- robots ------------------------------------------------------------------------------------------------

namespace {

// The two flags end up in one userState: the paging test below expects 2 for (1, 0) and 3 for (1,
// 1).
Json::Value robot(const std::string &id, int disable, int forbidden)
{
    Json::Value r = json(R"({"userName":"Bot","userPhoto":"b.png","userSex":"0","role":"","selfSignature":"beep",)"
                         R"("birthday":"","level":"1","location":"","userType":3,"createTime":1650000000000})");
    r["userId"] = id;
    r["disableFlag"] = disable;
    r["forbiddenFlag"] = forbidden;
    return r;
}

WebAnswer robotPage(long long maxSequence, bool completed, const Json::Value &dataList)
{
    return page(maxSequence, completed, dataList, "completed");
}

} // namespace

TEST_F(FriendLoaderTest, RobotPagesAreStoredAndEachReportsTheRobotsSoFar)
{
    m_peer.queueAnswer("/v3/account/getUserInfoList", robotPage(5, false, listOf({robot("r1", 1, 0)})));
    m_peer.queueAnswer("/v3/account/getUserInfoList", robotPage(8, true, listOf({robot("r2", 1, 1)})));
    Completions done;
    m_manager.getRobotFromWeb(true, "", done.callback());
    // One completion per page, so two pages must call back twice.
    ASSERT_TRUE(done.waitFor(2));
    drain();

    // The empty id leaves "userId" out of the body; the failure test passes "r1" and gets the
    // field. The second request carries the first page's sequence 5.
    EXPECT_EQ(sent(), (std::vector<std::string>{R"(/v3/account/getUserInfoList {"lastSequence":0,"userType":3})",
                                                R"(/v3/account/getUserInfoList {"lastSequence":5,"userType":3})"}));
    const auto calls = done.calls();
    ASSERT_EQ(calls.size(), 2u);
    // Keys in alphabetical order, as jsoncpp writes them. Role, level and location of the reply
    // are not passed on.
    const std::string r1 = R"({"birthday":"","createTime":1650000000000,"selfSignature":"beep","userId":"r1",)"
                           R"("userName":"Bot","userPhoto":"b.png","userSex":"0","userState":2,"userType":3})";
    const std::string r2 = R"({"birthday":"","createTime":1650000000000,"selfSignature":"beep","userId":"r2",)"
                           R"("userName":"Bot","userPhoto":"b.png","userSex":"0","userState":3,"userType":3})";
    EXPECT_EQ(calls[0].data, R"({"users":[)" + r1 + "]}");
    // The second completion repeats r1, so a caller replaces its list with the latest answer and
    // does not append to it.
    EXPECT_EQ(calls[1].data, R"({"users":[)" + r1 + "," + r2 + "]}");
    for (const Completion &c : calls) {
        EXPECT_EQ(c.code, 0);
        EXPECT_EQ(c.thread, m_requestWorker);
    }
    EXPECT_EQ(rows("select user_id, user_type, user_state, remark from im_user order by user_id"),
              (Rows{{"r1", "3", "2", ""}, {"r2", "3", "3", ""}}));

    Completions stored;
    m_manager.getRobotsInfo(false, {"r2", "nobody"}, stored.callback());
    ASSERT_TRUE(stored.waitFor(1));
    EXPECT_EQ(stored.only().code, 0);
    // The unknown id "nobody" is left out and does not make the request fail.
    EXPECT_EQ(json(*stored.only().data)["users"].size(), 1u);
    EXPECT_EQ(json(*stored.only().data)["users"][0]["userState"], 3);
    EXPECT_TRUE(m_service->syncRobotInfo());
}

TEST_F(FriendLoaderTest, ARobotRequestThatFailsReportsMinusOne)
{
    const std::string failed = "FriendshipService::getRobotFromWeb get robot info ";
    struct Case
    {
        const char *name;
        WebAnswer answer;
        size_t requests;
    };
    // The last field is the number of requests: a refusal is final after one, an unreadable answer
    // is retried to the bound of four.
    for (const Case &c : {Case{"refused", WebAnswer::envelope(4, "no"), 1},
                          Case{"unreadable until the bound", WebAnswer::notJson(), 4}}) {
        SCOPED_TRACE(c.name);
        m_peer.clearRequests();
        m_peer.setAnswer("/v3/account/getUserInfoList", c.answer);
        Completions done;
        m_service->getRobotFromWeb(false, "r1", done.callback());
        const Completion got = done.only();
        // The server's own code, 4 in the refused case, does not reach the caller, and neither
        // does its message.
        EXPECT_EQ(got.code, -1);
        EXPECT_EQ(got.error, failed);
        EXPECT_EQ(got.data, "");
        // Parentheses choose the vector constructor that makes that many copies of one body; the
        // retries must not differ from the first request.
        EXPECT_EQ(sent(),
                  std::vector<std::string>(
                      c.requests, R"(/v3/account/getUserInfoList {"lastSequence":0,"userId":"r1","userType":3})"));
    }
}
