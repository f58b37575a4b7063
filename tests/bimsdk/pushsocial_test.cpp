// The friend, black-list, group and sticker pushes, sent as frames by the pipeline peer to a logged-in engine with
// a real encrypted store: the rows each one writes, whether it is acknowledged (before, after or without its store)
// and the callback it fires, also when the store refuses. The web calls of two of them go to the web API peer.

#include "bimsdk/network/protocolmanager.h"
#include "logcapture.h"
#include "pushtestsupport.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace Brevanto::IM;
using namespace std::chrono_literals;
using pipelinetest::Recorder;
using pushtest::PushCase;
using pushtest::PushTest;

namespace {

// Stored before each push: an application of u2, the friend u3 in friend group fg1, u4 on the black list, the
// group g1 owned by u9 with the user as a member, an application of u6 to g1, and the stickers md5a, md5x-md5z.
class SocialPush : public PushTest
{
protected:
    // The expected texts in the tables count these rows: im_friend_apply and im_blacklist hold one
    // row each, im_face four. Many queries there have no where clause and rely on a single seeded
    // row, so another insert here can change the answers of cases that never mention it.
    void SetUp() override
    {
        // The base goes first because the inserts use the store it prepares. The two cases with a
        // refused sequence read a last_sequence of 0 that none of the inserts below writes, so
        // those im_sync_item rows have to exist by the end of this call.
        PushTest::SetUp();
        // The three zeros are the state that ApplicationAnswerRefused must find untouched as
        // 0/0/0, while the accepted answer turns them into 2/77/1.
        exec("insert into im_friend_apply (user_id, user_name, is_read, approve_status, approv_time) "
             "values ('u2', 'Ann', 0, 0, 0);");
        // No columns are named, so the values must match the table's columns in number and order.
        // A changed schema has to be followed here and in the other inserts written this way.
        exec("insert into im_friend values ('u3', 'qr', 1);");
        // This row also makes u3 a known user, which the test of a created group needs: u3 is a
        // member there and must not be asked for over the web.
        exec("insert into im_user (user_id, user_name, remark) values ('u3', 'Cid', '');");
        // The rename cases read group_name without a filter, and the refused add expects a count
        // of 1, so fg1 has to stay the single friend group of the seed.
        exec("insert into im_friend_group values ('fg1', 'Old', 1);");
        exec("insert into im_friend_group_relation values ('fg1', 'u3');");
        // The time 5 tells the old entry from pushed ones: after the push with blackTime 99 the
        // list reads u4:5,u5:99,u6:99, so the stored entry kept its own time.
        exec("insert into im_blacklist values ('u4', 5);");
        seedGroup();
        // The application starts undecided. Approval turns its status into 1 and gives u6 a member
        // row with join time 60; a refused update leaves it at 0.
        exec("insert into im_group_apply (group_id, user_id, approve_status) values ('g1', 'u6', 0);");
        // The four rows differ only in their MD5, so a change has to find its sticker by that
        // value and not by the shared id 7. Sorted by MD5, their del_flag values join into one
        // digit per sticker: 1100 means md5a and md5x are deleted, md5y and md5z are not.
        for (const char *md5 : {"md5a", "md5x", "md5y", "md5z"})
            exec(std::string("insert into im_face values (7, 'smile', 't/a', 't5', 'o/a', '") + md5 +
                 "', 10, 10, 1, 0, 1);");
    }

    // Puts g1 back into its starting state, whatever a push did to it. SetUp calls it once, and
    // the test of dismissed groups calls it again before each round, so it has to work on filled
    // tables as well as on empty ones.
    void seedGroup()
    {
        // Both tables are emptied completely, not just of g1, because later queries read im_group
        // without a filter and expect one group.
        exec("delete from im_group; delete from im_group_member;");
        // member_num must agree with the two member rows below. The cases count from it: one
        // member leaving gives 1, one added gives 3, and a refused change leaves 2.
        exec("insert into im_group (group_id, group_name, owner_id, member_num, self_role, del_flag) "
             "values ('g1', 'Team', 'u9', 2, 1, 0);");
        // The third value is the role: 1 for u1, equal to the group's self_role, and 2 for the
        // owner u9. The last value is del_flag, which leaving or removal sets to 1 while the row
        // itself stays.
        exec("insert into im_group_member values ('g1', 'u1', 1, '', 1, 0), ('g1', 'u9', 2, '', 1, 0);");
    }
};

// Adds the table parameter to the seeded fixture. It is a class of its own because tests written
// with TEST_F use SocialPush directly and have no parameter. A case lists, in order, its name, the
// command, the pushed JSON, the write the store refuses, the expected acknowledgements and
// callbacks, a query, and the text the query must give.
class PushOfTable : public SocialPush, public testing::WithParamInterface<PushCase>
{};

} // namespace

