/*
 * Carries one account through login, session and logout on top of the messaging engine. A login
 * takes the account's lock, gets a run number and a deadline, and is then handed to the engine.
 * The engine answers through static callbacks, which pass their news on by queued signals or
 * queued calls, so that the state is changed on the service's own thread. The run number and the
 * pending flag decide whether an answer still belongs to the login being waited for. Accepted
 * logins are recorded and followed by a profile request and a web report. Logout undoes this in a
 * fixed order, ending with the signal to the window.
 */
#include "accountserivce/accountserivce.h"

#include "accountserivce/logintimings.h"
#include "accountserivce/loginweb.h"
#include "contactservice/contactservice.h"
#include "conversationservice/conversationservice.h"
#include "fansattention/fansattentionservice.h"
#include "groupservice/groupservice.h"
#include "services/sysnotifyservice.h"
#include "setting/settingservice.h"
#include "shell/appbackstageevents.h"
#include "shell/appsystemtrayicon.h"

#include "accountevents.h"
#include "log/logtext.h"
#include "log/tivoralog.h"
#include "model/usermodel.h"
#include "network/requestsigner.h"
#include "tivorainfrastructure.h"

#include "bimsdk/bimcallback.h"
#include "platform/processtree/processtree.h"
#include "utils/clientlogtags.h"
#include "utils/enginetext.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkRequest>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QtDebug>

#include <list>

namespace {

const char kAlreadyLoggedIn[] = "该账户已登录";
const char kImLoginFailed[] = "登录失败";

// The line is a parameter because __LINE__ would name this helper; __FILE__ can stay here, as the
// callers are in the same source file.
void logEngineText(const char *function, int line, const QString &text)
{
    TivoraLog::instance()->log(__FILE__, function, line, TivoraLog::Debug, QString(), QString(),
                               QString::fromLatin1(kClientLogVersion), QString::fromLatin1(kClientLogTitle), text);
}

// The public-IP lookup of the deployment ([Server] publicIpUrl); none by default.
QString publicIpUrl()
{
    const QString file = TivoraInfrastructure::serverConfigFilePath();
    if (file.isEmpty())
        return {};
    QSettings settings(file, QSettings::IniFormat);
    // A value of blanks counts as no address after trimming, which getIpAdder() takes as the
    // lookup being off.
    return settings.value(QStringLiteral("Server/publicIpUrl")).toString().trimmed();
}

} // namespace

// Registers the engine's callbacks and wires their signals to slots. The callbacks are static and
// reach the object through instance().
AccountSerivce::AccountSerivce(QObject *parent)
    : QObject(parent)
    , m_networkManager(new QNetworkAccessManager(this))
    , m_loginTimer(new QTimer(this))
{
    using namespace Brevanto::IM;
    BIMSetKickedOfflineCallback(&AccountSerivce::kickedOfflineCallback, nullptr);
    BIMSetUserSelfInfoUpdateCallback(&AccountSerivce::bimUserSelfInfoUpdateCallback);
    BIMSetAdminForceExitNotifyCallback(&AccountSerivce::adminForceExitNotifyCallback);
    // Both kinds of forced exit share one handler, so both end with exit status 1.
    BIMSetUserForceExitNotifyCallback(&AccountSerivce::adminForceExitNotifyCallback);
    BIMSetConnectStatusCallback(&AccountSerivce::bimConnectStatusCallback, nullptr);

    // These signals are emitted from engine callbacks, which may run on other threads. Queued
    // connections run the slots on this object's thread and let the callback return first, even if
    // it happened to be on that thread already.
    connect(this, &AccountSerivce::qrCodeSuccessed, this, &AccountSerivce::slot_loginSuccessed, Qt::QueuedConnection);
    connect(this, &AccountSerivce::signalLogoutSDK, this, &AccountSerivce::slot_logoutFromSDK, Qt::QueuedConnection);
    connect(this, &AccountSerivce::selfInfoPushed, this, &AccountSerivce::applySelfInfoPush, Qt::QueuedConnection);
    connect(this, &AccountSerivce::selfInfoFetched, this, &AccountSerivce::applySelfInfo, Qt::QueuedConnection);
    connect(this, &AccountSerivce::loginRunFailed, this, &AccountSerivce::onLoginRunFailed, Qt::QueuedConnection);

    // One deadline for each login; starting the timer again for a new run replaces the earlier
    // deadline.
    m_loginTimer->setSingleShot(true);
    connect(m_loginTimer, &QTimer::timeout, this, &AccountSerivce::onLoginTimeout);
}

