/*
 * Holds the settings shared by the whole process: server and application configuration and the
 * current account, kept under m_mutex and handed out as copies, and the folders for data, logs,
 * database and upgrades. initGlobalConfig() reads the INI file into a DeploymentValues and copies
 * it into m_serverConfig; until then the getters return default values. The data folders grow from
 * one root: setCacheDataPath() chooses it, getDataPath() adds "/v3" and setCurrentAccount()
 * derives the account's folders from that, so the root has to be chosen before the account is set.
 */
#include "tivorainfrastructure.h"

#include "network/answerceiling.h"
#include "platform/privatefolder/privatefolder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QNetworkInterface>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>

namespace {

const quint16 kDefaultApiPort = 80;

// What the configuration file can set, before it is copied into ServerConfig. A port of 0 means
// none was given, and the byte limits start at their built-in defaults, so a missing file still
// leaves usable limits.
struct DeploymentValues
{
    QString apiHost;
    QString fileServerUrl;
    QString appSecret;
    QString imServerHost;
    quint16 imServerPort = 0;
    QString protocolVersion;
    QString qrServerHost;
    quint16 qrServerPort = 0;
    QString msgIdUrl;
    QString msgIdMultiUrl;
    QString msgIdCaFile;
    QString customerServiceUrl;
    QString ossEndpoint;
    QString ossKeyId;
    QString ossKeySecret;
    QString ossBucket;
    QString upgradePublicKey;
    qint64 webAnswerMaxBytes = TivoraAnswerCeiling::kDefaultMaxBytes;
    qint64 upgradeMaxBytes = ServerConfig::kDefaultUpgradeMaxBytes;
    tivora::downloads::Ceilings downloadCeilings;
};

// A port between 1 and 65535, or 0 when the text is none.
quint16 portOf(const QString &text)
{
    bool ok = false;
    const uint port = text.toUInt(&ok);
    // toUInt() accepts numbers beyond 16 bits, so the range is tested before the cast: 70000 gives
    // 0 here, where the cast alone would turn it into 4464.
    return ok && port > 0 && port <= 65535 ? static_cast<quint16>(port) : 0;
}

// Names a port entry that is missing or no port.
void warnAboutPort(const char *key, const QString &text, quint16 port, const QString &path)
{
    // The port comes already parsed by portOf(), and 0 stands for both a missing and a bad entry.
    // The raw text tells the two apart below, so an entry of "0" is reported as not a port.
    if (port != 0)
        return;
    if (text.isEmpty())
        qWarning() << "TivoraInfrastructure:" << key << "missing in" << path;
    else
        qWarning() << "TivoraInfrastructure:" << key << text << "in" << path << "is not a port between 1 and 65535";
}

// Never fails: whatever is missing or unusable is logged and left at its default, and the caller
// gets the rest.
DeploymentValues readDeploymentValues()
{
    DeploymentValues values;
    const QString path = TivoraInfrastructure::serverConfigFilePath();
    // QSettings would read a missing file as an empty one, which would log a warning for nearly
    // every key instead of this single one.
    if (!QFileInfo::exists(path)) {
        qWarning() << "TivoraInfrastructure: no server configuration at" << path
                   << "- web API host, file server, signing secret, IM server and protocol version are empty";
        return values;
    }
    // The INI rules of QSettings apply to each entry: a value that contains a comma or a semicolon
    // has to be quoted in the file. An unquoted comma makes it a list, for which toString()
    // returns an empty text, and a semicolon starts a comment.
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Server"));
    values.apiHost = settings.value(QStringLiteral("apiHost")).toString().trimmed();
    values.fileServerUrl = settings.value(QStringLiteral("fileServerUrl")).toString().trimmed();
    values.appSecret = settings.value(QStringLiteral("appSecret")).toString().trimmed();
    values.imServerHost = settings.value(QStringLiteral("imServerHost")).toString().trimmed();
    // The text is kept beside the parsed port because warnAboutPort() quotes it.
    const QString imServerPort = settings.value(QStringLiteral("imServerPort")).toString().trimmed();
    values.imServerPort = portOf(imServerPort);
    values.protocolVersion = settings.value(QStringLiteral("protocolVersion")).toString().trimmed();
    values.qrServerHost = settings.value(QStringLiteral("qrServerHost")).toString().trimmed();
    const QString qrServerPort = settings.value(QStringLiteral("qrServerPort")).toString().trimmed();
    values.qrServerPort = portOf(qrServerPort);
    values.msgIdUrl = settings.value(QStringLiteral("msgIdUrl")).toString().trimmed();
    values.msgIdMultiUrl = settings.value(QStringLiteral("msgIdMultiUrl")).toString().trimmed();
    values.msgIdCaFile = settings.value(QStringLiteral("msgIdCaFile")).toString().trimmed();
    values.customerServiceUrl = settings.value(QStringLiteral("customerServiceUrl")).toString().trimmed();
    values.ossEndpoint = settings.value(QStringLiteral("ossEndpoint")).toString().trimmed();
    values.ossKeyId = settings.value(QStringLiteral("ossKeyId")).toString().trimmed();
    values.ossKeySecret = settings.value(QStringLiteral("ossKeySecret")).toString().trimmed();
    values.ossBucket = settings.value(QStringLiteral("ossBucket")).toString().trimmed();
    values.upgradePublicKey = settings.value(QStringLiteral("upgradePublicKey")).toString().trimmed();
    // A byte count above 0 replaces the default; anything else keeps it, with a warning.
    const auto readBytes = [&settings, &path](const char *key, qint64 &value) {
        const QString text = settings.value(QString::fromLatin1(key)).toString().trimmed();
        // A missing or empty entry is the normal case and keeps the default without a warning.
        if (text.isEmpty())
            return;
        bool ok = false;
        const qint64 bytes = text.toLongLong(&ok);
        // "0", "-5" and "10 MB" all end in the warning: the first two fail the test for above 0,
        // the last does not parse as a whole number.
        if (ok && bytes > 0)
            value = bytes;
        else
            qWarning() << "TivoraInfrastructure:" << key << text << "in" << path
                       << "is not a byte count above 0; the default" << value << "is used";
    };
    readBytes("webAnswerMaxBytes", values.webAnswerMaxBytes);
    readBytes("upgradeMaxBytes", values.upgradeMaxBytes);
    namespace downloads = tivora::downloads;
    // One index serves both kindAt() and kCeilingSettings, so the two have to list the kinds in
    // the same order, with kKindCount entries each.
    for (int kind = 0; kind < downloads::kKindCount; ++kind) {
        // Starts from the built-in ceiling, since readBytes() leaves its argument alone when the
        // entry is missing or bad; set() then writes the same value back.
        qint64 bytes = values.downloadCeilings.of(downloads::kindAt(kind));
        readBytes(downloads::kCeilingSettings[kind].deploymentKey, bytes);
        values.downloadCeilings.set(downloads::kindAt(kind), bytes);
    }
    // The same read, replace and write back for the one limit that belongs to no kind.
    qint64 unannounced = values.downloadCeilings.unannounced();
    readBytes(downloads::kUnannouncedSetting.deploymentKey, unannounced);
    values.downloadCeilings.setUnannounced(unannounced);
    settings.endGroup();
    // Name what is missing, never the secret itself.
    if (values.apiHost.isEmpty())
        qWarning() << "TivoraInfrastructure: apiHost missing in" << path;
    if (values.fileServerUrl.isEmpty())
        qWarning() << "TivoraInfrastructure: fileServerUrl missing in" << path;
    if (values.appSecret.isEmpty())
        qWarning() << "TivoraInfrastructure: appSecret missing in" << path;
    if (values.imServerHost.isEmpty())
        qWarning() << "TivoraInfrastructure: imServerHost missing in" << path;
    warnAboutPort("imServerPort", imServerPort, values.imServerPort, path);
    if (values.protocolVersion.isEmpty())
        qWarning() << "TivoraInfrastructure: protocolVersion missing in" << path;
    if (values.qrServerHost.isEmpty())
        qWarning() << "TivoraInfrastructure: qrServerHost missing in" << path;
    warnAboutPort("qrServerPort", qrServerPort, values.qrServerPort, path);
    if (values.msgIdUrl.isEmpty())
        qWarning() << "TivoraInfrastructure: msgIdUrl missing in" << path;
    if (values.msgIdMultiUrl.isEmpty())
        qWarning() << "TivoraInfrastructure: msgIdMultiUrl missing in" << path;
    // msgIdCaFile has no warning among these, because initGlobalConfig() falls back to a file
    // beside the program when it is empty.
    if (values.customerServiceUrl.isEmpty())
        qWarning() << "TivoraInfrastructure: customerServiceUrl missing in" << path;
    if (values.ossEndpoint.isEmpty())
        qWarning() << "TivoraInfrastructure: ossEndpoint missing in" << path;
    if (values.ossKeyId.isEmpty())
        qWarning() << "TivoraInfrastructure: ossKeyId missing in" << path;
    if (values.ossKeySecret.isEmpty())
        qWarning() << "TivoraInfrastructure: ossKeySecret missing in" << path;
    if (values.ossBucket.isEmpty())
        qWarning() << "TivoraInfrastructure: ossBucket missing in" << path;
    if (values.upgradePublicKey.isEmpty())
        qWarning() << "TivoraInfrastructure: upgradePublicKey missing in" << path << "- no upgrade can be installed";
    return values;
}

// The port written after the host ("host:port"), or the web API's usual port.
quint16 apiPortOf(const QString &apiHost)
{
    if (apiHost.isEmpty())
        return kDefaultApiPort;
    // The scheme is put in front because QUrl would otherwise take the host in "host:8080" for a
    // scheme. With it, "host:8080" gives 8080 and "host" gives 80.
    const QUrl url(QStringLiteral("http://") + apiHost);
    const int port = url.isValid() ? url.port(kDefaultApiPort) : kDefaultApiPort;
    // Port 0 can be written in a URL but is of no use here, so "host:0" ends at the default as
    // well.
    return port > 0 && port <= 65535 ? static_cast<quint16>(port) : kDefaultApiPort;
}

// Creates <parent>/<name> (and parent on the way) unless a folder of that path already exists.
void ensureFolder(const QString &parent, const QString &name)
{
    TivoraInfrastructure::makeDataFolder(parent + QLatin1Char('/') + name);
}

} // namespace

