// The login panels in the real main window (qrc:/WinWindow.qml) with the real services and engine against the
// web API and pipeline peers, driven by mouse clicks: the QR code scanned and confirmed by the peer's phone, the
// stored account confirmed on the phone, a refusal, a cancelled wait, a failed login and the notice after a
// forced exit. Each case runs in a process of its own (the engine is process-wide).

#include "../client_login_fixture.h"
#include "quickitems.h"

#include "app/qmlregistration.h"
#include "cache/dao/loginrecorddao.h"
#include "drawnpictures.h"
#include "objectstoragepeer.h"
#include "program_paths.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using tivora::peers::WebAnswer;
using tivora::test::ClientLoginFixture;
using tivora::test::findItem;
using tivora::test::waitUntil;

namespace {

// Visible with every ancestor.
bool shown(QQuickItem *item)
{
    return item && item->isVisible() && item->opacity() > 0;
}

class LoginWindowTest : public ClientLoginFixture
{
protected:
    static void SetUpTestSuite()
    {
        ClientQml::initQmlResources();
        ClientQml::registerTypes();
    }

    // The file server holds the account's photo, which the shortcut login and the navigation show.
    void scriptPeers() override
    {
        ASSERT_TRUE(photos.start());
        photos.putObject("tivora", skill.account().userPhoto,
                         tivora::peers::drawnPicture(skill.account().userId, tivora::peers::PictureKind::Person),
                         "image/png");
    }

    QString deploymentExtras() const override
    {
        return QStringLiteral("fileServerUrl=%1/tivora\n").arg(QString::fromStdString(photos.baseUrl()));
    }

    void TearDown() override
    {
        qml.reset();
        ClientLoginFixture::TearDown();
        photos.stop();
    }

    // The account as a previous login left it in tv.db.
    void storeAccount()
    {
        LoginRecordEntity record;
        record.setUserId(QString::fromStdString(skill.account().userId));
        record.setUserName(QString::fromStdString(skill.account().userName));
        record.setUserPhoto(QString::fromStdString(skill.account().userPhoto));
        record.setUserSex(1);
        record.setLastLoginTime(QDateTime::currentDateTime());
        ASSERT_TRUE(LoginRecordDao().saveLoginRecord(record));
    }

    void openWindow()
    {
        qml = std::make_unique<QQmlApplicationEngine>();
        ClientQml::addImageProviders(qml.get());
        qml->load(QUrl(QStringLiteral("qrc:/WinWindow.qml")));
        ASSERT_FALSE(qml->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(qml->rootObjects().first());
        ASSERT_NE(window, nullptr);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    QQuickItem *item(const char *name) const { return findItem(window->contentItem(), QString::fromLatin1(name)); }

    bool waitShown(const char *name, int timeoutMs = 20000)
    {
        return waitUntil([&] { return shown(item(name)); }, timeoutMs);
    }

    QString text(const char *name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QString();
    }

    // A real press and release of the left button at the item's centre.
    void click(const char *name)
    {
        QQuickItem *target = item(name);
        ASSERT_NE(target, nullptr) << name;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseMove(window, centre.toPoint());
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    void screenshot(const char *file)
    {
        QDir().mkpath(QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR)));
        window->grabWindow().save(QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR "/")) +
                                  QString::fromLatin1(file));
    }

    std::unique_ptr<QQmlApplicationEngine> qml;
    QQuickWindow *window = nullptr;
    tivora::peers::ObjectStoragePeer photos;
};

