// The loopback world as a client meets it: the history in pages, the groups' members and the users' profiles on
// the web API peer, and the answering friend on the pipeline, who quotes a text and names a picture's size.
#include "loginroadscript.h"
#include "loginskill.h"
#include "loopbackworld.h"
#include "objectstoragepeer.h"
#include "pipelineanswers.h"
#include "pipelinepeer.h"
#include "rawsocket.h"
#include "webapipeer.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using tivora::peers::encodePipelineFrame;

namespace {

// What the parser says about errors is not passed on; a test notices a body that is not JSON by
// the fields it then misses.
Json::Value parseBody(const std::string &text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    Json::parseFromStream(builder, in, &value, &errors);
    return value;
}

// Runs the three peers inside the test process and fills them with the seeded world. GoogleTest
// makes a new fixture for each test, so what one test changes is not seen by the next. The tests
// play the client of the account 20001: a path without `identifier` is answered for that account,
// and `?identifier=` asks on behalf of another user.
class LoopbackWorldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The peers start first because the steps below hand on ports that are known only then. If
        // one does not start, the assertion leaves SetUp and GoogleTest skips the test body.
        ASSERT_TRUE(web.start() && pipeline.start() && storage.start());
        tivora::peers::scriptLoginRoad(web, "127.0.0.1", pipeline.port());
        login.apply(web, "127.0.0.1", pipeline.port());
        world.apply(web, pipeline, storage, "tivora");
    }

    // The whole answer: {"code", "error", "data"}; null when none came.
    Json::Value envelope(const std::string &path, const std::string &body)
    {
        httplib::Client client("127.0.0.1", web.port());
        client.set_read_timeout(5s);
        auto result = client.Post(path.c_str(), body, "application/json");
        return result ? parseBody(result->body) : Json::Value();
    }

    // Drops "code" and "error", so a refusal shows only in what the data lacks. Use envelope()
    // where the code matters.
    Json::Value post(const std::string &path, const std::string &body) { return envelope(path, body)["data"]; }

    // The object key of a photo: its address in the bucket, or the key itself (the account's photo is named by
    // its key, which the client resolves against the file server).
    std::string keyOf(const std::string &photo) const
    {
        // With this base, the address made of the base and "head/20011.png" gives the key
        // "head/20011.png". A photo that does not begin with the base, also one shorter than it,
        // is taken as a key already and returned unchanged.
        const std::string base = storage.baseUrl() + "/tivora/";
        return photo.compare(0, base.size(), base) == 0 ? photo.substr(base.size()) : photo;
    }

    // Reads from the pipeline until the text arrives (as the peer writes it in JSON) or three seconds pass; what was
    // read is kept in `kept` when given (one push may carry several texts looked for).
    bool receives(tivora::peers::test::RawSocket &socket, const std::string &plain, std::string *kept = nullptr)
    {
        // The text is written as a JSON string, so its characters are escaped as the peer escapes
        // them, and the two outer quotes are cut off so that it is found inside a longer string. A
        // text that begins with a quote, such as "msgId":"t1", is a piece of JSON already and is
        // searched for as it stands. `plain` must not be empty, since front() reads its first
        // character.
        const std::string quoted = tivora::peers::compactJson(Json::Value(plain));
        const std::string text = plain.front() == '"' ? plain : quoted.substr(1, quoted.size() - 2);
        std::string own;
        // Without `kept` the search begins with nothing, and what this call reads is gone for the
        // next one. With it, earlier input is searched too, and a text that has already come is
        // found without another read.
        std::string &stream = kept ? *kept : own;
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        // The whole stream is searched after each read, so a text split between two reads is still
        // found. A test that expects a text not to come waits the full three seconds here.
        while (stream.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline)
            stream += socket.readSome(100ms);
        return stream.find(text) != std::string::npos;
    }

    tivora::peers::WebApiPeer web;
    tivora::peers::PipelinePeer pipeline;
    tivora::peers::ObjectStoragePeer storage;
    // Must be declared before `world`, which is built from its account and from the skill itself.
    // Members are destroyed in reverse order, so the world goes before the login and both go
    // before the peers.
    tivora::peers::LoginSkill login;
    tivora::peers::WorldSkill world{tivora::peers::loopbackWorld(login.account()), login};
};

} // namespace

// Reads the seeded world without changing it: two message histories, a member list, some profiles
// and a stored picture. The ids and counts here belong to the seed, so a change of the seed has to
// be followed here.
TEST_F(LoopbackWorldTest, HistoryMembersAndProfilesAreServedAsTheEngineAsks)
{
    // The conversation holds 30 messages. The first page of 20 ends at sequence 20 and is not the
    // last; asking with lastSequence 20 gives the 10 after it, up to 30. The sequence a client
    // names is therefore one it already has.
    const Json::Value first = post("/v3/msgService/syncMsgList", R"({"toId":"20010","lastSequence":0,"maxLimit":20})");
    EXPECT_EQ(first["dataList"].size(), 20u);
    EXPECT_FALSE(first["isCompleted"].asBool());
    EXPECT_EQ(first["maxSequence"].asInt64(), 20);
    const Json::Value rest = post("/v3/msgService/syncMsgList", R"({"toId":"20010","lastSequence":20,"maxLimit":20})");
    EXPECT_EQ(rest["dataList"].size(), 10u);
    EXPECT_TRUE(rest["isCompleted"].asBool());
    EXPECT_EQ(rest["dataList"][9]["msgSequence"].asInt64(), 30);
    // From the first message of the first page to the last of the second the time grows, as the
    // sequence does.
    EXPECT_LT(first["dataList"][0]["msgTime"].asInt64(), rest["dataList"][9]["msgTime"].asInt64());

    const Json::Value group =
        post("/v3/msgService/syncGroupMsgList", R"({"groupId":"30001","lastMsgSyncId":0,"maxLimit":50})");
    ASSERT_EQ(group["dataList"].size(), 20u);
    // The mention sits in the newest message, index 19 of 20.
    EXPECT_EQ(group["dataList"][19]["atMemberList"][0].asString(), login.account().userId) << "the mention";
    EXPECT_EQ(group["dataList"][19]["groupId"].asString(), "30001");

    const Json::Value members = post("/v3/group/syncGroupMemberList", R"({"groupId":"30001","lastSequence":0})");
    ASSERT_EQ(members["dataList"].size(), 5u);
    EXPECT_EQ(members["dataList"][0]["groupMemberId"].asString(), login.account().userId);
    // The role numbers in these tests are 3 for the owner, 2 for an administrator, 1 for an
    // ordinary member and 0 for someone outside the group.
    EXPECT_EQ(members["dataList"][0]["groupMemberRole"].asInt(), 3) << "the account owns the first group";

    const Json::Value profiles =
        post("/v3/account/getUserStandardInfo", R"({"userIdList":["20040","20001","nobody","20050"]})");
    // Four ids are asked for and three profiles come back: the unknown one is left out without a
    // gap, and the others keep the order of the request, so 20050 is found at index 2.
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(profiles[0]["userName"].asString(), "高远");
    EXPECT_EQ(profiles[1]["userName"].asString(), login.account().userName);
    EXPECT_EQ(profiles[0]["userType"].asInt(), 1);
    EXPECT_EQ(profiles[2]["userType"].asInt(), 3) << "the robot's profile tells what it is";

    // A PNG file has the letters "PNG" in its second to fourth byte, so this shows that a real
    // picture is stored under the key.
    EXPECT_EQ(storage.object("tivora", "Chat/world/squares.png")->substr(1, 3), "PNG");
}