// Each case of the three tables becomes a test of its own with its own SetUp. The case name
// becomes part of the test name, so it must be unique within its table and hold only letters,
// digits and underscores. Pairs of cases show the order of work: if a refused store leaves the
// acknowledgement list empty, the acknowledgement waits for the store; if the id is still listed,
// as c3 is for the refused join answer, it does not.
TEST_P(PushOfTable, AcknowledgesStoresAndReportsAsItsCommandSays)
{
    // Some refused cases show partial results that must stay as they are. In SecondDeletionRefused
    // md5y is refused, and the flags read 0100: md5x stays deleted, md5z is not reached, and the
    // push is not acknowledged. In FriendRemovedButItsSequenceRefused the result 0/0 means the
    // friend is gone although the sequence stayed at 0. For sticker order, the text 12abc is
    // stored as 12, and abc as 0.
    runCase(GetParam());
}

// Friends and the black list. Applications and their answers, and removed friends, are acknowledged only after
// their store; the others always.
INSTANTIATE_TEST_SUITE_P(
    Friends, PushOfTable,
    testing::Values(
        PushCase{
            "FriendApplication",
            1015,
            R"({"addSource":"qr","applyAdditional":"hi","applyTime":100,"applyToRemark":"r","applyType":1,)"
            R"("approvStatus":0,"approvTime":5000000000,"expireTime":9,"fromId":"u5","fromUserName":"Eve",)"
            R"("fromUserPhoto":"p","msgId":"a1","unreadStatus":0})",
            "",
            {"a1"},
            {"friendapply"},
            "select user_name || '/' || apply_time || '/' || approv_time from im_friend_apply where user_id = 'u5'",
            "Eve/100/5000000000"},
        PushCase{"FriendApplicationRefused",
                 1015,
                 R"({"applyTime":100,"fromId":"u5","msgId":"a1"})",
                 "insert on im_friend_apply",
                 {},
                 {},
                 "select count(1) from im_friend_apply",
                 "1"},
        PushCase{"FriendApplicationWithANegativeTime",
                 1015,
                 R"({"applyTime":-1,"fromId":"u5","msgId":"a1"})",
                 "",
                 {},
                 {},
                 "select count(1) from im_friend_apply",
                 "1"},
        PushCase{"ApplicationAnswered",
                 1048,
                 R"({"addSource":"qr","approvStatus":2,"approvTime":77,"msgId":"a2","remark":"","userId":"u2"})",
                 "",
                 {"a2"},
                 {"friendanswer"},
                 "select approve_status || '/' || approv_time || '/' || is_read from im_friend_apply",
                 "2/77/1"},
        PushCase{"ApplicationAnswerRefused",
                 1048,
                 R"({"approvStatus":2,"approvTime":77,"msgId":"a2","userId":"u2"})",
                 "update on im_friend_apply",
                 {},
                 {},
                 "select approve_status || '/' || approv_time || '/' || is_read from im_friend_apply",
                 "0/0/0"},
        PushCase{"FriendRemoved",
                 1019,
                 R"({"msgId":"a3","sequence":12,"userList":["u3"]})",
                 "",
                 {"a3"},
                 {"frienddeleted"},
                 "select (select count(1) from im_friend) || '/' || "
                 "(select last_sequence from im_sync_item where item_name = 'syncFriendList')",
                 "0/12"},
        PushCase{"FriendRemovedButItsSequenceRefused",
                 1019,
                 R"({"msgId":"a3","sequence":12,"userList":["u3"]})",
                 "insert on im_sync_item",
                 {},
                 {},
                 "select (select count(1) from im_friend) || '/' || "
                 "(select last_sequence from im_sync_item where item_name = 'syncFriendList')",
                 "0/0"},
        PushCase{"FriendProfileChanged",
                 1011,
                 R"({"msgId":"a4","msgSequence":21,"userList":[{"standardItem":[{"key":"remark","value":"Buddy"}],)"
                 R"("userId":"u3"}]})",
                 "",
                 {"a4"},
                 {"friendprofile"},
                 "select (select remark from im_user where user_id = 'u3') || '/' || "
                 "ifnull((select last_sequence from im_sync_item where item_name = 'syncFriendInfo'), '')",
                 "Buddy/21"},
        PushCase{"FriendProfileRefusedIsStillAcknowledgedWithoutItsSequence",
                 1011,
                 R"({"msgId":"a4","msgSequence":21,"userList":[{"standardItem":[{"key":"remark","value":"Buddy"}],)"
                 R"("userId":"u3"}]})",
                 "update on im_user",
                 {"a4"},
                 {"friendprofile"},
                 "select (select remark from im_user where user_id = 'u3') || '/' || "
                 "ifnull((select last_sequence from im_sync_item where item_name = 'syncFriendInfo'), '')",
                 "/0"},
        PushCase{"ApplicationRead",
                 4000,
                 R"({"msgId":"a5","sequence":3,"userId":"u2"})",
                 "",
                 {"a5"},
                 {"applyreaded"},
                 "select is_read from im_friend_apply",
                 "1"},
        PushCase{"ApplicationReadRefused",
                 4000,
                 R"({"msgId":"a5","sequence":3,"userId":"u2"})",
                 "update on im_friend_apply",
                 {"a5"},
                 {"applyreaded"},
                 "select is_read from im_friend_apply",
                 "0"},
        PushCase{"FriendGroupAdded",
                 4001,
                 R"({"groupId":"fg2","groupName":"Work","groupSequence":4,"msgId":"a6","sequence":3})",
                 "",
                 {"a6"},
                 {"applyreaded"},
                 "select group_name || '/' || group_sequence from im_friend_group where group_id = 'fg2'",
                 "Work/4"},
        PushCase{"FriendGroupAddRefused",
                 4001,
                 R"({"groupId":"fg2","groupName":"Work","groupSequence":4,"msgId":"a6","sequence":3})",
                 "insert on im_friend_group",
                 {"a6"},
                 {"applyreaded"},
                 "select count(1) from im_friend_group",
                 "1"},
        PushCase{"FriendGroupRenamed",
                 4004,
                 R"({"groupId":"fg1","groupName":"New","msgId":"a7","sequence":3})",
                 "",
                 {"a7"},
                 {"applyreaded"},
                 "select group_name from im_friend_group",
                 "New"},
        PushCase{"FriendGroupRenameRefused",
                 4004,
                 R"({"groupId":"fg1","groupName":"New","msgId":"a7","sequence":3})",
                 "update on im_friend_group",
                 {"a7"},
                 {"applyreaded"},
                 "select group_name from im_friend_group",
                 "Old"},
        PushCase{"BlackListed",
                 4005,
                 R"({"blackTime":99,"msgId":"a8","userList":["u5","u6"]})",
                 "",
                 {"a8"},
                 {"blackadded"},
                 "select group_concat(entry) from (select user_id || ':' || black_time as entry from im_blacklist "
                 "order by user_id)",
                 "u4:5,u5:99,u6:99"},
        PushCase{"BlackListedNobody",
                 4005,
                 R"({"blackTime":99,"msgId":"a8","userList":[]})",
                 "",
                 {"a8"},
                 {"blackadded"},
                 "select count(1) from im_blacklist",
                 "1"},
        PushCase{"BlackListRefused",
                 4005,
                 R"({"blackTime":99,"msgId":"a8","userList":["u5"]})",
                 "insert on im_blacklist",
                 {"a8"},
                 {"blackadded"},
                 "select count(1) from im_blacklist",
                 "1"},
        PushCase{"BlackListRemoved",
                 4006,
                 R"({"blackTime":0,"msgId":"a9","userList":["u4"]})",
                 "",
                 {"a9"},
                 {"blackremoved"},
                 "select count(1) from im_blacklist",
                 "0"},
        PushCase{"BlackListRemoveRefused",
                 4006,
                 R"({"blackTime":0,"msgId":"a9","userList":["u4"]})",
                 "delete on im_blacklist",
                 {"a9"},
                 {"blackremoved"},
                 "select count(1) from im_blacklist",
                 "1"}),
    [](const testing::TestParamInfo<PushCase> &info) { return std::string(info.param.name); });

