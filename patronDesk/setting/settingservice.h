#pragma once

// patronDesk's settings service: the general settings page's questions (version, data folder and its size),
// the feedback form (the client's, setting/settingfeedback.cpp), clearing and opening the data folder, the
// version check of the upgrade, and the agent's logout over the customer-service web API. It owns no window.
//
// A GUI-thread object, created on first use.

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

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
    // Clears the data folder (keeping the files the process holds open); clearCacheResult with "code" 0 when
    // it was cleared, -1 when the data folder is none that may be cleared.
    Q_INVOKABLE void clearCache();

signals:
    void sendFeedbackMessagesResult(QJsonObject jsonObject);
    void checkAppVersionResult(QJsonObject jsonObject);
    void clearCacheResult(QJsonObject jsonObject);
    // The pipeline server refused the login (raised by the shared account service).
    void signalLogout();

public slots:
    void slot_logout(QByteArray byteArray);

private slots:
    void slot_requestFeedbackMessagesDone(QByteArray response);
    void slot_requestFeedbackMessagesError(QString error);

private:
    SettingService();

    bool isReceivedPrivateMessages = false;
    QNetworkAccessManager *m_network;
};