// Sends messages as the account's client would, through the pipeline, and reads what the peer
// pushes back. 20010 is the friend who answers; 20011 is one who does not.
TEST_F(LoopbackWorldTest, TheAnsweringFriendQuotesATextAndNamesAPicturesSize)
{
    tivora::peers::test::RawSocket socket;
    ASSERT_EQ(socket.connect(pipeline.port()), 0);
    // A connect can succeed before the peer has taken the connection up, so the test waits until
    // the peer counts it.
    ASSERT_TRUE(pipeline.waitForConnections(1, 5s));

    ASSERT_TRUE(socket.send(encodePipelineFrame(
        1103,
        R"({"fromId":"20001","msgBody":[{"msgContent":{"text":"在吗"},"msgType":1}],"msgId":"t1","toId":"20010"})")));
    // The acknowledgement is recognised by the msgId of the message it belongs to, which is why
    // each message in this test has one of its own.
    EXPECT_TRUE(receives(socket, R"("msgId":"t1")")) << "the acknowledgement";
    EXPECT_TRUE(receives(socket, "你说：「在吗」")) << "the reply";

    // The two raw literals are joined into one JSON text. The picture is named by a key in the
    // bucket, where the seeded world has put it, so the friend can look up its size.
    const std::string picture =
        R"({"fromId":"20001","msgBody":[{"msgContent":{"imageArray":[{"type":1,"url":"Chat/world/squares.png"}]},)"
        R"("msgType":4}],"msgId":"p1","toId":"20010"})";
    ASSERT_TRUE(socket.send(encodePipelineFrame(1103, picture)));
    // The expected number is taken from the stored object and not written out, so the test still
    // holds when the picture is replaced.
    const std::size_t size = storage.object("tivora", "Chat/world/squares.png")->size();
    EXPECT_TRUE(receives(socket, "收到你的图片，" + std::to_string(size) + " 字节"));

    // A text to another friend is acknowledged and not answered.
    ASSERT_TRUE(socket.send(encodePipelineFrame(
        1103,
        R"({"fromId":"20001","msgBody":[{"msgContent":{"text":"x"},"msgType":1}],"msgId":"t2","toId":"20011"})")));
    EXPECT_TRUE(receives(socket, R"("msgId":"t2")"));
    // Looked for after the acknowledgement of t2 has come, so the message is known to have been
    // handled; the three seconds that follow must bring no reply.
    EXPECT_FALSE(receives(socket, "你说：「x」"));
}

// What a run changes stays for the life of the world: an accepted applicant becomes a friend, asked for by id
// like the others; a deleted friend is answered in "resultItems" and gone; a new group gets an id of its own
// and is then known to the group answers.
TEST_F(LoopbackWorldTest, FriendsAcceptedOrDeletedAndGroupsCreatedAreRemembered)
{
    // Asks from sequence 0 on each call and so gives the whole friend list as it is at that
    // moment, in the order it is served.
    const auto friendIds = [&] {
        std::vector<std::string> ids;
        const Json::Value friends = post("/v3/friendship/syncFriendList", R"({"fromId":"20001","lastSequence":0})");
        for (const Json::Value &entry : friends["dataList"])
            ids.push_back(entry["userId"].asString());
        return ids;
    };
    ASSERT_EQ(friendIds().size(), 10u);

    const Json::Value before = post("/v3/friendship/getFriendList", R"({"fromId":"20001","toIds":["20030","20011"]})");
    // Both ids get an entry, in the order asked. The one who is no friend is not left out but
    // marked by a code other than 0.
    ASSERT_EQ(before["resultItems"].size(), 2u);
    EXPECT_NE(before["resultItems"][0]["code"].asInt(), 0) << "钱多多 is no friend yet";
    EXPECT_EQ(before["resultItems"][1]["code"].asInt(), 0);
    EXPECT_EQ(before["resultItems"][1]["friendInfo"]["userId"].asString(), "20011");
    EXPECT_EQ(before["resultItems"][1]["userProfile"]["userName"].asString(), "张伟");
    EXPECT_EQ(before["resultItems"][1]["friendInfo"]["userProfile"]["userPhoto"].asString(),
              storage.baseUrl() + "/tivora/head/20011.png")
        << "a photo is named by its address";

    // For a friend request approvStatus 2 means accepted, while the group approvals in later tests
    // accept with 1.
    post("/v3/friendship/approvFriendApply", R"({"fromId":"20001","friendId":"20030","approvStatus":2})");
    const Json::Value accepted = post("/v3/friendship/getFriendList", R"({"fromId":"20001","toIds":["20030"]})");
    ASSERT_EQ(accepted["resultItems"].size(), 1u);
    EXPECT_EQ(accepted["resultItems"][0]["code"].asInt(), 0);
    EXPECT_EQ(accepted["resultItems"][0]["friendInfo"]["userProfile"]["userName"].asString(), "钱多多");
    // A new friend goes to the end of the list.
    EXPECT_EQ(friendIds().back(), "20030");
    EXPECT_EQ(post("/v3/friendship/syncFriendApplyList", R"({"lastSequence":0})")["dataList"][0]["approvStatus"], 2);

    const Json::Value deleted =
        post("/v3/friendship/deleteFriend", R"({"fromId":"20001","deleteType":0,"toIds":["20012","nobody"]})");
    // One call may succeed in part: each id is answered with a code of its own, and the unknown
    // one does not keep 20012 from being deleted.
    ASSERT_EQ(deleted["resultItems"].size(), 2u);
    EXPECT_EQ(deleted["resultItems"][0]["toId"].asString(), "20012");
    EXPECT_EQ(deleted["resultItems"][0]["code"].asInt(), 0);
    EXPECT_NE(deleted["resultItems"][1]["code"].asInt(), 0);
    const std::vector<std::string> after = friendIds();
    // Ten friends, one accepted and one deleted make ten again. The size alone would not show the
    // deletion, so 20012 is counted as well.
    EXPECT_EQ(after.size(), 10u);
    EXPECT_EQ(std::count(after.begin(), after.end(), "20012"), 0);

    const Json::Value created = post("/v3/group/addGroup", R"({"groupName":"新群","ownerId":"20001","groupType":2,
        "groupMemberList":[{"groupMemberId":"20001"},{"groupMemberId":"20013"}]})");
    const std::string groupId = created["groupId"].asString();
    ASSERT_FALSE(groupId.empty());
    EXPECT_NE(groupId, "30001");
    // keyOf() is needed because a photo may be named by its full address or by its key, while the
    // storage is asked by key.
    EXPECT_TRUE(storage.object("tivora", keyOf(created["groupPhoto"].asString()))) << "its photo is served";
    // A second group of the same owner, made only to show that an id is not given out twice.
    const Json::Value again = post("/v3/group/addGroup", R"({"groupName":"另一个","ownerId":"20001"})");
    EXPECT_NE(again["groupId"].asString(), groupId);

    const Json::Value fetched = post("/v3/group/getGroup", R"({"groupIdList":[")" + groupId + R"("]})");
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0]["groupName"].asString(), "新群");
    // The owner is also named in the member list of the request and counts once: 20001 and 20013
    // make two.
    EXPECT_EQ(fetched[0]["memberList"].size(), 2u);
    EXPECT_EQ(fetched[0]["groupMemberRole"].asInt(), 3);
    const Json::Value joined = post("/v3/group/syncJoinedGroupList", R"({"groupMemberId":"20001","lastSequence":0})");
    // Two seeded groups and the two made here. New ones are listed after the seeded ones, in the
    // order they were made, so the first new group is at index 2.
    ASSERT_EQ(joined["dataList"].size(), 4u);
    EXPECT_EQ(joined["dataList"][2]["groupId"].asString(), groupId);
    EXPECT_EQ(post("/v3/group/syncGroupMemberList", R"({"groupId":")" + groupId + R"(","lastSequence":0})")["dataList"]
                  .size(),
              2u);
}