// Empty until setCacheDataPath() is called; getDataPath() reads that as "not chosen yet" and takes
// the default folder.
QString TivoraInfrastructure::m_cacheDir;

TivoraInfrastructure *TivoraInfrastructure::instance()
{
    // Created on first use, thread-safe, kept for the life of the process.
    static TivoraInfrastructure *const self = new TivoraInfrastructure;
    return self;
}

TivoraInfrastructure::TivoraInfrastructure() = default;

TivoraInfrastructure::~TivoraInfrastructure() = default;

QString TivoraInfrastructure::serverConfigFilePath()
{
    // The environment variable wins over the file beside the program and is used as it stands, so
    // a relative path is resolved against the working directory.
    const QString fromEnv = qEnvironmentVariable("TIVORA_SERVER_CONFIG");
    if (!fromEnv.isEmpty())
        return fromEnv;
    // applicationDirPath() needs the application object, so without the variable this may be
    // called only once that exists.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/server.ini");
}

void TivoraInfrastructure::initGlobalConfig()
{
    // The file is read, and its problems are logged, before the lock is taken, so that threads
    // calling the getters do not wait for the disk. A second call reads the file again and
    // replaces the values.
    const DeploymentValues deployment = readDeploymentValues();
    const QString emojiDir = QCoreApplication::applicationDirPath() + QStringLiteral("/emoji/");

    QMutexLocker locker(&m_mutex);
    m_serverConfig.apiHost = deployment.apiHost;
    m_serverConfig.apiPort = apiPortOf(deployment.apiHost);
    m_serverConfig.apiBaseUrl = QStringLiteral("http://%1/v3").arg(deployment.apiHost);
    m_serverConfig.fileServerUrl = deployment.fileServerUrl;
    m_serverConfig.chatFolder = QStringLiteral("Chat");
    m_serverConfig.headPortraitFolder = QStringLiteral("HeadPortrait");
    m_serverConfig.albumFolder = QStringLiteral("Album");
    m_serverConfig.emojiDir = emojiDir;
    m_serverConfig.appSecret = deployment.appSecret;
    m_serverConfig.appId = QStringLiteral("10000");
    // The pair numbered 2 is the IM server; the pair numbered 1, set below, is the QR server.
    m_serverConfig.serverHost2 = deployment.imServerHost;
    m_serverConfig.serverPort2 = deployment.imServerPort;
    m_serverConfig.protocolVersion = deployment.protocolVersion;
    m_serverConfig.serverHost1 = deployment.qrServerHost;
    m_serverConfig.serverPort1 = deployment.qrServerPort;
    m_serverConfig.msgIdUrl = deployment.msgIdUrl;
    m_serverConfig.msgIdMultiUrl = deployment.msgIdMultiUrl;
    m_serverConfig.msgIdCaFile = deployment.msgIdCaFile.isEmpty()
                                     ? QCoreApplication::applicationDirPath() + QStringLiteral("/msgid-ca.pem")
                                     : deployment.msgIdCaFile;
    m_serverConfig.customerServiceUrl = deployment.customerServiceUrl;
    m_serverConfig.fileServer_Endpoint = deployment.ossEndpoint;
    m_serverConfig.fileServer_AccessKeyId = deployment.ossKeyId;
    m_serverConfig.fileServer_AccessKeySecret = deployment.ossKeySecret;
    m_serverConfig.fileServer_BucketName = deployment.ossBucket;
    m_serverConfig.upgradePublicKey = deployment.upgradePublicKey;
    m_serverConfig.webAnswerMaxBytes = deployment.webAnswerMaxBytes;
    m_serverConfig.upgradeMaxBytes = deployment.upgradeMaxBytes;
    m_serverConfig.downloadCeilings = deployment.downloadCeilings;

    m_appConfig.version = QStringLiteral("3.0");
    m_appConfig.productType = QSysInfo::productType();
    m_appConfig.prettyProductName = QSysInfo::prettyProductName();
    m_appConfig.clientType = 4;
}

