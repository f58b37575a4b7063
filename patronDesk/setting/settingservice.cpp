/*
 * Answers the settings page's questions and carries out the agent's logout and the clearing of the
 * chat history. logout() lets the conversation service write its failed records, then
 * finishLogout() asks the web API and logs the client out if it agrees. clearCache() empties the
 * data folder at once when nobody is logged in; otherwise it ends the sessions in progress, has
 * the engine released and goes on in finishClearAfterLogout(). That second path also keeps its
 * outcome in m_notice, for takeNotice().
 */
#include "setting/settingservice.h"

#include "accountserivce/accountserivce.h"
#include "appstate.h"
#include "conversationservice/conversationservice.h"
#include "customermannager/deskweb.h"
#include "upgrade/clientupgrade.h"
#include "utils/fileutil.h"
#include "widgets/datafolder.h"
#include "widgets/timeconsumingtasks.h"

#include "bimsdk/bimmanager.h"
#include "log/logtext.h"
#include "tivorainfrastructure.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSettings>
#include <QtDebug>

namespace {

const char kEnterSendsKey[] = "chatInput/enterSends";

} // namespace

SettingService::SettingService()
    : m_network(new QNetworkAccessManager(this))
{
    // One thread, so tasks given to this pool run one after another.
    m_engineWorker.setMaxThreadCount(1);
}

SettingService::~SettingService()
{
    // Waits for work still in the pool before the members are destroyed.
    m_engineWorker.waitForDone();
}

SettingService *SettingService::instance()
{
    // The pointer is tested and set without a lock, so the first call belongs on the GUI thread,
    // where the network manager created with the service must live.
    static SettingService *self = nullptr;
    if (!self)
        self = new SettingService;
    return self;
}

void SettingService::setIsReceivedPrivateMessages(bool isReceivedPrivateMessages)
{
    // The parameter hides the field of the same name; without this-> the line would assign the
    // parameter to itself.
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
    // With nobody logged in there is no logout to run first. The outcome goes out by signal alone
    // and m_notice stays as it was.
    if (!AccountSerivce::instance()->isLogined()) {
        const QJsonObject outcome = clearDataFolder();
        emit clearCacheResult(outcome);
        return;
    }
    // The question said so: the customers' sessions in progress end with the clearing, at the service too.
    const DeskConversations::Ending ending = DeskConversations::instance()->endSessionsInProgress();
    // The web logout comes later, in the callback, so the sessions above are ended while the agent
    // is still logged in there. The ending is captured by value, since the callback must not
    // depend on this call's locals.
    DataFolder::releaseEngineThen(m_engineWorker, this, [this, ending] { finishClearAfterLogout(ending); });
}

void SettingService::finishClearAfterLogout(const DeskConversations::Ending &ending)
{
    // A refusal is only logged here and the clearing goes on, unlike in finishLogout(), which
    // stops. The request carries the current account's token, so it goes out before the client's
    // own logout.
    if (!webLogout())
        qWarning() << "SettingService::clearCache: the customer-service web API did not log the agent out";
    AccountSerivce::instance()->slot_logoutFromSDK(0);
    // The failed texts the store refused go with the rest of the history: no word of them at the login page.
    ConversationService::instance()->takeLogoutNotice();
    m_notice = clearDataFolder();
    // Joins both outcomes into one notice: a message "A" and an ending text "B" become "A，B". If
    // some session was not ended, the code becomes -1 even when the folder itself was cleared with
    // code 0.
    if (!ending.text.isEmpty()) {
        m_notice.insert(QStringLiteral("message"),
                        m_notice.value(QStringLiteral("message")).toString() + QStringLiteral("，") + ending.text);
        if (!ending.allEnded)
            m_notice.insert(QStringLiteral("code"), -1);
    }
    emit clearCacheResult(m_notice);
}

QJsonObject SettingService::clearDataFolder()
{
    return DataFolder::clearHistory().result();
}

QJsonObject SettingService::takeNotice()
{
    return DataFolder::takeNotice(m_notice);
}

bool SettingService::isUserEnterSendMessage() const
{
    // Until a choice has been saved, Enter sends.
    return QSettings().value(QLatin1String(kEnterSendsKey), true).toBool();
}

void SettingService::setUserEnterSendMessage(bool enterSends)
{
    QSettings settings;
    settings.setValue(QLatin1String(kEnterSendsKey), enterSends);
    // Writes the value out now, so that status() tells whether saving worked. The signal below is
    // emitted either way: after a failed save the open chat input still follows the new choice.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qWarning() << "SettingService: the send key was not saved:" << settings.status();
    emit isUserEnterSendMessageSig(enterSends);
}

void SettingService::slot_logout(QByteArray byteArray)
{
    qDebug() << "SettingService::slot_logout:byteArray" << LogText::ofJson(byteArray);
}

bool SettingService::webLogout()
{
    const QString url = deskWeb::url(QStringLiteral("csAccount/v1/pc/loginOut"));
    qDebug().noquote() << "SettingService::logout:apiUrl:" << url;
    // The null body makes this a GET. The call returns once the answer is in or the wait has run
    // out.
    const deskWeb::Reply reply =
        deskWeb::send(m_network, QStringLiteral("SettingService::logout"), url, nullptr, deskWeb::Token::Send);
    // Code 1 alone counts as success: {"code":1} gives true, while {"code":0}, an error page and a
    // time-out with its empty body give false.
    return !reply.body.isEmpty() && reply.object.value(QStringLiteral("code")).toInt(0) == 1;
}

void SettingService::logout()
{
    qDebug() << "SettingService::logout";
    AppState::instance()->setCurrentConversationId(QString());
    // The records of failed messages the store refused so far get a last write before the agent's data is let go.
    QPointer<SettingService> self(this);
    // The rest of the logout runs as a callback, and the QPointer turns null if the service is
    // destroyed before that, in which case nothing more happens.
    ConversationService::instance()->writeFailedRecordsThen([self] {
        if (self)
            self->finishLogout();
    });
}

void SettingService::finishLogout()
{
    // Without the web API's consent the client's own logout is skipped, so both sides still agree
    // that the agent is logged in, and logout() can be called again.
    if (!webLogout()) {
        qWarning() << "SettingService::logout: the customer-service web API did not log the agent out; still logged in";
        return;
    }
    AccountSerivce::instance()->slot_logoutFromSDK(0);
}