// Invitations, removals, leaving, handing over, remarks, nicknames and conversation settings change what the world
// serves afterwards; each change is checked against the requester's role. A path the world does not serve is
// refused as a server refuses it.
TEST_F(LoopbackWorldTest, MembershipRemarksAndSettingsAreRememberedAndUnknownPathsRefused)
{
    // Keeps the order in which the members are served, so the comparisons below also fix that a
    // newcomer is put at the end.
    const auto memberIds = [&](const std::string &groupId) {
        std::vector<std::string> ids;
        const Json::Value members =
            post("/v3/group/syncGroupMemberList", R"({"groupId":")" + groupId + R"(","lastSequence":0})");
        for (const Json::Value &member : members["dataList"])
            ids.push_back(member["groupMemberId"].asString());
        return ids;
    };
    // Asks as the given user, which lets the test look at memberships other than the account's.
    const auto joinedIds = [&](const std::string &asUser) {
        std::vector<std::string> ids;
        const Json::Value joined = post("/v3/group/syncJoinedGroupList?identifier=" + asUser, R"({"lastSequence":0})");
        for (const Json::Value &group : joined["dataList"])
            ids.push_back(group["groupId"].asString());
        return ids;
    };
    // Gives -1 when no answer came, so a check for 0 cannot pass on a failed request.
    const auto code = [&](const std::string &path, const std::string &body) {
        httplib::Client client("127.0.0.1", web.port());
        client.set_read_timeout(5s);
        auto result = client.Post(path.c_str(), body, "application/json");
        return result ? parseBody(result->body)["code"].asInt() : -1;
    };

    // The owner invites a friend (an unknown id is passed over); someone outside the group invites nobody.
    EXPECT_EQ(code("/v3/group/inviteUserJoinGroup",
                   R"({"groupId":"30001","groupMemberId":"20001","userList":["20014","nobody"]})"),
              0);
    EXPECT_EQ(memberIds("30001"), (std::vector<std::string>{"20001", "20011", "20012", "20040", "20041", "20014"}));
    EXPECT_NE(code("/v3/group/inviteUserJoinGroup?identifier=20013",
                   R"({"groupId":"30001","groupMemberId":"20013","userList":["20013"]})"),
              0);
    // The number in the group's own answer has to follow the member list: five seeded members and
    // 20014.
    EXPECT_EQ(post("/v3/group/getGroup", R"({"groupIdList":["30001"]})")[0]["memberNum"].asInt(), 6);

    // Only the owner (or an administrator, of ordinary members) removes; the owner stays.
    EXPECT_NE(code("/v3/group/deleteGroupMember?identifier=20011", R"({"groupId":"30001","groupMemberId":["20040"]})"),
              0);
    EXPECT_NE(code("/v3/group/deleteGroupMember", R"({"groupId":"30001","groupMemberId":["20001"]})"), 0);
    EXPECT_EQ(code("/v3/group/deleteGroupMember", R"({"groupId":"30001","groupMemberId":["20040"]})"), 0);
    EXPECT_EQ(memberIds("30001"), (std::vector<std::string>{"20001", "20011", "20012", "20041", "20014"}));
    // A removal has to reach both views, the group's members and the removed user's own list of
    // groups.
    EXPECT_EQ(joinedIds("20040"), std::vector<std::string>{}) << "高远 is no member any more";

    // A member leaves; the owner hands the group over first, then leaves too.
    EXPECT_EQ(code("/v3/group/quitGroup", R"({"groupId":"30002","groupMemberId":"20001"})"), 0);
    EXPECT_EQ(joinedIds("20001"), std::vector<std::string>{"30001"});
    // 20014 owns this group, so leaving is refused. The same request is accepted further down,
    // after 20015 has become the owner.
    EXPECT_NE(code("/v3/group/quitGroup?identifier=20014", R"({"groupId":"30002","groupMemberId":"20014"})"), 0);
    EXPECT_EQ(code("/v3/group/changeGroupOwner?identifier=20014", R"({"groupId":"30002","groupMemberId":"20015"})"), 0);
    EXPECT_EQ(code("/v3/group/quitGroup?identifier=20014", R"({"groupId":"30002","groupMemberId":"20014"})"), 0);
    EXPECT_EQ(memberIds("30002"), (std::vector<std::string>{"20015", "20016"}));
    // The role in a group's answer is that of the user who asks, here the new owner. Asked by
    // someone else, the same group would carry another number.
    EXPECT_EQ(post("/v3/group/getGroup?identifier=20015", R"({"groupIdList":["30002"]})")[0]["groupMemberRole"], 3);

    // Remarks, a nickname, an administrator and a muted conversation.
    EXPECT_EQ(code("/v3/group/alterGroupRemark", R"({"groupId":"30001","groupRemark":"技术"})"), 0);
    const Json::Value remarks = post("/v3/group/syncGroupRemark", R"({"lastSequence":0})");
    ASSERT_EQ(remarks["dataList"].size(), 1u);
    EXPECT_EQ(remarks["dataList"][0]["remark"].asString(), "技术");
    // A remark on a group belongs to the user who set it, so 20011 sees none.
    EXPECT_EQ(post("/v3/group/syncGroupRemark?identifier=20011", R"({"lastSequence":0})")["dataList"].size(), 0u);
    EXPECT_EQ(
        code("/v3/group/updateGroupMember", R"({"groupId":"30001","groupMemberId":"20001","groupMemberName":"老板"})"),
        0);
    EXPECT_NE(
        code("/v3/group/updateGroupMember", R"({"groupId":"30001","groupMemberId":"20011","groupMemberName":"x"})"), 0)
        << "a member names only himself";
    // Changing a role is the owner's right, although he was refused the change of the same
    // member's name.
    EXPECT_EQ(code("/v3/group/updateGroupMember", R"({"groupId":"30001","groupMemberId":"20011","groupMemberRole":2})"),
              0);
    const Json::Value members = post("/v3/group/syncGroupMemberList", R"({"groupId":"30001","lastSequence":0})");
    EXPECT_EQ(members["dataList"][0]["groupMemberName"].asString(), "老板");
    EXPECT_EQ(members["dataList"][1]["groupMemberRole"].asInt(), 2);
    EXPECT_EQ(code("/v3/friendship/updateFriend",
                   R"({"data":[{"toId":"20014","standardItem":[{"key":"remark","value":"羽球搭子"}]}]})"),
              0);
    const Json::Value friends = post("/v3/friendship/syncFriendList", R"({"lastSequence":0})");
    // Index 4 is the place of 20014 in the seeded friend list. The remark is stored with the
    // friend and served in his entry, not in a list of its own.
    EXPECT_EQ(friends["dataList"][4]["remark"].asString(), "羽球搭子");
    // A conversation id joins the kind, the account and the other side: 0_20001_20015 is the
    // one-to-one chat with 20015, 1_20001_30001 the chat of group 30001.
    EXPECT_EQ(code("/v3/msgService/setConversationList",
                   R"({"conversationId":"0_20001_20015","standardItem":[{"key":"doNotDisturb","value":true}]})"),
              0);
    bool muted = false;
    const Json::Value settings = post("/v3/msgService/syncConversationSetList", "{}");
    // Searches for the entry instead of counting on its position, since other conversations have
    // settings too.
    for (const Json::Value &entry : settings["dataList"])
        muted = muted || (entry["conversationId"] == "0_20001_20015" && entry["doNotDisturb"].asBool());
    EXPECT_TRUE(muted);

    // The account's group has a notice, the other none.
    const Json::Value groups = post("/v3/group/getGroup", R"({"groupIdList":["30001","30002"]})");
    // Compares the beginning only, so the rest of the notice can change freely.
    EXPECT_EQ(groups[0]["notification"].asString().rfind("本周发布安排：", 0), 0u) << groups[0]["notification"];
    EXPECT_EQ(groups[1]["notification"].asString(), "");

    httplib::Client client("127.0.0.1", web.port());
    auto unknown = client.Post("/v3/group/noSuchThing", "{}", "application/json");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    EXPECT_EQ(parseBody(unknown->body)["code"].asInt(), 404);
    // Exactly one path is recorded, which also shows that the requests made earlier in this test
    // went to paths the world serves.
    EXPECT_EQ(web.unknownPathsAsked(), std::vector<std::string>{"/v3/group/noSuchThing"});
}

