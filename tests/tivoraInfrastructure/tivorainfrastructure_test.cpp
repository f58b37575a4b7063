/*
 * Checks the process-wide settings object: the records it fills from an INI file, the paths it
 * builds, the folders it makes, the account it keeps and the hardware id it picks, and also the
 * account event hub. A configuration case writes an INI file under a temporary cache folder,
 * points TIVORA_SERVER_CONFIG at it, calls initGlobalConfig() and compares the returned record.
 * The instance, cache path, environment, umask and message handler belong to the whole process.
 * The fixture therefore resets the cache path and the variable before each case, and a case that
 * changes the umask or the handler puts it back.
 */
#include "qt_test_env.h"

#include "accountevents.h"
#include "tivorainfrastructure.h"
#include "tvdatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>
#include <sys/types.h>

using tivora::test::HomeSandbox;
using tivora::test::TempDir;

namespace {

// Gives each case its own cache folder and no configured server file. It does not reset the
// records in the singleton, so values from an earlier initialisation in the same process remain
// until the next one.
class InfrastructureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cache = QString::fromStdString(m_cacheDir.str());
        TivoraInfrastructure::setCacheDataPath(cache);
        // Without this, a file named by an earlier case or by the calling shell would be read.
        qunsetenv("TIVORA_SERVER_CONFIG");
    }

    // Writes the file and points the variable at it, but initialises nothing: call it before
    // initGlobalConfig(). A failed write returns from this helper alone; the case is marked as
    // failed but goes on.
    void useServerConfig(const QByteArray &ini)
    {
        const QString path = cache + "/deploy/server.ini";
        ASSERT_TRUE(tivora::test::writeFile(path, ini));
        qputenv("TIVORA_SERVER_CONFIG", path.toUtf8());
    }

    // Members are built before SetUp() runs, so the sandbox is in place before a path is asked
    // for.
    HomeSandbox sandbox;
    QString cache;

private:
    // Keeps the temporary folder for the length of the case; the cases work with its path in
    // cache.
    TempDir m_cacheDir;
};

// Holds only while nothing in the process has called initGlobalConfig() or set an account, because
// the instance is shared.
TEST_F(InfrastructureTest, RecordsAreEmptyBeforeInitialisation)
{
    const ServerConfig server = TivoraInfrastructure::instance()->getServerConfig();
    EXPECT_TRUE(server.apiHost.isEmpty());
    EXPECT_TRUE(server.apiBaseUrl.isEmpty());
    EXPECT_TRUE(server.appSecret.isEmpty());
    EXPECT_TRUE(server.appId.isEmpty());
    EXPECT_TRUE(server.emojiDir.isEmpty());
    EXPECT_EQ(server.apiPort, 0);
    EXPECT_EQ(server.serverPort1, 0);
    EXPECT_EQ(server.serverPort2, 0);

    const AppConfig app = TivoraInfrastructure::instance()->getAppConfig();
    EXPECT_TRUE(app.version.isEmpty());
    EXPECT_TRUE(app.productType.isEmpty());
    EXPECT_EQ(app.clientType, 0);

    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    // The one flag that starts out on; the numbers start at zero and the texts empty.
    EXPECT_TRUE(account.isAutoDown);
    EXPECT_EQ(account.userSex, 0);
    EXPECT_TRUE(account.userId.isEmpty());
    EXPECT_TRUE(account.headDir.isEmpty());
}

// One deployment file and the record expected from it. A null ini stands for a file that does not
// exist, which is different from a file without the wanted keys.
struct DeploymentCase
{
    const char *ini;
    const char *apiHost;
    quint16 apiPort;
    const char *apiBaseUrl;
    const char *fileServerUrl;
    const char *appSecret;
};

// googletest finds this by argument type and uses it to describe the parameter. A null ini gets a
// text of its own, because streaming a null character pointer is not allowed.
void PrintTo(const DeploymentCase &c, std::ostream *os)
{
    *os << (c.ini ? c.ini : "no file");
}

// Adds the parameter to the existing fixture, so SetUp() and useServerConfig() work as in the
// plain cases.
class DeploymentTest : public InfrastructureTest, public ::testing::WithParamInterface<DeploymentCase>
{};

