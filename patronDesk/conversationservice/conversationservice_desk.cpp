// The customer-service desk's members of the conversation service: the offline conversations (the desk's own, in
// DeskConversations), quick replies into the input box, the desk's card operations and its rename of a customer.

#include "conversationservice/conversationservice.h"

#include "appstate.h"
#include "conversationservice/deskconversations.h"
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

// The row update that sets a row's shown name.
constexpr int kRowName = 1;

} // namespace

// The proxy belongs to DeskConversations and is the same object on every call, so a sort or filter
// set on it shows in every view that uses it.
QSortFilterProxyModel *ConversationService::getConversationListOfflineDataModel()
{
    qDebug() << "ConversationService::getConversationListOfflineDataModel";
    return DeskConversations::instance()->offlineProxy();
}

void ConversationService::setConversationOffline(QString conversationId, bool offline)
{
    DeskConversations::instance()->setOffline(conversationId, offline);
}

// Sorts that shared proxy by column 0. The roles it is given to compare rows by, the top time and
// then the last message time, are set once in the constructor of DeskConversations.
void ConversationService::sortConversationListOfflineModel()
{
    qDebug() << "ConversationService::sortConversationListOfflineModel begin";
    DeskConversations::instance()->offlineProxy()->sort(0, Qt::DescendingOrder);
    qDebug() << "ConversationService::sortConversationListOfflineModel end";
}

void ConversationService::setQuickReplyBody(QString replyBody)
{
    qDebug().noquote() << "ConversationService::setQuickReplyBody:replyBody:" << LogText::ofText(replyBody);
    // The input box reads the text as HTML and sends its image elements' sources as local files: a reply is
    // inserted as text, never as markup.
    const QString html = replyBody.toHtmlEscaped() + QStringLiteral("<br />");
    // The line break is added after the escaping, which would otherwise turn it into visible text:
    // a reply of a<b reaches the box as a&lt;b followed by a real break.
    emit insertMsgToInput(AppState::instance()->getCurrentConversationId(), 0, html);
}

// Both card operations end here and differ only in the operation name, which does nothing but
// label the log lines. One call builds one target and passes it on as an array of one; userId goes
// along as decimal text.
void ConversationService::sendDeskCard(const char *operation, const QString &itemKey, const QString &toItemId,
                                       int chatMode, int chatType, int userId, const QList<int> &toUserIdList)
{
    const QString label = QStringLiteral("ConversationService::%1").arg(QLatin1String(operation));
    // An empty key ends the call before anything is sent; the caller gets no sign of it but the
    // log line.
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

// A call from another thread queues itself to the service's own thread and returns at once. The
// strings are captured by value, since the caller's may be gone when the queued call runs.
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
    // With account 15 and customer 27 the key is 2_15_27, the agent's id before the customer's.
    // The row is changed through the model's own signal, not by writing its data here.
    emit m_conversationListModel->signal_update(key, kRowName, newName);
    // value() gives a null pointer for a key without a group model and inserts nothing, so the
    // signal and the member's name below are still updated.
    if (GroupModel *group = m_conversationGroupHash.value(key))
        group->setGroupName(newName);
    emit sigUIUpdatedGroupName(key, newName);
    updateGroupMenberUsername(userId, newName);
}
