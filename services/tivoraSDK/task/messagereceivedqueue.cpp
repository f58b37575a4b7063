/*
 * Receives packets from the server and routes them by apiId. Live chat messages (1003) are put in
 * a list that the queue's thread stores in batches, leaving out those already stored; other live
 * packets go to the client's managers directly from slot_packetReceived. A page of offline
 * messages (1101) is replayed record by record in receiveOfflineMessageResponse, which then moves
 * the received time and asks for the next page or ends the pull. m_mutex guards the list and
 * m_idle, through which a push wakes the waiting thread. Nothing is taken from the list before
 * startReceived().
 */
#include "task/messagereceivedqueue.h"

#include "accountevents.h"
#include "cache/dao/chatmsgdao.h"
#include "client/client.h"
#include "client/receivedtime.h"
#include "client/tivoracontactmanager.h"
#include "client/tivoraencryprotocol.h"
#include "client/tivoragroupmanager.h"
#include "client/tivoramessagemanager.h"
#include "client/tivorasysnotifymanager.h"
#include "client/tivorausermanager.h"
#include "log/logtext.h"
#include "packet/contactpackets.h"
#include "packet/grouppackets.h"
#include "sdklog.h"
#include "sdktimings.h"
#include "task/queuesupport.h"
#include "tivoraimservice.h"
#include "tivorainfrastructure.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QMutexLocker>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using Tivora::IM::Client;
using Tivora::IM::TivoraMessageManager;

namespace {

// The most chat messages stored in one commit.
constexpr int kStoredTogether = 100;

// What the log says of a packet: its ids and codes, never its texts.
QString jsonText(const QJsonObject &json)
{
    return LogText::ofValue(json);
}

void stopReceivedQueue()
{
    MessageReceivedQueue::intance()->stop();
}

// Guards the hook, which one thread may set while another is about to call it.
QMutex g_hookMutex;
std::function<void()> g_beforeOfflineRunStored;

void beforeOfflineRunStored()
{
    std::function<void()> hook;
    {
        // The hook is copied under the lock and called without it, so a hook that calls
        // setBeforeOfflineRunStored() itself does not deadlock, and replacing it does not destroy
        // the function while it runs.
        QMutexLocker locker(&g_hookMutex);
        hook = g_beforeOfflineRunStored;
    }
    if (hook)
        hook();
}

} // namespace

void MessageReceivedQueue::setBeforeOfflineRunStored(std::function<void()> hook)
{
    QMutexLocker locker(&g_hookMutex);
    g_beforeOfflineRunStored = std::move(hook);
}

MessageReceivedQueue *MessageReceivedQueue::intance()
{
    static MessageReceivedQueue *const queue = tivoraSDK::startQueue(new MessageReceivedQueue, stopReceivedQueue);
    return queue;
}

MessageReceivedQueue::MessageReceivedQueue()
    : QThread(nullptr)
{
    connect(AccountEvents::instance(), &AccountEvents::logout, this, &MessageReceivedQueue::slot_logout,
            Qt::QueuedConnection);
}

MessageReceivedQueue::~MessageReceivedQueue() = default;

void MessageReceivedQueue::startReceived()
{
    m_isStart = true;
    qDebug() << "MessageReceivedQueue::startReceived m_isStart:" << m_isStart.load();
}

void MessageReceivedQueue::pushMessage(const QJsonObject &jsonObject)
{
    QMutexLocker locker(&m_mutex);
    m_messageJsonObjectList.append(jsonObject);
    // One wake is enough: the thread takes everything waiting when it runs.
    if (m_idle) {
        // run() raises the flag just before it waits and the first push lowers it, both under
        // m_mutex. Of three pushes that arrive before the thread wakes, only the first signals.
        m_idle = false;
        m_pushed.wakeOne();
    }
}

int MessageReceivedQueue::waitingCount()
{
    QMutexLocker locker(&m_mutex);
    return m_messageJsonObjectList.size();
}

void MessageReceivedQueue::stop()
{
    m_stopping = true;
    {
        // run() tests m_stopping under this same mutex before it waits. So it either sees the flag
        // or is already waiting when the wake comes; without the lock the wake could fall between
        // its test and its wait and be lost until the poll time ran out.
        QMutexLocker locker(&m_mutex);
        m_pushed.wakeAll();
    }
    wait();
}

