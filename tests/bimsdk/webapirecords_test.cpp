// Web API request bodies and the reply envelope.

#include "bimsdk/network/webapi/request/httprequest.h"
#include "bimsdk/network/webapi/response/httpresponse.h"
#include "logcapture.h"

#include <gtest/gtest.h>

using namespace Brevanto::IM;

// Each body is compared as an exact string, so compact form, member order and escaping are all
// pinned. Object members come out in key order whatever the order of the setter calls, while array
// elements keep the order in which the request stored them.
TEST(HttpRequestRecords, WriteCompactSortedBodies)
{
    HttpRequest empty;
    EXPECT_EQ(empty.toJson(), "null");

    GetUserProfile noIds;
    noIds.setUserIdList({});
    EXPECT_EQ(noIds.toJson(), "null") << "an empty list leaves its member out";

    CheckFriend check;
    check.setToId({"u1"});
    check.setFromId("x");
    check.setCheckType(1);
    EXPECT_EQ(check.toJson(), R"({"checkType":1,"fromId ":"x","toId":["u1"]})");

    DelFriend del;
    del.setFromId("me");
    del.setDeleteType(2);
    del.setToIds({});
    del.setClientType(4);
    EXPECT_EQ(del.toJson(), R"({"clientType":4,"deleteType":2,"fromId":"me"})");

    SetUserCustomProfile custom;
    custom.setUserId("u");
    // The two lists end up in one customItem array with the second argument's pairs ahead of the
    // first's, so b precedes a here. This order comes from the setter, because arrays are not
    // sorted.
    custom.setCustomItems({{"a", "1"}}, {{"b", "2"}});
    EXPECT_EQ(custom.toJson(), R"({"customItem":[{"key":"b","value":"2"},{"key":"a","value":"1"}],"userId":"u"})");

    AddGroup group;
    group.setFromId("me");
    group.setGroupNamesAndToIds({"n1", "n2"}, {"f1"});
    EXPECT_EQ(group.toJson(), R"({"fromId":"me","groupNameList":["n1","n2"],"toIds":["f1"]})");

    GetUserCustomProfile profile;
    // Two calls with {"u1","u2"} and then {"u3"} give three ids, so a request object reused for
    // another query still carries the earlier ids.
    profile.setUserIds({"u1", "u2"});
    profile.setCustomItems({"c"});
    profile.setUserIds({"u3"});
    EXPECT_EQ(profile.toJson(), R"({"customItem":["c"],"userIds":["u1","u2","u3"]})") << "lists append";

    WebLogoutRequest logout;
    logout.setUserId("u");
    logout.setUserId("v");
    logout.setClientType(4);
    EXPECT_EQ(logout.toJson(), R"({"clientType":4,"userId":"v"})") << "single values replace";

    GetFriendList friends;
    friends.setFromId("名");
    EXPECT_EQ(friends.toJson(), R"({"fromId":"\u540d"})") << "non-ASCII is escaped";
}

