#pragma once

// The account service as far as the shell reaches it: the account the login page offers, the logged-in
// user for the navigation bar, the exit of the client and the return to the login page after a logout.
// The login itself, the QR-code flow and the engine's account events join this class later.

#include <QJsonObject>
#include <QObject>
#include <QString>

class UserModel;

class AccountSerivce : public QObject
{
    Q_OBJECT
public:
    // Created with no parent on the first call, on the GUI thread.
    static AccountSerivce *instance();

    // {"userId", "userName", "headPhoto", "userSex", "userSign", "userArea"} of the current account, else of
    // the last login record; "userId" is "0" when neither exists.
    Q_INVOKABLE QJsonObject getLoginAccount();
    Q_INVOKABLE QString getLoginName();
    Q_INVOKABLE QString getLoginUserId();
    // The current user's model; the service keeps ownership.
    Q_INVOKABLE UserModel *getCurrentUserModel();
    Q_INVOKABLE bool isLogined() const { return m_isLogined; }
    // Ends the client and every process it started, at once.
    Q_INVOKABLE void exitProcess();

signals:
    // The window goes back to the login page.
    void logoutToUI();

public slots:
    // After the engine's logout: clears the services' state and the tray's user.
    void slot_logoutFromSDK(int exitStatus);

private:
    explicit AccountSerivce(QObject *parent = nullptr);

    UserModel *m_currentUserModel;
    bool m_isLogined = false;
};
