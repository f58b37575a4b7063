// The user and group steps of the login synchronisation against the web API peer and a real encrypted store:
// the sync check, joined groups and group remarks, the groups and users of conversations, groups with their
// members, and the offline messages of one-to-one and group conversations with their completion reports.

#include "bimsdk/cache/dao/frienddao.h"
#include "bimsdk/cache/dao/groupdao.h"
#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/service/groupservice.h"
#include "bimsdk/service/userservice.h"
#include "logcapture.h"
#include "socialservice_fixture.h"

#include <fstream>

using namespace socialservice_test;

namespace {

// Builds one page in the shape the loaders read: maxSequence becomes the stored position and the
// next request's start, maxSyncId is the range end reported for offline messages, and isCompleted
// false makes the loader ask for another page. Both numbers go in as Json::Int64 so that values
// such as 5000000000 survive. Endpoints that do not use sync ids leave maxSyncId at 0.
WebAnswer page(const Json::Value &dataList, long long maxSequence, bool completed, long long maxSyncId = 0)
{
    Json::Value data;
    data["dataList"] = dataList;
    data["maxSequence"] = Json::Int64(maxSequence);
    data["maxSyncId"] = Json::Int64(maxSyncId);
    data["isCompleted"] = completed;
    return WebAnswer::envelope(0, "", data);
}

Json::Value list(std::initializer_list<const char *> items)
{
    // Typed as an array from the start, so that an empty list is sent as [] and not as null.
    Json::Value out(Json::arrayValue);
    for (const char *item : items)
        out.append(json(item));
    return out;
}

// Runs the user and group services against the scripted peer and the store. A test scripts the
// peer's answers, calls one loader, and then checks the requests the peer received, the rows
// written and the saved positions.
class LoginSyncTest : public SocialServiceTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the statements below alter a table that must
        // already exist.
        SocialServiceTest::SetUp();
        // The message columns a database at the current schema version has.
        exec("alter table im_msg add column at_member_list text default '';");
        exec("alter table im_msg add column local_custom_data text default '';");
    }

    // The bodies the peer received on a path, in order.
    std::vector<Json::Value> bodies(const std::string &path) const
    {
        std::vector<Json::Value> out;
        for (const auto &r : m_peer.requests())
            if (r.path == path)
                out.push_back(json(r.body));
        return out;
    }

    // The start position each request on a path carried, in order; its length is also the number
    // of requests. One-to-one messages and joined groups use lastSequence, while group messages
    // pass "lastMsgSyncId" as the key.
    std::vector<long long> asked(const std::string &path, const char *key = "lastSequence") const
    {
        std::vector<long long> out;
        for (const Json::Value &body : bodies(path))
            out.push_back(body[key].asInt64());
        return out;
    }

    std::shared_ptr<UserService> m_users = std::make_shared<UserService>();
    std::shared_ptr<GroupService> m_groups = std::make_shared<GroupService>();
};

const char kJoined[] = "/v3/group/syncJoinedGroupList";
const char kRemarks[] = "/v3/group/syncGroupRemark";

} // namespace

// --- sync check -----------------------------------------------------------------------------------------------

TEST_F(LoginSyncTest, TheSyncCheckGivesEverySequenceAs64BitOrNothingWhenItFails)
{
    // 5000000000 does not fit in 32 bits, so a sequence narrowed on its way through the map would
    // fail the comparison.
    m_peer.setAnswer("/v3/common/syncCheck",
                     WebAnswer::envelope(0, "", json(R"({"syncConversation":3,"syncFriendSequence":5000000000})")));
    const std::map<std::string, int64_t> expected{{"syncConversation", 3}, {"syncFriendSequence", 5000000000LL}};
    EXPECT_EQ(m_users->syncApiCheckUpdate(), expected);
    EXPECT_EQ(bodies("/v3/common/syncCheck").back(), json(R"({"fromId":"me"})"));

    // A refusal with a non-zero code and a body that is not JSON must look the same to the caller:
    // an empty map, with no partial entries.
    for (const WebAnswer &failed : {WebAnswer::envelope(2, "no"), WebAnswer::notJson()}) {
        m_peer.setAnswer("/v3/common/syncCheck", failed);
        EXPECT_TRUE(m_users->syncApiCheckUpdate().empty());
    }
}

// --- joined groups and remarks --------------------------------------------------------------------------------