TEST_F(LoginWindowTest, WithoutRecordTheScannedAndConfirmedQrCodeOpensTheMainPage)
{
    // The peer's phone scans at the second poll: the shortcut panel then waits for the confirmation.
    bool waitingSeen = false;
    QObject::connect(QRCodeLoginService::instance(), &QRCodeLoginService::responseQRScan, qApp, [&] {
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                waitingSeen = shown(item("shortcutLoginPanel")) && shown(item("txtMidTip")) &&
                              !shown(item("btnLogin")) && text("txtChangeAccount") == "返回扫描二维码" &&
                              text("txtName") == QString::fromStdString(skill.account().userName);
            },
            Qt::QueuedConnection);
    });
    openWindow();
    ASSERT_TRUE(waitShown("qrcodeLoginPanel"));
    ASSERT_TRUE(waitUntil([&] { return item("qrCodeView") != nullptr; }));
    screenshot("login-qrcode.png");
    ASSERT_TRUE(waitUntil([&] { return item("mainPage") != nullptr; }, 30000));
    EXPECT_TRUE(waitingSeen);
    EXPECT_TRUE(AccountSerivce::instance()->isLogined());
    EXPECT_EQ(item("loginPage"), nullptr);
}

// An answer without a code shows the code expired; a server that gives no answer at all is told as unreachable.
TEST_F(LoginWindowTest, CodeThatCannotBeFetchedShowsTheExpiredStateUntilRefreshed)
{
    web.setAnswer("/v3/user/getLoginQrCode", WebAnswer::envelope()); // no "qrcode"
    openWindow();
    ASSERT_TRUE(waitShown("rectRefresh"));
    EXPECT_EQ(text("txtNote"), QStringLiteral("二维码已失效，点击刷新"));
    EXPECT_EQ(item("qrCodeView"), nullptr);
    web.setAnswer("/v3/user/getLoginQrCode", WebAnswer::drop());
    click("rectRefresh");
    ASSERT_TRUE(waitUntil([&] { return text("txtNote") == QStringLiteral("网络连接异常，点击刷新"); }))
        << text("txtNote").toStdString();
    ASSERT_TRUE(waitShown("rectRefresh"));
    screenshot("login-qrcode-unreachable.png");
    EXPECT_EQ(item("qrCodeView"), nullptr);
    skill.apply(web, "127.0.0.1", pipe.port());
    click("rectRefresh");
    ASSERT_TRUE(waitUntil([&] { return item("qrCodeView") != nullptr; }));
    EXPECT_FALSE(shown(item("rectRefresh")));
    EXPECT_EQ(text("txtNote"), QStringLiteral("手机Tivora扫码登录"));
}

TEST_F(LoginWindowTest, StoredAccountLogsInByAClickOnLogin)
{
    storeAccount();
    openWindow();
    ASSERT_TRUE(waitShown("btnLogin"));
    EXPECT_EQ(text("txtName"), QString::fromStdString(skill.account().userName));
    EXPECT_FALSE(shown(item("txtMidTip")));
    // The remembered account's photo, fetched from the file server.
    EXPECT_TRUE(waitUntil([&] {
        QQuickItem *photo = item("imgUserHeader");
        return photo && photo->property("status").toInt() == 1 &&
               photo->property("source").toString().endsWith(
                   QString::fromStdString("/tivora/" + skill.account().userPhoto));
    })) << (item("imgUserHeader") ? item("imgUserHeader")->property("source").toString().toStdString() : "none");
    screenshot("login-shortcut.png");
    bool waitingSeen = false;
    bool loggingInSeen = false;
    QObject::connect(AccountSerivce::instance(), &AccountSerivce::signalConfirmLogin, window,
                     [&] { waitingSeen = shown(item("txtMidTip")) && text("txtChangeAccount") == "取消登录"; });
    // The panel's own handler of the confirmation shows the logging-in view and starts the IM login; it runs before
    // or after this one, so the view is looked at both now and once the handlers are done. Only now when the
    // panel's ran first: the login it started may end, and the main page replace the view, before a later look.
    QObject::connect(QRCodeLoginService::instance(), &QRCodeLoginService::response_QRConfirm, window, [&] {
        loggingInSeen = shown(item("qrCodeLoginRect"));
        QMetaObject::invokeMethod(
            window, [&] { loggingInSeen = loggingInSeen || shown(item("qrCodeLoginRect")); }, Qt::QueuedConnection);
    });
    click("btnLogin");
    ASSERT_TRUE(waitUntil([&] { return item("mainPage") != nullptr; }, 30000));
    EXPECT_TRUE(waitingSeen);
    EXPECT_TRUE(loggingInSeen);
    EXPECT_EQ(requestsTo("/v3/user/pcLogin"), 1u);
    ASSERT_TRUE(waitUntil([&] { return window->isExposed(); }));
    QTest::qWait(300);
    screenshot("main-page.png");
}

