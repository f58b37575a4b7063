// Group creation (1012), dismissal (1040) and members leaving or removed (1026): rows, event texts, receipts,
// recounts, signals and models, online against the replayed twins.
#include "group_support.h"

#include <gtest/gtest.h>

using namespace tivora::test;

namespace {

// Builds one entry of the creation payload's member list. The group id is fixed at 70, the id that
// creation() and the group 70 lookups below use, and the photo is derived from the name: "Me"
// gives "Me.png".
QJsonObject member(int userId, const QString &name, int power)
{
    return {{QStringLiteral("userId"), userId},
            {QStringLiteral("userName"), name},
            {QStringLiteral("photo"), name + QStringLiteral(".png")},
            {QStringLiteral("groupId"), 70},
            {QStringLiteral("userPower"), power}};
}

// Wraps member entries into a creation payload for group 70. An empty array is a valid argument:
// the tests use it for a group without members.
QJsonObject creation(const QJsonArray &items)
{
    return {{QStringLiteral("groupId"), 70},
            {QStringLiteral("groupName"), QStringLiteral("Team")},
            {QStringLiteral("groupPhoto"), QStringLiteral("team.png")},
            {QStringLiteral("items"), items}};
}

// Builds the payload shared by leaving and removal. What tells them apart is adminId: the tests
// pass 0 when members leave by themselves and the remover's id when they are removed. The ids and
// names are parallel lists whose lengths are not compared here, so the caller has to keep them in
// step.
QJsonObject exitPayload(const QList<int> &ids, const QStringList &names, int adminId, int groupId = 80)
{
    QJsonArray idArray;
    for (int id : ids)
        idArray.append(id);
    return {{QStringLiteral("userIds"), idArray},
            {QStringLiteral("userNames"), QJsonArray::fromStringList(names)},
            {QStringLiteral("adminId"), adminId},
            {QStringLiteral("groupId"), groupId}};
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class GroupLeaveTest : public GroupTest
{};

} // namespace

TEST_F(GroupLeaveTest, CreationOnlineStoresTheGroupItsMembersAndTheEvent)
{
    struct Case
    {
        const char *name;
        int from;
        QJsonArray items;
        int ownerId;
        int ownPower;
        QString text;
    };
    // The owner is the last item with power 2: in the first case Me and Cy both have it, and 2003
    // is expected. The receiver's own power follows the sender, not the items: the second case
    // lists the receiver with 2 yet expects 0, because 2002 created the group, while the last case
    // has no items at all and still expects 2.
    const QList<Case> cases{
        {"own, two owners, a name with a comma", kSelf,
         QJsonArray{member(kSelf, "Me", 2), member(2002, "Bo,b", 0), member(2003, "Cy", 2)}, 2003, 2,
         QStringLiteral("[Me,Bo,b,Cy]加入了群")},
        {"another's, the receiver's power is 0", 2002, QJsonArray{member(2002, "Bob", 2), member(kSelf, "Me", 2)},
         kSelf, 0, QStringLiteral("[Bob,Me]加入了群")},
        {"no items", kSelf, QJsonArray{}, 0, 2, QStringLiteral("[]加入了群")},
    };
    int serial = 500;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share group 70, so the rows of the previous one must go first; members left
        // behind would distort the member count checked below.
        GroupDao().deleteGroupAndMembers(70);
        const QString id = QString::number(++serial);
        const qint64 time = nextTime();
        // Created anew for each case, so that exactly one result is expected every time.
        QSignalSpy results(&groups(), &Tivora::IM::TivoraGroupManager::createGroupResult);
        // The arguments after the api name are the code, the reply flag and the packet time; the
        // failure test below adds an error text as the last one.
        groups().ReceivedCreateGroup(CreateGroupResponsePacket(
            frame(1012, id, c.from, creation(c.items), QStringLiteral("CreateGroup"), 0, 0, time)));
        // Has to be an ASSERT, since first() on an empty spy has no element to return.
        ASSERT_EQ(results.size(), 1);
        const QJsonObject result = results.first().first().toJsonObject();
        EXPECT_EQ(result.value("code").toInt(), 0);
        EXPECT_EQ(result.value("itemKey").toString(), groupKey(70));
        EXPECT_EQ(result.value("groupName").toString(), "Team");

        const GroupEntity row = groupRow(70);
        EXPECT_EQ(row.groupOwnerId(), c.ownerId);
        EXPECT_EQ(row.userPower(), c.ownPower);
        // The stored count and the member rows are checked separately, as the number in the group
        // row could be right while rows are missing.
        EXPECT_EQ(row.groupNumMember(), c.items.size());
        EXPECT_EQ(GroupMemberDao().getGroupMemberList(70).size(), c.items.size());
        const ChatMsgEntity message = event(id);
        EXPECT_EQ(message.msgContent(), c.text);
        // The event carries the group's name as its sender, not the name of the member who created
        // the group.
        EXPECT_EQ(message.senderName(), "Team");
        EXPECT_EQ(qjson(message.msgBody().toUtf8()).value("api").toString(), "CreateGroup");
        EXPECT_EQ(lastReceived(), time);
        EXPECT_TRUE(receiptFor(id.toLongLong()));
        // Has to come before the cached model is read; the other tests here do the same before
        // looking at models.
        toCache();
        // An ASSERT, because the next line dereferences the pointer.
        ASSERT_NE(cache->getGroupModel(70), nullptr);
        EXPECT_EQ(cache->getGroupModel(70)->getGroupName(), "Team");
    }
}

