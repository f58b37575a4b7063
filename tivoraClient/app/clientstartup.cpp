#include "app/clientstartup.h"

#include "accountserivce/accountserivce.h"
#include "app/qmlregistration.h"
#include "cache/tivoraappdatabase.h"
#include "contactservice/contactservice.h"
#include "conversationservice/conversationservice.h"
#include "crashdump/crashdumphandler.h"
#ifdef TIVORA_PATRONDESK
#include "conversationservice/deskconversations.h"
#include "customermannager/customermannager.h"
#endif
#include "groupservice/groupservice.h"
#include "screenshot/screenshotoper.h"
#include "setting/settingservice.h"
#include "shell/appbackstageevents.h"
#include "shell/appsystemtrayicon.h"
#include "shell/dialogplacement.h"

#include "log/tivoralog.h"
#include "tivorainfrastructure.h"

#include "bimsdk/bimcallback.h"
#include "bimsdk/bimmanager.h"
#include "platform/downloads/downloadrule.h"
#include "platform/privatefolder/privatefolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTranslator>
#include <QtDebug>

namespace ClientStartup {

namespace {

const char kOrganizationName[] = "Brevanto";
const char kOrganizationDomain[] = "brevanto.com";
const char kApplicationName[] = "TiVora IM Client";
const char kApplicationFont[] = "Microsoft YaHei";
const char kWindowIcon[] = ":/images/app_icon.ico";

// Deployment keys of [Server] and the engine keys they fill.
struct EngineKey
{
    const char *deploymentKey;
    const char *engineKey;
};
const EngineKey kEngineKeys[] = {
    {"apiHost", "sdk_config_web_api_host"},
    {"ossEndpoint", "sdk_config_oss_endpoint"},
    {"ossBucket", "sdk_config_oss_bucket"},
    {"ossKeyId", "sdk_config_oss_key_id"},
    {"ossKeySecret", "sdk_config_oss_key_secret"},
    {"dbPassphrase", "sdk_config_db_passphrase"},
    {"webAnswerMaxBytes", "sdk_config_web_answer_max_bytes"},
};

} // namespace

QString prepareCacheFolder()
{
    TivoraAppDatabase *database = TivoraAppDatabase::instance();
    const QString databaseFolder = TivoraAppDatabase::folder();
    QString cacheFolder;
    if (!database->checkTables()) {
        // First start, or the tables are gone.
        if (!database->init())
            qWarning() << "ClientStartup::prepareCacheFolder: the application database could not be created in"
                       << databaseFolder;
        cacheFolder = databaseFolder;
        database->setDbCacheDir(cacheFolder);
    } else {
        cacheFolder = database->CacheDir();
        if (cacheFolder.isEmpty()) {
            cacheFolder = databaseFolder;
            database->setDbCacheDir(cacheFolder);
        }
    }
    TivoraInfrastructure::setCacheDataPath(cacheFolder);
    return cacheFolder;
}

std::string engineConfiguration(const QString &dataPath, const QString &deploymentFile)
{
    QJsonObject config;
    config.insert(QStringLiteral("sdk_config_file_dir"), dataPath);
    if (!deploymentFile.isEmpty() && QFileInfo::exists(deploymentFile)) {
        QSettings settings(deploymentFile, QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("Server"));
        const auto pass = [&](const char *deploymentKey, const char *engineKey) {
            const QString value = settings.value(QString::fromLatin1(deploymentKey)).toString().trimmed();
            if (!value.isEmpty())
                config.insert(QString::fromLatin1(engineKey), value);
        };
        for (const EngineKey &key : kEngineKeys)
            pass(key.deploymentKey, key.engineKey);
        // The media downloads' ceilings.
        for (const tivora::downloads::Setting &ceiling : tivora::downloads::kCeilingSettings)
            pass(ceiling.deploymentKey, ceiling.engineKey);
        pass(tivora::downloads::kUnannouncedSetting.deploymentKey, tivora::downloads::kUnannouncedSetting.engineKey);
    }
    return QJsonDocument(config).toJson(QJsonDocument::Compact).toStdString();
}

int startEngine()
{
    Brevanto::IM::BIMManager bimManager;
    qDebug() << "bimsdk bimManager.init ...";
    Brevanto::IM::BIMSetNetworkStatusListenerCallback(&networkStatusListenerCallback, nullptr);
    Brevanto::IM::BIMSetLogCallback(Brevanto::IM::kBIMLogAll, &logCallback, nullptr);
    const std::string config =
        engineConfiguration(TivoraInfrastructure::getDataPath(), TivoraInfrastructure::serverConfigFilePath());
    const int result = bimManager.init(kEngineAppId, config);
    if (result != 0)
        qWarning() << "bimsdk bimManager.init returned" << result;
    return result;
}

namespace {

void loadQtTranslations(QCoreApplication &app)
{
    // Qt's own dialogs (the file dialog, message boxes) speak the program's language. "qt_zh_CN" names the
    // catalogues of Qt's modules; a machine without them keeps Qt's English.
    auto *translator = new QTranslator(&app);
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"), QStringLiteral("_"),
                         folder)) {
        QCoreApplication::installTranslator(translator);
    } else {
        qWarning() << "ClientStartup: Qt's Chinese translations are not in" << folder
                   << "- Qt's dialogs stay in English";
        delete translator;
    }
}

} // namespace