// The first call decides which thread the service belongs to, and with it where the queued slots
// run. The object has no parent and is not deleted here.
AccountSerivce *AccountSerivce::instance()
{
    static AccountSerivce *self = nullptr;
    if (!self)
        self = new AccountSerivce;
    return self;
}

QString AccountSerivce::getLoginName()
{
    return TivoraInfrastructure::instance()->getCurrentAccount().userName;
}

QString AccountSerivce::getLoginUserId()
{
    return TivoraInfrastructure::instance()->getCurrentAccount().userId;
}

// The model is a snapshot: later changes of the account do not reach it. Its parent is the
// service, which owns it unless the caller deletes it sooner.
QObject *AccountSerivce::getCurrentUserModel()
{
    const Account current = TivoraInfrastructure::instance()->getCurrentAccount();
    auto *model = new UserModel(this);
    model->setUserId(current.userId);
    model->setUserName(current.userName);
    model->setUserPhoto(current.userPhoto);
    model->setUserMobile(current.mobile);
    model->setSex(current.userSex);
    model->setProvince(current.location);
    model->setUserSign(current.selfSignature);
    return model;
}

// Starts one login run: lock, run number, deadline, then the engine call. The refusals return
// before a run is opened, so they have no timer or pending flag to undo.
void AccountSerivce::loginImServer()
{
    Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    qDebug().noquote() << "AccountSerivce::loginImServer"
                       << QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss.zzz")) << "userId"
                       << account.userId;
    // Filled in the local copy alone; the current account is not changed by it.
    if (account.userIdMd5.isEmpty())
        account.userIdMd5 = LoginWeb::userIdMd5(account.userId);
    // The file is named from the hash, so whatever the id (which comes from a web reply) holds, the lock stays a
    // plain name inside the runtime folder.
    const std::string lockName = "tivora_" + account.userIdMd5.toStdString();
    using Result = tivora::platform::InstanceLock::Result;
    switch (m_instanceLock.acquire(lockName)) {
    case Result::Acquired:
        break;
    case Result::HeldElsewhere:
    // A lock this process holds already is refused like one held elsewhere. The account must be
    // logged out, or its run ended, before it can log in again.
    case Result::HeldHere:
        qWarning() << "AccountSerivce::loginImServer: the account is held by a client process already";
        emit loginImServerFailed(QString::fromUtf8(kAlreadyLoggedIn));
        return;
    case Result::Failed:
        qWarning().noquote() << "AccountSerivce::loginImServer: the account's guard could not be taken:"
                             << QString::fromStdString(m_instanceLock.error());
        emit loginImServerFailed(QString::fromUtf8(kImLoginFailed));
        return;
    }

    // From here on, answers of earlier runs are outdated. Say run 4 times out: endLoginRun() moves
    // the counter to 5 and the next login takes 6, so a late answer carrying 4 matches nothing.
    // The number is raised before login() because the callback may compare it on the engine's
    // thread at once.
    const quint64 run = ++m_loginRun;
    m_loginPending = true;
    // The reason belonged to the previous session and must not be shown for this one.
    m_sessionEndReason.clear();
    m_loginTimer->start(LoginTimings::instance()->loginTimeoutMs);
    // Both byte arrays are named locals so that the pointers given to login() stay valid during
    // the call.
    const QByteArray userId = account.userId.toUtf8();
    const QByteArray token = engineLoginToken(account);
    // The run number itself travels as the user pointer. It points at nothing, so there is no
    // memory to free; loginCallback() casts it back.
    m_bimMgr.login(userId.constData(), token.constData(),
                   Brevanto::IM::BIMCommCallback(&AccountSerivce::loginCallback,
                                                 reinterpret_cast<const void *>(static_cast<quintptr>(run))));
    TivoraLog::instance()->logStart();
}

