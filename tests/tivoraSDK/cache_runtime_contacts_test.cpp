// Contacts, groups, members and the logged-in user kept in step with the stored records: the contact models
// of a friend list, the names members are shown under, the first member notice of a group (which loads the
// group from a seeded contact database), joins and leaves, blacklist releases and the login record.
#include "cache_runtime_support.h"

#include "cache/dao/frienddao.h"
#include "cache/dao/groupdao.h"
#include "cache/dao/groupmemberdao.h"

#include <QSignalSpy>

#include <ostream>

using namespace tivora::test;
using tivoraSDK::GroupMemberModel;

namespace {

class SdkCacheContacts : public CacheTest
{
protected:
    // Reads the member count from the database rather than from the model, as text. The marker for
    // a missing row keeps "no such group" apart from a stored count of 0.
    static QString storedCount(int groupId)
    {
        const QStringList rows =
            rowsOf(contacts(), QStringLiteral("SELECT GroupNumMember FROM GroupList WHERE GroupId = %1").arg(groupId));
        return rows.isEmpty() ? QStringLiteral("<no row>") : rows.first();
    }

    // A group stored and cached with the given member count.
    void groupWithCount(int groupId, int count)
    {
        // The count goes to both the database and the cached model, because loading the members
        // corrects both and the tests compare each of them with this starting value.
        GroupEntity group = groupOf(groupId);
        group.setGroupNumMember(count);
        ASSERT_TRUE(GroupDao().saveGroup(group));
        cache->slot_setGroupModel(group);
    }

    // Works on its own copy, so the caller's record keeps its flag and the result can be passed
    // straight to a save or a slot.
    static GroupMemberEntity removed(GroupMemberEntity member)
    {
        member.setDelFlag(1);
        return member;
    }

    // Created anew for each test after the base fixture, so the list of events starts empty.
    // Entries read like "member:300/40004" for a joined member and "message:L1" for a message.
    HostRecord host{TivoraRuntimeCache::instance()};
};

TEST_F(SdkCacheContacts, FriendListMakesContactModelsAndIsAnnouncedOnce)
{
    // The spy has to be connected before the emission, since it records only what is sent while it
    // exists.
    QSignalSpy announced(&Tivora::IM::Client::instance()->contactManager(),
                         &Tivora::IM::TivoraContactManager::friendListChanged);
    FriendEntity ann = friendOf(20002, "Ann");
    ann.setUserRemark("Annie");
    ann.setRelationType(3);
    ann.setProvince("P");
    ann.setDelFlag(1);
    // The second, empty list neither announces anything nor clears the two friends set by the
    // first, so one announcement with two entries is expected.
    emit cache->signal_setFriendEntityHash({ann, friendOf(20003, "Bob")});
    emit cache->signal_setFriendEntityHash({});
    settle();
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(announced.first().first().value<QList<FriendEntity>>().size(), 2);
    EXPECT_EQ(cache->friendEntityHashCopy().size(), 2);
    EXPECT_EQ(cache->contactModelHashCopy().size(), 2);
    tivoraSDK::ContactModel *contact = cache->getContactModel(20002);
    // The pointer is kept for the rest of the test: the later update has to show through it, which
    // proves that the model is changed in place and not replaced.
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->parent(), cache);
    EXPECT_EQ(contact->getUserId(), 20002);
    EXPECT_EQ(contact->getUserRemark(), "Annie");
    EXPECT_EQ(contact->getRelationType(), 3);
    EXPECT_EQ(contact->getProvince(), "P");
    EXPECT_EQ(contact->getDelFlag(), 1);

