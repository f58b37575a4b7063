// The customer-service desk's members of the conversation service: the offline conversations and their
// session status, quick replies into the input box, the desk's card operations and its rename of a customer.

#include "conversationservice/conversationservice.h"

#include "appstate.h"
#include "contactservice/contactservice.h"
#include "customermannager/customermannager.h"
#include "log/logtext.h"
#include "model/groupmodel.h"
#include "models/contactlistmodel.h"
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
    // A customer moves only when the service says so.
    connect(CustomerMannager::instance(), &CustomerMannager::sigUIConversationNotice, this,
            [this](const QJsonObject &notice) { applyConversationNotice(notice); });
}

QSortFilterProxyModel *ConversationService::getConversationListOfflineDataModel()
{
    qDebug() << "ConversationService::getConversationListOfflineDataModel";
    return m_conversationListOfflineProxyModel;
}

bool ConversationService::moveConversation(const QString &conversationId, bool offline)
{
    ConversationListModel *from = offline ? m_conversationListModel : m_conversationListOfflineModel;
    ConversationListModel *to = offline ? m_conversationListOfflineModel : m_conversationListModel;
    // Both requests are queued: the lists change when the models handle them, after this walk.
    for (const ConversationItem &item : from->getConversationList()) {
        if (item.conversationId == conversationId) {
            emit to->signal_push(item);
            emit from->signal_remove(conversationId);
            return true;
        }
    }
    return false;
}

void ConversationService::setConversationOffline(QString conversationId, bool offline)
{
    moveConversation(conversationId, offline);
    CustomerMannager::instance()->setConversationStatus(conversationId, offline ? kSessionOffline : kSessionOnline);
}

void ConversationService::applyConversationNotice(const QJsonObject &notice)
{
    const QString conversationId = notice.value(QStringLiteral("conversationId")).toString();
    const QJsonValue status = notice.value(QStringLiteral("conversationStatus"));
    const QString own = TivoraInfrastructure::instance()->getCurrentAccount().userId;
    if (conversationId.isEmpty() || !status.isDouble() ||
        (status.toInt(-1) != kSessionOffline && status.toInt(-1) != kSessionOnline) ||
        !conversationId.contains(QLatin1Char('_') + own + QLatin1Char('_'))) {
        qWarning() << "ConversationService: a conversation notice that names no session of this agent:"
                   << LogText::ofValue(notice);
        return;
    }
    const bool offline = status.toInt() == kSessionOffline;
    // A new session with the customer: the conversation is this agent's again.
    if (!offline && m_handedOver.remove(conversationId) > 0)
        emit conversationHandedOver(conversationId, QString());
    ConversationListModel *holder = rowList(conversationId);
    if (!holder || (holder == m_conversationListOfflineModel) == offline) {
        qDebug().noquote() << "ConversationService: conversation notice" << conversationId
                           << (offline ? "offline" : "online") << "moves nothing";
        return;
    }
    qDebug().noquote() << "ConversationService: conversation notice" << conversationId
                       << (offline ? "offline" : "online");
    setConversationOffline(conversationId, offline);
}

void ConversationService::handOverConversation(QString conversationId, QString toName)
{
    if (conversationId.isEmpty())
        return;
    qDebug().noquote() << "ConversationService::handOverConversation" << conversationId << "to" << toName;
    m_handedOver.insert(conversationId, toName);
    // The service moved the session itself: nothing is reported.
    moveConversation(conversationId, true);
    emit conversationHandedOver(conversationId, toName);
}

QString ConversationService::handedOverTo(QString conversationId) const
{
    return m_handedOver.value(conversationId);
}

bool ConversationService::isCustomer(QString userId) const
{
    if (userId.isEmpty() || userId == TivoraInfrastructure::instance()->getCurrentAccount().userId)
        return false;
    QSortFilterProxyModel *contacts = ContactService::instance()->getContactModel();
    auto *list = contacts ? qobject_cast<ContactListModel *>(contacts->sourceModel()) : nullptr;
    return !list || list->getContactByUserId(userId).userId.isEmpty();
}

void ConversationService::sortConversationListOfflineModel()
{
    qDebug() << "ConversationService::sortConversationListOfflineModel begin";
    m_conversationListOfflineProxyModel->sort(0, Qt::DescendingOrder);
    qDebug() << "ConversationService::sortConversationListOfflineModel end";
}

void ConversationService::setQuickReplyBody(QString replyBody)
{
    qDebug().noquote() << "ConversationService::setQuickReplyBody:replyBody:" << LogText::ofText(replyBody);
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