// Groups. The remark is acknowledged only after its store, an approved join request before it, the others always.
INSTANTIATE_TEST_SUITE_P(
    Groups, PushOfTable,
    testing::Values(
        PushCase{"GroupChanged",
                 1013,
                 R"({"groupId":"g1","msgId":"c1","standardItem":[{"key":"groupName","value":"Crew"}]})",
                 "",
                 {"c1"},
                 {"groupupdated"},
                 "select group_name from im_group",
                 "Crew"},
        PushCase{"GroupChangeRefused",
                 1013,
                 R"({"groupId":"g1","msgId":"c1","standardItem":[{"key":"groupName","value":"Crew"}]})",
                 "update on im_group",
                 {"c1"},
                 {"groupupdated"},
                 "select group_name from im_group",
                 "Team"},
        PushCase{"JoinRequest",
                 1023,
                 R"({"applyAdditional":"pls","applyTime":50,"groupId":"g1","groupMemberId":"u5","msgId":"c2"})",
                 "",
                 {"c2"},
                 {"joinapply"},
                 "select apply_additional || '/' || apply_time from im_group_apply where user_id = 'u5'",
                 "pls/50"},
        PushCase{"JoinRequestRefused",
                 1023,
                 R"({"applyAdditional":"pls","applyTime":50,"groupId":"g1","groupMemberId":"u5","msgId":"c2"})",
                 "insert on im_group_apply",
                 {"c2"},
                 {"joinapply"},
                 "select count(1) from im_group_apply",
                 "1"},
        PushCase{"JoinRequestApproved",
                 1024,
                 R"({"approTime":60,"approvStatus":1,"groupId":"g1","groupMemberId":"u6","msgId":"c3"})",
                 "",
                 {"c3"},
                 {"joinanswer"},
                 // The store takes the pushed time as the new member's join time.
                 "select approve_status || '/' || "
                 "(select join_time from im_group_member where group_member_id = 'u6') from im_group_apply",
                 "1/60"},
        PushCase{"JoinAnswerRefusedIsAcknowledgedFirst",
                 1024,
                 R"({"approTime":60,"approvStatus":1,"groupId":"g1","groupMemberId":"u6","msgId":"c3"})",
                 "update on im_group_apply",
                 {"c3"},
                 {"joinanswer"},
                 "select approve_status from im_group_apply",
                 "0"},
        PushCase{"MemberLeft",
                 1026,
                 R"({"groupId":"g1","groupMemberId":"u9","msgId":"c4"})",
                 "",
                 {"c4"},
                 {"groupquit"},
                 "select member_num || '/' || self_role || '/' || "
                 "(select del_flag from im_group_member where group_member_id = 'u9') from im_group",
                 "1/1/1"},
        PushCase{"UserLeft",
                 1026,
                 R"({"groupId":"g1","groupMemberId":"u1","msgId":"c4"})",
                 "",
                 {"c4"},
                 {"groupquit"},
                 "select self_role || '/' || (select del_flag from im_group_member where group_member_id = 'u1') "
                 "from im_group",
                 "0/1"},
        PushCase{"MemberLeftRefused",
                 1026,
                 R"({"groupId":"g1","groupMemberId":"u9","msgId":"c4"})",
                 "update on im_group_member",
                 {"c4"},
                 {"groupquit"},
                 "select member_num from im_group",
                 "2"},
        PushCase{"MemberChanged",
                 1028,
                 R"({"customItem":[],"groupId":"g1","groupMemberId":"u9","groupMemberName":"",)"
                 R"("msgId":"c5","standardItem":[{"key":"groupMemberName","value":"Boss"}]})",
                 "",
                 {"c5"},
                 {"membermodified"},
                 "select group_member_name from im_group_member where group_member_id = 'u9'",
                 "Boss"},
        PushCase{"MemberChangeRefused",
                 1028,
                 R"({"groupId":"g1","groupMemberId":"u9","msgId":"c5",)"
                 R"("standardItem":[{"key":"groupMemberName","value":"Boss"}]})",
                 "update on im_group_member",
                 {"c5"},
                 {"membermodified"},
                 "select group_member_name from im_group_member where group_member_id = 'u9'",
                 ""},
        PushCase{"MembersRemoved",
                 1029,
                 R"({"groupId":"g1","memberList":["u9"],"msgId":"c6"})",
                 "",
                 {"c6"},
                 {"membersdeleted"},
                 "select member_num || '/' || (select del_flag from im_group_member where group_member_id = 'u9') "
                 "from im_group",
                 "1/1"},
        PushCase{"MembersRemoveRefused",
                 1029,
                 R"({"groupId":"g1","memberList":["u9"],"msgId":"c6"})",
                 "update on im_group_member",
                 {"c6"},
                 {"membersdeleted"},
                 "select member_num from im_group",
                 "2"},
        PushCase{"RemarkChanged",
                 1041,
                 R"({"groupId":"g1","groupRemark":"Mine","msgId":"c7"})",
                 "",
                 {"c7"},
                 {"groupremark"},
                 "select group_remark from im_group",
                 "Mine"},
        PushCase{"RemarkRefusedIsNeitherAcknowledgedNorReported",
                 1041,
                 R"({"groupId":"g1","groupRemark":"Mine","msgId":"c7"})",
                 "update on im_group",
                 {},
                 {},
                 "select ifnull(group_remark, '') from im_group",
                 ""},
        PushCase{"MembersAddedToAStoredGroup",
                 1027,
                 R"({"groupId":"g1","memberList":[{"customItem":[{"key":"k","value":"v"}],"groupMemberId":"u7"}],)"
                 R"("msgId":"c8"})",
                 "",
                 {"c8"},
                 {"groupadded|g1"},
                 "select m.group_member_role || '/' || e.doc_value || '/' || g.member_num from im_group_member m, "
                 "im_group_member_extend e, im_group g where m.group_member_id = 'u7' and e.member_id = 'u7'",
                 "1/v/3"},
        PushCase{"MembersAddRefused",
                 1027,
                 R"({"groupId":"g1","memberList":[{"groupMemberId":"u7"}],"msgId":"c8"})",
                 "insert on im_group_member",
                 {"c8"},
                 {"groupadded|g1"},
                 "select count(1) from im_group_member",
                 "2"},
        PushCase{"GroupCreatedRefused",
                 1012,
                 R"({"createTime":5,"groupId":"g2","groupMemberList":[],"msgId":"c9"})",
                 "insert on im_group",
                 {"c9"},
                 {"groupcreated"},
                 "select count(1) from im_group",
                 "1"}),
    [](const testing::TestParamInfo<PushCase> &info) { return std::string(info.param.name); });

