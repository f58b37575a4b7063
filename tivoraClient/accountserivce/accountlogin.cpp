// The account service's login steps that a program built on the client may replace (patronDesk logs its agents
// in with a name and password): the stored account offered to the login panels, the web login request, what
// follows the engine's acceptance of a login, the login record, and the shown name and photo of the account.

#include "accountserivce/accountserivce.h"

#include "accountserivce/logintimings.h"
#include "accountserivce/loginweb.h"
#include "cache/dao/loginrecorddao.h"

#include "tivorainfrastructure.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QtDebug>

namespace {

const char kLoginFailed[] = "登录失败";

} // namespace

// loginImServer() takes the engine's token from here and not from the account directly, so the
// token can differ from the stored one without a change to the login sequence.
QByteArray AccountSerivce::engineLoginToken(const Account &account) const
{
    return account.token.toUtf8();
}

// An account already in memory wins; the last login record is consulted just when the current user
// id is empty. What it yields is written back as the current account, because pcLogin() and
// loginImServer() read the account from there and not from the returned object.
QJsonObject AccountSerivce::getLoginAccount()
{
    TivoraInfrastructure *infrastructure = TivoraInfrastructure::instance();
    Account account = infrastructure->getCurrentAccount();
    if (account.userId.isEmpty()) {
        LoginRecordDao dao;
        const LoginRecordEntity &record = dao.getLastLoginRecord();
        if (!record.userId().isEmpty()) {
            account.token = record.token();
            account.userId = record.userId();
            account.userIdMd5 = LoginWeb::userIdMd5(account.userId);
            account.userName = record.userName();
            account.userPhoto = record.userPhoto();
            account.mobile = record.userMobile();
            account.userSex = record.userSex();
            account.selfSignature = record.userSign();
            account.location = record.userArea();
            infrastructure->setCurrentAccount(account);
        }
    }
    // The panels get the shown fields; the token and the mobile number are left out.
    QJsonObject login;
    login.insert(QStringLiteral("userId"), account.userId);
    login.insert(QStringLiteral("userName"), account.userName);
    login.insert(QStringLiteral("headPhoto"), account.userPhoto);
    login.insert(QStringLiteral("userSex"), account.userSex);
    login.insert(QStringLiteral("userSign"), account.selfSignature);
    login.insert(QStringLiteral("userArea"), account.location);
    m_loginAccount = login;
    setCurrentUserName(account.userName);
    return login;
}

// Asks the web API to have the login confirmed and ends in one of three ways: no reply is logged
// without a signal, a code other than 0 emits loginImServerFailed, and code 0 passes the reply's
// data on through signalConfirmLogin.
void AccountSerivce::pcLogin()
{
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    QJsonObject body;
    body.insert(QStringLiteral("imei"), getMacAddress());
    body.insert(QStringLiteral("userId"), account.userId);
    body.insert(QStringLiteral("clientType"), TivoraInfrastructure::instance()->getAppConfig().clientType);
    const QByteArray reply = LoginWeb::post(m_networkManager, QNetworkRequest(QUrl(LoginWeb::apiUrl("/user/pcLogin"))),
                                            body, LoginTimings::instance()->webRequestTimeoutMs);
    if (reply.isEmpty()) {
        qWarning() << "AccountSerivce::pcLogin: no answer";
        return;
    }
    const QJsonObject object = QJsonDocument::fromJson(reply).object();
    const QString data = object.value(QStringLiteral("data")).toString();
    const int code = object.value(QStringLiteral("code")).toInt();
    if (code != 0) {
        QString error = object.value(QStringLiteral("error")).toString();
        qWarning().noquote() << "AccountSerivce::pcLogin: refused, code" << code << error;
        // A refusal without a text would show the person an empty message, so the general one
        // takes its place.
        if (error.isEmpty())
            error = QString::fromUtf8(kLoginFailed);
        emit loginImServerFailed(error);
        return;
    }
    // The log gets a shortened identifier, while the signal carries it whole.
    qDebug().noquote() << "AccountSerivce::pcLogin: confirmation asked, identifier" << LoginWeb::shortened(data);
    emit signalConfirmLogin(data);
}

// Reached through the queued qrCodeSuccessed. completeLogin() must come first: it sets the
// logged-in flag, without which applySelfInfo() drops the profile requested here.
void AccountSerivce::slot_loginSuccessed()
{
    if (!completeLogin())
        return;
    requestSelfInfo(TivoraInfrastructure::instance()->getCurrentAccount().userId);
    reportedAccountUserLogin();
}

// Called when a login is accepted and again when the own profile arrives, so the second call
// stores the name and photo the server gave. It reads the current account, which must be updated
// beforehand.
void AccountSerivce::saveLoginRecord()
{
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    LoginRecordEntity record;
    record.setUserId(account.userId);
    record.setUserName(account.userName);
    record.setUserPhoto(account.userPhoto);
    record.setUserSex(account.userSex);
    record.setToken(account.token); // the record keeps no token: the store leaves the column empty
    record.setUserSign(account.selfSignature);
    record.setLastLoginTime(QDateTime::currentDateTime());
    LoginRecordDao dao;
    // A failed save is logged and does not stop the login.
    if (!dao.saveLoginRecord(record))
        qWarning() << "AccountSerivce: the login record of" << account.userId << "was not saved";
}

// Signals a real change alone, so repeated calls of getLoginAccount() with the same name do not
// notify the listeners again.
void AccountSerivce::setCurrentUserName(QString currentUserName)
{
    if (m_currentUserName == currentUserName)
        return;
    m_currentUserName = currentUserName;
    emit currentUserNameChanged(m_currentUserName);
}

// Images are compared by content, so an equal picture loaded anew emits nothing.
void AccountSerivce::setCurrentUserPhoto(QImage currentUserPhoto)
{
    if (m_currentUserPhoto == currentUserPhoto)
        return;
    m_currentUserPhoto = currentUserPhoto;
    emit currentUserPhotoChanged(m_currentUserPhoto);
}
