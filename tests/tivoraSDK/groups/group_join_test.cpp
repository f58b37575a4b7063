// Invitations (1025), join requests (1023) and join approval (1024): cards, notices, fetched groups and members,
// flags, receipts and signals, online against the replayed twins.
#include "group_support.h"

#include "cache/dao/conversationsettingdao.h"

#include <gtest/gtest.h>

using namespace tivora::test;
using tivora::peers::WebAnswer;

namespace {

// Feeds hand-built frames to the group manager's handlers for 1025, 1023 and 1024, and reads the
// effects back from the message store, the group and member rows, the receipts and the spied
// signals. Three builders make the payloads, and the fixture sets the web answers that a handler
// fetches when a group or member is not known locally. Every frame has its own message id, by
// which event() and receiptFor() find its traces. The _Offline handlers get the same packet types,
// and the tests pin down where their effects differ. Steps within a test share the databases, so
// rows are seeded, deleted or refused between them.
QJsonObject invitation(const QList<int> &userIds, const QStringList &msgIds, int inviter)
{
    // userIds and msgIds are parallel lists: the card for the user at one position takes the
    // message id at the same position. Unequal lengths are possible here on purpose, for the
    // refused case.
    QJsonArray ids;
    for (int id : userIds)
        ids.append(id);
    return {{QStringLiteral("userIds"), ids},
            {QStringLiteral("msgIds"), QJsonArray::fromStringList(msgIds)},
            {QStringLiteral("groupId"), 90},
            {QStringLiteral("groupName"), QStringLiteral("Club")},
            {QStringLiteral("groupPhoto"), QStringLiteral("club.png")},
            {QStringLiteral("inviteUserId"), inviter}};
}

// With accepted false the request is still waiting for a decision; adminIds names the
// administrators it concerns.
QJsonObject application(int userId, bool accepted, const QJsonArray &adminIds = {})
{
    return {{QStringLiteral("groupId"), 90},          {QStringLiteral("userId"), userId},
            {QStringLiteral("userName"), "Zed"},      {QStringLiteral("photo"), "zed.png"},
            {QStringLiteral("isAccepted"), accepted}, {QStringLiteral("adminIds"), adminIds}};
}

// In these tests an auditStatus of 1 is an acceptance and 2 is a refusal.
QJsonObject decision(int adminId, int memberId, int auditStatus)
{
    return {{QStringLiteral("adminId"), adminId},
            {QStringLiteral("memberId"), memberId},
            {QStringLiteral("groupId"), 90},
            {QStringLiteral("auditStatus"), auditStatus}};
}

class GroupJoinTest : public GroupTest
{
protected:
    // The name is placed into the JSON text as it stands, so it must not contain quotes or
    // backslashes.
    void serveGroup(int groupId, const QString &name)
    {
        web.setAnswer("/v3/v1.2/Group/GetGroup",
                      WebAnswer::envelope(0, {},
                                          jsonOf(QStringLiteral(R"({"userIsInGroup":true,"item":{"groupId":%1,)"
                                                                R"("groupName":"%2","delFlag":0}})")
                                                     .arg(groupId)
                                                     .arg(name)
                                                     .toStdString())));
    }
    // The member is always given for group 90. A delFlag of 1 lets a test serve a member whom the
    // web answer itself marks as deleted.
    void serveMember(int userId, const QString &name, int delFlag = 0, const QString &photo = "https://h/p.png")
    {
        web.setAnswer("/v3/v1.4/Group/GetMember",
                      WebAnswer::envelope(0, {},
                                          jsonOf(QStringLiteral(R"({"user":{"userId":%1,"userName":"%2",)"
                                                                R"("groupId":90,"delFlag":%3,"photo":"%4"}})")
                                                     .arg(userId)
                                                     .arg(name)
                                                     .arg(delFlag)
                                                     .arg(photo)
                                                     .toStdString())));
    }
    bool memberListAsked(int groupId)
    {
        // The request may go out after the handler has returned, so the recorded ones are searched
        // again for up to five seconds. The path alone is not enough; the group id in the body's
        // "data" has to match too.
        return waitUntil(
            [&] {
                for (const auto &r : web.requests())
                    if (r.path == "/v3/v1.4/Contacts/GetMyGroupMemberListIncr" &&
                        qjson(r.body.c_str()).value("data").toObject().value("groupId").toInt() == groupId)
                        return true;
                return false;
            },
            5000);
    }
};

} // namespace

