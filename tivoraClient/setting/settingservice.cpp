/*
 * Connects the settings dialog, the QML pages and the engine. Stored settings are fetched on a
 * one-thread worker and applied to the dialog back on the service's thread. A logout passes
 * through the conversation service, then the worker, then the account service, while clearing the
 * history has its own path that empties the data folder last. Version results are counted against
 * the page's own checks, so that results of other checks are not forwarded to it.
 */
#include "setting/settingservice.h"

#include "accountevents.h"
#include "accountserivce/accountserivce.h"
#include "appstate.h"
#include "bimsdk/bimmanager.h"
#include "conversationservice/conversationservice.h"
#include "screenshot/screenshotoper.h"
#include "shell/appcommon.h"
#include "tivorainfrastructure.h"
#include "upgrade/clientupgrade.h"
#include "widgets/datafolder.h"
#include "widgets/systemsetdlg.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QtDebug>

#include <iostream>
#include <list>
#include <string>

namespace {

// These keys are used twice, to ask the engine for the items and to recognise them in its reply. A
// new setting needs its key in the request of loadCustomItems and a branch in applyCustomItems.
const char *const kTvIdKey = "custom_field_tv_id";
const char *const kAutoDownloadKey = "is_auto_down_file";
const char *const kScreenshotKey = "screenshot_shortcuts";
const char *const kSendKeysKey = "enter_send_news_keys";

} // namespace

SettingService::SettingService(QHotkey *hotkey, QObject *parent)
    : QObject(parent)
    , m_systemSetDlg(new SystemSetDlg(nullptr, hotkey))
{
    // With a single thread, a logout requested during a settings fetch waits for the fetch to end.
    m_engineWorker.setMaxThreadCount(1);
    connect(m_systemSetDlg, &SystemSetDlg::logoutSig, this, &SettingService::logoutSlots);
    connect(m_systemSetDlg, &SystemSetDlg::showBlacklistSig, this, &SettingService::openBlacklist);
    connect(m_systemSetDlg, &SystemSetDlg::isUserEnterSendMessageDlgSig, this,
            &SettingService::isUserEnterSendMessageSig);
    connect(m_systemSetDlg, &SystemSetDlg::sendActiveShortcutsSig, this, &SettingService::getShortcutsSysSerSlots);
    connect(m_systemSetDlg, &SystemSetDlg::clearHistorySig, this, &SettingService::clearCache);
    connect(ClientUpgrade::instance(), &ClientUpgrade::checkAppVersionResult, this,
            &SettingService::slot_checkAppVersionResult);
    // Each login brings its user's stored settings into the dialog.
    connect(AccountEvents::instance(), &AccountEvents::login, this, &SettingService::loadCustomItems,
            Qt::QueuedConnection);
}

SettingService::~SettingService()
{
    // A job still running tests its pointer to this service and posts to it, so the jobs must end
    // while the service is whole. Only then is the dialog deleted.
    m_engineWorker.waitForDone();
    delete m_systemSetDlg;
}

SettingService *SettingService::instance()
{
    static SettingService *self = nullptr;
    if (!self)
        self = new SettingService;
    return self;
}

void SettingService::loadCustomItems()
{
    // The account is read here, before the worker starts, and the job gets its own copy of the id.
    const std::string userId = TivoraInfrastructure::instance()->getCurrentAccount().userId.toStdString();
    if (userId.empty())
        return; // nobody is logged in
    QPointer<SettingService> self(this);
    m_engineWorker.start([self, userId] {
        QByteArray reply;
        // The callback fills the local reply by reference and the code reads it right after the
        // call. This depends on the callback having run before getUsersCustomInfo returns; an
        // engine call that answered later would write to a dead variable.
        Brevanto::IM::BIMManager().getUsersCustomInfo({userId}, {},
                                                      {kTvIdKey, kAutoDownloadKey, kScreenshotKey, kSendKeysKey},
                                                      Brevanto::IM::BIMCommCallback(
                                                          [&reply](int, const char *, const char *data, const void *) {
                                                              // Takes a copy, so the engine's buffer is not needed
                                                              // afterwards. With null data the reply stays empty,
                                                              // which applyCustomItems rejects as unreadable JSON,
                                                              // leaving the dialog as it was.
                                                              if (data)
                                                                  reply = QByteArray(data);
                                                          },
                                                          nullptr));
        if (self)
            QMetaObject::invokeMethod(
                self,
                [self, reply] {
                    if (self)
                        self->applyCustomItems(reply);
                },
                Qt::QueuedConnection);
    });
}

