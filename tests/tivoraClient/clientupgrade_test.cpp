// The self-upgrade against the web API peer (the version list) and the object-storage peer (the package, signed
// with the tests' upgrade key): the version request and the offered entry, the one download of a run, the progress,
// the whole hand-over with the built archive tool and a stand-in updater, every refusal (of the package, its
// signature or its archive) leaving nothing started and nothing behind, and no upgrade without a key.

#include "appstate.h"
#include "objectstoragepeer.h"
#include "peerclient_support.h"
#include "qt_test_env.h"
#include "smallfilesystem.h"
#include "task/jobdispatchservice.h"
#include "tivorainfrastructure.h"
#include "updatethread.h"
#include "upgrade/clientupgrade.h"
#include "upgradepackages.h"
#include "webapipeer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

using tivora::peers::ObjectStoragePeer;
using tivora::peers::serveSignedPackage;
using tivora::peers::signUpgradePackage;
using tivora::peers::StorageFault;
using tivora::peers::WebAnswer;
using tivora::peers::WebApiPeer;
using tivora::test::ArchiveEntry;
using tivora::test::archiveOf;
using tivora::test::compactJson;
using tivora::test::HomeSandbox;
using tivora::test::kRecordingUpdater;
using tivora::test::md5Of;
using tivora::test::packageZip;
using tivora::test::versionEntry;
using tivora::test::waitUntil;
using tivora::test::zipOf;

namespace {

const char *const kVersionPath = "/v3/version/GetPcVersion";
const char *const kBucket = "packages";

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool writeExecutable(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

class ClientUpgradeTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(web.start());
        ASSERT_TRUE(storage.start());
        ASSERT_TRUE(trustKey(QString::fromStdString(tivora::peers::testUpgradePublicKey())));
        TivoraInfrastructure::setCacheDataPath(sandbox.home + QStringLiteral("/cache"));
        ASSERT_TRUE(QDir().mkpath(TivoraInfrastructure::getDataPath()));

        appFolder = sandbox.home + QStringLiteral("/app");
        ASSERT_TRUE(QDir().mkpath(appFolder));
        ASSERT_TRUE(writeExecutable(appFolder + QStringLiteral("/tivoraUpdate"), "#!/bin/sh\nexit 3\n"));
        ClientUpgrade::setApplicationFolder(appFolder);
        ClientUpgrade::setSelfExit([this] { ++selfExits; });
        UpgradeTimings::instance().selfExitMs = 50;
        upgrade = std::make_unique<ClientUpgrade>();
    }

    // Points the client at the web API peer with a deployment file naming key as upgradePublicKey (none when empty).
    bool trustKey(const QString &key)
    {
        const QString host = QStringLiteral("127.0.0.1:%1").arg(web.port());
        return tivora::test::pointClientAt(
            sandbox.home, host, key.isEmpty() ? QString() : QStringLiteral("upgradePublicKey=%1\n").arg(key));
    }

    void TearDown() override
    {
        upgrade.reset();
        UpgradeLimits::instance() = UpgradeLimits();
        UpgradeTimings::instance() = UpgradeTimings();
        ClientUpgrade::setSelfExit({});
        ClientUpgrade::setApplicationFolder(QString());
        ClientUpgrade::setArchiveToolSource(QString());
        web.stop();
        storage.stop();
    }

    // Answers the version request with the entries and waits for the result of one check.
    QJsonObject check(const Json::Value &entries, bool isSkipIgnoreVersion = true)
    {
        web.setAnswer(kVersionPath, WebAnswer::raw(200, compactJson(entries)));
        return checkAnswered(isSkipIgnoreVersion);
    }

    QJsonObject checkAnswered(bool isSkipIgnoreVersion = true)
    {
        QSignalSpy results(upgrade.get(), &ClientUpgrade::checkAppVersionResult);
        upgrade->checkAppVersion(isSkipIgnoreVersion);
        EXPECT_TRUE(waitUntil([&] { return results.count() == 1; }));
        return results.isEmpty() ? QJsonObject() : results.first().first().toJsonObject();
    }

    // An entry for a package served by the object-storage peer, signed with the tests' key.
    Json::Value packageEntry(const std::string &name, const std::string &archive, int versionCode = 130)
    {
        return serveSignedPackage(storage, kBucket, versionEntry(versionCode, name), archive);
    }

    QString unzipFolder() const { return TivoraInfrastructure::instance()->upgradeUnZipPath(); }
    QString zipFolder() const { return TivoraInfrastructure::getDataPath() + QStringLiteral("/upgradeZipPath"); }
    QString appLog() const { return readText(TivoraInfrastructure::getDataPath() + QStringLiteral("/Log/app.log")); }
    QString argumentsFile() const { return sandbox.home + QStringLiteral("/updater-args.txt"); }

    // Offers the entry and downloads it; returns the failure text, empty when the hand-over ran.
    QString upgradeTo(const Json::Value &entry)
    {
        Json::Value entries(Json::arrayValue);
        entries.append(entry);
        const QJsonObject result = check(entries);
        EXPECT_TRUE(result.value("isHasNewVersion").toBool());
        QSignalSpy failures(upgrade.get(), &ClientUpgrade::upgradeFailed);
        QSignalSpy notices(upgrade.get(), &ClientUpgrade::toDownloadUpgradePackage);
        upgrade->downloadUpgradePackage(entry["versionCode"].asInt());
        EXPECT_EQ(notices.count(), 1);
        EXPECT_TRUE(waitUntil([&] { return failures.count() > 0 || selfExits > 0; }));
        return failures.isEmpty() ? QString() : failures.first().first().toString();
    }

