/*
 * A real SetUp object is driven against a throwaway home folder, and the tests look at what it
 * leaves on disk: the copied program, shortcuts, autostart entry and registry values. Paths and
 * options are set first, then install() runs, and the outcome is read from setupState() and
 * setupError(). Refusals that come before the copying can be read as soon as install() returns,
 * while the other outcomes are waited for. Every failure ends in InstallFail, so the tests tell
 * the causes apart by the error text.
 */
#include "install_test_env.h"

#include "platform/instancelock/instancelock.h"
#include "setup.h"
#include "treecopy.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

#include <sys/types.h>
#include <unistd.h>

using namespace tivora::test;
using tivora::platform::InstanceLock;

namespace {

// Gives each test its own sandbox and a SetUp that is already pointed at a package folder and a
// target. The package itself is not made here, so a test can leave it out or spoil it.
class SetUpTest : public ::testing::Test
{
protected:
    SetUpTest()
    {
        // A space in the folder, so the shortcuts must quote it.
        installFolder = sandbox.home + QStringLiteral("/opt/my tivora");
        setUp.setSetupPath(installFolder);
        setUp.setProgramFolder(sandbox.home + QStringLiteral("/media"));
    }

    // Starts the installation and waits until it has succeeded or failed.
    void installAndWait()
    {
        // A fatal assertion in a helper only leaves the helper, so callers still check the state
        // themselves. Waiting for either final state makes a failed installation show up at once
        // instead of as a timeout.
        setUp.install();
        ASSERT_TRUE(waitUntil([this] {
            return setUp.setupState() == SetupStateClass::InstallSuccess ||
                   setUp.setupState() == SetupStateClass::InstallFail;
        }));
    }

    // The order of these members matters: the sandbox is built before setUp and destroyed after
    // it, so the installer object never outlives the folders it works in.
    SetupSandbox sandbox;
    QString installFolder;
    ::SetUp setUp;
};

TEST_F(SetUpTest, InstallsTheClientWithShortcutsAutostartAndRegistryEntries)
{
    makeInstallerFolder(sandbox);
    // Shortcuts under the old file name are planted in both places, and the installation has to
    // remove them as well as write the new ones.
    writeFile(desktopShortcut(tivora::setup::kOldShortcutFile), "old");
    writeFile(menuShortcut(tivora::setup::kOldShortcutFile), "old");
    setUp.setAutoStart(true);
    setUp.setDesktopShortcut(true);

    installAndWait();

    EXPECT_EQ(setUp.setupState(), SetupStateClass::InstallSuccess);
    EXPECT_TRUE(QFileInfo(installFolder + QStringLiteral("/tivoraClient")).isExecutable());
    EXPECT_EQ(readAll(installFolder + QStringLiteral("/lib/libtivora.so")), "library");
    EXPECT_EQ(readAll(installFolder + QStringLiteral("/tivoraUninstall")), "uninstaller");
    // The installer itself is counted but not copied: the progress ends one short.
    EXPECT_FALSE(QFileInfo::exists(installFolder + QStringLiteral("/tivoraInstall")));
    // Four files are counted in the package, and the three checked above are copied, so the value
    // stops at 4 - 1 = 3. Code that waits for the value to reach the maximum would wait forever;
    // the state is what tells the end.
    EXPECT_EQ(setUp.progressBarMaxValue(), 4);
    EXPECT_EQ(setUp.progressBarValue(), 3);
    // The text still reads "installing" after success, so it must not be taken as a sign of
    // failure without looking at the state.
    EXPECT_EQ(setUp.setupError(), QStringLiteral("正在安装"));

    // The quotes are there because of the space in the folder name, and the newline at the end
    // proves that nothing follows the program path.
    const QByteArray expectedExec = "Exec=\"" + installFolder.toUtf8() + "/tivoraClient\"\n";
    for (const QString &entry : {desktopShortcut(), menuShortcut(), autostartEntry()}) {
        const QByteArray content = readAll(entry);
        EXPECT_TRUE(content.startsWith("[Desktop Entry]\n")) << entry.toStdString();
        EXPECT_TRUE(content.contains(expectedExec)) << content.toStdString();
        EXPECT_TRUE(content.contains("\nName=Tivora\n")) << content.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(desktopShortcut(tivora::setup::kOldShortcutFile)));
    EXPECT_FALSE(QFileInfo::exists(menuShortcut(tivora::setup::kOldShortcutFile)));

    using tivora::setup::kSettingsKey;
    using tivora::setup::kUninstallKey;
    // cfgPath holds the bare folder, without quotes or a trailing slash, unlike the Exec line.
    EXPECT_EQ(registryValue(kSettingsKey, QStringLiteral("cfgPath")), installFolder);
    const std::pair<const char *, QString> uninstallValues[] = {
        {"InstallLocation", installFolder},
        {"DisplayIcon", installFolder + QStringLiteral("/tivoraClient")},
        {"DisplayName", QStringLiteral("Tivora")},
        {"DisplayVersion", QStringLiteral("3.0.0")},
        {"Publisher", QStringLiteral("Brevanto")},
        {"QuietUninstallString", installFolder + QStringLiteral("/tivoraUninstall")},
        {"UninstallString", installFolder + QStringLiteral("/tivoraUninstall")},
        {"InstallDate", QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))},
    };
    for (const auto &[name, value] : uninstallValues)
        EXPECT_EQ(registryValue(kUninstallKey, QString::fromLatin1(name)), value) << name;
    // The registry keys are files of the user, never of a Windows key name.
    EXPECT_TRUE(QFileInfo::exists(
        sandbox.home + QStringLiteral("/.config/tivora/registry/HKEY_CURRENT_USER/Software/tivoraClient.ini")));
}

