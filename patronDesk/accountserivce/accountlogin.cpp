// patronDesk's agent login: by login name and password at the customer-service web API, then the shared engine
// login; the login record of the agent; the stored agent offered at the next start; the quick re-login with the
// password the desktop's secret store remembers.

#include "accountserivce/accountserivce.h"

#include "accountserivce/loginweb.h"
#include "cache/dao/loginrecorddao.h"
#include "customermannager/deskweb.h"
#include "secretstore/desksecretstore.h"

#include "tivorainfrastructure.h"

#include <QDateTime>
#include <QtDebug>

namespace {

const char kLoginFailed[] = "登录失败";

// What a log line shows of a secret: whether there is one.
QString maskedSecret(const QString &secret)
{
    return secret.isEmpty() ? QString() : QStringLiteral("***");
}

} // namespace

void AccountSerivce::pcLogin(QString userName, QString password, bool remember)
{
    const QString url = deskWeb::url(QStringLiteral("csAccount/v1/pc/login"));
    QJsonObject body;
    body.insert(QStringLiteral("account"), userName);
    body.insert(QStringLiteral("pwd"), password);
    // The body is logged by its ids and codes only: the login name it carries is named here.
    qDebug().noquote() << "AccountSerivce::pcLogin account:" << userName;
    const deskWeb::Reply reply =
        deskWeb::send(m_networkManager, QStringLiteral("AccountSerivce::pcLogin"), url, &body, deskWeb::Token::Omit);
    if (!reply.answered) {
        // A time-out, a transport failure or a page that is no answer: the login form leaves its busy state with
        // the failure and why.
        const QString reason = deskWeb::reasonOf(reply);
        qWarning().noquote() << "AccountSerivce::pcLogin: no answer from the customer-service web API:"
                             << deskWeb::codeOf(reply) << reason;
        emit loginImServerFailed(QStringLiteral("%1：%2").arg(QString::fromUtf8(kLoginFailed), reason));
        return;
    }
    const QJsonObject object = reply.object;
    if (object.value(QStringLiteral("code")).toInt(0) != 1) {
        QString message = object.value(QStringLiteral("message")).toString();
        qWarning().noquote() << "AccountSerivce::pcLogin: refused:" << message;
        if (message.isEmpty())
            message = QString::fromUtf8(kLoginFailed);
        emit loginImServerFailed(message);
        return;
    }
    const QJsonObject data = object.value(QStringLiteral("data")).toObject();
    TivoraInfrastructure *infrastructure = TivoraInfrastructure::instance();
    Account account = infrastructure->getCurrentAccount();
    account.token = data.value(QStringLiteral("token")).toString();
    account.userId = QString::number(data.value(QStringLiteral("serviceId")).toVariant().toLongLong());
    // The agent's folders and his one-process guard are named from his id, not from the one the form started with.
    account.userIdMd5 = LoginWeb::userIdMd5(account.userId);
    account.userName = data.value(QStringLiteral("accountName")).toString();
    account.loginName = data.value(QStringLiteral("accountNo")).toString();
    account.password = password;
    account.userPhoto = data.value(QStringLiteral("photo")).toString();
    // The signature is the engine login's credential, not the agent's personal signature: it stays with this
    // service and never reaches the account that pages and profile cards read.
    m_engineSig = data.value(QStringLiteral("userSig")).toString();
    account.roleId = data.value(QStringLiteral("roleId")).toInt();
    account.agentStatus = data.value(QStringLiteral("status")).toInt();
    infrastructure->setCurrentAccount(account);
    m_rememberLogin = remember;
    loginImServer();
    qDebug() << "=======successed======";
}

QByteArray AccountSerivce::engineLoginToken(const Account &account) const
{
    Q_UNUSED(account)
    return m_engineSig.toUtf8();
}

bool AccountSerivce::hasRememberedLogin()
{
    LoginRecordDao dao;
    const LoginRecordEntity &record = dao.getLastLoginRecord();
    if (record.loginName().isEmpty())
        return false;
    return deskSecrets::lookup(record.loginName()).result == deskSecrets::Result::Done;
}

bool AccountSerivce::isAgentRecorded(QString loginName)
{
    LoginRecordDao dao;
    return !loginName.isEmpty() && dao.getLastLoginRecord().loginName() == loginName;
}

bool AccountSerivce::loginRemembered()
{
    LoginRecordDao dao;
    const LoginRecordEntity &record = dao.getLastLoginRecord();
    if (record.loginName().isEmpty()) {
        qWarning() << "AccountSerivce::loginRemembered: no agent is recorded";
        return false;
    }
    const deskSecrets::Outcome stored = deskSecrets::lookup(record.loginName());
    if (stored.result != deskSecrets::Result::Done) {
        qWarning().noquote() << "AccountSerivce::loginRemembered: no remembered password for" << record.loginName();
        return false;
    }
    pcLogin(record.loginName(), stored.password, true);
    return true;
}