    // Nothing was started and nothing of the download is left.
    void expectNothingStarted(const std::string &name)
    {
        QCoreApplication::processEvents();
        EXPECT_EQ(selfExits, 0);
        EXPECT_FALSE(QFileInfo::exists(argumentsFile()));
        EXPECT_TRUE(QDir(zipFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        if (name.find('/') == std::string::npos && name.find("..") == std::string::npos) {
            EXPECT_FALSE(QFileInfo::exists(unzipFolder() + "/" + QString::fromStdString(name)));
        }
        EXPECT_EQ(readText(appFolder + QStringLiteral("/tivoraUpdate")), QStringLiteral("#!/bin/sh\nexit 3\n"));
    }

    HomeSandbox sandbox;
    WebApiPeer web;
    ObjectStoragePeer storage;
    QString appFolder;
    int selfExits = 0;
    std::unique_ptr<ClientUpgrade> upgrade;
};

TEST_F(ClientUpgradeTest, VersionRequestCarriesTheSkippedOrTheBaseCode)
{
    const QString commonIni = TivoraInfrastructure::getDataPath() + QStringLiteral("/Common/appConfig.ini");
    {
        // A stored code below the base one.
        QDir().mkpath(QFileInfo(commonIni).path());
        QFile ini(commonIni);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[AppState]\nSkipVersionCode=100\n");
    }
    checkAnswered(true);
    QSignalSpy skipped(upgrade.get(), &ClientUpgrade::skipAppVersionResult);
    upgrade->skipAppVersion(130);
    EXPECT_EQ(skipped.count(), 1);
    checkAnswered(true);
    checkAnswered(false);

    const auto requests = web.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto &request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, kVersionPath);
    }
    EXPECT_EQ(requests[0].query, "&verCode=120&appId=10000");
    EXPECT_EQ(requests[1].query, "&verCode=130&appId=10000");
    EXPECT_EQ(requests[2].query, "&verCode=120&appId=10000");
    const QString log = appLog();
    EXPECT_TRUE(log.contains(QStringLiteral("ClientUpgrade::checkAppVersion apiUrl:http://127.0.0.1:%1/v3/version/"
                                            "GetPcVersion?&verCode=130&appId=10000")
                                 .arg(web.port())));
    EXPECT_TRUE(log.contains(QStringLiteral("apid_1010")));
}

TEST_F(ClientUpgradeTest, OfferedEntryFollowsTheForcedFlagsAndTheOrder)
{
    struct Case
    {
        const char *name;
        std::vector<std::pair<int, bool>> entries; // versionCode, forced
        int offered;
        bool forced;
    };
    const std::vector<Case> cases = {
        {"one entry", {{131, false}}, 131, false},
        {"one forced entry", {{131, true}}, 131, true},
        {"[A, B forced, C forced]", {{131, false}, {132, true}, {133, true}}, 132, true},
        {"[A forced, B]", {{131, true}, {132, false}}, 131, true},
        {"[A, B]", {{131, false}, {132, false}}, 131, false},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        Json::Value entries(Json::arrayValue);
        for (const auto &[code, forced] : item.entries)
            entries.append(versionEntry(code, "v" + std::to_string(code), forced));
        const QJsonObject result = check(entries);
        EXPECT_EQ(result.value("code").toInt(-9), 0);
        EXPECT_TRUE(result.value("isHasNewVersion").toBool());
        EXPECT_EQ(result.value("versionCode").toInt(), item.offered);
        EXPECT_EQ(result.value("versionName").toString(), QStringLiteral("v%1").arg(item.offered));
        EXPECT_EQ(result.value("versionInfo").toString(), QStringLiteral("notes of v%1").arg(item.offered));
        EXPECT_EQ(result.value("forcedUpdate").toBool(), item.forced);
    }
}

TEST_F(ClientUpgradeTest, NoArrayOrAFailedRequestOffersNothing)
{
    for (const char *body : {"[]", "{\"code\":0,\"data\":[]}", "not json"}) {
        SCOPED_TRACE(body);
        web.setAnswer(kVersionPath, WebAnswer::raw(200, body));
        const QJsonObject result = checkAnswered();
        EXPECT_EQ(result, (QJsonObject{{"code", 0}, {"isHasNewVersion", false}}));
    }
    // Unscripted, the peer answers its envelope object.
    web.clearAnswers();
    EXPECT_EQ(checkAnswered(), (QJsonObject{{"code", 0}, {"isHasNewVersion", false}}));

    web.setAnswer(kVersionPath, WebAnswer::drop());
    EXPECT_EQ(checkAnswered(), (QJsonObject{{"code", -1}, {"isHasNewVersion", false}}));
}

TEST_F(ClientUpgradeTest, TwoEntriesOfOneCodeDownloadTheLowerIndex)
{
    const std::string archive = packageZip("3.5.0");
    Json::Value first = packageEntry("3.5.0", archive);
    Json::Value second = first;
    second["versionName"] = "3.5.1";
    Json::Value entries(Json::arrayValue);
    entries.append(first);
    entries.append(second);
    check(entries);
    QSignalSpy notices(upgrade.get(), &ClientUpgrade::toDownloadUpgradePackage);
    upgrade->downloadUpgradePackage(130);
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.first().first().toJsonObject(), (QJsonObject{{"versionCode", 130}, {"versionName", "3.5.0"}}));
    ASSERT_TRUE(waitUntil([&] { return selfExits > 0; }));
}

