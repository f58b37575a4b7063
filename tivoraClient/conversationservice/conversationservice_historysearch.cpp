// The chat-history search of the find-chat-history window: the stored texts of every listed conversation, searched
// through the engine's history of each.

#include "conversationservice/conversationreceive.h"
#include "conversationservice/conversationservice.h"
#include "log/tivoralog.h"
#include "model/messagemodel.h"
#include "models/conversationlistmodel.h"
#include "widgets/searchhistory.h"

#include <QDateTime>
#include <QMetaObject>
#include <QtDebug>

#include <cstring>

using Brevanto::IM::BIMCommCallback;

namespace {

// The texts of a history answer that hold the keyword, newest first; any thread.
QVariantList textHits(const QByteArray &answer, const QString &keyword, QString &error)
{
    ConversationService::HistoryValues made;
    bool empty = true;
    QVariantList hits;
    // An empty history and an unreadable answer both give no hits; only the error text tells the
    // caller which it was.
    if (!ConversationService::makeHistoryValues(answer, made, empty, error) || empty)
        return hits;
    // Walked from the last value to the first, which puts the newest hit on top.
    for (int i = made.messages.size() - 1; i >= 0; --i) {
        const MessageModel &message = made.messages.at(i);
        if (message.getMsgType() != MsgTypeClass::TEXT ||
            !message.getMsgContent().contains(keyword, Qt::CaseInsensitive))
            continue;
        hits.append(QVariantMap{{QStringLiteral("msgId"), message.getMsgId()},
                                {QStringLiteral("senderName"), message.getSenderName()},
                                {QStringLiteral("msgTime"), message.getMsgTime()},
                                {QStringLiteral("content"), message.getMsgContent()}});
    }
    return hits;
}

} // namespace

// The window comes to the front even for a blank keyword; the search itself starts only when
// something is left after trimming.
void ConversationService::findMessageHistory(QString keyword)
{
    if (!m_searchHistory)
        return;
    m_searchHistory->show();
    m_searchHistory->raise();
    m_searchHistory->activateWindow();
    keyword = keyword.trimmed();
    if (!keyword.isEmpty()) {
        m_searchHistory->setKeyword(keyword);
        searchMessageHistory(keyword);
    }
}

// Sends one request per listed conversation and notes each as an open part. historySearchAnswered
// closes the parts one by one, and the search is finished when none is left.
void ConversationService::searchMessageHistory(const QString &keyword)
{
    // This is what ends a running search: its late answers no longer find their key. It comes
    // before the check for a blank keyword, so a blank search stops the old one too.
    m_historySearchParts.clear();
    m_historySearchKeyword = keyword.trimmed();
    emit historySearchStarted(m_historySearchKeyword);
    qDebug() << "ConversationService::searchMessageHistory" << m_historySearchKeyword;
    // The start has already been announced, so this early way out must announce the end as well.
    if (m_historySearchKeyword.isEmpty() || !m_conversationListModel) {
        emit historySearchFinished(m_historySearchKeyword, 0);
        return;
    }
    m_historySearchHits = 0;
    const QList<ConversationItem> rows = m_conversationListModel->getConversationList();
    for (const ConversationItem &row : rows) {
        // The counter is not reset for a new search. If one search used keys 1 to 3, the next
        // begins at 4, so an old answer cannot be taken for a new one.
        const quintptr key = ++m_nextHistorySearchPart;
        m_historySearchParts.insert(key, row.conversationId);
        // The callback gets its own copy, since the member may already hold the keyword of a newer
        // search when the answer comes.
        const QString wanted = m_historySearchKeyword;
        m_bimMgr.getConversationMessageByType(
            row.conversationId.toStdString(), static_cast<Brevanto::IM::HistoryMessageType>(0), 0, kHistoryCount,
            BIMCommCallback(
                [key, wanted](int code, const char *error, const char *data, const void *) {
                    // Wraps the engine's buffer without copying it, so the array may be used only
                    // within this callback. Null data becomes an empty answer.
                    const QByteArray answer =
                        QByteArray::fromRawData(data ? data : "", data ? static_cast<int>(std::strlen(data)) : 0);
                    QString unreadable;
                    const QVariantList hits = code == 0 ? textHits(answer, wanted, unreadable) : QVariantList();
                    // A failure is logged and still passed on below with no hits; otherwise its
                    // part would stay open and the search would never finish.
                    if (code != 0 || !unreadable.isEmpty())
                        TVLOG_ERROR(QStringLiteral("appid_1000"),
                                    QStringLiteral("the history search of a conversation failed: code %1, %2 %3")
                                        .arg(code)
                                        .arg(QString::fromUtf8(error ? error : ""), unreadable));
                    // Queued, so the parts are changed in the service's own thread. Even an answer
                    // given during the request is handled only after the loop has noted every
                    // part, which keeps the search from finishing too early.
                    QMetaObject::invokeMethod(
                        ConversationService::instance(),
                        [key, hits] { ConversationService::instance()->historySearchAnswered(key, hits); },
                        Qt::QueuedConnection);
                },
                nullptr));
    }
    // With no conversation listed, no answer will come to end the search, so it ends here.
    if (m_historySearchParts.isEmpty())
        emit historySearchFinished(m_historySearchKeyword, 0);
}

void ConversationService::historySearchAnswered(quintptr key, const QVariantList &hits)
{
    // An answer of a search that was replaced by a newer one is dropped.
    const QString conversationId = m_historySearchParts.take(key);
    // take() removes the part and gives an empty id for an unknown key, which is how an outdated
    // answer shows.
    if (conversationId.isEmpty())
        return;
    if (!hits.isEmpty()) {
        // Conversations with 2, 0 and 5 hits cause two historySearchHits signals and a final total
        // of 7.
        m_historySearchHits += hits.size();
        // The row is looked up now and not kept from the start of the search. The name falls back
        // from itemName to itemTrueName and then to getConversationName.
        const ConversationItem row = m_conversationListModel->getConversationItem(conversationId);
        QString name = !row.itemName.isEmpty() ? row.itemName : row.itemTrueName;
        if (name.isEmpty())
            name = getConversationName(conversationId);
        emit historySearchHits(conversationId, name, hits);
    }
    // Checked after the hits are sent, so the finish signal follows the last of them; a part
    // without hits can be the one that ends the search.
    if (m_historySearchParts.isEmpty())
        emit historySearchFinished(m_historySearchKeyword, m_historySearchHits);
}

// A hit may be opened long after the search, so a conversation that has left the list since is
// ignored. The chat is described from its current row.
void ConversationService::openHistoryConversation(const QString &conversationId)
{
    if (!m_conversationListModel || !m_conversationListModel->isExist(conversationId))
        return;
    const ConversationItem row = m_conversationListModel->getConversationItem(conversationId);
    qDebug() << "ConversationService::openHistoryConversation" << conversationId;
    emit sigOpenConversation(
        QVariantMap{{QStringLiteral("chatMode"), row.chatMode},
                    {QStringLiteral("chatType"), row.chatType},
                    {QStringLiteral("userId"), row.itemId},
                    {QStringLiteral("userName"), !row.itemName.isEmpty() ? row.itemName : row.itemTrueName},
                    {QStringLiteral("userPhoto"), row.itemPhoto}});
}
