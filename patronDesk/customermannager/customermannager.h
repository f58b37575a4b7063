#pragma once

// The desk's customer-service manager: one QObject on the GUI thread that talks to the customer-service web API
// (agents, roles, service hours, quick replies, conversation transfer and session status), relays the engine's
// transfer notices to QML and keeps the list of online agents that the transfer dialog shows and searches.
//
// Every web operation but setConversationStatus waits for its reply in a local event loop, at most
// DeskTimings::webWaitMs; an operation that QML starts meanwhile runs to its end first, and each operation
// reads its own reply. A wait that runs out aborts the request; the operations that report a code report -1,
// a code no reply carries.

#include "customermannager/deskweb.h"

#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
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

    // Conversation transfer and session status.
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
    // Every web operation's outcome, when its reply was read or its wait ran out: the operation's name
    // ("setOnlineStatus", "addServiceTime", …), the reply's "code" (0 when absent, -1 after a wait that ran out)
    // and the reply object. A page that must not claim what the service did not keep waits for it.
    void sigWebReply(QString operation, int code, QJsonObject jsonObject);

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
    // The reply's "code", 0 when absent, -1 after a wait that ran out.
    static int codeOf(const WebReply &reply);

    // Sends the oldest session status not yet sent unless one is on its way.
    void sendNextConversationStatus();

    QNetworkAccessManager *m_network = nullptr;
    QList<UserModel *> m_userListModel;
    // The session statuses not yet sent (conversation id, status), oldest first, and whether one is on its way.
    QList<QPair<QString, int>> m_pendingStatuses;
    bool m_statusOnItsWay = false;
};