TEST_F(LoginSyncTest, JoinedGroupsPageFromTheStoredPositionAndGroupsLeftAreMarked)
{
    // The loader must continue from this saved position: the first request carries 4, and the
    // second carries 6, the maxSequence of the first page.
    ASSERT_TRUE(FriendDao().saveLastSeqence("syncJoinedGroupList", 4));
    // g3 is a group the user still belongs to (self_role 1). The second page reports it with
    // groupMemberDelFlag true, which must turn the role to 0 and keep the row.
    exec("insert into im_group (group_id, group_name, self_role, member_num, del_flag) values ('g3', 'Old', 1, 5, 0);");
    // Queued answers are served one after the other, so the two requests get different pages. g2
    // arrives with role 0 and must not get a row, since the user is not a member and no earlier
    // row exists.
    m_peer.queueAnswer(kJoined, page(list({R"({"groupId":"g1","groupName":"One","ownerId":"o","groupType":2,
                                              "groupPhoto":"p","introduction":"i","notification":"n",
                                              "memberNum":3,"maxMemberNum":50,
                                              "groupMemberRole":1,"createTime":1700000000000,"applyJoinOption":1,
                                              "delFlag":0,"groupMemberDelFlag":false,
                                              "customItem":[{"key":"k","value":"v"}]})",
                                           R"({"groupId":"g2","groupMemberRole":0,"groupMemberDelFlag":false})"}),
                                     6, false));
    m_peer.queueAnswer(kJoined,
                       page(list({R"({"groupId":"g3","groupMemberRole":1,"groupMemberDelFlag":true})"}), 9, true));
    // The remark comes from a second endpoint and is merged into the row the joined-group pages
    // created, which is why g1 is expected with the remark "mine" below.
    m_peer.setAnswer(kRemarks, page(list({R"({"groupId":"g1","remark":"mine"})"}), 5000000000LL, true));

    EXPECT_TRUE(m_groups->loadGroupFromWeb(0));
    EXPECT_EQ(asked(kJoined), (std::vector<long long>{4, 6}));
    EXPECT_EQ(bodies(kJoined)[0]["groupMemberId"], "me");
    EXPECT_EQ(rows("select group_id, group_name, owner_id, group_type, member_num, max_member_num, self_role, "
                   "create_time, apply_join_option, del_flag, group_remark, notification from im_group "
                   "where group_id = 'g1'"),
              (Rows{{"g1", "One", "o", "2", "3", "50", "1", "1700000000000", "1", "0", "mine", "n"}}));
    EXPECT_EQ(text("select doc_value from im_group_extend where id = 'g1' and doc_key = 'k'"), "v");
    EXPECT_EQ(number("select count(1) from im_group where group_id = 'g2'"), 0);
    EXPECT_EQ(number("select self_role from im_group where group_id = 'g3'"), 0) << "left";
    // The saved position is that of the last page, 9, and not the 6 of the first.
    EXPECT_EQ(FriendDao().getLastSequenceByItemName("syncJoinedGroupList"), 9);
    EXPECT_EQ(FriendDao().getLastSequenceByItemName("syncGroupRemark"), 5000000000LL) << "read as 64-bit";
}

// The argument is the server's own sequence, compared here with a stored position of 7. With -1
// the stored position is ignored and the request starts from 0; with 7 both sides agree and no
// group request is made; with 0 or 9 the request starts from the stored 7.
TEST_F(LoginSyncTest, TheServerSequenceDecidesWhereTheJoinedGroupsStart)
{
    struct Case
    {
        int64_t serverSequence;
        std::vector<long long> asked;
    };
    m_peer.setAnswer(kJoined, page(list({}), 7, true));
    m_peer.setAnswer(kRemarks, page(list({}), 0, true));
    for (const Case &c : {Case{-1, {0}}, Case{7, {}}, Case{0, {7}}, Case{9, {7}}}) {
        SCOPED_TRACE(c.serverSequence);
        // Set again for each case, because a case that ran before may have moved the position.
        ASSERT_TRUE(FriendDao().saveLastSeqence("syncJoinedGroupList", 7));
        // Without this the requests of earlier cases would be counted in the lists compared below.
        m_peer.clearRequests();
        EXPECT_TRUE(m_groups->loadGroupFromWeb(c.serverSequence));
        EXPECT_EQ(asked(kJoined), c.asked);
        EXPECT_EQ(bodies(kRemarks).size(), 1u) << "the remarks are synchronised whatever the groups did";
    }
}

