#pragma once

// Exported setters of the engine's event callbacks. Each stores the function (and, where the shape has
// one, the user-data word) in the engine's process-wide callback table, replacing what was there.
// Passing a null function stops the event. Set them before BIMManager::init and before login.

#include "bimsdk/bimdefine.h"
#include "bimsdk/bimsdk_global.h"

namespace Brevanto {
namespace IM {

BIMSDK_EXPORT void BIMSetNetworkStatusListenerCallback(BIMNetworkStatusCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetConnectStatusCallback(BIMLoginStatusCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetAfterLoginLoadStatusCallback(BIMLoadingStatusCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetErrorMessageCallback(BIMJsonCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetRecvNewMsgCallback(BIMJsonCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetRecvMsgUpdateCallback(BIMJsonCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetMsgRevokeCallback(BIMJsonCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetSendMessageCallback(BIMJsonCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetConvEventCallback(BIMConvEventCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetDeleteConversationCallback(BIMJsonOnlyCallback callback);
BIMSDK_EXPORT void BIMSetRecallMsgAckCallback(BIMJsonCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetMessageReadedReceiptAckCallback(BIMJsonCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetTransferMessageAckCallback(BIMJsonCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetKickedOfflineCallback(BIMJsonCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetUserLoginNotifyCallback(BIMJsonOnlyCallback callback);
BIMSDK_EXPORT void BIMSetUserLogoutNotifyCallback(BIMJsonOnlyCallback callback);
BIMSDK_EXPORT void BIMSetUserForceExitNotifyCallback(BIMJsonOnlyCallback callback);
BIMSDK_EXPORT void BIMSetAdminForceExitNotifyCallback(BIMJsonOnlyCallback callback);
BIMSDK_EXPORT void BIMSetAdminDelUserNotifyCallback(BIMJsonOnlyCallback callback);
BIMSDK_EXPORT void BIMSetUserSelfInfoUpdateCallback(BIMJsonOnlyCallback callback);
BIMSDK_EXPORT void BIMSetInviteGroupMemberCallback(BIMJsonOnlyCallback callback);
BIMSDK_EXPORT void BIMSetFriendAddRequestCallback(BIMJsonCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetApproveFriendApplyCallback(BIMJsonCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetOnAddFriendCallback(BIMJsonCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetOnDeleteFriendCallback(BIMJsonCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetUpdateFriendProfileCallback(BIMJsonCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetFriendApplyReadedCallback(BIMJsonCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetAddUserToBlackListCallback(BIMJsonCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetDelUserFromBlackListCallback(BIMJsonCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetCreatedGroupCallback(BIMJsonOnlyCallback callback);
BIMSDK_EXPORT void BIMSetApplyJoinGroupCallback(BIMJsonOnlyCallback callback);
BIMSDK_EXPORT void BIMSetApproveJoinGroupApplyCallback(BIMJsonOnlyCallback callback);
BIMSDK_EXPORT void BIMSetQuitGroupCallback(BIMJsonOnlyCallback callback);
BIMSDK_EXPORT void BIMSetGroupAddedMemberCallback(BIMGroupJsonCallback callback);
BIMSDK_EXPORT void BIMSetModifyGroupMemberCallback(BIMJsonOnlyCallback callback);
BIMSDK_EXPORT void BIMSetDeleteGroupMemberCallback(BIMJsonOnlyCallback callback);
BIMSDK_EXPORT void BIMSetDismissGroupCallback(BIMJsonOnlyCallback callback);
BIMSDK_EXPORT void BIMSetUpdateGroupCallback(BIMJsonCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetUpdateRemarkCallback(BIMJsonCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetAccountAddEmojisCallback(BIMJsonCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetAccountDelEmojisCallback(BIMJsonCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetAccountUpdEmojisCallback(BIMJsonCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetMsgReadedReceiptCallback(BIMJsonCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetMsgUpdateCallback(BIMJsonCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetMsgElemUploadProgressCallback(BIMProgressCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetUserSigExpiredCallback(BIMUserDataCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetAddFriendGroupCallback(BIMJsonCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetAddFriendGroupItemCallback(BIMJsonCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetRemoveFriendGroupItemCallback(BIMJsonCallback callback, const void *userData);
BIMSDK_EXPORT void BIMSetRenameFriendGroupCallback(BIMJsonCallback callback, const void *userData);
// Customer-service notices. Each callback gets the notice's JSON text on the request worker.
// Another agent asks to hand a conversation to this agent.
BIMSDK_EXPORT void BIMSetApplyTransferConversationNotifyCallback(BIMJsonCallback callback, const void *userData);
// The other agent's answer to a transfer request of this agent.
BIMSDK_EXPORT void BIMSetApprovTransferConversationApplyNotifyCallback(BIMJsonCallback callback, const void *userData);
// The account logged in again elsewhere (fired beside the kicked-offline callback).
BIMSDK_EXPORT void BIMSetRepeatLoginNotifyCallback(BIMJsonCallback callback, const void *userData);
// An administrator deleted a user (fired beside the admin-deleted-user callback).
BIMSDK_EXPORT void BIMSetAdminDeletedUserNotifyCallback(BIMJsonCallback callback, const void *userData);
// A conversation was created for this agent.
BIMSDK_EXPORT void BIMSetCreateConversationNotifyCallback(BIMJsonCallback callback, const void *userData);
// Kept in a slot of its own; the callback set with BIMSetRecvNewMsgCallback stays in force.
BIMSDK_EXPORT void BIMRemoveRecvNewMsgCallback(BIMJsonCallback callback);

// Log sink and level ceiling: lines of level L are made only when a sink is set and the ceiling is at
// least L. A null sink turns logging off.
BIMSDK_EXPORT void BIMSetLogCallback(BIMLogLevel level, BIMLogCallback callback, const void *userData);

} // namespace IM
} // namespace Brevanto
