#include "client/tivoramessagemanager.h"

#include <QMutexLocker>
#include <QtGlobal>

#include <limits>

namespace Tivora::IM {

TivoraMessageManager::TivoraMessageManager(QObject *parent)
    : QObject(parent)
{}

int TivoraMessageManager::getUnreadMsgCount()
{
    QMutexLocker locker(&m_mutex);
    return m_unreadMsgCount;
}

void TivoraMessageManager::setUnreadMsgCount(int unreadMsgCount)
{
    {
        QMutexLocker locker(&m_mutex);
        if (m_unreadMsgCount == unreadMsgCount)
            return;
        m_unreadMsgCount = unreadMsgCount;
    }
    emit unreadMsgCountChanged(unreadMsgCount);
}

int TivoraMessageManager::addUnreadMsgCount(int amount)
{
    int total = 0;
    {
        QMutexLocker locker(&m_mutex);
        const qint64 sum = qint64(m_unreadMsgCount) + amount;
        total = int(qBound<qint64>(0, sum, std::numeric_limits<int>::max()));
        if (total == m_unreadMsgCount)
            return total;
        m_unreadMsgCount = total;
    }
    emit unreadMsgCountChanged(total);
    return total;
}

} // namespace Tivora::IM