// The copy is made while the lock is held, so its fields belong together. It does not follow later
// changes; call again after initGlobalConfig() has run once more.
ServerConfig TivoraInfrastructure::getServerConfig()
{
    QMutexLocker locker(&m_mutex);
    return m_serverConfig;
}

AppConfig TivoraInfrastructure::getAppConfig()
{
    QMutexLocker locker(&m_mutex);
    return m_appConfig;
}

// Returns a copy too: changing it does not change the stored account, which takes
// setCurrentAccount() or setCurrentAccountIsAutoDown().
Account TivoraInfrastructure::getCurrentAccount()
{
    QMutexLocker locker(&m_mutex);
    return m_currentAccount;
}

// Copies the account field by field, but not its folder names: whatever the caller put there is
// ignored, and they are built here from the data path and the user id.
void TivoraInfrastructure::setCurrentAccount(const Account &account)
{
    QMutexLocker locker(&m_mutex);
    m_currentAccount.isAutoDown = account.isAutoDown;
    m_currentAccount.token = account.token;
    m_currentAccount.userId = account.userId;
    m_currentAccount.tvId = account.tvId;
    m_currentAccount.userName = account.userName;
    m_currentAccount.userPhoto = account.userPhoto;
    m_currentAccount.mobile = account.mobile;
    m_currentAccount.userSex = account.userSex;
    m_currentAccount.selfSignature = account.selfSignature;
    m_currentAccount.location = account.location;
    m_currentAccount.userIdMd5 = account.userIdMd5;
    m_currentAccount.accountTime = account.accountTime;
    m_currentAccount.loginName = account.loginName;
    m_currentAccount.password = account.password;
    m_currentAccount.roleId = account.roleId;
    m_currentAccount.agentStatus = account.agentStatus;

    // Folders are only named here; whoever writes into one creates it.
    const QString files = QStringLiteral("%1/%2/%3").arg(getDataPath(), account.userId, QStringLiteral("Files"));
    // With the data path "/d/v3" and the user id "42" this is "/d/v3/42/Files/Head". The names are
    // fixed at this moment: a later setCacheDataPath() does not move them until the account is set
    // again.
    m_currentAccount.headDir = files + QStringLiteral("/Head");
    m_currentAccount.fileDir = files + QStringLiteral("/File");
    m_currentAccount.imageDir = files + QStringLiteral("/Image");
    m_currentAccount.videoDir = files + QStringLiteral("/Video");
    m_currentAccount.tempDir = files + QStringLiteral("/Temp");
    m_currentAccount.screenshotDir = files + QStringLiteral("/Screenshot");
    m_currentAccount.faceDir = files + QStringLiteral("/Face");
}