// Sorts the engine's answer by run. A failure goes on with its number, because one can still
// concern a login already accepted, and onLoginRunFailed() decides that. A success is checked
// here, since qrCodeSuccessed carries no number.
void AccountSerivce::loginCallback(int code, const char *error, const char *data, const void *userData)
{
    const quint64 run = static_cast<quint64>(reinterpret_cast<quintptr>(userData));
    const QString errorText = textOf(error);
    // The completion's data is the web login answer; it stays out of the log.
    const QString dataMask = TivoraRequestSigner::masked(QByteArray(data ? data : ""));
    qDebug().noquote() << "AccountSerivce::loginCallback code" << code << "error" << errorText << "data" << dataMask;
    logEngineText("loginCallback", __LINE__,
                  QStringLiteral("code:%1 error:%2 data:%3").arg(code).arg(errorText, dataMask));
    AccountSerivce *self = instance();
    if (code != 0) {
        emit self->loginRunFailed(run, code, errorText);
        return;
    }
    // An atomic read, as this may not be the thread that changes the counter.
    if (run != self->m_loginRun.load()) {
        qWarning() << "AccountSerivce::loginCallback: the completion of an ended login run" << run << "is ignored";
        return;
    }
    emit self->qrCodeSuccessed();
}

void AccountSerivce::onLoginTimeout()
{
    // The login may have been completed or ended in the meantime; then there is nothing to give
    // up.
    if (!m_loginPending)
        return;
    qWarning() << "AccountSerivce: the engine did not complete the login within"
               << LoginTimings::instance()->loginTimeoutMs << "ms; it is ended";
    // The run is ended before the engine is told to log out, so that an answer provoked by the
    // logout already counts as outdated.
    endLoginRun();
    m_bimMgr.logout(Brevanto::IM::BIMCommCallback());
    // Released before the signal: a slot that starts a new login at once needs the lock to be
    // free.
    m_instanceLock.release();
    emit loginImServerFailed(QString::fromUtf8(kImLoginFailed));
}

namespace {

// What the person reads of a failed login: the engine's own failures (its texts are for the log) in the person's
// words, naming the cause; a refusal of the web API with the text the server gave.
QString loginFailureText(int code, const QString &error)
{
    if (error.isEmpty())
        return QString::fromUtf8(kImLoginFailed);
    // Must come before the table. SQLite reports a full disk in its text, so the cause can sit in
    // a message with another code: one that begins "local database cannot be" and ends in "disk is
    // full" would otherwise be shown as a database that cannot be opened.
    if (code == Brevanto::IM::kBIMLoginStoreFull || error.contains(QLatin1String("disk is full")))
        return QStringLiteral("磁盘空间已满，请检查磁盘空间");
    struct EngineFailure
    {
        int code;
        const char *textStart;
        const char *shown;
    };
    // Code and beginning of the text must both match, because three rows share
    // kBIMLoginLocalStoreFailed and are told apart by the text. The beginnings have to follow the
    // engine's wording; a row that no longer matches lets the engine's text through.
    static const EngineFailure engineFailures[] = {
        {Brevanto::IM::kBIMLoginNoRootFolder, "sdk root dir is empty", "未设置数据目录，无法登录"},
        {Brevanto::IM::kBIMLoginLocalStoreFailed, "user folder cannot be made", "本地数据目录无法创建，请检查数据目录"},
        {Brevanto::IM::kBIMLoginLocalStoreFailed, "local database cannot be", "本地数据库无法打开，请检查数据目录"},
        {Brevanto::IM::kBIMLoginLocalStoreFailed, "login thread cannot start", "登录无法开始，请重新启动程序"},
        {Brevanto::IM::kBIMLoginSyncFailed, "login synchronisation failed", "登录后同步数据失败，请稍后重试"},
        {Brevanto::IM::kBIMLoginWebUnanswered, "web login got no answer", "登录服务器没有应答，请检查网络"},
        {Brevanto::IM::kBIMLoginWebUnreadable, "web login answer", "登录服务器的应答无法读取，请稍后重试"},
    };
    for (const EngineFailure &failure : engineFailures) {
        if (failure.code == code && error.startsWith(QLatin1String(failure.textStart)))
            return QString::fromUtf8(failure.shown);
    }
    return error;
}

} // namespace

