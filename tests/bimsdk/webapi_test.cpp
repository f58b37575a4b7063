// Web API calls against the loopback web API peer: transport, exact paths, query, headers and bodies,
// reply parsing, time-outs, the answer ceiling (an endless answer ends in a clear error with a flat memory figure, the
// default holds a list of 10,000 friends) and what reaches the log.

#include "bimsdk/enginetimings.h"
#include "bimsdk/network/httpclient.h"
#include "bimsdk/network/webapi/conversationwebapi.h"
#include "bimsdk/network/webapi/facewebapi.h"
#include "bimsdk/network/webapi/friendshipwebapi.h"
#include "bimsdk/network/webapi/groupwebapi.h"
#include "bimsdk/network/webapi/response/httpresponse.h"
#include "bimsdk/network/webapi/userwebapi.h"
#include "bimsdk/sdkcontext.h"
#include "logcapture.h"
#include "residentpeak.h"
#include "webapipeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <regex>

using namespace Brevanto::IM;
using tivora::peers::WebAnswer;
using tivora::peers::WebApiPeer;

namespace {

// Drives the web API classes and HttpClient::post against a peer started by the fixture, then
// compares what the peer received with what the caller, the log and standard output got. A table
// holds the expected path and body of each call, and one parameterised test runs its rows; the
// other tests cover single behaviours. SdkContext, engineTimings() and the HttpClient instance are
// shared by the whole process, so SetUp writes the first two again for each test and a guard
// object puts the ceiling back. The signature is a distinctive text, so a search of the output
// finds a leak.
constexpr char kSig[] = "SIG-secret-xyz";

// Googletest builds a new fixture for each test, so a test gets its own peer with its own record
// of requests. The settings outlive it: a test that empties the host or shortens a time-out relies
// on the next SetUp to write them again.
class WebApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_peer.start());
        SdkContext &context = SdkContext::instance();
        context.setWebHost("http://127.0.0.1");
        context.setWebPort(static_cast<uint16_t>(m_peer.port()));
        // Built from the host and port set just above; set in another order it could hold the port
        // of an earlier test's peer.
        context.setWebApiUrl(SdkContext::makeWebApiBaseUrl(context.webHost(), context.webPort()));
        context.setAppId("10000");
        context.setUserId("me");
        context.setUserSig(kSig);
        context.setClientType(4);
        context.setImei("00:1a:2b:3c:4d:5e");
        engineTimings().webApiTimeout = std::chrono::milliseconds(3000);
        engineTimings().conversationWebTimeout = std::chrono::milliseconds(3000);
    }

    // Reads the peer's record after a call. EXPECT is used because ASSERT needs a function
    // returning void; with no request the mismatch is recorded and an empty record is returned, so
    // front() is not called on an empty list.
    tivora::peers::HttpRequestRecord onlyRequest()
    {
        const auto requests = m_peer.requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? tivora::peers::HttpRequestRecord() : requests.front();
    }

    WebApiPeer m_peer;
};

// A body in the styled form, from its member lines.
std::string styled(std::initializer_list<const char *> members)
{
    // For the members a and b the result is an opening brace, tab a with a comma, tab b without
    // one, and a closing brace, each on its own line. The bodies are compared byte for byte, so
    // the tabs and the last line break count.
    std::string text = "{\n";
    size_t i = 0;
    for (const char *member : members) {
        text += "\t";
        text += member;
        text += (++i < members.size()) ? ",\n" : "\n";
    }
    return text + "}\n";
}

struct CallCase
{
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char *name;
    // Used twice: the peer's answer is set under it, and the request must arrive at it.
    const char *path;
    std::string body;
    // Runs the call; returns what it handed back as the response text.
    std::function<std::string()> call;
};

// Googletest finds this by argument-dependent lookup, so it stays in the namespace of CallCase;
// without it a failing row would be shown as raw bytes.
void PrintTo(const CallCase &c, std::ostream *out)
{
    *out << c.name;
}

// A call that hands its reply back through its last argument.
template<typename Api, typename Method, typename... Values>
std::function<std::string()> withResponse(Method method, Values... values)
{
    // Everything is copied into the closure, since it runs long after allCalls() has returned.
    // withResponse<FaceWebApi>(&FaceWebApi::setFaceTop, "x") later runs api.setFaceTop("x",
    // response) on a new object. The copies are const inside the lambda, so the method has to take
    // them by value or const reference. A return value of the method is dropped; calls whose
    // result matters have a lambda of their own.
    return [=] {
        Api api;
        std::string response;
        (api.*method)(values..., response);
        return response;
    };
}

using Strings = std::vector<std::string>;
using Map = std::map<std::string, std::string>;

