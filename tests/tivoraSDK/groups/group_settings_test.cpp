// Member powers (1027), ownership transfer (1097), group settings (1013) and the own settings in a group (1029).
#include "group_support.h"

#include "cache/conversationmodel.h"
#include "cache/dao/conversationsettingdao.h"
#include "cache/dao/frienddao.h"

#include <gtest/gtest.h>

using namespace tivora::test;

namespace {

// Calls the group manager's handlers directly with hand-built packets, so no dispatch or socket
// lies between the payload and its effect. The builders make the payloads, frame() wraps them, and
// each step then compares the stored rows, the cached models, the event found under the packet id
// and the receipt. Handlers write rows at once but queue their cache changes, so toCache() has to
// run before a model is read. The Response handlers apply a change, while the Offline ones only
// record its event. Steps within a test build on each other, so their order matters.
QJsonObject power(const QString &type, const QList<int> &ids, const QStringList &names)
{
    QJsonArray idArray;
    for (int id : ids)
        idArray.append(id);
    // userIds and userNames belong together by position, as in {2002, 2003} with {"Ann", "Bob"};
    // nothing here checks that they are equally long.
    return {{QStringLiteral("adminId"), 2005},
            {QStringLiteral("groupId"), 80},
            {QStringLiteral("type"), type},
            {QStringLiteral("userIds"), idArray},
            {QStringLiteral("userNames"), QJsonArray::fromStringList(names)}};
}

// The old owner's name is fixed because no expected event text contains it.
QJsonObject transfer(int newOwner, const QString &newName, int oldOwner)
{
    return {{QStringLiteral("groupId"), 80},
            {QStringLiteral("groupName"), QStringLiteral("G")},
            {QStringLiteral("newGroupOwnerId"), QString::number(newOwner)}, // numbers also come as texts
            {QStringLiteral("newGroupOwnerName"), newName},
            {QStringLiteral("oldGroupOwnerId"), oldOwner},
            {QStringLiteral("oldGroupOwnerName"), QStringLiteral("Old")}};
}

// Serves 1013 and 1029 alike, but setType means something else in each: 1 is the group's name in
// 1013 and a member's memo in 1029. The content is a text even for switches, "1" or "0". For a
// group other than 80 the caller overwrites groupId.
QJsonObject setting(int userId, int setType, const QString &content)
{
    return {{QStringLiteral("userId"), userId},
            {QStringLiteral("groupId"), 80},
            {QStringLiteral("setType"), setType},
            {QStringLiteral("content"), content}};
}

// The current user starts as administrator of group 80, with 2002 and 2003 as ordinary members.
// Powers are 0 for a member, 1 for an administrator and 2 for the owner.
class GroupSettingsTest : public GroupTest
{
protected:
    void SetUp() override
    {
        GroupTest::SetUp();
        seedGroup(80, "G", true, 1);
        // The own power is held twice, in the group's row and in the own member row, so both are
        // seeded with 1 and the tests check both.
        seedMember(80, kSelf, "Me", {}, true, 1);
        seedMember(80, 2002, "Ann");
        seedMember(80, 2003, "Bob");
    }
    int memberPower(int userId) { return memberRow(80, userId).userPower(); }
    // Delivers the queued cache changes first, or the model would still show the old power. The
    // model is used without a null check, so the member must have been seeded as cached.
    int modelPower(int userId)
    {
        toCache();
        return cache->getGroupMemberModel(80, userId)->getUserPower();
    }
    int groupModelPower()
    {
        toCache();
        return cache->getGroupModel(80)->getUserPower();
    }
};

} // namespace