// A member's invitation into the account's group waits for the account: the chat gets the invitation notice with
// its batch, and the owner's approval takes the invited in (the chat is told). An approved batch, one the world
// does not hold and an approval by an ordinary member are refused; the owner's own invitation needs none.
TEST_F(LoopbackWorldTest, AMembersInvitationIntoTheAccountsGroupWaitsForTheOwnersApproval)
{
    tivora::peers::test::RawSocket socket;
    ASSERT_EQ(socket.connect(pipeline.port()), 0);
    // The notices are pushed to open connections, so the client has to be known to the peer before
    // the invitation is sent.
    ASSERT_TRUE(pipeline.waitForConnections(1, 5s));
    const auto members = [&] {
        std::set<std::string> ids;
        const Json::Value listed = post("/v3/group/syncGroupMemberList", R"({"groupId":"30001","lastSequence":0})");
        for (const Json::Value &member : listed["dataList"])
            ids.insert(member["groupMemberId"].asString());
        return ids;
    };
    // Collects all that is read during this test. A push holds several of the texts looked for,
    // and without this the first search would use up what the next one needs. It is not emptied,
    // so a text looked for later must differ from those that came before: the request says 加入群聊,
    // the notice after the approval 加入了群聊.
    std::string pushed;
    const auto heard = [&](const std::string &text) { return receives(socket, text, &pushed); };
    // The same approval is sent three times: by an ordinary member, by the owner, and by the owner
    // once more. The batch number "1" is the one the push has to name.
    const std::string approval =
        R"({"groupId":"30001","inviterId":"20011","joinUserList":["20014","20015"],"approvStatus":1,)"
        R"("groupInviterBatch":"1","msgId":"n1"})";

    // 张伟 invites 陈晨, 李娜 and someone the world does not know: they wait, and the owner is told.
    EXPECT_EQ(envelope("/v3/group/inviteUserJoinGroup?identifier=20011",
                       R"({"groupId":"30001","groupMemberId":"20011","userList":["20014","20015","nobody"]})")["code"],
              0);
    // A code of 0 for the invitation means that it was taken up, not that anyone joined.
    EXPECT_EQ(members().count("20014"), 0u) << "the invited wait for the approval";
    EXPECT_TRUE(heard(R"("command":"receivedJoinGroupApply")"));
    EXPECT_TRUE(heard(R"("groupInviterBatch":"1")"));
    EXPECT_TRUE(heard("张伟想邀请陈晨、李娜加入群聊"));

    // The refusals are tried while batch 1 is still open. After the approval they would be refused
    // for that reason too and would say nothing about the member's role.
    EXPECT_NE(envelope("/v3/group/approvInviteForAdmin?identifier=20012", approval)["code"], 0)
        << "an ordinary member approves nothing";
    EXPECT_NE(envelope("/v3/group/approvInviteForAdmin", R"({"groupId":"30001","groupInviterBatch":"9"})")["code"], 0)
        << "a batch the world does not hold";
    const Json::Value approved = envelope("/v3/group/approvInviteForAdmin", approval);
    EXPECT_EQ(approved["code"], 0) << approved;
    EXPECT_EQ(members().count("20014"), 1u);
    EXPECT_EQ(members().count("20015"), 1u);
    EXPECT_TRUE(heard(R"("command":"joinedGroupTwo")"));
    EXPECT_TRUE(heard("张伟邀请陈晨、李娜加入了群聊"));
    // The text is compared because a code alone would not tell a batch already handled from an
    // unknown one.
    EXPECT_EQ(envelope("/v3/group/approvInviteForAdmin", approval)["error"], "该邀请已处理");

    // The owner's own invitation takes the friend in at once.
    EXPECT_EQ(envelope("/v3/group/inviteUserJoinGroup",
                       R"({"groupId":"30001","groupMemberId":"20001","userList":["20016"]})")["code"],
              0);
    // No approval is sent for 20016, so his membership can only come from the invitation itself.
    EXPECT_EQ(members().count("20016"), 1u);
}