// Stickers: acknowledged only after the whole change is stored.
INSTANTIATE_TEST_SUITE_P(
    Stickers, PushOfTable,
    testing::Values(
        PushCase{"StickerAdded",
                 1030,
                 R"({"accountEmojisId":8,"delFlag":0,"emojisHeight":20,"emojisName":"wink",)"
                 R"("emojisOriginalImageMd5":"md5b","emojisOriginalImageUrl":"o/b","emojisSort":30,)"
                 R"("emojisThumbnailImageMd5":"t6","emojisThumbnailImageUrl":"t/b","emojisType":1,"emojisWidth":10,)"
                 R"("msgId":"e1"})",
                 "",
                 {"e1"},
                 {"emojiadded"},
                 "select face_id || '/' || face_name || '/' || top || '/' || width || 'x' || height || '/' || "
                 "thumb_url || '/' || thumb_md5 || '/' || original_url from im_face where original_md5 = 'md5b'",
                 "8/wink/30/10x20/t/b/t6/o/b"},
        PushCase{"StickerAddRefused",
                 1030,
                 R"({"accountEmojisId":8,"emojisOriginalImageMd5":"md5b","msgId":"e1"})",
                 "insert on im_face",
                 {},
                 {},
                 "select count(1) from im_face",
                 "4"},
        PushCase{"StickersDeleted",
                 1031,
                 R"({"emojisOriginalImageMd5":["md5a","md5x"],"msgId":"e2"})",
                 "",
                 {"e2"},
                 {"emojideleted"},
                 "select group_concat(del_flag, '') from (select del_flag from im_face order by original_md5)",
                 "1100"},
        PushCase{"NoStickerDeleted",
                 1031,
                 R"({"emojisOriginalImageMd5":[],"msgId":"e2"})",
                 "",
                 {"e2"},
                 {"emojideleted"},
                 "select sum(del_flag) from im_face",
                 "0"},
        PushCase{"SecondDeletionRefused",
                 1031,
                 R"({"emojisOriginalImageMd5":["md5x","md5y","md5z"],"msgId":"e2"})",
                 "update on im_face when new.original_md5 = 'md5y'",
                 {},
                 {},
                 "select group_concat(del_flag, '') from (select del_flag from im_face order by original_md5)",
                 "0100"},
        PushCase{"StickerChanged",
                 1032,
                 R"({"list":[{"emojisOriginalImageMd5":"md5a","item":[{"key":"emojisSort","value":"12abc"},)"
                 R"({"key":"emojisOriginalImageUrl","value":"o/new"},{"key":"unknown","value":"x"}]}],"msgId":"e3"})",
                 "",
                 {"e3"},
                 {"emojiupdated"},
                 "select top || '/' || original_url || '/' || face_name || '/' || thumb_url from im_face "
                 "where original_md5 = 'md5a'",
                 "12/o/new/smile/t/a"},
        PushCase{"StickerOrderWithoutDigits",
                 1032,
                 R"({"list":[{"emojisOriginalImageMd5":"md5a","item":[{"key":"emojisSort","value":"abc"}]}],)"
                 R"("msgId":"e3"})",
                 "",
                 {"e3"},
                 {"emojiupdated"},
                 "select top from im_face where original_md5 = 'md5a'",
                 "0"},
        PushCase{"UnknownStickerWritesNoRowWithoutIdentity",
                 1032,
                 R"({"list":[{"emojisOriginalImageMd5":"md5q","item":[{"key":"emojisName","value":"n"}]}],)"
                 R"("msgId":"e3"})",
                 "",
                 {"e3"},
                 {"emojiupdated"},
                 "select count(1) from im_face",
                 "4"},
        PushCase{"StickerChangeRefused",
                 1032,
                 R"({"list":[{"emojisOriginalImageMd5":"md5a","item":[{"key":"emojisName","value":"n"}]}],)"
                 R"("msgId":"e3"})",
                 "insert on im_face",
                 {},
                 {},
                 "select face_name from im_face where original_md5 = 'md5a'",
                 "smile"}),
    [](const testing::TestParamInfo<PushCase> &info) { return std::string(info.param.name); });