TEST_F(LoginWindowTest, RefusedConfirmationGoesBackToTheQrPanel)
{
    storeAccount();
    web.setAnswer("/v3/user/getQrCodeLoginStatus", WebAnswer::envelope(82209, "二维码已失效"));
    openWindow();
    ASSERT_TRUE(waitShown("btnLogin"));
    click("btnLogin");
    ASSERT_TRUE(waitShown("qrcodeLoginPanel"));
    EXPECT_EQ(item("shortcutLoginPanel"), nullptr);
}

TEST_F(LoginWindowTest, CancelStopsTheWaitForThePhone)
{
    storeAccount();
    web.setAnswer("/v3/user/getQrCodeLoginStatus", tivora::peers::qrLoginStatusAnswer(0)); // the phone never confirms
    openWindow();
    ASSERT_TRUE(waitShown("btnLogin"));
    click("btnLogin");
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/v3/user/getQrCodeLoginStatus") >= 2; }));
    ASSERT_EQ(text("txtChangeAccount"), QStringLiteral("取消登录"));
    click("txtChangeAccount");
    EXPECT_EQ(text("txtChangeAccount"), QStringLiteral("切换账户"));
    EXPECT_TRUE(shown(item("btnLogin")));
    EXPECT_FALSE(shown(item("txtMidTip")));
    const std::size_t polls = requestsTo("/v3/user/getQrCodeLoginStatus");
    QTest::qWait(LoginTimings::instance()->qrPollIntervalMs * 5);
    EXPECT_LE(requestsTo("/v3/user/getQrCodeLoginStatus"), polls + 1); // at most one already under way
}

TEST_F(LoginWindowTest, FailedLoginShowsTheErrorAndLeadsBackToTheQrPanel)
{
    storeAccount();
    web.setAnswer("/v3/user/login", WebAnswer::envelope(1001, "userSig invalid"));
    openWindow();
    ASSERT_TRUE(waitShown("btnLogin"));
    click("btnLogin");
    ASSERT_TRUE(waitShown("lblError", 30000));
    EXPECT_EQ(text("txtName"), QStringLiteral("登录失败"));
    EXPECT_EQ(text("lblError"), QStringLiteral("userSig invalid（1001）")) << "the web API's cause";
    EXPECT_EQ(text("btnLoginText"), QStringLiteral("重新登录"));
    EXPECT_TRUE(shown(item("btnLogin")));
    screenshot("login-failed.png");
    click("btnLogin");
    ASSERT_TRUE(waitShown("qrcodeLoginPanel"));
}

TEST_F(LoginWindowTest, ForcedExitShowsTheNoticeOnTheLoginPage)
{
    storeAccount();
    openWindow();
    ASSERT_TRUE(waitShown("btnLogin"));
    click("btnLogin");
    ASSERT_TRUE(waitUntil([&] { return item("mainPage") != nullptr; }, 30000));
    ASSERT_TRUE(pipe.waitForFrame(1002, 15s).has_value());
    ASSERT_TRUE(push(3000, R"({"msgId":"force-1"})"));
    ASSERT_TRUE(waitShown("btnLogin"));
    QQuickItem *panel = item("shortcutLoginPanel");
    ASSERT_NE(panel, nullptr);
    auto *notice = panel->findChild<QWindow *>(QStringLiteral("confirmExitView"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(waitUntil([&] { return notice->isVisible(); }));
}

} // namespace