TEST_F(GroupSettingsTest, MemberPowers)
{
    // Made administrators, the current user not among them.
    groups().ReceivedSetMemberPowerResponse(SetMemberPowerPacket(
        frame(1027, "2001", 2005, power("admin", {2002, 2003}, {"Ann", "Bob"}), "SetMemberPower")));
    EXPECT_EQ(event("2001").msgContent(), "Ann、Bob 成为管理员");
    EXPECT_EQ(memberPower(2002), 1);
    EXPECT_EQ(memberPower(2003), 1);
    // The current user is not in the list, so the power kept in the group's row stays at the
    // seeded 1.
    EXPECT_EQ(groupRow(80).userPower(), 1);
    EXPECT_EQ(modelPower(2002), 1);
    EXPECT_EQ(groupModelPower(), 1);
    EXPECT_TRUE(receiptFor(2001));

    // Any other type, "Admin" too, withdraws; the current user among them.
    groups().ReceivedSetMemberPowerResponse(SetMemberPowerPacket(
        frame(1027, "2002", 2005, power("Admin", {kSelf, 2002}, {"Me", "Ann"}), "SetMemberPower")));
    // With the current user in the list the text speaks of them alone, and Ann is not named
    // although she loses her power too.
    EXPECT_EQ(event("2002").msgContent(), "您被取消管理员");
    EXPECT_EQ(memberPower(kSelf), 0);
    // Follows the own member row from 1 to 0, because the list contains the current user.
    EXPECT_EQ(groupRow(80).userPower(), 0);
    EXPECT_EQ(modelPower(kSelf), 0);
    EXPECT_EQ(groupModelPower(), 0);

    // Replayed: the event only.
    groups().ReceivedSetMemberPowerOffline(
        SetMemberPowerPacket(frame(1027, "2003", 2005, power("admin", {kSelf}, {"Me"}), "SetMemberPower")));
    EXPECT_EQ(event("2003").msgContent(), "您成为管理员");
    EXPECT_EQ(memberPower(kSelf), 0);
    EXPECT_EQ(groupModelPower(), 0);
    EXPECT_FALSE(receiptFor(2003, false));

    // A code, or a group not stored: nothing.
    groups().ReceivedSetMemberPowerResponse(SetMemberPowerPacket(
        frame(1027, "2004", 2005, power("admin", {2003}, {"Bob"}), "SetMemberPower", 3, 0, kPacketTime, "no")));
    // insert() replaces the groupId 80 that power() has set, so this packet carries no error code
    // and fails only on its unknown group.
    QJsonObject elsewhere = power("admin", {2003}, {"Bob"});
    elsewhere.insert("groupId", 99);
    groups().ReceivedSetMemberPowerResponse(
        SetMemberPowerPacket(frame(1027, "2005", 2005, elsewhere, "SetMemberPower")));
    // An entity with an empty id means that no event was stored for the packet.
    EXPECT_TRUE(event("2004").id().isEmpty());
    EXPECT_TRUE(event("2005").id().isEmpty());
    EXPECT_EQ(memberPower(2003), 1);
}

TEST_F(GroupSettingsTest, OwnershipTransfer)
{
    // Between two other members: the own power written back unchanged, both member models refreshed.
    groups().ReceivedTransferGroupOwnerResponse(
        TransferGroupOwnerPacket(frame(1097, "2101", 2002, transfer(2003, "Bob", 2002), "TransferGroupOwner")));
    EXPECT_EQ(event("2101").msgContent(), "群主已变更为Bob");
    EXPECT_EQ(groupRow(80).groupOwnerId(), 2003);
    // Neither side of the transfer is the current user, so the administrator's 1 stays.
    EXPECT_EQ(groupRow(80).userPower(), 1);
    EXPECT_EQ(memberPower(2003), 2);
    EXPECT_EQ(modelPower(2003), 2);
    EXPECT_EQ(modelPower(2002), 0);
    EXPECT_TRUE(receiptFor(2101));

    // To the current user.
    groups().ReceivedTransferGroupOwnerResponse(
        TransferGroupOwnerPacket(frame(1097, "2102", 2003, transfer(kSelf, "Me", 2003), "TransferGroupOwner")));
    EXPECT_EQ(event("2102").msgContent(), "群主已变更为您");
    EXPECT_EQ(groupRow(80).groupOwnerId(), kSelf);
    // The own power rises from 1 to 2 in the group's row, and the cached group model follows.
    EXPECT_EQ(groupRow(80).userPower(), 2);
    EXPECT_EQ(groupModelPower(), 2);

    // Replayed: the event only.
    groups().ReceivedTransferGroupOwnerOffline(
        TransferGroupOwnerPacket(frame(1097, "2103", kSelf, transfer(2002, "Ann", kSelf), "TransferGroupOwner")));
    EXPECT_EQ(event("2103").msgContent(), "群主已变更为Ann");
    // Packet 2103 has the same payload as 2104 below, which does take the power away; only the
    // handler makes the difference.
    EXPECT_EQ(groupRow(80).userPower(), 2);

    // From the current user.
    groups().ReceivedTransferGroupOwnerResponse(
        TransferGroupOwnerPacket(frame(1097, "2104", kSelf, transfer(2002, "Ann", kSelf), "TransferGroupOwner")));
    // A former owner drops to 0, not back to the 1 held before the ownership.
    EXPECT_EQ(groupRow(80).userPower(), 0);
    EXPECT_EQ(memberPower(kSelf), 0);
    EXPECT_EQ(groupModelPower(), 0);
}