// Googletest builds this table while it registers the tests, before a SetUp has run. The rows
// therefore hold closures and fixed text, and the user id, client type and imei in the expected
// bodies match what SetUp stores before the closure is called.
std::vector<CallCase> allCalls()
{
    // The profile checks the choice of fields in UserSetInfo: the remark set here is missing from
    // the expected body, while fields left unset, such as birthday, appear as empty strings and
    // friendAllowType as 0.
    BIMUserFullInfo profile;
    profile.setUserId("me");
    profile.setUserName("Name");
    profile.setRemark("not sent");
    profile.setForbiddenFlag(1);
    profile.setCustomItem({{"k", "v"}});

    // jsoncpp keeps object members sorted by key, so the bodies can be compared as text. Some rows
    // pin an edge: an empty id list leaves FriendGroupDelete with fromId alone but makes
    // UserInfoNone send null; UserSetCustomInfo puts the entry of its second map before that of
    // the first; and the sequences 5000000000 and 4294967296 do not fit 32 bits, where the latter
    // would become 0.
    return {
        // Faces: caller's text.
        {"FaceAdd", "/v3/emojis/addAccountEmojis", R"({"a":1})",
         withResponse<FaceWebApi>(&FaceWebApi::addFace, R"({"a":1})")},
        {"FaceDelete", "/v3/emojis/delAccountEmojis", "", withResponse<FaceWebApi>(&FaceWebApi::deleteFace, "")},
        {"FaceTop", "/v3/emojis/updAccountEmojis", "x", withResponse<FaceWebApi>(&FaceWebApi::setFaceTop, "x")},
        {"FaceSync", "/v3/emojis/syncEmojisList", "{}", withResponse<FaceWebApi>(&FaceWebApi::syncFace, "{}")},
        // Conversations.
        {"ConversationDelete", "/v3/msgService/deleteConversation",
         R"({"conversationId":"0_me_u2","fromId":"me","itemId":"u2","itemType":0})",
         withResponse<ConversationWebapi>(&ConversationWebapi::deleteConversation, "0_me_u2", "u2", 0)},
        {"ConversationList", "/v3/msgService/syncConversationList",
         R"({"clientType":4,"fromId":"me","itemType":1,"lastSequence":5000000000})",
         withResponse<ConversationWebapi>(&ConversationWebapi::getConversatinListBySeq, 5000000000LL, 1)},
        {"ConversationSetList", "/v3/msgService/syncConversationSetList", R"({"fromId":"me","lastSequence":0})",
         withResponse<ConversationWebapi>(&ConversationWebapi::getConversationSetListBySeq, 0)},
        {"ConversationSet", "/v3/msgService/setConversationList", "[1]",
         withResponse<ConversationWebapi>(&ConversationWebapi::setConversationList, "[1]")},
        // Friendship.
        {"FriendAdd", "/v3/friendship/addFriend", R"({"toId":"u"})",
         withResponse<FriendshipWebapi>(&FriendshipWebapi::addFriend, R"({"toId":"u"})")},
        {"FriendUpdate", "/v3/friendship/updateFriend", "{}",
         withResponse<FriendshipWebapi>(&FriendshipWebapi::updateFriendInfo, "{}")},
        {"FriendDelete", "/v3/friendship/deleteFriend",
         R"({"clientType":4,"deleteType":2,"fromId":"me","toIds":["a","b"]})",
         withResponse<FriendshipWebapi>(&FriendshipWebapi::delFriend, "me", 2, Strings{"a", "b"})},
        {"FriendCheck", "/v3/friendship/checkFriend", R"({"checkType":1,"fromId ":"x","toId":["u1"]})",
         withResponse<FriendshipWebapi>(&FriendshipWebapi::checkFriends, "x", Strings{"u1"}, 1)},
        {"FriendInfo", "/v3/friendship/getFriendList", R"({"fromId":"me","toIds":["u1"]})",
         withResponse<FriendshipWebapi>(&FriendshipWebapi::getFriendInfo, Strings{"u1"})},
        {"FriendApprove", "/v3/friendship/approvFriendApply",
         R"({"approvStatus":2,"clientType":4,"friendId":"f","fromId":"me"})",
         withResponse<FriendshipWebapi>(&FriendshipWebapi::approvFriendApply, "me", "f", 2)},
        {"FriendApplyRead", "/v3/friendship/setFriendApplyReaded", R"({"clientType":4,"fromId":"me"})",
         withResponse<FriendshipWebapi>(&FriendshipWebapi::setFriendApplyReaded, "me")},
        {"BlackListAdd", "/v3/friendship/addBlackList",
         styled({R"("blackType" : 1)", R"("clientType" : 4)", R"("fromId" : "me")", R"("toId" : [ "a", "b", "c" ])"}),
         withResponse<FriendshipWebapi>(&FriendshipWebapi::addToblackList, Strings{"a", "b", "c"}, 1)},
        {"BlackListDelete", "/v3/friendship/deleteBlackList",
         styled({R"("blackType" : 0)", R"("clientType" : 4)", R"("fromId" : "me")", R"("toId" : [ "a" ])"}),
         withResponse<FriendshipWebapi>(&FriendshipWebapi::deleteBlackList, Strings{"a"}, 0)},
        {"FriendGroupCreate", "/v3/friendship/addGroup", R"({"fromId":"me","groupNameList":["n"],"toIds":["f1","f2"]})",
         withResponse<FriendshipWebapi>(&FriendshipWebapi::createFriendGroup, Strings{"n"}, Strings{"f1", "f2"})},
        {"FriendGroupDelete", "/v3/friendship/deleteGroup", styled({R"("fromId" : "me")"}),
         withResponse<FriendshipWebapi>(&FriendshipWebapi::deleteFriendGroup, Strings{})},
        {"FriendGroupRename", "/v3/friendship/renameFriendGroup",
         styled({R"("fromId" : "me")", R"("groupId" : "fg1")", R"("groupNewName" : "new")"}),
         withResponse<FriendshipWebapi>(&FriendshipWebapi::renameFriendGroup, "fg1", "new")},
        {"FriendGroupAddFriends", "/v3/friendship/addFriendsToFriendGroup",
         styled({R"("friendIdList" : [ "f1" ])", R"("fromId" : "me")", R"("groupId" : "fg1")"}),
         withResponse<FriendshipWebapi>(&FriendshipWebapi::addFriendsToFriendGroup, "fg1", Strings{"f1"})},
        {"FriendGroupDeleteFriends", "/v3/friendship/deleteFriendsFromFriendGroup",
         styled({R"("friendIdList" : [ "f1", "f2" ])", R"("fromId" : "me")", R"("groupId" : "fg1")"}),
         withResponse<FriendshipWebapi>(&FriendshipWebapi::deleteFriendsFromFriendGroup, "fg1", Strings{"f1", "f2"})},
        {"FriendGroupList", "/v3/friendship/getFriendListByGroup",
         styled({R"("fromId" : "me")", R"("groupIdList" : [ "fg1" ])"}),
         withResponse<FriendshipWebapi>(&FriendshipWebapi::getFriendGroups, Strings{"fg1"})},
        {"FriendSync", "/v3/friendship/syncFriendList", R"({"fromId":"me","lastSequence":7})",
         withResponse<FriendshipWebapi>(&FriendshipWebapi::getFriendListBySeq, 7)},
        {"FriendProfileSync", "/v3/friendship/syncFriendInfo", R"({"fromId":"me","lastSequence":8})",
         withResponse<FriendshipWebapi>(&FriendshipWebapi::getFriendProfileBySeq, 8)},
        {"FriendApplySync", "/v3/friendship/syncFriendApplyList", R"({"fromId":"me","lastSequence":9})",
         withResponse<FriendshipWebapi>(&FriendshipWebapi::getFriendApplyListBySeq, 9)},
        {"BlackListSync", "/v3/friendship/syncBlackList", R"({"fromId":"me","lastSequence":10})",
         withResponse<FriendshipWebapi>(&FriendshipWebapi::getBlackListBySeq, 10)},
        {"RobotsSync", "/v3/account/getUserInfoList", R"({"lastSequence":11,"userType":3})",
         withResponse<FriendshipWebapi>(&FriendshipWebapi::getRobotsBySeq, 11)},
        {"Robot", "/v3/account/getUserInfoList", R"({"lastSequence":0,"userId":"r1","userType":3})",
         withResponse<FriendshipWebapi>(&FriendshipWebapi::getRobot, "r1")},
        // Groups: caller's text.
        {"GroupCreate", "/v3/group/addGroup", "c1", withResponse<GroupWebapi>(&GroupWebapi::createGroup, "c1")},
        {"GroupUpdate", "/v3/group/updateGroup", "c2", withResponse<GroupWebapi>(&GroupWebapi::updateGroupInfo, "c2")},
        {"GroupGet", "/v3/group/getGroup", "c3", withResponse<GroupWebapi>(&GroupWebapi::getGroupInfo, "c3")},
        {"GroupRole", "/v3/group/getRoleInGroup", "c4",
         withResponse<GroupWebapi>(&GroupWebapi::getUserGroupRole, "c4")},
        {"GroupAddMembers", "/v3/group/addGroupMembers", "c5",
         withResponse<GroupWebapi>(&GroupWebapi::addUsersToGroup, "c5")},
        {"GroupInvite", "/v3/group/inviteUserJoinGroup", "c6",
         withResponse<GroupWebapi>(&GroupWebapi::inviteUserToGroup, "c6")},
        {"GroupDeleteMember", "/v3/group/deleteGroupMember", "c7",
         withResponse<GroupWebapi>(&GroupWebapi::deleteGroupMemeber, "c7")},
        {"GroupUpdateMember", "/v3/group/updateGroupMember", "c8",
         withResponse<GroupWebapi>(&GroupWebapi::updateGroupMemberInfo, "c8")},
        {"GroupApproveInvite", "/v3/group/approvInviteForAdmin", "c9",
         withResponse<GroupWebapi>(&GroupWebapi::approveInviteJoinGroupApply, "c9")},
        {"GroupConfirmInvite", "/v3/group/approvInviteForJoinUser", "",
         withResponse<GroupWebapi>(&GroupWebapi::confirmJoinGruopApply, "")},
        // Groups: built bodies.
        {"GroupDismiss", "/v3/group/destroyGroup", R"({"clientType":4,"groupId":"g"})",
         withResponse<GroupWebapi>(&GroupWebapi::dismissGroup, "g")},
        {"GroupQuit", "/v3/group/quitGroup", R"({"clientType":4,"groupId":"g","groupMemberId":"me"})",
         withResponse<GroupWebapi>(&GroupWebapi::quitGroup, "g")},
        {"GroupTransfer", "/v3/group/changeGroupOwner", R"({"clientType":4,"groupId":"g","groupMemberId":"o"})",
         withResponse<GroupWebapi>(&GroupWebapi::transferGroupOwner, "g", "o")},
        {"GroupApply", "/v3/group/addJoinGroupApply",
         R"({"applyAdditional":"hi","clientType":4,"groupId":"g","groupMemberId":"me"})",
         withResponse<GroupWebapi>(&GroupWebapi::applyJoinGroup, "g", "hi")},
        {"GroupDealApply", "/v3/group/approvJoinGroupApply",
         R"({"approvStatus":1,"clientType":4,"groupId":"g","groupMemberId":"u"})",
         withResponse<GroupWebapi>(&GroupWebapi::dealJoinGroupApply, "g", "u", 1)},
        {"GroupRemark", "/v3/group/alterGroupRemark", R"({"clientType":4,"groupId":"g","groupRemark":"r"})",
         [] {
             // alterGroupRemark returns the transfer's result, which withResponse would drop. It
             // is 0 although the envelope's code is 23001, so it tells that an answer arrived and
             // nothing more.
             std::string response;
             EXPECT_EQ(GroupWebapi().alterGroupRemark("g", "r", response), 0);
             return response;
         }},
        {"GroupRemarkSync", "/v3/group/syncGroupRemark", R"({"lastSequence":3})",
         withResponse<GroupWebapi>(&GroupWebapi::getGroupRemark, 3)},
        {"GroupJoinedSync", "/v3/group/syncJoinedGroupList", R"({"groupMemberId":"me","lastSequence":4})",
         withResponse<GroupWebapi>(&GroupWebapi::getJoinGroupListBySeq, 4)},
        {"GroupMemberSync", "/v3/group/syncGroupMemberList", R"({"groupId":"g","lastSequence":5})",
         withResponse<GroupWebapi>(&GroupWebapi::getGroupMemberListBySeq, "g", 5)},
        {"GroupOffline", "/v3/msgService/syncGroupMsgList",
         R"({"clientType":4,"fromId":"me","groupId":"g","lastMsgSyncId":6,"maxLimit":50})",
         withResponse<GroupWebapi>(&GroupWebapi::getGroupOfflineMessageBySeq, "g", 6)},
        {"GroupOfflineReport", "/v3/msgService/syncGroupMsgListCompletedReport",
         R"({"clientType":4,"fromId":"me","groupId":"g","msgSyncIdEnd":9,"msgSyncIdStart":6})",
         [] {
             // This report takes no response argument, so the row returns an empty string and the
             // test skips its check of the reply.
             GroupWebapi().reportSyncGroupOfflineMsgFinished("g", 6, 9);
             return std::string();
         }},
        // User.
        {"UserOffline", "/v3/msgService/syncMsgList",
         R"({"clientType":4,"fromId":"me","lastSequence":4294967296,"maxLimit":50,"toId":"u2"})",
         withResponse<UserWebapi>(&UserWebapi::getSingleOfflineMessage, "u2", 4294967296LL)},
        {"UserOfflineReport", "/v3/msgService/syncMsgListCompletedReport",
         R"({"clientType":4,"fromId":"me","msgSyncIdEnd":2,"msgSyncIdStart":0,"toId":"u2"})",
         [] {
             // The peer's record is read as soon as this returns, so the report must have been
             // sent by then and not left to a background task.
             UserWebapi().reportSyncSingleOfflineMessagenFinished("u2", 0, 2);
             return std::string();
         }},
        {"UserSyncCheck", "/v3/common/syncCheck", R"({"fromId":"me"})",
         withResponse<UserWebapi>(&UserWebapi::syncApiCheck)},
        {"UserInfoNone", "/v3/account/getUserStandardInfo", "null",
         withResponse<UserWebapi>(&UserWebapi::getUsersInfo, Strings{})},
        {"UserInfo", "/v3/account/getUserStandardInfo", R"({"userIdList":["u1","u2"]})",
         withResponse<UserWebapi>(&UserWebapi::getUsersInfo, Strings{"u1", "u2"})},
        {"UserCustomInfo", "/v3/account/getUserInfo", R"({"customItem":["c"],"standardItem":["s"],"userIds":["u1"]})",
         withResponse<UserWebapi>(&UserWebapi::getUserCustomInfo, Strings{"u1"}, Strings{"s"}, Strings{"c"})},
        {"UserSetInfo", "/v3/account/setUserStandardInfo",
         R"({"adminForbidType":"","birthday":"","clientType":4,"customItem":[{"key":"k","value":"v"}],)"
         R"("forbiddenFlag":1,"friendAllowType":0,"level":"","location":"","msgSettings":"","role":"",)"
         R"("selfSignature":"","userId":"me","userName":"Name","userPhoto":"","userSex":""})",
         withResponse<UserWebapi>(&UserWebapi::setUserInfo, profile)},
        {"UserSetCustomInfo", "/v3/account/setUserInfo",
         R"({"customItem":[{"key":"b","value":"2"},{"key":"a","value":"1"}],"userId":"me"})",
         withResponse<UserWebapi>(&UserWebapi::setUserCustomInfo, "me", Map{{"a", "1"}}, Map{{"b", "2"}})},
        {"UserLogout", "/v3/user/logout",
         R"({"clientType":4,"imei":"00:1a:2b:3c:4d:5e","userId":"me","userSig":"SIG-secret-xyz"})",
         [] {
             HttpResponse response;
             // logout fills an HttpResponse and returns a bool. It is true here although the
             // envelope carries 23001, so it tells that an answer came, not that the server
             // accepted the call.
             EXPECT_TRUE(UserWebapi().logout(response));
             EXPECT_TRUE(response.parseMessage());
             return response.body();
         }},
    };
}