TEST_F(ClientUpgradeTest, OnlyTheFirstDownloadOfARunStarts)
{
    const std::string archive = packageZip("3.5.0");
    Json::Value entries(Json::arrayValue);
    entries.append(packageEntry("3.5.0", archive));
    check(entries);
    QSignalSpy notices(upgrade.get(), &ClientUpgrade::toDownloadUpgradePackage);
    QSignalSpy failures(upgrade.get(), &ClientUpgrade::upgradeFailed);
    upgrade->downloadUpgradePackage(999); // not offered: logged only
    upgrade->downloadUpgradePackage(130); // the run's download is spent
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(notices.count(), 0);
    EXPECT_EQ(failures.count(), 0);
    EXPECT_TRUE(storage.requests().empty());
}

TEST(ClientUpgradeProgress, PercentIn64Bits)
{
    const qint64 gib = qint64(1) << 30;
    struct Case
    {
        qint64 received, total;
        int percent;
    };
    for (const Case &item : std::vector<Case>{{0, 0, 0},
                                              {5, 0, 0},
                                              {5, -1, 0},
                                              {1, 3, 33},
                                              {3, 3, 100},
                                              {2 * gib + 1, 5 * gib, 40},
                                              {5 * gib - 1, 5 * gib, 99}}) {
        SCOPED_TRACE(std::to_string(item.received) + " of " + std::to_string(item.total));
        EXPECT_EQ(ClientUpgrade::progressPercent(item.received, item.total), item.percent);
    }
}

TEST_F(ClientUpgradeTest, ProgressSignalCarriesPercentAndEmptyText)
{
    const std::string archive = packageZip("3.5.0");
    Json::Value entries(Json::arrayValue);
    entries.append(packageEntry("3.5.0", archive));
    check(entries);
    QSignalSpy progress(upgrade.get(), &ClientUpgrade::downloadProgressBarValue);
    upgrade->downloadUpgradePackage(130);
    ASSERT_TRUE(waitUntil([&] { return selfExits > 0; }));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().at(0).toInt(), 100);
    EXPECT_EQ(progress.last().at(1).toString(), QString());
}

TEST_F(ClientUpgradeTest, HandOverUnpacksReplacesTheUpdaterAndStartsIt)
{
    const std::string archive = packageZip("3.5.0");
    // The first hand-over places the archive tool beside the program.
    ASSERT_FALSE(QFileInfo::exists(appFolder + QStringLiteral("/unarr")));
    // A link in the zip folder goes with it; what it points at stays.
    const QString outside = sandbox.home + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(writeExecutable(outside + QStringLiteral("/keep.txt"), "keep"));
    ASSERT_TRUE(QFile::link(outside, TivoraInfrastructure::instance()->upgradeZipPath() + QStringLiteral("link")));
    EXPECT_EQ(upgradeTo(packageEntry("3.5.0", archive)), QString());
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(QFileInfo::exists(TivoraInfrastructure::getDataPath()));
    ASSERT_EQ(selfExits, 1);
    EXPECT_TRUE(QFileInfo(appFolder + QStringLiteral("/unarr")).isExecutable());

    // The installed updater is the package's, still executable; the zip folder is gone.
    const QString installed = appFolder + QStringLiteral("/tivoraUpdate");
    EXPECT_EQ(readText(installed), QString::fromLatin1(kRecordingUpdater));
    EXPECT_TRUE(QFileInfo(installed).isExecutable());
    EXPECT_FALSE(QFileInfo::exists(zipFolder()));
    const QString packageFolder = unzipFolder() + QStringLiteral("/3.5.0");
    EXPECT_TRUE(QFileInfo(packageFolder + QStringLiteral("/tivoraClient")).isExecutable());
    EXPECT_EQ(readText(packageFolder + QStringLiteral("/lib/data.txt")), QStringLiteral("data"));

    // The updater got the five arguments in order, and the updater itself accepts them.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(argumentsFile()); }));
    const QStringList arguments = readText(argumentsFile()).split('\n', Qt::SkipEmptyParts);
    const QStringList expected{QStringLiteral("3.5.0"), QStringLiteral("tivoraClient"), QStringLiteral("tivoraUpdate"),
                               QDir::cleanPath(packageFolder), QDir::cleanPath(appFolder)};
    EXPECT_EQ(arguments, expected);
    EXPECT_EQ(upgrade->updaterArguments(QStringLiteral("3.5.0")), expected);
    EXPECT_TRUE(appLog().contains(expected.join(QLatin1Char(','))));
    UpdateThread updater;
    updater.setUpdateInfo(arguments.value(0), arguments.value(1), arguments.value(2), arguments.value(3),
                          arguments.value(4));
    EXPECT_EQ(updater.refusalReason(), QString());
}

