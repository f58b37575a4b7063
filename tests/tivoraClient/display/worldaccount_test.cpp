// The account in the real window on the loopback world: the settings window's account tab and its black list,
// a login the web API refuses, the login panel's layout over many starts, and a logout followed by a second login
// in the same process. Each step is the click a person makes.

#include "confirmedclick.h"
#include "widgettexts.h"
#include "worldloginwindow.h"

#include "conversationservice/conversationservice.h"
#include "models/conversationlistmodel.h"
#include "program_paths.h"
#include "setting/settingservice.h"
#include "widgets/systemsetdlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QQuickItem>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>

using tivora::test::waitUntil;
using tivora::test::WorldLoginFixture;

namespace {

class WorldAccount : public WorldLoginFixture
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
        const QString folder = QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR));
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

// Each tab of the settings, reached by its click, shows its texts whole at the window's fixed size and the fonts
// of this machine: the tab names, the storage tab's labels and buttons (the cache size filled in), the feedback
// page's whole greeting. The title bar keeps the QML dialogs' margins.
TEST_F(WorldAccount, EachSettingsTabShowsItsTextsWholeUnderATitleWithTheDialogsMargins)
{
    openAndLogIn();
    SystemSetDlg *dialog = openSettings();
    ASSERT_NE(dialog, nullptr);
    auto *pages = dialog->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
    ASSERT_NE(pages, nullptr);
    tivora::test::expectTitleBarMargins(dialog, "Label65", "closeButton");

    const struct
    {
        const char *tab;
        int page;
        const char *shot;
    } tabs[] = {{"accountManageLabel", 1, "world-settings-tab-account.png"},
                {"storageManageLabel", 2, "world-settings-tab-storage.png"},
                {"shortcutKeysLabel", 3, "world-settings-tab-keys.png"},
                {"aboutTiVoraLabel", 0, "world-settings-tab-about.png"},
                {"opinionCollectLabel", 4, "world-settings-tab-feedback.png"}};
    for (const auto &tab : tabs) {
        SCOPED_TRACE(tab.tab);
        auto *label = dialog->findChild<QLabel *>(QString::fromLatin1(tab.tab));
        ASSERT_NE(label, nullptr);
        QTest::mouseClick(label, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return pages->currentIndex() == tab.page; }));
        if (tab.page == 2) {
            // The size of the data folder is measured on a worker; the button's text grows once it is in.
            auto *cache = dialog->findChild<QPushButton *>(QStringLiteral("cleanCacheSizeButton"));
            ASSERT_NE(cache, nullptr);
            EXPECT_TRUE(waitUntil([&] { return !cache->text().endsWith(QStringLiteral("(0.0MB)")); }))
                << cache->text().toStdString();
        }
        QTest::qWait(100);
        tivora::test::expectTextsWhole(dialog);
        saveWidget(dialog, tab.shot);
    }
    dialog->close();
}

TEST_F(WorldAccount, TenStartsLayTheLoginPanelOutTheSame)
{
    QRectF first;
    for (int start = 1; start <= 10; ++start) {
        SCOPED_TRACE(start);
        openWindow();
        ASSERT_TRUE(waitShown("btnLogin", 30000));
        QTest::qWait(300);
        QQuickItem *button = item("btnLogin");
        const QRectF place = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        const QRectF panel = item("shortcutLoginPanel")
                                 ->mapRectToScene(QRectF(0, 0, item("shortcutLoginPanel")->width(),
                                                         item("shortcutLoginPanel")->height()));
        if (start == 1) {
            first = place;
            screenshot("world-login-panel.png");
            // The panel fills the login page: "登录" sits centred, 110 above the window's foot.
            EXPECT_NEAR(place.center().x(), window->width() / 2.0, 2);
            EXPECT_NEAR(window->height() - place.bottom(), 110, 4) << "panel " << panel.height();
        }
        EXPECT_EQ(place, first) << "the login button moved: panel " << panel.width() << "x" << panel.height();
        closeWindow();
        QTest::qWait(100);
    }
}