class WebApiCall : public WebApiTest, public ::testing::WithParamInterface<CallCase>
{};

// Sets the transport's answer ceiling for one test, and the default back after it.
struct CeilingForTheTest
{
    // The ceiling belongs to the one HttpClient instance, so it would carry over into later tests.
    // The destructor also runs when an ASSERT leaves the test early.
    explicit CeilingForTheTest(size_t bytes) { HttpClient::instance().setMaxAnswerBytes(bytes); }
    ~CeilingForTheTest() { HttpClient::instance().setMaxAnswerBytes(HttpClient::kDefaultMaxAnswerBytes); }
};

// A friend of the sync answer as its compact JSON text, with a full profile: more than the peers give, so the list
// measured is no shorter than a deployment's.
std::string listedFriend(int index)
{
    const std::string n = std::to_string(index);
    // Adding 100000000 keeps the ids the same length: index 0 gives user-100000000 and index 9999
    // gives user-100009999.
    const std::string id = "user-" + std::to_string(100000000 + index);
    // The text pieces supply the quotes around the spliced values, and nothing is escaped. That
    // holds for digits and these ids; a value with a quote or backslash would break the JSON.
    return R"({"userId":")" + id + R"(","friendType":1,"remark":"备注)" + n +
           R"(","addSource":"search","joinFriendTime":)" + std::to_string(1700000000 + index) + R"(,"sequence":)" +
           std::to_string(index + 1) + R"(,"userProfile":{"userId":")" + id + R"(","userName":"好友名字)" + n +
           R"(","userPhoto":"https://media.example.com/10000/HeadPortrait/)" + id +
           R"(/photo-1700000000000.png","userType":1,"userSex":"1","selfSignature":"每天都是新的一天，今天也要加油。)"
           R"(Every day is a new day.","location":"广东省 深圳市"}})";
}

