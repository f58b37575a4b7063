/*
 * Checks how contact, user and group payloads read and write JSON, and how packets wrap them. Most
 * table cases read an input into a new payload and compare what it writes back; where the writer
 * leaves a field out, the case adds it from the getters. Separate tests read twice into the same
 * object, to tell null from absent and replacing from appending. Packet tests then check the
 * envelope of sent kinds and the nested body of received ones. The payloads differ in which types
 * they accept for the same sort of field, so a rule seen in one cannot be assumed for another.
 */
#include "packet_testsupport.h"
#include "qt_test_env.h"

#include "packet/contactpackets.h"
#include "packet/grouppackets.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using tivora::test::object;
using tivora::test::ReadCase;
using tivora::test::text;

namespace {

// Readers and writers of the contact, user and group payloads.
class SocialPayloads : public ::testing::TestWithParam<ReadCase>
{};

// The input is parsed, read and described in one expression, and the whole text is compared.
// Mistyped values give defaults and raise no error, so the expected text is the only place where
// such a conversion becomes visible.
TEST_P(SocialPayloads, ReadAndWriteByTheirRules)
{
    const ReadCase &c = GetParam();
    EXPECT_EQ(text(c.read(object(c.input))), std::string(c.expected));
}

// Reads the input into a fresh payload and writes it back.
template<typename Payload> QJsonObject through(const QJsonObject &in)
{
    // Starts from a new payload, so absent keys show defaults. A field that is read but not
    // written, or written but not read, cannot be told apart from a default here; cases about such
    // fields use a lambda with getters instead of this helper.
    Payload payload;
    payload.fromJson(in);
    return payload.toJson();
}

// Turns ids from a getter into JSON numbers, for a payload whose toJson() leaves the list out.
QJsonArray numbers(const QList<int> &list)
{
    QJsonArray array;
    for (int n : list)
        array.append(n);
    return array;
}

// The accepted types vary from payload to payload. DeleteFriendApply turns "3" into 3 and true
// into 0, but DeleteFriend takes numbers only, so its friendId "2" gives 0. UpdateUser is the
// reverse: "42" gives 42 and the number 42 gives 0. UpdateFriendSet turns content 1 into "1" and
// writes "0" when content is absent. AddFriendRequest reads friendId and writes it as approverId,
// so with friendId 5 and approverId 6 in the input, 5 comes out.
INSTANTIATE_TEST_SUITE_P(
    Contacts, SocialPayloads,
    ::testing::Values(
        ReadCase{"AddFriendRequestReadsFriendIdWritesApproverId",
                 R"({"applicantId":1,"friendId":5,"approverId":6,"approverMemo":"m","friendSource":2})",
                 through<AddFriendRequest>,
                 R"({"applicantId":1,"applicantName":"","applicantPhoto":"","applyRemark":"","approverId":5,)"
                 R"("approverMemo":"m","approverName":"","approverPhoto":"","friendSource":2,"sourceGroup":"",)"
                 R"("sourceGroupName":""})"},
        ReadCase{"AddFriendRequestIgnoresApproverId", R"({"approverId":5})",
                 [](const QJsonObject &in) {
                     // approverId is a key this class writes but does not read, so its own output
                     // cannot be read back without losing the id: 5 goes in and 0 is found.
                     AddFriendRequest request;
                     request.fromJson(in);
                     return QJsonObject{{"approverId", request.approverId()}};
                 },
                 R"({"approverId":0})"},
        ReadCase{"AddFriendResponseTimeToTheMillisecond",
                 R"({"applicantId":3,"isAccepted":true,"applicantSex":1,"applyTime":"2024-03-05T10:20:30.123",)"
                 R"("applicantMemo":"hi"})",
                 through<AddFriendResponse>,
                 R"({"applicantId":3,"applicantMemo":"hi","applicantName":"","applicantPhoto":"","applicantSex":1,)"
                 R"("applyRemark":"","applyTime":"2024-03-05T10:20:30.123","approverId":0,"approverName":"",)"
                 R"("approverPhoto":"","friendSource":0,"isAccepted":true,"sourceGroup":"","sourceGroupName":""})"},
        ReadCase{"AddFriendResponseBadTime", R"({"applyTime":"last week"})",
                 [](const QJsonObject &in) {
                     // A text that is no date still leaves a usable object: the time is invalid,
                     // and an invalid time is written as an empty text.
                     AddFriendResponse response;
                     response.fromJson(in);
                     return QJsonObject{{"valid", response.applyTime().isValid()},
                                        {"written", response.toJson().value("applyTime")}};
                 },
                 R"({"valid":false,"written":""})"},
        ReadCase{"AddFriendAcceptedResponseListFromAnArrayOnly",
                 R"({"applicantId":1,"auditStatus":2,"friendApplyMsgList":[{"applyMsgId":4,"content":"hello",)"
                 R"("createTime":"2024-03-05T10:20:30.000","speakerId":1},5]})",
                 [](const QJsonObject &in) {
                     AddFriendAcceptedResponse response;
                     response.fromJson(in);
                     QJsonArray messages;
                     // The second element is the number 5 and not an object. It is kept as a blank
                     // message with id 0 and an invalid time, so the count matches the input list.
                     for (const FriendApplyMsg &m : response.friendApplyMsgList())
                         messages.append(QJsonObject{{"applyMsgId", m.applyMsgId()},
                                                     {"content", m.content()},
                                                     {"valid", m.createTime().isValid()},
                                                     {"speakerId", m.speakerId()}});
                     // toJson() does not write friendApplyMsgList, as the expected text shows, so
                     // the messages are added under a key of their own.
                     QJsonObject out = response.toJson();
                     out.insert("messages", messages);
                     return out;
                 },
                 R"({"applicantId":1,"applicantName":"","applicantPhoto":"","approverId":0,"approverName":"",)"
                 R"("approverPhoto":"","auditRemark":"","auditStatus":2,"messages":[{"applyMsgId":4,)"
                 R"("content":"hello","speakerId":1,"valid":true},{"applyMsgId":0,"content":"","speakerId":0,)"
                 R"("valid":false}]})"},
        ReadCase{"AddFriendAcceptedResponseListFromAnObject", R"({"friendApplyMsgList":{}})",
                 [](const QJsonObject &in) {
                     // An object in place of the array counts as no list at all, giving 0
                     // messages.
                     AddFriendAcceptedResponse response;
                     response.fromJson(in);
                     return QJsonObject{{"count", response.friendApplyMsgList().size()}};
                 },
                 R"({"count":0})"},
        ReadCase{"DeleteFriendApplyNumbersOrTexts", R"({"userId":"7","friendIds":["3",4,true]})",
                 through<DeleteFriendApply>, R"({"friendIds":[3,4,0],"userId":7})"},
        ReadCase{"DeleteFriend", R"({"userId":1,"friendId":"2","type":3})", through<DeleteFriend>,
                 R"({"friendId":0,"type":3,"userId":1})"},
        ReadCase{"UpdateFriendRelation", R"({"relationType":2,"userId":1,"friendId":2})", through<UpdateFriendRelation>,
                 R"({"friendId":2,"relationType":2,"userId":1})"},
        ReadCase{"UpdateFriendSetNumbersOrTexts", R"({"userId":"7","friendId":8,"setType":"2","content":1})",
                 through<UpdateFriendSet>, R"({"content":"1","friendId":8,"setType":2,"userId":7})"},
        ReadCase{"UpdateFriendSetRemark", R"({"setType":3,"content":"Bob"})", through<UpdateFriendSet>,
                 R"({"content":"Bob","friendId":0,"setType":3,"userId":0})"},
        ReadCase{"UpdateFriendSetNoContent", R"({})", through<UpdateFriendSet>,
                 R"({"content":"0","friendId":0,"setType":0,"userId":0})"},
        ReadCase{"UpdateUserIdFromTextOnly", R"({"userId":"42","content":"Ann","updateType":1})", through<UpdateUser>,
                 R"({"content":"Ann","updateType":1,"userId":42})"},
        ReadCase{"UpdateUserIdAsNumberIsZero", R"({"userId":42})", through<UpdateUser>,
                 R"({"content":"","updateType":0,"userId":0})"}),
    [](const auto &info) { return std::string(info.param.name); });

// Compare content in UpdateGroup: the number 12 gives "12", the number 0 gives an empty text, but
// the text "0" stays "0". Ids differ as well: ExitGroup turns "5" into 0 and DismissGroup does so
// with an ownerId of "1", while SetMemberPower and TransferGroupOwner convert such texts. Inputs
// may break over lines inside a raw string because JSON ignores that space; expected texts are
// joined from several raw strings, since a line break inside one would become part of the
// comparison.
INSTANTIATE_TEST_SUITE_P(
    Groups, SocialPayloads,
    ::testing::Values(
        ReadCase{"CreateGroupResponseReadsSixMemberFields",
                 R"({"groupId":9,"groupName":"g","groupPhoto":"p","items":[{"userId":1,"userName":"a","sex":1,)"
                 R"("userPower":2,"auditUserId":3,"groupId":9,"photo":"q","memoInGroup":"m","doNotDisturb":true}]})",
                 [](const QJsonObject &in) {
                     // The reader of this response fills only userId, userName, userPower,
                     // auditUserId, groupId and photo of each member. The sex, memoInGroup and
                     // doNotDisturb given in the input therefore come out as 0, empty and false,
                     // although GroupMember's own reader, tested below, does take the last two.
                     CreateGroupResponse response;
                     response.fromJson(in);
                     QJsonObject out = response.toJson();
                     // The writer gives only groupPhoto and items, so the group's id and name have
                     // to come from the getters.
                     out.insert("groupId", response.groupId());
                     out.insert("groupName", response.groupName());
                     // value(0) gives a default member when the list is empty, so this 0 alone
                     // would not prove that a member was read; the items array in the same text
                     // does.
                     out.insert("sex", response.items().value(0).sex());
                     return out;
                 },
                 R"({"groupId":9,"groupName":"g","groupPhoto":"p","items":[{"auditUserId":3,"createTime":"",)"
                 R"("doNotDisturb":false,"groupId":9,"groupTopTime":"","memoInGroup":"","photo":"q",)"
                 R"("recommendByUser":0,"userId":1,"userName":"a","userPower":2}],"sex":0})"},
        ReadCase{"CreateGroupResponseNullItems", R"({"groupId":9,"items":null})", through<CreateGroupResponse>,
                 R"({"groupPhoto":"","items":[]})"},
        ReadCase{"GroupMemberFullReader",
                 R"({"userId":1,"userName":"a","photo":"p","groupId":9,"auditUserId":3,"recommendByUser":4,)"
                 R"("memoInGroup":"m","userPower":1,"groupTopTime":"2024-03-05T10:20:30.123","doNotDisturb":true,)"
                 R"("createTime":"bad","mobile":"123"})",
                 through<GroupMember>,
                 R"({"auditUserId":3,"createTime":"","doNotDisturb":true,"groupId":9,)"
                 R"("groupTopTime":"2024-03-05T10:20:30.123","memoInGroup":"m","photo":"p","recommendByUser":4,)"
                 R"("userId":1,"userName":"a","userPower":1})"},
        ReadCase{"UpdateGroupIdsNumberThenText", R"({"userId":"15","groupId":0,"setType":1,"content":12})",
                 through<UpdateGroup>, R"({"content":"12","groupId":0,"setType":1,"userId":15})"},
        ReadCase{"UpdateGroupContentText", R"({"content":"abc"})", through<UpdateGroup>,
                 R"({"content":"abc","groupId":0,"setType":0,"userId":0})"},
        ReadCase{"UpdateGroupContentZero", R"({"content":0})", through<UpdateGroup>,
                 R"({"content":"","groupId":0,"setType":0,"userId":0})"},
        ReadCase{"UpdateGroupContentZeroText", R"({"content":"0"})", through<UpdateGroup>,
                 R"({"content":"0","groupId":0,"setType":0,"userId":0})"},
        ReadCase{"UpdateUserSetsInGroup", R"({"userId":"5","groupId":"30","setType":2,"content":1})",
                 through<UpdateUserSetsInGroup>, R"({"content":"1","groupId":30,"setType":2,"userId":5})"},
        ReadCase{"JoinGroup",
                 R"({"groupId":30,"userId":5,"userName":"u","photo":"p","inviteUserId":7,)"
                 R"("remark":"r","comeFromChannel":1})",
                 through<JoinGroup>,
                 R"({"comeFromChannel":1,"groupId":30,"inviteUserId":7,"photo":"p","remark":"r","userId":5,)"
                 R"("userName":"u"})"},
        ReadCase{"JoinGroupResponseNeverWritesAdminIds",
                 R"({"groupId":30,"userId":5,"joinAuthType":1,"isAccepted":true,"adminIds":["1",2,"x"]})",
                 [](const QJsonObject &in) {
                     // The ids are read from texts and numbers alike, with "x" giving 0, but they
                     // must not appear in what is written. The key "read" keeps the two apart: an
                     // adminIds key in the result could then only come from the writer.
                     JoinGroupResponse response;
                     response.fromJson(in);
                     QJsonObject out = response.toJson();
                     out.insert("read", numbers(response.adminIds()));
                     return out;
                 },
                 R"({"groupId":30,"inviteUserId":0,"isAccepted":true,"joinAuthType":1,"photo":"","read":[1,2,0],)"
                 R"("userId":5,"userName":""})"},
        ReadCase{"JoinGroupAccepted",
                 R"({"adminId":1,"memberId":5,"groupId":30,"userName":"u","photo":"p","auditStatus":1,)"
                 R"("auditRemark":"ok"})",
                 through<JoinGroupAccepted>,
                 R"({"adminId":1,"auditRemark":"ok","auditStatus":1,"groupId":30,"memberId":5,"photo":"p",)"
                 R"("userName":"u"})"},
        ReadCase{"InviteJoinGroupNumbersOrTexts",
                 R"({"userIds":["1",2],"msgIds":["m1","m2"],"groupId":"30","inviteUserId":"7","groupName":"g"})",
                 through<InviteJoinGroup>,
                 R"({"groupId":30,"groupName":"g","groupPhoto":"","inviteUserId":7,"inviteUserName":"",)"
                 R"("inviteUserPhoto":"","msgIds":["m1","m2"],"userIds":[1,2]})"},
        ReadCase{"ExitGroupNumbersOnlyNoNamesWritten",
                 R"({"userIds":["5",6],"userNames":["a"],"adminId":1,"groupId":30})",
                 [](const QJsonObject &in) {
                     // Only whole numbers count as ids here, so ["5",6] becomes [0,6]; the bad
                     // entry holds its place and is not dropped.
                     ExitGroup exit;
                     exit.fromJson(in);
                     QJsonObject out = exit.toJson();
                     // The names are read but not written, so they are taken from the getter.
                     out.insert("names", QJsonArray::fromStringList(exit.userNames()));
                     return out;
                 },
                 R"({"adminId":1,"groupId":30,"names":["a"],"userIds":[0,6]})"},
        ReadCase{"SetMemberPowerBackAndForth",
                 R"({"adminId":"1","groupId":30,"type":"admin","userIds":[3,"4"],"userNames":["a","b"]})",
                 through<SetMemberPower>,
                 R"({"adminId":1,"groupId":30,"type":"admin","userIds":[3,4],"userNames":["a","b"]})"},
        ReadCase{"DismissGroup", R"({"groupId":30,"ownerId":"1"})", through<DismissGroup>,
                 R"({"groupId":30,"ownerId":0})"},
        ReadCase{"TransferGroupOwnerNumbersOrTexts",
                 R"({"groupId":"30","groupName":"g","newGroupOwnerId":5,"newGroupOwnerName":"n",)"
                 R"("oldGroupOwnerId":"1","oldGroupOwnerName":"o"})",
                 through<TransferGroupOwner>,
                 R"({"groupId":30,"groupName":"g","newGroupOwnerId":5,"newGroupOwnerName":"n","oldGroupOwnerId":1,)"
                 R"("oldGroupOwnerName":"o"})"}),
    [](const auto &info) { return std::string(info.param.name); });

// These rules need an object that already holds values, which the table cases above, with a new
// payload for each run, cannot show.
TEST(SocialLists, NullKeysKeepAndGivenListsReplace)
{
    // A null list leaves what is there; an absent one empties it.
    InviteJoinGroup invite;
    // Both lists are filled first, because on an empty object keeping and clearing would look the
    // same.
    invite.setUserIds({1});
    invite.setMsgIds({"m"});
    invite.fromJson(object(R"({"userIds":null,"msgIds":null})"));
    EXPECT_EQ(invite.userIds(), QList<int>{1});
    EXPECT_EQ(invite.msgIds(), QStringList{"m"});
    // With neither key present both lists must end up empty, so a partial update read into a
    // filled object loses the lists it does not mention.
    invite.fromJson(QJsonObject());
    EXPECT_TRUE(invite.userIds().isEmpty());
    EXPECT_TRUE(invite.msgIds().isEmpty());

    // Names are appended on each read, ids replaced.
    ExitGroup exit;
    exit.fromJson(object(R"({"userIds":[1],"userNames":["a"]})"));
    // After this second read there is one id but two names, so the lists no longer match by
    // position. Code that pairs them needs a new object for each read.
    exit.fromJson(object(R"({"userIds":[2],"userNames":["b"]})"));
    EXPECT_EQ(exit.userIds(), QList<int>{2});
    // The extra parentheses keep the comma between the braces from being taken as a separator of
    // macro arguments.
    EXPECT_EQ(exit.userNames(), (QStringList{"a", "b"}));
}

// GoogleTest builds a new fixture object for each test, so no test here inherits the sandbox of
// another.
class SocialPackets : public ::testing::Test
{
protected:
    tivora::test::HomeSandbox sandbox;
};

// A sent packet is written as api, data and version only; apiId and from are not part of the text.
TEST_F(SocialPackets, SentKindsWriteTheEnvelope)
{
    CreateGroupRequestPacket create;
    tivoraSDK::CreateGroupRequest request;
    // These ids go out as numbers, unlike the token ids of a Message, which are written as texts.
    request.setItems({5, 6});
    request.setGroupPhoto("p.png");
    create.setData(request);
    EXPECT_EQ(text(create.toJson()),
              R"({"api":"CreateGroup","data":{"groupPhoto":"p.png","items":[5,6]},"version":""})");

    // Fields without a setter call are still written, as empty texts, so the receiver finds the
    // same set of keys each time.
    AddFriendAcceptedRequestPacket accept;
    AddFriendAcceptedRequest answer;
    answer.setApplicantId(5);
    answer.setApproverId(7);
    answer.setAuditStatus(1);
    answer.setApplicantMemo("Ann");
    accept.setData(answer);
    EXPECT_EQ(text(accept.toJson()),
              R"({"api":"AddFriendAccepted","data":{"applicantId":5,"applicantMemo":"Ann","applicantName":"",)"
              R"("applicantPhoto":"","approverId":7,"approverName":"","approverPhoto":"","auditRemark":"",)"
              R"("auditStatus":1},"version":""})");

    // fromJson of a sent-only kind reads the header only.
    AddFriendRequestPacket apply;
    // The input carries a friendId of 9 where a received packet would keep its payload. If that
    // were read, approverId would be 9; the 0 below shows that the data part was passed over,
    // while from shows that the header was not.
    apply.fromJson(object(R"({"apiId":1015,"from":5,"data":{"api":"AddFriend","data":{"friendId":9}}})"));
    EXPECT_EQ(apply.from(), 5);
    EXPECT_EQ(apply.data().approverId(), 0);
}

TEST_F(SocialPackets, ReceivedKindsTakeApiAndPayloadFromTheBody)
{
    // The outer object holds the header, its data holds api and code, and the data inside that is
    // the payload. The checks take one or more values from each level, so a reader that stops one
    // level too early fails.
    const QJsonObject decoded = object(R"({"apiId":1016,"from":5,"reply":1,
        "data":{"api":"AddFriendAccepted","code":0,"data":{"applicantId":5,"auditStatus":1}}})");
    const AddFriendAcceptedResponsePacket accepted(decoded);
    EXPECT_EQ(accepted.apiId(), 1016);
    EXPECT_EQ(accepted.api(), "AddFriendAccepted");
    EXPECT_EQ(accepted.reply(), 1);
    EXPECT_EQ(accepted.data().applicantId(), 5);
    // Writing a received packet does not give back what was read: the payload is left out, and
    // only api and version remain.
    EXPECT_EQ(text(accepted.toJson()), R"({"api":"AddFriendAccepted","version":""})");

    // Here the ids in the payload are texts, and the packet must follow the payload's own rule and
    // turn "30" and "5" into numbers.
    const TransferGroupOwnerPacket transfer(
        object(R"({"apiId":1097,"data":{"api":"TransferGroupOwner","data":{"groupId":"30","newGroupOwnerId":"5"}}})"));
    EXPECT_EQ(transfer.data().groupId(), 30);
    EXPECT_EQ(transfer.data().newGroupOwnerId(), 5);

    // No api is given in the body of this one, and the payload must still be found. Its ids are
    // numbers because DismissGroup does not convert texts.
    const DismissGroupPacket dismiss(object(R"({"apiId":1040,"data":{"data":{"groupId":30,"ownerId":1}}})"));
    // A const reference works whether data() returns a reference or a value, since a returned
    // temporary would live as long as the reference does.
    const DismissGroup &payload = dismiss.data();
    EXPECT_EQ(payload.groupId(), 30);
    EXPECT_EQ(payload.ownerId(), 1);
}

} // namespace