TEST_F(SetUpTest, WithoutTheOptionsThereIsNoDesktopShortcutAndAnEarlierAutostartEntryGoes)
{
    makeInstallerFolder(sandbox);
    // Left from an earlier installation that had autostart on. This test sets neither option, so
    // both count as off, and off means that an existing entry is deleted, not just that none is
    // written.
    writeFile(autostartEntry(), "[Desktop Entry]\n");
    writeFile(desktopShortcut(tivora::setup::kOldShortcutFile), "old");

    installAndWait();

    EXPECT_EQ(setUp.setupState(), SetupStateClass::InstallSuccess);
    EXPECT_FALSE(QFileInfo::exists(desktopShortcut()));
    EXPECT_FALSE(QFileInfo::exists(desktopShortcut(tivora::setup::kOldShortcutFile)));
    EXPECT_FALSE(QFileInfo::exists(autostartEntry()));
    EXPECT_TRUE(QFileInfo::exists(menuShortcut()));
}

// A package without the client program fails before anything is written.
TEST_F(SetUpTest, APackageWithoutTheClientFailsAndWritesNothing)
{
    // The first pass has no package folder at all, the second has one that lacks the client
    // program; both must end with the same code.
    for (const bool withReleaseFolder : {false, true}) {
        // Each pass needs a new SetUp because an object makes only one installation attempt, and a
        // new sandbox so that nothing carries over from the pass before.
        SetupSandbox box;
        ::SetUp attempt;
        const QString target = box.home + QStringLiteral("/opt/tivora");
        attempt.setSetupPath(target);
        attempt.setProgramFolder(box.home + QStringLiteral("/media"));
        if (withReleaseFolder)
            makeInstallerFolder(box, false);

        attempt.install();

        // Read without waiting: this check fails inside install() itself, before any copying
        // begins.
        EXPECT_EQ(attempt.setupState(), SetupStateClass::InstallFail) << withReleaseFolder;
        EXPECT_EQ(attempt.setupError(), QStringLiteral("安装失败(1004)"));
        // Holds whether the target was never made or was made and left empty; hidden entries count
        // too, so a leftover temporary file would be noticed.
        EXPECT_TRUE(QDir(target).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        EXPECT_TRUE(registryValue(tivora::setup::kSettingsKey, QStringLiteral("cfgPath")).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(menuShortcut()));
    }
}

TEST_F(SetUpTest, AnInstallationFolderThatCannotBeMadeFailsWithItsOwnCode)
{
    makeInstallerFolder(sandbox);
    // A folder cannot be made below a regular file, whatever the user's rights, so this fails for
    // root too, which a folder without write permission would not.
    const QString blocker = sandbox.path(QStringLiteral("blocker"));
    writeFile(blocker, "a file, not a folder");
    setUp.setSetupPath(blocker + QStringLiteral("/tivora"));

    setUp.install();

    EXPECT_EQ(setUp.setupState(), SetupStateClass::InstallFail);
    EXPECT_EQ(setUp.setupError(), QStringLiteral("安装失败(1001)"));
    EXPECT_FALSE(QFileInfo::exists(menuShortcut()));
}

TEST_F(SetUpTest, WhileAnotherInstallerHoldsTheLockNothingIsInstalledAndItSaysWhy)
{
    makeInstallerFolder(sandbox);
    // Held by pointer so that the test can release the lock halfway through.
    auto other = std::make_unique<InstanceLock>();
    ASSERT_EQ(other->acquire(tivora::setup::kInstallerProgram), InstanceLock::Result::Acquired);

    setUp.install();
    // Released before the second call, so the lock can no longer be the reason why that call
    // installs nothing.
    other.reset();
    setUp.install(); // one attempt per run, even once the other has gone
    // Lets queued work run first, so that a wrongly started installation would show in the checks
    // below.
    QCoreApplication::processEvents();

    EXPECT_EQ(setUp.setupState(), SetupStateClass::InstallFail);
    EXPECT_EQ(setUp.setupError(), QStringLiteral("另一个安装程序正在运行，请关闭后重试"));
    EXPECT_FALSE(QFileInfo::exists(installFolder));
    EXPECT_TRUE(registryValue(tivora::setup::kSettingsKey, QStringLiteral("cfgPath")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(menuShortcut()));
}

// What another account of the machine can put in the installer's way: a runtime folder that is not this user's
// (the session's, when it was made under another account) and, in the shared temporary folder, a lock file of the
// installer's name and the lock folder's name. None of it keeps this user from installing; the lock is taken in a
// folder of the user's own.
TEST_F(SetUpTest, WhatAnotherAccountPlantsDoesNotStopTheInstallation)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "only root can make folders of another account";
    // Any number other than this user's will do, as chown does not need the account to exist; run
    // as root, it is 0 + 4242.
    const uid_t otherAccount = ::getuid() + 4242;
    makeInstallerFolder(sandbox);
    const QString runtime = sandbox.home + QStringLiteral("/other-run");
    const QString temp = sandbox.home + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QDir().mkpath(temp));
    ASSERT_EQ(::chown(QFile::encodeName(runtime).constData(), otherAccount, otherAccount), 0);
    // The first line is the number of this running process, so the file does not look like one
    // left behind by a process that has ended.
    writeFile(temp + QStringLiteral("/tivoraInstall.lock"), QByteArray::number(::getpid()) + "\ntivoraInstall\n\n");
    // The folder name ends in the number of the user who is installing, yet the folder will belong
    // to the other account.
    const QString planted = temp + QStringLiteral("/tivora-runtime-%1").arg(::getuid());
    ASSERT_TRUE(QDir().mkpath(planted));
    for (const QString &path : {temp + QStringLiteral("/tivoraInstall.lock"), planted})
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), otherAccount, otherAccount), 0);
    // Both variables have to be set before the installation starts, since they steer where the
    // lock is looked for.
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    qputenv("TMPDIR", temp.toUtf8());

    installAndWait();

    EXPECT_EQ(setUp.setupState(), SetupStateClass::InstallSuccess) << setUp.setupError().toStdString();
    EXPECT_TRUE(QFileInfo(installFolder + QStringLiteral("/tivoraClient")).isExecutable());
    // The lock ends up below the user's home because neither the runtime folder nor the temporary
    // one is this user's own.
    const QString own = sandbox.home + QStringLiteral("/.local/share/tivora-runtime");
    EXPECT_TRUE(QFileInfo::exists(own + QStringLiteral("/tivoraInstall.lock")));
    EXPECT_TRUE(QDir(planted).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_TRUE(QDir(runtime).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

    // A second installer of this user, as another process would be, finds it held.
    InstanceLock second;
    // The lock is still held although the installation has succeeded: setUp keeps it beyond the
    // copying.
    EXPECT_EQ(second.acquire(tivora::setup::kInstallerProgram), InstanceLock::Result::HeldElsewhere);
    // Otherwise later tests in this process would be given a temporary folder inside a sandbox
    // that is gone.
    qunsetenv("TMPDIR");
}

TEST_F(SetUpTest, AFailedCopyInASubFolderEndsWithTheSubFolderCode)
{
    makeInstallerFolder(sandbox);
    // A folder where the package has a file cannot be removed as a file.
    writeFile(installFolder + QStringLiteral("/lib/libtivora.so/inside"), "in the way");

    installAndWait();

    EXPECT_EQ(setUp.setupState(), SetupStateClass::InstallFail);
    // Differs from 1001, given when the installation folder itself cannot be made, and from 1004,
    // given when the package has no client.
    EXPECT_EQ(setUp.setupError(), QStringLiteral("安装失败(1000)"));
    // Written when the installation started; nothing after the failure.
    EXPECT_EQ(registryValue(tivora::setup::kSettingsKey, QStringLiteral("cfgPath")), installFolder);
    // The menu entry is written only after the copying, so a failed copy leaves no shortcut to a
    // half-installed program.
    EXPECT_FALSE(QFileInfo::exists(menuShortcut()));
}

TEST(SetUpPaths, FileCountAndPathCreation)
{
    SetupSandbox sandbox;
    writeFile(sandbox.home + QStringLiteral("/tree/a"), "1");
    writeFile(sandbox.home + QStringLiteral("/tree/sub/b"), "2");
    writeFile(sandbox.home + QStringLiteral("/tree/sub/.hidden"), "not counted");
    // The files a and sub/b make two, and the link to the folder adds exactly one more, giving 3.
    QFile::link(sandbox.home + QStringLiteral("/tree/sub"), sandbox.home + QStringLiteral("/tree/link"));
    EXPECT_EQ(tivora::setup::getDirFileCount(sandbox.home + QStringLiteral("/tree")), 3);
    EXPECT_EQ(tivora::setup::getDirFileCount(sandbox.home + QStringLiteral("/missing")), 0);

    // The last part is taken as a file name: the folders above it are made, the file is not. A
    // caller that wants a folder must therefore add something after it.
    tivora::setup::createPath(sandbox.home + QStringLiteral("/made/deeper/setup.log"));
    EXPECT_TRUE(QFileInfo(sandbox.home + QStringLiteral("/made/deeper")).isDir());
    EXPECT_FALSE(QFileInfo::exists(sandbox.home + QStringLiteral("/made/deeper/setup.log")));
}

} // namespace