TEST_F(WebApiTest, AnEndlessAnswerEndsAtTheCeilingWithAFlatMemoryFigure)
{
    const CeilingForTheTest ceiling(1 << 20);
    HttpClient &client = HttpClient::instance();
    m_peer.setAnswer("/endless",
                     WebAnswer::endless(R"({"code":0,"error":"","data":{"friendList":[)", R"({"userId":"u-1"},)"));

    const tivora::test::ResidentPeak peak;
    const auto start = std::chrono::steady_clock::now();
    // post appends to the string, so text already in it shows both that nothing was added and that
    // nothing was cleared.
    std::string reply = "kept:";
    // Five seconds of time-out against the four allowed below: a call that ended by time-out would
    // fail the check on duration as well as the one on the code.
    const int code = client.post(m_peer.baseUrl() + "/endless", "{}", reply, std::chrono::milliseconds(5000));
    const auto took = std::chrono::steady_clock::now() - start;
    std::printf("endless answer, ceiling 1 MiB: cut after %lld ms, peak memory growth %lld KiB\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
                peak.growthBytes() / 1024);

    EXPECT_EQ(code, HttpClient::kAnswerTooLong);
    // 1 << 20 is 1048576, the ceiling set by the guard above, so the message has to follow the
    // current setting and not the default.
    EXPECT_EQ(HttpClient::errorText(code), "the answer is longer than the ceiling of 1048576 bytes");
    EXPECT_EQ(reply, "kept:") << "nothing of the refused answer is handed on";
    EXPECT_LT(took, std::chrono::seconds(4)) << "refused when it passed the ceiling, not at the time-out";
    EXPECT_LT(peak.growthBytes(), 16LL << 20);
}