TEST_F(GroupJoinTest, TheInviterGetsOneCardPerContactAndOneNotice)
{
    // Ann's third value "A" is what the notice shows in place of her name; the contact without one
    // appears as "b".
    seedContact(2002, "Ann", QStringLiteral("A"));
    seedContact(2003, "b");
    QSignalSpy results(&groups(), &Tivora::IM::TivoraGroupManager::inviteJoinGroupResult);
    // The pairs are 2002 with 11, 2003 with 12, 2004 with 13 and 2002 again with 14. 2004 is no
    // contact and drops out, while the repeated user is kept, which gives the notice its "A、b、A".
    groups().ReceivedInviteJoinGroup(InviteJoinGroupPacket(
        frame(1025, "1101", kSelf, invitation({2002, 2003, 2004, 2002}, {"11", "12", "13", "14"}, kSelf),
              "InviteJoinGroup", 0, 1)));
    const ChatMsgEntity notice = event("1101");
    EXPECT_EQ(notice.msgContent(), "已对A、b、A发送入群邀请");
    // The inviter caused this notice, so it is stored as read and the group's unread count stays
    // 0.
    EXPECT_TRUE(notice.isReaded());
    EXPECT_EQ(qjson(notice.msgBody().toUtf8()).value("api").toString(), "InviteJoinGroup");
    EXPECT_EQ(ConversationDao().getConversationEntity(groupKey(90)).unreadCount(), 0);
    const ChatMsgEntity card = event("11");
    EXPECT_EQ(card.msgType(), "joinGroupCardBody");
    EXPECT_EQ(card.msgState(), 3);
    EXPECT_EQ(card.to(), 2002);
    EXPECT_EQ(qjson(card.msgBody().toUtf8()),
              qjson(R"({"groupId":90,"name":"Club","photo":"club.png","userId":2002,"inviteUserId":1001})"));
    EXPECT_FALSE(event("14").id().isEmpty()); // the second card of the same user
    EXPECT_TRUE(event("13").id().isEmpty());  // no contact, no card
    // Two cards went to 2002, but they share a single conversation row.
    EXPECT_EQ(countRows(messageStore(), "Conversation", "Id = '1__1001__2002'"), 1);
    EXPECT_TRUE(receiptFor(1101));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().first().toJsonObject(), qjson(R"({"code":0})"));

    // Stored nothing: still reported, no receipt.
    ASSERT_TRUE(refuse(messageStore(), "INSERT", "ChatMsg", "1"));
    // With inserts refused, the signal still reports to the caller, while the receipt is withheld
    // because nothing was stored.
    groups().ReceivedInviteJoinGroup(
        InviteJoinGroupPacket(frame(1025, "1102", kSelf, invitation({2002}, {"21"}, kSelf), "InviteJoinGroup", 0, 1)));
    EXPECT_EQ(results.size(), 2);
    EXPECT_FALSE(receiptFor(1102, false));
    // Lifted again, or the replayed card below could not be stored either.
    ASSERT_TRUE(refuseNothing(messageStore()));

    // Replayed: cards in state 0, the notice unread, no receipt, no signal.
    groups().ReceivedInviteJoinGroup_Offline(
        InviteJoinGroupPacket(frame(1025, "1103", kSelf, invitation({2003}, {"31"}, kSelf), "InviteJoinGroup")));
    EXPECT_EQ(event("31").msgState(), 0);
    EXPECT_FALSE(event("1103").isReaded());
    EXPECT_EQ(results.size(), 2);
    EXPECT_FALSE(receiptFor(1103, false));
}