// Sorts a failure into three cases: it hits the accepted session, it belongs to no waiting login,
// or it ends the login being waited for.
void AccountSerivce::onLoginRunFailed(quint64 run, int code, const QString &error)
{
    // The engine's text, with SQLite's, goes to the log; the person reads the cause in words of the program's.
    const QString cause = loginFailureText(code, error);
    // completeLogin() leaves the run number alone, which is what makes this test work. If run 7
    // was accepted, the counter is still 7 and a failure of run 7 ends the session; after
    // endLoginRun() it is 8 and the same failure is ignored.
    if (run == m_loginRun.load() && !m_loginPending && m_logined) {
        // The login was accepted, then what follows it failed (the synchronisation of the user's data, the upgrade
        // of the database): without its data and its pipe connection the session cannot go on.
        qWarning() << "AccountSerivce: the engine ended the accepted login with" << code << error;
        endSessionBecause(QStringLiteral("%1（%2）").arg(cause).arg(code));
        return;
    }
    // A failure of an earlier run ends nothing here (the pipe's own refusal reaches the settings service).
    if (run != m_loginRun.load() || !m_loginPending) {
        qWarning() << "AccountSerivce: the engine's failure" << code << error << "of login run" << run
                   << "ends no waiting login";
        return;
    }
    qWarning() << "AccountSerivce: the engine ended the login with" << code << error;
    // As with the timeout, the run is closed and the lock freed before the signal, so a slot may
    // start the next login directly.
    endLoginRun();
    m_instanceLock.release();
    // The person sees the cause: the web API's own text where it gave one, and the code.
    emit loginImServerFailed(QStringLiteral("%1（%2）").arg(cause).arg(code));
}

// Turns the waiting login into a session. It returns false when nothing is waiting, and the caller
// then skips the profile request and the web report.
bool AccountSerivce::completeLogin()
{
    // loginCallback() has checked the run already, but this slot runs later from the queue. If the
    // deadline passed in between, the flag is down and the success is dropped here.
    if (!m_loginPending) {
        qWarning() << "AccountSerivce::slot_loginSuccessed: no login is waiting; ignored";
        return false;
    }
    m_loginPending = false;
    m_loginTimer->stop();
    saveLoginRecord();
    emit loginImServerSuccessed();
    AccountEvents::instance()->login();
    m_forcedOffline = false;
    // Set after the success signal and the login event, so a slot connected directly to them still
    // reads the earlier value. applySelfInfo() and onLoginRunFailed() depend on this flag.
    m_logined = true;
    return true;
}

// Raising the counter disowns whatever answers of the current run are still under way. Timeout,
// failure and logout all go through here. The lock is not released; each caller does that at its
// own point.
void AccountSerivce::endLoginRun()
{
    ++m_loginRun;
    m_loginPending = false;
    m_loginTimer->stop();
}

// Returns before the answer is there. The profile comes back through getUserInfoCallback(), the
// queued selfInfoFetched and then applySelfInfo().
void AccountSerivce::requestSelfInfo(const QString &userId)
{
    const std::list<std::string> ids{userId.toStdString()};
    m_bimMgr.getUsersInfo(ids, Brevanto::IM::BIMCommCallback(&AccountSerivce::getUserInfoCallback, nullptr));
}

void AccountSerivce::getUserInfoCallback(int code, const char *error, const char *data, const void *userData)
{
    Q_UNUSED(userData)
    const QString text = textOf(data);
    qDebug().noquote() << "getUserInfoCallback:" << code << textOf(error) << LogText::ofJson(text);
    // A failed request leaves the account with the data it had.
    if (code != 0)
        return;
    emit instance()->selfInfoFetched(text);
}

