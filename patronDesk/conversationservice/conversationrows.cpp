// Where the desk's conversation service finds a conversation's row: in the conversations in progress, else among
// the conversations that are not (DeskConversations). A customer who writes again while offline so updates that row
// (which moves back when the service says so) instead of getting a second one in progress.

#include "conversationservice/conversationservice.h"

#include "conversationservice/deskconversations.h"
#include "models/conversationlistmodel.h"

ConversationListModel *ConversationService::rowList(const QString &conversationId) const
{
    if (findRowIndex(conversationId) >= 0)
        return m_conversationListModel;
    ConversationListModel *offline = DeskConversations::instance()->offlineList();
    return offline->rowOf(conversationId) >= 0 ? offline : nullptr;
}

QVector<ConversationListModel *> ConversationService::rowLists() const
{
    return {m_conversationListModel, DeskConversations::instance()->offlineList()};
}
