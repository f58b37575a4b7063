/*
 * Installs into a sandboxed home and then runs the uninstall service against the result, checking
 * what it removes, what it leaves and what it reports. The outcome is read straight after
 * uninstall() returns, without waiting, so the call has to finish its work before returning.
 */
#include "install_test_env.h"

#include "platform/instancelock/instancelock.h"
#include "setup.h"
#include "uninstallservice.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tivora::test;
using tivora::setup::kOldShortcutFile;
using tivora::setup::kSettingsKey;
using tivora::setup::kUninstallKey;

namespace {

// Each test starts from a fresh installation. The constructor writes ::SetUp for the installer's
// class because inside a fixture plain SetUp finds the member function of testing::Test.
class UninstallServiceTest : public ::testing::Test
{
protected:
    // Installs with every option, as the installer does, and leaves an old shortcut of the user's.
    UninstallServiceTest()
    {
        installFolder = sandbox.home + QStringLiteral("/opt/tivora");
        makeInstallerFolder(sandbox);
        ::SetUp setUp;
        setUp.setSetupPath(installFolder);
        setUp.setProgramFolder(sandbox.home + QStringLiteral("/media"));
        setUp.setAutoStart(true);
        setUp.setDesktopShortcut(true);
        setUp.install();
        // An ASSERT cannot be used in a constructor, so a failed installation is recorded here but
        // the test body still runs.
        EXPECT_TRUE(waitUntil([&] { return setUp.setupState() == SetupStateClass::InstallSuccess; }));
        writeFile(desktopShortcut(kOldShortcutFile), "[Desktop Entry]\n");
    }

    SetupSandbox sandbox;
    QString installFolder;
};

TEST_F(UninstallServiceTest, RemovesTheShortcutsTheSettingsKeyAndTheUninstallEntryAndKeepsTheRest)
{
    // Shows that the shortcut and the entry existed, without which their absence afterwards would
    // prove nothing.
    ASSERT_TRUE(QFileInfo::exists(desktopShortcut()));
    ASSERT_FALSE(registryValue(kUninstallKey, QStringLiteral("DisplayName")).isEmpty());
    UninstallService service;
    QSignalSpy states(&service, &UninstallService::uninstallStateChanged);

    service.uninstall();

    // Two changes in all, the last one to UninstallSuccess; the count staying at 2 below shows
    // that the second call did not start over.
    EXPECT_EQ(states.size(), 2);
    EXPECT_EQ(service.uninstallState(), UninstallStateClass::UninstallSuccess);
    EXPECT_FALSE(QFileInfo::exists(desktopShortcut()));
    EXPECT_FALSE(QFileInfo::exists(menuShortcut()));
    EXPECT_FALSE(QFileInfo::exists(tivora::platform::registryKeyFile(QString::fromLatin1(kSettingsKey))));
    EXPECT_FALSE(QFileInfo::exists(tivora::platform::registryKeyFile(QString::fromLatin1(kUninstallKey))));
    // Left in place: the start at logon, the installed files and the old shortcut.
    EXPECT_TRUE(readAll(autostartEntry()).contains("Exec=" + installFolder.toUtf8() + "/tivoraClient"));
    EXPECT_TRUE(QFileInfo(installFolder + QStringLiteral("/tivoraClient")).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(desktopShortcut(kOldShortcutFile)));
    EXPECT_GT(service.progressBarMaxValue(), 0);
    // The bar is back at 0 after the work, so its value cannot serve as a sign of completion.
    EXPECT_EQ(service.progressBarValue(), 0);

    // A second click does nothing.
    service.uninstall();
    EXPECT_EQ(states.size(), 2);
}

TEST_F(UninstallServiceTest, AShortcutTheUserDeletedBeforeIsNoError)
{
    // Removes the desktop shortcut alone; the menu shortcut must still go, so a missing file may
    // not cut the run short.
    ASSERT_TRUE(QFile::remove(desktopShortcut()));
    UninstallService service;

    service.uninstall();

    EXPECT_EQ(service.uninstallState(), UninstallStateClass::UninstallSuccess);
    EXPECT_TRUE(service.uninstallError().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(menuShortcut()));
}

TEST_F(UninstallServiceTest, WhileAnotherUninstallerRunsNothingIsRemovedAndThePageIsTold)
{
    // Lives until the test ends, so the lock is held during the whole call.
    tivora::platform::InstanceLock other;
    ASSERT_EQ(other.acquire(tivora::setup::kUninstallerProgram), tivora::platform::InstanceLock::Result::Acquired);
    UninstallService service;

    service.uninstall();

    EXPECT_EQ(service.uninstallState(), UninstallStateClass::UninstallFail);
    EXPECT_FALSE(service.uninstallError().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(desktopShortcut()));
    EXPECT_TRUE(QFileInfo::exists(menuShortcut()));
    // The value, and not just the key, has to survive the refused attempt.
    EXPECT_EQ(registryValue(kSettingsKey, QStringLiteral("cfgPath")), installFolder);
    EXPECT_FALSE(registryValue(kUninstallKey, QStringLiteral("DisplayName")).isEmpty());
}

} // namespace