// --- friends added: the web call for their data ----------------------------------------------------------------------

namespace {

// Both tests of added friends push this text, and the first also compares it with what the
// callback receives, so it is kept in one place. It names the friends by id only; everything else
// about them has to come from the web answer.
const char kFriendsAdded[] = R"({"msgId":"b1","userList":[{"userId":"u5"},{"userId":"u6"}]})";

// The friend data of u6, answered first although the push lists u5 first; u5's item is refused.
Json::Value friendAnswer()
{
    // With the order reversed, a handler that matched answers to the pushed list by position would
    // store u6's data under u5. The item with code 30001 carries a userId, so a row for u5 would
    // be possible, and the test can show that the code is what keeps it out.
    return servicetest::json(R"({"resultItems":[
        {"code":0,"friendInfo":{"addSource":"scan","customItem":[{"key":"k","value":"v"}],
         "groups":[{"friendGroupId":"fg9","friendGroupName":"Nine","friendSequence":2}],"joinFriendTime":5,
         "remark":"R6","userId":"u6","userProfile":{"role":"0","selfSignature":"s","userId":"u6","userName":"Six",
         "userPhoto":"p6","userSex":"f"}}},
        {"code":30001,"friendInfo":{"userId":"u5"}}]})");
}

} // namespace

// One push spreads over five tables: the friend, its user row, its friend group, the relation
// between the two, and its custom item. One refused friend out of two must not hold back the
// other's rows, the acknowledgement or the callback.
TEST_F(SocialPush, FriendsAddedAreFetchedAndEachRowNamesItsOwnFriend)
{
    // The answer has to be in place before the push, since handling the push is what triggers the
    // request.
    web.setAnswer("/v3/friendship/getFriendList", tivora::peers::WebAnswer::envelope(0, "", friendAnswer()));
    push(1016, kFriendsAdded);

    // The filter leaves out the seeded friend, and group_concat joins all the others, so a row
    // stored for u5 would show up in the text beside u6.
    EXPECT_EQ(value("select group_concat(user_id || ':' || add_source || ':' || join_friend_time) from im_friend "
                    "where user_id != 'u3'"),
              "u6:scan:5");
    // The user row is put together from two levels of the answer: the name and photo come from
    // userProfile, the remark R6 from the friendInfo around it.
    EXPECT_EQ(value("select user_name || '/' || remark || '/' || user_photo from im_user where user_id = 'u6'"),
              "Six/R6/p6");
    // Filtering by fg9 keeps the seeded relation of fg1 and u3 out of the text.
    EXPECT_EQ(value("select group_concat(group_id || ':' || friend_id) from im_friend_group_relation "
                    "where group_id = 'fg9'"),
              "fg9:u6");
    // SetUp puts nothing into im_friend_extend, so the query needs no filter.
    EXPECT_EQ(value("select id || ':' || doc_key || ':' || doc_value from im_friend_extend"), "u6:k:v");
    // fg9 is not seeded. The group itself has to be created from the answer, or the relation
    // checked above would point to a group without a name.
    EXPECT_EQ(value("select group_name from im_friend_group where group_id = 'fg9'"), "Nine");
    EXPECT_EQ(acknowledged(), std::vector<std::string>{"b1"});
    // The callback gets the pushed JSON unchanged, without the fetched friend data, and once for
    // the whole push.
    EXPECT_EQ(reported(), std::vector<std::string>{std::string("friendadded|") + kFriendsAdded});
    const auto requests = web.requests();
    // This is an ASSERT because the next lines index the first request, which must not happen on
    // an empty list. The count of 1 also shows that both ids travel in a single call.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].body.find("u5"), std::string::npos);
    EXPECT_NE(requests[0].body.find("u6"), std::string::npos);
}

