// Where the desk's conversation service finds a conversation's row: in the conversations in progress, else among
// the customers who went offline. A customer who writes again while offline so updates that row (which then moves
// back) instead of getting a second one in progress.

#include "conversationservice/conversationservice.h"

#include "models/conversationlistmodel.h"

ConversationListModel *ConversationService::rowList(const QString &conversationId) const
{
    if (findRowIndex(conversationId) >= 0)
        return m_conversationListModel;
    return m_conversationListOfflineModel && m_conversationListOfflineModel->isExist(conversationId)
               ? m_conversationListOfflineModel
               : nullptr;
}

QVector<ConversationListModel *> ConversationService::rowLists() const
{
    QVector<ConversationListModel *> lists{m_conversationListModel};
    if (m_conversationListOfflineModel)
        lists.append(m_conversationListOfflineModel);
    return lists;
}
