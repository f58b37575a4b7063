#pragma once

// The desk's customer-service manager: one QObject on the GUI thread that talks to the customer-service web API
// (agents, roles, service hours, quick replies, conversation transfer and session status), relays the engine's
// transfer notices to QML and keeps the list of online agents that the transfer dialog shows and searches.
//
// Every web operation but setConversationStatus waits for its reply in a local event loop, at most
// DeskTimings::webWaitMs; an operation that QML starts meanwhile runs to its end first, and each operation
// reads its own reply. A wait that runs out aborts the request; the operations that report a code report one no
// reply carries (deskWeb::NoAnswer), which tells no answer from a refusal.

#include "customermannager/deskweb.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class UserModel;

class CustomerMannager : public QObject
{
    Q_OBJECT
public:
    // Created on the first call, on the GUI thread; lives until the process ends.
    static CustomerMannager *instance();

    // Agents and online status.
    Q_INVOKABLE void getCustomerList();
    Q_INVOKABLE void searchCustomer(QString keyword);
    Q_INVOKABLE void setOnlineStatus(int status);

    // Conversation transfer and session status. A conversation's reports go out one after another, so that the
    // service sees them in the order they were made; while one is on its way only the newest is kept back.
    Q_INVOKABLE void setConversationStatus(QString conversationId, int status);
    Q_INVOKABLE void stopCustomConversation(QString userId);
    Q_INVOKABLE void applyTransferConversation(QString toId, QString conversationId);
    Q_INVOKABLE void approvTransferConversationApply(QString toId, QString conversationId, int approvStatus);
    Q_INVOKABLE void executeConversation(QString toId, QString conversationId);

    // Agent records.
    Q_INVOKABLE void customers();
    Q_INVOKABLE void customer();
    Q_INVOKABLE void addCustomer(QString accountNo, QString accountName, QString accountPwd, QString realName, int role,
                                 int onlineNumber);
    Q_INVOKABLE void updateAccount(QString accountName, QString pwd, QString realName, int status);
    Q_INVOKABLE void updateAccountName(QString accountName, QString pwd, QString realName);

    // Roles and service hours.
    Q_INVOKABLE void roles();
    Q_INVOKABLE void addRoles(QString roleName, QString purviews);
    Q_INVOKABLE void updateRoles(int rolesId, QString roleName, QString purviews, int roleStatus);
    Q_INVOKABLE void getServiceTime();
    Q_INVOKABLE void addServiceTime(QString startTime, QString endTime, QString content);

    // Quick-reply categories and texts.
    Q_INVOKABLE void getNormCategorys();
    Q_INVOKABLE void getCustomCategorys();
    Q_INVOKABLE void addNormCategory(QString categoryName, int seqId);
    Q_INVOKABLE void addCustomCategory(QString categoryName, int seqId);
    Q_INVOKABLE void updateNormCategoryState(int categoryId, int categoryState);
    Q_INVOKABLE void updateCustomCategoryState(int categoryId, int categoryState);
    Q_INVOKABLE void getNormQuickReplys();
    Q_INVOKABLE void getCustomQuickReplys();
    Q_INVOKABLE void addNormQuickReplyToCustom(int categoryId, int contentId);
    Q_INVOKABLE void addNormQuickReply(int categoryId, QString replyContent, int seqId);
    Q_INVOKABLE void addCustomQuickReply(int categoryId, QString replyContent, int seqId);
    Q_INVOKABLE void updateNormQuickReply(int relId, int categoryId, int status, QString replyContent, int seqId);
    Q_INVOKABLE void updateCustomQuickReply(int relId, int categoryId, int status, QString replyContent, int seqId);

    // The index key under which the transfer list files an agent's name: the upper-case pinyin of its first
    // character (an ASCII letter as it stands, "#" for anything else).
    Q_INVOKABLE QString pinyinCode(QString name) const;

    // After a change that got no answer, how long a page waits before it asks the service again for what it holds,
    // and how often it asks before it says what it found (DeskTimings).
    Q_INVOKABLE int recheckDelayMs() const;
    Q_INVOKABLE int recheckTries() const;

signals:
    void sigTransferConversation(QJsonObject jsonObject);       // engine thread
    void sigUITransferConversation(QJsonObject jsonObject);     // GUI thread
    void sigApprovConversationNotify(QJsonObject jsonObject);   // engine thread
    void sigUIApprovConversationNotify(QJsonObject jsonObject); // GUI thread
    // The service's notice about one of the agent's conversations (a conversation created for him, a customer
    // who came or left): {"conversationId", "userId", "conversationStatus" (1 in session, 0 the customer left)}.
    void sigConversationNotice(QJsonObject jsonObject);   // engine thread
    void sigUIConversationNotice(QJsonObject jsonObject); // GUI thread
    void sigUIExecute(int status);
    void sigCustomList(QJsonObject jsonObject);
    void sigAddcustome(int status);
    // Every web operation's outcome, when its reply was read or none could be: the operation's name
    // ("setOnlineStatus", "addServiceTime", …), the reply's "code" (0 when absent; without an answer to read -1
    // after a wait that ran out, -2 after a transport failure, -3 for a reply that is no JSON object:
    // deskWeb::NoAnswer), the reply object, and without an answer why (deskWeb::reasonOf; "" for an answer). A page
    // that must not claim what the service did not keep waits for it; after no answer it asks what the service
    // holds.
    void sigWebReply(QString operation, int code, QJsonObject jsonObject, QString reason);

private slots:
    void slot_http_error(QNetworkReply::NetworkError err);
    void slotTransferConversation(QJsonObject jsonObj);
    void slotApprovConversationNotify(QJsonObject jsonObj);
    void slotConversationNotice(QJsonObject jsonObj);
    void slot_requestAttentionListDone(QByteArray response);
    void slot_requestAttentionListError(QString error);

private:
    CustomerMannager();

    // What an operation read of its own request.
    using WebReply = deskWeb::Reply;

    // The request pattern: GET when body is null, else a POST of the compact body; "cstoken" unless withoutToken.
    WebReply get(const char *operation, const QString &url);
    WebReply post(const char *operation, const QString &url, const QJsonObject &body,
                  const char *bodyLabel = "postData:");
    WebReply send(const char *operation, const QString &url, const QJsonObject *body, const char *bodyLabel);
    // The reply's "code", 0 when absent, deskWeb::NoAnswer when no answer was read.
    static int codeOf(const WebReply &reply);
    // Sends one status report as a task of its own; false when the dispatcher refused it.
    bool startStatusReport(const QString &conversationId, int status);
    void statusReportEnded(const QString &conversationId);

    QNetworkAccessManager *m_network = nullptr;
    QList<UserModel *> m_userListModel;
    // Conversations with a status report on its way, and the status to report once it has ended (-1: none).
    QHash<QString, int> m_statusInFlight;
};