TEST_F(GroupSettingsTest, GroupSettingsBySetType)
{
    // Both spies are set before the loop, so their counts cover all six packets.
    QSignalSpy names(&groups(), &Tivora::IM::TivoraGroupManager::updatedGroupName);
    QSignalSpy photos(&groups(), &Tivora::IM::TivoraGroupManager::updatedGroupPhoto);
    struct Case
    {
        int setType;
        QString content;
        QString text; // the event, empty for none
    };
    // Type 4 comes twice, so the row must end with the second value, 2. Type 5 stands for an
    // unknown setting: it changes nothing and has no event, but is still acknowledged.
    const QList<Case> cases{{1, "New", "群名称修改为:New"},      {2, "About us", {}},
                            {3, "HeadPortrait/g.png", {}},       {4, "1", "入群方式修改为:审核入群"},
                            {4, "2", "入群方式修改为:自由入群"}, {5, "x", {}}};
    int id = 2200;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setType);
        // Gives the packets the ids 2201 to 2206, so that each has its own receipt and event.
        const QString packetId = QString::number(++id);
        groups().ReceivedUpdateGroupResponse(
            UpdateGroupPacket(frame(1013, packetId, 2002, setting(2002, c.setType, c.content), "UpdateGroup")));
        toCache(); // as the cache's own thread would, before the next packet
        EXPECT_TRUE(receiptFor(packetId.toLongLong()));
        // Where no event is stored, event() gives a default entity whose empty content equals the
        // empty text of the case.
        EXPECT_EQ(event(packetId).msgContent(), c.text);
    }
    const GroupEntity row = groupRow(80);
    EXPECT_EQ(row.groupName(), "New");
    EXPECT_EQ(row.groupIntroduction(), "About us");
    EXPECT_EQ(row.groupPhoto(), "HeadPortrait/g.png");
    EXPECT_EQ(row.joinAuthType(), 2);
    EXPECT_EQ(names.size(), 1);
    ASSERT_EQ(photos.size(), 1);
    EXPECT_EQ(photos.first(), (QList<QVariant>{80, "HeadPortrait/g.png"}));
    toCache();
    EXPECT_EQ(cache->getGroupModel(80)->getGroupIntroduction(), "About us");
    // The conversation 2__1001__80 takes its name from the group, so it shows the new one as well.
    EXPECT_EQ(ConversationDao().getConversationEntity(groupKey(80)).userName(), "New");

    // Without a cached model the event is named after the row as changed.
    seedGroup(81, "Plain", false);
    // Overwrites the groupId 80 from setting(), as the group without a model is 81.
    QJsonObject renamed = setting(2002, 1, "Renamed");
    renamed.insert("groupId", 81);
    groups().ReceivedUpdateGroupResponse(UpdateGroupPacket(frame(1013, "2301", 2002, renamed, "UpdateGroup")));
    EXPECT_EQ(ConversationDao().getConversationEntity(groupKey(81)).userName(), "Renamed");

    // A code: nothing.
    groups().ReceivedUpdateGroupResponse(
        UpdateGroupPacket(frame(1013, "2302", 2002, setting(2002, 1, "Nope"), "UpdateGroup", 4)));
    EXPECT_EQ(groupRow(80).groupName(), "New");
    EXPECT_FALSE(receiptFor(2302, false));
}

