#pragma once

// The account service: the stored account the login panels offer, the phone-confirmed shortcut login, the
// one-process-per-account guard, the engine login and what follows it (login record, own profile, login
// report), the engine's account events (forced exit, kick-out, refused pipeline login, own-profile push), the
// one road by which every login ends, and the exit of the client.

#include "bimsdk/bimmanager.h"
#include "platform/instancelock/instancelock.h"

#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <atomic>

struct Account;
class QNetworkAccessManager;
class QTimer;
class UserModel;

class AccountSerivce : public QObject
{
    Q_OBJECT
#ifndef TIVORA_PATRONDESK
    Q_PROPERTY(QString currentUserName READ currentUserName WRITE setCurrentUserName NOTIFY currentUserNameChanged)
    Q_PROPERTY(QImage currentUserPhoto READ currentUserPhoto WRITE setCurrentUserPhoto NOTIFY currentUserPhotoChanged)
#endif
public:
    // Created with no parent on the first call, on the GUI thread, before the engine starts: the constructor
    // registers the engine's account events.
    static AccountSerivce *instance();

    // {"userId", "userName", "headPhoto", "userSex", "userSign" (the personal signature), "userArea"} of the
    // current account; with no current account the last login record becomes it ("userId" "0" when there is
    // none).
    Q_INVOKABLE QJsonObject getLoginAccount();
    Q_INVOKABLE QString getLoginName();
    Q_INVOKABLE QString getLoginUserId();
    // A new model of the current user, owned by the service; it never carries the token.
    Q_INVOKABLE QObject *getCurrentUserModel();
    // Refuses ("该账户已登录") an account that a client process already holds, else starts the engine login.
    Q_INVOKABLE void loginImServer();
    Q_INVOKABLE bool isLogined() const
    {
        return m_logined;
    }
    Q_INVOKABLE bool getForcedOffline() const
    {
        return m_forcedOffline;
    }
    // Why the engine ended the last session without being asked ("登录后同步数据失败，请稍后重试（1004）": its cause
    // and code); "" when it ended as asked, and from the next login on.
    Q_INVOKABLE QString getSessionEndReason() const
    {
        return m_sessionEndReason;
    }
#ifndef TIVORA_PATRONDESK
    // Asks the web API to have the phone confirm a login of the current account: signalConfirmLogin with the
    // login identifier to poll, or loginImServerFailed; nothing when no answer came.
    Q_INVOKABLE void pcLogin();
#endif
    // Ends the client and every process it started, at once; no logout is made first.
    Q_INVOKABLE void exitProcess();

#ifndef TIVORA_PATRONDESK
    QString currentUserName() const
    {
        return m_currentUserName;
    }
    QImage currentUserPhoto() const
    {
        return m_currentUserPhoto;
    }
#endif

#ifdef TIVORA_PATRONDESK
    // patronDesk: the agent login (patronDesk/accountserivce/accountlogin.cpp).
    // Logs the agent in at the customer-service web API, then at the engine; loginImServerFailed with the
    // service's message, or "登录失败" on a refusal without one, a time-out or a transport failure. With
    // `remember` the password goes to the desktop's secret store, else any stored one is cleared.
    Q_INVOKABLE void pcLogin(QString userName, QString password, bool remember = true);
    // Logs the last recorded agent in again with the password the secret store holds for it; false (and
    // nothing sent) when the store holds none.
    Q_INVOKABLE bool loginRemembered();
    // True when a password for the last recorded agent is in the secret store.
    Q_INVOKABLE bool hasRememberedLogin();
    // True when the login record keeps the agent of this login name (his last login asked to be remembered).
    Q_INVOKABLE bool isAgentRecorded(QString loginName);
    // What the last login could not do as asked ("无法保存密码…" when "记住账号" found no secret store), once;
    // "" when there is nothing to say.
    Q_INVOKABLE QString takeLoginNotice();
#endif

signals:
    void loginImServerSuccessed();
    void loginImServerFailed(QString error);
    // The engine accepted the login; may be emitted on an engine thread.
    void qrCodeSuccessed();
    void signalConfirmLogin(QString qrCode);
#ifndef TIVORA_PATRONDESK
    void currentUserNameChanged(QString currentUserName);
    void currentUserPhotoChanged(QImage currentUserPhoto);
#else
    // patronDesk: declared for its pages; the desk's service does not emit them.
    void loginNameChanged(QString newUserName);
    void loginPhotoChanged(QString newPhoto);
#endif
    // Asks for the client-side logout: 1 after a forced exit, 0 for any other end of a login.
    void signalLogoutSDK(int exitStatus);
    // The client-side logout is done; the window goes back to the login page.
    void logoutToUI();