// Works in two passes: the first compares the id of each profile with the current account and
// writes nothing, so one foreign profile rejects the whole answer before any field has changed.
void AccountSerivce::applySelfInfo(const QString &json)
{
    TivoraInfrastructure *infrastructure = TivoraInfrastructure::instance();
    Account account = infrastructure->getCurrentAccount();
    const QJsonArray profiles = QJsonDocument::fromJson(json.toUtf8()).object().value(QStringLiteral("data")).toArray();
    // A late answer after a logout and the login of someone else must not write the earlier user.
    for (const QJsonValue &value : profiles) {
        const QJsonObject profile = value.toObject();
        if (profile.value(QStringLiteral("userId")).toString() != account.userId) {
            qWarning() << "AccountSerivce: a profile of" << profile.value(QStringLiteral("userId")).toString()
                       << "is not the current account's; ignored";
            return;
        }
    }
    // After a logout the current account can still be the same user, so the id check alone would
    // let this answer through.
    if (!m_logined) {
        qWarning() << "AccountSerivce: an own profile arrived after the logout; ignored";
        return;
    }
    for (const QJsonValue &value : profiles) {
        const QJsonObject profile = value.toObject();
        account.userId = profile.value(QStringLiteral("userId")).toString();
        // Read as text and then converted; text that is missing or not a number becomes 0.
        account.userSex = profile.value(QStringLiteral("userSex")).toString().toInt();
        account.selfSignature = profile.value(QStringLiteral("selfSignature")).toString();
        account.userName = profile.value(QStringLiteral("userName")).toString();
        account.userPhoto = profile.value(QStringLiteral("userPhoto")).toString();
        account.location = profile.value(QStringLiteral("location")).toString();
        // Mobile number and tvId come as custom items and keep their old value when the item is
        // absent, whereas the plain fields above become empty when the profile lacks them.
        const QJsonArray items = profile.value(QStringLiteral("customItem")).toArray();
        for (const QJsonValue &itemValue : items) {
            const QJsonObject item = itemValue.toObject();
            const QString key = item.value(QStringLiteral("key")).toString();
            const QString itemText = item.value(QStringLiteral("value")).toString();
            // The key is searched for the name and not compared with it, so a key with something
            // before or after the name matches too.
            if (key.contains(QLatin1String("custom_field_mobile")))
                account.mobile = itemText;
            if (key.contains(QLatin1String("custom_field_tv_id")))
                account.tvId = itemText;
        }
    }
    // Must precede saveLoginRecord(), which reads the account back from there.
    infrastructure->setCurrentAccount(account);
    saveLoginRecord();
}

// The path is both the object's key for the download and the file's place below a folder named
// from the user id's hash.
void AccountSerivce::downloadUserPhoto(QString userId, QString path)
{
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    const QString folder = account.headDir + QLatin1Char('/') + LoginWeb::userIdMd5(userId);
    // cleanPath() resolves "..", so the test below sees where the file would really go:
    // "../b/p.jpg" ends beside the user's folder and is refused. The prefix is compared with its
    // closing slash, so a sibling folder whose name merely starts the same does not pass. The head
    // folder must itself be a clean path, or the prefix would not match.
    const QString target = QDir::cleanPath(folder + QLatin1Char('/') + path);
    if (path.isEmpty() || QDir::isAbsolutePath(path) || !target.startsWith(folder + QLatin1Char('/'))) {
        qWarning().noquote() << "AccountSerivce::downloadUserPhoto: refused object key" << path;
        return;
    }
    if (!TivoraInfrastructure::makeDataFolder(folder)) {
        qWarning().noquote() << "AccountSerivce::downloadUserPhoto: cannot make" << folder;
        return;
    }
    // A file already there is taken as it is and not fetched again.
    if (QFileInfo::exists(target))
        return;
    m_bimMgr.downloadFile(
        path.toStdString(), folder.toStdString(),
        [](uint32_t increment, int64_t transferred, int64_t total, void *) {
            qDebug() << "AccountSerivce::downloadUserPhoto progress" << increment << transferred << total;
        },
        nullptr);
}