TEST_F(GroupJoinTest, TheInvitedUserGetsTheInvitersCard)
{
    seedContact(2002, "Ann");
    groups().ReceivedInviteJoinGroup(
        InviteJoinGroupPacket(frame(1025, "1201", 2002, invitation({kSelf}, {"41"}, 2002), "InviteJoinGroup")));
    // On the invited side the card is stored under the frame's own id, 1201, and not under "41"
    // from msgIds. It is addressed to the group, yet it is filed in the conversation with the
    // inviter.
    const ChatMsgEntity card = event("1201");
    EXPECT_EQ(card.from(), 2002);
    EXPECT_EQ(card.to(), 90);
    EXPECT_EQ(card.senderName(), "Ann");
    EXPECT_FALSE(card.isReaded());
    EXPECT_EQ(ConversationDao().getConversationEntity("1__1001__2002").unreadCount(), 1);
    EXPECT_TRUE(receiptFor(1201));

    // A length mismatch is refused on this side too.
    groups().ReceivedInviteJoinGroup(
        InviteJoinGroupPacket(frame(1025, "1202", 2002, invitation({kSelf, 2003}, {"51"}, 2002), "InviteJoinGroup")));
    // Two users with only one message id cannot be paired, so neither a card nor a receipt
    // follows.
    EXPECT_TRUE(event("1202").id().isEmpty());
    EXPECT_FALSE(receiptFor(1202, false));

    // Replayed: the inviter is the payload's, the card's state 0; an unknown inviter drops it.
    groups().ReceivedInviteJoinGroup_Offline(
        InviteJoinGroupPacket(frame(1025, "1203", 0, invitation({kSelf}, {"61"}, 2002), "InviteJoinGroup")));
    // The frame's sender is 0 here, so 2002 can only have come from inviteUserId.
    EXPECT_EQ(event("1203").from(), 2002);
    EXPECT_EQ(event("1203").msgState(), 0);
    // The frame's sender 2002 is a known contact but the payload's inviter 2999 is not, so the
    // drop shows that the payload decides.
    groups().ReceivedInviteJoinGroup_Offline(
        InviteJoinGroupPacket(frame(1025, "1204", 2002, invitation({kSelf}, {"71"}, 2999), "InviteJoinGroup")));
    EXPECT_TRUE(event("1204").id().isEmpty());
}

TEST_F(GroupJoinTest, OwnJoinRequests)
{
    QSignalSpy results(&groups(), &Tivora::IM::TivoraGroupManager::joinGroupResult);
    // Waiting: receipt and time only.
    const qint64 waiting = nextTime();
    groups().ReceivedJoinGroup(
        JoinGroupResponsePacket(frame(1023, "1301", kSelf, application(kSelf, false), "JoinGroup", 0, 1, waiting)));
    EXPECT_TRUE(receiptFor(1301));
    EXPECT_EQ(lastReceived(), waiting);
    EXPECT_TRUE(event("1301").id().isEmpty());
    EXPECT_EQ(results.size(), 0);

    // Replayed while waiting: nothing at all.
    seedGroup(90, "Club", false);
    // The group is stored at this point, so a missing group cannot be the reason why the replayed
    // request does nothing.
    const qint64 replayed = nextTime();
    groups().ReceivedJoinGroup_Offline(
        JoinGroupResponsePacket(frame(1023, "1302", kSelf, application(kSelf, false), "JoinGroup", 0, 0, replayed)));
    // Still the time of the online frame: the replayed one must not move it.
    EXPECT_EQ(lastReceived(), waiting);
    // The next step needs the group to be absent, so that it has to be fetched.
    GroupDao().deleteGroupAndMembers(90);

    // Accepted at once for a group not stored: fetched, stored, its members asked for; pushed, so a sync.
    serveGroup(90, "Web");
    // The payload carries no group name, so "Web" in the row and in the conversation proves that
    // the web answer was used.
    groups().ReceivedJoinGroup(
        JoinGroupResponsePacket(frame(1023, "1303", kSelf, application(kSelf, true, {2002}), "JoinGroup")));
    EXPECT_EQ(groupRow(90).groupName(), "Web");
    EXPECT_FALSE(groupRow(90).delFlag());
    const ChatMsgEntity joined = event("1303");
    EXPECT_EQ(joined.msgContent(), "您成功加入本群，给大家打个招呼吧!");
    EXPECT_TRUE(joined.isSyncMsg());
    // The payload did contain adminIds, so its absence shows that the stored body is not a plain
    // copy.
    const QJsonObject body = qjson(joined.msgBody().toUtf8());
    EXPECT_FALSE(body.contains("api"));
    EXPECT_FALSE(body.contains("adminIds"));
    EXPECT_EQ(ConversationDao().getConversationEntity(groupKey(90)).userName(), "Web");
    EXPECT_TRUE(memberListAsked(90));
    EXPECT_TRUE(receiptFor(1303));
    // This is the first signal in the test; neither of the waiting requests may have raised one.
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().first().toJsonObject(), qjson(R"({"code":0,"groupId":90,"isAccepted":true})"));

    // A group the server does not give: nothing.
    GroupDao().deleteGroupAndMembers(90);
    web.setAnswer("/v3/v1.2/Group/GetGroup", WebAnswer::envelope(404, "unknown"));
    groups().ReceivedJoinGroup(
        JoinGroupResponsePacket(frame(1023, "1304", kSelf, application(kSelf, true), "JoinGroup", 0, 1)));
    // Without the group there is no notice, and the missing receipt goes with it.
    EXPECT_TRUE(event("1304").id().isEmpty());
    EXPECT_FALSE(receiptFor(1304, false));
}