void setApplicationFont()
{
    QApplication::setFont(QFont(QString::fromLatin1(kApplicationFont)));
}

void makeFilesPrivate()
{
    tivora::platform::makeNewFilesPrivate();
    // Qt's caches: the compiled QML files the program loads at its next start, and the compiled shaders (in the
    // user's cache, or in the program's when that cannot be written). One an earlier start left open to others may
    // hold files another account replaced.
    const QString own = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString shared = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    QStringList caches{own + QStringLiteral("/qmlcache")};
    for (const QString &root : {own, shared}) {
        const QFileInfoList found = QDir(root).entryInfoList({QStringLiteral("qtshadercache*")},
                                                             QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QFileInfo &cache : found)
            caches << cache.filePath();
    }
    for (const QString &cache : qAsConst(caches)) {
        if (!tivora::platform::dropCacheOthersCouldWrite(QFile::encodeName(cache).toStdString()))
            qWarning() << "ClientStartup: a cache others could write to cannot be removed:" << cache;
    }
    // The program's own cache folder and the organisation's folder above it, made by an earlier start.
    tivora::platform::narrowPrivateFolder(QFile::encodeName(own).toStdString());
    tivora::platform::narrowPrivateFolder(QFile::encodeName(QFileInfo(own).path()).toStdString());
}

std::unique_ptr<QQmlApplicationEngine> start(QApplication &app, const QUrl &mainWindowUrl)
{
    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(kOrganizationDomain));
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    makeFilesPrivate();

