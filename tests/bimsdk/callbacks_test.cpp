// The event callback table: every setter's event reaches its own callback with its own user data.

#include "bimsdk/bimcallback.h"
#include "bimsdk/enginecallbacktable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Brevanto::IM;

namespace {

// What one callback received. The text is copied, so it stays readable after the callback has
// returned, while userData is kept just to compare addresses and is never read through.
struct Call
{
    std::string text;
    const void *userData;
};
// Shared by the recorders and the tests without a lock, which works because the tests expect
// fire() to have called the callback by the time it returns. A test clears it before the events it
// wants to count.
std::vector<Call> g_calls;

// Matches the setters that take a JSON text and user data, so it serves the EVENT_A entries as
// well as the tests that register a callback directly.
void recordA(const char *json, const void *userData)
{
    g_calls.push_back({json, userData});
}
// This signature has no user data, so null is recorded. The comparison for entries with
// hasUserData false relies on that.
void recordB(const char *json)
{
    g_calls.push_back({json, nullptr});
}
// The status and the number are dropped, because the text alone is enough to tell which event
// arrived. The recorders for the other special signatures work the same way.
void recordC(BIMNetworkStatus, int, const char *text, const void *userData)
{
    g_calls.push_back({text, userData});
}
void recordD(BIMLoginStatus, int, const char *text, const void *userData)
{
    g_calls.push_back({text, userData});
}
void recordE(BIMLoadingStatus, int, const char *text, const void *userData)
{
    g_calls.push_back({text, userData});
}
void recordF(BIMConvEvent, const char *json, const void *userData)
{
    g_calls.push_back({json, userData});
}
// The second argument is the one recorded. The first, fired as "g1", is ignored, so swapped
// arguments would show up as a wrong text.
void recordG(const char *, const char *json)
{
    g_calls.push_back({json, nullptr});
}
void recordH(const char *text, unsigned int, unsigned int, unsigned int, const void *userData)
{
    g_calls.push_back({text, userData});
}
// This event brings no text, so an empty one is stored, and the test that compares texts with
// names has to leave it out.
void recordI(const void *userData)
{
    g_calls.push_back({"", userData});
}

// One row of the table the tests walk through. It hides the differing callback signatures behind
// two uniform functions, so a single loop can register and fire events of any shape.
struct Event
{
    const char *name;
    bool hasUserData;
    // With on false the setter is given a null function pointer, which is how a callback is taken
    // away. Entries whose setter has no user data ignore the second argument.
    std::function<void(bool on, const void *userData)> set;
    std::function<void()> fire;
};

// The events are fired on the same process-wide table that the BIMSet functions write to, so a
// test covers the whole way from public setter to callback.
EngineCallbackTable &table()
{
    return EngineCallbackTable::instance();
}

#define EVENT_A(Name, slot)                                                                                            \
    Event                                                                                                              \
    {                                                                                                                  \
#Name, true,                                                                                                   \
            [](bool on,                                                                                                \
               const void *ud) { BIMSet##Name##Callback(on ? &recordA : nullptr, ud); },                               \
                                                                                      [] { table().slot.fire(#Name); } \
    }
// The same construction for setters that take a callback alone: the user data is accepted and
// dropped, and hasUserData is false so that null is expected back.
#define EVENT_B(Name, slot)                                                                                            \
    Event                                                                                                              \
    {                                                                                                                  \
#Name, false,                                                                                                  \
            [](bool on,                                                                                                \
               const void *) { BIMSet##Name##Callback(on ? &recordB : nullptr); }, [] { table().slot.fire(#Name); }    \
    }

// Seven events have signatures of their own and are written out by hand, the rest come from the
// two macros. The text an entry fires must equal its name, since that is how the first test
// recognises a callback that was wired to the wrong slot.
std::vector<Event> allEvents()
{
    return {
        Event{"NetworkStatusListener", true,
              [](bool on, const void *ud) { BIMSetNetworkStatusListenerCallback(on ? &recordC : nullptr, ud); },
              [] { table().networkStatusListener.fire(kBIMNetworkConnected, 1000, "NetworkStatusListener"); }},
        Event{"ConnectStatus", true,
              [](bool on, const void *ud) { BIMSetConnectStatusCallback(on ? &recordD : nullptr, ud); },
              [] { table().connectStatus.fire(kBIMLoginStatusConnecting, 0, "ConnectStatus"); }},
        Event{"AfterLoginLoadStatus", true,
              [](bool on, const void *ud) { BIMSetAfterLoginLoadStatusCallback(on ? &recordE : nullptr, ud); },
              [] { table().afterLoginLoadStatus.fire(kBIMLoadingDone, 0, "AfterLoginLoadStatus"); }},
        Event{"ConvEvent", true, [](bool on, const void *ud) { BIMSetConvEventCallback(on ? &recordF : nullptr, ud); },
              [] { table().convEvent.fire(kBIMConvEventChanged, "ConvEvent"); }},
        Event{"GroupAddedMember", false,
              [](bool on, const void *) { BIMSetGroupAddedMemberCallback(on ? &recordG : nullptr); },
              [] { table().groupAddedMember.fire("g1", "GroupAddedMember"); }},
        Event{"MsgElemUploadProgress", true,
              [](bool on, const void *ud) { BIMSetMsgElemUploadProgressCallback(on ? &recordH : nullptr, ud); },
              [] { table().msgElemUploadProgress.fire("MsgElemUploadProgress", 1, 2, 3); }},
        Event{"UserSigExpired", true,
              [](bool on, const void *ud) { BIMSetUserSigExpiredCallback(on ? &recordI : nullptr, ud); },
              [] { table().userSigExpired.fire(); }},
        EVENT_A(ErrorMessage, errorMessage),
        EVENT_A(RecvNewMsg, recvNewMsg),
        EVENT_A(RecvMsgUpdate, recvMsgUpdate),
        EVENT_A(MsgRevoke, msgRevoke),
        EVENT_A(SendMessage, sendMessage),
        EVENT_A(RecallMsgAck, recallMsgAck),
        EVENT_A(MessageReadedReceiptAck, messageReadedReceiptAck),
        EVENT_A(TransferMessageAck, transferMessageAck),
        EVENT_A(KickedOffline, kickedOffline),
        EVENT_A(FriendAddRequest, friendAddRequest),
        EVENT_A(ApproveFriendApply, approveFriendApply),
        EVENT_A(OnAddFriend, onAddFriend),
        EVENT_A(OnDeleteFriend, onDeleteFriend),
        EVENT_A(UpdateFriendProfile, updateFriendProfile),
        EVENT_A(FriendApplyReaded, friendApplyReaded),
        EVENT_A(AddUserToBlackList, addUserToBlackList),
        EVENT_A(DelUserFromBlackList, delUserFromBlackList),
        EVENT_A(UpdateGroup, updateGroup),
        EVENT_A(UpdateRemark, updateRemark),
        EVENT_A(AccountAddEmojis, accountAddEmojis),
        EVENT_A(AccountDelEmojis, accountDelEmojis),
        EVENT_A(AccountUpdEmojis, accountUpdEmojis),
        EVENT_A(MsgReadedReceipt, msgReadedReceipt),
        EVENT_A(MsgUpdate, msgUpdate),
        EVENT_A(AddFriendGroup, addFriendGroup),
        EVENT_A(AddFriendGroupItem, addFriendGroupItem),
        EVENT_A(RemoveFriendGroupItem, removeFriendGroupItem),
        EVENT_A(RenameFriendGroup, renameFriendGroup),
        EVENT_A(ApplyTransferConversationNotify, applyTransferConversationNotify),
        EVENT_A(ApprovTransferConversationApplyNotify, approvTransferConversationApplyNotify),
        EVENT_A(RepeatLoginNotify, repeatLoginNotify),
        EVENT_A(AdminDeletedUserNotify, adminDeletedUserNotify),
        EVENT_A(CreateConversationNotify, createConversationNotify),
        EVENT_B(DeleteConversation, deleteConversation),
        EVENT_B(UserLoginNotify, userLoginNotify),
        EVENT_B(UserLogoutNotify, userLogoutNotify),
        EVENT_B(UserForceExitNotify, userForceExitNotify),
        EVENT_B(AdminForceExitNotify, adminForceExitNotify),
        EVENT_B(AdminDelUserNotify, adminDelUserNotify),
        EVENT_B(UserSelfInfoUpdate, userSelfInfoUpdate),
        EVENT_B(InviteGroupMember, inviteGroupMember),
        EVENT_B(CreatedGroup, createdGroup),
        EVENT_B(ApplyJoinGroup, applyJoinGroup),
        EVENT_B(ApproveJoinGroupApply, approveJoinGroupApply),
        EVENT_B(QuitGroup, quitGroup),
        EVENT_B(ModifyGroupMember, modifyGroupMember),
        EVENT_B(DeleteGroupMember, deleteGroupMember),
        EVENT_B(DismissGroup, dismissGroup),
    };
}

} // namespace

TEST(EventCallbacks, EachEventReachesItsCallbackWithItsOwnUserData)
{
    const std::vector<Event> events = allEvents();
    // The sum is 7 written out, 33 from EVENT_A and 15 from EVENT_B. A new setter needs an entry
    // in allEvents() and a higher number here.
    ASSERT_EQ(events.size(), 55u) << "one entry per setter";
    // The vector gets its full size at once because the callback table keeps the addresses of its
    // elements; growing it later could move them.
    std::vector<int> markers(events.size());
    // Every callback is registered before the first event fires. Setting and firing one at a time
    // would not reveal a setter that overwrites the slot of another.
    for (size_t i = 0; i < events.size(); ++i)
        events[i].set(true, &markers[i]);

    for (size_t i = 0; i < events.size(); ++i) {
        g_calls.clear();
        events[i].fire();
        // No call would mean a lost event, and two would mean that it reached a second slot as
        // well.
        ASSERT_EQ(g_calls.size(), 1u) << events[i].name;
        if (std::string(events[i].name) != "UserSigExpired") {
            EXPECT_EQ(g_calls[0].text, events[i].name);
        }
        // The address identifies the registration: markers[i] was given to entry i alone, so user
        // data mixed up between two events fails here even when the recorder function is the same.
        EXPECT_EQ(g_calls[0].userData, events[i].hasUserData ? &markers[i] : nullptr) << events[i].name;
    }
}

TEST(EventCallbacks, NullCallbackStopsTheEventAndUnsetSlotsAreSilent)
{
    const std::vector<Event> events = allEvents();
    g_calls.clear();
    // This first pass needs a table that no setter has touched in this process, and it shows that
    // firing an unset slot is harmless.
    for (const Event &event : events)
        event.fire();
    EXPECT_TRUE(g_calls.empty()) << "nothing is set at start";

    int marker = 0;
    for (const Event &event : events) {
        // A callback is set first so that the null which follows has something to remove. Without
        // this step the check would pass on slots that had never been filled.
        event.set(true, &marker);
        event.set(false, nullptr);
        event.fire();
    }
    EXPECT_TRUE(g_calls.empty());
}

TEST(EventCallbacks, ReplacingACallbackAppliesToTheNextEvent)
{
    // The function stays the same in both registrations, so the address of the user data is what
    // tells them apart. The values 1 and 2 are not looked at.
    int first = 1, second = 2;
    BIMSetErrorMessageCallback(&recordA, &first);
    BIMSetErrorMessageCallback(&recordA, &second);
    g_calls.clear();
    table().errorMessage.fire("x");
    // A single call shows that the second registration took the place of the first instead of
    // being added to it.
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].userData, &second);
}

TEST(EventCallbacks, RemovingTheNewMessageCallbackKeepsTheRegisteredOne)
{
    int marker = 0;
    BIMSetRecvNewMsgCallback(&recordA, &marker);
    BIMRemoveRecvNewMsgCallback(&recordA);
    g_calls.clear();
    // The event is fired after the removal call and is still expected at recordA, with the text
    // and the marker from the registration.
    table().recvNewMsg.fire("{\"msgId\":\"m1\"}");
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].text, "{\"msgId\":\"m1\"}");
    EXPECT_EQ(g_calls[0].userData, &marker);
}