TEST_F(GroupSettingsTest, OwnSettingsInAGroup)
{
    // The name: a friend's remark wins over the memo; stored messages and the model show it.
    FriendEntity friendRow = friendOf(2002, "Ann");
    // The remark goes into the stored friend row only; the contact in the cache is not seeded.
    friendRow.setUserRemark("Annie");
    ASSERT_TRUE(FriendDao().saveFriend(friendRow));
    // The message is stored without setting a sender name, so the "Annie" read further down has to
    // come from the handler.
    ChatMsgEntity said;
    said.setId("{said}");
    said.setMsgId("said");
    said.setConversationId(groupKey(80));
    said.setGroupId(80);
    said.setFrom(2002);
    said.setMsgType("txt");
    ASSERT_TRUE(ChatMsgDao().saveChatMsg(said));
    // The signal is checked without a toCache() in between, so it must have been emitted by the
    // time the handler returns.
    QSignalSpy shown(cache, &TivoraRuntimeCache::signal_updateGroupContactName);
    groups().ReceivedUpdateUserSetsInGroupResponse(
        UpdateUserSetsInGroupPacket(frame(1029, "2401", 2002, setting(2002, 1, "A-memo"), "UpdateUserSetsInGroup")));
    // The memo is stored even though the remark hides it, and the member's own name stays
    // untouched.
    EXPECT_EQ(memberRow(80, 2002).memoInGroup(), "A-memo");
    EXPECT_EQ(memberRow(80, 2002).userName(), "Ann");
    EXPECT_EQ(ChatMsgDao().getChatMsg("said").senderName(), "Annie");
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first(), (QList<QVariant>{2002, "Annie", 80}));
    EXPECT_TRUE(receiptFor(2401));

    // An empty memo for a member who is no friend: the name again.
    groups().ReceivedUpdateUserSetsInGroupResponse(
        UpdateUserSetsInGroupPacket(frame(1029, "2402", 2003, setting(2003, 1, ""), "UpdateUserSetsInGroup")));
    // The spy keeps the first signal too, so the newest entry is the one to compare.
    EXPECT_EQ(shown.last(), (QList<QVariant>{2003, "Bob", 80}));

    // Pinning without a setting row: the row is made; the cached conversation takes the time.
    cache->createConversationModel(ChatModeClass::GROUP, ChatTypeClass::FRIEND, 80, groupKey(80));
    // Differs from the default kPacketTime, so a match shows that the pin time comes from this
    // packet's header.
    const qint64 pinnedAt = nextTime();
    groups().ReceivedUpdateUserSetsInGroupResponse(UpdateUserSetsInGroupPacket(
        frame(1029, "2403", kSelf, setting(kSelf, 2, "1"), "UpdateUserSetsInGroup", 0, 0, pinnedAt)));
    ConversationSettingDao settings;
    ConversationSettingEntity row = settings.getConversationSettingEntity(groupKey(80));
    EXPECT_EQ(row.itemType(), 2);
    EXPECT_EQ(row.msgItemId(), 80);
    EXPECT_EQ(row.topTime().toMSecsSinceEpoch(), pinnedAt);
    toCache();
    EXPECT_EQ(cache->getConversationModel(groupKey(80))->getTopTime().toMSecsSinceEpoch(), pinnedAt);

    // Do-not-disturb on the existing row; unpinning gives the epoch.
    groups().ReceivedUpdateUserSetsInGroupResponse(
        UpdateUserSetsInGroupPacket(frame(1029, "2404", kSelf, setting(kSelf, 3, "1"), "UpdateUserSetsInGroup")));
    // Unpinning comes after do-not-disturb, so the row read below also shows that changing one
    // setting leaves the other in place: doNotDisturb stays 1 while topTime goes to 0.
    groups().ReceivedUpdateUserSetsInGroupResponse(
        UpdateUserSetsInGroupPacket(frame(1029, "2405", kSelf, setting(kSelf, 2, "0"), "UpdateUserSetsInGroup")));
    // Read again through a new query, since the entity fetched earlier is a snapshot from before
    // these two packets.
    row = ConversationSettingDao().getConversationSettingEntity(groupKey(80));
    EXPECT_EQ(row.doNotDisturb(), 1);
    EXPECT_EQ(row.topTime().toMSecsSinceEpoch(), 0);
    toCache();
    EXPECT_EQ(cache->getConversationModel(groupKey(80))->getDoNotDisturb(), 1);
    EXPECT_TRUE(receiptFor(2405));

    // A refused change, or one for a member not stored: nothing, no receipt.
    groups().ReceivedUpdateUserSetsInGroupResponse(UpdateUserSetsInGroupPacket(
        frame(1029, "2406", kSelf, setting(kSelf, 3, "0"), "UpdateUserSetsInGroup", 8, 0, kPacketTime, "no")));
    groups().ReceivedUpdateUserSetsInGroupResponse(
        UpdateUserSetsInGroupPacket(frame(1029, "2407", 2999, setting(2999, 3, "0"), "UpdateUserSetsInGroup")));
    // Both packets ask for "0" while the row holds 1, so applying either of them to this
    // conversation would show here.
    EXPECT_EQ(ConversationSettingDao().getConversationSettingEntity(groupKey(80)).doNotDisturb(), 1);
    EXPECT_FALSE(receiptFor(2406, false));
    EXPECT_FALSE(receiptFor(2407, false));
}