// A zip made under umask 002 (0775, 0664) or by a tool that stores wide modes installs: the write bits of group and
// others are cleared, the owner's bits (its execute bit too) are kept.
TEST_F(ClientUpgradeTest, WiderModesAreCappedAt0755)
{
    const std::string archive = zipOf({{"3.5.0/", "", 0775},
                                       {"3.5.0/tivoraClient", "#!/bin/sh\n", 0775},
                                       {"3.5.0/tivoraUpdate", kRecordingUpdater, 0777},
                                       {"3.5.0/lib/", "", 0777},
                                       {"3.5.0/lib/data.txt", "data", 0666},
                                       {"3.5.0/lib/readonly.txt", "data", 0444}});
    EXPECT_EQ(upgradeTo(packageEntry("3.5.0", archive)), QString());
    const QString folder = unzipFolder() + QStringLiteral("/3.5.0");
    auto modeOf = [](const QString &path) {
        struct stat status = {};
        return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 01000000;
    };
    EXPECT_EQ(modeOf(folder), 0755u);
    EXPECT_EQ(modeOf(folder + QStringLiteral("/tivoraClient")), 0755u);
    EXPECT_EQ(modeOf(folder + QStringLiteral("/lib")), 0755u);
    EXPECT_EQ(modeOf(folder + QStringLiteral("/lib/data.txt")), 0644u);
    EXPECT_EQ(modeOf(folder + QStringLiteral("/lib/readonly.txt")), 0444u);
    // The updater was copied beside the program from the capped package.
    EXPECT_EQ(modeOf(appFolder + QStringLiteral("/tivoraUpdate")) & 0022u, 0u);
}

TEST_F(ClientUpgradeTest, AnArchiveToolLeftByAnEarlierVersionIsReplaced)
{
    // An earlier client's tool beside the program (here one that would unpack anything) is not the one run.
    const QString tool = appFolder + QStringLiteral("/unarr");
    ASSERT_TRUE(writeExecutable(tool, "#!/bin/sh\nexit 4\n"));
    EXPECT_EQ(upgradeTo(packageEntry("3.5.0", packageZip("3.5.0"))), QString());
    QFile carried(QStringLiteral(":/zip/unarr"));
    ASSERT_TRUE(carried.open(QIODevice::ReadOnly));
    QFile placed(tool);
    ASSERT_TRUE(placed.open(QIODevice::ReadOnly));
    EXPECT_TRUE(placed.readAll() == carried.readAll());
    EXPECT_TRUE(QFileInfo(tool).isExecutable());
}

TEST_F(ClientUpgradeTest, ArchiveToolThatFailsOrOverrunsStartsNothing)
{
    struct Case
    {
        const char *name;
        QByteArray tool; // the archive tool the client carries
        const char *reason;
    };
    UpgradeTimings::instance().toolFinishMs = 300;
    const std::vector<Case> cases = {
        {"exits non-zero", "#!/bin/sh\nexit 4\n", "ended with the code 4"},
        {"unpacks nothing", "#!/bin/sh\nexit 0\n", "holds no folder 3.5.0"},
        {"never ends", "#!/bin/sh\nexec sleep 30\n", "did not finish in time"},
    };
    const std::string archive = packageZip("3.5.0");
    const QString tool = sandbox.home + QStringLiteral("/carried-unarr");
    ClientUpgrade::setArchiveToolSource(tool);
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        upgrade = std::make_unique<ClientUpgrade>();
        ASSERT_TRUE(writeExecutable(tool, item.tool));
        const QString failure = upgradeTo(packageEntry("3.5.0", archive));
        EXPECT_TRUE(failure.contains(QLatin1String(item.reason))) << failure.toStdString();
        expectNothingStarted("3.5.0");
    }
}

// The upgrade going away while its package is coming in (the server holds the reply open half-way) stops the
// download: it leaves the dispatcher at once and leaves nothing behind.
TEST_F(ClientUpgradeTest, AnUpgradeThatGoesAwayStopsItsDownload)
{
    const std::string archive = packageZip("3.5.0");
    Json::Value entry = packageEntry("3.5.0", archive);
    web.setAnswer("/held/3.5.0.zip", WebAnswer::held(archive.substr(0, archive.size() / 2), archive.size()));
    entry["fulldownpathurl"] = web.baseUrl() + "/held/3.5.0.zip";
    Json::Value entries(Json::arrayValue);
    entries.append(entry);
    check(entries);
    QSignalSpy progress(upgrade.get(), &ClientUpgrade::downloadProgressBarValue);
    upgrade->downloadUpgradePackage(130);
    ASSERT_TRUE(waitUntil([&] { return !progress.isEmpty(); })) << "the download never started";
    const QString task = QStringLiteral("Task-HttpFileDownloadTask");
    ASSERT_EQ(JobDispatchService::instance()->getRunningTaskCount(task), 1);

    upgrade.reset();
    EXPECT_TRUE(waitUntil([&] { return JobDispatchService::instance()->getTaskCount(task) == 0; }, 5000));
    expectNothingStarted("3.5.0");
}

