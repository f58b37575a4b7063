#pragma once

// patronDesk's settings service: the general settings page's questions (version, data folder and its size),
// the feedback form (the client's, setting/settingfeedback.cpp), clearing and opening the data folder, the
// version check of the upgrade, and the agent's logout over the customer-service web API. It owns no window.
//
// A GUI-thread object, created on first use.

#include "conversationservice/deskconversations.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QThreadPool>

class QNetworkAccessManager;

class SettingService : public QObject
{
    Q_OBJECT
public:
    static SettingService *instance();

    Q_INVOKABLE void logout();
    Q_INVOKABLE bool getIsReceivedPrivateMessages() const { return isReceivedPrivateMessages; }
    Q_INVOKABLE void setIsReceivedPrivateMessages(bool isReceivedPrivateMessages);
    Q_INVOKABLE void sendFeedbackMessages(QString msg);
    // "V3.0.8".
    Q_INVOKABLE QString getAppVersion() const;
    Q_INVOKABLE QString getAppCacheDir() const;
    // The total size of the data folder's contents, formatted; "" when the data path is no folder.
    Q_INVOKABLE QString getCacheSize() const;
    // The upgrade's version check, offering again a skipped version.
    Q_INVOKABLE void checkAppVersion();
    Q_INVOKABLE void openCacheDir();
    // Clears the chat history: the agent's engine database is open while he is logged in, so the engine logs out
    // first (it closes its databases), the agent leaves the customer-service web API and the desk goes back to
    // the login page; then the data folder is emptied. What was done, or what could not be removed, waits for the
    // login page in takeNotice(). Logged out already, the folder is emptied at once and clearCacheResult says so:
    // {"code": 0, "message"} when the history is gone, {"code": -1, "message"} when something of it stays.
    Q_INVOKABLE void clearCache();
    // The notice the last clearing left for the login page ({"text", "failure"}), once; an empty object when none.
    Q_INVOKABLE QJsonObject takeNotice();
    // The send key of the chat input, kept on this computer: true for Enter (Ctrl+Enter a new line), false for
    // Ctrl+Enter (Enter a new line).
    Q_INVOKABLE bool isUserEnterSendMessage() const;
    Q_INVOKABLE void setUserEnterSendMessage(bool enterSends);

signals:
    void sendFeedbackMessagesResult(QJsonObject jsonObject);
    void checkAppVersionResult(QJsonObject jsonObject);
    void clearCacheResult(QJsonObject jsonObject);
    // The pipeline server refused the login (raised by the shared account service).
    void signalLogout();
    // The send key changed (the open chat input follows it).
    void isUserEnterSendMessageSig(bool isEnter);

public slots:
    void slot_logout(QByteArray byteArray);

private slots:
    void slot_requestFeedbackMessagesDone(QByteArray response);
    void slot_requestFeedbackMessagesError(QString error);

private:
    SettingService();
    ~SettingService() override;

    // The agent's logout at the customer-service web API; true when it answered code 1.
    bool webLogout();
    // Empties the data folder of what the process does not hold open; the outcome for the agent.
    QJsonObject clearDataFolder();
    void finishClearAfterLogout(const DeskConversations::Ending &ending);
    // The logout once the failed records had their last write: the web API's, then the client's.
    void finishLogout();

    bool isReceivedPrivateMessages = false;
    QNetworkAccessManager *m_network;
    QJsonObject m_notice;
    // The engine's logout before a clearing: a web call, off the GUI thread.
    QThreadPool m_engineWorker;
};