    // A single update changes the model, not the friend copies.
    FriendEntity renamed = friendOf(20002, "Ann B");
    // The new record carries no deletion flag, so the model's flag goes back from 1 to 0. An
    // update for an unknown id, 20004, makes a contact but no friend copy, and neither update is
    // announced as a list change.
    emit cache->signal_updateContactModel(renamed);
    emit cache->signal_updateContactModel(friendOf(20004, "Cid"));
    settle();
    EXPECT_EQ(contact->getUserName(), "Ann B");
    EXPECT_EQ(contact->getDelFlag(), 0);
    EXPECT_EQ(cache->friendEntityHashCopy().value(20002).userName(), "Ann");
    EXPECT_TRUE(cache->isExistContact(20004));
    EXPECT_FALSE(cache->friendEntityHashCopy().contains(20004));
    EXPECT_EQ(announced.count(), 1);
}

// One case of the naming order: the friend's remark, then the member's memo in the group, then the
// friend's name, then the member's own name. An empty text is passed over in favour of the next
// one.
struct Naming
{
    const char *name;
    // An empty text differs from nullptr here: it stores a friend who has no remark, so the
    // friend's name can still be chosen.
    const char *friendRemark; // nullptr: the member is no friend
    const char *friendName;
    const char *memo;
    const char *expected;
};

void PrintTo(const Naming &c, std::ostream *os)
{
    *os << c.name;
}

class SdkCacheMemberNames : public SdkCacheContacts, public ::testing::WithParamInterface<Naming>
{};

// The friend is written only to the database and never sent to the cache, so the remark and the
// friend's name must come from the stored row. In both groups the first call loads the member and
// the second updates it, and the two paths must give the same name.
TEST_P(SdkCacheMemberNames, ShownUnderTheFirstNameThereIs)
{
    const Naming &n = GetParam();
    if (n.friendRemark) {
        FriendEntity f = friendOf(40004, n.friendName);
        f.setUserName(n.friendName);
        f.setUserRemark(n.friendRemark);
        ASSERT_TRUE(FriendDao().saveFriend(f));
    }
    for (int groupId : {300, 301}) {
        GroupMemberEntity m = memberOf(groupId, 40004, 0, n.memo);
        // The own name is set in every case, so it would show up wherever a better name was
        // missed.
        m.setUserName("Own");
        ASSERT_TRUE(GroupMemberDao().saveGroupMember(m));
        cache->slot_setGroupMemberModel(m);
        ASSERT_NE(cache->getGroupMemberModel(groupId, 40004), nullptr);
        EXPECT_EQ(cache->getGroupMemberModel(groupId, 40004)->getUserName(), n.expected) << groupId;
        // A later record of the known member is named the same way.
        cache->slot_setGroupMemberModel(m);
        EXPECT_EQ(cache->getGroupMemberModel(groupId, 40004)->getUserName(), n.expected) << groupId;
    }
}

// In the Memo case the remark is empty, so the search goes on to "Memo" although the friend has a
// name. With the memo empty as well the friend's name is used, and without a friend or a memo
// "Own" is left.
INSTANTIATE_TEST_SUITE_P(Table, SdkCacheMemberNames,
                         ::testing::Values(Naming{"Remark", "Remark", "Friend", "Memo", "Remark"},
                                           Naming{"Memo", "", "Friend", "Memo", "Memo"},
                                           Naming{"FriendsName", "", "Friend", "", "Friend"},
                                           Naming{"OwnName", nullptr, "", "", "Own"},
                                           Naming{"MemoOfAStranger", nullptr, "", "Memo", "Memo"}),
                         [](const ::testing::TestParamInfo<Naming> &info) { return std::string(info.param.name); });

// A rename is kept as the friend's remark, "Carlito", and passed on to the member models of both
// groups. The contact model goes on reporting the user name "Carl", so the two must not be
// expected to agree.
TEST_F(SdkCacheContacts, RenamingAFriendRenamesTheMemberInEveryGroupButNotTheContact)
{
    emit cache->signal_setFriendEntityHash({friendOf(40004, "Carl")});
    settle();
    for (int groupId : {300, 301}) {
        // Each group needs the row in the database first, as the notice that follows is the first
        // one for that group and loads from there.
        ASSERT_TRUE(GroupMemberDao().saveGroupMember(memberOf(groupId, 40004)));
        cache->slot_setGroupMemberModel(memberOf(groupId, 40004));
    }
    emit cache->signal_updateContactName(40004, "Carlito");
    settle();
    EXPECT_EQ(cache->getGroupMemberModel(300, 40004)->getUserName(), "Carlito");
    EXPECT_EQ(cache->getGroupMemberModel(301, 40004)->getUserName(), "Carlito");
    EXPECT_EQ(cache->getContactModel(40004)->getUserName(), "Carl");
    EXPECT_EQ(cache->friendEntityHashCopy().value(40004).userRemark(), "Carlito");
}

