#pragma once

// The client's self-upgrade: asks the version service which versions are offered, reports the one to offer,
// remembers a skipped version, downloads the chosen package, checks its size, digest and signature, unpacks it with
// the archive tool the client carries, hands the package to the updater program and ends the client.
//
// The trust lies in the deployment file alone: a package is installed only when its "fileSignature" is the
// Ed25519 signature, by the key upgradePublicKey names, of its version code, version name and SHA-256, and its
// version code is above the running program's. Without a usable key no offered version is installable.
//
// Everything runs on the GUI thread; the request and the download run as tasks, the digests on a worker of this
// object and the archive tool as a child process watched through its signals, so the GUI never waits.

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QThread;
class HttpFileDownloadTask;

// One offered version, as the version service describes it.
class UpgradeInfo
{
public:
    static UpgradeInfo fromJson(const QJsonObject &entry);

    bool forcedUpdate() const { return m_forcedUpdate; }
    void setForcedUpdate(bool forcedUpdate) { m_forcedUpdate = forcedUpdate; }
    QString fullDownpathURL() const { return m_fulldownpathurl; }
    void setFulldownpathurl(const QString &url) { m_fulldownpathurl = url; }
    int versionCode() const { return m_versionCode; }
    void setVersionCode(int versionCode) { m_versionCode = versionCode; }
    QString versionInfo() const { return m_versionInfo; }
    void setVersionInfo(const QString &versionInfo) { m_versionInfo = versionInfo; }
    QString versionName() const { return m_versionName; }
    void setVersionName(const QString &versionName) { m_versionName = versionName; }
    QString fileMd5() const { return m_fileMd5; }
    void setFileMd5(const QString &fileMd5) { m_fileMd5 = fileMd5; }
    qint64 fileSize() const { return m_fileSize; }
    void setFileSize(qint64 fileSize) { m_fileSize = fileSize; }
    // Base64 of the Ed25519 signature of "<versionCode>\n<versionName>\n<SHA-256 of the archive, lower-case hex>".
    QString fileSignature() const { return m_fileSignature; }
    void setFileSignature(const QString &fileSignature) { m_fileSignature = fileSignature; }

private:
    bool m_forcedUpdate = false;
    QString m_fulldownpathurl;
    int m_versionCode = 0;
    QString m_versionInfo;
    QString m_versionName;
    QString m_fileMd5;
    qint64 m_fileSize = 0;
    QString m_fileSignature;
};

// Every timing of the upgrade in one place; tests shorten them, production uses these values.
struct UpgradeTimings
{
    int toolStartMs = 10000;   // the archive tool must have started by then
    int toolFinishMs = 300000; // and finished by then
    int selfExitMs = 200000;   // the client ends itself this long after starting the updater

    static UpgradeTimings &instance()
    {
        static UpgradeTimings timings;
        return timings;
    }
};

// The bounds of an unpacked package, passed to the archive tool; tests lower them.
struct UpgradeLimits
{
    qint64 unpackedBytes = qint64(1) << 30;
    int entries = 20000;

    static UpgradeLimits &instance()
    {
        static UpgradeLimits limits;
        return limits;
    }
};

class ClientUpgrade : public QObject
{
    Q_OBJECT
public:
#ifdef TIVORA_PATRONDESK
    static constexpr int kBaseVersionCode = 108;
    static constexpr const char *kAppVersion = "3.0.8";
#else
    static constexpr int kBaseVersionCode = 120;
    static constexpr const char *kAppVersion = "3.4.0";
#endif

    // The process's upgrade, created with no parent on the first call, on the GUI thread.
    static ClientUpgrade *instance();

    // A separate upgrade for tests; the process uses instance().
    explicit ClientUpgrade(QObject *parent = nullptr);
    ~ClientUpgrade() override;

