#pragma once

// The desk's own state of the agent's conversations, beside the client's conversation service: the customers'
// sessions as the customer-service web API left them (in progress, the customer left, the agent ended it, another
// agent took it), kept for the next login and the next start, and the list of the conversations that are not in
// progress ("已离线"), which the session decides; the drafts of the agent's conversations, kept by the engine from
// one login to the next. QML reaches it as the singleton DeskConversations. GUI thread.

#include "conversationservice/desksessionstore.h"

#include "bimsdk/bimmanager.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>

class ConversationListModel;
class ConversationListSortFilterProxyModel;
class QSortFilterProxyModel;

class DeskConversations : public QObject
{
    Q_OBJECT
    // The customers under "已离线": those who left or whose session the agent ended, not those another agent took.
    Q_PROPERTY(int offlineCount READ offlineCount NOTIFY offlineCountChanged)
public:
    // Made on the first call, on the GUI thread; lives until the process ends.
    static DeskConversations *instance();

    ConversationListModel *offlineList() const { return m_offlineList; }
    QSortFilterProxyModel *offlineProxy() const;

    // The agent who took the conversation, "" while it was not handed over.
    Q_INVOKABLE QString handedOverTo(QString conversationId) const;
    // Whether the customer's session is this agent's and in progress, as far as the service said: only such a one
    // is handed over or ended.
    Q_INVOKABLE bool inSession(QString conversationId) const;
    // Whether a one-to-one conversation with userId is a customer's: not the agent himself, nor one of his contacts
    // (his colleagues).
    Q_INVOKABLE bool isCustomer(QString userId) const;
    int offlineCount() const { return m_offlineCount; }

    // The service's notice about a conversation of the agent ({"conversationId", "conversationStatus"}: 0 the
    // customer left, 1 a session in progress, a new one when it had ended): the conversation stands where the
    // service says, and moves there, reported, when it stood elsewhere. Only the service's notice moves a customer;
    // nothing he writes does.
    void applyNotice(const QJsonObject &notice);
    // Another agent (toName) took the conversation: it leaves the conversations in progress, without a session
    // report (the service made the change), until the service announces a new session with the customer.
    Q_INVOKABLE void handOver(QString conversationId, QString toName);
    // The service ended the session at the agent's word: the conversation goes under 已离线, reported.
    Q_INVOKABLE void endSession(QString conversationId);
    // The conversation service's setConversationOffline: moves the row (offline: under 已离线, the customer gone)
    // and reports the status, whether or not a list held it.
    void setOffline(const QString &conversationId, bool offline);
    // Asks the service to end every customer's session in progress (the clearing of the history logs the agent
    // out); what became of them, for the agent to read ("" when there was none), and whether each ended.
    struct Ending
    {
        QString text;
        bool allEnded = true;
    };
    Ending endSessionsInProgress();

signals:
    // The session of the conversation changed (handed over, ended, left, in progress again).
    void sessionChanged(QString conversationId);
    void offlineCountChanged();

private:
    DeskConversations();

    void onLogin();
    void onLogout();
    // The session kept for the conversation; a conversation the service said nothing of is in progress.
    DeskSession sessionOf(const QString &conversationId) const;
    // Keeps the session (in memory and in the store) and tells the pages.
    void keep(const QString &conversationId, const DeskSession &session);
    // Puts each row of the conversations in progress whose kept session is not in progress under 已离线, without a
    // report (it only stands where the service left it); first..last of the list, or every row with last < 0.
    void placeRows(int first, int last);
    // Moves the row between the two lists (queued); false when the list it leaves does not hold it.
    bool move(const QString &conversationId, bool offline);
    void countOffline();
    // Drafts: the one of a row that changed goes to the engine; those the engine keeps go to the rows of a login.
    void keepDraft(const QString &conversationId);
    void askKeptDrafts();
    void applyKeptDrafts(const QHash<QString, QJsonObject> &drafts);

    ConversationListModel *m_offlineList = nullptr;
    ConversationListSortFilterProxyModel *m_offlineProxy = nullptr;
    DeskSessionStore m_store;
    QHash<QString, DeskSession> m_sessions;
    // Sessions the service changed since the login, which a load of the store that comes later leaves as they are.
    QSet<QString> m_changedSinceLogin;
    bool m_loaded = false;
    int m_offlineCount = 0;
    // The drafts the engine keeps, as compact JSON, by conversation.
    QHash<QString, QString> m_keptDrafts;
    quint64 m_login = 0;
    Brevanto::IM::BIMManager m_engine;
};
