/*
 * Finds, fetches, checks and unpacks a new program version, then hands it to the updater program.
 * Each stage leads to the next by a signal or a queued call: version answer, download, archive
 * check on a thread of its own, archive tool as a child process, handOver(). m_upgradeInfo, set
 * when a download is asked for, names the package for the later stages, and the archive and folder
 * paths are derived from it. From the download on, failures end in fail(), which clears the files
 * away and emits upgradeFailed; a failed version request instead answers with the code -1.
 */
#include "upgrade/clientupgrade.h"

#include "appstate.h"
#include "log/tivoralog.h"
#include "platform/privatefolder/privatefolder.h"
#include "platform/processtree/processtree.h"
#include "setupnames.h"
#include "task/httpfiledownloadtask.h"
#include "task/httpgetrequesttask.h"
#include "task/jobdispatchservice.h"
#include "tivorainfrastructure.h"
#include "treecopy.h"
#include "upgrade/packagesignature.h"
#include "utils/fileutil.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QThread>
#include <QUrl>
#include <QtDebug>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <sys/stat.h>

namespace {

const char *const kTitle = "apid_1010";
const char *const kArchiveToolResource = ":/zip/unarr";
const char *const kArchiveToolName = "unarr";

// What the user reads after "更新失败：" when a package cannot be trusted.
const char *const kNoKeyText = "未配置更新公钥，无法验证更新包";
const char *const kNoSignatureText = "更新包没有签名，无法验证";
const char *const kBadSignatureText = "更新包的签名无效";
const char *const kNotNewerText = "更新包的版本不高于当前版本";
// What the user reads when a package is larger than the program takes or than the disk can hold; %1 the package's
// size, %2 the ceiling or the free space.
const char *const kTooLargeText = "更新包过大（%1），超过允许的 %2";
const char *const kNoSpaceText = "磁盘空间不足：更新包需要 %1，可用 %2";

// What stays free beside a package, as beside every download: the databases and logs go on being written while it
// downloads and unpacks.
constexpr qint64 kFreeSpaceReserve = tivora::downloads::kFreeSpaceReserve;

QString &archiveToolSourceOverride()
{
    static QString path;
    return path;
}

QString &applicationFolderOverride()
{
    static QString folder;
    return folder;
}

std::function<void()> &selfExitOverride()
{
    static std::function<void()> selfExit;
    return selfExit;
}

// One record of the application log under the function's full name.
void record(const char *function, int type, const char *title, const QString &text)
{
    TivoraLog::instance()->appLog(__FILE__, function, __LINE__, type, QStringLiteral("-"), QStringLiteral("-"),
                                  QString::fromLatin1(ClientUpgrade::kAppVersion), QString::fromLatin1(title), "%s",
                                  text.toUtf8().constData());
}

// Only these two schemes count, whatever their case; a file or ftp address is refused before a
// download task is made.
bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Whether path is a regular file itself (no link, no FIFO, no device).
bool isRegularFile(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

// Whether path is a folder itself (no link).
bool isRealFolder(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

struct ArchiveCheck
{
    QString refusal; // shown to the user; empty when the archive is the package
    QString detail;  // logged beside it
};

// Whether the archive at path is the package info describes, signed by key.
ArchiveCheck checkArchive(const QString &path, const UpgradeInfo &info, const QByteArray &key)
{
    if (!isRegularFile(path))
        return {QStringLiteral("the archive %1 is no regular file").arg(path), QString()};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("the archive %1 cannot be read: %2").arg(path, file.errorString()), QString()};
    // The cheap test comes first: an archive of the wrong length is turned down without hashing
    // it.
    if (file.size() != info.fileSize())
        return {QStringLiteral("the archive has %1 bytes, the version names %2").arg(file.size()).arg(info.fileSize()),
                QString()};
    QCryptographicHash md5(QCryptographicHash::Md5);
    QCryptographicHash sha256(QCryptographicHash::Sha256);
    QByteArray block;
    // Blocks of 1 MiB (1 << 20 bytes) feed both digests in one pass, so a large package never sits
    // in memory whole. An empty block ends the loop at the end of the file and on a read error
    // alike; the test below tells the two apart.
    while (!(block = file.read(1 << 20)).isEmpty()) {
        md5.addData(block);
        sha256.addData(block);
    }
    if (file.error() != QFileDevice::NoError || file.pos() != info.fileSize())
        return {QStringLiteral("the archive %1 cannot be read: %2").arg(path, file.errorString()), QString()};
    const QString digest = QString::fromLatin1(md5.result().toHex());
    // The MD5 comes with the version answer itself, so it shows only that the file is the one that
    // answer describes. Who made the package is settled by the signature below.
    if (digest.compare(info.fileMd5(), Qt::CaseInsensitive) != 0)
        return {QStringLiteral("the archive's MD5 %1 is not the version's %2").arg(digest, info.fileMd5()), QString()};
    const QByteArray sha256Hex = sha256.result().toHex();
    const QString program = ClientUpgrade::programName();
    // The signature covers program, version code, version name and SHA-256 together, so one made
    // for another version or other contents does not fit, even if the answer pairs it with this
    // package.
    const QByteArray text = PackageSignature::signedText(program, info.versionCode(), info.versionName(), sha256Hex);
    if (!PackageSignature::verify(key, text, PackageSignature::signatureFromBase64(info.fileSignature())))
        return {QString::fromUtf8(kBadSignatureText),
                QStringLiteral("the signature is not the upgrade key's over program %1, version code %2, version name "
                               "%3 and SHA-256 %4")
                    .arg(program)
                    .arg(info.versionCode())
                    .arg(info.versionName(), QString::fromLatin1(sha256Hex))};
    return {};
}

// The contents of the file, or a null array when it cannot be read.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray data = file.readAll();
    // A read that broke off gives no partial contents. An empty file and an unreadable one look
    // alike to the caller; placeArchiveTool refuses either as its source.
    return file.error() == QFileDevice::NoError ? data : QByteArray();
}

} // namespace

