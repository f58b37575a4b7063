#include "conversationservice/conversationservice.h"

#include "models/conversationlistmodel.h"
#include "shell/appbackstageevents.h"

#include <QtDebug>

ConversationService::ConversationService(QObject *parent)
    : QObject(parent)
    , m_conversationListModel(new ConversationListModel(this))
{}

ConversationService *ConversationService::instance()
{
    static ConversationService *self = nullptr;
    if (!self)
        self = new ConversationService;
    return self;
}

ConversationListModel *ConversationService::conversationListModel() const
{
    return m_conversationListModel;
}

void ConversationService::calcUnreadMsgCount()
{
    if (!m_conversationListModel)
        return;
    int total = 0;
    for (const ConversationItem &item : qAsConst(m_conversationListModel->getConversationList())) {
        if (item.isDoNotDisturb)
            continue;
        qDebug() << "ConversationService::calcUnreadMsgCount unreadCount:" << item.unreadCount;
        total += item.unreadCount;
    }
    qDebug() << "ConversationService::calcUnreadMsgCount unReadMsgCount:" << total;
    setUnreadMsgCount(total);
}

int ConversationService::getUnreadMsgCount() const
{
    return m_unreadMsgCount;
}

void ConversationService::setUnreadMsgCount(int unreadMsgCount)
{
    if (m_unreadMsgCount == unreadMsgCount)
        return;
    m_unreadMsgCount = unreadMsgCount;
    emit unreadMsgCountChanged(unreadMsgCount);
}

void ConversationService::slot_logout()
{
    qDebug() << "ConversationService::slot_logout";
    m_conversationListModel->clear();
    setUnreadMsgCount(0);
    AppBackstageEvents::instance()->isDataInitPending = true;
}

void ConversationService::getConversationListModel() {}

void ConversationService::deleteConversation(QString conversationId)
{
    Q_UNUSED(conversationId)
}

void ConversationService::clearMsgUICache(QString id)
{
    Q_UNUSED(id)
}

void ConversationService::slot_contactNameChanged(QString contactId, QString newName, QString pinyinCode, bool isRemark)
{
    Q_UNUSED(contactId)
    Q_UNUSED(newName)
    Q_UNUSED(pinyinCode)
    Q_UNUSED(isRemark)
}

void ConversationService::slot_updateFrindName(QString userId, QString newRemark, QString name)
{
    Q_UNUSED(userId)
    Q_UNUSED(newRemark)
    Q_UNUSED(name)
}