TEST_P(DeploymentTest, InitialisationReadsTheDeploymentFile)
{
    const DeploymentCase &c = GetParam();
    // For the missing file the variable names a path that is not there. Leaving it unset would
    // select server.ini beside the program, which might exist.
    if (c.ini)
        useServerConfig(c.ini);
    else
        qputenv("TIVORA_SERVER_CONFIG", (cache + "/missing/server.ini").toUtf8());

    TivoraInfrastructure::instance()->initGlobalConfig();
    const ServerConfig server = TivoraInfrastructure::instance()->getServerConfig();
    EXPECT_EQ(server.apiHost, QString(c.apiHost));
    EXPECT_EQ(server.apiPort, c.apiPort);
    EXPECT_EQ(server.apiBaseUrl, QString(c.apiBaseUrl));
    EXPECT_EQ(server.fileServerUrl, QString(c.fileServerUrl));
    EXPECT_EQ(server.appSecret, QString(c.appSecret));

    // The values the library fixes itself.
    EXPECT_EQ(server.chatFolder, "Chat");
    EXPECT_EQ(server.headPortraitFolder, "HeadPortrait");
    EXPECT_EQ(server.albumFolder, "Album");
    EXPECT_EQ(server.emojiDir, QCoreApplication::applicationDirPath() + "/emoji/");
    EXPECT_EQ(server.appId, "10000");
    EXPECT_TRUE(server.serverHost1.isEmpty());
    EXPECT_TRUE(server.reserved1.isEmpty());

    const AppConfig app = TivoraInfrastructure::instance()->getAppConfig();
    EXPECT_EQ(app.version, "3.0");
    EXPECT_EQ(app.clientType, 4);
    // Compared with what Qt reports on the running machine, so the case does not depend on one
    // system.
    EXPECT_EQ(app.productType, QSysInfo::productType());
    EXPECT_EQ(app.prettyProductName, QSysInfo::prettyProductName());

    // A second initialisation rewrites the same values.
    TivoraInfrastructure::instance()->initGlobalConfig();
    // Catches values that grow when built twice, such as a base URL ending in /v3/v3.
    EXPECT_EQ(TivoraInfrastructure::instance()->getServerConfig().apiBaseUrl, QString(c.apiBaseUrl));
}

INSTANTIATE_TEST_SUITE_P(
    Files, DeploymentTest,
    ::testing::Values(DeploymentCase{"[Server]\napiHost=api.example.test\nfileServerUrl=https://media.example.test\n"
                                     "apbAofdtq=Zz21Xh09Po19Hj85\n",
                                     "api.example.test", 80, "http://api.example.test/v3", "https://media.example.test",
                                     "Ab28Hc60Qx94Kx45"},
                      DeploymentCase{"[Server]\napiHost=127.0.0.1:8123\n", "127.0.0.1:8123", 8123,
                                     "http://127.0.0.1:8123/v3", "", ""},
                      // Keys outside the [Server] group are not deployment values.
                      DeploymentCase{"[Other]\napiHost=api.example.test\n", "", 80, "http:///v3", "", ""},
                      DeploymentCase{nullptr, "", 80, "http:///v3", "", ""}));

// The IM service library's entries: its IM server and protocol version, each missing one named in a warning.
QStringList &imWarnings()
{
    // Shared by the message handler and the cases. It lives as long as the process, so a case
    // clears it before collecting.
    static QStringList warnings;
    return warnings;
}

// Qt takes a plain function pointer as handler, which cannot carry captured state; hence the list
// behind a function. While it is installed, messages of other types are dropped.
void collectWarning(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtWarningMsg)
        imWarnings().append(text);
}

// A file, the IM values expected from it and the entries to be warned about. An entry that is
// missing or unusable is expected as an empty text or port 0.
struct ImEntryCase
{
    const char *ini;
    const char *host;
    quint16 port;
    const char *protocolVersion;
    QStringList warned; // the entries a warning names
};

void PrintTo(const ImEntryCase &c, std::ostream *os)
{
    *os << c.ini;
}

