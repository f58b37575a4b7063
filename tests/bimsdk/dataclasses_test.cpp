// The exported data classes and the completion holder.

#include "bimsdk/bimcommcallback.h"
#include "bimsdk/bimface.h"
#include "bimsdk/bimfriendinfo.h"
#include "bimsdk/bimupdatefriendinfo.h"
#include "bimsdk/bimuserfullinfo.h"

#include <gtest/gtest.h>

using namespace Brevanto::IM;

// Checks value semantics of the exported data classes and of the completion holder: what copying,
// moving and assigning leave in source and target. The holder is called through a copy, then moved
// by construction and by assignment. The data classes are filled through setters and read back,
// with attention to self-assignment, independent copies and integer width.
TEST(BIMCommCallback, CompletesWithItsOwnUserDataAndMovesLeaveTheSourceEmpty)
{
    int marker = 0;
    int calls = 0;
    const void *seen = nullptr;
    BIMCommCallback holder(
        [&](int code, const char *error, const char *data, const void *userData) {
            ++calls;
            seen = userData;
            EXPECT_EQ(code, 5);
            EXPECT_STREQ(error, "e");
            EXPECT_STREQ(data, "{}");
        },
        &marker);

    BIMCommCallback copy(holder);
    // Stops the test here if the copy lost its callable, since calling an empty std::function
    // throws.
    ASSERT_TRUE(copy.callback());
    copy.callback()(5, "e", "{}", copy.userData());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, &marker);

    BIMCommCallback moved(std::move(holder));
    EXPECT_FALSE(holder.callback()) << "moving empties the source's callable";
    EXPECT_EQ(holder.userData(), &marker) << "and keeps its user data";
    EXPECT_TRUE(moved.callback());

    BIMCommCallback assigned;
    // Move assignment has to follow the same rule as move construction: the callable leaves the
    // source and the user data stays readable in both.
    assigned = std::move(moved);
    EXPECT_FALSE(moved.callback());
    EXPECT_EQ(moved.userData(), &marker);
    EXPECT_EQ(assigned.userData(), &marker);

    BIMCommCallback empty;
    EXPECT_FALSE(empty.callback());
    EXPECT_EQ(empty.userData(), nullptr);
    EXPECT_THROW(empty.callback()(0, "", "", nullptr), std::bad_function_call);
}

TEST(BIMUserFullInfo, CustomItemIsCopiedInAndOutAndSelfAssignmentKeepsEverything)
{
    BIMUserFullInfo info;
    EXPECT_TRUE(info.userId().empty());
    EXPECT_TRUE(info.customItem().empty());
    info.setUserId("u1");
    info.setMsgsetting("m");
    info.setForbiddenFlag(2);
    info.setCustomItem({{"a", "1"}, {"b", "2"}});

    auto items = info.customItem();
    items["c"] = "3";
    EXPECT_EQ(info.customItem().size(), 2u) << "the getter returns an independent copy";

    // Through the reference this is a real self-assignment; an operator that cleared the target
    // before reading the source would lose the fields.
    BIMUserFullInfo &alias = info;
    info = alias;
    // The setter receives the object's own current value, which must survive being written over
    // itself.
    info.setUserId(info.userId());
    EXPECT_EQ(info.userId(), "u1");
    EXPECT_EQ(info.msgsetting(), "m");
    EXPECT_EQ(info.forbiddenFlag(), 2);
    EXPECT_EQ(info.customItem().size(), 2u);

    info.setCustomItem({});
    EXPECT_TRUE(info.customItem().empty()) << "an empty map clears the items";

    BIMUserFullInfo moved(std::move(info));
    EXPECT_EQ(moved.userId(), "u1");
}

TEST(BIMDataClasses, MembersRoundTripWithTheirTypes)
{
    BIMFace face;
    face.setFaceId(7);
    face.setThumbMD5("t");
    // 2 to the power 40 does not fit in 32 bits, so a narrower field or parameter would show up as
    // a changed value.
    face.setTop(int64_t(1) << 40);
    BIMFace faceCopy = face;
    EXPECT_EQ(faceCopy.faceId(), 7);
    EXPECT_EQ(faceCopy.thumbMD5(), "t");
    EXPECT_EQ(faceCopy.top(), int64_t(1) << 40);

    BIMFriendInfo friendInfo;
    EXPECT_EQ(friendInfo.joinFriendTime(), 0);
    // A negative time shows that the field is signed and stored without clamping to zero.
    friendInfo.setJoinFriendTime(-5);
    friendInfo.setFriendRemark("r");
    BIMFriendInfo friendCopy;
    friendCopy = friendInfo;
    EXPECT_EQ(friendCopy.joinFriendTime(), -5);
    EXPECT_EQ(friendCopy.friendRemark(), "r");

    BIMUpdateFriendInfo update;
    update.setFriendId("f");
    EXPECT_EQ(update.friendId(), "f");
    EXPECT_TRUE(update.customItems().empty());
    EXPECT_TRUE(update.standItems().empty());
}