// Missing or wrongly typed members do not stop the reading: texts become empty and numbers 0. An
// empty version name or a size of 0 is then refused by downloadUpgradePackage.
UpgradeInfo UpgradeInfo::fromJson(const QJsonObject &entry)
{
    UpgradeInfo info;
    const QJsonValue forced = entry.value(QLatin1String("forcedUpdate"));
    // Only a JSON true forces the update; the text "true" or the number 1 does not.
    info.setForcedUpdate(forced.isBool() && forced.toBool());
    info.setFulldownpathurl(entry.value(QLatin1String("fulldownpathurl")).toString());
    info.setVersionCode(entry.value(QLatin1String("versionCode")).toInt());
    info.setVersionInfo(entry.value(QLatin1String("versionInfo")).toString());
    info.setVersionName(entry.value(QLatin1String("versionName")).toString());
    info.setFileMd5(entry.value(QLatin1String("fileMd5")).toString());
    // Packages may pass 2 GiB; the size is read whole, and a size past what 64 bits hold reads as their largest
    // (which no ceiling takes).
    const double size = entry.value(QLatin1String("fileSize")).toDouble();
    // The form !(size > 0) also catches a NaN. The bound 9.2e18 lies just under the largest
    // qint64, about 9.223e18, so the cast cannot overflow: 1500.0 gives 1500, -5 gives 0 and 1e19
    // the largest qint64.
    info.setFileSize(!(size > 0) ? 0 : size >= 9.2e18 ? std::numeric_limits<qint64>::max() : static_cast<qint64>(size));
    info.setFileSignature(entry.value(QLatin1String("fileSignature")).toString());
    return info;
}

ClientUpgrade::ClientUpgrade(QObject *parent)
    : QObject(parent)
{
    // One timer serves two deadlines: runArchiveTool starts it for the launch, and the tool's
    // started signal restarts it for the run. m_toolStarted tells which of them has passed.
    m_toolTimer.setSingleShot(true);
    connect(&m_toolTimer, &QTimer::timeout, this, [this] {
        const QString error = m_toolStarted ? QStringLiteral("the archive tool did not finish in time")
                                            : QStringLiteral("the archive tool did not start in time");
        if (m_archiveTool) {
            // Cut off before the kill: the killed process would otherwise emit finished and run
            // onArchiveToolFinished, giving one upgrade a second failure.
            m_archiveTool->disconnect(this);
            m_archiveTool->kill();
            m_archiveTool->waitForFinished(1000);
            m_archiveTool->deleteLater();
            m_archiveTool = nullptr;
        }
        fail(error);
    });
}

ClientUpgrade::~ClientUpgrade()
{
    // Its signals no longer reach anyone: the download ends rather than write a package nobody checks.
    if (m_download)
        m_download->stop();
    // The check thread captures this object and posts its result to it, so the object must outlive
    // the thread; the wait can last as long as the rest of the hashing.
    if (m_checkThread)
        m_checkThread->wait();
    if (m_archiveTool) {
        m_archiveTool->disconnect(this);
        m_archiveTool->kill();
        m_archiveTool->waitForFinished(1000);
    }
}

ClientUpgrade *ClientUpgrade::instance()
{
    static ClientUpgrade *self = nullptr;
    if (!self)
        self = new ClientUpgrade;
    TivoraLog::instance()->logStart();
    return self;
}

void ClientUpgrade::setApplicationFolder(const QString &folder)
{
    applicationFolderOverride() = folder;
}

QString ClientUpgrade::applicationFolder()
{
    const QString &folder = applicationFolderOverride();
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}

void ClientUpgrade::setSelfExit(std::function<void()> selfExit)
{
    selfExitOverride() = std::move(selfExit);
}

void ClientUpgrade::setArchiveToolSource(const QString &path)
{
    archiveToolSourceOverride() = path;
}