TEST_F(GroupJoinTest, OthersJoinRequests)
{
    seedGroup(90, "Club");
    // Pending, the current user an administrator: the flag is raised.
    groups().ReceivedJoinGroup(
        JoinGroupResponsePacket(frame(1023, "1401", 2009, application(2009, false, {kSelf}), "JoinGroup")));
    EXPECT_EQ(event("1401").msgContent(), "[Zed]申请加入本群!");
    EXPECT_EQ(event("1401").senderName(), "Zed");
    EXPECT_FALSE(event("1401").isReaded());
    toCache();
    EXPECT_EQ(cache->getGroupModel(90)->getIsNewApply(), 1);
    // Reset by hand, so that the next request would be seen if it raised the flag again.
    cache->getGroupModel(90)->setIsNewApply(0);
    // Only 2002 is named as administrator, so the same kind of request leaves the current user's
    // flag at 0.
    groups().ReceivedJoinGroup(
        JoinGroupResponsePacket(frame(1023, "1402", 2009, application(2009, false, {2002}), "JoinGroup")));
    toCache();
    EXPECT_EQ(cache->getGroupModel(90)->getIsNewApply(), 0);

    // Accepted: the member fetched and stored.
    serveMember(2009, "Zed");
    groups().ReceivedJoinGroup(
        JoinGroupResponsePacket(frame(1023, "1403", 2009, application(2009, true), "JoinGroup")));
    EXPECT_EQ(event("1403").msgContent(), "[Zed]加入了本群!");
    EXPECT_EQ(memberRow(90, 2009).userName(), "Zed");
    EXPECT_TRUE(receiptFor(1403));

    // The member cannot be stored: nothing else.
    ASSERT_TRUE(refuse(contacts(), "INSERT", "GroupMember", "1"));
    // The member row comes first: when it cannot be written, neither the notice nor the receipt
    // may appear.
    groups().ReceivedJoinGroup(
        JoinGroupResponsePacket(frame(1023, "1404", 2009, application(2009, true), "JoinGroup")));
    EXPECT_TRUE(event("1404").id().isEmpty());
    EXPECT_FALSE(receiptFor(1404, false));
    ASSERT_TRUE(refuseNothing(contacts()));

    // Replayed: pending without the flag; a group not stored is skipped.
    groups().ReceivedJoinGroup_Offline(
        JoinGroupResponsePacket(frame(1023, "1405", 2009, application(2009, false, {kSelf}), "JoinGroup")));
    EXPECT_EQ(event("1405").msgContent(), "[Zed]申请加入本群!");
    toCache();
    EXPECT_EQ(cache->getGroupModel(90)->getIsNewApply(), 0);
    // With the group gone, the replayed request is skipped instead of fetching the group as an own
    // accepted request does online.
    GroupDao().deleteGroupAndMembers(90);
    groups().ReceivedJoinGroup_Offline(
        JoinGroupResponsePacket(frame(1023, "1406", 2009, application(2009, false), "JoinGroup")));
    EXPECT_TRUE(event("1406").id().isEmpty());
    EXPECT_FALSE(receiptFor(1405, false));
}