// Whoever answers the version request names the package's size: a download that passes it stops there and leaves
// nothing, whether the answer announces its greater length or sends without end. The disk never holds more than the
// declared size of it, and the progress shown is of that size.
TEST_F(ClientUpgradeTest, APackageLongerThanItsDeclaredSizeIsStoppedAtTheSizeAndRemoved)
{
    constexpr qint64 kDeclared = 64 * 1024;
    struct Case
    {
        const char *name;
        bool endless;
    };
    for (const Case &item : {Case{"announced as 8 MiB", false}, Case{"without end", true}}) {
        SCOPED_TRACE(item.name);
        upgrade = std::make_unique<ClientUpgrade>();
        const std::string archive = packageZip("3.5.0") + std::string(8 << 20, 'z');
        Json::Value entry = packageEntry("3.5.0", archive);
        entry["fileSize"] = static_cast<Json::Int64>(kDeclared);
        if (item.endless)
            storage.setFault(kBucket, "3.5.0.zip", StorageFault::endless());
        Json::Value entries(Json::arrayValue);
        entries.append(entry);
        check(entries);

        QSignalSpy failures(upgrade.get(), &ClientUpgrade::upgradeFailed);
        QSignalSpy progress(upgrade.get(), &ClientUpgrade::downloadProgressBarValue);
        upgrade->downloadUpgradePackage(130);
        qint64 mostOnDisk = 0;
        EXPECT_TRUE(waitUntil([&] {
            qint64 onDisk = 0;
            for (const QFileInfo &file : QDir(zipFolder()).entryInfoList(QDir::Files | QDir::Hidden))
                onDisk += file.size();
            mostOnDisk = qMax(mostOnDisk, onDisk);
            return failures.count() > 0 || selfExits > 0;
        }));
        ASSERT_EQ(failures.count(), 1);
        EXPECT_TRUE(failures.first().first().toString().contains(QLatin1String("SizeExceededError")))
            << failures.first().first().toString().toStdString();
        EXPECT_TRUE(appLog().contains(QStringLiteral("the upgrade failed: the download failed: SizeExceededError")));
        std::printf("%s: at most %lld bytes on disk for a package declared at %lld\n", item.name,
                    static_cast<long long>(mostOnDisk), static_cast<long long>(kDeclared));
        EXPECT_LE(mostOnDisk, kDeclared);
        for (const QList<QVariant> &report : progress)
            EXPECT_LE(report.at(0).toInt(), 100);
        expectNothingStarted("3.5.0");
        storage.clearFault(kBucket, "3.5.0.zip");
    }
}

// The version answer (plain HTTP) names the package's size, so the size itself is held against the program's own
// ceiling (upgradeMaxBytes) and the free space before the first byte is fetched: a refused size starts no download
// and the user reads why. Each case runs on a small file system of its own, whose free space shows what the download
// wrote, an unnamed temporary file included; the refused packages are served without end.
TEST_F(ClientUpgradeTest, ASizeAboveTheCeilingOrTheFreeSpaceIsRefusedBeforeTheFirstByte)
{
    constexpr qint64 kMiB = qint64(1) << 20;
    const std::string archive = packageZip("3.5.0");
    const qint64 size = static_cast<qint64>(archive.size());
    struct Case
    {
        const char *name;
        qint64 declared;   // 0: the archive's own size
        qint64 maxBytes;   // upgradeMaxBytes; 0: none given, the default
        const char *shown; // the start of what the user reads; empty: it installs
    };
    const std::vector<Case> cases = {
        {"declared at 10^12", 1000000000000, 0, "更新包过大（931.33GB），超过允许的 512MB"},
        {"above the deployment's ceiling", 0, size - 1, "更新包过大"},
        {"more than the free space", 120 * kMiB, 0, "磁盘空间不足：更新包需要 120MB"},
        {"at the deployment's ceiling", 0, size, ""},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        tivora::test::SmallFileSystem disk(160 * kMiB);
        if (!disk.usable())
            GTEST_SKIP() << disk.whyNot();
        TivoraInfrastructure::setCacheDataPath(QString::fromStdString(disk.str()) + QStringLiteral("/cache"));
        ASSERT_TRUE(tivora::test::pointClientAt(
            sandbox.home, QStringLiteral("127.0.0.1:%1").arg(web.port()),
            QStringLiteral("upgradePublicKey=%1\n%2")
                .arg(QString::fromStdString(tivora::peers::testUpgradePublicKey()),
                     item.maxBytes > 0 ? QStringLiteral("upgradeMaxBytes=%1\n").arg(item.maxBytes) : QString())));
        upgrade = std::make_unique<ClientUpgrade>();
        selfExits = 0;
        storage.clearRequests();
        Json::Value entry = packageEntry("3.5.0", archive);
        if (item.declared > 0)
            entry["fileSize"] = static_cast<Json::Int64>(item.declared);
        if (*item.shown)
            storage.setFault(kBucket, "3.5.0.zip", StorageFault::endless());
        Json::Value entries(Json::arrayValue);
        entries.append(entry);
        check(entries);

        const std::uint64_t freeBefore = disk.available();
        std::uint64_t leastFree = freeBefore;
        QSignalSpy failures(upgrade.get(), &ClientUpgrade::upgradeFailed);
        upgrade->downloadUpgradePackage(130);
        EXPECT_TRUE(waitUntil([&] {
            leastFree = std::min(leastFree, disk.available());
            return failures.count() > 0 || selfExits > 0;
        }));
        std::printf("%s: the disk gave at most %llu bytes\n", item.name,
                    static_cast<unsigned long long>(freeBefore - leastFree));
        EXPECT_LE(freeBefore - leastFree, static_cast<std::uint64_t>(64 * kMiB));
        storage.clearFault(kBucket, "3.5.0.zip");
        if (!*item.shown) {
            EXPECT_TRUE(failures.isEmpty()) << failures.value(0).value(0).toString().toStdString();
            EXPECT_EQ(selfExits, 1);
            continue;
        }
        ASSERT_EQ(failures.count(), 1);
        const QString failure = failures.first().first().toString();
        EXPECT_TRUE(failure.startsWith(QString::fromUtf8(item.shown))) << failure.toStdString();
        EXPECT_TRUE(appLog().contains(QStringLiteral("the upgrade failed: ") + failure));
        for (const auto &request : storage.requests())
            EXPECT_NE(request.method, "GET") << "the package was asked for: " << request.path;
        expectNothingStarted("3.5.0");
    }
}

