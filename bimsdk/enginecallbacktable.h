#pragma once

// The process-wide table of the client's event callbacks and log settings. Code that detects an event
// reads the slot at that moment and calls the function when one is set. Slots are plain atomics so that
// a setter racing with an event never tears a pointer; there is no other locking.

#include "bimsdk/bimdefine.h"

#include <atomic>
#include <shared_mutex>

namespace Brevanto {
namespace IM {

// A slot whose function takes the event's arguments followed by the user-data word.
template<typename... Args> class CallbackSlot
{
public:
    using Function = void (*)(Args..., const void *);

    void set(Function function, const void *userData)
    {
        m_userData.store(userData);
        m_function.store(function);
    }
    Function function() const { return m_function.load(); }
    const void *userData() const { return m_userData.load(); }
    bool isSet() const { return m_function.load() != nullptr; }

    // Calls the function with the arguments and the slot's user data; does nothing when unset.
    void fire(Args... args) const
    {
        if (Function function = m_function.load())
            function(args..., m_userData.load());
    }

private:
    std::atomic<Function> m_function{nullptr};
    std::atomic<const void *> m_userData{nullptr};
};

// A slot whose function takes no user data.
template<typename... Args> class PlainCallbackSlot
{
public:
    using Function = void (*)(Args...);

    void set(Function function) { m_function.store(function); }
    Function function() const { return m_function.load(); }
    bool isSet() const { return m_function.load() != nullptr; }

    void fire(Args... args) const
    {
        if (Function function = m_function.load())
            function(args...);
    }

private:
    std::atomic<Function> m_function{nullptr};
};

class EngineCallbackTable
{
public:
    static EngineCallbackTable &instance();

    CallbackSlot<BIMNetworkStatus, int, const char *> networkStatusListener;
    CallbackSlot<BIMLoginStatus, int, const char *> connectStatus;
    CallbackSlot<BIMLoadingStatus, int, const char *> afterLoginLoadStatus;
    CallbackSlot<const char *> errorMessage;
    CallbackSlot<const char *> recvNewMsg;
    CallbackSlot<const char *> recvMsgUpdate;
    CallbackSlot<const char *> msgRevoke;
    CallbackSlot<const char *> sendMessage;
    CallbackSlot<BIMConvEvent, const char *> convEvent;
    PlainCallbackSlot<const char *> deleteConversation;
    CallbackSlot<const char *> recallMsgAck;
    CallbackSlot<const char *> messageReadedReceiptAck;
    CallbackSlot<const char *> transferMessageAck;
    CallbackSlot<const char *> kickedOffline;
    PlainCallbackSlot<const char *> userLoginNotify;
    PlainCallbackSlot<const char *> userLogoutNotify;
    PlainCallbackSlot<const char *> userForceExitNotify;
    PlainCallbackSlot<const char *> adminForceExitNotify;
    PlainCallbackSlot<const char *> adminDelUserNotify;
    PlainCallbackSlot<const char *> userSelfInfoUpdate;
    PlainCallbackSlot<const char *> inviteGroupMember;
    CallbackSlot<const char *> friendAddRequest;
    CallbackSlot<const char *> approveFriendApply;
    CallbackSlot<const char *> onAddFriend;
    CallbackSlot<const char *> onDeleteFriend;
    CallbackSlot<const char *> updateFriendProfile;
    CallbackSlot<const char *> friendApplyReaded;
    CallbackSlot<const char *> addUserToBlackList;
    CallbackSlot<const char *> delUserFromBlackList;
    PlainCallbackSlot<const char *> createdGroup;
    PlainCallbackSlot<const char *> applyJoinGroup;
    PlainCallbackSlot<const char *> approveJoinGroupApply;
    PlainCallbackSlot<const char *> quitGroup;
    PlainCallbackSlot<const char *, const char *> groupAddedMember;
    PlainCallbackSlot<const char *> modifyGroupMember;
    PlainCallbackSlot<const char *> deleteGroupMember;
    PlainCallbackSlot<const char *> dismissGroup;
    CallbackSlot<const char *> updateGroup;
    CallbackSlot<const char *> updateRemark;
    CallbackSlot<const char *> accountAddEmojis;
    CallbackSlot<const char *> accountDelEmojis;
    CallbackSlot<const char *> accountUpdEmojis;
    CallbackSlot<const char *> msgReadedReceipt;
    CallbackSlot<const char *> msgUpdate;
    CallbackSlot<const char *, unsigned int, unsigned int, unsigned int> msgElemUploadProgress;
    CallbackSlot<> userSigExpired;
    CallbackSlot<const char *> addFriendGroup;
    CallbackSlot<const char *> addFriendGroupItem;
    CallbackSlot<const char *> removeFriendGroupItem;
    CallbackSlot<const char *> renameFriendGroup;
    CallbackSlot<const char *> applyTransferConversationNotify;
    CallbackSlot<const char *> approvTransferConversationApplyNotify;
    CallbackSlot<const char *> repeatLoginNotify;
    CallbackSlot<const char *> adminDeletedUserNotify;
    CallbackSlot<const char *> createConversationNotify;
    CallbackSlot<const char *> removedRecvNewMsg; // Stored by BIMRemoveRecvNewMsgCallback; nothing reads it.

    // Log settings: level ceiling, sink and the sink's user data. The sink runs with logMutex held shared and is
    // replaced with it held exclusively (replaceLogSink in enginelog.h), so a replaced sink and its user data are
    // no longer in use once the setter returns.
    std::atomic<BIMLogLevel> logLevel{kBIMLogOff};
    std::atomic<BIMLogCallback> logSink{nullptr};
    std::atomic<const void *> logUserData{nullptr};
    std::shared_mutex logMutex;

private:
    EngineCallbackTable() = default;
};

} // namespace IM
} // namespace Brevanto