    // The folder of the running program unless set (tests point it at a folder of their own).
    static void setApplicationFolder(const QString &folder);
    static QString applicationFolder();
    // What ends the client once the updater has had its time: the process tree unless replaced.
    static void setSelfExit(std::function<void()> selfExit);
    // The archive tool the client carries (its resource unless set; tests put a tool of their own in its place).
    static void setArchiveToolSource(const QString &path);
    // The deployment's upgrade key, raw; empty when none is configured or it is not 32 bytes (why in reason).
    static QByteArray upgradePublicKey(QString *reason = nullptr);

    // Whether versionName may name a file and a folder: letters, digits, ".", "-" and "_", not starting with ".".
    static bool isPlainVersionName(const QString &versionName);
    // The largest package downloaded: the deployment's upgradeMaxBytes, else ServerConfig::kDefaultUpgradeMaxBytes.
    static qint64 maxPackageBytes();
    // The progress in percent, 0 unless both are above 0.
    static int progressPercent(qint64 bytesReceived, qint64 bytesTotal);
    // Counts the results of checkAppVersion; the one being delivered has this number.
    quint64 resultSerial() const
    {
        return m_resultSerial;
    }
    // The file name of this program ("tivoraClient" or "patronDesk"): the updater restarts it, and a package's
    // signature must name it.
    static QString programName();
    // The updater's five arguments for a package of versionName.
    QStringList updaterArguments(const QString &versionName) const;

    // Starts the version check; its answer is checkAppVersionResult, later, on the GUI thread.
    // isSkipIgnoreVersion false offers again a version the user chose to skip.
    Q_INVOKABLE void checkAppVersion(bool isSkipIgnoreVersion = true);
    Q_INVOKABLE void skipAppVersion(int versionCode);
    // Downloads the offered version versionCode; only the first call of a run starts a download.
    Q_INVOKABLE void downloadUpgradePackage(int versionCode);
#ifndef TIVORA_PATRONDESK
    // Writes the text to the application log.
    Q_INVOKABLE void qml_log(QString log);
#endif

signals:
    void checkAppVersionResult(QJsonObject jsonObject);
    void toDownloadUpgradePackage(QJsonObject jsonObject);
    void downloadProgressBarValue(int value, QString text);
    void skipAppVersionResult();
    // The download, its check, the unpacking or the updater's start failed; nothing was installed. The text is
    // shown to the user.
    void upgradeFailed(QString error);

private slots:
    void slot_checkAppVersionDone(QByteArray response);
    void slot_checkAppVersionError(QString error);
    void slot_downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void slot_downLoadError(QString error);
    void slot_downLoadFinished();

private:
    QString archivePath() const;
    // Why a package of fileSize bytes is not fetched (for the user; the cause in detail): larger than
    // maxPackageBytes(), or than the free space of the zip folder less a reserve. Empty when it may be.
    static QString sizeRefusal(qint64 fileSize, QString &detail);
    QString packageFolder() const;
    // Removes what the upgrade left, logs the error (and the detail, when given) and reports the error.
    void fail(const QString &error, const QString &detail = QString());
    void onArchiveChecked(const QString &refusal, const QString &detail);
    void runArchiveTool();
    void onArchiveToolFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void handOver();
    bool placeArchiveTool(const QString &tool);
    bool replaceUpdater();
    bool _deleteDirectory(const QString &path);
    static QString _normalizePath(const QString &path);

    QHash<int, UpgradeInfo> m_offered;
    UpgradeInfo m_upgradeInfo;
    bool isFirstClickDownload = true;
    quint64 m_resultSerial = 0;

    // The running download, stopped when this object goes; the dispatcher owns it.
    QPointer<HttpFileDownloadTask> m_download;
    std::unique_ptr<QThread> m_checkThread;
    // The fresh folder the archive tool unpacks into; empty when none.
    QString m_unpackFolder;
    QProcess *m_archiveTool = nullptr;
    QTimer m_toolTimer;
    bool m_toolStarted = false;
};