TEST_F(ClientUpgradeTest, RefusedPackagesStartNothingAndLeaveNothing)
{
    struct Case
    {
        const char *name;
        const char *reason; // a part of the failure's text
        std::function<Json::Value(ClientUpgradeTest &)> entry;
    };
    const std::string good = packageZip("3.5.0");
    const std::vector<Case> cases = {
        {"wrong digest", "MD5",
         [&](ClientUpgradeTest &t) {
             Json::Value entry = t.packageEntry("3.5.0", good);
             entry["fileMd5"] = md5Of("something else");
             return entry;
         }},
        {"wrong size", "bytes, the version names",
         [&](ClientUpgradeTest &t) {
             Json::Value entry = t.packageEntry("3.5.0", good);
             entry["fileSize"] = static_cast<Json::Int64>(good.size() + 1);
             return entry;
         }},
        {"truncated download", "bytes, the version names",
         [&](ClientUpgradeTest &t) {
             // The right digest and size of the whole package, but the server sends only its first half.
             Json::Value entry = t.packageEntry("3.5.0", good);
             t.storage.putObject(kBucket, "3.5.0.zip", good.substr(0, good.size() / 2));
             return entry;
         }},
        {"dropped download", "the download failed",
         [&](ClientUpgradeTest &t) {
             Json::Value entry = t.packageEntry("3.5.0", good);
             t.storage.setFault(kBucket, "3.5.0.zip", StorageFault::drop());
             return entry;
         }},
        {"file URL", "not an http or https URL",
         [&](ClientUpgradeTest &t) {
             Json::Value entry = t.packageEntry("3.5.0", good);
             entry["fulldownpathurl"] = "file://" + (t.sandbox.home + "/server.ini").toStdString();
             return entry;
         }},
        {"redirect to a file URL", "the download failed",
         [&](ClientUpgradeTest &t) {
             Json::Value entry = t.packageEntry("3.5.0", good);
             t.web.setAnswer("/moved.zip",
                             WebAnswer::redirect(302, "file://" + (t.sandbox.home + "/server.ini").toStdString()));
             entry["fulldownpathurl"] = t.web.baseUrl() + "/moved.zip";
             return entry;
         }},
        {"no digest", "no digest or no size",
         [&](ClientUpgradeTest &t) {
             Json::Value entry = t.packageEntry("3.5.0", good);
             entry["fileMd5"] = "";
             return entry;
         }},
        {"no size", "no digest or no size",
         [&](ClientUpgradeTest &t) {
             Json::Value entry = t.packageEntry("3.5.0", good);
             entry.removeMember("fileSize");
             return entry;
         }},
        {"version name ../x", "not a plain version text",
         [&](ClientUpgradeTest &t) { return t.packageEntry("../x", good); }},
        {"version name a/b", "not a plain version text",
         [&](ClientUpgradeTest &t) { return t.packageEntry("a/b", good); }},
        {"entry ../x", "archive tool ended with the code 1",
         [&](ClientUpgradeTest &t) {
             return t.packageEntry("3.5.0", zipOf({{"3.5.0/tivoraUpdate", kRecordingUpdater, 0755, ""},
                                                   {"3.5.0/../../x", "out", 0644, ""}}));
         }},
        {"absolute entry", "archive tool ended with the code 1",
         [&](ClientUpgradeTest &t) {
             const std::string outside = (t.sandbox.home + "/absolute-x").toStdString();
             return t.packageEntry(
                 "3.5.0", zipOf({{"3.5.0/tivoraUpdate", kRecordingUpdater, 0755, ""}, {outside, "out", 0644, ""}}));
         }},
        {"link leading out", "archive tool ended with the code 1",
         [&](ClientUpgradeTest &t) {
             return t.packageEntry("3.5.0", zipOf({{"3.5.0/tivoraUpdate", kRecordingUpdater, 0755, ""},
                                                   {"3.5.0/home", "", 0777, "../../.."},
                                                   {"3.5.0/home/linked-x", "out", 0644, ""}}));
         }},
        {"not an archive", "archive tool ended with the code 1",
         [&](ClientUpgradeTest &t) { return t.packageEntry("3.5.0", "this is no archive at all"); }},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        upgrade = std::make_unique<ClientUpgrade>();
        storage.clearFault(kBucket, "3.5.0.zip");
        const Json::Value entry = item.entry(*this);
        const QString failure = upgradeTo(entry);
        EXPECT_TRUE(failure.contains(QLatin1String(item.reason))) << failure.toStdString();
        // (The log escapes quotes: the text up to the first one.)
        EXPECT_TRUE(
            appLog().contains(QStringLiteral("the upgrade failed: ") + failure.section(QLatin1Char('"'), 0, 0)));
        expectNothingStarted(entry["versionName"].asString());
        EXPECT_FALSE(QFileInfo::exists(unzipFolder() + QStringLiteral("/x")));
        EXPECT_FALSE(QFileInfo::exists(TivoraInfrastructure::getDataPath() + QStringLiteral("/x")));
        EXPECT_FALSE(QFileInfo::exists(sandbox.home + QStringLiteral("/absolute-x")));
        EXPECT_FALSE(QFileInfo::exists(sandbox.home + QStringLiteral("/linked-x")));
        EXPECT_FALSE(QFileInfo::exists(TivoraInfrastructure::getDataPath() + QStringLiteral("/linked-x")));
    }
}

