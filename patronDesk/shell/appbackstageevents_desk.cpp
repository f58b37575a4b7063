// The customer-service desk's share of the background events: the offline-message synchronisation's progress.

#include "shell/appbackstageevents.h"

#include <QtDebug>

void AppBackstageEvents::slot_getOfflineProgressMsgCount(int msgCount)
{
    Q_UNUSED(msgCount)
    qDebug() << "AppBackstageEvents::slot_getOfflineProgressMsgCount m_currentProgressBarValue:"
             << m_currentProgressBarValue;
    // Each report halves what is left to 100, so the bar moves on and reaches 100.
    const int newValue = 100 - (100 - m_currentProgressBarValue) / 2;
    qDebug() << "AppBackstageEvents::slot_getOfflineProgressMsgCount newValue:" << newValue;
    qDebug() << "AppBackstageEvents::slot_getOfflineProgressMsgCount getIsAutoReconnected():" << m_isAutoReconnected;
    if (!m_isAutoReconnected)
        emit dataInitProgressBarValue(newValue, QStringLiteral("正在同步离线消息"));
    m_currentProgressBarValue = newValue;
}