// Returns an empty array both for a missing key and for one that does not decode. A caller that
// passes reason learns which, and finds it cleared when the key is good; null asks for the key
// alone.
QByteArray ClientUpgrade::upgradePublicKey(QString *reason)
{
    const QString text = TivoraInfrastructure::instance()->getServerConfig().upgradePublicKey;
    const QByteArray key = PackageSignature::publicKeyFromBase64(text);
    if (reason) {
        if (text.isEmpty())
            *reason = QStringLiteral("the deployment file names no upgradePublicKey");
        else if (key.isEmpty())
            *reason = QStringLiteral("the deployment file's upgradePublicKey is not the Base64 of a 32-byte key");
        else
            reason->clear();
    }
    return key;
}

// The version name becomes part of file and folder paths, so it may hold no slash and may not
// begin with a dot: "4.2.1" passes, while "", ".." and "a/b" do not.
bool ClientUpgrade::isPlainVersionName(const QString &versionName)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
    return plain.match(versionName).hasMatch();
}

int ClientUpgrade::progressPercent(qint64 bytesReceived, qint64 bytesTotal)
{
    // Guards the division, also against the total of -1 by which Qt marks an unknown length. Whole
    // numbers round down: 199 of 200 bytes give 99, and 100 appears only with the last byte.
    if (bytesReceived <= 0 || bytesTotal <= 0)
        return 0;
    return static_cast<int>(bytesReceived * 100 / bytesTotal);
}

QString ClientUpgrade::_normalizePath(const QString &path)
{
    return tivora::setup::normalizePath(path);
}

// Folder and name are joined as they are, so the separator has to come with upgradeZipPath(). The
// path follows m_upgradeInfo: download, check, unpacking and fail() mean the same file only as
// long as that is not replaced.
QString ClientUpgrade::archivePath() const
{
    return TivoraInfrastructure::instance()->upgradeZipPath() + m_upgradeInfo.versionName() + QStringLiteral(".zip");
}

QString ClientUpgrade::packageFolder() const
{
    return _normalizePath(TivoraInfrastructure::instance()->upgradeUnZipPath() + QLatin1Char('/') +
                          m_upgradeInfo.versionName());
}

QString ClientUpgrade::programName()
{
#ifdef TIVORA_PATRONDESK
    return QString::fromLatin1(tivora::setup::kDeskProgram);
#else
    return QString::fromLatin1(tivora::setup::kClientProgram);
#endif
}

// The order counts: version, program to end and restart, updater name, package folder, application
// folder. handOver() logs the last one, index 4, as the destination.
QStringList ClientUpgrade::updaterArguments(const QString &versionName) const
{
    // The updater ends the program that asked for the update by its name and starts it again afterwards.
    return {versionName, programName(), QString::fromLatin1(tivora::setup::kUpdaterProgram),
            _normalizePath(TivoraInfrastructure::instance()->upgradeUnZipPath() + QLatin1Char('/') + versionName),
            _normalizePath(applicationFolder())};
}

// Sends the version request; the answer comes back through slot_checkAppVersionDone or
// slot_checkAppVersionError. With isSkipIgnoreVersion the stored skipped version code is sent in
// place of the program's own.
void ClientUpgrade::checkAppVersion(bool isSkipIgnoreVersion)
{
#ifdef TIVORA_PATRONDESK
    // A missing skipped version reads as the desk's own base code.
    int versionCode =
        isSkipIgnoreVersion ? AppState::instance()->getSkipVersionCode(kBaseVersionCode) : kBaseVersionCode;
    const char processType[] = "procType=1";
#else
    int versionCode = isSkipIgnoreVersion ? AppState::instance()->getSkipVersionCode() : kBaseVersionCode;
    const char processType[] = "";
#endif
    // A skipped code from before the last update is outdated: with 40 stored and a base of 50, 50
    // is sent.
    if (versionCode < kBaseVersionCode)
        versionCode = kBaseVersionCode;
    const ServerConfig server = TivoraInfrastructure::instance()->getServerConfig();
    const QString url = QStringLiteral("%1/version/GetPcVersion?").arg(server.apiBaseUrl) + QLatin1String(processType) +
                        QStringLiteral("&verCode=%1").arg(versionCode) + QStringLiteral("&appId=%1").arg(server.appId);
    record("ClientUpgrade::checkAppVersion", 2, kTitle,
           QStringLiteral("ClientUpgrade::checkAppVersion apiUrl:%1").arg(url));

    auto *task = new HttpGetRequestTask(url, QStringLiteral("Task-HttpGetRequest"));
    // Queued, so the slots run in this object's thread whichever thread the task emits from. The
    // connections come before runTask, since the task may run at once.
    connect(task, &HttpGetRequestTask::signal_done, this, &ClientUpgrade::slot_checkAppVersionDone,
            Qt::QueuedConnection);
    connect(task, &HttpGetRequestTask::signal_error, this, &ClientUpgrade::slot_checkAppVersionError,
            Qt::QueuedConnection);
    const auto accepted = JobDispatchService::instance()->runTask(task, 64);
    if (accepted != JobDispatchService::Accepted) {
        // A refused task stays the caller's to delete. The error slot is called directly, so
        // whoever waits for a result gets one here too.
        delete task;
        slot_checkAppVersionError(QStringLiteral("the task dispatcher refused the version request (%1)").arg(accepted));
    }
}