// Changes the one flag in place, so the caller need not read, change and set the whole account,
// which could overwrite a change made by another thread in between.
void TivoraInfrastructure::setCurrentAccountIsAutoDown(bool isAutoDown)
{
    QMutexLocker locker(&m_mutex);
    m_currentAccount.isAutoDown = isAutoDown;
}

void TivoraInfrastructure::setCacheDataPath(QString path)
{
    // Expected without a slash at the end, since getDataPath() adds "/v3" to it. The folder is not
    // created here.
    m_cacheDir = path;
}

QString TivoraInfrastructure::getDataPath()
{
    // Until the start-up has chosen the cache folder, the default one: an empty folder would put the data
    // folder at the root of the file system.
    const QString cache = m_cacheDir.isEmpty() ? defaultCacheDataPath() : m_cacheDir;
    return cache + QStringLiteral("/v3");
}

QString TivoraInfrastructure::defaultCacheDataPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/tivoraClient");
}

QString TivoraInfrastructure::getLogPath()
{
    // Logs share the data folder, so they move with the chosen cache folder.
    return getDataPath();
}

QString TivoraInfrastructure::getDatabasePath()
{
    const QString path =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/tivora");
    // The database folder does not depend on setCacheDataPath(). It is created on each call if
    // need be, and the true asks for the rights of a folder that is already there to be narrowed
    // as well.
    makeDataFolder(path, true);
    return path;
}