TEST_F(SdkCacheContacts, FirstMemberNoticeLoadsTheGroupFromTheStoreWithoutAnnouncing)
{
    // The starting count of 10 differs on purpose from the three live rows stored below, so the
    // correction to 3 can be seen in both the database and the model.
    groupWithCount(300, 10);
    GroupMemberDao store;
    for (int userId : {40004, 40005, 40009})
        ASSERT_TRUE(store.saveGroupMember(memberOf(300, userId)));
    // This fourth row is marked as deleted: it must be neither cached nor counted.
    ASSERT_TRUE(store.saveGroupMember(removed(memberOf(300, 40006))));

    // The notice of a brand-new member the store already holds.
    GroupMemberEntity notice = memberOf(300, 40009, 1);
    emit cache->signal_setGroupMemberModel(notice);
    settle();
    ASSERT_NE(cache->getGroupMemberHash(300), nullptr);
    EXPECT_EQ(cache->groupMemberHashCopy(300).keys().size(), 3);
    EXPECT_EQ(cache->getGroupMemberModel(300, 40006), nullptr);
    EXPECT_EQ(cache->getGroupMemberModel(300, 40009)->getUserPower(), 0); // the store's values, not the notice's
    EXPECT_EQ(cache->getGroupMemberModel(300, 40009)->parent(), cache);
    EXPECT_EQ(storedCount(300), "3");
    EXPECT_EQ(cache->getGroupModel(300)->getGroupNumMember(), 3);
    EXPECT_TRUE(host.events.isEmpty());
}

// When the load finds no rows the notice is dropped: no member table is made and the count stays
// at 5. As the group still has no table, the next notice tries the load again, finds one row and
// sets the count to 1.
TEST_F(SdkCacheContacts, FirstNoticeWithAnEmptyStoreLeavesTheCountsAndLoadsAgainNextTime)
{
    groupWithCount(300, 5);
    cache->slot_setGroupMemberModel(memberOf(300, 40004));
    EXPECT_EQ(cache->getGroupMemberHash(300), nullptr);
    EXPECT_EQ(storedCount(300), "5");
    EXPECT_EQ(cache->getGroupModel(300)->getGroupNumMember(), 5);

    ASSERT_TRUE(GroupMemberDao().saveGroupMember(memberOf(300, 40004)));
    cache->slot_setGroupMemberModel(memberOf(300, 40004));
    EXPECT_NE(cache->getGroupMemberModel(300, 40004), nullptr);
    EXPECT_EQ(cache->getGroupModel(300)->getGroupNumMember(), 1);
    EXPECT_TRUE(host.events.isEmpty());
}