TEST_F(LoginSyncTest, TheJoinedGroupPositionMovesOnlyOnceItsGroupsAreStored)
{
    tivora::test::LogCapture log;
    ASSERT_TRUE(FriendDao().saveLastSeqence("syncJoinedGroupList", 4));
    // Makes every insert on im_group fail from here on, so the page arrives intact but cannot be
    // stored.
    refuse("insert on im_group");
    m_peer.setAnswer(kJoined, page(list({R"({"groupId":"g1","groupMemberRole":1})"}), 6, true));
    EXPECT_FALSE(m_groups->loadGroupFromWeb(0));
    // Had the position moved to 6, the next login would ask from there and g1 would never be
    // delivered again.
    EXPECT_EQ(FriendDao().getLastSequenceByItemName("syncJoinedGroupList"), 4);
    EXPECT_EQ(asked(kJoined), std::vector<long long>{4}) << "the store is tried again, not the request";
    EXPECT_TRUE(log.contains("GroupService::loadGroupFromWeb data base error!"));
    // The remarks belong to rows of im_group, so the step ends before asking for them when the
    // groups could not be stored.
    EXPECT_TRUE(bodies(kRemarks).empty());
}

TEST_F(LoginSyncTest, RefusedOrUnreadablePagesEndTheJoinedGroupsAsTheirKindSays)
{
    // A refused joined-group page ends the step at once.
    m_peer.setAnswer(kJoined, WebAnswer::envelope(3, "later"));
    EXPECT_FALSE(m_groups->loadGroupFromWeb(0));
    EXPECT_EQ(bodies(kJoined).size(), 1u);

    // An unreadable one, and a refused or unreadable remark page, are asked again up to the bound.
    m_peer.clearRequests();
    m_peer.setAnswer(kJoined, WebAnswer::notJson());
    EXPECT_FALSE(m_groups->loadGroupFromWeb(0));
    // Four requests are the first attempt and three repeats.
    EXPECT_EQ(bodies(kJoined).size(), 4u);

    // Unlike a joined-group page, a refused remark page is repeated just as an unreadable one is,
    // so both kinds reach four requests.
    for (const WebAnswer &remarks : {WebAnswer::envelope(3, "later"), WebAnswer::notJson()}) {
        m_peer.clearRequests();
        // An empty, completed page lets the joined groups succeed, so that the failure seen below
        // can only come from the remarks.
        m_peer.setAnswer(kJoined, page(list({}), 1, true));
        m_peer.setAnswer(kRemarks, remarks);
        EXPECT_FALSE(m_groups->loadGroupFromWeb(0));
        EXPECT_EQ(bodies(kRemarks).size(), 4u);
    }
}

// --- groups and users of conversations --------------------------------------------------------------------------

TEST_F(LoginSyncTest, GroupsOfConversationsWithoutARowAreStoredWithTheirRemarks)
{
    // Both conversations are with groups (item_type 1), but g6 gets a row in im_group below, so
    // only g5 may appear in the request.
    exec("insert into im_conversation (conversation_id, item_id, item_type) values ('1_me_g5', 'g5', 1);");
    exec("insert into im_conversation (conversation_id, item_id, item_type) values ('1_me_g6', 'g6', 1);");
    exec("insert into im_group (group_id, group_name) values ('g6', 'Known');");
    m_peer.setAnswer("/v3/group/getGroup",
                     WebAnswer::envelope(0, "", list({R"({"groupId":"g5","groupName":"Five","groupMemberRole":1})"})));
    m_peer.setAnswer(kRemarks, page(list({R"({"groupId":"g5","remark":"R5"})"}), 12, true));

    EXPECT_TRUE(m_groups->loadConversationGroupInfo());
    EXPECT_EQ(bodies("/v3/group/getGroup"), std::vector<Json::Value>{json(R"({"groupIdList":["g5"]})")});
    // The answer holds no delFlag for g5, and the row is expected with del_flag 1.
    EXPECT_EQ(rows("select group_name, group_remark, del_flag from im_group where group_id = 'g5'"),
              (Rows{{"Five", "R5", "1"}}));
    EXPECT_EQ(FriendDao().getLastSequenceByItemName("syncGroupRemark"), 12);

    m_peer.setAnswer("/v3/group/getGroup", WebAnswer::envelope(4, "no"));
    // g5 has its row by now, so a further conversation with an unknown group is needed to make the
    // loader send a request that can be refused.
    exec("insert into im_conversation (conversation_id, item_id, item_type) values ('1_me_g7', 'g7', 1);");
    EXPECT_FALSE(m_groups->loadConversationGroupInfo());
}