TEST_F(WebApiTest, AnnouncedLengthsAreRefusedBeforeTheBodyAndTheCeilingItselfPasses)
{
    const CeilingForTheTest ceiling(4096);
    HttpClient &client = HttpClient::instance();
    m_peer.setAnswer("/at", WebAnswer::raw(200, std::string(4096, 'a')));
    m_peer.setAnswer("/above", WebAnswer::raw(200, std::string(4097, 'a')));
    // Announces far more than it sends: refused for what it announces.
    m_peer.setAnswer("/announced", WebAnswer::held("{", 1 << 30));

    std::string reply;
    EXPECT_EQ(client.post(m_peer.baseUrl() + "/at", "{}", reply, 2), 0);
    EXPECT_EQ(reply.size(), 4096u);
    // Needed because post appends: the 4096 bytes of the first answer would otherwise still be
    // there when reply is checked for emptiness.
    reply.clear();
    EXPECT_EQ(client.post(m_peer.baseUrl() + "/above", "{}", reply, 2), HttpClient::kAnswerTooLong);
    EXPECT_TRUE(reply.empty());
    // The peer announces 1 << 30 bytes, which is 1 GiB, and sends a single brace. A client that
    // waited for the rest would run into its time-out of 5, past the four seconds allowed.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.post(m_peer.baseUrl() + "/announced", "{}", reply, 5), HttpClient::kAnswerTooLong);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

// A web API call logs the refusal with the path and the ceiling, and its caller gets no answer to read.
TEST_F(WebApiTest, AWebApiCallLogsTheRefusal)
{
    const CeilingForTheTest ceiling(64 * 1024);
    m_peer.setAnswer("/v3/friendship/syncFriendList", WebAnswer::endless(R"({"code":0,"data":[)", "{},"));
    tivora::test::LogCapture log;
    std::string response;
    FriendshipWebapi().getFriendListBySeq(0, response);
    EXPECT_TRUE(response.empty());
    EXPECT_TRUE(log.contains("web API answer of v3/friendship/syncFriendList refused: the answer is longer than the "
                             "ceiling of 65536 bytes"))
        << log.all();
}

TEST_F(WebApiTest, TheDefaultCeilingHoldsAListOfTenThousandFriends)
{
    std::string list = R"({"code":0,"error":"","data":{"friendList":[)";
    for (int i = 0; i < 10000; ++i)
        list += (i ? "," : "") + listedFriend(i);
    list += R"(],"lastSequence":10000,"isLastPage":true}})";
    m_peer.setAnswer("/v3/friendship/syncFriendList", WebAnswer::raw(200, list));
    engineTimings().webApiTimeout = std::chrono::milliseconds(30000); // some megabytes, on a slow machine too

    std::string response;
    EXPECT_EQ(HttpClient::instance().post(m_peer.baseUrl() + "/v3/friendship/syncFriendList", "{}", response,
                                          engineTimings().webApiTimeout),
              0);
    std::printf("a list of 10,000 friends: %zu bytes, the default ceiling %zu bytes\n", response.size(),
                HttpClient::kDefaultMaxAnswerBytes);
    // A lower bound for the measurement itself: 3 << 20 is 3145728, about 315 bytes per friend. A
    // shorter list would make the next check say little.
    EXPECT_GT(response.size(), 3u << 20);
    EXPECT_LT(response.size() * 2, HttpClient::kDefaultMaxAnswerBytes) << "room for twice as long an answer";
}

} // namespace