void ClientUpgrade::slot_checkAppVersionDone(QByteArray response)
{
    // Versions from an earlier answer are dropped, so a download can only be asked for from the
    // latest one.
    m_offered.clear();
    QJsonObject result{{QStringLiteral("code"), 0}};
    // An answer that is no JSON array reads as an empty one: the result then has the code 0 and no
    // new version.
    const QJsonArray entries = QJsonDocument::fromJson(response).array();
    result.insert(QStringLiteral("isHasNewVersion"), !entries.isEmpty());
    QString offeredName;
    for (int index = entries.size() - 1; index >= 0; --index) {
        const UpgradeInfo info = UpgradeInfo::fromJson(entries.at(index).toObject());
        m_offered.insert(info.versionCode(), info);
        // The walk goes from the last entry to the first, later hits overwriting earlier ones. Of
        // [normal, forced A, forced B], B is taken first, A replaces it, and entry 0 is passed
        // over because a forced one is already in the result. Without a forced entry only entry 0
        // is offered; a lone entry is offered whatever it says.
        const bool offer = entries.size() == 1 || info.forcedUpdate() ||
                           (index == 0 && !result.value(QLatin1String("forcedUpdate")).toBool());
        if (!offer)
            continue;
        result.insert(QStringLiteral("versionCode"), info.versionCode());
        result.insert(QStringLiteral("versionName"), info.versionName());
        result.insert(QStringLiteral("versionInfo"), info.versionInfo());
        result.insert(QStringLiteral("forcedUpdate"), info.forcedUpdate());
        offeredName = info.versionName();
    }
    record("ClientUpgrade::slot_checkAppVersionDone", 2, kTitle,
           QStringLiteral("ClientUpgrade::slot_checkAppVersionDone versionName:%1").arg(offeredName));
    QString noKey;
    if (!entries.isEmpty() && upgradePublicKey(&noKey).isEmpty()) {
        // Nothing could prove where a package comes from: no version is offered for download.
        m_offered.clear();
        record("ClientUpgrade::slot_checkAppVersionDone", 2, kTitle,
               QStringLiteral("ClientUpgrade::slot_checkAppVersionDone versionName:%1 is not installable: %2")
                   .arg(offeredName, noKey));
        result = QJsonObject{{QStringLiteral("code"), 0},
                             {QStringLiteral("isHasNewVersion"), false},
                             {QStringLiteral("notInstallable"), true}};
    }
    // Raised before the signal, so a slot that reads the serial during the emission sees the
    // number of this result.
    ++m_resultSerial;
    emit checkAppVersionResult(result);
}

void ClientUpgrade::slot_checkAppVersionError(QString error)
{
    record("ClientUpgrade::slot_checkAppVersionError", 2, kTitle,
           QStringLiteral("ClientUpgrade::slot_checkAppVersionError error:%1").arg(error));
    ++m_resultSerial;
    emit checkAppVersionResult(QJsonObject{{QStringLiteral("code"), -1}, {QStringLiteral("isHasNewVersion"), false}});
}

void ClientUpgrade::skipAppVersion(int versionCode)
{
    AppState::instance()->setSkipVersionCode(versionCode);
    emit skipAppVersionResult();
}

#ifndef TIVORA_PATRONDESK
void ClientUpgrade::qml_log(QString log)
{
    record("ClientUpgrade::qml_log", 2, "qml_log==>", log);
}
#endif