TEST_F(ClientUpgradeTest, PackagesNotSignedForThisVersionAreRefusedBeforeAnythingIsUnpacked)
{
    struct Case
    {
        const char *name;
        const char *reason; // the failure the panel shows
        const char *logged; // the cause the log adds
        std::function<Json::Value(ClientUpgradeTest &)> entry;
    };
    const char *const badSignature = "the signature is not the upgrade key's";
    const char *const noSignature = "carries no fileSignature";
    const char *const notNewer = "is not above the running program's 120";
    const std::string good = packageZip("3.5.0");
    const std::string otherSigner(32, '\x42');
    const std::string kClient = tivora::peers::kClientPackageProgram;
    const std::vector<Case> cases = {
        {"signed by another key", "更新包的签名无效", badSignature,
         [&](ClientUpgradeTest &t) {
             Json::Value entry = t.packageEntry("3.5.0", good);
             entry["fileSignature"] = signUpgradePackage(kClient, 130, "3.5.0", good, otherSigner);
             return entry;
         }},
        {"signature of another archive", "更新包的签名无效", badSignature,
         [&](ClientUpgradeTest &t) {
             Json::Value entry = t.packageEntry("3.5.0", good);
             entry["fileSignature"] = signUpgradePackage(kClient, 130, "3.5.0", packageZip("3.5.0") + "x");
             return entry;
         }},
        {"signature of another version name", "更新包的签名无效", badSignature,
         [&](ClientUpgradeTest &t) {
             Json::Value entry = t.packageEntry("3.5.0", good);
             entry["fileSignature"] = signUpgradePackage(kClient, 130, "3.5.1", good);
             return entry;
         }},
        // The desk's package of the same code, name and archive, under the same key.
        {"signature for the desk", "更新包的签名无效", badSignature,
         [&](ClientUpgradeTest &t) {
             Json::Value entry = t.packageEntry("3.5.0", good);
             entry["fileSignature"] = signUpgradePackage(tivora::peers::kDeskPackageProgram, 130, "3.5.0", good);
             return entry;
         }},
        {"signature of another version code", "更新包的签名无效", badSignature,
         [&](ClientUpgradeTest &t) {
             Json::Value entry = t.packageEntry("3.5.0", good, 131);
             entry["fileSignature"] = signUpgradePackage(kClient, 130, "3.5.0", good);
             return entry;
         }},
        {"no signature", "更新包没有签名，无法验证", noSignature,
         [&](ClientUpgradeTest &t) {
             Json::Value entry = t.packageEntry("3.5.0", good);
             entry.removeMember("fileSignature");
             return entry;
         }},
        {"a signature that is no Base64", "更新包没有签名，无法验证", noSignature,
         [&](ClientUpgradeTest &t) {
             Json::Value entry = t.packageEntry("3.5.0", good);
             entry["fileSignature"] = "not*base64";
             return entry;
         }},
        // A genuine package of an older version, offered again.
        {"older version", "更新包的版本不高于当前版本", notNewer,
         [&](ClientUpgradeTest &t) { return t.packageEntry("3.3.0", packageZip("3.3.0"), 110); }},
        {"the running version", "更新包的版本不高于当前版本", notNewer,
         [&](ClientUpgradeTest &t) { return t.packageEntry("3.4.0", packageZip("3.4.0"), 120); }},
    };
    const QString tool = appFolder + QStringLiteral("/unarr");
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        upgrade = std::make_unique<ClientUpgrade>();
        const Json::Value entry = item.entry(*this);
        const QString failure = upgradeTo(entry);
        EXPECT_EQ(failure, QString::fromUtf8(item.reason));
        EXPECT_TRUE(appLog().contains(QLatin1String(item.logged)));
        expectNothingStarted(entry["versionName"].asString());
        // The archive tool was never placed, so nothing was unpacked.
        EXPECT_FALSE(QFileInfo::exists(tool));
        EXPECT_TRUE(QDir(unzipFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
}

TEST_F(ClientUpgradeTest, WithoutAUsableKeyNoOfferedVersionIsInstallable)
{
    for (const QString &key : {QString(), QStringLiteral("c2hvcnQ="), QStringLiteral("not a key at all")}) {
        SCOPED_TRACE(key.toStdString());
        ASSERT_TRUE(trustKey(key));
        upgrade = std::make_unique<ClientUpgrade>();
        Json::Value entries(Json::arrayValue);
        entries.append(packageEntry("3.5.0", packageZip("3.5.0")));
        const QJsonObject result = check(entries);
        EXPECT_EQ(result, (QJsonObject{{"code", 0}, {"isHasNewVersion", false}, {"notInstallable", true}}));
        EXPECT_TRUE(appLog().contains(QStringLiteral("versionName:3.5.0 is not installable: the deployment file")));

        // Not downloaded, even when asked for.
        QSignalSpy notices(upgrade.get(), &ClientUpgrade::toDownloadUpgradePackage);
        upgrade->downloadUpgradePackage(130);
        EXPECT_EQ(notices.count(), 0);
        EXPECT_TRUE(storage.requests().empty());
        expectNothingStarted("3.5.0");
    }
    // Nothing offered is no news either way.
    ASSERT_TRUE(trustKey(QString()));
    EXPECT_EQ(check(Json::Value(Json::arrayValue)), (QJsonObject{{"code", 0}, {"isHasNewVersion", false}}));
}

TEST_F(ClientUpgradeTest, HostileArchivesAreRefusedWithoutTouchingAnythingOutsideTheUnpackFolder)
{
    // What an earlier run may have left in the unzip folder: links to a folder of the user's.
    const QString outside = sandbox.home + QStringLiteral("/precious");
    ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/inner")));
    ASSERT_TRUE(writeExecutable(outside + QStringLiteral("/keep.txt"), "keep"));
    ASSERT_TRUE(writeExecutable(outside + QStringLiteral("/inner/keep.txt"), "keep"));
    auto outsideIntact = [&] {
        return QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden) ==
                   QStringList({QStringLiteral("inner"), QStringLiteral("keep.txt")}) &&
               readText(outside + QStringLiteral("/inner/keep.txt")) == QStringLiteral("keep");
    };

    UpgradeLimits::instance().unpackedBytes = 1 << 20;
    UpgradeLimits::instance().entries = 20;
    const std::string updater = kRecordingUpdater;
    const std::string top = "3.5.0/";
    struct Hostile
    {
        const char *name;
        const char *cause; // what the archive tool names
        std::vector<ArchiveEntry> entries;
        int format = ARCHIVE_FORMAT_TAR_PAX_RESTRICTED;
    };
    const std::vector<Hostile> archives = {
        {"a chain of links that each stay inside",
         "refused a symbolic link: 3.5.0/a",
         {{top, "", 0755}, {top + "a", "", 0777, "."}, {top + "b", "", 0777, "a/.."}, {top + "up", "", 0777, "../b"}}},
        {"the version folder as a link, then a refused entry",
         "refused a symbolic link: 3.5.0",
         {{"3.5.0", "", 0777, outside.toStdString()}, {"3.5.0/../../x", "out"}}},
        {"a hard link",
         "refused a hard link",
         {{top, "", 0755}, {top + "tivoraUpdate", updater, 0755}, {top + "h", "", 0644, "", top + "tivoraUpdate"}}},
        {"a FIFO as the updater",
         "no file and no folder: 3.5.0/tivoraUpdate",
         {{top, "", 0755}, {top + "tivoraUpdate", "", 0644, "", "", AE_IFIFO}}},
        {"a device",
         "no file and no folder: 3.5.0/null",
         {{top, "", 0755}, {top + "null", "", 0666, "", "", AE_IFCHR}}},
        {"a set-user-id program", "the mode 4755", {{top, "", 0755}, {top + "tivoraUpdate", updater, 04755}}},
        {"a sticky folder", "the mode 1777", {{top, "", 0755}, {top + "tmp/", "", 01777}}},
        // 8 MiB of zeros in a few kilobytes, past the bound of 1 MiB.
        {"a bomb",
         "more than the size bound",
         {{top, "", 0755}, {top + "zeros", std::string(8 << 20, '\0'), 0644}},
         ARCHIVE_FORMAT_ZIP},
        {"too many entries", "more entries than the bound of 20",
         [&] {
             std::vector<ArchiveEntry> many{{top, "", 0755}};
             for (int i = 0; i < 30; ++i)
                 many.push_back({top + "f" + std::to_string(i), "x", 0644});
             return many;
         }()},
        {"an entry beside the version folder",
         "outside the folder 3.5.0: stray.txt",
         {{top, "", 0755}, {top + "tivoraUpdate", updater, 0755}, {"stray.txt", "x"}}},
        {"another folder at the top", "outside the folder 3.5.0: other/x", {{top, "", 0755}, {"other/x", "x"}}},
        {"a control character in a name", "a name with a control character", {{top, "", 0755}, {top + "a\nb", "x"}}},
    };
    for (const Hostile &hostile : archives) {
        SCOPED_TRACE(hostile.name);
        QFile::remove(TivoraInfrastructure::getDataPath() + QStringLiteral("/Log/app.log"));
        ASSERT_TRUE(QFile::link(outside, unzipFolder() + QStringLiteral("/3.5.0")));
        ASSERT_TRUE(QFile::link(outside, unzipFolder() + QStringLiteral("/left-behind")));
        upgrade = std::make_unique<ClientUpgrade>();
        const QString failure = upgradeTo(packageEntry("3.5.0", archiveOf(hostile.entries, hostile.format)));
        EXPECT_TRUE(failure.contains(QLatin1String("archive tool ended with the code 1"))) << failure.toStdString();
        EXPECT_TRUE(appLog().contains(QLatin1String(hostile.cause)));
        EXPECT_TRUE(outsideIntact());
        expectNothingStarted("3.5.0");
        EXPECT_TRUE(QDir(unzipFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            << QDir(unzipFolder())
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                   .join(' ')
                   .toStdString();
        EXPECT_FALSE(QFileInfo::exists(TivoraInfrastructure::getDataPath() + QStringLiteral("/x")));
        EXPECT_FALSE(QFileInfo::exists(TivoraInfrastructure::getDataPath() + QStringLiteral("/stray.txt")));
    }
}

} // namespace