TEST_P(WebApiCall, PostsExactPathQueryHeadersAndBodyAndHandsBackTheReply)
{
    const CallCase &c = GetParam();
    Json::Value data;
    data["k"] = 1;
    // A code other than 0 shows that the call passes the envelope on as it came, error included,
    // instead of turning it into a failure of its own.
    m_peer.setAnswer(c.path, WebAnswer::envelope(23001, "e", data));

    // The line written for each call is at DEBUG level, so a capture at a higher level would miss
    // it and leave the signature search without anything to search.
    tivora::test::LogCapture log(kBIMLogDebug);
    const std::string response = c.call();

    const auto request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, c.path);
    // regex_match has to cover the whole query, so an added, missing or reordered parameter fails.
    // The random value is not known in advance and is therefore checked for its ten digits alone.
    EXPECT_TRUE(
        std::regex_match(request.query, std::regex("appId=10000&identifier=me&userSig=SIG-secret-xyz&random=[0-9]{10}"
                                                   "&contentType=json")))
        << request.query;
    EXPECT_EQ(request.header("Content-Type"), "application/json;charset=UTF-8;");
    // Expect: 100-continue would hold the body back until the server agrees or a wait runs out.
    EXPECT_FALSE(request.hasHeader("Expect"));
    EXPECT_EQ(request.body, c.body);

    // Calls that hand the reply back hand it unchanged; the envelope parses.
    if (!response.empty()) {
        HttpResponse parsed;
        parsed.setBody(response);
        ASSERT_TRUE(parsed.parseMessage());
        EXPECT_EQ(parsed.getCode(), 23001);
        EXPECT_EQ(parsed.getError(), "e");
        EXPECT_EQ(parsed.getRoot()["data"]["k"].asInt(), 1);
    }
    // One DEBUG line per call, and the signature appears nowhere in it.
    EXPECT_GE(log.lines().size(), 1u);
    EXPECT_EQ(log.all().find(kSig), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(AllCalls, WebApiCall, ::testing::ValuesIn(allCalls()),
                         [](const ::testing::TestParamInfo<CallCase> &info) { return std::string(info.param.name); });

TEST_F(WebApiTest, CallsThatKeepTheirReplyAlsoSucceedWithoutAnAnswerUnderTheirOwnName)
{
    tivora::test::LogCapture log(kBIMLogDebug);
    FaceWebApi face;
    std::string response;
    // No answer is set for this path. The code = 0 expected below is the transfer's result, not a
    // code from the envelope, just as a time-out is logged as code = 28.
    face.syncFace("{}", response);
    EXPECT_TRUE(log.contains("[Brevanto::IM::FaceWebApi::syncFace]FaceWebApi::synFace code = 0, request url = "));
    EXPECT_TRUE(log.contains("[bimsdk/network/webapi/facewebapi]"));
}

TEST_F(WebApiTest, SilentPeerEndsTheCallAtItsTimeOutWithTheFailureResult)
{
    // Three calls at 300 ms each take about 0.9 s, well under the five seconds after which the
    // peer would answer; that gap is what the duration check at the end relies on.
    engineTimings().webApiTimeout = std::chrono::milliseconds(300);
    m_peer.setAnswer("/v3/emojis/addAccountEmojis", WebAnswer::envelope().late(std::chrono::seconds(5)));
    m_peer.setAnswer("/v3/user/logout", WebAnswer::envelope().late(std::chrono::seconds(5)));
    m_peer.setAnswer("/v3/group/alterGroupRemark", WebAnswer::envelope().late(std::chrono::seconds(5)));
    tivora::test::LogCapture log(kBIMLogDebug);

    const auto start = std::chrono::steady_clock::now();
    std::string response;
    FaceWebApi().addFace("{}", response);
    EXPECT_TRUE(response.empty());
    HttpResponse parsed;
    parsed.setBody(response);
    EXPECT_FALSE(parsed.parseMessage()) << "no usable reply";
    // 28 is libcurl's code for a timed-out operation.
    EXPECT_TRUE(log.contains("FaceWebApi::addFace code = 28,"));

    HttpResponse logoutReply;
    // After a failed logout the response still reads code 0 and no error text, which looks like a
    // success. The return value is what tells the two apart.
    EXPECT_FALSE(UserWebapi().logout(logoutReply));
    EXPECT_EQ(logoutReply.getCode(), 0);
    EXPECT_EQ(logoutReply.getError(), "");

    std::string remarkReply;
    EXPECT_EQ(GroupWebapi().alterGroupRemark("g", "r", remarkReply), 28);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "no late answer was waited for";
}

TEST_F(WebApiTest, NoConfiguredHostSendsNothingAndSaysSo)
{
    // SetUp has already stored a working base URL, and this clears the host alone. The call
    // therefore has to look at the host; going by the URL it would reach the peer and the count
    // below would be 1.
    SdkContext::instance().setWebHost("");
    tivora::test::LogCapture log;
    std::string response;
    GroupWebapi().dismissGroup("g", response);
    EXPECT_TRUE(response.empty());
    EXPECT_EQ(m_peer.requestCount(), 0u);
    EXPECT_TRUE(log.contains("[ERROR]"));
    EXPECT_TRUE(log.contains("web API host is not configured"));
}

TEST_F(WebApiTest, SignatureNeverReachesTheLogOrStandardOutput)
{
    tivora::test::LogCapture log(kBIMLogAll);
    // The peer echoes the signature in its answer, so writing out a reply would be caught just
    // like writing out the request URL.
    m_peer.setAnswer("/v3/user/logout", WebAnswer::envelope(0, "", Json::Value("echo SIG-secret-xyz")));
    ::testing::internal::CaptureStdout();
    std::string response;
    FriendshipWebapi().addFriend("{}", response);
    UserWebapi().getUsersInfo({"u1"}, response);
    HttpResponse logoutReply;
    UserWebapi().logout(logoutReply);
    const std::string out = ::testing::internal::GetCapturedStdout();

    // Shows that the URL line was really printed; without it the search for the signature below
    // would also pass on empty output.
    EXPECT_NE(out.find("FriendshipWebapi::addFriend:apiUrl:http://127.0.0.1:"), std::string::npos) << out;
    EXPECT_EQ(out.find(kSig), std::string::npos) << out;
    EXPECT_EQ(log.all().find(kSig), std::string::npos) << log.all();
    // Likewise the masked form proves that the parameter was logged and replaced, not that logging
    // was silent.
    EXPECT_TRUE(log.contains("userSig=***"));
    // The peer itself still receives the real signature.
    for (const auto &request : m_peer.requests())
        EXPECT_EQ(request.param("userSig"), kSig);
}

TEST_F(WebApiTest, StandardOutputLinesOfTheFriendshipCalls)
{
    ::testing::internal::CaptureStdout();
    std::string response;
    FriendshipWebapi().addToblackList({"a", "b", "c"}, 1, response);
    // The body sent is {"fromId":"me","toIds":["u1"]}, which is 30 characters: the figure expected
    // in the output below. The id list is shown there as its length, [1].
    FriendshipWebapi().getFriendInfo({"u1"}, response);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("FriendshipWebapi::addToblackList::userIdList:3\n"), std::string::npos) << out;
    // The body is described, not written.
    EXPECT_NE(out.find("FriendshipWebapi::getFriendList:getFriend:30 bytes {fromId=me, toIds=[1]}\n"),
              std::string::npos)
        << out;
}

