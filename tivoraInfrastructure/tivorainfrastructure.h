#pragma once

#include "tivorainfrastructure_global.h"

#include "platform/downloads/downloadrule.h"

#include <QDateTime>
#include <QMetaType>
#include <QMutex>
#include <QString>

// The records below cross library boundaries by value: their members, order and types are part of the
// library's interface and must not change.

// The account that is signed in.
struct TIVORAINFRASTRUCTURE_EXPORT Account
{
    bool isAutoDown = true; // received files are downloaded automatically
    QString token;          // web API access token
    QString userId;         // names the user's data folder
    QString tvId;
    QString userName;
    QString userPhoto;
    QString mobile;
    int userSex = 0;
    QString selfSignature;
    QString location;
    QString userIdMd5; // lower-case hex MD5 of the UTF-8 userId; names the per-user settings folder
    QDateTime accountTime;
    // Always derived from the data path and userId by TivoraInfrastructure::setCurrentAccount().
    QString headDir;
    QString fileDir;
    QString imageDir;
    QString videoDir;
    QString tempDir;
    QString screenshotDir;
    QString faceDir;
    // The customer-service desk's agent: the login name and password typed at the agent login, the role and the
    // online status the agent login answered.
    QString loginName;
    QString password; // never print it
    int roleId = 0;
    int agentStatus = 0;
};

// Server addresses and keys.
struct TIVORAINFRASTRUCTURE_EXPORT ServerConfig
{
    QString serverHost1; // the QR-code login server
    quint16 serverPort1 = 0;
    QString serverHost2; // the IM server of the IM service library
    quint16 serverPort2 = 0;
    QString apiHost; // web API host, optionally "host:port"
    quint16 apiPort = 0;
    QString apiBaseUrl; // "http://<apiHost>/v3"
    QString reserved1;
    QString appSecret; // request signing secret; never print it
    QString fileServerUrl;
    QString chatFolder;
    QString headPortraitFolder;
    QString albumFolder;
    QString emojiDir;
    QString reserved2;
    QString appId;
    QString protocolVersion;    // written as "version" into every packet body of the IM service library
    QString msgIdUrl;           // the message-id service
    QString msgIdMultiUrl;      // its batch form
    QString msgIdCaFile;        // PEM file of the CAs the message-id service's certificate is checked against
    QString customerServiceUrl; // base address of the customer-service web API
    // Object storage of the IM service library's message files.
    QString fileServer_Endpoint;
    QString fileServer_AccessKeyId;
    QString fileServer_AccessKeySecret; // never print it
    QString fileServer_BucketName;
    // Base64 of the raw 32-byte Ed25519 public key whose signature an upgrade package must carry.
    QString upgradePublicKey;
    // The longest web API answer read, in bytes (see network/answerceiling.h).
    qint64 webAnswerMaxBytes = 0;
    // The largest upgrade package downloaded, in bytes: a version that names a larger one is refused before its
    // download starts.
    qint64 upgradeMaxBytes = 0;
    // The ceilings of media downloads (see platform/downloads/downloadrule.h).
    tivora::downloads::Ceilings downloadCeilings;

    static constexpr qint64 kDefaultUpgradeMaxBytes = qint64(512) << 20;
};

// Application identity and version.
struct TIVORAINFRASTRUCTURE_EXPORT AppConfig
{
    QString version;
    QString productType;
    QString prettyProductName;
    int clientType = 0;
};

Q_DECLARE_METATYPE(Account)
Q_DECLARE_METATYPE(ServerConfig)
Q_DECLARE_METATYPE(AppConfig)

// Process-wide holder of the server configuration, the application identity, the current account and the
// rules that turn the cache folder into the data folders.
//
// Deployment values (apiHost, fileServerUrl, appSecret, the IM server's imServerHost, imServerPort and
// protocolVersion, the QR-code login server's qrServerHost and qrServerPort, the message-id service's msgIdUrl,
// msgIdMultiUrl and msgIdCaFile (default: msgid-ca.pem beside the program), the customer-service web API's
// customerServiceUrl, the object storage's ossEndpoint, ossKeyId, ossKeySecret and ossBucket, the upgrade packages'
// upgradePublicKey, the longest web API answer read, webAnswerMaxBytes (default
// TivoraAnswerCeiling::kDefaultMaxBytes), the largest upgrade package, upgradeMaxBytes (default 512 MiB), and the
// ceilings of media downloads, unannouncedDownloadMaxBytes and one per kind (tivora::downloads::kCeilingSettings))
// are read by initGlobalConfig() from the INI
// file named by the environment variable TIVORA_SERVER_CONFIG, or else from "server.ini" beside the program, group
// [Server]. A value the file does not give stays empty (a port 0), with a warning naming it.
class TIVORAINFRASTRUCTURE_EXPORT TivoraInfrastructure
{
public:
    static TivoraInfrastructure *instance();
    ~TivoraInfrastructure();

    void initGlobalConfig();

    ServerConfig getServerConfig();
    AppConfig getAppConfig();
    Account getCurrentAccount();
    // Copies the account's own fields; the folder fields are always derived, whatever the caller put there.
    void setCurrentAccount(const Account &account);
    void setCurrentAccountIsAutoDown(bool isAutoDown);

    static void setCacheDataPath(QString path);
    // The cache folder + "/v3"; while no cache folder is set, the default one's.
    static QString getDataPath();
    // The default cache folder: the user's documents folder + "/tivoraClient".
    static QString defaultCacheDataPath();
    static QString getLogPath();
    // Documents/tivora, made (0700, narrowed when wider) on the way.
    static QString getDatabasePath();

    // Makes a folder of the user's data and every missing one above it, each with mode 0700 whatever the umask; true
    // when it is a folder afterwards. narrowExisting also narrows it to 0700 when it is the user's own folder and
    // wider (as an earlier version under a wide umask made it).
    static bool makeDataFolder(const QString &path, bool narrowExisting = false);

    QString getHardwareId();
    QString upgradeZipPath();
    QString upgradeUnZipPath();

    // The deployment file initGlobalConfig() reads.
    static QString serverConfigFilePath();

private:
    TivoraInfrastructure();
    TivoraInfrastructure(const TivoraInfrastructure &) = delete;
    TivoraInfrastructure &operator=(const TivoraInfrastructure &) = delete;

    QMutex m_mutex;
    ServerConfig m_serverConfig;
    Account m_currentAccount;
    AppConfig m_appConfig;

    static QString m_cacheDir;
};