class ImEntryTest : public InfrastructureTest, public ::testing::WithParamInterface<ImEntryCase>
{};

TEST_P(ImEntryTest, InitialisationFillsTheImServerEntry)
{
    const ImEntryCase &c = GetParam();
    useServerConfig(c.ini);
    imWarnings().clear();
    // Installed just around the initialisation, so that the list holds its warnings and later
    // messages reach the earlier handler again.
    const QtMessageHandler previous = qInstallMessageHandler(collectWarning);
    TivoraInfrastructure::instance()->initGlobalConfig();
    qInstallMessageHandler(previous);

    const ServerConfig server = TivoraInfrastructure::instance()->getServerConfig();
    EXPECT_EQ(server.serverHost2, QString(c.host));
    EXPECT_EQ(server.serverPort2, c.port);
    EXPECT_EQ(server.protocolVersion, QString(c.protocolVersion));
    EXPECT_TRUE(server.serverHost1.isEmpty());
    EXPECT_EQ(server.serverPort1, 0);
    // Joined into one text, so it makes no difference whether the entries are named in one warning
    // or in several.
    const QString all = imWarnings().join('\n');
    // Checked in both directions: a bad entry must be named, and a good one must not be.
    for (const QString &entry :
         {QStringLiteral("imServerHost"), QStringLiteral("imServerPort"), QStringLiteral("protocolVersion")})
        EXPECT_EQ(all.contains(entry), c.warned.contains(entry)) << entry.toStdString() << " in " << all.toStdString();
}

// The entries are independent: a port without a host is still kept as 9123. Port 70000 does not
// fit 16 bits and counts as missing, with port 0 and a warning; cut to 16 bits it would have
// become 4464.
INSTANTIATE_TEST_SUITE_P(
    Files, ImEntryTest,
    ::testing::Values(
        ImEntryCase{"[Server]\nimServerHost=im.example.test\nimServerPort=9123\nprotocolVersion=1.0.2\n",
                    "im.example.test",
                    9123,
                    "1.0.2",
                    {}},
        ImEntryCase{"[Server]\nimServerHost=127.0.0.1\nprotocolVersion=1.0\n", "127.0.0.1", 0, "1.0", {"imServerPort"}},
        ImEntryCase{"[Server]\nimServerHost=127.0.0.1\nimServerPort=70000\nprotocolVersion=1.0\n",
                    "127.0.0.1",
                    0,
                    "1.0",
                    {"imServerPort"}},
        ImEntryCase{"[Server]\nimServerPort=9123\n", "", 9123, "", {"imServerHost", "protocolVersion"}},
        ImEntryCase{
            "[Server]\napiHost=api.example.test\n", "", 0, "", {"imServerHost", "imServerPort", "protocolVersion"}}));

TEST_F(InfrastructureTest, CustomerServiceUrlComesFromItsKeyAndIsWarnedAboutWhenMissing)
{
    // The first value has blanks around it that must be trimmed. The second row follows a filled
    // one, so it also shows that a new initialisation clears the old URL. The third has the key in
    // the wrong group.
    const std::pair<const char *, const char *> cases[] = {
        {"[Server]\ncustomerServiceUrl= http://127.0.0.1:8124/cs \n", "http://127.0.0.1:8124/cs"},
        {"[Server]\napiHost=api.example.test\n", ""},
        {"[Other]\ncustomerServiceUrl=http://elsewhere\n", ""},
    };
    for (const auto &[ini, expected] : cases) {
        // Adds the file's text to a failure message, since all rows run within one test.
        SCOPED_TRACE(ini);
        useServerConfig(ini);
        imWarnings().clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectWarning);
        TivoraInfrastructure::instance()->initGlobalConfig();
        qInstallMessageHandler(previous);
        EXPECT_EQ(TivoraInfrastructure::instance()->getServerConfig().customerServiceUrl, QString(expected));
        // The warning must appear exactly when the URL ends up empty.
        EXPECT_EQ(imWarnings().join('\n').contains("customerServiceUrl missing"), QString(expected).isEmpty());
    }
}