// Once the group is loaded, notices are applied one by one. A change of power or a departure
// updates the model silently, while a return or an unknown member is announced to the host.
TEST_F(SdkCacheContacts, KnownMembersUpdateQuietlyAndARemovedMemberWhoReturnsJoins)
{
    groupWithCount(300, 0);
    ASSERT_TRUE(GroupMemberDao().saveGroupMember(memberOf(300, 40004)));
    ASSERT_TRUE(GroupMemberDao().saveGroupMember(memberOf(300, 40005)));
    cache->slot_setGroupMemberModel(memberOf(300, 40004));
    ASSERT_EQ(cache->getGroupModel(300)->getGroupNumMember(), 2);
    // Leaving only marks the model as removed, so this pointer stays valid and the returning
    // member gets the same object back.
    GroupMemberModel *member = cache->getGroupMemberModel(300, 40004);

    cache->slot_setGroupMemberModel(memberOf(300, 40004, 1)); // now an administrator
    EXPECT_EQ(member->getUserPower(), 1);
    cache->slot_setGroupMemberModel(removed(memberOf(300, 40004))); // leaves
    EXPECT_TRUE(member->getIsRemoved());
    EXPECT_TRUE(host.events.isEmpty());

    cache->slot_setGroupMemberModel(memberOf(300, 40004)); // comes back
    EXPECT_FALSE(member->getIsRemoved());
    EXPECT_EQ(cache->getGroupMemberModel(300, 40004), member);
    EXPECT_EQ(host.events, QStringList{"member:300/40004"});
    EXPECT_EQ(cache->getGroupModel(300)->getGroupNumMember(), 2);

    // This member is not in the database, but the group is already loaded, so the model is made
    // from the notice itself and the count goes from 2 to 3.
    cache->slot_setGroupMemberModel(memberOf(300, 40007)); // someone new
    EXPECT_EQ(host.events, (QStringList{"member:300/40004", "member:300/40007"}));
    EXPECT_EQ(cache->getGroupModel(300)->getGroupNumMember(), 3);
}

// The group is loaded first so that the notice takes the path for single members. A deletion
// notice for someone the cache does not know has nothing to remove, and the count stays at 1.
TEST_F(SdkCacheContacts, AbsentMemberWithTheDeletionFlagIsNotStoredCountedOrAnnounced)
{
    groupWithCount(300, 0);
    ASSERT_TRUE(GroupMemberDao().saveGroupMember(memberOf(300, 40004)));
    cache->slot_setGroupMemberModel(memberOf(300, 40004));
    ASSERT_EQ(cache->getGroupModel(300)->getGroupNumMember(), 1);

    cache->slot_setGroupMemberModel(removed(memberOf(300, 40008)));
    EXPECT_EQ(cache->getGroupMemberModel(300, 40008), nullptr);
    EXPECT_EQ(cache->getGroupModel(300)->getGroupNumMember(), 1);
    EXPECT_TRUE(host.events.isEmpty());
}

TEST_F(SdkCacheContacts, MembersOfACreatedGroupAreCountedButNotAnnounced)
{
    ASSERT_TRUE(GroupMemberDao().saveGroupMember(memberOf(300, kMe, 2)));
    // Without this the first of the new members would trigger a load from the database, where
    // neither of them is stored, instead of being added from its own record.
    cache->slot_setGroupMemberModel(memberOf(300, kMe, 2)); // the group is known
    GroupEntity group = groupOf(300);
    group.setGroupNumMember(1);
    ChatMsgEntity first = chatMsg("L1", groupChat(300), kMe, "cmd", true);
    // The record says 1 member, yet the model ends at 3: the one already known plus the two in the
    // list. The only event is the one for the message, since members that come with a group are
    // not announced.
    emit cache->signal_updateGroupModelList(group, {memberOf(300, 40004), memberOf(300, 40005)},
                                            conversationOf(groupChat(300), 2, 0, 300), first);
    settle();
    EXPECT_NE(cache->getGroupMemberModel(300, 40004), nullptr);
    EXPECT_NE(cache->getGroupMemberModel(300, 40005), nullptr);
    EXPECT_EQ(cache->getGroupModel(300)->getGroupNumMember(), 3);
    EXPECT_EQ(host.events, QStringList{"message:L1"});
    EXPECT_NE(cache->getConversationModel(groupChat(300)), nullptr);
}

