/*
 * Routes each pushed frame to a handler by its command id, and keeps process-wide figures and a
 * hook for the batches in which received messages are stored. The constructor fills the command
 * table, and proto_run looks handlers up in it without a lock, so registration belongs to
 * construction, before frames are dispatched. Around each handler, proto_run also decides whether
 * the group of held new messages stays open, is closed before the handler runs, or is handed to
 * the worker after it.
 */
#include "bimsdk/network/protocolmanager.h"

#include "bimsdk/enginelog.h"
#include "bimsdk/network/pipelineclient.h"
#include "bimsdk/network/pipelineframe.h"
#include "bimsdk/network/protocolmanager_p.h"
#include "bimsdk/network/protocols/tcpcustomemoji.h"
#include "bimsdk/network/protocols/tcpcustomerservice.h"
#include "bimsdk/threadpool.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <utility>

namespace Brevanto {
namespace IM {

namespace PushCommand {
constexpr int kUpdateUserSelfInfo = 1010;
constexpr int kUpdateFriendProfile = 1011;
constexpr int kCreateGroup = 1012;
constexpr int kUpdateGroup = 1013;
constexpr int kApplyFriend = 1015;
constexpr int kAddFriendOK = 1016;
constexpr int kDeleteFriend = 1019;
constexpr int kApplyJoinGroup = 1023;
constexpr int kApproveJoinGroupApply = 1024;
constexpr int kInviteGroupMember = 1025;
constexpr int kQuitGroup = 1026;
constexpr int kAddedGroupNewMember = 1027;
constexpr int kModifyGroupMember = 1028;
constexpr int kDeleteGroupMember = 1029;
constexpr int kDismissGroup = 1040;
constexpr int kUpdateGroupRemark = 1041;
constexpr int kApproveFriendApply = 1048;
// The same id as PipelineCommand::kRecallMessageAck.
constexpr int kRecallMsgAck = 1051;
// Differs from PipelineCommand::kRecallMessage, which is 1050, so the two constants cannot stand
// in for each other.
constexpr int kRecallMessage = 1052;
constexpr int kReadedReceipt = 1053;
constexpr int kMessageUpdate = 1060;
constexpr int kUserLoginNotify = 1073;
constexpr int kUserLogoutNotify = 1074;
constexpr int kUserForceExitNotify = 1083;
constexpr int kKickedOffline = 1085;
constexpr int kReadedReceiptAck = 1107;
constexpr int kSingleOfflineMessage = 1108;
constexpr int kGroupOfflineMessage = 1109;
constexpr int kAdminForceExitNotify = 3000;
constexpr int kAdminDelUserNotify = 3001;
constexpr int kFriendApplyReaded = 4000;
constexpr int kAddFriendGroup = 4001;
constexpr int kIgnoredFirst = 4002;
constexpr int kIgnoredSecond = 4003;
constexpr int kRenameFriendGroup = 4004;
constexpr int kAddUserToBlackList = 4005;
constexpr int kDelUserFromBlackList = 4006;
constexpr int kConversationUpdate = 5010;
constexpr int kDeleteConversation = 5011;
} // namespace PushCommand

namespace pushdetail {

void postTask(std::function<void()> task)
{
    ThreadPool::instance().enqueue(std::move(task));
}

namespace {
// Guards only the hook. The store times have a mutex of their own, and the two counters are atomic
// and need none.
std::mutex g_hookMutex;
std::function<void()> g_afterBatchCommit;
std::atomic<std::uint64_t> g_receiveTransactions{0};
std::atomic<std::uint64_t> g_receivedInTransactions{0};
// Bounds the memory used when nobody collects the times.
constexpr size_t kKeptStoreTimes = 4096;
std::mutex g_storeTimesMutex;
std::deque<std::chrono::steady_clock::duration> g_storeTimes;
} // namespace

ReceiveBatchCounts receiveBatchCounts()
{
    ReceiveBatchCounts counts;
    // Read in the reverse of the order in which countReceiveTransaction writes, so the message
    // total covers at least the transactions counted here. It may already include messages of a
    // transaction that is still being recorded.
    counts.transactions = g_receiveTransactions.load();
    counts.messages = g_receivedInTransactions.load();
    return counts;
}

void countReceiveTransaction(std::size_t messages, std::chrono::steady_clock::duration storeTime)
{
    // Messages go up before transactions; receiveBatchCounts relies on this order.
    g_receivedInTransactions += messages;
    ++g_receiveTransactions;
    std::lock_guard<std::mutex> lock(g_storeTimesMutex);
    // With 4096 times kept, the next one pushes out the oldest, so the queue holds the latest
    // 4096.
    if (g_storeTimes.size() >= kKeptStoreTimes)
        g_storeTimes.pop_front();
    g_storeTimes.push_back(storeTime);
}

std::vector<std::chrono::steady_clock::duration> takeReceiveStoreTimes()
{
    std::lock_guard<std::mutex> lock(g_storeTimesMutex);
    // Copying and clearing under one lock means a time recorded meanwhile is neither lost nor
    // returned twice.
    std::vector<std::chrono::steady_clock::duration> times(g_storeTimes.begin(), g_storeTimes.end());
    g_storeTimes.clear();
    return times;
}

void setAfterBatchCommit(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    // An empty function switches the hook off.
    g_afterBatchCommit = std::move(hook);
}

void afterBatchCommit()
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        // The hook is copied so that it runs without the lock: it may call setAfterBatchCommit
        // itself without a deadlock, and a slow hook holds up nobody who sets a new one. A hook
        // that has just been replaced can therefore still run once more.
        hook = g_afterBatchCommit;
    }
    if (hook)
        hook();
}

void acknowledge(const std::string &msgId)
{
    // sendAck returns nothing, so the caller does not learn here whether the acknowledgement went
    // out.
    PipelineClient::getInstance()->sendAck(PipelineCommand::kPushAck, msgId);
}

} // namespace pushdetail

