// The customer-service desk's members of the conversation service: the offline conversations and their
// session status, quick replies into the input box, the desk's card operations and its rename of a customer.

#include "conversationservice/conversationservice.h"

#include "appstate.h"
#include "customermannager/customermannager.h"
#include "model/groupmodel.h"
#include "models/conversationlistmodel.h"
#include "models/conversationlistsortfilterproxymodel.h"
#include "tivorainfrastructure.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QThread>
#include <QtDebug>

namespace {

// The session status the customer-service web API is told when a conversation changes list.
constexpr int kSessionOffline = 0;
constexpr int kSessionOnline = 1;
// The row update that sets a row's shown name.
constexpr int kRowName = 1;

} // namespace

void ConversationService::createOfflineLists()
{
    m_conversationListOfflineModel = new ConversationListModel(this);
    m_conversationListOfflineProxyModel = new ConversationListSortFilterProxyModel(this);
    m_conversationListOfflineProxyModel->setSourceModel(m_conversationListOfflineModel);
    m_conversationListOfflineProxyModel->setFilterKeyColumn(0);
    m_conversationListOfflineProxyModel->setSortRoles(
        {{ConversationListModel::TopTimeRole, Qt::AscendingOrder},
         {ConversationListModel::LastMessageTimeRole, Qt::AscendingOrder}});
}

QSortFilterProxyModel *ConversationService::getConversationListOfflineDataModel()
{
    qDebug() << "ConversationService::getConversationListOfflineDataModel";
    return m_conversationListOfflineProxyModel;
}

void ConversationService::setConversationOffline(QString conversationId, bool offline)
{
    ConversationListModel *from = offline ? m_conversationListModel : m_conversationListOfflineModel;
    ConversationListModel *to = offline ? m_conversationListOfflineModel : m_conversationListModel;
    // Both requests are queued: the lists change when the models handle them, after this walk.
    for (const ConversationItem &item : from->getConversationList()) {
        if (item.conversationId == conversationId) {
            emit to->signal_push(item);
            emit from->signal_remove(conversationId);
            break;
        }
    }
    CustomerMannager::instance()->setConversationStatus(conversationId, offline ? kSessionOffline : kSessionOnline);
}

void ConversationService::sortConversationListOfflineModel()
{
    qDebug() << "ConversationService::sortConversationListOfflineModel begin";
    m_conversationListOfflineProxyModel->sort(0, Qt::DescendingOrder);
    qDebug() << "ConversationService::sortConversationListOfflineModel end";
}

void ConversationService::setQuickReplyBody(QString replyBody)
{
    qDebug() << "ConversationService::setQuickReplyBody:replyBody:" << replyBody;
    // The input box reads the text as HTML and sends its image elements' sources as local files: a reply is
    // inserted as text, never as markup.
    const QString html = replyBody.toHtmlEscaped() + QStringLiteral("<br />");
    emit insertMsgToInput(AppState::instance()->getCurrentConversationId(), 0, html);
}

void ConversationService::sendDeskCard(const char *operation, const QString &itemKey, const QString &toItemId,
                                       int chatMode, int chatType, int userId, const QList<int> &toUserIdList)
{
    const QString label = QStringLiteral("ConversationService::%1").arg(QLatin1String(operation));
    if (itemKey.isEmpty()) {
        qDebug().noquote() << label + QStringLiteral(" itemKey.isEmpty() is true");
        return;
    }
    qDebug().noquote() << label + QStringLiteral(" itemKey :") << itemKey;
    qDebug().noquote() << label + QStringLiteral(" toItemId :") << toItemId;
    qDebug().noquote() << label + QStringLiteral(" toUserIdList :") << toUserIdList;
    const QJsonObject target{{QStringLiteral("itemKeys"), itemKey},
                             {QStringLiteral("chatModes"), chatMode},
                             {QStringLiteral("chatTypes"), chatType},
                             {QStringLiteral("id"), toItemId}};
    sendContactCard(QString::number(userId), QJsonArray{target});
}

void ConversationService::sendCardMessage(QString itemKey, QString toItemId, int chatMode, int chatType, int userId,
                                          QList<int> toUserIdList)
{
    sendDeskCard("sendCardMessage", itemKey, toItemId, chatMode, chatType, userId, toUserIdList);
}

void ConversationService::forwardCardMessage(QString itemKey, QString toItemId, int chatMode, int chatType, int userId,
                                             QList<int> toUserIdList)
{
    sendDeskCard("forwardCardMessage", itemKey, toItemId, chatMode, chatType, userId, toUserIdList);
}

void ConversationService::slot_updateFrindName(QString userId, QString newName)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, userId, newName] { slot_updateFrindName(userId, newName); }, Qt::QueuedConnection);
        return;
    }
    // A customer's conversation is kept under chat mode 2.
    const QString key =
        QStringLiteral("%1_%2_%3").arg(2).arg(TivoraInfrastructure::instance()->getCurrentAccount().userId, userId);
    emit m_conversationListModel->signal_update(key, kRowName, newName);
    if (GroupModel *group = m_conversationGroupHash.value(key))
        group->setGroupName(newName);
    emit sigUIUpdatedGroupName(key, newName);
    updateGroupMenberUsername(userId, newName);
}