// Reads the first entry of "data" and hands each known item to the dialog. For example, an entry
// with userName "Ann" and the single item is_auto_down_file = "1" calls setAutoDownloadFiles("1"),
// shows the account's number because no number was stored, and sets the nickname "Ann". An empty
// "data" array gives an empty user: the account's own number, name and photo are shown, and
// customItemsApplied is still emitted.
void SettingService::applyCustomItems(const QByteArray &reply)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qWarning() << "SettingService: the stored settings are not readable:" << parseError.errorString();
        return;
    }
    const QJsonObject user = document.object().value(QLatin1String("data")).toArray().at(0).toObject();
    // Reset for each reply, or a number stored for the previous user would keep the next user's
    // account number from being shown.
    m_hasStoredNumber = false;
    for (const QJsonValue &item : user.value(QLatin1String("customItem")).toArray()) {
        const QString key = item[QLatin1String("key")].toString();
        const QString value = item[QLatin1String("value")].toString();
        if (key == QLatin1String(kTvIdKey)) {
            // An item that is present but empty counts as no stored number.
            m_hasStoredNumber = !value.isEmpty();
            if (m_hasStoredNumber)
                m_systemSetDlg->setUserNumber(value);
        } else if (key == QLatin1String(kAutoDownloadKey))
            m_systemSetDlg->setAutoDownloadFiles(value);
        else if (key == QLatin1String(kScreenshotKey))
            m_systemSetDlg->setScreenshotShortcut(value);
        else if (key == QLatin1String(kSendKeysKey))
            m_systemSetDlg->setEnterSendKeys(value);
    }
    if (!m_hasStoredNumber)
        showAccountNumber();
    // A record without the name or photo shows the signed-in account's.
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    const QString name = user.value(QLatin1String("userName")).toString();
    const QString photo = user.value(QLatin1String("userPhoto")).toString();
    m_systemSetDlg->setUserNickname(name.isEmpty() ? account.userName : name);
    m_systemSetDlg->setUserHeadPicture(
        AppCommon::instance()->getUserPhotoPath(photo.isEmpty() ? account.userPhoto : photo));
    emit customItemsApplied();
}

void SettingService::setIsReceivedPrivateMessages(bool isReceivedPrivateMessages)
{
    this->isReceivedPrivateMessages = isReceivedPrivateMessages;
}

int SettingService::feedbackMaxLength() const
{
    return SystemSetDlg::MaxFeedbackLength;
}

QString SettingService::getAppVersion() const
{
    return QStringLiteral("V%1").arg(QLatin1String(ClientUpgrade::kAppVersion));
}

QString SettingService::getAppCacheDir() const
{
    return TivoraInfrastructure::getDataPath();
}

void SettingService::checkAppVersion()
{
    // Counted before the check starts, so a result that arrives during the call already finds it.
    ++m_pageChecks;
    ClientUpgrade::instance()->checkAppVersion(false);
}

// Gives the same answer on both sides of slot_checkAppVersionResult. Say one page check is open
// and the current serial is 7. A QML handler that runs first finds 7 not handled yet and a count
// of 1, so the answer is true. The slot then stores 7 and true and lowers the count to 0; a
// handler that runs after it gets the stored true, where the count alone would say false.
bool SettingService::isPageCheckResult() const
{
    // QML handlers may hear a result before or after this service does.
    if (m_handledResult == ClientUpgrade::instance()->resultSerial())
        return m_lastResultIsPage;
    return m_pageChecks > 0;
}

void SettingService::slot_checkAppVersionResult(QJsonObject jsonObject)
{
    m_handledResult = ClientUpgrade::instance()->resultSerial();
    // Decided before the count goes down, since isPageCheckResult relies on this value for the
    // rest of this result's life.
    m_lastResultIsPage = m_pageChecks > 0;
    if (!m_lastResultIsPage)
        return;
    --m_pageChecks;
    emit checkAppVersionResult(jsonObject);
}