TEST_F(LoginSyncTest, GroupsAskedForAreStoredWithTheirMembersAndTheOwnRole)
{
    // The group itself says groupMemberRole 1, while its member list gives "me" the role 3. The
    // member entry must win, so self_role is expected as 3. Custom items occur at both levels and
    // go to separate extend tables.
    m_peer.setAnswer("/v3/group/getGroup",
                     WebAnswer::envelope(0, "", list({R"({"groupId":"g7","groupName":"Seven","groupMemberRole":1,
                                                          "customItem":[{"key":"gk","value":"gv"}],
                                                          "memberList":[
                                                            {"groupMemberId":"me","groupMemberRole":3,"joinTime":5},
                                                            {"groupMemberId":"u2","groupMemberRole":1,
                                                             "groupMemberName":"Two",
                                                             "customItem":[{"key":"mk","value":"mv"}]}]})"})));
    m_peer.setAnswer(kRemarks, page(list({R"({"groupId":"g7","remark":"R7"})"}), 2, true));
    m_groups->loadGroupsFromWeb({"g7"});
    EXPECT_EQ(rows("select self_role, group_remark from im_group where group_id = 'g7'"), (Rows{{"3", "R7"}}));
    // "me" comes without a groupMemberName and is stored with an empty name.
    EXPECT_EQ(rows("select group_member_id, group_member_role, group_member_name from im_group_member "
                   "where group_id = 'g7' order by group_member_id"),
              (Rows{{"me", "3", ""}, {"u2", "1", "Two"}}));
    EXPECT_EQ(text("select doc_value from im_group_extend where id = 'g7'"), "gv");
    EXPECT_EQ(text("select doc_value from im_group_member_extend where member_id = 'u2'"), "mv");
}

TEST_F(LoginSyncTest, UsersOfConversationsWithoutARowAreFetchedAndStored)
{
    // With no conversations there is nobody to look up, which counts as success and must not cost
    // a request.
    EXPECT_TRUE(m_users->loadConversationUserInfo()) << "nothing to fetch";
    EXPECT_EQ(m_peer.requestCount(), 0u);

    exec("insert into im_conversation (conversation_id, item_id, item_type) values ('0_me_u5', 'u5', 0);");
    m_peer.setAnswer("/v3/account/getUserStandardInfo",
                     WebAnswer::envelope(0, "", list({R"({"userId":"u5","userName":"Five","remark":"R",
                                                          "customItem":[{"key":"k","value":"v"}]})"})));
    EXPECT_TRUE(m_users->loadConversationUserInfo());
    EXPECT_EQ(rows("select user_name, remark from im_user where user_id = 'u5'"), (Rows{{"Five", "R"}}));
    EXPECT_EQ(text("select doc_value from im_user_extend where id = 'u5'"), "v");

    // u5 was stored by the call above and is no longer missing, so u6 gives the loader something
    // to ask for when the peer refuses.
    exec("insert into im_conversation (conversation_id, item_id, item_type) values ('0_me_u6', 'u6', 0);");
    m_peer.setAnswer("/v3/account/getUserStandardInfo", WebAnswer::envelope(7, "no"));
    EXPECT_FALSE(m_users->loadConversationUserInfo());
}

// --- offline messages ----------------------------------------------------------------------------------------------

namespace {

const char kSingle[] = "/v3/msgService/syncMsgList";
const char kSingleReport[] = "/v3/msgService/syncMsgListCompletedReport";
const char kGroup[] = "/v3/msgService/syncGroupMsgList";
const char kGroupReport[] = "/v3/msgService/syncGroupMsgListCompletedReport";

// A text element and an image element whose local path of the sender's machine must not be stored.
const char kTextAndImage[] = R"({"msgId":"m1","fromId":"u2","toId":"me","msgTime":100,"msgRandom":7,"msgSequence":5,
    "delFlag":0,"badgeMode":false,"atMemberList":["me"],"msgBody":[
    {"msgType":1,"msgContent":{"text":"hello"}},
    {"msgType":4,"msgContent":{"fileName":"photo.jpg","filePath":"/home/u2/photo.jpg","imageArray":[]}}]})";
// Sent by the user to u2, so the other side is toId here and not fromId; the row must still land
// in the conversation 0_me_u2.
const char kOwnVoice[] = R"({"msgId":"m2","fromId":"me","toId":"u2","msgTime":110,"msgSequence":6,
    "msgBody":[{"msgType":5,"msgContent":{"fileName":"v.amr","url":"k"}}]})";
// The first element's data cannot be parsed. That element alone is dropped, and the text after it
// must still be stored with its original place, index 1 of 2.
const char kUnreadableSticker[] = R"({"msgId":"m3","fromId":"u2","toId":"me","msgTime":120,"msgSequence":7,
    "msgBody":[{"msgType":2,"msgContent":{"data":"not json"}},{"msgType":1,"msgContent":{"text":"after"}}]})";