void MessageReceivedQueue::slot_logout()
{
    qDebug() << "MessageReceivedQueue::slot_logout begin";
    // A batch that run() has already taken is not affected and is still stored.
    QMutexLocker locker(&m_mutex);
    m_messageJsonObjectList.clear();
    qDebug() << "MessageReceivedQueue::slot_logout end";
}

void MessageReceivedQueue::run()
{
    qDebug() << "MessageReceivedQueue::run m_isStart:" << m_isStart.load();
    while (!m_isStart && !m_stopping)
        tivoraSDK::waitOnePoll(m_stopping);
    m_isRunning = true;
    while (!m_stopping) {
        // What is waiting is stored in one commit, up to a bound that keeps the receipts of a long burst coming.
        QList<QJsonObject> waiting;
        {
            QMutexLocker locker(&m_mutex);
            // A short list is swapped out whole, which copies no messages and keeps the lock
            // brief. With 250 waiting, the passes take 100, 100 and then 50, oldest first.
            if (m_messageJsonObjectList.size() <= kStoredTogether) {
                waiting.swap(m_messageJsonObjectList);
            } else {
                waiting = m_messageJsonObjectList.mid(0, kStoredTogether);
                m_messageJsonObjectList.erase(m_messageJsonObjectList.begin(),
                                              m_messageJsonObjectList.begin() + kStoredTogether);
            }
        }
        if (waiting.isEmpty()) {
            QMutexLocker locker(&m_mutex);
            // The lock was released after the list was found empty, so a push may have come in
            // between and is looked for again here. The wait releases the mutex while it sleeps
            // and is bounded by the poll time; after a wake or a timeout the loop starts over and
            // tests both the list and the flag.
            if (m_messageJsonObjectList.isEmpty() && !m_stopping) {
                m_idle = true;
                m_pushed.wait(&m_mutex, static_cast<unsigned long>(tivoraSDK::sdkTimings().queuePoll.count()));
                m_idle = false;
            }
            continue;
        }
        // The batch may consist of duplicates alone, in which case nothing is left to save.
        waiting = withoutStored(waiting);
        if (!waiting.isEmpty())
            Client::instance()->messageManager().saveOnlineMessages(waiting);
    }
}

// Looks up the ids of the whole batch with one call instead of one per message. ids and messages
// run in parallel, so ids.at(i) belongs to messages.at(i), and the order of the kept messages does
// not change.
QList<QJsonObject> MessageReceivedQueue::withoutStored(const QList<QJsonObject> &messages)
{
    QStringList ids;
    ids.reserve(messages.size());
    for (const QJsonObject &message : messages)
        ids << message.value(QStringLiteral("id")).toString();
    const QSet<QString> stored = ChatMsgDao().storedOf(ids);
    if (stored.isEmpty())
        return messages;
    QList<QJsonObject> kept;
    for (int i = 0; i < messages.size(); ++i) {
        if (!stored.contains(ids.at(i))) {
            kept << messages.at(i);
            continue;
        }
        // The record the dispatch wrote when it made this check itself, under its name.
        TivoraLog::instance()->log(__FILE__, "slot_packetReceived", __LINE__, TivoraLog::Error, QStringLiteral("-"),
                                   QStringLiteral("-"), QStringLiteral(TIVORA_SDK_VERSION), QStringLiteral("tivorasdk"),
                                   QStringLiteral("重复消息 msgId： %1").arg(ids.at(i)));
    }
    return kept;
}

