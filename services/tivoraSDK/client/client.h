#pragma once

#include "tivorasdk_global.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class BasePacket;
class HttpSyncRequest;

namespace Tivora::IM {

class MessageConfirmManager;
class TivoraContactManager;
class TivoraGroupManager;
class TivoraMessageManager;
class TivoraFileManager;
class TivoraUserManager;
class TivoraSysNotifyManager;

// The library's facade: the one object through which a host and the library's own queues and managers reach
// every manager. It owns one of each as its children, made with it and never replaced.
class TIVORASDK_EXPORT Client : public QObject
{
    Q_OBJECT
public:
    // The process-wide client, made with its managers on the first call (from any thread, once).
    static Client *instance();
    ~Client() override;

    // Start and stop the object-storage client; the library's initialised state does not change.
    void initialize();
    void release();

    MessageConfirmManager &messageConfirmManager();
    TivoraContactManager &contactManager();
    TivoraGroupManager &groupManager();
    TivoraMessageManager &messageManager();
    TivoraFileManager &fileManager();
    TivoraUserManager &userManager();
    TivoraSysNotifyManager &sysNotifyManager();

    // Message ids from the message-id service, blocking the calling thread for at most the id wait. On any
    // failure msgId is left empty (the batch form: msgIds empty), which every caller takes for "send nothing".
    // An id of no conversation (entry type 3).
    void getNextMsgId(QString &msgId, qint64 &time);
    // An id of a one-to-one conversation (entry type 1).
    void getNextMsgIdByFriend(QString &msgId, qint64 &time, int myId, int friendId);
    // An id of a group conversation (entry type 2).
    void getNextMsgIdByGroup(QString &msgId, qint64 &time, int groupId);
    // num ids of a group conversation at once, with one time.
    void getNextMultiMsgIdByGroup(QList<QString> &msgIds, qint64 &time, int groupId, int num);

    // Fetches the media of a stored message again (see TivoraMessageManager::receiveAgainMessage).
    void receiveAgainMessage(const QString &localMsgId);

private:
    Client();
    // Fills msgId and time from one answer of the id service, or leaves msgId empty.
    void takeMsgId(QString &msgId, qint64 &time, int entryType, int myId, int partnerId, int groupId);

    struct Private;
    const std::unique_ptr<Private> d;
};

// Starts the library once: the client and its managers, the object-storage client, the runtime cache and the
// four queues. A second call does nothing.
TIVORASDK_EXPORT void InitSdk();
// Whether InitSdk has completed.
TIVORASDK_EXPORT bool IsSdkInitialized();
// Releases the object-storage client (making the client first if need be); the queues and the cache stay.
TIVORASDK_EXPORT void ShutdownSdk();

// Sends one packet to the IM server: its toJson() as compact UTF-8 JSON, scrambled, framed and handed to the IM
// connection. True once handed over (see TivoraIMService::sendPacket).
TIVORASDK_EXPORT bool sendRequestPacket(const BasePacket &packet);

} // namespace Tivora::IM