// The delFlag 2 marks a recalled message: it is stored with msg_state 4, where an ordinary text
// gets 5.
const char kRecalled[] = R"({"msgId":"m4","fromId":"u2","toId":"me","msgTime":130,"msgSequence":8,"delFlag":2,
    "msgBody":[{"msgType":1,"msgContent":{"text":"gone"}}]})";

} // namespace

// Follows two pages from the saved position 4. The requests start at 4 and then 6, each stored
// page is reported with its range of sync ids, and the position ends at 8.
TEST_F(LoginSyncTest, OneToOneOfflinePagesAreStoredPositionedAndReported)
{
    ASSERT_TRUE(GroupDao().saveSyncMultiItemSequence("u2", 4, SyncSingleOfflineMessages));
    m_peer.queueAnswer(kSingle, page(list({kTextAndImage, kOwnVoice}), 6, false, 60));
    m_peer.queueAnswer(kSingle, page(list({kUnreadableSticker, kRecalled}), 8, true, 80));

    EXPECT_TRUE(m_users->getUserSingleOfflineMessage("u2"));
    EXPECT_EQ(asked(kSingle), (std::vector<long long>{4, 6}));
    EXPECT_EQ(bodies(kSingle)[0], json(R"({"clientType":4,"fromId":"me","lastSequence":4,"maxLimit":50,"toId":"u2"})"));
    // Each report starts where the one before ended: 0 to 60 for the first page, then 60 to 80.
    // The sync ids are separate from the message sequences 6 and 8 that drive the requests.
    EXPECT_EQ(bodies(kSingleReport),
              (std::vector<Json::Value>{
                  json(R"({"clientType":4,"fromId":"me","msgSyncIdEnd":60,"msgSyncIdStart":0,"toId":"u2"})"),
                  json(R"({"clientType":4,"fromId":"me","msgSyncIdEnd":80,"msgSyncIdStart":60,"toId":"u2"})")}));
    EXPECT_EQ(GroupDao().getSyncItemSequence("u2", SyncSingleOfflineMessages), 8);

    // Each message element has a row of its own, sharing msg_id and told apart by msg_index. Text
    // is stored with state 5, while the image and the voice message, which have a file to fetch,
    // get 6. The unreadable sticker leaves a gap: m3 has no row with index 0, yet msg_count stays
    // 2.
    EXPECT_EQ(rows("select msg_id, msg_index, msg_count, conversation_id, item_type, msg_type, msg_content, msg_state, "
                   "is_readed, msg_sequence from im_msg order by msg_id, msg_index"),
              (Rows{{"m1", "0", "2", "0_me_u2", "0", "1", "hello", "5", "0", "5"},
                    {"m1", "1", "2", "0_me_u2", "0", "4", "photo.jpg", "6", "0", "5"},
                    {"m2", "0", "1", "0_me_u2", "0", "5", "[语音]", "6", "0", "6"},
                    {"m3", "1", "2", "0_me_u2", "0", "1", "after", "5", "0", "7"},
                    {"m4", "0", "1", "0_me_u2", "0", "1", "gone", "4", "0", "8"}}));
    const std::string imageBody = text("select msg_body from im_msg where msg_id = 'm1' and msg_index = 1");
    EXPECT_EQ(imageBody.find("filePath"), std::string::npos) << imageBody;
    EXPECT_EQ(json(text("select at_member_list from im_msg where msg_id = 'm1' and msg_index = 0")), json(R"(["me"])"));
}

