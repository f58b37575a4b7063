/*
 * Gives the client one setter function per engine event and keeps what it registers in a
 * process-wide table. A setter stores the function, and for most slots a user-data pointer, in the
 * atomics of one slot; code that detects an event later calls that slot's fire(), which reads them
 * at that moment and does nothing while no function is set. The event setters take no lock and can
 * be called in any order, from any thread. The log setter is the exception: it goes through
 * replaceLogSink, which swaps level, sink and user data under a mutex.
 */
#include "bimsdk/enginecallbacktable.h"

#include "bimsdk/bimcallback.h"
#include "bimsdk/enginelog.h"

namespace Brevanto {
namespace IM {

// The first caller creates the table. C++ initializes a local static once even when several
// threads arrive together, so they all get the same table and no setup call is needed before a
// setter or an event.
EngineCallbackTable &EngineCallbackTable::instance()
{
    // Never destroyed: engine threads may fire events during static destruction.
    static EngineCallbackTable *table = new EngineCallbackTable;
    return *table;
}

// The pattern for the setters with user data: a new call replaces the earlier registration, and a
// null callback empties the slot. The pointer is kept as given and handed back as the last
// argument, so what it points to must stay alive while events can still fire.
void BIMSetNetworkStatusListenerCallback(BIMNetworkStatusCallback callback, const void *userData)
{
    // set() stores the user data before the function, so an event that already sees the function
    // of a first registration also sees its user data.
    EngineCallbackTable::instance().networkStatusListener.set(callback, userData);
}

// The three status slots share the shape status, int, text, user data, but each has its own status
// type, so a function written for one of them does not fit another without a cast.
void BIMSetConnectStatusCallback(BIMLoginStatusCallback callback, const void *userData)
{
    EngineCallbackTable::instance().connectStatus.set(callback, userData);
}

void BIMSetAfterLoginLoadStatusCallback(BIMLoadingStatusCallback callback, const void *userData)
{
    EngineCallbackTable::instance().afterLoginLoadStatus.set(callback, userData);
}

// Many slots from here on have the same function type, one text and the user data. The compiler
// therefore cannot notice a setter that stores into a neighbour's slot; check the slot name when
// adding or copying one.
void BIMSetErrorMessageCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().errorMessage.set(callback, userData);
}

// Nothing waits for an event under way: a thread that has already read the old function in fire()
// may still call it after this returns. The old function and its user data must remain usable for
// that long.
void BIMSetRecvNewMsgCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().recvNewMsg.set(callback, userData);
}

// A different slot from msgUpdate, which BIMSetMsgUpdateCallback fills; a client that wants both
// events registers twice.
void BIMSetRecvMsgUpdateCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().recvMsgUpdate.set(callback, userData);
}

void BIMSetMsgRevokeCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().msgRevoke.set(callback, userData);
}

void BIMSetSendMessageCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().sendMessage.set(callback, userData);
}

// The function receives the event code first and the text second, so one registration serves all
// values of BIMConvEvent.
void BIMSetConvEventCallback(BIMConvEventCallback callback, const void *userData)
{
    EngineCallbackTable::instance().convEvent.set(callback, userData);
}

// A plain slot: the function gets the text and nothing else, so the client has to reach its own
// state some other way. Passing null empties it, as with the other slots.
void BIMSetDeleteConversationCallback(BIMJsonOnlyCallback callback)
{
    EngineCallbackTable::instance().deleteConversation.set(callback);
}

void BIMSetRecallMsgAckCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().recallMsgAck.set(callback, userData);
}

// Separate from msgReadedReceipt further down; setting one leaves the other as it was.
void BIMSetMessageReadedReceiptAckCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().messageReadedReceiptAck.set(callback, userData);
}

void BIMSetTransferMessageAckCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().transferMessageAck.set(callback, userData);
}

void BIMSetKickedOfflineCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().kickedOffline.set(callback, userData);
}

void BIMSetUserLoginNotifyCallback(BIMJsonOnlyCallback callback)
{
    EngineCallbackTable::instance().userLoginNotify.set(callback);
}

void BIMSetUserLogoutNotifyCallback(BIMJsonOnlyCallback callback)
{
    EngineCallbackTable::instance().userLogoutNotify.set(callback);
}

void BIMSetUserForceExitNotifyCallback(BIMJsonOnlyCallback callback)
{
    EngineCallbackTable::instance().userForceExitNotify.set(callback);
}

void BIMSetAdminForceExitNotifyCallback(BIMJsonOnlyCallback callback)
{
    EngineCallbackTable::instance().adminForceExitNotify.set(callback);
}

// Not the slot of BIMSetAdminDeletedUserNotifyCallback, in spite of the similar name: this one
// carries no user data, that one does, and neither setter touches the other's slot.
void BIMSetAdminDelUserNotifyCallback(BIMJsonOnlyCallback callback)
{
    EngineCallbackTable::instance().adminDelUserNotify.set(callback);
}

void BIMSetUserSelfInfoUpdateCallback(BIMJsonOnlyCallback callback)
{
    EngineCallbackTable::instance().userSelfInfoUpdate.set(callback);
}

void BIMSetInviteGroupMemberCallback(BIMJsonOnlyCallback callback)
{
    EngineCallbackTable::instance().inviteGroupMember.set(callback);
}

void BIMSetFriendAddRequestCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().friendAddRequest.set(callback, userData);
}

void BIMSetApproveFriendApplyCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().approveFriendApply.set(callback, userData);
}

void BIMSetOnAddFriendCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().onAddFriend.set(callback, userData);
}

void BIMSetOnDeleteFriendCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().onDeleteFriend.set(callback, userData);
}

void BIMSetUpdateFriendProfileCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().updateFriendProfile.set(callback, userData);
}

void BIMSetFriendApplyReadedCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().friendApplyReaded.set(callback, userData);
}

void BIMSetAddUserToBlackListCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().addUserToBlackList.set(callback, userData);
}

void BIMSetDelUserFromBlackListCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().delUserFromBlackList.set(callback, userData);
}

void BIMSetCreatedGroupCallback(BIMJsonOnlyCallback callback)
{
    EngineCallbackTable::instance().createdGroup.set(callback);
}

void BIMSetApplyJoinGroupCallback(BIMJsonOnlyCallback callback)
{
    EngineCallbackTable::instance().applyJoinGroup.set(callback);
}

void BIMSetApproveJoinGroupApplyCallback(BIMJsonOnlyCallback callback)
{
    EngineCallbackTable::instance().approveJoinGroupApply.set(callback);
}

void BIMSetQuitGroupCallback(BIMJsonOnlyCallback callback)
{
    EngineCallbackTable::instance().quitGroup.set(callback);
}

// The only plain slot whose function takes two texts, hence its own callback type instead of
// BIMJsonOnlyCallback.
void BIMSetGroupAddedMemberCallback(BIMGroupJsonCallback callback)
{
    EngineCallbackTable::instance().groupAddedMember.set(callback);
}

void BIMSetModifyGroupMemberCallback(BIMJsonOnlyCallback callback)
{
    EngineCallbackTable::instance().modifyGroupMember.set(callback);
}

void BIMSetDeleteGroupMemberCallback(BIMJsonOnlyCallback callback)
{
    EngineCallbackTable::instance().deleteGroupMember.set(callback);
}

void BIMSetDismissGroupCallback(BIMJsonOnlyCallback callback)
{
    EngineCallbackTable::instance().dismissGroup.set(callback);
}

// Unlike the group setters just above, this one takes user data, so its function has a second
// parameter and cannot be shared with theirs.
void BIMSetUpdateGroupCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().updateGroup.set(callback, userData);
}

void BIMSetUpdateRemarkCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().updateRemark.set(callback, userData);
}

void BIMSetAccountAddEmojisCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().accountAddEmojis.set(callback, userData);
}

void BIMSetAccountDelEmojisCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().accountDelEmojis.set(callback, userData);
}

void BIMSetAccountUpdEmojisCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().accountUpdEmojis.set(callback, userData);
}

void BIMSetMsgReadedReceiptCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().msgReadedReceipt.set(callback, userData);
}

void BIMSetMsgUpdateCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().msgUpdate.set(callback, userData);
}

// The function gets one text, three unsigned numbers and then the user data; their order is fixed
// by the slot's template arguments in the table.
void BIMSetMsgElemUploadProgressCallback(BIMProgressCallback callback, const void *userData)
{
    EngineCallbackTable::instance().msgElemUploadProgress.set(callback, userData);
}

// The slot has no event arguments at all, so fire() calls the function with the user data alone.
void BIMSetUserSigExpiredCallback(BIMUserDataCallback callback, const void *userData)
{
    EngineCallbackTable::instance().userSigExpired.set(callback, userData);
}

void BIMSetAddFriendGroupCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().addFriendGroup.set(callback, userData);
}

void BIMSetAddFriendGroupItemCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().addFriendGroupItem.set(callback, userData);
}

void BIMSetRemoveFriendGroupItemCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().removeFriendGroupItem.set(callback, userData);
}

void BIMSetRenameFriendGroupCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().renameFriendGroup.set(callback, userData);
}

void BIMSetApplyTransferConversationNotifyCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().applyTransferConversationNotify.set(callback, userData);
}

void BIMSetApprovTransferConversationApplyNotifyCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().approvTransferConversationApplyNotify.set(callback, userData);
}

void BIMSetRepeatLoginNotifyCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().repeatLoginNotify.set(callback, userData);
}

void BIMSetAdminDeletedUserNotifyCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().adminDeletedUserNotify.set(callback, userData);
}

void BIMSetCreateConversationNotifyCallback(BIMJsonCallback callback, const void *userData)
{
    EngineCallbackTable::instance().createConversationNotify.set(callback, userData);
}

void BIMRemoveRecvNewMsgCallback(BIMJsonCallback callback)
{
    EngineCallbackTable::instance().removedRecvNewMsg.set(callback, nullptr);
}

// Waits until sinks running on other threads have returned, so the old sink's user data can be
// released afterwards. The caller must not hold a lock that its sink also takes, or both would
// wait for each other. Called from inside the sink, it does not wait.
void BIMSetLogCallback(BIMLogLevel level, BIMLogCallback callback, const void *userData)
{
    replaceLogSink(level, callback, userData);
}

} // namespace IM
} // namespace Brevanto