// Starts the download of one of the versions the last check brought. Reasons to refuse the package
// are looked for before anything is fetched, yet are reported the way a failed download is,
// through fail().
void ClientUpgrade::downloadUpgradePackage(int versionCode)
{
    const char *const function = "ClientUpgrade::downloadUpgradePackage";
    record(function, 2, kTitle,
           QStringLiteral("ClientUpgrade::downloadUpgradePackage isFirstClickDownload:%1,versionCode:%2")
               .arg(isFirstClickDownload ? 1 : 0)
               .arg(versionCode));
    // The flag lets one call through; a second click would start another task writing to the same
    // archive path.
    if (!isFirstClickDownload)
        return;
    isFirstClickDownload = false;
    const auto offered = m_offered.constFind(versionCode);
    if (offered == m_offered.constEnd()) {
        record(function, 2, kTitle,
               QStringLiteral("ClientUpgrade::downloadUpgradePackage  not exist versionCode:%1").arg(versionCode));
        return;
    }
    m_upgradeInfo = offered.value();
    record(function, 2, kTitle,
           QStringLiteral("ClientUpgrade::downloadUpgradePackage m_upgradeInfo.fullDownpathURL():%1")
               .arg(m_upgradeInfo.fullDownpathURL()));
    emit toDownloadUpgradePackage(QJsonObject{{QStringLiteral("versionCode"), m_upgradeInfo.versionCode()},
                                              {QStringLiteral("versionName"), m_upgradeInfo.versionName()}});

    // What cannot be checked or placed safely is not fetched. The failure is reported once the download panel
    // that the notice above brings up is listening.
    QString refusal;
    QString detail;
    // The name is tested first because the paths are built from it. upgradePublicKey clears detail
    // when the key is good, so the tests after it start with an empty text, and the size, which
    // needs a look at the disk, comes last.
    if (!isPlainVersionName(m_upgradeInfo.versionName()))
        refusal =
            QStringLiteral("the version name \"%1\" is not a plain version text").arg(m_upgradeInfo.versionName());
    else if (upgradePublicKey(&detail).isEmpty())
        refusal = QString::fromUtf8(kNoKeyText);
    else if (PackageSignature::signatureFromBase64(m_upgradeInfo.fileSignature()).isEmpty()) {
        refusal = QString::fromUtf8(kNoSignatureText);
        detail = QStringLiteral("the version %1 carries no fileSignature of 64 bytes").arg(versionCode);
    } else if (m_upgradeInfo.versionCode() <= kBaseVersionCode) {
        // A package of an older version can carry a valid signature too, so the signature alone
        // would let the program be set back to it.
        refusal = QString::fromUtf8(kNotNewerText);
        detail = QStringLiteral("the version code %1 is not above the running program's %2")
                     .arg(versionCode)
                     .arg(kBaseVersionCode);
    } else if (m_upgradeInfo.fileMd5().isEmpty() || m_upgradeInfo.fileSize() <= 0)
        refusal = QStringLiteral("the version %1 names no digest or no size of its package").arg(versionCode);
    else if (!isWebUrl(QUrl(m_upgradeInfo.fullDownpathURL())))
        refusal =
            QStringLiteral("the package URL \"%1\" is not an http or https URL").arg(m_upgradeInfo.fullDownpathURL());
    else
        refusal = sizeRefusal(m_upgradeInfo.fileSize(), detail);
    if (!refusal.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this, refusal, detail] { fail(refusal, detail); }, Qt::QueuedConnection);
        return;
    }

    auto *task = new HttpFileDownloadTask(m_upgradeInfo.fullDownpathURL(), archivePath(),
                                          QStringLiteral("Task-HttpFileDownloadTask"));
    // Nothing past the size the version answer names is written. That answer comes in plain HTTP, so anyone on
    // the way may name any size: the size itself was held against the program's own ceiling and the free space.
    task->setLimit({m_upgradeInfo.fileSize(), {}});
    connect(task, &HttpFileDownloadTask::signal_error, this, &ClientUpgrade::slot_downLoadError, Qt::QueuedConnection);
    connect(task, &HttpFileDownloadTask::signal_success, this, &ClientUpgrade::slot_downLoadFinished,
            Qt::QueuedConnection);
    connect(task, &HttpFileDownloadTask::downloadProgress, this, &ClientUpgrade::slot_downloadProgress,
            Qt::QueuedConnection);
    m_download = task;
    const auto accepted = JobDispatchService::instance()->runTask(task, 64);
    if (accepted != JobDispatchService::Accepted) {
        delete task;
        const QString error = QStringLiteral("the task dispatcher refused the download (%1)").arg(accepted);
        QMetaObject::invokeMethod(
            this, [this, error] { fail(error); }, Qt::QueuedConnection);
    }
}

// A missing, zero or negative upgradeMaxBytes means the built-in ceiling; 0 does not stand for
// unlimited.
qint64 ClientUpgrade::maxPackageBytes()
{
    const qint64 configured = TivoraInfrastructure::instance()->getServerConfig().upgradeMaxBytes;
    return configured > 0 ? configured : ServerConfig::kDefaultUpgradeMaxBytes;
}

