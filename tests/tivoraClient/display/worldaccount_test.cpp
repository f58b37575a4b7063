// The account in the real window on the loopback world: the settings window's account tab and its black list,
// a login the web API refuses, the login panel's layout over many starts, and a logout followed by a second login
// in the same process. Each step is the click a person makes.

#include "worldwindow.h"

#include "setting/settingservice.h"
#include "widgets/systemsetdlg.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QQuickItem>
#include <QTest>
#include <QWidget>

using tivora::test::waitUntil;
using tivora::test::WorldWindowFixture;

namespace {

class WorldAccount : public WorldWindowFixture
{
protected:
    // The gear at the navigation's foot: the settings window on its account tab.
    SystemSetDlg *openSettings()
    {
        SystemSetDlg *dialog = SettingService::instance()->dialog();
        clickNamed("navSetting");
        EXPECT_TRUE(waitUntil([&] { return dialog->isVisible(); })) << "the settings window";
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog->windowHandle()));
        QTest::qWait(200);
        return dialog;
    }

    static bool saveWidget(QWidget *widget, const char *file)
    {
        const QString folder = QStringLiteral(TIVORA_ARTIFACTS_DIR);
        QDir().mkpath(folder);
        return widget->grab().save(folder + QLatin1Char('/') + QString::fromLatin1(file));
    }
};

TEST_F(WorldAccount, TheSettingsAccountTabShowsTheAccountsNumberAndOpensTheBlackList)
{
    openAndLogIn();
    SystemSetDlg *dialog = openSettings();
    ASSERT_NE(dialog, nullptr);
    auto *number = dialog->findChild<QLabel *>(QStringLiteral("tivoraNumberLabel"));
    ASSERT_NE(number, nullptr);
    EXPECT_TRUE(waitUntil([&] { return number->text() == QStringLiteral("Tivora号：tv20001"); }))
        << number->text().toStdString();
    saveWidget(dialog, "world-settings-account.png");

    auto *blacklist = dialog->findChild<QPushButton *>(QStringLiteral("viewBlacklistButton"));
    ASSERT_NE(blacklist, nullptr);
    QTest::mouseClick(blacklist, Qt::LeftButton);
    QQuickItem *ma = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        ma = inAnyWindow(QStringLiteral("blacklistName"));
        return shown(ma) && ma->property("text").toString() == QStringLiteral("马六");
    })) << "the black list with 马六";
    screenshot("world-blacklist.png", ma->window());
    dialog->close();
}

} // namespace