void SettingService::clearCache()
{
    qDebug() << "SettingService::clearCache";
    if (!AccountSerivce::instance()->isLogined()) {
        clearDataFolder();
        return;
    }
    m_systemSetDlg->close();
    // The folder is emptied in the continuation and not after this call, because the engine may
    // still hold the history open when the call returns.
    DataFolder::releaseEngineThen(m_engineWorker, this, [this] { finishClearAfterLogout(); });
}

void SettingService::finishClearAfterLogout()
{
    AppState::instance()->setCurrentConversationId(QString());
    // Passes the same 0 that logoutEngine sends after a successful engine logout, so the client's
    // part of the logout is the same on both paths.
    AccountSerivce::instance()->slot_logoutFromSDK(0);
    // The failed texts the store refused go with the rest of the history: no word of them at the login page.
    ConversationService::instance()->takeLogoutNotice();
    clearDataFolder();
}

void SettingService::clearDataFolder()
{
    const DataFolder::HistoryClearing clearing = DataFolder::clearHistory();
    // When something could not be removed, the dialog keeps the size it showed before.
    if (clearing.allGone)
        m_systemSetDlg->setCacheSizeText(QStringLiteral("0kb"));
    // Stored before the signal, so a handler of clearCacheResult can already call takeNotice.
    m_notice = clearing.result();
    emit clearCacheResult(m_notice);
}

QJsonObject SettingService::takeNotice()
{
    return DataFolder::takeNotice(m_notice);
}

void SettingService::openCacheDir()
{
    DataFolder::openDataFolder();
}

void SettingService::showAccountNumber()
{
    // The account's number from its profile, known once the login has fetched it; the user id until then.
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    m_systemSetDlg->setUserNumber(account.tvId.isEmpty() ? account.userId : account.tvId);
}

void SettingService::openSetSysGui()
{
    // Repeated at each opening, because the profile may have brought the account's number since
    // the last one. A stored number is left alone.
    if (!m_hasStoredNumber)
        showAccountNumber();
    m_systemSetDlg->close();
    m_systemSetDlg->openDialog();
    m_systemSetDlg->showNormal();
    m_systemSetDlg->setVisible(true);
}

bool SettingService::isUserEnterSendMessage() const
{
    return m_systemSetDlg->isEnterSend();
}

void SettingService::startShortcutsSysSer(QString chatConversationID)
{
    ScreenshotOper::instance()->sendChatScreenshotsCmd(TivoraInfrastructure::instance()->getCurrentAccount().userId,
                                                       chatConversationID);
}

void SettingService::getShortcutsSysSerSlots()
{
    ScreenshotOper::instance()->sendScreenshotsCmd();
}

void SettingService::logout()
{
    logoutSlots();
}

// First step of a logout: the failed records are written, then logoutEngine runs the engine's
// logout on the worker, and its success signals the account service. The steps are chained by
// callbacks, so the user is still logged in when this returns.
void SettingService::logoutSlots()
{
    qDebug() << "SettingService::logout";
    AppState::instance()->setCurrentConversationId(QString());
    // The records of failed messages the store refused so far get a last write while it is open: the engine's
    // logout closes it.
    QPointer<SettingService> self(this);
    ConversationService::instance()->writeFailedRecordsThen([self] {
        if (self)
            self->logoutEngine();
    });
}

void SettingService::logoutEngine()
{
    // The engine's logout is a web call on its caller's thread: it runs on the worker. The account service is
    // asked for here, on the GUI thread, so the worker never creates it.
    QPointer<AccountSerivce> account(AccountSerivce::instance());
    m_engineWorker.start([account] {
        Brevanto::IM::BIMManager().logout(Brevanto::IM::BIMCommCallback(
            [account](int code, const char *error, const char *data, const void *) {
                std::cout << "logoutCallback code:" << code << std::endl;
                // Streaming a null char pointer is undefined, hence the empty string in its place.
                std::cout << "logoutCallback error:" << (error ? error : "") << std::endl;
                std::cout << "logoutCallback error:" << (data ? data : "") << std::endl;
                // After an engine error the chain stops here: signalLogoutSDK is not emitted,
                // although the current conversation was already reset in logoutSlots.
                if (code != 0 || !account)
                    return;
                // The account service's queued connection takes the rest of the logout to the GUI thread.
                emit account->signalLogoutSDK(0);
            },
            nullptr));
    });
}