// The first interface that is up, running and not the loopback decides, in the order the system
// lists them. The result is empty if there is none. pcLogin() and the login report send the value
// as the device's identifier.
QString AccountSerivce::getMacAddress()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &netInterface : interfaces) {
        const QNetworkInterface::InterfaceFlags flags = netInterface.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack))
            return netInterface.hardwareAddress().toLower();
    }
    return {};
}

// Gives an empty string when no lookup address is configured, when the lookup does not answer and
// when its reply has no "ip"; the login report is then sent with an empty address.
QString AccountSerivce::getIpAdder()
{
    const QString url = publicIpUrl();
    if (url.isEmpty())
        return {};
    const QByteArray reply = LoginWeb::get(m_networkManager, url, LoginTimings::instance()->webRequestTimeoutMs);
    if (reply.isEmpty())
        return {};
    return QJsonDocument::fromJson(reply).object().value(QStringLiteral("ip")).toString();
}

// Tells the web API about the accepted login. The reply is not looked at, so a failure here leaves
// the session as it is.
void AccountSerivce::reportedAccountUserLogin()
{
    const QString mac = getMacAddress();
    const QString ip = getIpAdder();
    QJsonObject body;
    body.insert(QStringLiteral("imei"), mac);
    body.insert(QStringLiteral("userId"), TivoraInfrastructure::instance()->getCurrentAccount().userId);
    body.insert(QStringLiteral("uuid"), mac);
    body.insert(QStringLiteral("ip"), ip);
    body.insert(QStringLiteral("clientType"), TivoraInfrastructure::instance()->getAppConfig().clientType);
    LoginWeb::post(m_networkManager, QNetworkRequest(QUrl(LoginWeb::apiUrl("/user/reportedAccountUserLogin"))), body,
                   LoginTimings::instance()->webRequestTimeoutMs);
}

void AccountSerivce::exitProcess()
{
    qDebug() << "AccountSerivce::exitProcess: ending the client and the processes it started";
    // The process ends without unwinding: what the store refused so far is written now, and the log's last
    // records with it.
    ConversationService::instance()->keepFailedRecordsNow();
    // Comes after the records are written, so that messages logged while writing them still reach
    // the log.
    TivoraLog::instance()->shutdown();
    tivora::platform::exitProcessTree();
}

// ---- engine events ----

void AccountSerivce::adminForceExitNotifyCallback(const char *json)
{
    const QString text = LogText::ofJson(json);
    logEngineText("adminForceExitNotifyCallback", __LINE__, text);
    qDebug().noquote() << "accountService adminForceExitNotifyCallback" << text;
    // Status 1 marks a forced exit; slot_logoutFromSDK() keeps it in m_forcedOffline.
    emit instance()->signalLogoutSDK(1);
}

void AccountSerivce::kickedOfflineCallback(const char *json, const void *userData)
{
    Q_UNUSED(userData)
    const QString text = LogText::ofJson(json);
    logEngineText("kickedOfflineCallback", __LINE__, text);
    qDebug().noquote() << "kickedOfflineCallback:" << text;
    // Status 0: the same logout, but not counted as a forced exit.
    emit instance()->signalLogoutSDK(0);
}

