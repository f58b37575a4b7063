#pragma once

#include "tivorasdk_global.h"

#include <QMutex>
#include <QObject>

namespace Tivora::IM {

// Chat messages: their handling and the user's total of unread messages in ordinary friend and group chats.
// The Client owns the one instance; the total is read and changed from any thread.
class TIVORASDK_EXPORT TivoraMessageManager : public QObject
{
    Q_OBJECT
public:
    explicit TivoraMessageManager(QObject *parent = nullptr);

    // The total of unread messages.
    int getUnreadMsgCount();
    // Stores the total when it differs from the stored one and announces it.
    void setUnreadMsgCount(int unreadMsgCount);
    // Moves the total by a signed amount in one step, never below 0, and announces a change. Every change that
    // counts messages in or out goes through here, so two threads counting at once lose nothing. Returns the
    // new total.
    int addUnreadMsgCount(int amount);

signals:
    void unreadMsgCountChanged(int unreadMsgCount);

private:
    QMutex m_mutex;
    int m_unreadMsgCount = 0;
};

} // namespace Tivora::IM