// The order of the checks matters: offline pages, login answers and replies to the account's own
// messages are passed on before the duplicate check, and chat messages leave it to the queue's
// thread. The remaining packets are checked here and then dispatched.
void MessageReceivedQueue::slot_packetReceived(QJsonObject jsonObject, bool &handled)
{
    // Set before any check, so duplicates and unknown packets count as handled too.
    handled = true;
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    const int apiId = jsonObject.value(QStringLiteral("apiId")).toInt();

    if (apiId == 1101) {
        receiveOfflineMessageResponse(GetMessageResponsePacket(jsonObject));
        return;
    }

    const QString id = jsonObject.value(QStringLiteral("id")).toString();
    const int from = jsonObject.value(QStringLiteral("from")).toInt();
    const int reply = jsonObject.value(QStringLiteral("reply")).toInt();

    if (apiId == 1002) {
        qDebug().noquote() << "MessageReceivedQueue::slot_packetReceived 1002:" << jsonText(jsonObject);
        emit TivoraIMService::intance()->responseImLogin(jsonObject);
        return;
    }
    bool signedIn = false;
    // signedIn stays false when the user id is no number, such as an empty one. Without it, myId
    // would be 0 and would match a packet that has no "from", which also reads as 0.
    const int myId = account.userId.toInt(&signedIn);
    // A chat packet from this account with reply 1 goes to the callback instead of being queued as
    // a received message. One from this account with another reply value is queued like anyone
    // else's.
    if (apiId == 1003 && signedIn && from == myId && reply == 1) {
        Client::instance()->messageManager().responseImCallbackReceiveMessage(MessagePacket(jsonObject));
        return;
    }

    // A chat message's id is looked up on the queue's thread, with those stored in the same commit.
    if (apiId == 1003) {
        pushMessage(jsonObject);
        return;
    }
    // A packet without an id cannot be looked up and goes on to the dispatch.
    if (!id.isEmpty() && ChatMsgDao().isStored(id)) {
        TVSDKLOG_ERROR(QStringLiteral("tivorasdk"), QStringLiteral("重复消息 msgId： %1").arg(id));
        return;
    }
    // A missing or non-numeric apiId reads as 0 and is dropped without a log entry.
    if (apiId <= 0)
        return;

    Client *client = Client::instance();
    switch (apiId) {
    case 1010:
        client->userManager().receivedUpdateUser(UpdateUserPacket(jsonObject));
        break;
    case 1011:
        client->contactManager().ReceivedUpdateFriendSetPacketResponse(UpdateFriendSetPacket(jsonObject));
        break;
    case 1012:
        client->groupManager().ReceivedCreateGroup(CreateGroupResponsePacket(jsonObject));
        break;
    case 1013:
        client->groupManager().ReceivedUpdateGroupResponse(UpdateGroupPacket(jsonObject));
        break;
    case 1015:
        client->contactManager().ReceivedAddFriendResponse(AddFriendResponsePacket(jsonObject));
        break;
    case 1016:
        client->contactManager().ReceivedAddFriendAcceptedResponse(AddFriendAcceptedResponsePacket(jsonObject));
        break;
    case 1019:
        client->contactManager().ReceivedDeleteFriendResponse(DeleteFriendPacket(jsonObject));
        break;
    case 1020:
        client->contactManager().ReceivedUpdateFriendRelationResponse(UpdateFriendRelationPacket(jsonObject));
        break;
    case 1023:
        client->groupManager().ReceivedJoinGroup(JoinGroupResponsePacket(jsonObject));
        break;
    case 1024:
        client->groupManager().ReceivedjoinGroupAccepted(JoinGroupAcceptedPacket(jsonObject));
        break;
    case 1025:
        client->groupManager().ReceivedInviteJoinGroup(InviteJoinGroupPacket(jsonObject));
        break;
    case 1026:
        client->groupManager().ReceivedExitGroupMemberResponse(ExitGroupPacket(jsonObject));
        break;
    case 1027:
        client->groupManager().ReceivedSetMemberPowerResponse(SetMemberPowerPacket(jsonObject));
        break;
    case 1029:
        client->groupManager().ReceivedUpdateUserSetsInGroupResponse(UpdateUserSetsInGroupPacket(jsonObject));
        break;
    case 1031:
        client->messageManager().ReceivedSyncMsgStatus(SyncMsgStatusPackage(jsonObject));
        break;
    case 1040:
        client->groupManager().ReceivedDismissGroupMemberResponse(DismissGroupPacket(jsonObject));
        break;
    case 1048:
        // The last argument tells a live packet (true) from one replayed out of an offline page
        // (false); 1100 below does the same.
        client->contactManager().ReceivedDeleteFriendApplyResponse(DeleteFriendApplyPacket(jsonObject), true);
        break;
    case 1074:
        client->userManager().receivedLogout(jsonObject);
        break;
    case 1082:
        client->userManager().receivedForceExit(jsonObject);
        break;
    case 1083:
        client->sysNotifyManager().receiveExitNotify(jsonObject);
        break;
    case 1085:
        client->sysNotifyManager().receiveDeviceRepeatLoginNotify(jsonObject);
        break;
    case 1097:
        client->groupManager().ReceivedTransferGroupOwnerResponse(TransferGroupOwnerPacket(jsonObject));
        break;
    case 1100:
        client->sysNotifyManager().receiveOnlineSysNotify(jsonObject, true);
        break;
    default:
        TVSDKLOG_ERROR(QStringLiteral("tivorasdk"),
                       QStringLiteral("未处理消息 apiId: %1,data：%2").arg(apiId).arg(jsonText(jsonObject)));
        break;
    }
}