void AccountSerivce::bimConnectStatusCallback(Brevanto::IM::BIMLoginStatus status, int code, const char *text,
                                              const void *userData)
{
    const QString message = textOf(text);
    logEngineText("bimConnectStatusCallback", __LINE__, message);
    qDebug().noquote() << "bimConnectStatusCallback:" << static_cast<int>(status) << code << message << userData;
    // Other states are logged and change nothing here.
    if (status != 4)
        return;
    // The settings service is a GUI-thread object (it owns a window): reached there, never from this thread.
    if (code == Brevanto::IM::kBIMLoginSyncFailed) {
        // The engine gave the connection up: its synchronisations kept failing.
        const QString reason = QStringLiteral("%1（%2）").arg(message).arg(code);
        // The reason is a string of its own, copied into the lambda, because the engine's text
        // pointer need not outlive this callback.
        QMetaObject::invokeMethod(
            instance(), [reason] { instance()->endSessionBecause(reason); }, Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(
        instance(), [] { emit SettingService::instance()->signalLogout(); }, Qt::QueuedConnection);
}

// The reason is stored before logout(), so that code running during the logout can already read
// it. The next loginImServer() clears it.
void AccountSerivce::endSessionBecause(const QString &reason)
{
    m_sessionEndReason = reason;
    SettingService::instance()->logout();
}

void AccountSerivce::bimUserSelfInfoUpdateCallback(const char *json)
{
    const QString text = textOf(json);
    logEngineText("bimUserSelfInfoUpdateCallback", __LINE__, LogText::ofJson(text));
    qDebug().noquote() << "bimUserSelfInfoUpdateCallback:json:" << LogText::ofJson(text);
    // The slot gets the whole text, while the log lines above get the form LogText makes of it.
    emit instance()->selfInfoPushed(text);
}

// Takes over a change of the own signature or photo; items with other keys are passed over. A push
// that is not a JSON object is logged and dropped.
void AccountSerivce::applySelfInfoPush(const QString &json)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning().noquote() << "AccountSerivce: an own-profile push that is not a JSON object is ignored:"
                             << parseError.errorString();
        return;
    }
    const QJsonObject push = document.object();
    const QString userId = push.value(QStringLiteral("userId")).toString();
    TivoraInfrastructure *infrastructure = TivoraInfrastructure::instance();
    Account account = infrastructure->getCurrentAccount();
    // A push without an id, or for a user who is no longer the current one, changes nothing.
    if (userId.isEmpty() || userId != account.userId)
        return;
    const QJsonArray items = push.value(QStringLiteral("standardItem")).toArray();
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QString key = item.value(QStringLiteral("key")).toString();
        const QString itemText = item.value(QStringLiteral("value")).toString();
        // Both branches change the same local copy and write it back whole, so when a push holds a
        // signature and then a photo, the second write still contains the first.
        if (key.contains(QLatin1String("selfSignature"))) {
            account.selfSignature = itemText;
            infrastructure->setCurrentAccount(account);
            qDebug().noquote() << "AccountSerivce: own signature now" << LogText::ofText(itemText);
        }
        if (key.contains(QLatin1String("userPhoto"))) {
            account.userPhoto = itemText;
            infrastructure->setCurrentAccount(account);
            // The conversation service is told of a new photo so that it can update what it shows
            // of this user; a new signature is not announced to it.
            emit ConversationService::instance()->signal_updateGroupContactName(userId, account.userName, itemText);
        }
    }
}

// The common end of a session, whichever callback asked for it. The order matters: first the run
// is ended, then the services drop the user, then the lock goes, and the window hears of it last.
void AccountSerivce::slot_logoutFromSDK(int exitStatus)
{
    qDebug() << "AccountSerivce::slot_logoutFromSDK thread" << QThread::currentThreadId() << "exitStatus" << exitStatus;
    // Done first, so that engine answers arriving during the teardown belong to no current run.
    endLoginRun();
    AppBackstageEvents::instance()->endLogin();
    ConversationService::instance()->slot_logout();
    ContactService::instance()->slot_logout();
    GroupService::instance()->slot_logout();
    FansAttentionService::instance()->slot_logout();
    SysNotifyService::instance()->slot_logout();
    AppSystemTrayIcon::instance()->slot_logout();
    // Freed after the services have let go of the user, so that another client process cannot take
    // the account while this one is still using it.
    m_instanceLock.release();
    // The counterpart of the login's event: the log and the received times leave this user before the next one
    // signs in.
    if (m_logined)
        emit AccountEvents::instance()->logout();
    // Set before the window hears of it: the login panel it then shows asks whether this was a forced exit.
    m_forcedOffline = (exitStatus == 1);
    // Cleared after the test above, which sends the logout event just for a login that had been
    // accepted.
    m_logined = false;
    emit logoutToUI();
}