ProtocolManager &ProtocolManager::instance()
{
    // The table is complete before any caller gets the reference, because the constructor builds
    // it during this initialisation.
    static ProtocolManager manager;
    return manager;
}

ProtocolManager::ProtocolManager()
{
    initProtocols();
}

void ProtocolManager::add(int cmd, void (ProtocolManager::*handler)(const std::string &, const Json::Value &))
{
    // Wraps the member function so that it fits the same table as free handlers. The captured this
    // stays valid because the manager cannot be copied and owns the table. Assigning through []
    // means a later entry for the same id replaces the earlier one.
    m_commands[cmd] = [this, handler](const std::string &text, const Json::Value &json) {
        (this->*handler)(text, json);
    };
}

void ProtocolManager::registerCommand(int cmd, CommandHandler handler)
{
    m_commands[cmd] = std::move(handler);
}

void ProtocolManager::initProtocols()
{
    using namespace PushCommand;
    // The ids in this list are all different, so its order does not matter. The protocol objects
    // registered at the end come later and would replace an entry with the same id.
    add(kUpdateUserSelfInfo, &ProtocolManager::onMessageUpdateUserSelfInfo);
    add(kUpdateFriendProfile, &ProtocolManager::onMessageUpdateFriendProfile);
    add(kCreateGroup, &ProtocolManager::onMessageCreateGroup);
    add(kUpdateGroup, &ProtocolManager::onMessageUpdateGroup);
    add(kApplyFriend, &ProtocolManager::onMessageApplyFriend);
    add(kAddFriendOK, &ProtocolManager::onMessageAddFriendOK);
    add(kDeleteFriend, &ProtocolManager::onMessageDeleteFriend);
    add(kApplyJoinGroup, &ProtocolManager::onMessageApplyJoinGroup);
    add(kApproveJoinGroupApply, &ProtocolManager::onMessageApproveJoinGroupApply);
    add(kInviteGroupMember, &ProtocolManager::onMessageInviteGroupMember);
    add(kQuitGroup, &ProtocolManager::onMessageQuitGroup);
    add(kAddedGroupNewMember, &ProtocolManager::onMessageAddedGroupNewMember);
    add(kModifyGroupMember, &ProtocolManager::onMessageModifyGroupMember);
    add(kDeleteGroupMember, &ProtocolManager::onMessageDeleteGroupMember);
    add(kDismissGroup, &ProtocolManager::onMessageDismissGroup);
    add(kUpdateGroupRemark, &ProtocolManager::onMessageUpdateGroupRemark);
    add(kApproveFriendApply, &ProtocolManager::onMessageApproveFriendApply);
    add(PipelineCommand::kTransferMessageAck, &ProtocolManager::onMessageTransferMessageAck);
    add(kRecallMsgAck, &ProtocolManager::onMessageRecallMsgAck);
    add(kRecallMessage, &ProtocolManager::onMessageRecallMessage);
    add(kReadedReceipt, &ProtocolManager::onMessageMessageReadedReceipt);
    add(kMessageUpdate, &ProtocolManager::onReceiveMessageUpdate);
    add(PipelineCommand::kMessageUpdateAck, &ProtocolManager::onReceiveMessageUpdateAck);
    add(kUserLoginNotify, &ProtocolManager::onMessageUserLoginNotify);
    add(kUserLogoutNotify, &ProtocolManager::onMessageUserLogoutNotify);
    add(kUserForceExitNotify, &ProtocolManager::onMessageUserForceExitNotify);
    add(kKickedOffline, &ProtocolManager::onMessageKickedOffline);
    add(PipelineCommand::kSingleMessage, &ProtocolManager::onReceiveSingleNewMessage);
    add(PipelineCommand::kGroupMessage, &ProtocolManager::onReceiveGroupChatNewMessage);
    // Commands 1106 and 1053 share one handler.
    add(PipelineCommand::kReadReceipt, &ProtocolManager::onMessageMessageReadedReceipt);
    add(kReadedReceiptAck, &ProtocolManager::onMessageReadedReceiptAck);
    add(kSingleOfflineMessage, &ProtocolManager::onReceiveSingleOfflineNewMessage);
    add(kGroupOfflineMessage, &ProtocolManager::onReceiveGroupChatOfflineNewMessage);
    add(kAdminForceExitNotify, &ProtocolManager::onMessageAdminForceExitNotify);
    add(kAdminDelUserNotify, &ProtocolManager::onMessageAdminDelUserNotify);
    add(kFriendApplyReaded, &ProtocolManager::onMessageFriendApplyReaded);
    add(kAddFriendGroup, &ProtocolManager::onMessageAddFriendGroup);
    // Registered with an empty handler so that these two ids do not reach the "not found" warning
    // in proto_run.
    add(kIgnoredFirst, &ProtocolManager::ignoreMessage);
    add(kIgnoredSecond, &ProtocolManager::ignoreMessage);
    add(kRenameFriendGroup, &ProtocolManager::onMessageRenameFriendGroup);
    add(kAddUserToBlackList, &ProtocolManager::onMessageAddUserToBlackList);
    add(kDelUserFromBlackList, &ProtocolManager::onMessageDelUserFromBlackList);
    add(kConversationUpdate, &ProtocolManager::onMessageConverSationUpdate);
    add(kDeleteConversation, &ProtocolManager::onMessageDeleteConversation);

    // The sticker pushes are handled by a protocol object of their own, which adds them to this table.
    m_customEmoji = std::make_shared<TcpCustomEmoji>(this);
    // The object holds a plain pointer to the manager, which in turn owns it.
    m_customEmoji->registerProtocols();
    // Takes the manager as an argument because instance() is still constructing it: calling
    // instance() from here would enter the static's initialisation again, which is undefined
    // behaviour.
    registerCustomerServiceProtocols(*this);
}