TEST_F(GroupLeaveTest, ACreationThatCannotBeStoredIsReportedAsAFailureWithoutReceipt)
{
    // Only the insert into GroupList is refused, which is enough to stop the whole creation: the
    // checks below find neither an event nor a receipt. The refusal stays in force for the rest of
    // the test.
    ASSERT_TRUE(refuse(contacts(), "INSERT", "GroupList", "1"));
    QSignalSpy results(&groups(), &Tivora::IM::TivoraGroupManager::createGroupResult);
    groups().ReceivedCreateGroup(CreateGroupResponsePacket(
        frame(1012, "601", kSelf, creation({member(kSelf, "Me", 2)}), QStringLiteral("CreateGroup"))));
    ASSERT_EQ(results.size(), 1);
    const QJsonObject result = results.first().first().toJsonObject();
    EXPECT_EQ(result.value("code").toInt(), -1);
    EXPECT_FALSE(result.value("error").toString().isEmpty());
    EXPECT_FALSE(result.contains("itemKey"));
    // Checks that expect no receipt pass false as the second argument; those that expect one leave
    // it out.
    EXPECT_FALSE(receiptFor(601, false));
    EXPECT_TRUE(event("601").id().isEmpty());

    // A refused creation from the server is reported with its own code and text.
    groups().ReceivedCreateGroup(CreateGroupResponsePacket(
        frame(1012, "602", kSelf, creation({}), QStringLiteral("CreateGroup"), 7, 1, kPacketTime, "no")));
    // The spy is still the one from above, so the count includes the first failure.
    ASSERT_EQ(results.size(), 2);
    // Comparing the whole object also proves that no other key, such as itemKey, is present. The
    // code is the server's 7, not the local -1.
    EXPECT_EQ(results.last().first().toJsonObject(), qjson(R"({"code":7,"error":"no"})"));
}

