/*
 * Builds the process-wide client with its managers, starts the library around it, and carries
 * message-id requests and outgoing packets. The accessors hand out references to managers held by
 * QObject parenting, valid as long as the client lives. Single-id requests meet in takeMsgId; the
 * batch form goes to the request object directly. InitSdk runs its start sequence under a mutex
 * and sets sdkInitialized at the end, while ShutdownSdk undoes only the file manager's part.
 */
#include "client/client.h"

#include "cache/tivoraruntimecache.h"
#include "client/messageconfirmmanager.h"
#include "client/tivoracontactmanager.h"
#include "client/tivoraencryprotocol.h"
#include "client/tivorafilemanager.h"
#include "client/tivoragroupmanager.h"
#include "client/tivoramessagemanager.h"
#include "client/tivorasysnotifymanager.h"
#include "client/tivorausermanager.h"
#include "packet/basepacket.h"
#include "task/filedownloadqueue.h"
#include "task/fileuploadqueue.h"
#include "task/messagereceivedqueue.h"
#include "task/messagesendqueue.h"
#include "tivoraimservice.h"
#include "webapi/httpsyncrequest.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace Tivora::IM {

namespace {

// The fifth argument of an id request: passed by every caller, read by none.
constexpr int kMsgIdUnused = 6000;

// Atomic because IsSdkInitialized reads it without InitSdk's mutex; once true it stays true, even
// after ShutdownSdk.
std::atomic<bool> sdkInitialized{false};

} // namespace

// The managers and the id request object are the client's children: they are made in this order and go with it.
struct Client::Private
{
    // Runs while Client::d is still being set and the static in instance() is still being
    // initialised, so a manager's constructor must call neither the client's accessors nor
    // Client::instance().
    explicit Private(Client *client)
        : q(client)
        , messageConfirmManager(new MessageConfirmManager(client))
        , contactManager(new TivoraContactManager(client))
        , groupManager(new TivoraGroupManager(client))
        , messageManager(new TivoraMessageManager(client))
        , fileManager(new TivoraFileManager(client))
        , userManager(new TivoraUserManager(client))
        , sysNotifyManager(new TivoraSysNotifyManager(client))
        , httpSyncRequest(new HttpSyncRequest(client))
    {}

    Client *const q;
    MessageConfirmManager *const messageConfirmManager;
    TivoraContactManager *const contactManager;
    TivoraGroupManager *const groupManager;
    TivoraMessageManager *const messageManager;
    TivoraFileManager *const fileManager;
    TivoraUserManager *const userManager;
    TivoraSysNotifyManager *const sysNotifyManager;
    HttpSyncRequest *const httpSyncRequest;
};

Client *Client::instance()
{
    // Never deleted by the library: the queues and managers reach it until the process ends.
    // It belongs to the application's thread whichever thread makes it (the IM thread's login may be first), so
    // it and its managers never belong to a thread that has ended.
    static Client *const client = [] {
        auto *made = new Client;
        // The move takes the child managers along and works only because the client has no parent.
        // With no application object yet, the client stays on the thread that made it.
        if (QCoreApplication::instance())
            made->moveToThread(QCoreApplication::instance()->thread());
        return made;
    }();
    return client;
}

Client::Client()
    : QObject(nullptr)
    , d(std::make_unique<Private>(this))
{}

// d goes first and ~QObject deletes the managers afterwards, so a manager's destructor must not
// use the client's accessors.
Client::~Client() = default;

void Client::initialize()
{
    fileManager().initialize();
}

void Client::release()
{
    fileManager().release();
}

void Client::receiveAgainMessage(const QString &localMsgId)
{
    messageManager().receiveAgainMessage(localMsgId);
}

MessageConfirmManager &Client::messageConfirmManager()
{
    return *d->messageConfirmManager;
}

TivoraContactManager &Client::contactManager()
{
    return *d->contactManager;
}

TivoraGroupManager &Client::groupManager()
{
    return *d->groupManager;
}

TivoraMessageManager &Client::messageManager()
{
    return *d->messageManager;
}

TivoraFileManager &Client::fileManager()
{
    return *d->fileManager;
}

TivoraUserManager &Client::userManager()
{
    return *d->userManager;
}

TivoraSysNotifyManager &Client::sysNotifyManager()
{
    return *d->sysNotifyManager;
}

void Client::takeMsgId(QString &msgId, qint64 &time, int entryType, int myId, int partnerId, int groupId)
{
    const ResponseMessageId answer =
        d->httpSyncRequest->requestMsgId(entryType, myId, partnerId, groupId, kMsgIdUnused);
    msgId = answer.getId();
    // An empty id marks a failed request: time then keeps the caller's old value, so it means
    // something only beside a non-empty id.
    if (!msgId.isEmpty())
        time = answer.getTime();
}

void Client::getNextMsgId(QString &msgId, qint64 &time)
{
    takeMsgId(msgId, time, 3, 0, 0, 0);
}

void Client::getNextMsgIdByFriend(QString &msgId, qint64 &time, int myId, int friendId)
{
    qDebug() << "Tivora::IM::Client::getNextMsgIdByFriend:";
    takeMsgId(msgId, time, 1, myId, friendId, 0);
}

void Client::getNextMsgIdByGroup(QString &msgId, qint64 &time, int groupId)
{
    qDebug() << "Tivora::IM::Client::getNextMsgIdByGroup groupId:" << groupId;
    takeMsgId(msgId, time, 2, 0, 0, groupId);
}

void Client::getNextMultiMsgIdByGroup(QList<QString> &msgIds, qint64 &time, int groupId, int num)
{
    qDebug() << "Tivora::IM::Client::getNextMultiMsgIdByGroup groupId:" << groupId;
    qDebug() << "Tivora::IM::Client::getNextMultiMsgIdByGroup num:" << num;
    // Passes by takeMsgId: the request object fills msgIds and time itself, with entry type 2 and
    // both user ids 0 as for a single group id.
    d->httpSyncRequest->requestMsgIdMulti(msgIds, time, 2, 0, 0, groupId, num);
}

void InitSdk()
{
    // Two hosts' threads starting the library at once start it once.
    static QMutex initMutex;
    QMutexLocker locker(&initMutex);
    // Tested under the lock, so a second thread waits for a start in progress and returns only
    // once it is complete.
    if (sdkInitialized)
        return;
    Client *client = Client::instance();
    client->fileManager().initialize();
    TivoraRuntimeCache::instance();
    // The queues start after the client, the storage client and the cache, so that their work
    // finds these ready.
    FileDownloadQueue::intance()->startDownload();
    FileUploadQueue::intance()->startUpload();
    MessageReceivedQueue::intance()->startReceived();
    MessageSendQueue::instance()->startSend();
    sdkInitialized = true;
}

bool IsSdkInitialized()
{
    return sdkInitialized;
}

void ShutdownSdk()
{
    // sdkInitialized stays set, so a later InitSdk returns early; Client::initialize is the call
    // that reaches the file manager's initialize again.
    Client::instance()->fileManager().release();
}

bool sendRequestPacket(const BasePacket &packet)
{
    const QByteArray body = QJsonDocument(packet.toJson()).toJson(QJsonDocument::Compact);
    TivoraEncryProtocol *codec = TivoraEncryProtocol::instance();
    // Scrambling comes before framing, since the receiver cuts frames by their plain start bytes
    // and length before it decodes a body.
    return TivoraIMService::intance()->sendPacket(codec->generateDataPacket(packet, codec->encryptData(body)));
}

} // namespace Tivora::IM