bool TivoraInfrastructure::makeDataFolder(const QString &path, bool narrowExisting)
{
    // The platform functions take a byte string, so the path is first put into the encoding Qt
    // uses for file names.
    const std::string native = QFile::encodeName(path).toStdString();
    const bool made = tivora::platform::makePrivateFolders(native);
    // Narrowing is tried only once the folder is known to be there, and the return value speaks of
    // the making alone.
    if (made && narrowExisting)
        tivora::platform::narrowPrivateFolder(native);
    return made;
}

QString TivoraInfrastructure::getHardwareId()
{
    // The loopback interface carries an all-zero address on some platforms and is often listed first; it
    // would give every machine the same id.
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &netInterface : interfaces) {
        if (!netInterface.isValid())
            continue;
        // Either sign is enough to skip an interface, the flag or the type.
        if (netInterface.flags().testFlag(QNetworkInterface::IsLoopBack) ||
            netInterface.type() == QNetworkInterface::Loopback)
            continue;
        return netInterface.hardwareAddress();
    }
    // Reached when only loopback or invalid interfaces are listed, or none at all, so callers have
    // to expect an empty id.
    return QString();
}

QString TivoraInfrastructure::upgradeZipPath()
{
    const QString data = getDataPath();
    ensureFolder(data, QStringLiteral("upgradeZipPath"));
    // Ends with a slash, so a file name can be added directly; upgradeUnZipPath() returns its
    // folder without one.
    return data + QStringLiteral("/upgradeZipPath/");
}

QString TivoraInfrastructure::upgradeUnZipPath()
{
    const QString data = getDataPath();
    ensureFolder(data, QStringLiteral("upgradeUnZipPath"));
    // The folder exists from a former call or was asked for just above; content left in it is not
    // cleared here.
    return data + QStringLiteral("/upgradeUnZipPath");
}