TEST_F(SdkCacheContacts, GroupUpdatesKeepTheApplyAndMentionFlags)
{
    cache->slot_setGroupModel(groupOf(300));
    tivoraSDK::GroupModel *group = cache->getGroupModel(300);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->parent(), cache);
    // The two flags are set on the model and not through the record, so a record applied later
    // must leave them alone. Two updates follow, one single and one as a list, to cover both ways.
    group->setIsNewApply(1);
    group->setIsAtMsg(1);
    GroupEntity left = groupOf(300, "Renamed", 2);
    // A group marked as deleted keeps its model and is only shown as removed; the lookup still
    // returns the same pointer.
    left.setDelFlag(true);
    emit cache->signal_updateGroupModel(left);
    emit cache->signal_setGroupEntityHash({left, groupOf(301)});
    settle();
    EXPECT_EQ(cache->getGroupModel(300), group);
    EXPECT_EQ(group->getGroupName(), "Renamed");
    EXPECT_EQ(group->getUserPower(), 2);
    EXPECT_TRUE(group->getIsRemoved());
    EXPECT_EQ(group->getIsNewApply(), 1);
    EXPECT_EQ(group->getIsAtMsg(), 1);
    EXPECT_TRUE(cache->isExistGroup(301));

    emit cache->signal_updateGroupNumber(300, 42); // auto: at once on the cache's thread
    EXPECT_EQ(group->getGroupNumMember(), 42);
}

// The relation type changes in one case alone, from 3 to 0. A request for another value leaves 3
// in place, and a contact at 1, 2 or 0 is not touched whatever is requested.
TEST_F(SdkCacheContacts, BlacklistUpdateOnlyReleasesABothSidesBlock)
{
    const QList<std::tuple<int, int, int>> cases{{3, 0, 0}, {0, 3, 0}, {3, 1, 3}, {1, 0, 1}, {2, 0, 2}};
    for (const auto &[current, requested, expected] : cases) {
        FriendEntity f = friendOf(20002);
        f.setRelationType(current);
        // Writes the starting type into the same contact each round, so the result of one case
        // does not carry over into the next.
        cache->slot_updateContactModel(f);
        // The connection is automatic and the test runs on the cache's thread, so the slot has
        // finished when emit returns and no settling is needed.
        emit cache->signal_updateBlackList(20002, requested);
        EXPECT_EQ(cache->getContactModel(20002)->getRelationType(), expected) << current << " " << requested;
    }
    emit cache->signal_updateBlackList(29999, 0); // no contact: nothing happens
    EXPECT_FALSE(cache->isExistContact(29999));
}

TEST_F(SdkCacheContacts, LoginRecordSetsTheUserWithProvinceAndCityFromTheArea)
{
    tivoraSDK::UserModel *user = cache->getCurrentUserModel();
    // These starting values show whether an area without a dot leaves both fields untouched.
    user->setProvince("old province");
    user->setCity("old city");
    // The area is split at the dots: the first part becomes the province and the last one the
    // city, so "Zhejiang.Hangzhou.Xihu" gives "Xihu" and drops the middle. The order matters,
    // because the empty area in the last case must keep the "A" and "B" set by the case before it.
    const QList<std::tuple<QString, QString, QString>> cases{{"Hangzhou", "old province", "old city"},
                                                             {"Zhejiang.Hangzhou.Xihu", "Zhejiang", "Xihu"},
                                                             {"A.B", "A", "B"},
                                                             {"", "A", "B"}};
    for (const auto &[area, province, city] : cases) {
        tivoraSDK::LoginRecordEntity record;
        record.setUserId(kMe);
        record.setUserName("Me");
        record.setUserPhoto("me.png");
        record.setUserSex(2);
        record.setUserSign("sign");
        record.setUserMobile("138");
        record.setUserArea(area);
        record.setToken("token");
        emit cache->signal_setCurrentUserModelForLoginRecordEntity(record);
        EXPECT_EQ(user->getProvince(), province) << area.toStdString();
        EXPECT_EQ(user->getCity(), city) << area.toStdString();
    }
    // Read after the record with the empty area, so the other fields are filled in even when the
    // area gives nothing. The pointer was taken before the first record, which shows that the user
    // model is updated in place.
    EXPECT_EQ(user->getUserId(), kMe);
    EXPECT_EQ(user->getUserName(), "Me");
    EXPECT_EQ(user->getSex(), 2);
    EXPECT_EQ(user->getUserMobile(), "138");
    EXPECT_EQ(user->getToken(), "token");
}

} // namespace
