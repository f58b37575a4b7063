#include "accountserivce/accountserivce.h"

#include "cache/dao/loginrecorddao.h"
#include "contactservice/contactservice.h"
#include "conversationservice/conversationservice.h"
#include "fansattention/fansattentionservice.h"
#include "groupservice/groupservice.h"
#include "services/sysnotifyservice.h"
#include "shell/appbackstageevents.h"
#include "shell/appsystemtrayicon.h"

#include "model/usermodel.h"
#include "tivorainfrastructure.h"

#include "platform/processtree/processtree.h"

#include <QtDebug>

AccountSerivce::AccountSerivce(QObject *parent)
    : QObject(parent)
    , m_currentUserModel(new UserModel(this))
{
    qRegisterMetaType<UserModel *>("UserModel*");
}

AccountSerivce *AccountSerivce::instance()
{
    static AccountSerivce *self = nullptr;
    if (!self)
        self = new AccountSerivce;
    return self;
}

QJsonObject AccountSerivce::getLoginAccount()
{
    QJsonObject account;
    const Account current = TivoraInfrastructure::instance()->getCurrentAccount();
    if (!current.userId.isEmpty()) {
        account.insert(QStringLiteral("userId"), current.userId);
        account.insert(QStringLiteral("userName"), current.userName);
        account.insert(QStringLiteral("headPhoto"), current.userPhoto);
        account.insert(QStringLiteral("userSex"), current.userSex);
        account.insert(QStringLiteral("userSign"), current.selfSignature);
        account.insert(QStringLiteral("userArea"), current.location);
        return account;
    }
    LoginRecordDao dao;
    const LoginRecordEntity &record = dao.getLastLoginRecord();
    account.insert(QStringLiteral("userId"), record.userId());
    account.insert(QStringLiteral("userName"), record.userName());
    account.insert(QStringLiteral("headPhoto"), record.userPhoto());
    account.insert(QStringLiteral("userSex"), record.userSex());
    account.insert(QStringLiteral("userSign"), record.userSign());
    account.insert(QStringLiteral("userArea"), record.userArea());
    return account;
}

QString AccountSerivce::getLoginName()
{
    return TivoraInfrastructure::instance()->getCurrentAccount().userName;
}

QString AccountSerivce::getLoginUserId()
{
    return TivoraInfrastructure::instance()->getCurrentAccount().userId;
}

UserModel *AccountSerivce::getCurrentUserModel()
{
    const Account current = TivoraInfrastructure::instance()->getCurrentAccount();
    m_currentUserModel->setUserId(current.userId);
    m_currentUserModel->setUserName(current.userName);
    m_currentUserModel->setUserPhoto(current.userPhoto);
    m_currentUserModel->setUserMobile(current.mobile);
    m_currentUserModel->setSex(current.userSex);
    m_currentUserModel->setUserSign(current.selfSignature);
    return m_currentUserModel;
}

void AccountSerivce::exitProcess()
{
    qDebug() << "AccountSerivce::exitProcess: ending the client and the processes it started";
    tivora::platform::exitProcessTree();
}

void AccountSerivce::slot_logoutFromSDK(int exitStatus)
{
    qDebug() << "AccountSerivce::slot_logoutFromSDK exitStatus:" << exitStatus;
    m_isLogined = false;
    AppBackstageEvents::instance()->setIsAutoReconnected(false);
    ConversationService::instance()->slot_logout();
    ContactService::instance()->slot_logout();
    GroupService::instance()->slot_logout();
    FansAttentionService::instance()->slot_logout();
    SysNotifyService::instance()->slot_logout();
    AppSystemTrayIcon::instance()->slot_logout();
}