TEST_F(GroupJoinTest, JoinApproval)
{
    QSignalSpy results(&groups(), &Tivora::IM::TivoraGroupManager::joinGroupAcceptedResult);
    QSignalSpy photos(&groups(), &Tivora::IM::TivoraGroupManager::createGroupPhoto);
    seedGroup(90, "Club");
    seedMember(90, kSelf, "Me", {}, false, 1);
    seedMember(90, 2009, "Zed", {}, false);
    // Seeding and then deleting leaves a row with its delete flag set, not a missing row; the
    // acceptances below start from that state.
    GroupMemberDao().deleteGroupMember(90, 2009);

    // The administrator's own echo of a refusal.
    groups().ReceivedjoinGroupAccepted(
        JoinGroupAcceptedPacket(frame(1024, "1501", kSelf, decision(kSelf, 2009, 2), "JoinGroupAccepted", 0, 1)));
    // The photo signal is raised even for a refusal, with the group, the current user and true.
    ASSERT_EQ(photos.size(), 1);
    EXPECT_EQ(photos.first(), (QList<QVariant>{90, kSelf, true}));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().first().toJsonObject(),
              qjson(R"({"code":0,"groupId":90,"memberId":2009,"auditStatus":2,"groupMemberId":2009})"));
    EXPECT_TRUE(event("1501").id().isEmpty());
    // Only the current user counts, as the flagged row of 2009 is left out.
    EXPECT_EQ(groupRow(90).groupNumMember(), 1);

    // Replayed acceptance: the flagged row stays flagged; the text is bracketed.
    groups().ReceivedjoinGroupAccepted_Offline(
        JoinGroupAcceptedPacket(frame(1024, "1502", 2005, decision(2005, 2009, 1), "JoinGroupAccepted")));
    EXPECT_EQ(event("1502").msgContent(), "[Zed]加入了本群!");
    EXPECT_TRUE(event("1502").isReaded());
    // The replayed acceptance writes its text but does not revive the member; that is left to the
    // online handler below.
    EXPECT_EQ(memberRow(90, 2009).delFlag(), 1);

    // Online acceptance of another member revives the row; no sender name.
    serveMember(2009, "Zed", 1);
    groups().ReceivedjoinGroupAccepted(
        JoinGroupAcceptedPacket(frame(1024, "1503", 2005, decision(2005, 2009, 1), "JoinGroupAccepted")));
    // The web answer served here has delFlag 1, so the 0 in the row is set by the handler and not
    // copied from the answer.
    EXPECT_EQ(memberRow(90, 2009).delFlag(), 0);
    const ChatMsgEntity accepted = event("1503");
    // Online the name stands without the brackets that the replayed text has around it.
    EXPECT_EQ(accepted.msgContent(), "Zed加入了本群!");
    EXPECT_TRUE(accepted.senderName().isEmpty());
    EXPECT_FALSE(accepted.isReaded());
    // The revived member is counted again, which takes the number from 1 to 2.
    EXPECT_EQ(groupRow(90).groupNumMember(), 2);
    EXPECT_TRUE(receiptFor(1503));
    EXPECT_EQ(results.size(), 1); // not an answer to an own request

    // The applicant's device without the group: fetched, stored, members asked for.
    GroupDao().deleteGroupAndMembers(91);
    serveGroup(91, "New");
    groups().ReceivedjoinGroupAccepted(JoinGroupAcceptedPacket(
        frame(1024, "1504", 2005, {{"adminId", 2005}, {"memberId", kSelf}, {"groupId", 91}, {"auditStatus", 1}},
              "JoinGroupAccepted")));
    // "New" exists only in the web answer, so the group was fetched before the notice was written.
    EXPECT_EQ(groupRow(91).groupName(), "New");
    EXPECT_EQ(event("1504").msgContent(), "您成功加入了本群，给大家打个招呼吧！");
    EXPECT_TRUE(memberListAsked(91));

    // A code: only the answer to an own decision is reported.
    groups().ReceivedjoinGroupAccepted(JoinGroupAcceptedPacket(
        frame(1024, "1505", kSelf, decision(kSelf, 2009, 1), "JoinGroupAccepted", 9, 1, kPacketTime, "late")));
    // The frame's code 9 and its text "late" are passed on as code and error, without the group
    // and member fields that the successful answer carried.
    EXPECT_EQ(results.last().first().toJsonObject(), qjson(R"({"code":9,"error":"late"})"));
}