// Compares two failures of the same command. A missing web answer leaves nothing to write and
// counts as done, while a refused write holds back both the acknowledgement and the callback.
TEST_F(SocialPush, FriendsAddedWithoutTheirDataOrStoreAreReportedOnlyWhenStored)
{
    // The web API is unreachable: nothing to store, the push is still acknowledged and reported.
    web.setAnswer("/v3/friendship/getFriendList", tivora::peers::WebAnswer::drop());
    push(1016, kFriendsAdded);
    // The one row is the seeded friend u3.
    EXPECT_EQ(number("select count(1) from im_friend"), 1);
    EXPECT_EQ(acknowledged(), std::vector<std::string>{"b1"});
    EXPECT_EQ(reported().size(), 1u);

    // The store refuses: neither.
    web.setAnswer("/v3/friendship/getFriendList", tivora::peers::WebAnswer::envelope(0, "", friendAnswer()));
    // The trigger makes SQLite fail each insert into im_friend from here on, so it has to come
    // after the first push. Other tables still accept writes.
    exec("create trigger refuse before insert on im_friend begin select raise(abort, 'refused'); end;");
    // Forgets the callback of the first push, so that the empty list checked at the end speaks for
    // the second one alone. The acknowledgements are not cleared by this and still hold b1.
    Recorder::instance().clear();
    // A new msgId makes the result readable: had this push been acknowledged, b2 would follow b1
    // in the list.
    push(1016, R"({"msgId":"b2","userList":[{"userId":"u6"}]})");
    EXPECT_EQ(acknowledged(), std::vector<std::string>{"b1"});
    EXPECT_TRUE(reported().empty());
}