TEST_F(InfrastructureTest, ServerIniBesideTheProgramIsTheDefaultFile)
{
    // SetUp() has cleared the variable, so this is the fallback path.
    EXPECT_EQ(TivoraInfrastructure::serverConfigFilePath(), QCoreApplication::applicationDirPath() + "/server.ini");
    // The path is returned as given, although nothing has been written there.
    qputenv("TIVORA_SERVER_CONFIG", "/elsewhere/deploy.ini");
    EXPECT_EQ(TivoraInfrastructure::serverConfigFilePath(), "/elsewhere/deploy.ini");
}

TEST_F(InfrastructureTest, PathTableFollowsTheCacheFolder)
{
    const QString data = cache + "/v3";
    EXPECT_EQ(TivoraInfrastructure::getDataPath(), data);
    EXPECT_EQ(TivoraInfrastructure::getLogPath(), data);

    // Checked before the first call, to show that asking for the path is what makes the folder.
    EXPECT_FALSE(QFileInfo::exists(data + "/upgradeZipPath"));
    EXPECT_EQ(TivoraInfrastructure::instance()->upgradeZipPath(), data + "/upgradeZipPath/");
    // Unlike the zip path, this one has no slash at its end, so code that appends a file name must
    // add the separator.
    EXPECT_EQ(TivoraInfrastructure::instance()->upgradeUnZipPath(), data + "/upgradeUnZipPath");
    EXPECT_TRUE(QFileInfo(data + "/upgradeZipPath").isDir());
    EXPECT_TRUE(QFileInfo(data + "/upgradeUnZipPath").isDir());
    // Asking again finds the folders in place.
    EXPECT_EQ(TivoraInfrastructure::instance()->upgradeZipPath(), data + "/upgradeZipPath/");

    // The database folder lives under Documents, whatever the cache folder, and exists once asked for.
    const QString documents = sandbox.home + "/Documents";
    EXPECT_EQ(sandbox.documents(), documents);
    // The sandbox home starts without this folder, so its presence below is the work of
    // getDatabasePath().
    EXPECT_FALSE(QFileInfo::exists(documents + "/tivora"));
    EXPECT_EQ(TivoraInfrastructure::getDatabasePath(), documents + "/tivora");
    EXPECT_TRUE(QFileInfo(documents + "/tivora").isDir());

    // No cache folder set: the default one under Documents, not the root of the file system.
    TivoraInfrastructure::setCacheDataPath(QString());
    EXPECT_EQ(TivoraInfrastructure::defaultCacheDataPath(), documents + "/tivoraClient");
    EXPECT_EQ(TivoraInfrastructure::getDataPath(), documents + "/tivoraClient/v3");
}