TEST_F(GroupLeaveTest, ACreationReplayedWritesOnlyTheEventForAStoredGroup)
{
    // The last argument false seeds the row without a cached model. The name differs from the
    // "Team" of the payload, so an overwritten row would show up below.
    seedGroup(70, "Stored", false);
    QSignalSpy results(&groups(), &Tivora::IM::TivoraGroupManager::createGroupResult);
    const qint64 time = nextTime();
    groups().ReceivedCreateGroup_Offline(CreateGroupResponsePacket(
        frame(1012, "611", 2002, creation({member(2002, "Bob", 2)}), QStringLiteral("CreateGroup"), 0, 0, time)));
    EXPECT_EQ(event("611").msgContent(), "[Bob]加入了群");
    EXPECT_EQ(lastReceived(), time);
    EXPECT_EQ(groupRow(70).groupName(), "Stored");
    // The payload does list Bob, so an empty member list means that the replay did not store its
    // items.
    EXPECT_TRUE(GroupMemberDao().getGroupMemberList(70).isEmpty());
    EXPECT_EQ(results.size(), 0);
    EXPECT_FALSE(receiptFor(611, false));
    toCache();
    EXPECT_EQ(cache->getGroupModel(70), nullptr);

    // A group that is not stored: nothing.
    groups().ReceivedCreateGroup_Offline(
        CreateGroupResponsePacket(frame(1012, "612", 2002, creation({}), QStringLiteral("CreateGroup"))));
    // Takes away what the replay relies on: packet 611 found group 70 stored and wrote its event,
    // whereas 613 finds no row and must leave nothing under its id.
    GroupDao().deleteGroupAndMembers(70);
    groups().ReceivedCreateGroup_Offline(
        CreateGroupResponsePacket(frame(1012, "613", 2002, creation({}), QStringLiteral("CreateGroup"))));
    EXPECT_TRUE(event("613").id().isEmpty());
}

TEST_F(GroupLeaveTest, DismissalOnlineAndReplayed)
{
    const QJsonObject payload{{QStringLiteral("groupId"), 80}, {QStringLiteral("ownerId"), 2002}};
    // One spy serves the whole test, so the expected sizes add up: 0 after 701, then 1, 2 and 3
    // for the next packets, and 4 at the end.
    QSignalSpy results(&groups(), &Tivora::IM::TivoraGroupManager::dismissGroupMemberResponse);

    // Another's dismissal without a cached model: the row is marked, nothing else.
    seedGroup(80, "G", false);
    groups().ReceivedDismissGroupMemberResponse(
        DismissGroupPacket(frame(1040, "701", 2002, payload, QStringLiteral("DismissGroup"))));
    EXPECT_TRUE(groupRow(80).isDismiss());
    EXPECT_TRUE(event("701").id().isEmpty());
    EXPECT_FALSE(receiptFor(701, false));
    EXPECT_EQ(results.size(), 0);

    // Replayed: the row stays as it is, the event comes from it, the host hears of it, no receipt.
    seedGroup(80, "G", false);
    groups().ReceivedDismissGroupMemberOffline(
        DismissGroupPacket(frame(1040, "702", 2002, payload, QStringLiteral("DismissGroup"))));
    // Packet 701 had marked the row as dismissed. Seeding the group again reset that, which is
    // what makes this check meaningful.
    EXPECT_FALSE(groupRow(80).isDismiss());
    EXPECT_EQ(event("702").msgContent(), "该群已经被解散!");
    EXPECT_EQ(results.size(), 1);
    EXPECT_FALSE(receiptFor(702, false));

    // Another's dismissal with a model: event named after the model, receipt, model dismissed.
    seedGroup(80, "G");
    groups().ReceivedDismissGroupMemberResponse(
        DismissGroupPacket(frame(1040, "703", 2002, payload, QStringLiteral("DismissGroup"))));
    const ChatMsgEntity message = event("703");
    EXPECT_EQ(message.msgContent(), "该群已经被解散!");
    // Unlike the creation event, whose sender name is the group's, this one reads "Me", although
    // the group is called G and the dismissal comes from 2002.
    EXPECT_EQ(message.senderName(), "Me");
    // The stored body is the payload with the api name added. Both sides are parsed first, so the
    // order of the keys does not matter.
    EXPECT_EQ(qjson(message.msgBody().toUtf8()), qjson(R"({"groupId":80,"ownerId":2002,"api":"DismissGroup"})"));
    EXPECT_TRUE(receiptFor(703));
    toCache();
    EXPECT_TRUE(cache->getGroupModel(80)->getIsDismiss());
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results.last().first().toJsonObject().value("itemKey").toString(), groupKey(80));

    // The own dismissal deletes the conversation, the group and its members.
    seedGroup(81, "Mine");
    // Gives the deletion a member row to remove; without it the member check below would pass even
    // if members were left alone.
    seedMember(81, 2002, "Bob");
    groups().ReceivedDismissGroupMemberResponse(DismissGroupPacket(frame(
        1040, "704", kSelf, {{QStringLiteral("groupId"), 81}, {QStringLiteral("ownerId"), kSelf}}, "DismissGroup")));
    // A row that does not exist reads back as an entity with id 0; the member row on the next line
    // works the same way.
    EXPECT_EQ(groupRow(81).groupId(), 0);
    EXPECT_EQ(memberRow(81, 2002).userId(), 0);
    EXPECT_TRUE(receiptFor(704));
    toCache();
    // The model outlives the deleted row and is only flagged as dismissed.
    EXPECT_TRUE(cache->getGroupModel(81)->getIsDismiss());
    EXPECT_EQ(results.size(), 3);

    // An unknown group: only the answer to an own request reaches the host.
    groups().ReceivedDismissGroupMemberResponse(
        DismissGroupPacket(frame(1040, "705", kSelf, {{QStringLiteral("groupId"), 99}}, "DismissGroup", 0, 1)));
    groups().ReceivedDismissGroupMemberResponse(
        DismissGroupPacket(frame(1040, "706", 2002, {{QStringLiteral("groupId"), 99}}, "DismissGroup")));
    groups().ReceivedDismissGroupMemberOffline(
        DismissGroupPacket(frame(1040, "707", kSelf, {{QStringLiteral("groupId"), 99}}, "DismissGroup", 0, 1)));
    // Three packets for the unknown group 99 add one result to the three before. It is that of
    // 705, which is online, sent by the current user and has the reply flag 1; 706 comes from
    // another user and 707 is replayed.
    ASSERT_EQ(results.size(), 4);
    EXPECT_EQ(results.last().first().toJsonObject().value("reply").toInt(), 1);
    EXPECT_FALSE(receiptFor(705, false));
}