// Returns the text for the user, or an empty one when the package may be fetched. detail gets the
// exact byte counts for the log and is left untouched on success.
QString ClientUpgrade::sizeRefusal(qint64 fileSize, QString &detail)
{
    FileUtil *const sizes = FileUtil::instance();
    const qint64 ceiling = maxPackageBytes();
    if (fileSize > ceiling) {
        detail = QStringLiteral("the package's %1 bytes pass the ceiling of %2 bytes (upgradeMaxBytes)")
                     .arg(fileSize)
                     .arg(ceiling);
        return QString::fromUtf8(kTooLargeText).arg(sizes->formatFileSize(fileSize), sizes->formatFileSize(ceiling));
    }
    const QString folder = TivoraInfrastructure::instance()->upgradeZipPath();
    const QStorageInfo storage(folder);
    // An invalid storage, such as that of a folder that does not exist, is turned into -1, so
    // unreadable free space refuses the package instead of passing it.
    const qint64 available = storage.isValid() ? storage.bytesAvailable() : -1;
    if (available < 0) {
        detail = QStringLiteral("the free space of %1 cannot be read").arg(folder);
        return QString::fromUtf8(kNoSpaceText).arg(sizes->formatFileSize(fileSize), QStringLiteral("?"));
    }
    // The reserve is subtracted from the free space rather than added to the size, where a huge
    // size could overflow. With 900 bytes free and a reserve of 200, 700 bytes would pass and 701
    // would not.
    if (fileSize > available - kFreeSpaceReserve) {
        detail = QStringLiteral("the package's %1 bytes and a reserve of %2 bytes do not fit the %3 bytes free in %4")
                     .arg(fileSize)
                     .arg(kFreeSpaceReserve)
                     .arg(available)
                     .arg(folder);
        return QString::fromUtf8(kNoSpaceText)
            .arg(sizes->formatFileSize(fileSize), sizes->formatFileSize(qMax<qint64>(0, available)));
    }
    return QString();
}

void ClientUpgrade::slot_downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal)
{
    emit downloadProgressBarValue(progressPercent(bytesReceived, bytesTotal), QString());
}

void ClientUpgrade::slot_downLoadError(QString error)
{
    record("ClientUpgrade::slot_downLoadError", 2, kTitle,
           QStringLiteral("ClientUpgrade::slot_downLoadError error:%1").arg(error));
    fail(QStringLiteral("the download failed: %1").arg(error));
}

// The common end of a failed upgrade, whichever stage after the version check it comes from. error
// goes to the user, detail only to the log. Files and folders not made yet are no obstacle.
void ClientUpgrade::fail(const QString &error, const QString &detail)
{
    // Nothing of a failed upgrade stays behind: neither the archive nor a partly unpacked package.
    const QString archive = archivePath();
    // exists() follows links, so a link to nothing would count as missing; isSymLink catches it,
    // and remove takes away the link itself.
    if (QFileInfo::exists(archive) || QFileInfo(archive).isSymLink()) {
        if (!QFile::remove(archive))
            qWarning() << "ClientUpgrade: the archive" << archive << "could not be removed";
    }
    if (!m_unpackFolder.isEmpty()) {
        if (!_deleteDirectory(m_unpackFolder))
            qWarning() << "ClientUpgrade: the unpack folder" << m_unpackFolder << "could not be removed";
        m_unpackFolder.clear();
    }
    // A name such as ".." would make packageFolder() point outside the unzip folder, hence the
    // test before the deletion.
    if (isPlainVersionName(m_upgradeInfo.versionName()))
        _deleteDirectory(packageFolder());
    const QString logged = detail.isEmpty() ? error : QStringLiteral("%1 (%2)").arg(error, detail);
    record("ClientUpgrade::fail", 2, kTitle, QStringLiteral("ClientUpgrade: the upgrade failed: %1").arg(logged));
    emit upgradeFailed(error);
}

void ClientUpgrade::slot_downLoadFinished()
{
    const QString archive = archivePath();
    const bool exists = QFileInfo::exists(archive);
    record("ClientUpgrade::slot_downLoadFinished", 2, kTitle,
           exists ? QStringLiteral("ClientUpgrade::slot_downLoadFinished zipFile is exist!")
                  : QStringLiteral("ClientUpgrade::slot_downLoadFinished zipFile is not exist!"));
    if (!exists) {
        fail(QStringLiteral("the downloaded archive %1 is missing").arg(archive));
        return;
    }
    // The digests of a package of some hundred megabytes take a while: they are worked out beside the GUI.
    const UpgradeInfo info = m_upgradeInfo;
    const QByteArray key = upgradePublicKey();
    // The thread works on copies of path, info and key and reads no member of this object. Its
    // result is posted back, so onArchiveChecked runs in this object's thread.
    m_checkThread.reset(QThread::create([this, archive, info, key] {
        const ArchiveCheck check = checkArchive(archive, info, key);
        QMetaObject::invokeMethod(
            this, [this, check] { onArchiveChecked(check.refusal, check.detail); }, Qt::QueuedConnection);
    }));
    m_checkThread->start();
}

void ClientUpgrade::onArchiveChecked(const QString &refusal, const QString &detail)
{
    // The result is posted from within the thread, which may not have quite ended; this short wait
    // sees it finished.
    m_checkThread->wait();
    if (!refusal.isEmpty()) {
        fail(refusal, detail);
        return;
    }
    runArchiveTool();
}