// Transport behaviour of HttpClient::post.
TEST_F(WebApiTest, TransportAnswersAndErrorPages)
{
    HttpClient &client = HttpClient::instance();
    const std::string base = m_peer.baseUrl();
    m_peer.setAnswer("/missing", WebAnswer::errorPage(404));
    m_peer.setAnswer("/broken", WebAnswer::errorPage(500));
    m_peer.setAnswer("/ok", WebAnswer::raw(200, "fresh"));

    std::string reply = "kept:";
    EXPECT_EQ(client.post(base + "/ok", "", reply, 2), 0);
    EXPECT_EQ(reply, "kept:fresh") << "new bytes come after what the string held";

    // An HTTP error status is still a completed transfer, so post returns 0 for 404 and 500 and
    // puts the page into the reply. A result of 0 therefore does not mean status 200.
    for (const char *path : {"/missing", "/broken"}) {
        std::string page;
        EXPECT_EQ(client.post(base + path, "{}", page, 2), 0) << path;
        EXPECT_FALSE(page.empty()) << "the error page reaches the reply";
    }
    const auto requests = m_peer.requests();
    // Guards the index access below; the first entry is the post to /ok, the one sent with an
    // empty body.
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[0].header("Content-Length"), "0");
}

TEST_F(WebApiTest, TransportFailuresGiveTheTransferCode)
{
    HttpClient &client = HttpClient::instance();
    // Starting and stopping a second peer yields a port where nobody listens any more. The URL is
    // taken before stop(), while the peer still has its port.
    WebApiPeer closed;
    ASSERT_TRUE(closed.start());
    const std::string deadUrl = closed.baseUrl() + "/x";
    closed.stop();
    std::string reply;
    // 7 is libcurl's code for a failed connection: refused, not timed out.
    EXPECT_EQ(client.post(deadUrl, "{}", reply, 2), 7);
    EXPECT_TRUE(reply.empty());

    m_peer.setAnswer("/silent", WebAnswer::envelope().late(std::chrono::seconds(5)));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.post(m_peer.baseUrl() + "/silent", "{}", reply, std::chrono::milliseconds(250)), 28);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5))
        << "the late answer was not waited for";
    EXPECT_TRUE(reply.empty());
}

