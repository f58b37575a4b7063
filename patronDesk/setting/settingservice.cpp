#include "setting/settingservice.h"

#include "accountserivce/accountserivce.h"
#include "appstate.h"
#include "customermannager/deskweb.h"
#include "upgrade/clientupgrade.h"
#include "utils/fileutil.h"
#include "widgets/datafolder.h"
#include "widgets/timeconsumingtasks.h"

#include "tivorainfrastructure.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QtDebug>

SettingService::SettingService()
    : m_network(new QNetworkAccessManager(this))
{}

SettingService *SettingService::instance()
{
    static SettingService *self = nullptr;
    if (!self)
        self = new SettingService;
    return self;
}

void SettingService::setIsReceivedPrivateMessages(bool isReceivedPrivateMessages)
{
    this->isReceivedPrivateMessages = isReceivedPrivateMessages;
}

QString SettingService::getAppVersion() const
{
    return QStringLiteral("V%1").arg(QLatin1String(ClientUpgrade::kAppVersion));
}

QString SettingService::getAppCacheDir() const
{
    return TivoraInfrastructure::getDataPath();
}

QString SettingService::getCacheSize() const
{
    const QString path = TivoraInfrastructure::getDataPath();
    qDebug() << "SettingService::getCacheSize path:" << path;
    const QFileInfo info(path);
    qDebug() << "SettingService::getCacheSize exist:" << info.exists();
    if (!info.exists())
        return QString();
    qDebug() << "SettingService::getCacheSize exist:" << info.isDir();
    if (!info.isDir())
        return QString();
    const quint64 size = TimeConsumingTasks::dirFileSize(path);
    qDebug() << "SettingService::getCacheSize cacheSize:" << size;
    return FileUtil::instance()->formatFileSize(static_cast<qint64>(size));
}

void SettingService::checkAppVersion()
{
    ClientUpgrade::instance()->checkAppVersion(false);
}

void SettingService::openCacheDir()
{
    DataFolder::openDataFolder();
}

void SettingService::clearCache()
{
    qDebug() << "SettingService::clearCache";
    const bool cleared = DataFolder::clearDataFolder();
    emit clearCacheResult(QJsonObject{{QStringLiteral("code"), cleared ? 0 : -1}});
}

void SettingService::slot_logout(QByteArray byteArray)
{
    qDebug() << "SettingService::slot_logout:byteArray" << byteArray;
}

void SettingService::logout()
{
    qDebug() << "SettingService::logout";
    AppState::instance()->setCurrentConversationId(QString());
    const QString url = deskWeb::url(QStringLiteral("csAccount/v1/pc/loginOut"));
    qDebug().noquote() << "SettingService::logout:apiUrl:" << url;
    const deskWeb::Reply reply =
        deskWeb::send(m_network, QStringLiteral("SettingService::logout"), url, nullptr, deskWeb::Token::Send);
    if (reply.body.isEmpty() || reply.object.value(QStringLiteral("code")).toInt(0) != 1) {
        qWarning() << "SettingService::logout: the customer-service web API did not log the agent out; still logged in";
        return;
    }
    AccountSerivce::instance()->slot_logoutFromSDK(0);
}