// Makes sure that tool is a regular file with exactly the carried contents and executable by its
// owner. An identical one is not written again.
bool ClientUpgrade::placeArchiveTool(const QString &tool)
{
    // The tool beside the program is the one this client carries: one left by an earlier version is replaced.
    const QString &source = archiveToolSourceOverride();
    const QByteArray carried = contentsOf(source.isEmpty() ? QString::fromLatin1(kArchiveToolResource) : source);
    if (carried.isEmpty()) {
        qDebug() << "ClientUpgrade: the carried archive tool cannot be read";
        return false;
    }
    if (!isRegularFile(tool) || contentsOf(tool) != carried) {
        // Written beside the target and renamed over it, so tool is either the old file or the
        // complete new one. std::rename replaces an existing file, which QFile::rename refuses to
        // do.
        const QString temporary = tool + QStringLiteral(".new");
        QFile::remove(temporary);
        QFile copy(temporary);
        const bool written = copy.open(QIODevice::WriteOnly) && copy.write(carried) == carried.size() && copy.flush();
        copy.close();
        if (!written ||
            std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(tool).constData()) != 0) {
            QFile::remove(temporary);
            qDebug() << "ClientUpgrade: copying the archive tool to" << tool << "error";
            return false;
        }
        qDebug() << "ClientUpgrade: copying the archive tool to" << tool << "sec";
    }
    const QFile::Permissions wanted = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    return (QFile::permissions(tool) & QFile::ExeOwner) || QFile::setPermissions(tool, wanted);
}