void ProtocolManager::proto_run(int cmd, const std::string &text, const Json::Value &json, bool moreWaiting)
{
    // Scope guard: its destructor runs after the handler on each way out, early returns and
    // exceptions included, so held messages are not left behind. In a burst of three 1103 frames
    // with moreWaiting true, true, false, the first two leave the group held and the third flushes
    // it. A frame of another kind flushes even when moreWaiting is true.
    struct HandOver
    {
        ProtocolManager &manager;
        bool hold;
        ~HandOver()
        {
            if (!hold)
                manager.flushNewMessages();
        }
    } handOver{*this, moreWaiting && isNewMessageCommand(cmd)};
    // Must come before the handler. If a recall (1052) follows a new message (1103), the message's
    // task has to be queued ahead of the one for the recall, or the recall could run before its
    // message is stored.
    if (!isNewMessageCommand(cmd))
        closeHeldMessages();
    if (cmd == PipelineCommand::kSingleMessageAck || cmd == PipelineCommand::kGroupMessageAck ||
        cmd == PipelineCommand::kSingleOfflineMessageAck || cmd == PipelineCommand::kGroupOfflineMessageAck) {
        // Table handlers are not told the command id, but this one needs it to tell the four kinds
        // apart, so it is called directly. A table entry under one of these ids would never be
        // reached.
        onMessageAck(cmd, text, json);
        return;
    }
    auto handler = m_commands.find(cmd);
    if (handler == m_commands.end()) {
        // An unknown command is only logged; nothing is acknowledged here.
        BIMLOG_WARN("ProtocolManager::proto_run cmd = %d, not found!", cmd);
        return;
    }
    handler->second(text, json);
}

std::vector<int> ProtocolManager::commands() const
{
    // These four are listed by hand because proto_run handles them outside the table.
    std::vector<int> all = {PipelineCommand::kSingleMessageAck, PipelineCommand::kGroupMessageAck,
                            PipelineCommand::kSingleOfflineMessageAck, PipelineCommand::kGroupOfflineMessageAck};
    for (const auto &entry : m_commands)
        all.push_back(entry.first);
    // The map's keys are already in order, but the four ids in front are not part of that order:
    // 1147 would stand before 1010.
    std::sort(all.begin(), all.end());
    // Drops the second copy if one of the four was also registered in the table.
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

void ProtocolManager::ignoreMessage(const std::string &, const Json::Value &) {}

} // namespace IM
} // namespace Brevanto