// --- groups created, dismissed, and members added to a group not stored ----------------------------------------------

TEST_F(SocialPush, AGroupCreatedWithTheUserStoresItsRoleAndFetchesUnknownMembersAfterwards)
{
    // The members carry no join time, so the expected one has to come from createTime. The three
    // differ on purpose: u1 is the user and has role 2 and a custom item, u3 has a user row from
    // SetUp, and u8 has none. The text is kept in a variable because the callback is compared with
    // it.
    const std::string body =
        R"({"createTime":500,"customItem":[{"key":"gk","value":"gv"}],"groupId":"g2","groupMemberList":[)"
        R"({"customItem":[{"key":"mk","value":"mv"}],"groupMemberId":"u1","groupMemberRole":2},)"
        R"({"groupMemberId":"u3","groupMemberRole":1},{"groupMemberId":"u8","groupMemberRole":1}],)"
        R"("groupName":"New","groupPhoto":"ph","groupType":1,"introduction":"i","maxMemberNum":50,"memberNum":3,)"
        R"("msgId":"c10","ownerId":"u1"})";
    push(1012, body);

    // Read in order: name New, owner u1, self_role 2 taken from u1's own entry in the member list,
    // del_flag 0, 3 members of at most 50, created at 500.
    EXPECT_EQ(value("select group_name || '/' || owner_id || '/' || self_role || '/' || del_flag || '/' || "
                    "member_num || '/' || max_member_num || '/' || create_time from im_group where group_id = 'g2'"),
              "New/u1/2/0/3/50/500");
    // The inner select sorts by member id so that the joined text has a fixed order. Each member
    // shows 500, the group's createTime, as its join time.
    EXPECT_EQ(value("select group_concat(entry) from (select group_member_id || ':' || group_member_role || ':' || "
                    "join_time as entry from im_group_member where group_id = 'g2' order by group_member_id)"),
              "u1:2:500,u3:1:500,u8:1:500");
    // Custom items of the group and of its members go to different tables. The group's are found
    // by group id alone, a member's by group id and member id together.
    EXPECT_EQ(value("select doc_value from im_group_extend where id = 'g2'"), "gv");
    EXPECT_EQ(value("select doc_value from im_group_member_extend where id = 'g2' and member_id = 'u1'"), "mv");
    EXPECT_EQ(acknowledged(), std::vector<std::string>{"c10"});
    EXPECT_EQ(reported(), std::vector<std::string>{"groupcreated|" + body});
    // Only the member no user row knows is asked for, by a task queued behind the push.
    servicetest::requestWorker();
    // Stops the test before the indexing below if no request was made. One request is expected for
    // the whole member list, not one for each member.
    ASSERT_EQ(web.requests().size(), 1u);
    EXPECT_EQ(web.requests()[0].path, "/v3/account/getUserStandardInfo");
    EXPECT_NE(web.requests()[0].body.find("u8"), std::string::npos);
    // npos means the id was not found in the body: u3 already has its im_user row, so its data is
    // not fetched again.
    EXPECT_EQ(web.requests()[0].body.find("u3"), std::string::npos);
}