// The letters in the comments name the four cases. A and C have adminId 0, with the current user
// or another member as the sender; B and D have the remover as both sender and adminId, the
// current user in B and someone else in D. Group 80 carries over from step to step, so moving a
// packet changes the counts expected after it.
TEST_F(GroupLeaveTest, LeavingAndRemovalOnline)
{
    QSignalSpy order(&groups(), &Tivora::IM::TivoraGroupManager::removeGroupMemberResult);
    // One list filled by all three connections records the order across different signals, which
    // separate spies could not show. It is cleared before each later step.
    QStringList signalsSeen;
    QObject::connect(&groups(), &Tivora::IM::TivoraGroupManager::removeGroupMemberResult, &context,
                     [&](QJsonObject) { signalsSeen << "result"; });
    QObject::connect(&groups(), &Tivora::IM::TivoraGroupManager::removeGroupMemberResponse, &context,
                     [&](QJsonObject) { signalsSeen << "response"; });
    // The flag is written as a number, so "photo:1001:0" stands for user 1001 with joined false.
    QObject::connect(
        &groups(), &Tivora::IM::TivoraGroupManager::createGroupPhoto, &context,
        [&](int, int userId, bool joined) { signalsSeen << QStringLiteral("photo:%1:%2").arg(userId).arg(joined); });
    seedGroup(80, "G");
    seedMember(80, kSelf, "Me", {}, true, 1);
    seedMember(80, 2002, "Bob", QStringLiteral("Bobby"));
    seedMember(80, 2003, "Cy");
    seedMember(80, 2004, "Di");

    // C: another member left (code 628 is success); the name comes from the member's memo.
    groups().ReceivedExitGroupMemberResponse(
        ExitGroupPacket(frame(1026, "801", 2002, exitPayload({2002}, {"Bob"}, 0), "ExitGroup", 628)));
    EXPECT_EQ(event("801").msgContent(), "[Bobby]退出本群");
    // The member row is kept and flagged, not deleted. The recount leaves it out: four seeded
    // members become three.
    EXPECT_EQ(memberRow(80, 2002).delFlag(), 1);
    EXPECT_EQ(groupRow(80).groupNumMember(), 3);
    EXPECT_TRUE(receiptFor(801));
    EXPECT_EQ(signalsSeen, QStringList{"response"});

    // C with nobody named leaving: only the tail.
    signalsSeen.clear();
    groups().ReceivedExitGroupMemberResponse(
        ExitGroupPacket(frame(1026, "802", 2003, exitPayload({}, {}, 0), "ExitGroup")));
    EXPECT_EQ(signalsSeen, QStringList{"response"});
    EXPECT_TRUE(event("802").id().isEmpty());

    // B: the current user removed two members.
    signalsSeen.clear();
    groups().ReceivedExitGroupMemberResponse(
        ExitGroupPacket(frame(1026, "803", kSelf, exitPayload({2003, 2004}, {"a", "b"}, kSelf), "ExitGroup")));
    // The names here are those of the payload: "a" and "b" appear, not the stored "Cy" and "Di".
    // In case C above the stored memo won over the payload.
    EXPECT_EQ(event("803").msgContent(), "您将[a、b]移出本群");
    EXPECT_EQ(memberRow(80, 2003).delFlag(), 1);
    // Three members were left after 801, and this packet removes two of them.
    EXPECT_EQ(groupRow(80).groupNumMember(), 1);
    EXPECT_TRUE(receiptFor(803));
    EXPECT_EQ(signalsSeen, QStringList{"result"});
    EXPECT_EQ(order.last().first().toJsonObject().value("userIds").toArray(), (QJsonArray{2003, 2004}));

    // B with nobody named: only the tail.
    signalsSeen.clear();
    groups().ReceivedExitGroupMemberResponse(
        ExitGroupPacket(frame(1026, "804", kSelf, exitPayload({}, {}, kSelf), "ExitGroup")));
    // With an empty list, case B ends in "response", where a real removal gives "result".
    EXPECT_EQ(signalsSeen, QStringList{"response"});

    // D: an administrator removed the current user, while the group row cannot be flagged.
    seedMember(80, 2005, "Admin", {}, true, 1);
    // Refuses only changes to the group row; the member row can still be written, so the two
    // outcomes can be told apart.
    ASSERT_TRUE(refuse(contacts(), "UPDATE", "GroupList", "1"));
    signalsSeen.clear();
    groups().ReceivedExitGroupMemberResponse(
        ExitGroupPacket(frame(1026, "805", 2005, exitPayload({kSelf}, {"Me"}, 2005), "ExitGroup")));
    // The current user appears as 您 whatever name the payload holds, and the administrator's name
    // comes from the seeded member 2005.
    EXPECT_EQ(event("805").msgContent(), "[Admin]将[您]移出本群");
    EXPECT_EQ(memberRow(80, kSelf).delFlag(), 1);
    EXPECT_FALSE(groupRow(80).delFlag());
    EXPECT_EQ(signalsSeen, (QStringList{"photo:1001:0", "response"}));
    toCache();
    EXPECT_TRUE(cache->getGroupMemberModel(80, kSelf)->getIsRemoved());
    // The group model follows its row: as the row could not be flagged, the model is not marked
    // either, while the member model is.
    EXPECT_FALSE(cache->getGroupModel(80)->getIsRemoved());
    // The refusal must be lifted here, or it would also block the group row updates of the steps
    // that follow.
    ASSERT_TRUE(refuseNothing(contacts()));

    // D with the member rows refused: no model change and no own removal, the event is still written.
    ASSERT_TRUE(refuse(contacts(), "UPDATE", "GroupMember", "1"));
    signalsSeen.clear();
    groups().ReceivedExitGroupMemberResponse(
        ExitGroupPacket(frame(1026, "806", 2005, exitPayload({2002}, {"Bob"}, 2005), "ExitGroup")));
    EXPECT_EQ(event("806").msgContent(), "[Admin]将[Bob]移出本群");
    EXPECT_EQ(signalsSeen, QStringList{"response"});
    ASSERT_TRUE(refuseNothing(contacts()));

    // A: the current user left: the order of the signals.
    seedGroup(82, "H");
    signalsSeen.clear();
    groups().ReceivedExitGroupMemberResponse(
        ExitGroupPacket(frame(1026, "807", kSelf, exitPayload({kSelf}, {"Me"}, 0, 82), "ExitGroup")));
    // For an own leaving the result comes first, then the photo request, then the response.
    EXPECT_EQ(signalsSeen, (QStringList{"result", "photo:1001:0", "response"}));
    // Leaving by oneself deletes the group row, while being removed by an administrator, as in
    // 805, keeps it.
    EXPECT_EQ(groupRow(82).groupId(), 0);
    EXPECT_TRUE(receiptFor(807));

    // A failure code: nothing.
    signalsSeen.clear();
    groups().ReceivedExitGroupMemberResponse(
        ExitGroupPacket(frame(1026, "808", 2002, exitPayload({2002}, {"Bob"}, 0), "ExitGroup", 5)));
    // Code 5 ends the handling before any signal, in contrast to 0 and 628, which both count as
    // success.
    EXPECT_TRUE(signalsSeen.isEmpty());
}