void AccountSerivce::slot_loginSuccessed()
{
    // Unlike the client, the desk neither asks the engine for the agent's profile nor reports the login.
    completeLogin();
}

void AccountSerivce::forgetAgent(const QString &loginName)
{
    const deskSecrets::Outcome cleared = deskSecrets::clear(loginName);
    if (cleared.result != deskSecrets::Result::Done)
        qWarning().noquote() << "AccountSerivce: the secret store could not forget the password of" << loginName << ":"
                             << cleared.error;
    if (!LoginRecordDao().deleteLoginRecord(loginName))
        qWarning().noquote() << "AccountSerivce: the login record of" << loginName << "was not removed";
}

void AccountSerivce::saveLoginRecord()
{
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    m_loginNotice.clear();
    if (!m_rememberLogin) {
        // Not to be remembered: neither a record nor a password is left for this name, also from an earlier login.
        forgetAgent(account.loginName);
        return;
    }
    // The password first: a record without it would offer the agent's name at the next start although the store
    // kept nothing, and the screen would not say why the password is asked for.
    const deskSecrets::Outcome stored = deskSecrets::store(account.loginName, account.password);
    if (stored.result != deskSecrets::Result::Done) {
        qWarning().noquote() << "AccountSerivce: no secret store; the agent" << account.loginName
                             << "is not remembered:" << stored.error;
        forgetAgent(account.loginName);
        m_loginNotice = QString::fromUtf8("无法保存密码：没有可用的密码存储，下次启动需重新输入账号和密码");
        return;
    }
    LoginRecordEntity record;
    record.setUserId(account.userId);
    record.setUserName(account.userName);
    record.setLoginName(account.loginName);
    record.setUserPhoto(account.userPhoto);
    record.setLastLoginTime(QDateTime::currentDateTime());
    record.setUserSex(account.userSex);
    // The signature is the engine login's credential: like the token, it is not kept (each login brings one).
    LoginRecordDao dao;
    if (!dao.saveLoginRecord(record))
        qWarning() << "AccountSerivce: the login record of" << account.userId << "was not saved";
}

QString AccountSerivce::takeLoginNotice()
{
    const QString notice = m_loginNotice;
    m_loginNotice.clear();
    return notice;
}

QJsonObject AccountSerivce::getLoginAccount()
{
    TivoraInfrastructure *infrastructure = TivoraInfrastructure::instance();
    Account account = infrastructure->getCurrentAccount();
    qDebug() << "AccountSerivce::getLoginAccount account.userId:" << account.userId;
    if (account.userId.isEmpty()) {
        LoginRecordDao dao;
        const LoginRecordEntity &record = dao.getLastLoginRecord();
        qDebug() << "AccountSerivce::getLoginAccount loginRecordEntity.userId():" << record.userId();
        if (!record.userId().isEmpty()) {
            account.token = record.token();
            account.userId = record.userId();
            account.password = record.password();
            account.userIdMd5 = LoginWeb::userIdMd5(account.userId);
            account.userName = record.userName();
            account.loginName = record.loginName();
            account.userPhoto = record.userPhoto();
            account.mobile = record.userMobile();
            account.userSex = record.userSex();
            account.selfSignature = record.userSign();
            account.location = record.userArea();
            infrastructure->setCurrentAccount(account);
        }
    }
    qDebug() << "AccountSerivce::getLoginAccount account.userId:" << account.userId << account.userSex;
    qDebug().noquote() << "AccountSerivce::getLoginAccount account.token:" << maskedSecret(account.token);
    QJsonObject login;
    login.insert(QStringLiteral("userId"), account.userId);
    login.insert(QStringLiteral("userName"), account.userName);
    login.insert(QStringLiteral("loginName"), account.loginName);
    login.insert(QStringLiteral("headPhoto"), account.userPhoto);
    login.insert(QStringLiteral("userSex"), account.userSex);
    // Neither the password nor the token goes to QML.
    login.insert(QStringLiteral("userSign"), QString());
    login.insert(QStringLiteral("userArea"), account.location);
    login.insert(QStringLiteral("role"), account.roleId);
    // The agent's status as the customer-service web API holds it (its login reply): 1 online, 2 busy.
    login.insert(QStringLiteral("status"), account.agentStatus);
    m_loginAccount = login;
    return login;
}