TEST_F(WebApiTest, RedirectsAreFollowedOnlyOverHttpAndForAFewHops)
{
    HttpClient &client = HttpClient::instance();
    const std::string base = m_peer.baseUrl();
    m_peer.setAnswer("/moved", WebAnswer::redirect(302, base + "/target"));
    m_peer.setAnswer("/target", WebAnswer::raw(200, "arrived"));
    m_peer.setAnswer("/to-file", WebAnswer::redirect(302, "file:///etc/passwd"));
    m_peer.setAnswer("/loop", WebAnswer::redirect(301, base + "/loop"));

    std::string reply;
    EXPECT_EQ(client.post(base + "/moved", "{}", reply, 2), 0);
    EXPECT_EQ(reply, "arrived");

    reply.clear();
    // 1 is libcurl's code for an unsupported protocol: the redirect is refused for its scheme,
    // although redirects as such are followed.
    EXPECT_EQ(client.post(base + "/to-file", "{}", reply, 2), 1) << "unsupported protocol";
    EXPECT_EQ(reply.find("root:"), std::string::npos);

    // The earlier posts to /moved and /to-file are already recorded and would add to the count
    // below.
    m_peer.clearRequests();
    EXPECT_EQ(client.post(base + "/loop", "{}", reply, 2), 47) << "too many redirects";
    // The first request comes on top of the redirects followed from it: a limit of n gives n + 1
    // requests before the next redirect is refused.
    EXPECT_EQ(m_peer.requestCount(), static_cast<size_t>(HttpClient::kMaxRedirects + 1));
}