TEST_F(LoginSyncTest, GroupOfflinePagesStartFromSyncIdZeroAndSummariseVoiceByItsFileName)
{
    // A saved sequence of 9 must not influence the requests: they are driven by the sync id, which
    // starts at 0 and continues with 100 from the first page.
    ASSERT_TRUE(GroupDao().saveSyncMultiItemSequence("g1", 9, SyncGroupOfflineMessages));
    m_peer.queueAnswer(kGroup, page(list({R"({"msgId":"g-m1","fromId":"u2","msgSequence":10,
                                             "msgBody":[{"msgType":5,"msgContent":{"fileName":"v.amr"}}]})"}),
                                    10, false, 100));
    // A page without messages still counts: its range 100 to 110 is reported and its sequence 11
    // becomes the saved position.
    m_peer.queueAnswer(kGroup, page(list({}), 11, true, 110));

    EXPECT_TRUE(m_groups->getGroupOfflineMessage("g1"));
    EXPECT_EQ(asked(kGroup, "lastMsgSyncId"), (std::vector<long long>{0, 100}));
    EXPECT_EQ(bodies(kGroup)[0]["groupId"], "g1");
    EXPECT_EQ(bodies(kGroupReport),
              (std::vector<Json::Value>{
                  json(R"({"clientType":4,"fromId":"me","groupId":"g1","msgSyncIdEnd":100,"msgSyncIdStart":0})"),
                  json(R"({"clientType":4,"fromId":"me","groupId":"g1","msgSyncIdEnd":110,"msgSyncIdStart":100})")}));
    // A group's voice message is summarised by its file name, where the one-to-one loader stores a
    // fixed label.
    EXPECT_EQ(rows("select conversation_id, to_id, item_type, msg_content from im_msg"),
              (Rows{{"1_me_g1", "g1", "1", "v.amr"}}));
    EXPECT_EQ(GroupDao().getSyncItemSequence("g1", SyncGroupOfflineMessages), 11);
}

// Every login asks a group's offline messages from sync id 0, so a server that does not remember the reports serves
// the same page again: the messages already stored add nothing to the unread count, read or not, and only a recall
// takes back what its message added. A message new to the page counts as ever.
TEST_F(LoginSyncTest, AGroupPageDeliveredAgainAddsNothingToTheUnreadCount)
{
    const char *first =
        R"({"msgId":"g-1","fromId":"u2","msgSequence":19,"msgBody":[{"msgType":1,"msgContent":{"text":"a"}}]})";
    const char *second =
        R"({"msgId":"g-2","fromId":"u3","msgSequence":20,"msgBody":[{"msgType":1,"msgContent":{"text":"b"}}]})";
    // The same message id and sequence as the second message, now with delFlag 2, so it must be
    // matched to the stored row and not taken as new.
    const char *secondRecalled = R"({"msgId":"g-2","fromId":"u3","msgSequence":20,"delFlag":2,
        "msgBody":[{"msgType":1,"msgContent":{"text":"b"}}]})";
    const char *third =
        R"({"msgId":"g-3","fromId":"u2","msgSequence":21,"msgBody":[{"msgType":1,"msgContent":{"text":"c"}}]})";
    // One pair of logins: the first always brings two messages, readBetween resets the count
    // between them, and secondLogin is what the peer serves the second time.
    struct Case
    {
        const char *name;
        bool readBetween;
        Json::Value secondLogin;
        long long unreadAfterFirst;
        long long unreadAfterSecond;
    };
    // The counts after the second login follow from the first two messages: unchanged at 2, still
    // 0 after reading, 2 + 1 = 3 with a new message, and 2 - 1 = 1 with a recalled one.
    const Case cases[] = {
        {"unread", false, list({first, second}), 2, 2},
        {"read", true, list({first, second}), 2, 0},
        {"one new", false, list({first, second, third}), 2, 3},
        {"one recalled", false, list({first, secondRecalled}), 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Messages left from the previous case would be taken as already stored and would not be
        // counted, so both tables are emptied before the conversation row is put back.
        exec("delete from im_msg;");
        exec("delete from im_conversation;");
        exec("insert into im_conversation (conversation_id, item_id, item_type) values ('1_me_g1', 'g1', 1);");
        // Needs no condition, because the table holds a single conversation in each case.
        const auto unread = [&] { return number("select unread_count from im_conversation"); };

        m_peer.setAnswer(kGroup, page(list({first, second}), 20, true, 200));
        ASSERT_TRUE(m_groups->getGroupOfflineMessage("g1"));
        EXPECT_EQ(unread(), c.unreadAfterFirst);
        if (c.readBetween) {
            ASSERT_TRUE(MessageDao().resetConversationUnReadCount("1_me_g1"));
        }

        m_peer.setAnswer(kGroup, page(c.secondLogin, 21, true, 210));
        ASSERT_TRUE(m_groups->getGroupOfflineMessage("g1"));
        EXPECT_EQ(unread(), c.unreadAfterSecond);
    }
}

