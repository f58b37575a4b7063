#pragma once

#include "packet/messagepackets.h"
#include "tivorasdk_global.h"

#include <QJsonObject>
#include <QMutex>
#include <QObject>

namespace Tivora::IM {

// Chat messages: their handling and the user's total of unread messages in ordinary friend and group chats.
// The Client owns the one instance; the total is read and changed from any thread.
class TIVORASDK_EXPORT TivoraMessageManager : public QObject
{
    Q_OBJECT
public:
    // Where the client stands in the pull of offline messages.
    enum DownLoadOfflineMsgState
    {
        DownLoading = 0,      // ask for the next page
        DownLoadLastPage = 1, // the last page arrived and is about to be replayed
        DownLoadFinished = 2, // the last page was replayed
    };
    Q_ENUM(DownLoadOfflineMsgState)

    explicit TivoraMessageManager(QObject *parent = nullptr);

    // Asks the IM server for a page of offline messages after the last received time (1200 a page while
    // downloading; the closing states ask for none). False, with an error record, when no message id could be
    // had: then nothing is sent.
    bool getOfflineMessageRequest(DownLoadOfflineMsgState state);

    // The total of unread messages.
    int getUnreadMsgCount();
    // Stores the total when it differs from the stored one and announces it.
    void setUnreadMsgCount(int unreadMsgCount);
    // Moves the total by a signed amount in one step, never below 0, and announces a change. Every change that
    // counts messages in or out goes through here, so two threads counting at once lose nothing. Returns the
    // new total.
    int addUnreadMsgCount(int amount);

    // Handlers of pushed packets, called by the receive queue on the IM thread. Until they are filled in
    // each only notes its call.
    void saveOnlineMessage(const QJsonObject &jsonObject);
    void saveOfflineMessage(const QJsonObject &jsonObject);
    void responseImCallbackReceiveMessage(const MessagePacket &packet);
    void ReceivedSyncMsgStatus(const SyncMsgStatusPackage &packet);

signals:
    void unreadMsgCountChanged(int unreadMsgCount);

private:
    QMutex m_mutex;
    int m_unreadMsgCount = 0;
};

} // namespace Tivora::IM