TEST_F(WorldAccount, ALoginTheWebApiRefusesShowsTheFailureWithItsCauseAtOnce)
{
    // The client's own time-out is far away: only the engine's completion can end this login in time.
    LoginTimings::instance()->loginTimeoutMs = 60000;
    web.setAnswer("/v3/user/login", tivora::peers::WebAnswer::envelope(1001, "userSig invalid"));
    openWindow();
    ASSERT_TRUE(waitShown("btnLogin", 30000));
    QTest::qWait(200);
    QElapsedTimer sinceLogin;
    QObject::connect(QRCodeLoginService::instance(), &QRCodeLoginService::response_QRConfirm, window,
                     [&] { sinceLogin.start(); });
    click(item("btnLogin"));
    ASSERT_TRUE(waitShown("lblError", 20000)) << "the failure";
    ASSERT_TRUE(sinceLogin.isValid());
    EXPECT_LT(sinceLogin.elapsed(), 2000) << "the failure came after " << sinceLogin.elapsed() << " ms";
    EXPECT_EQ(item("txtName")->property("text").toString(), QStringLiteral("登录失败"));
    EXPECT_EQ(item("lblError")->property("text").toString(), QStringLiteral("userSig invalid（1001）"));
    EXPECT_TRUE(shown(item("btnLogin")));
    EXPECT_EQ(item("btnLoginText")->property("text").toString(), QStringLiteral("重新登录"));
    EXPECT_FALSE(AccountSerivce::instance()->isLogined());
    screenshot("world-login-refused.png");
}

TEST_F(WorldAccount, LogoutAndASecondLoginInTheSameProcessReachTheMainPageWithTheWorldsConversations)
{
    openAndLogIn();
    const int conversations = ConversationService::instance()->conversationListModel()->rowCount();
    EXPECT_EQ(conversations, 7);
    SystemSetDlg *dialog = openSettings();
    ASSERT_NE(dialog, nullptr);
    // "退出登录" asks in a modal box inside the click; the box's "确认退出" is clicked as soon as it shows.
    ASSERT_TRUE(tivora::test::clickConfirmed(dialog->findChild<QPushButton *>(QStringLiteral("logOutButton"))));
    ASSERT_TRUE(waitUntil([&] { return item("mainPage") == nullptr && shown(item("btnLogin")); }, 20000))
        << "the login page after the logout";
    EXPECT_FALSE(AccountSerivce::instance()->isLogined());
    screenshot("world-logged-out.png");

    // The same account again, in the same process with the same engine.
    logInByClick();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(waitUntil([&] {
        return ConversationService::instance()->conversationListModel()->rowCount() == conversations;
    })) << "the world's conversations again";
    for (const char *key : {"0_20001_20050", "0_20001_20010", "0_20001_20011", "0_20001_20015", "0_20001_20016",
                            "1_20001_30001", "1_20001_30002"})
        EXPECT_TRUE(waitUntil([&] { return rowOf(QString::fromLatin1(key)) != nullptr; })) << key;
    EXPECT_TRUE(AccountSerivce::instance()->isLogined());
    screenshot("world-second-login.png");
}

// A first start: no account remembered, the QR code.
class WorldFirstStart : public WorldAccount
{
protected:
    bool remembersAccount() const override { return false; }
};

TEST_F(WorldFirstStart, TheScannedQrCodeHandsOverToTheShortcutPanelWithoutAnyPanelCodeRunningAfterwards)
{
    openWindow();
    ASSERT_TRUE(waitShown("qrcodeLoginPanel", 30000));
    ASSERT_TRUE(waitUntil([&] { return item("qrCodeView") != nullptr; }));
    screenshot("world-login-qr.png");
    // The peers' phone scans at the second poll and confirms at the third: the shortcut panel takes over.
    ASSERT_TRUE(waitUntil([&] { return item("mainPage") != nullptr; }, 30000)) << "the main page";
    EXPECT_EQ(item("qrcodeLoginPanel"), nullptr);
    ASSERT_TRUE(waitUntil([&] { return rowOf(QStringLiteral("1_%1_30002").arg(ownId())) != nullptr; }, 30000));
    QTest::qWait(300);
    // The QML fault watch of the fixture fails the test on any line of a destroyed panel's code.
}

} // namespace