TEST_F(LoginSyncTest, AStickerIsDownloadedAlreadyWhenItsOriginalIsInTheFaceFolder)
{
    // The temporary stream is destroyed at the end of the statement, so the file is closed and in
    // place before the loader looks for it.
    std::ofstream(SdkContext::instance().faceFolder() + "/orig.png") << "png";
    // A format string for two messages: %d completes the message id and %s is the original's file
    // name. The sticker's data is itself JSON inside a JSON string, so the raw literal keeps the
    // backslashes for the parser to resolve.
    const char *sticker = R"({"msgId":"s%d","fromId":"u2","toId":"me","msgSequence":1,"msgBody":[{"msgType":2,
        "msgContent":{"data":"{\"data\":{\"thumbUrl\":\"thumb.png\",\"originalUrl\":\"%s\"}}"}}]})";
    char present[512];
    char missing[512];
    std::snprintf(present, sizeof present, sticker, 1, "orig.png");
    std::snprintf(missing, sizeof missing, sticker, 2, "other.png");
    m_peer.setAnswer(kSingle, page(list({present, missing}), 1, true, 1));
    EXPECT_TRUE(m_users->getUserSingleOfflineMessage("u2"));
    // Only the presence of the original decides the state: s1 finds orig.png and gets 8, s2 does
    // not find other.png and gets 6. The thumbnail exists for neither.
    EXPECT_EQ(rows("select msg_id, msg_content, msg_state from im_msg order by msg_id"),
              (Rows{{"s1", "[表情]", "8"}, {"s2", "[表情]", "6"}}));

    std::string thumb;
    std::string original;
    EXPECT_TRUE(GroupService::parseEmojiMessagbody(
        json(R"({"data":"{\"data\":{\"thumbUrl\":\"t\",\"originalUrl\":\"o\"}}"})"), thumb, original));
    EXPECT_EQ(thumb + "|" + original, "t|o");
    // The data here is valid JSON but an array and not an object, so the parser has to report
    // false instead of looking for fields in it.
    EXPECT_FALSE(UserService::parseEmojiMessagbody(json(R"({"data":"[1]"})"), thumb, original));
}

// A refused page keeps the messages for the next login (true); an unreadable page or one the database refuses is
// tried again and fails at the bound, unstored, unreported and with the position unchanged.
TEST_F(LoginSyncTest, OfflineFailuresEndTheLoaderAsTheirKindSays)
{
    // An empty refuse string means the database accepts everything in that case; requests is the
    // exact number of page requests expected.
    struct Case
    {
        const char *name;
        WebAnswer answer;
        const char *refuse;
        bool result;
        size_t requests;
    };
    // A refusal is final for this login after one request. An unreadable page is asked for four
    // times. A page that cannot be stored is asked for once, since only the storing is repeated.
    // The last case has to stay last, because its refusal is not lifted inside the loop.
    const Case cases[] = {
        {"refused", WebAnswer::envelope(9, "not now"), "", true, 1},
        {"unreadable", WebAnswer::notJson(), "", false, 4},
        {"not stored", page(list({kRecalled}), 8, true, 80), "insert on im_msg", false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(GroupDao().saveSyncMultiItemSequence("u2", 4, SyncSingleOfflineMessages));
        if (*c.refuse)
            refuse(c.refuse);
        m_peer.clearRequests();
        m_peer.setAnswer(kSingle, c.answer);
        EXPECT_EQ(m_users->getUserSingleOfflineMessage("u2"), c.result);
        EXPECT_EQ(bodies(kSingle).size(), c.requests);
        // A report would tell the peer that the range has arrived, so none may be sent for a page
        // that was not stored.
        EXPECT_TRUE(bodies(kSingleReport).empty());
        EXPECT_EQ(number("select count(1) from im_msg"), 0);
        EXPECT_EQ(GroupDao().getSyncItemSequence("u2", SyncSingleOfflineMessages), 4);
    }
}