namespace {

struct EnvelopeCase
{
    const char *body;
    bool parsed;
    int code;
    const char *error;
    // True only where the text parses as JSON but a value or the top level has the wrong type.
    // Text that is not JSON at all fails without this log line.
    bool errorLine;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EnvelopeCase. It makes a failing case show its body rather than raw bytes.
void PrintTo(const EnvelopeCase &c, std::ostream *out)
{
    *out << "body:" << c.body;
}

class HttpResponseEnvelope : public ::testing::TestWithParam<EnvelopeCase>
{};

} // namespace

TEST_P(HttpResponseEnvelope, Parses)
{
    const EnvelopeCase &c = GetParam();
    tivora::test::LogCapture log;
    HttpResponse response;
    response.setBody(c.body);
    EXPECT_EQ(response.parseMessage(), c.parsed);
    EXPECT_EQ(response.getCode(), c.code);
    EXPECT_EQ(response.getError(), c.error);
    EXPECT_EQ(log.contains("[ERROR]") && log.contains("HttpResponse::parseMessage error"), c.errorLine);
}

// Conversions are lenient in one direction: true reads as code 1 and the number 12 as the text
// "12", but the string "0" is refused as a code. 99999999999 fails because it exceeds the
// 2147483647 a 32-bit int can hold. In the rows that fail, code and error keep their initial 0 and
// "", even where the code itself was readable, as with {"code":1,"error":{}}.
INSTANTIATE_TEST_SUITE_P(
    Bodies, HttpResponseEnvelope,
    ::testing::Values(EnvelopeCase{"", false, 0, "", false}, EnvelopeCase{"null", true, 0, "", false},
                      EnvelopeCase{R"({"code":23001,"error":"e","data":{}})", true, 23001, "e", false},
                      EnvelopeCase{R"({"code":0,"error":"","data":[1]} trailing)", true, 0, "", false},
                      EnvelopeCase{R"({"code":true,"error":12})", true, 1, "12", false},
                      EnvelopeCase{R"({"code":"0"})", false, 0, "", true}, EnvelopeCase{"[1,2]", false, 0, "", true},
                      EnvelopeCase{R"({"code":1,"error":{}})", false, 0, "", true},
                      EnvelopeCase{R"({"code":99999999999})", false, 0, "", true},
                      EnvelopeCase{"<html>502</html>", false, 0, "", false},
                      EnvelopeCase{R"({"code":0,"err)", false, 0, "", false}));

// A caller that ignores the false result would still read code 5 and error "x" from the earlier
// reply. The object stays usable, and the next valid body replaces the envelope.
TEST(HttpResponse, FailedParseKeepsThePreviousEnvelope)
{
    HttpResponse response;
    response.setBody(R"({"code":5,"error":"x"})");
    ASSERT_TRUE(response.parseMessage());
    response.setBody("not json");
    EXPECT_FALSE(response.parseMessage());
    EXPECT_EQ(response.getCode(), 5);
    EXPECT_EQ(response.getError(), "x");
    response.setBody(R"({"code":0,"data":{"a":1}})");
    ASSERT_TRUE(response.parseMessage());
    EXPECT_EQ(response.getRoot()["data"]["a"].asInt(), 1);
}

TEST(GetUserProfileResponse, ReadsProfilesAndAccumulates)
{
    GetUserProfileResponse response;
    response.setBody(R"({"code":0,"data":[]})");
    EXPECT_TRUE(response.parseMessage());
    EXPECT_TRUE(response.getUserProfiles().empty());

    response.setBody(R"({"code":0,"data":[{"userId":"u1","userName":"A","userType":2,"forbiddenFlag":1,
        "friendAllowType":3,"remark":"r","level":7,
        "customItem":[{"key":"k","value":"first"},{"key":"k","value":"second"},{"key":"j","value":"v"}]}, null]})");
    EXPECT_TRUE(response.parseMessage());
    auto profiles = response.getUserProfiles();
    // An assertion that stops the test, since the lines below index both elements.
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].userId, "u1");
    EXPECT_EQ(profiles[0].userType, 2);
    EXPECT_EQ(profiles[0].forbiddenFlag, 1);
    EXPECT_EQ(profiles[0].friendAllowType, 3);
    EXPECT_EQ(profiles[0].level, "7") << "a number read as text gives its decimal text";
    EXPECT_EQ(profiles[0].customItem.at("k"), "first") << "a repeated key keeps its first value";
    EXPECT_EQ(profiles[0].customItem.at("j"), "v");
    EXPECT_EQ(profiles[1].userId, "") << "a null element gives an empty record";

    response.setBody(R"({"code":0,"data":[{"userId":"u2"}]})");
    EXPECT_TRUE(response.parseMessage());
    // Profiles add up over successive parses of one response: 0 from the empty list, 2 from the
    // second body and 1 from this one.
    EXPECT_EQ(response.getUserProfiles().size(), 3u);

    response.setBody(R"({"code":0,"data":"text"})");
    EXPECT_TRUE(response.parseMessage()) << "a scalar data counts as empty";
    EXPECT_EQ(response.getUserProfiles().size(), 3u);
}

TEST(GetUserProfileResponse, MalformedProfilesFailWithALogLineInsteadOfThrowing)
{
    tivora::test::LogCapture log;
    const char *bodies[] = {R"({"code":0,"data":{"a":1}})", R"({"code":0,"data":[{"userId":"ok"},5]})",
                            R"({"code":0,"data":[{"userType":"x"}]})", R"({"code":0,"data":[{"userId":{}}]})"};
    size_t kept = 0;
    for (const char *body : bodies) {
        GetUserProfileResponse response;
        response.setBody(body);
        // Starts as true so that a call which throws before assigning also fails the EXPECT_FALSE
        // below.
        bool result = true;
        EXPECT_NO_THROW(result = response.parseMessage()) << body;
        EXPECT_FALSE(result) << body;
        kept += response.getUserProfiles().size();
    }
    // Only the second body contributes, with the record "ok" that precedes the 5. The record whose
    // own field is malformed is not kept, so the other three bodies add 0.
    EXPECT_EQ(kept, 1u) << "records read before the faulty element stay";
    EXPECT_TRUE(log.contains("GetUserProfileResponse::parseMessage error"));
}