// A group page the engine reported as synchronised is not served again at the next login, which asks from 0 again;
// the account's read receipts become the conversations' read marks.
TEST_F(LoopbackWorldTest, ReportedGroupPagesAreNotServedAgainAndReadReceiptsMarkConversationsRead)
{
    // Both requests use this text with lastMsgSyncId 0, as two logins would. The difference
    // between the answers therefore comes from the report alone.
    const char *ask = R"({"groupId":"30001","fromId":"20001","lastMsgSyncId":0,"maxLimit":50})";
    const Json::Value first = post("/v3/msgService/syncGroupMsgList", ask);
    ASSERT_EQ(first["dataList"].size(), 20u);
    // Reports the range from 0 to the last id of the page as received. The page held all 20
    // messages, since the limit was 50, so nothing is left to serve and the next answer is empty
    // and complete.
    post("/v3/msgService/syncGroupMsgListCompletedReport",
         R"({"fromId":"20001","groupId":"30001","msgSyncIdStart":0,"msgSyncIdEnd":)" +
             std::to_string(first["maxSyncId"].asInt64()) + "}");
    const Json::Value second = post("/v3/msgService/syncGroupMsgList", ask);
    EXPECT_EQ(second["dataList"].size(), 0u);
    EXPECT_TRUE(second["isCompleted"].asBool());
    EXPECT_EQ(post("/v3/msgService/syncGroupMsgList", R"({"groupId":"30002","lastMsgSyncId":0})")["dataList"].size(),
              15u)
        << "another group's pages are served as before";

    // Gives -1 when the conversation has no entry in the settings. The cast keeps both returns of
    // the lambda the same type, which its deduced result needs.
    const auto readMark = [&](const std::string &conversationId) {
        const Json::Value settings = post("/v3/msgService/syncConversationSetList", R"({"lastSequence":0})");
        for (const Json::Value &entry : settings["dataList"])
            if (entry["conversationId"].asString() == conversationId)
                return entry["readedMsgSequence"].asInt64();
        return std::int64_t(-1);
    };
    // The seed leaves the group's last two of 20 messages unread; the receipt for sequence 20
    // below moves the mark to the end.
    EXPECT_EQ(readMark("1_20001_30001"), 18);
    tivora::peers::test::RawSocket socket;
    ASSERT_EQ(socket.connect(pipeline.port()), 0);
    // The receipt names the group in toId and the kind in itemType, 1 for a group, from which the
    // world has to find the conversation 1_20001_30001.
    ASSERT_TRUE(
        socket.send(encodePipelineFrame(1106, R"({"fromId":"20001","itemType":1,"msgSequence":20,"toId":"30001"})")));
    // The frame is recorded before its script runs: the mark follows at once.
    ASSERT_TRUE(pipeline.waitForFrame(1106, 3s));
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    // Asks every ten milliseconds for at most three seconds. The loop only waits; the check after
    // it decides and shows the mark it found.
    while (readMark("1_20001_30001") != 20 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(readMark("1_20001_30001"), 20);
    // A receipt for the group must not touch the mark of another conversation.
    EXPECT_EQ(readMark("0_20001_20011"), 21) << "张伟's conversation keeps its own mark";
}

// Every user, group and the account has a drawn photo in the bucket, each its own; another user who logs in (the
// desk's agent) finds a world of their own, empty.
TEST_F(LoopbackWorldTest, PhotosAreServedAndAnotherUserFindsAnEmptyWorld)
{
    const Json::Value profiles =
        post("/v3/account/getUserStandardInfo", R"({"userIdList":["20010","20011","20001","20030","20050"]})");
    ASSERT_EQ(profiles.size(), 5u);
    std::set<std::string> pictures;
    for (const Json::Value &profile : profiles) {
        // Looks the picture up by key in the storage peer, so an address that points to no object
        // fails here.
        const std::optional<std::string> photo = storage.object("tivora", keyOf(profile["userPhoto"].asString()));
        ASSERT_TRUE(photo) << profile["userPhoto"];
        // These eight bytes begin every PNG file. The length is given so that the comparison
        // covers exactly that many.
        EXPECT_EQ(photo->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        pictures.insert(*photo);
    }
    const Json::Value groups = post("/v3/group/syncJoinedGroupList", R"({"groupMemberId":"20001","lastSequence":0})");
    for (const Json::Value &group : groups["dataList"]) {
        const std::optional<std::string> photo = storage.object("tivora", keyOf(group["groupPhoto"].asString()));
        ASSERT_TRUE(photo) << group["groupPhoto"];
        pictures.insert(*photo);
    }
    // Five users and two groups. The set keeps equal pictures once, so two owners with the same
    // drawing would make the number smaller.
    EXPECT_EQ(pictures.size(), 7u) << "each picture its own";
    // The robot is asked for by type as well, on a path that answers in pages with "completed" and
    // not "isCompleted".
    const Json::Value robot =
        post("/v3/account/getUserInfoList", R"({"lastSequence":0,"userType":3,"userId":"20050"})");
    ASSERT_EQ(robot["dataList"].size(), 1u);
    EXPECT_TRUE(storage.object("tivora", keyOf(robot["dataList"][0]["userPhoto"].asString())));
    EXPECT_TRUE(robot["completed"].asBool());

    // 1234 is a user the seeded world was not made for. The parameter is put on the path, and the
    // bodies stay as the account would send them.
    const auto asAgent = [&](const std::string &path, const std::string &body) {
        return post(path + "?identifier=1234", body);
    };
    for (const char *path : {"/v3/friendship/syncFriendList", "/v3/friendship/syncFriendApplyList",
                             "/v3/friendship/syncBlackList", "/v3/group/syncJoinedGroupList",
                             "/v3/msgService/syncConversationList", "/v3/msgService/syncConversationSetList"})
        EXPECT_EQ(asAgent(path, R"({"lastSequence":0})")["dataList"].size(), 0u) << path;
    EXPECT_EQ(asAgent("/v3/msgService/syncMsgList", R"({"toId":"20010","lastSequence":0})")["dataList"].size(), 0u);
    // Naming the account itself in the parameter gives its ten friends again, so the empty lists
    // above come from the user asked for and not from the use of `identifier`.
    EXPECT_EQ(post("/v3/friendship/syncFriendList?identifier=20001", R"({"lastSequence":0})")["dataList"].size(), 10u);
}

// A sticker is known by the MD5 of its original picture, and each change of the list moves it to a
// later sequence. A client that remembers the highest sequence it has seen asks from there and
// gets only what was added, changed or deleted since.
TEST_F(LoopbackWorldTest, StickersAddedDeletedAndReorderedAreListedFromTheAskedSequence)
{
    // Builds a complete request from one short name: "aa" becomes the original's MD5 and the
    // address Chat/aa.gif, and the thumbnail gets "taa". The checks below rely on these derived
    // values.
    const auto add = [&](const std::string &md5) {
        return envelope("/v3/emojis/addAccountEmojis",
                        R"({"userId":"20001","emojisName":"s-)" + md5 + R"(","emojisOriginalImageMd5":")" + md5 +
                            R"(","emojisOriginalImageUrl":"Chat/)" + md5 + R"(.gif","emojisThumbnailImageMd5":"t)" +
                            md5 + R"(","emojisThumbnailImageUrl":"HeadPortrait/t)" + md5 +
                            R"(.png","emojisWidth":120,"emojisHeight":90,"emojisType":3,"clientType":1})");
    };
    // `after` is the sequence the client already has; 0 asks for the whole list.
    const auto list = [&](std::int64_t after, int limit = 50) {
        return post("/v3/emojis/syncEmojisList", R"({"fromId":"20001","lastSequence":)" + std::to_string(after) +
                                                     R"(,"maxLimit":)" + std::to_string(limit) + "}");
    };

    const Json::Value first = add("aa");
    const Json::Value second = add("bb");
    ASSERT_EQ(first["code"].asInt(), 0);
    ASSERT_EQ(second["code"].asInt(), 0);
    EXPECT_NE(first["data"]["accountEmojisId"], second["data"]["accountEmojisId"]);
    EXPECT_GT(first["data"]["emojisSort"].asInt64(), 0);
    EXPECT_EQ(add("aa")["code"].asInt(), 27003) << "the same original picture twice";
    // A request that names no picture is refused.
    EXPECT_NE(envelope("/v3/emojis/addAccountEmojis", R"({"userId":"20001","emojisName":"x"})")["code"].asInt(), 0);

    const Json::Value all = list(0);
    ASSERT_EQ(all["dataList"].size(), 2u);
    EXPECT_TRUE(all["isCompleted"].asBool());
    // A reference into `all`, which has to live as long as it is used. Index 0 is "aa" because
    // stickers come in the order they were added.
    const Json::Value &shown = all["dataList"][0];
    EXPECT_EQ(shown["accountEmojisId"], first["data"]["accountEmojisId"]);
    EXPECT_EQ(shown["emojisOriginalImageUrl"], "Chat/aa.gif");
    EXPECT_EQ(shown["emojisThumbnailImageMd5"], "taa");
    EXPECT_EQ(shown["emojisWidth"], 120);
    EXPECT_EQ(shown["delFlag"], 0);
    EXPECT_EQ(shown["emojisType"], 3);
    // Kept as the point the client has reached. Asking from it gives nothing now, and later only
    // the two changes made below.
    const std::int64_t seen = all["maxSequence"].asInt64();
    EXPECT_EQ(list(seen)["dataList"].size(), 0u);
    // One of two stickers fits the limit, so the page must say that it is not the last.
    const Json::Value partial = list(0, 1);
    EXPECT_EQ(partial["dataList"].size(), 1u);
    EXPECT_FALSE(partial["isCompleted"].asBool());

    // "aa" is reordered before "bb" is deleted, and the list of changes below has to come in that
    // order.
    envelope("/v3/emojis/updAccountEmojis",
             R"({"userId":"20001","list":[{"emojisOriginalImageMd5":"aa","emojisSort":7}],"clientType":1})");
    envelope("/v3/emojis/delAccountEmojis", R"({"userId":"20001","emojisOriginalImageMd5":["bb"],"clientType":1})");
    const Json::Value changed = list(seen);
    ASSERT_EQ(changed["dataList"].size(), 2u) << "each changed sticker once, in the order of its change";
    EXPECT_EQ(changed["dataList"][0]["emojisSort"], 7);
    EXPECT_EQ(changed["dataList"][1]["emojisOriginalImageMd5"], "bb");
    // A deleted sticker is still listed, with delFlag 1. Were it simply left out, a client that
    // already holds it would not learn that it is gone.
    EXPECT_EQ(changed["dataList"][1]["delFlag"], 1);
    // The check for duplicates passes over deleted stickers: the second "aa" was refused with
    // 27003, "bb" is taken again.
    EXPECT_EQ(add("bb")["code"].asInt(), 0) << "a deleted sticker can be added again";

    EXPECT_EQ(post("/v3/emojis/syncEmojisList?identifier=1234", R"({"lastSequence":0})")["dataList"].size(), 0u)
        << "another user's stickers are their own";
}