// The counterpart of MembersAddedToAStoredGroup: the same command, but g5 has no row in im_group.
// The pushed member is not written on its own; the group is requested from the web API instead.
TEST_F(SocialPush, MembersAddedToAGroupNotStoredLoadTheGroupInstead)
{
    push(1027, R"({"groupId":"g5","memberList":[{"groupMemberId":"u7"}],"msgId":"c11"})");
    EXPECT_EQ(number("select count(1) from im_group_member where group_member_id = 'u7'"), 0);
    bool loaded = false;
    // Looks through all requests instead of indexing one, so other calls and their order do not
    // matter. Path and group id must match in the same request; a match spread over two requests
    // does not count.
    for (const auto &request : web.requests())
        loaded = loaded || (request.path == "/v3/group/getGroup" && request.body.find("g5") != std::string::npos);
    EXPECT_TRUE(loaded);
    // The push is acknowledged although it wrote no member row.
    EXPECT_EQ(acknowledged(), std::vector<std::string>{"c11"});
}

// Runs the same push twice, first with u9 and then with u1, the user, as the owner. The stored
// owner_id is the only difference between the rounds, so it decides whether the rows stay flagged
// or go; the roles stay as seeded in both.
TEST_F(SocialPush, ADismissedGroupStaysFlaggedForAMemberAndGoesForItsOwner)
{
    struct Case
    {
        const char *name;
        const char *owner;
        // For the member, 1/0/0/1,1 reads: the group is flagged as deleted, the user's role is 0,
        // the member count is 0, and both member rows are flagged. For the owner no group row is
        // left to read.
        const char *rows;
    } cases[] = {{"member", "u9", "1/0/0/1,1"}, {"owner", "u1", ""}};
    for (const Case &c : cases) {
        // Adds the round's name to a failure message, since both rounds fail at the same lines.
        SCOPED_TRACE(c.name);
        // The round before has flagged or removed these rows, so each round needs them written
        // anew.
        seedGroup();
        // No filter is needed, as seedGroup leaves exactly one group.
        exec(std::string("update im_group set owner_id = '") + c.owner + "';");
        // Callbacks are checked separately for each round and therefore cleared; the
        // acknowledgements are left to add up and are checked after the loop.
        Recorder::instance().clear();
        push(1040, R"({"groupId":"g1","msgId":"c12"})");
        EXPECT_EQ(value("select del_flag || '/' || self_role || '/' || member_num || '/' || "
                        "(select group_concat(del_flag) from im_group_member where group_id = 'g1') from im_group"),
                  c.rows);
        // The push has no ownerId, yet the callback reports one. It comes from the stored group,
        // so it has to be read before the owner's row is deleted.
        EXPECT_EQ(reported(), std::vector<std::string>{std::string(R"(groupdismissed|{"groupId":"g1","msgId":"c12",)") +
                                                       R"("ownerId":")" + c.owner + "\"}"});
    }
    // The same msgId is acknowledged once per round, without dropping the repeat. The outer
    // parentheses are needed because the macro would otherwise split its arguments at the comma
    // inside the braces.
    EXPECT_EQ(acknowledged(), (std::vector<std::string>{"c12", "c12"}));
}

// --- dispatch -------------------------------------------------------------------------------------------------------

TEST_F(SocialPush, EveryPushCommandReachesAHandler)
{
    // 1085 logs out and 1046, 1047, 1146 and 1147 are routed before the table: their own tests show them.
    const std::uint16_t commands[] = {1010, 1011, 1012, 1013, 1015, 1016, 1019, 1023, 1024, 1025, 1026, 1027,
                                      1028, 1029, 1030, 1031, 1032, 1040, 1041, 1048, 1049, 1051, 1052, 1053,
                                      1060, 1061, 1073, 1074, 1083, 1103, 1104, 1106, 1107, 1108, 1109, 3000,
                                      3001, 4000, 4001, 4002, 4003, 4004, 4005, 4006, 5010, 5011};
    // The capture must exist before the first push, so that the log lines of all of them are seen.
    tivora::test::LogCapture log;
    // The bodies hold nothing but a msgId, so each handler also has to cope with all its other
    // fields missing. What the handlers store or report is not checked here.
    for (const std::uint16_t command : commands)
        push(command, R"({"msgId":"d"})");
    // The check depends on the exact wording of the log line for an unknown command; if that
    // message changes, this text has to change with it.
    EXPECT_FALSE(log.contains("not found!"));
    // Ties the list to the size of the table: 46 commands are listed, and 1085 makes 47, which is
    // 44 and 3. A new push command has to be added to the array and to these numbers.
    EXPECT_EQ(std::size(commands) + 1, 47u) << "the table's 44 entries and 3 sticker commands, 1085 included";
}
