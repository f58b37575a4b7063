// Where the conversation service finds a conversation's row: the client keeps every conversation in its one
// conversation list. A program with more lists (patronDesk keeps its offline customers apart) replaces this file.

#include "conversationservice/conversationservice.h"

#include "models/conversationlistmodel.h"

ConversationListModel *ConversationService::rowList(const QString &conversationId) const
{
    return findRowIndex(conversationId) < 0 ? nullptr : m_conversationListModel;
}

QVector<ConversationListModel *> ConversationService::rowLists() const
{
    return {m_conversationListModel};
}