// Whatever the umask (none at all, or one that takes the owner's own bits), every folder of the user's data is made
// the user's alone, each one made on the way included; a database folder an earlier version left open is narrowed.
TEST_F(InfrastructureTest, DataFoldersAreOwnerOnlyWhateverTheUmask)
{
    // Reads the permission bits of the path itself, without following a link. The mask also keeps
    // the setuid, setgid and sticky bits, so a comparison with 0700 rejects those too. A path that
    // cannot be read gives 0, which matches no expected mode.
    const auto modeOf = [](const QString &path) {
        struct stat info = {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0u;
    };
    // Mask 0 removes nothing, so a folder made with default rights would be open to all. Mask 0277
    // turns a requested 0700 into 0500, and without the owner's write bit nothing could be made
    // inside that folder.
    for (const mode_t mask : {mode_t(0), mode_t(0277)}) {
        SCOPED_TRACE(mask);
        // A new home and root for each mask; otherwise the second round would find the folders of
        // the first and test no creation.
        HomeSandbox home;
        TempDir root;
        const QString base = QString::fromStdString(root.str());
        TivoraInfrastructure::setCacheDataPath(base + "/cache");
        // Set after the temporary folders exist and put back before the checks, so it affects just
        // the calls in between. Their results are kept in variables until then.
        const mode_t previous = ::umask(mask);
        const QString database = TivoraInfrastructure::getDatabasePath();
        const QString zip = TivoraInfrastructure::instance()->upgradeZipPath();
        const QString unzip = TivoraInfrastructure::instance()->upgradeUnZipPath();
        // Several levels are missing here, and each of them must come out with the narrow mode,
        // not just the last.
        const QString files = base + "/cache/v3/u1/Files/Image/abc/Chat";
        const bool made = TivoraInfrastructure::makeDataFolder(files);
        // Opening the database is what makes the db folder checked at the end of the list. The
        // database is released at once because the file itself is of no interest.
        TVDatabase::releaseDatabase(TVDatabase::getDatabase(base + "/cache/v3", "u1", "db", "x.db"));
        ::umask(previous);
        EXPECT_TRUE(made);

        // Lists the folders made on the way along with those asked for. cleanPath() takes off the
        // slash at the end of the zip path.
        const QStringList folders = {home.home + "/Documents",
                                     database,
                                     base + "/cache",
                                     base + "/cache/v3",
                                     QDir::cleanPath(zip),
                                     unzip,
                                     base + "/cache/v3/u1",
                                     base + "/cache/v3/u1/Files",
                                     base + "/cache/v3/u1/Files/Image",
                                     base + "/cache/v3/u1/Files/Image/abc",
                                     files,
                                     base + "/cache/v3/u1/db"};
        for (const QString &folder : folders) {
            EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
            EXPECT_EQ(modeOf(folder), 0700u) << folder.toStdString();
        }
    }

    // A database folder left open to everyone is narrowed; a folder that is there keeps its mode otherwise.
    HomeSandbox home;
    const QString documents = home.home + "/Documents";
    ASSERT_TRUE(QDir().mkpath(documents + "/tivora"));
    // The modes are set by chmod, which ignores the umask, so the starting point is the same on
    // every machine.
    ASSERT_EQ(::chmod(QFile::encodeName(documents).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(documents + "/tivora").constData(), 0777), 0);
    EXPECT_EQ(TivoraInfrastructure::getDatabasePath(), documents + "/tivora");
    EXPECT_EQ(modeOf(documents + "/tivora"), 0700u);
    // Documents was there before and is not the program's own folder, so its 0755 stays while the
    // folder below it is narrowed from 0777.
    EXPECT_EQ(modeOf(documents), 0755u);
    // Nothing but a folder is a data folder.
    ASSERT_TRUE(tivora::test::writeFile(documents + "/plain", "x"));
    // A plain file stands where a parent folder would be needed, so the call must return false.
    EXPECT_FALSE(TivoraInfrastructure::makeDataFolder(documents + "/plain/below"));
}

TEST_F(InfrastructureTest, CurrentAccountDerivesItsFoldersFromTheUserId)
{
    // The path is used as text only, so a Windows form works on any system and shows that it
    // passes through unchanged.
    TivoraInfrastructure::setCacheDataPath("C:/Users/u/Documents/tivora");
    Account account;
    account.isAutoDown = false;
    account.token = "tok";
    account.userId = "1001";
    account.tvId = "tv9";
    account.userName = "Name";
    account.userPhoto = "http://photo";
    account.mobile = "138";
    account.userSex = 2;
    account.selfSignature = "sig";
    account.location = "loc";
    account.userIdMd5 = "b8c37e33defde51cf91e1e03e51657da";
    // A fixed time in whole seconds keeps the later comparison exact.
    account.accountTime = QDateTime::fromSecsSinceEpoch(1700000000);
    account.loginName = "agent01";
    account.password = "typed";
    account.roleId = 3;
    account.agentStatus = 1;
    // Whatever the caller puts into the folder fields is replaced.
    account.headDir = account.fileDir = account.imageDir = account.videoDir = "/caller/set";
    account.tempDir = account.screenshotDir = account.faceDir = "/caller/set";

    // Stores the caller's values but works out the folder fields from the cache path and the user
    // id; the cache path must therefore be set first.
    TivoraInfrastructure::instance()->setCurrentAccount(account);
    const Account current = TivoraInfrastructure::instance()->getCurrentAccount();
    EXPECT_FALSE(current.isAutoDown);
    EXPECT_EQ(current.token, "tok");
    EXPECT_EQ(current.userId, "1001");
    EXPECT_EQ(current.tvId, "tv9");
    EXPECT_EQ(current.userName, "Name");
    EXPECT_EQ(current.userPhoto, "http://photo");
    EXPECT_EQ(current.mobile, "138");
    EXPECT_EQ(current.userSex, 2);
    EXPECT_EQ(current.selfSignature, "sig");
    EXPECT_EQ(current.location, "loc");
    EXPECT_EQ(current.userIdMd5, account.userIdMd5);
    EXPECT_EQ(current.accountTime, account.accountTime);
    EXPECT_EQ(current.loginName, "agent01");
    EXPECT_EQ(current.password, "typed");
    EXPECT_EQ(current.roleId, 3);
    EXPECT_EQ(current.agentStatus, 1);

    // The expected form is cache path, v3, user id and Files. Each folder field adds one segment
    // to it.
    const QString files = "C:/Users/u/Documents/tivora/v3/1001/Files";
    const std::pair<QString, const char *> folders[] = {
        {current.headDir, "/Head"},
        {current.fileDir, "/File"},
        {current.imageDir, "/Image"},
        {current.videoDir, "/Video"},
        {current.screenshotDir, "/Screenshot"},
        {current.tempDir, "/Temp"},
        {current.faceDir, "/Face"},
    };
    for (const auto &[actual, segment] : folders)
        EXPECT_EQ(actual, files + segment);
    // Spelled out in full once, so a mistake in the prefix built above cannot hide in both sides
    // of the comparison.
    EXPECT_EQ(current.screenshotDir, "C:/Users/u/Documents/tivora/v3/1001/Files/Screenshot");
    // Folders are named, not made.
    EXPECT_FALSE(QFileInfo::exists(files));

    // Changes the flag alone; the token shows that the rest of the account is kept.
    TivoraInfrastructure::instance()->setCurrentAccountIsAutoDown(true);
    EXPECT_TRUE(TivoraInfrastructure::instance()->getCurrentAccount().isAutoDown);
    EXPECT_EQ(TivoraInfrastructure::instance()->getCurrentAccount().token, "tok");

    // An empty user id leaves an empty segment.
    TivoraInfrastructure::instance()->setCurrentAccount(Account());
    // The separators around the id remain, which gives two slashes in a row.
    EXPECT_EQ(TivoraInfrastructure::instance()->getCurrentAccount().faceDir,
              "C:/Users/u/Documents/tivora/v3//Files/Face");
}

TEST_F(InfrastructureTest, HardwareIdSkipsLoopback)
{
    // Follows the rule expected of the library: the first valid interface in Qt's order that is
    // not loopback. It stays empty on a machine without one, and the id must then be empty too.
    QString expected;
    for (const QNetworkInterface &netInterface : QNetworkInterface::allInterfaces()) {
        if (netInterface.isValid() && !netInterface.flags().testFlag(QNetworkInterface::IsLoopBack)) {
            expected = netInterface.hardwareAddress();
            // Later interfaces do not count, even if the first one has an empty address.
            break;
        }
    }
    const QString id = TivoraInfrastructure::instance()->getHardwareId();
    EXPECT_EQ(id, expected);
    // A second check that does not rely on the selection above. An empty id is left out, as a
    // loopback interface may report an empty address as well.
    for (const QNetworkInterface &netInterface : QNetworkInterface::allInterfaces()) {
        if (netInterface.flags().testFlag(QNetworkInterface::IsLoopBack) && !id.isEmpty()) {
            EXPECT_NE(id, netInterface.hardwareAddress()) << "the loopback address was chosen";
        }
    }
}

TEST_F(InfrastructureTest, AccountEventsIsOneHubWithTwoSignals)
{
    AccountEvents *events = AccountEvents::instance();
    // Both calls must return the same object, or a listener could be connected to a hub that
    // nobody signals.
    EXPECT_EQ(events, AccountEvents::instance());
    QSignalSpy login(events, &AccountEvents::login);
    QSignalSpy logout(events, &AccountEvents::logout);
    emit events->login();
    emit events->logout();
    // Each spy counts its own signal, so one call each shows that login and logout do not trigger
    // one another.
    EXPECT_EQ(login.count(), 1);
    EXPECT_EQ(logout.count(), 1);
}

} // namespace