TEST_F(GroupLeaveTest, LeavingAndRemovalReplayedWriteOnlyTheEvent)
{
    // The group and its members are seeded as rows only, without cached models, so the first
    // packets have nothing but the database to work from.
    seedGroup(80, "G", false);
    seedMember(80, 2002, "Bob", {}, false);
    seedMember(80, 2005, "Admin", {}, false);
    seedMember(80, kSelf, "Me", {}, false);
    QSignalSpy responses(&groups(), &Tivora::IM::TivoraGroupManager::removeGroupMemberResponse);

    // D without a model: the event from the group row, rows untouched.
    groups().ReceivedExitGroupMemberResponse_Offline(
        ExitGroupPacket(frame(1026, "901", 2005, exitPayload({kSelf}, {"Me"}, 2005), "ExitGroup")));
    EXPECT_EQ(event("901").msgContent(), "[Admin]将[您]移出本群");
    EXPECT_EQ(memberRow(80, kSelf).delFlag(), 0);
    EXPECT_FALSE(groupRow(80).delFlag());

    // C needs the model; with it, the name comes from the stored row.
    groups().ReceivedExitGroupMemberResponse_Offline(
        ExitGroupPacket(frame(1026, "902", 2002, exitPayload({2002}, {"Bob"}, 0), "ExitGroup")));
    EXPECT_TRUE(event("902").id().isEmpty());
    // Adds the model that 902 lacked. The next packet has the same content under a new id, so the
    // model alone explains why its event is written.
    seedGroup(80, "G");
    groups().ReceivedExitGroupMemberResponse_Offline(
        ExitGroupPacket(frame(1026, "903", 2002, exitPayload({2002}, {"Bob"}, 0), "ExitGroup")));
    EXPECT_EQ(event("903").msgContent(), "[Bob]退出本群");
    EXPECT_EQ(memberRow(80, 2002).delFlag(), 0);

    // A: the last-received time only.
    const qint64 time = nextTime();
    groups().ReceivedExitGroupMemberResponse_Offline(
        ExitGroupPacket(frame(1026, "904", kSelf, exitPayload({kSelf}, {"Me"}, 0), "ExitGroup", 0, 0, time)));
    // Online, the same kind of packet deletes the group row; replayed, it leaves the row in place.
    EXPECT_EQ(groupRow(80).groupId(), 80);
    EXPECT_EQ(lastReceived(), time);
    // The spy has watched the whole test, so none of the replayed packets reached the host through
    // this signal.
    EXPECT_EQ(responses.size(), 0);
    EXPECT_TRUE(receipts().empty());
}