// Walks the page in its order, gathering neighbouring chat messages into runs and handing other
// records to the managers one at a time. Only after the walk does the received time move, and only
// then is the next request made, so that what is asked for next rests on what this page really
// stored.
void MessageReceivedQueue::receiveOfflineMessageResponse(const GetMessageResponsePacket &packet)
{
    qDebug() << "MessageReceivedQueue::receiveOfflineMessageResponse threadId:" << QThread::currentThreadId()
             << "code:" << packet.code();
    const QList<MessageInfo> records = packet.data().msgList();
    // A failed answer leaves the received time where it was and asks for no further page.
    if (packet.code() != 0) {
        TVSDKLOG_ERROR(QStringLiteral("1101"),
                       QStringLiteral("获取离线消息失败 msgId:%1,error:%2").arg(packet.id(), packet.error()));
        return;
    }
    TivoraMessageManager &messages = Client::instance()->messageManager();
    // 1200 is the full page size. An answer with that page size and 37 records is the last page;
    // one with 1200 records is not, and leads to another request.
    const bool lastPage = packet.data().pageSize() == 1200 && records.size() < 1200;

    Client *client = Client::instance();
    // The received time moves past the records that were stored or deliberately left, never past one the store
    // refused: the replay ends at such a record, and the next pull asks for it and those after it again.
    qint64 newest = 0;
    // 0 means that no record was refused; otherwise it is the time of the first one the store did
    // not take.
    qint64 refused = 0;
    // Chat messages that follow one another are stored together, in one commit, before the next record of
    // another kind is handled.
    QList<QJsonObject> run;
    // Runs in parallel with run: runTimes.at(i) is the time of run.at(i), so both are filled and
    // emptied together.
    QList<qint64> runTimes;
    // What the stored runs held is released when this call returns, after the next page is asked for: releasing
    // a page's records takes milliseconds that the wait for the server's answer covers.
    std::vector<std::shared_ptr<void>> spent;
    // Stores the gathered run and returns whether all of it was taken; an empty run counts as
    // whole. The count returned by saveOfflineMessages is read as the length of the stored front
    // part. With times 10, 20 and 30 and a count of 2, newest becomes 20, refused becomes 30 and
    // the result is false.
    const auto storeRun = [&] {
        if (run.isEmpty())
            return true;
        beforeOfflineRunStored();
        const int taken = messages.saveOfflineMessages(run, &spent);
        for (int i = 0; i < taken; ++i)
            newest = qMax(newest, runTimes.at(i));
        const bool whole = taken == run.size();
        if (!whole)
            refused = runTimes.at(taken);
        // The run is emptied after a refusal too. The storeRun() call after the loop then finds
        // nothing and does not try the refused messages a second time.
        spent.push_back(std::make_shared<QList<QJsonObject>>(std::exchange(run, {})));
        runTimes.clear();
        return whole;
    };
    // The records the handlers take during the replay are the page's: the page moves the received time once it
    // is stored.
    const tivoraSDK::ReceivedTime::ReplayScope replay;
    for (const MessageInfo &record : records) {
        QJsonObject json =
            TivoraEncryProtocol::instance()->decrypt(QByteArray::fromBase64(record.content().toLatin1()));
        // An unreadable record is logged and counted as passed, so it does not hold up the pull.
        // It does not end the current run, whose messages may still be unstored. If that run is
        // later refused at time 10 and this record has time 20, the cap after the loop brings
        // newest back to 9.
        if (json.isEmpty()) {
            newest = qMax(newest, record.time());
            TVSDKLOG_ERROR(QStringLiteral("1101"),
                           QStringLiteral("MessageReceivedQueue::receiveOfflineMessageResponse error content:%1")
                               .arg(LogText::ofText(record.content())));
            continue;
        }
        if (record.apiId() == 1003) {
            // The read status is a field of the record itself, so it is put into the message
            // before the message is stored.
            json.insert(QStringLiteral("readStatus"), record.readStatus());
            run.append(json);
            runTimes.append(record.time());
            continue;
        }
        // Chat messages ahead of this record must be stored before its handler runs, which keeps
        // the effects in page order. If one is refused, this record is neither handled nor
        // counted, and it comes again with the next pull.
        if (!storeRun())
            break;
        // Counted before the handler runs, whatever the handler does with the record. This also
        // covers the kinds that are skipped or unknown below.
        newest = qMax(newest, record.time());
        switch (record.apiId()) {
        case 1012:
            client->groupManager().ReceivedCreateGroup_Offline(CreateGroupResponsePacket(json));
            break;
        // These two kinds have handlers when they arrive live, but a replay passes over them and
        // only their time counts.
        case 1013:
        case 1020:
            break;
        case 1015:
            client->contactManager().ReceivedAddFriendResponse(AddFriendResponsePacket(json));
            break;
        case 1016:
            client->contactManager().ReceivedAddFriendAcceptedOffline(AddFriendAcceptedResponsePacket(json));
            break;
        case 1019:
            // The replay only emits the signal with the raw packet, where a live 1019 goes through
            // ReceivedDeleteFriendResponse.
            emit client->contactManager().deleteFriendResponse(json);
            break;
        case 1023:
            client->groupManager().ReceivedJoinGroup_Offline(JoinGroupResponsePacket(json));
            break;
        case 1024:
            client->groupManager().ReceivedjoinGroupAccepted_Offline(JoinGroupAcceptedPacket(json));
            break;
        case 1025:
            client->groupManager().ReceivedInviteJoinGroup_Offline(InviteJoinGroupPacket(json));
            break;
        case 1026:
            client->groupManager().ReceivedExitGroupMemberResponse_Offline(ExitGroupPacket(json));
            break;
        case 1027:
            client->groupManager().ReceivedSetMemberPowerOffline(SetMemberPowerPacket(json));
            break;
        case 1040:
            client->groupManager().ReceivedDismissGroupMemberOffline(DismissGroupPacket(json));
            break;
        case 1048:
            client->contactManager().ReceivedDeleteFriendApplyResponse(DeleteFriendApplyPacket(json), false);
            break;
        case 1097:
            client->groupManager().ReceivedTransferGroupOwnerOffline(TransferGroupOwnerPacket(json));
            break;
        case 1100:
            client->sysNotifyManager().receiveOnlineSysNotify(json, false);
            break;
        default:
            TVSDKLOG_ERROR(
                QStringLiteral("tivorasdk"),
                QStringLiteral("未处理的离线消息 apiId: %1,data：%2").arg(record.apiId()).arg(jsonText(json)));
            break;
        }
    }
    // Stores the chat messages at the end of the page, which no record of another kind has
    // flushed.
    storeRun();
    // A record stored beside the refused one at the same time must not hide it.
    if (refused > 0)
        newest = qMin(newest, refused - 1);

    // The server hears that the last page arrived once it is stored, with the time of what is stored: a last page
    // stored whole ends the pull, any other page only moves the time.
    tivoraSDK::ReceivedTime &received = tivoraSDK::ReceivedTime::instance();
    // With times 10, 20 and 20 and the last one refused, newest is 19 by now, so the time does not
    // pass either record of time 20. An empty last page arrives here with 0.
    if (refused == 0 && lastPage)
        received.pullEnded(newest);
    else
        received.pageStored(newest);
    // Tested before the page size, because a full page with a refused record must not lead to a
    // request for the next one.
    if (refused > 0) {
        // Asking on would bring the refused record back at once: the pull ends here.
        TVSDKLOG_ERROR(
            QStringLiteral("1101"),
            QStringLiteral("拉取离线消息中止: the message of time %1 could not be stored; it and the rest of "
                           "the page are asked for again at the next start")
                .arg(refused));
        messages.getOfflineMessageRequest(TivoraMessageManager::DownLoadFinished);
    } else if (records.size() >= 1200) {
        // A full page means that more may be waiting. The request comes after the received time
        // has moved.
        messages.getOfflineMessageRequest(TivoraMessageManager::DownLoading);
    } else if (lastPage) {
        qDebug() << "ResponseOnlineMessageTask::receiveOfflineMessageResponse exec over!";
        // The last page is reported first and the end of the pull after it; a pull cut short by a
        // refusal reports only the end.
        messages.getOfflineMessageRequest(TivoraMessageManager::DownLoadLastPage);
        TVSDKLOG_INFO(QStringLiteral("1101"), QStringLiteral("拉取离线消息结束 msgCount:%1").arg(records.size()));
        messages.getOfflineMessageRequest(TivoraMessageManager::DownLoadFinished);
    }
}