// What a person changes among friends, the black list, the settings and joining groups is what the world serves
// afterwards; a test makes the world refuse any path and then allow it again.
TEST_F(LoopbackWorldTest, FriendsTheBlackListSettingsAndJoiningAreRememberedAndATestMayRefuseAnyPath)
{
    const auto answer = [&](const std::string &path, const std::string &body) {
        httplib::Client client("127.0.0.1", web.port());
        client.set_read_timeout(5s);
        auto result = client.Post(path.c_str(), body, "application/json");
        return result ? parseBody(result->body) : Json::Value();
    };
    // Fits the paths whose entries carry a userId, here the friends and the black list, and keeps
    // their order.
    const auto listed = [&](const std::string &path) {
        std::vector<std::string> ids;
        const Json::Value page = post(path, R"({"lastSequence":0})");
        for (const Json::Value &entry : page["dataList"])
            ids.push_back(entry["userId"].asString());
        return ids;
    };
    const auto has = [](const std::vector<std::string> &ids, const std::string &id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };

    // Friend requests: a world user is added at once; a friend, a user on the black list, oneself or an unknown id
    // is refused with a code of its own.
    const struct
    {
        const char *toId;
        // Expected for the whole answer and for its one entry alike: 0 when added, 30002 for
        // someone who is a friend already, 30004 for one on the black list, 30003 for the account
        // itself and for an unknown id.
        int code;
    } requests[] = {{"20040", 0}, {"20011", 30002}, {"20031", 30004}, {"20001", 30003}, {"nobody", 30003}};
    for (const auto &request : requests) {
        // Adds the id to the messages of the checks in this round, which would otherwise not tell
        // which request failed.
        SCOPED_TRACE(request.toId);
        const Json::Value reply =
            answer("/v3/friendship/addFriend", std::string(R"({"fromId":"20001","data":[{"toId":")") + request.toId +
                                                   R"(","remark":"","addSource":"8"}]})");
        EXPECT_EQ(reply["code"].asInt(), request.code) << reply;
        EXPECT_EQ(reply["data"]["resultItems"][0]["code"].asInt(), request.code);
        EXPECT_EQ(reply["data"]["resultItems"][0]["toId"].asString(), request.toId);
    }
    EXPECT_TRUE(has(listed("/v3/friendship/syncFriendList"), "20040"));

    // The black list: a friend put there leaves the friends; one taken off becomes a friend.
    EXPECT_EQ(
        answer("/v3/friendship/addBlackList", R"({"fromId":"20001","toId":["20011"],"blackType":1})")["data"][0]["code"]
            .asInt(),
        0);
    // 20031 is on the list from the start, and 20011 is added behind it.
    EXPECT_EQ(listed("/v3/friendship/syncBlackList"), (std::vector<std::string>{"20031", "20011"}));
    EXPECT_FALSE(has(listed("/v3/friendship/syncFriendList"), "20011"));
    const Json::Value removed =
        answer("/v3/friendship/deleteBlackList", R"({"fromId":"20001","toId":["20031","20012"],"blackType":1})");
    EXPECT_EQ(removed["data"][0]["code"].asInt(), 0);
    // Each id is answered by itself: 20012 was not on the list and gets a code of its own, while
    // 20031 is taken off all the same.
    EXPECT_EQ(removed["data"][1]["code"].asInt(), 30005) << "阿强 is on no black list";
    EXPECT_EQ(listed("/v3/friendship/syncBlackList"), std::vector<std::string>{"20011"});
    EXPECT_TRUE(has(listed("/v3/friendship/syncFriendList"), "20031"));
    // The same list asked from the world object directly. It has to agree with what the web API
    // serves, since both show one state.
    EXPECT_EQ(world.blacklistIds(), std::vector<std::string>{"20011"});
    const Json::Value relations = post("/v3/friendship/checkFriend", R"({"toId":["20031","20011","20041"]})");
    // After the changes above 20031 is a friend (1), 20011 is on the black list (2), and 20041 is
    // neither (0).
    EXPECT_EQ(relations["resultItems"][0]["relation"].asInt(), 1);
    EXPECT_EQ(relations["resultItems"][1]["relation"].asInt(), 2);
    EXPECT_EQ(relations["resultItems"][2]["relation"].asInt(), 0);

    // Friend groups.
    const Json::Value made = post("/v3/friendship/addGroup", R"({"groupNameList":["同学"],"toIds":["20013","20050"]})");
    ASSERT_EQ(made.size(), 1u);
    const std::string friendGroup = made[0]["friendGroupId"].asString();
    // 20013 is a friend and goes in; the robot 20050 is none and is left out without an error.
    EXPECT_EQ(made[0]["friendIdList"], parseBody(R"(["20013"])")) << "only friends go in";
    EXPECT_EQ(answer("/v3/friendship/renameFriendGroup",
                     R"({"groupId":")" + friendGroup + R"(","groupNewName":"老同学"})")["code"]
                  .asInt(),
              0);
    EXPECT_EQ(post("/v3/friendship/getFriendListByGroup",
                   R"({"groupIdList":[")" + friendGroup + R"("]})")[0]["friendGroupName"]
                  .asString(),
              "老同学");

    // The account's settings are custom items of its profile.
    EXPECT_EQ(answer("/v3/account/setUserInfo",
                     R"({"userId":"20001","customItem":[{"key":"is_auto_down_file","value":"0"}]})")["code"]
                  .asInt(),
              0);
    // A setting written over HTTP can be read from the world object and, below, from the served
    // profile.
    EXPECT_EQ(world.customItem("is_auto_down_file"), "0");
    bool stored = false;
    const Json::Value profiles = post("/v3/account/getUserInfo", R"({"userIds":["20001"]})");
    for (const Json::Value &item : profiles[0]["customItem"])
        stored = stored || (item["key"] == "is_auto_down_file" && item["value"] == "0");
    EXPECT_TRUE(stored);
    // The request is made as the account, which may change its own profile but not that of 20011.
    EXPECT_NE(answer("/v3/account/setUserInfo", R"({"userId":"20011","customItem":[]})")["code"].asInt(), 0);

    // A group made in the run keeps its settings; a reported one-to-one page is not served again.
    const std::string newGroup =
        post("/v3/group/addGroup", R"({"groupName":"新群","groupMemberList":[]})")["groupId"].asString();
    // The group was made a moment ago and is not part of the seed, so the world has to create the
    // settings entry for its conversation on this request.
    EXPECT_EQ(answer("/v3/msgService/setConversationList",
                     R"({"conversationId":"1_20001_)" + newGroup +
                         R"(","standardItem":[{"key":"conversationTop","value":1700000000000}]})")["code"]
                  .asInt(),
              0);
    bool pinned = false;
    const Json::Value settings = post("/v3/msgService/syncConversationSetList", "{}");
    // All four values must stand in the same entry. The pin is a number beyond 32 bits,
    // 1700000000000, and has to be read with asInt64.
    for (const Json::Value &entry : settings["dataList"])
        pinned = pinned ||
                 (entry["conversationId"].asString() == "1_20001_" + newGroup && entry["toId"].asString() == newGroup &&
                  entry["itemType"].asInt() == 1 && entry["conversationTop"].asInt64() == 1700000000000);
    EXPECT_TRUE(pinned);
    // The group's conversation is listed at a login beside the seeded ones, as a server lists what it knows; the
    // sync check names the settings' sequence, and a login from it is served no setting again until one changes.
    bool groupListed = false;
    // itemType 1 asks for the conversations of groups; no message was sent in the new one, and it
    // must be listed nevertheless.
    const Json::Value groupConversations =
        post("/v3/msgService/syncConversationList", R"({"lastSequence":0,"itemType":1})");
    for (const Json::Value &entry : groupConversations["dataList"])
        groupListed = groupListed || entry["conversationId"].asString() == "1_20001_" + newGroup;
    EXPECT_TRUE(groupListed);
    const Json::Value check = post("/v3/common/syncCheck", R"({"fromId":"20001"})");
    const std::int64_t sequence = check["syncConversationSetSequence"].asInt64();
    // The settings changed in this test have moved the sequence on, so it can no longer be at its
    // start.
    EXPECT_GT(sequence, 1);
    const std::string fromSequence = R"({"lastSequence":)" + std::to_string(sequence) + "}";
    // The sequence named is one the client already has, so the same request is empty now and gives
    // exactly one entry after the next change.
    EXPECT_EQ(post("/v3/msgService/syncConversationSetList", fromSequence)["dataList"].size(), 0u);
    EXPECT_EQ(
        answer("/v3/msgService/setConversationList",
               R"({"conversationId":"0_20001_20015","standardItem":[{"key":"doNotDisturb","value":true}]})")["code"]
            .asInt(),
        0);
    const Json::Value changed = post("/v3/msgService/syncConversationSetList", fromSequence);
    ASSERT_EQ(changed["dataList"].size(), 1u);
    EXPECT_EQ(changed["dataList"][0]["conversationId"].asString(), "0_20001_20015");
    EXPECT_TRUE(changed["dataList"][0]["doNotDisturb"].asBool());
    // One change moves the sequence by one, and the page names the new value as the place to ask
    // from next time.
    EXPECT_EQ(changed["maxSequence"].asInt64(), sequence + 1);
    // The reported end covers the whole conversation with 20016, so asking from 0 again gives
    // nothing, as for the group pages.
    post("/v3/msgService/syncMsgListCompletedReport", R"({"fromId":"20001","toId":"20016","msgSyncIdEnd":12})");
    EXPECT_EQ(post("/v3/msgService/syncMsgList", R"({"toId":"20016","lastSequence":0})")["dataList"].size(), 0u);

    // Joining: a group with free joining takes the applicant; one approved by an administrator keeps the
    // application until the owner answers it. Roles follow.
    EXPECT_EQ(answer("/v3/group/addJoinGroupApply?identifier=20013", R"({"groupId":"30001"})")["code"].asInt(), 0);
    EXPECT_EQ(post("/v3/group/getRoleInGroup?identifier=20013", R"({"groupId":"30001"})")[0]["groupMemberRole"].asInt(),
              1);
    // Option 2 makes the group ask for approval. From here on a code of 0 for an application means
    // that it was recorded, and only the role tells whether the applicant is in: 20017 still has
    // 0.
    EXPECT_EQ(answer("/v3/group/updateGroup", R"({"groupId":"30001","applyJoinOption":2})")["code"].asInt(), 0);
    EXPECT_EQ(answer("/v3/group/addJoinGroupApply?identifier=20017", R"({"groupId":"30001"})")["code"].asInt(), 0);
    EXPECT_EQ(post("/v3/group/getRoleInGroup",
                   R"({"groupId":"30001","groupMemberIdList":["20017","20001"]})")[0]["groupMemberRole"]
                  .asInt(),
              0);
    // Tried while the application is still open, so the refusal comes from the member's role and
    // the owner can answer the same application afterwards.
    EXPECT_NE(answer("/v3/group/approvJoinGroupApply?identifier=20013",
                     R"({"groupId":"30001","groupMemberId":"20017","approvStatus":1})")["code"]
                  .asInt(),
              0)
        << "a member answers no application";
    EXPECT_EQ(answer("/v3/group/approvJoinGroupApply",
                     R"({"groupId":"30001","groupMemberId":"20017","approvStatus":1})")["code"]
                  .asInt(),
              0);
    EXPECT_EQ(post("/v3/group/getRoleInGroup?identifier=20017", R"({"groupId":"30001"})")[0]["groupMemberRole"].asInt(),
              1);

    // A refused path changes nothing until it is allowed again.
    world.refuse("/v3/friendship/addBlackList", 30110, "黑名单已满");
    // The refusal set above answers in place of the world, with the given code and text. The list
    // read next is unchanged, so the request did not reach the part that would add 20012.
    const Json::Value refusedAnswer = answer("/v3/friendship/addBlackList", R"({"toId":["20012"]})");
    EXPECT_EQ(refusedAnswer["code"].asInt(), 30110);
    EXPECT_EQ(refusedAnswer["error"].asString(), "黑名单已满");
    EXPECT_EQ(world.blacklistIds(), std::vector<std::string>{"20011"});
    world.allow("/v3/friendship/addBlackList");
    // The same request now goes through, and 20012 is put behind 20011.
    EXPECT_EQ(answer("/v3/friendship/addBlackList", R"({"toId":["20012"]})")["code"].asInt(), 0);
    EXPECT_EQ(world.blacklistIds(), (std::vector<std::string>{"20011", "20012"}));
}