    // Engine texts handed to the GUI thread, where every change of the current account is made.
    void selfInfoPushed(QString json);
    void selfInfoFetched(QString json);
    // The engine ended the login run with a failure (a refused web login, a local store that cannot be opened, …);
    // handed to the GUI thread.
    void loginRunFailed(quint64 run, int code, QString error);

public slots:
    void slot_loginSuccessed();
#ifndef TIVORA_PATRONDESK
    void setCurrentUserName(QString currentUserName);
    void setCurrentUserPhoto(QImage currentUserPhoto);
#endif
    // Clears every service, frees the account's guard and tells the window.
    void slot_logoutFromSDK(int exitStatus);

private slots:
    void applySelfInfoPush(const QString &json);
    void applySelfInfo(const QString &json);
    void onLoginTimeout();
    void onLoginRunFailed(quint64 run, int code, const QString &error);

private:
    explicit AccountSerivce(QObject *parent = nullptr);

    static void loginCallback(int code, const char *error, const char *data, const void *userData);
    static void getUserInfoCallback(int code, const char *error, const char *data, const void *userData);
    static void kickedOfflineCallback(const char *json, const void *userData);
    static void adminForceExitNotifyCallback(const char *json);
    static void bimUserSelfInfoUpdateCallback(const char *json);
    static void bimConnectStatusCallback(Brevanto::IM::BIMLoginStatus status, int code, const char *text,
                                         const void *userData);

    void requestSelfInfo(const QString &userId);
    void reportedAccountUserLogin();
    QString getIpAdder();
    QString getMacAddress();
    void saveLoginRecord();
    // The steps every program takes once the engine accepted the login: the record, the signals and the flags;
    // false (nothing done) when no login was waiting.
    bool completeLogin();
    // Fetches the object-storage object `path` into the user's picture folder unless it is there already; an
    // object key that would leave the folder is refused.
    void downloadUserPhoto(QString userId, QString path);
    void endLoginRun();
    // The engine ended the session (a login it accepted cannot go on, its connection was given up): the session is
    // logged out, and the login page says why.
    void endSessionBecause(const QString &reason);
    // What the engine login presents as the account's credential (accountlogin.cpp: the client's web token; the
    // desk's is the signature its customer-service login handed out).
    QByteArray engineLoginToken(const Account &account) const;

    QJsonObject m_loginAccount;
    tivora::platform::InstanceLock m_instanceLock;
    QNetworkAccessManager *m_networkManager;
    bool m_forcedOffline = false;
    bool m_logined = false;
    QString m_sessionEndReason; // getSessionEndReason()
    Brevanto::IM::BIMManager m_bimMgr;
#ifndef TIVORA_PATRONDESK
    QImage m_currentUserPhoto;
    QString m_currentUserName;
#else
    // patronDesk: whether the agent of the login in progress asked to be remembered.
    bool m_rememberLogin = true;
    // patronDesk: the engine's credential for the agent, from its customer-service login; never shown nor stored.
    QString m_engineSig;
    // patronDesk: takeLoginNotice().
    QString m_loginNotice;
    // patronDesk: no record and no stored password are left for the agent.
    void forgetAgent(const QString &loginName);
#endif

    // The engine login in progress: its number (a completion of an earlier one is ignored) and its time-out.
    std::atomic<quint64> m_loginRun{0};
    bool m_loginPending = false;
    QTimer *m_loginTimer;
};