#ifndef TIVORA_PATRONDESK
    // The desk installs no crash-dump handler.
    CrashDumpHandler::instance()->init(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
#endif
    // The data folder lies under the database folder, chosen before anything reads the data path: the settings
    // file keeps the path of its first use, and the log, started by the settings service below, writes into it
    // from then on (chosen later, the first start's logs went to the default folder, apart from the rest).
    prepareCacheFolder();

    loadQtTranslations(app);

    setApplicationFont();
    QApplication::setWindowIcon(QIcon(QString::fromLatin1(kWindowIcon)));

    // The connectivity probe looks up the deployment's web API host, so the configuration is read first.
    TivoraInfrastructure::instance()->initGlobalConfig();
    AppBackstageEvents::instance()->startNetworkProbe();

    qDebug() << "main threadId:" << QThread::currentThreadId();
    qDebug() << "main idealThreadCount:" << QThread::idealThreadCount();

    ClientQml::initQmlResources();
    ClientQml::registerTypes();

    // Their constructors register the engine's event callbacks, which must be in place before the engine
    // starts.
    AccountSerivce::instance();
    ConversationService::instance();
    GroupService::instance();
    ContactService::instance();
    // Makes the settings window, a widget: here, on the GUI thread, before anything else asks for it.
    SettingService::instance();
#ifdef TIVORA_PATRONDESK
    // Its constructor registers the customer-service notices; the desk's conversations follow them from the start.
    CustomerMannager::instance();
    DeskConversations::instance();
#endif
    startEngine();

    auto engine = std::make_unique<QQmlApplicationEngine>();
    ClientQml::addImageProviders(engine.get());
    ClientQml::setNetworkAccess(engine.get());
    engine->load(mainWindowUrl);
    if (engine->rootObjects().isEmpty()) {
        qCritical() << "main: the main window" << mainWindowUrl.toString() << "did not load";
        return nullptr;
    }

    auto *mainWindow = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
    if (mainWindow && QSystemTrayIcon::isSystemTrayAvailable())
        AppSystemTrayIcon::instance()->init(mainWindow);
    // The pages' dialogs open over the main window.
    if (mainWindow)
        app.installEventFilter(new DialogPlacement(mainWindow, &app));
    return engine;
}

int run(QApplication &app, const QUrl &mainWindowUrl)
{
    const std::unique_ptr<QQmlApplicationEngine> engine = start(app, mainWindowUrl);
    if (!engine)
        return -1;

#ifndef TIVORA_PATRONDESK
    // The screenshot program is started and watched from here on; it ends with the client.
    ScreenshotOper::instance()->init();
#endif

    qDebug() << "app.exec()";
    return app.exec();
}

} // namespace ClientStartup

void networkStatusListenerCallback(Brevanto::IM::BIMNetworkStatus status, int code, const char *error,
                                   const void *userData)
{
    Q_UNUSED(userData)
    const QString message = QStringLiteral("app NetworkStatusListenerCallback networkStatus:%1,code:%2,error:%3")
                                .arg(static_cast<int>(status))
                                .arg(code)
                                .arg(QString::fromUtf8(error ? error : ""));
    qDebug() << message;
    TivoraLog::instance()->log(__FILE__, "networkStatusListenerCallback", __LINE__, TivoraLog::Debug,
                               QStringLiteral("-"), QStringLiteral("-"), QStringLiteral(TIVORA_LOG_CLIENT_VERSION),
                               QStringLiteral("apId_1001"), message);

    const int state = static_cast<int>(status);
    if (state < 0 || state > 3)
        return;
    const bool online = state == 0;
    // The flag and its signal belong to the GUI thread, where the application object lives.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [online] { AppBackstageEvents::instance()->setIsOnline(online); },
        Qt::QueuedConnection);
}

namespace {

int clientLogLevel(Brevanto::IM::BIMLogLevel level)
{
    // Warnings and errors go to the error log (the line carries the engine's own tag, such as "[WARN]"); the rest
    // to the debug log, so the errors are not lost among the engine's routine lines.
    switch (level) {
    case Brevanto::IM::kBIMLogError:
    case Brevanto::IM::kBIMLogWarn:
        return TivoraLog::Error;
    case Brevanto::IM::kBIMLogInfo:
        return TivoraLog::Info;
    default:
        return TivoraLog::Debug;
    }
}

} // namespace

void logCallback(Brevanto::IM::BIMLogLevel level, const char *text, const void *userData)
{
    Q_UNUSED(userData)
    const QString line = QString::fromUtf8(text ? text : "");
    qDebug() << "main:logCallback:" << line;
    TivoraLog::instance()->log(__FILE__, "logCallback", __LINE__, clientLogLevel(level), QStringLiteral("-"),
                               QStringLiteral("-"), QStringLiteral(TIVORA_LOG_CLIENT_VERSION),
                               QStringLiteral("apid_1000"), line);
}