// Only starts the tool and returns. The upgrade goes on in one of three ways: errorOccurred when
// the tool cannot start, finished, or the timeout set up in the constructor. Each of them stops or
// cuts off the others, so one run has one outcome.
void ClientUpgrade::runArchiveTool()
{
    const QString tool = applicationFolder() + QLatin1Char('/') + QLatin1String(kArchiveToolName);
    if (!placeArchiveTool(tool)) {
        fail(QStringLiteral("the archive tool %1 cannot be placed").arg(tool));
        return;
    }
    // The unzip folder is the upgrade's own: whatever an earlier package left there goes (links as links), and the
    // archive is unpacked into a fresh folder inside it that nothing else writes into.
    const QString unzipFolder = TivoraInfrastructure::instance()->upgradeUnZipPath();
    if (!tivora::setup::emptyFolder(unzipFolder)) {
        fail(QStringLiteral("the unzip folder %1 cannot be emptied").arg(unzipFolder));
        return;
    }
    // mkdtemp overwrites the six X in place, so it needs a buffer it may change, and it makes the
    // folder accessible to its owner only.
    QByteArray fresh = QFile::encodeName(unzipFolder + QStringLiteral("/unpack-XXXXXX"));
    if (!::mkdtemp(fresh.data())) {
        fail(QStringLiteral("no unpack folder can be made in %1: %2")
                 .arg(unzipFolder, QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    m_unpackFolder = QFile::decodeName(fresh);

    const UpgradeLimits &limits = UpgradeLimits::instance();
    m_archiveTool = new QProcess(this);
    m_archiveTool->setProgram(tool);
    // Options first, then archive, target folder and version name, which is also the name of the
    // folder that onArchiveToolFinished looks for in the target.
    m_archiveTool->setArguments({QStringLiteral("--max-bytes"), QString::number(limits.unpackedBytes),
                                 QStringLiteral("--max-entries"), QString::number(limits.entries), archivePath(),
                                 m_unpackFolder, m_upgradeInfo.versionName()});
    m_archiveTool->setStandardOutputFile(QProcess::nullDevice());
    m_archiveTool->setProcessChannelMode(QProcess::SeparateChannels);
    m_toolStarted = false;
    connect(m_archiveTool, &QProcess::started, this, [this] {
        m_toolStarted = true;
        m_toolTimer.start(UpgradeTimings::instance().toolFinishMs);
    });
    connect(m_archiveTool, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // a crash or a kill also ends in finished
        // After a failed start no finished signal follows, so this handler does the whole clearing
        // up: timer, process object and failure.
        m_toolTimer.stop();
        const QString text = m_archiveTool->errorString();
        m_archiveTool->deleteLater();
        m_archiveTool = nullptr;
        fail(QStringLiteral("the archive tool did not start: %1").arg(text));
    });
    connect(m_archiveTool, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &ClientUpgrade::onArchiveToolFinished);
    // Set before start(): the other way round, a started signal arriving at once would have its
    // finish deadline overwritten by this one.
    m_toolTimer.start(UpgradeTimings::instance().toolStartMs);
    {
        // The unpacked files become the installation's: they take the user's umask, not the program's narrow one.
        const tivora::platform::UserUmaskScope userUmask;
        // The process gets its umask at its creation, so the scope need not last longer than this
        // call.
        m_archiveTool->start();
    }
}

void ClientUpgrade::onArchiveToolFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // Stopped before anything else; a later timeout would report a run that has already ended as
    // failed.
    m_toolTimer.stop();
    // The tool names its refusal on its error channel; the last lines go to the log with the failure.
    const QString said =
        QString::fromLocal8Bit(m_archiveTool->readAllStandardError().right(2048)).trimmed().replace('\n', "; ");
    m_archiveTool->deleteLater();
    m_archiveTool = nullptr;
    if (exitStatus != QProcess::NormalExit || exitCode != 0) {
        fail(QStringLiteral("the archive tool ended with %1")
                 .arg(exitStatus == QProcess::NormalExit ? QStringLiteral("the code %1").arg(exitCode)
                                                         : QStringLiteral("a crash")),
             said);
        return;
    }
    const QString unpacked = m_unpackFolder + QLatin1Char('/') + m_upgradeInfo.versionName();
    // The archive must hold a real folder named after the version; a link of that name is seen as
    // a link and turned down.
    if (!isRealFolder(unpacked)) {
        fail(QStringLiteral("the archive holds no folder %1").arg(m_upgradeInfo.versionName()));
        return;
    }
    // Both paths lie in the unzip folder, so this is a move rather than a copy, and runArchiveTool
    // emptied that folder before, so the name is free.
    if (std::rename(QFile::encodeName(unpacked).constData(), QFile::encodeName(packageFolder()).constData()) != 0) {
        fail(QStringLiteral("the package cannot be moved to %1: %2")
                 .arg(packageFolder(), QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    _deleteDirectory(m_unpackFolder);
    m_unpackFolder.clear();
    handOver();
}

// True also means that there was nothing to do; false leaves the installed updater as it was.
bool ClientUpgrade::replaceUpdater()
{
    const QString updater = QString::fromLatin1(tivora::setup::kUpdaterProgram);
    const QString fresh = _normalizePath(packageFolder() + QLatin1Char('/') + updater);
    const QString installed = _normalizePath(applicationFolder() + QLatin1Char('/') + updater);
    if (!QFileInfo::exists(fresh) || !QFileInfo::exists(installed))
        return true; // nothing to replace: the installed updater stays
    if (!isRegularFile(fresh))
        return false; // only a regular file is ever opened
    // The installed updater goes only once its successor is complete beside it.
    const QString temporary = installed + QStringLiteral(".new");
    // QFile::copy does not overwrite, so a leftover of an earlier attempt has to go first.
    QFile::remove(temporary);
    if (!QFile::copy(fresh, temporary))
        return false;
    QFile::setPermissions(temporary,
                          QFile::permissions(fresh) | QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Replaces the installed updater in one step; on failure the old one is still in place and
    // only the copy is removed.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(installed).constData()) != 0) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

// The order matters: the updater is replaced before it is started, and the archive folder is
// removed only once that worked. Of the installed program, only the updater is changed here; the
// rest is left to the updater.
void ClientUpgrade::handOver()
{
    if (!replaceUpdater()) {
        fail(QStringLiteral("the installed updater could not be replaced"));
        return;
    }
    const QString zipFolder = TivoraInfrastructure::instance()->upgradeZipPath();
    // The removal happens inside the log statement, which writes its result; a false there does
    // not stop the upgrade.
    qDebug() << "ClientUpgrade: removing" << zipFolder << _deleteDirectory(zipFolder);

    const QStringList arguments = updaterArguments(m_upgradeInfo.versionName());
    const char *const function = "ClientUpgrade::slot_downLoadFinished";
    record(function, 0, kTitle,
           QStringLiteral("ClientUpgrade::slot_downLoadFinished updateArguments applicationDirPath:%1")
               .arg(applicationFolder()));
    record(function, 0, kTitle,
           QStringLiteral("ClientUpgrade::slot_downLoadFinished updateArguments desPath:%1").arg(arguments.at(4)));
    record(function, 9, "updatePath:", arguments.join(QLatin1Char(',')));

    const QString program =
        _normalizePath(applicationFolder() + QLatin1Char('/') + QString::fromLatin1(tivora::setup::kUpdaterProgram));
    // Detached, the updater is no child of the client, so the client's end does not end it. It installs with the
    // user's umask, not the program's narrow one.
    bool started = false;
    {
        const tivora::platform::UserUmaskScope userUmask;
        started = QProcess::startDetached(program, arguments);
    }
    // fail() here also deletes the unpacked package, which no updater is going to read.
    if (!started) {
        fail(QStringLiteral("the updater %1 did not start").arg(program));
        return;
    }
    // The updater ends the client by its program name; should it not, the client ends itself.
    QTimer::singleShot(UpgradeTimings::instance().selfExitMs, this, [] {
        // Looked up when the timer fires, not when it is set, so a function given to setSelfExit
        // until then takes the place of ending the process tree.
        if (selfExitOverride())
            selfExitOverride()();
        else
            tivora::platform::exitProcessTree();
    });
}

bool ClientUpgrade::_deleteDirectory(const QString &path)
{
    // A link (the folder itself included) is removed as a link, never followed; emptied parents stay.
    return tivora::setup::removeTree(path);
}
