// The upgrade and the settings pages in the client's own windows, against the web API and object-storage peers
// and the real engine, driven by mouse and keys: the login window's offer, download and hand-over, a corrupted or
// wrongly signed package going on to the login, an offer without an upgrade key going straight to the login, and
// in the main window the update check (with and without a key), the feedback, the logout back to the login page,
// the blacklist window of the privacy page and the settings window. Each keeps a screenshot in
// build/test-artifacts.

#include "qmlfixture.h"

#include "../peerclient_support.h"
#include "accountevents.h"
#include "accountserivce/accountserivce.h"
#include "frames/loginwindow.h"
#include "frames/mainwindow.h"
#include "objectstoragepeer.h"
#include "program_paths.h"
#include "setting/settingservice.h"
#include "shell/appbackstageevents.h"
#include "tivorainfrastructure.h"
#include "upgrade/clientupgrade.h"
#include "upgradepackages.h"
#include "webapipeer.h"
#include "widgets/systemsetdlg.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using tivora::peers::ObjectStoragePeer;
using tivora::peers::WebAnswer;
using tivora::peers::WebApiPeer;
using tivora::test::waitUntil;

namespace {

// The peer answers the client's version query at this path. Tests that offer a version set its
// answer before opening the login window or pressing the check button.
const char *const kVersionPath = "/v3/version/GetPcVersion";
QQuickItem *findItem(QObject *root, const char *name)
{
    // Polling callers pass a root that may still be null while the QML loads; null here just means
    // "not yet" and the poll goes on.
    if (!root)
        return nullptr;
    // The search goes down the whole QObject tree and returns hidden items too, so callers that
    // need a shown item test isVisible() themselves.
    return root->findChild<QQuickItem *>(QString::fromLatin1(name));
}

// The shown item of that name: pages a window has let go of stay its children until they are deleted.
QQuickItem *shownItem(QObject *root, const char *name)
{
    // Both tests are needed: an item taken out of the scene can keep its visible flag, but it no
    // longer has a window.
    for (QQuickItem *item : root->findChildren<QQuickItem *>(QString::fromLatin1(name))) {
        if (item->isVisible() && item->window())
            return item;
    }
    return nullptr;
}

// Waits until the login page's panels stand still: a stack view takes no clicks while it moves.
bool stackSettled(QQuickWidget *view)
{
    // The stack is looked up anew on each poll, and a stack that does not exist yet counts as
    // moving. The view's root object must already be loaded, as it is dereferenced here.
    return waitUntil([&] {
        QObject *stack = view->rootObject()->findChild<QObject *>(QStringLiteral("loginStackView"));
        return stack && !stack->property("busy").toBool();
    });
}

// A left click in the middle of the item, sent to the widget or window that shows it.
void click(QQuickItem *item, QWidget *host = nullptr)
{
    // The middle is taken in scene coordinates, which in a QQuickWidget are also the widget's own.
    // An 80x30 item whose corner is at (100, 200) is clicked at (140, 215).
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    // An item inside a QQuickWidget reports an offscreen window that gets no real input, so its
    // click must go to the widget. Items of a real QQuickWindow need no host.
    if (host)
        QTest::mouseClick(host, Qt::LeftButton, Qt::NoModifier, centre);
    else
        QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre);
}

// The visible QML windows whose objectName or text names them.
int visibleWindows(const std::function<bool(QQuickWindow *)> &matches)
{
    int count = 0;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        // The condition adds 1 or 0. Widget windows cast to null and stop the chain there, so
        // matches is called only with a visible QML window.
        count += quick && quick->isVisible() && matches(quick);
    }
    return count;
}

// The visible QML window whose contentText is text; null when none.
QQuickWindow *shownWindowSaying(const QString &text)
{
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(w);
        // A window without a contentText property yields an empty string, so it is passed over as
        // long as text is not empty.
        if (quick && quick->isVisible() && quick->property("contentText").toString() == text)
            return quick;
    }
    return nullptr;
}

// A failed save fails the test but does not stop it. A later shot of the same name replaces the
// earlier one.
void saveShot(const QImage &image, const QString &name)
{
    const QString folder = QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR));
    // Creates missing parent folders as well and does no harm when the folder is already there.
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name));
}

// Runs the client against two local peers: web answers the version query and storage serves the
// package. A test chooses an offer, opens a window and then judges the outcome by three traces:
// the requests the peers logged, the count of self-exits and the arguments file in the sandbox.
class UpgradeWindowsTest : public tivora::test::ClientQmlFixture
{
protected:
    // The order matters: the deployment file carries the web peer's port, so the peer starts
    // first, and the file is in place before the base fixture and the engine start. A failed
    // ASSERT here keeps the test body from running, while TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(tivora::test::EngineDeployment::instance().start(web));
        ASSERT_TRUE(storage.start());
        const QString host = QStringLiteral("127.0.0.1:%1").arg(web.port());
        ASSERT_TRUE(trustTheTestsKey(true));
        ClientQmlFixture::SetUp();
        ASSERT_EQ(tivora::test::initEngineAt(web), 0);

        appFolder = sandbox.home + QStringLiteral("/app");
        ASSERT_TRUE(QDir().mkpath(appFolder));
        // The installed updater, which the package's replaces.
        QFile installed(appFolder + QStringLiteral("/tivoraUpdate"));
        ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
        installed.write("#!/bin/sh\nexit 3\n");
        installed.close();
        ASSERT_TRUE(installed.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Points the upgrade at the sandbox, so unpacking and replacing the updater never touch
        // the folder the test program runs from.
        ClientUpgrade::setApplicationFolder(appFolder);
        // Counts the request to exit instead of ending the test process. The callback holds this
        // fixture's address, so TearDown has to take it away again.
        ClientUpgrade::setSelfExit([this] { ++selfExits; });
        UpgradeTimings::instance().selfExitMs = 50;
    }

    void TearDown() override
    {
        // The callback outlives the fixture unless it is cleared, and a later exit request would
        // then write to a destroyed counter.
        ClientUpgrade::setSelfExit({});
        web.stop();
        storage.stop();
    }

    // The deployment file names the tests' upgrade key, or no key.
    bool trustTheTestsKey(bool trusted)
    {
        const QString key = QString::fromStdString(tivora::peers::testUpgradePublicKey());
        // SetUp writes the key; a test that wants none calls this again with false. The address is
        // the same both times, so only the key line goes.
        return tivora::test::pointClientAt(sandbox.home, QStringLiteral("127.0.0.1:%1").arg(web.port()),
                                           trusted ? QStringLiteral("upgradePublicKey=%1\n").arg(key) : QString());
    }

    // Apart from Sound, each kind spoils one field of an otherwise correct version entry, so a
    // failure can be traced to the one check that field is for.
    enum class Package
    {
        Sound,
        Corrupted,   // its digest is not the one the version names
        BadlySigned, // signed by another key
        Huge,        // its version names a size of 10^12 bytes
    };

    // Offers one version whose package the object-storage peer serves, signed with the tests' key.
    void offerVersion(Package package)
    {
        const std::string zip = tivora::test::packageZip("3.5.0");
        // Stores the zip with the storage peer and returns the entry that describes it correctly;
        // the branches below then alter the entry, not the stored bytes.
        Json::Value entry =
            tivora::peers::serveSignedPackage(storage, "packages", tivora::test::versionEntry(130, "3.5.0"), zip);
        // The digest is that of the zip with one more byte, so it is well formed and simply does
        // not match what is downloaded.
        if (package == Package::Corrupted)
            entry["fileMd5"] = tivora::test::md5Of(zip + "x");
        // Only the claimed size grows; the stored zip stays small. The number does not fit 32
        // bits, hence the explicit 64-bit type.
        if (package == Package::Huge)
            entry["fileSize"] = static_cast<Json::Int64>(1000000000000);
        // Program, version and content are the true ones and only the key differs, so the
        // signature is well formed and fails on the key alone.
        if (package == Package::BadlySigned)
            entry["fileSignature"] = tivora::peers::signUpgradePackage(tivora::peers::kClientPackageProgram, 130,
                                                                       "3.5.0", zip, std::string(32, '\x42'));
        // The version answer is a bare JSON array, not an envelope: one entry is one offer, and an
        // empty array means nothing new.
        Json::Value entries(Json::arrayValue);
        entries.append(entry);
        web.setAnswer(kVersionPath, WebAnswer::raw(200, tivora::test::compactJson(entries)));
    }

    // Waits for one of the login panels, standing still, in the window's view.
    bool loginPanelShown(QQuickWidget *view)
    {
        // Either panel counts as the login page. The && runs stackSettled only after a panel was
        // found, which also means the view's root object is loaded by then.
        return waitUntil([&] {
                   QQuickItem *qrcode = findItem(view->rootObject(), "qrcodeLoginPanel");
                   QQuickItem *shortcut = findItem(view->rootObject(), "shortcutLoginPanel");
                   return (qrcode && qrcode->isVisible()) || (shortcut && shortcut->isVisible());
               }) &&
               stackSettled(view);
    }

    // Shows the login window, checks and keeps its offer, and presses "马上更新"; the window's view.
    QQuickWidget *openOfferAndUpdate(LoginWindow &window, const QString &offerShot)
    {
        // The checks here are EXPECTs because the function returns a value, and gtest's ASSERT
        // macros work only in void functions.
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QQuickWidget *view = window.quickWidget();
        QQuickItem *update = nullptr;
        // The predicate leaves the item it found in update, so the button need not be searched
        // again after the wait.
        EXPECT_TRUE(
            waitUntil([&] { return (update = findItem(view->rootObject(), "btnUpdateNow")) && update->isVisible(); }));
        EXPECT_TRUE(stackSettled(view));
        // After a failed wait there may be no button to click; the caller still gets the view and
        // fails on its own waits.
        if (!update)
            return view;
        EXPECT_EQ(findItem(view->rootObject(), "newVersionTitle")->property("text").toString(),
                  QStringLiteral("发现新版本"));
        // The shot is taken before the click, since the click leaves the offer for the download.
        saveShot(view->grabFramebuffer(), offerShot);
        click(update, view);
        return view;
    }

    // The file appears only once the package's own updater has been started, so its absence shows
    // that nothing was handed over.
    QString argumentsFile() const { return sandbox.home + QStringLiteral("/updater-args.txt"); }

    // Offers the package, presses "马上更新", sees the failure naming `shown` and goes on to the login; nothing
    // was unpacked or started. The screenshots are <shot>-offer.png, <shot>.png and <shot>-login.png.
    void failureIsShownAndGoesOnToTheLogin(Package package, const char *shown, const QString &shot)
    {
        // The offer is set before the window exists, as the window asks for the version without
        // being prompted.
        offerVersion(package);
        LoginWindow window(engine.get());
        QQuickWidget *view = openOfferAndUpdate(window, shot + QStringLiteral("-offer.png"));

        QQuickItem *failure = nullptr;
        // A failed ASSERT here leaves only this helper; the calling test goes on with whatever
        // follows the call.
        ASSERT_TRUE(waitUntil(
            [&] { return (failure = findItem(view->rootObject(), "downloadFailure")) && failure->isVisible(); }));
        ASSERT_TRUE(stackSettled(view));
        // Only the given part has to occur, so the shown text may say more around it.
        EXPECT_TRUE(failure->property("text").toString().contains(QString::fromUtf8(shown)))
            << failure->property("text").toString().toStdString();
        saveShot(view->grabFramebuffer(), shot + QStringLiteral(".png"));
        EXPECT_EQ(selfExits, 0);
        EXPECT_FALSE(QFileInfo::exists(argumentsFile()));
        EXPECT_FALSE(QFileInfo::exists(appFolder + QStringLiteral("/unarr"))) << "nothing was unpacked";

        click(findItem(view->rootObject(), "btnDownloadGoOn"), view);
        EXPECT_TRUE(loginPanelShown(view));
        saveShot(view->grabFramebuffer(), shot + QStringLiteral("-login.png"));
    }

    WebApiPeer web;
    ObjectStoragePeer storage;
    QString appFolder;
    // Raised by the callback set in SetUp: it must stay 0 after a failure and reach 1 after a
    // hand-over.
    int selfExits = 0;
};

TEST_F(UpgradeWindowsTest, LoginWindowOffersDownloadsAndHandsOver)
{
    offerVersion(Package::Sound);
    LoginWindow window(engine.get());
    QQuickWidget *view = openOfferAndUpdate(window, QStringLiteral("upgrade-offer.png"));
    QQuickItem *state = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Looked up on every poll, because the download page comes up only after the click on the
        // offer.
        state = findItem(view->rootObject(), "downloadState");
        return state && state->isVisible() && state->property("text").toString() == QStringLiteral("下载完成");
    }));
    // The exit request and the updater, a process of its own, do not wait for each other, so both
    // are awaited together.
    ASSERT_TRUE(waitUntil([&] { return selfExits == 1 && QFileInfo::exists(argumentsFile()); }));
    saveShot(view->grabFramebuffer(), QStringLiteral("upgrade-download.png"));

    QFile arguments(argumentsFile());
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    // The updater writes one argument per line. Skipping empty parts drops the piece after the
    // last line break: "a\nb\n" gives two entries, not three.
    const QStringList received = QString::fromUtf8(arguments.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(received, ClientUpgrade::instance()->updaterArguments(QStringLiteral("3.5.0")));
    // The comparison above takes its expected list from the client itself; this one pins the
    // second argument to a fixed word. A list that is too short gives an empty string here and
    // fails instead of crashing.
    EXPECT_EQ(received.value(1), QStringLiteral("tivoraClient"));
}

TEST_F(UpgradeWindowsTest, CorruptedPackageIsShownAndGoesOnToTheLogin)
{
    // The digest's mismatch is the log's; the user reads why in words of the user's.
    failureIsShownAndGoesOnToTheLogin(Package::Corrupted, "更新失败：更新包没能下载或安装，请稍后再试",
                                      QStringLiteral("upgrade-failed"));
}

TEST_F(UpgradeWindowsTest, BadlySignedPackageIsShownAndGoesOnToTheLogin)
{
    // The digest still fits this package, so the message has to come from the signature check.
    failureIsShownAndGoesOnToTheLogin(Package::BadlySigned, "更新失败：更新包的签名无效",
                                      QStringLiteral("upgrade-bad-signature"));
}

// A size no package of this program has is refused before anything is fetched, in words the user reads.
TEST_F(UpgradeWindowsTest, AHugePackageIsRefusedAtOnceAndGoesOnToTheLogin)
{
    // 10^12 bytes divided by 1024^3 is about 931.3226, and the expected text has it rounded up to
    // 931.33GB.
    failureIsShownAndGoesOnToTheLogin(Package::Huge, "更新失败：更新包过大（931.33GB），超过允许的 512MB",
                                      QStringLiteral("upgrade-too-large"));
    for (const auto &request : storage.requests())
        EXPECT_NE(request.method, "GET") << "the package was asked for: " << request.path;
}

TEST_F(UpgradeWindowsTest, WithoutAnUpgradeKeyTheOfferGoesStraightToTheLogin)
{
    // Replaces the file SetUp wrote, before the login window is made and asks for the version.
    ASSERT_TRUE(trustTheTestsKey(false));
    offerVersion(Package::Sound);
    LoginWindow window(engine.get());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QQuickWidget *view = window.quickWidget();
    ASSERT_TRUE(loginPanelShown(view));
    // The search finds hidden items too, so null means that the offer's button was not even
    // created.
    EXPECT_EQ(findItem(view->rootObject(), "btnUpdateNow"), nullptr);
    EXPECT_TRUE(storage.requests().empty());
    saveShot(view->grabFramebuffer(), QStringLiteral("upgrade-no-key-login.png"));
}

// Adds a current account, finished loading and an active main window to the peers of the base
// fixture. Most tests act on that window through root(); only the logout test opens shell, a
// second top-level window with its own QML engine.
class MainWindowSettingsTest : public UpgradeWindowsTest
{
protected:
    void SetUp() override
    {
        UpgradeWindowsTest::SetUp();
        Account account;
        account.userId = QStringLiteral("u-1");
        TivoraInfrastructure::instance()->setCurrentAccount(account);
        SettingService::instance();
        // As after a login: the user's data are loaded, the main page takes input.
        emit AppBackstageEvents::instance()->initProgressBarValue(100, QStringLiteral("done"));
        // The 100 percent signalled above is what marks the data as loaded; the window is made
        // only after that.
        ASSERT_TRUE(waitUntil([] { return AppBackstageEvents::instance()->getIsInitLoaded(); }));
        window = std::make_unique<MainWindow>(engine.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        // The window must be active for its items to take keyboard focus, which the feedback test
        // needs for typing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(waitUntil([&] { return window->quickWidget()->rootObject() != nullptr; }));
    }

    void TearDown() override
    {
        // The windows go first, while the engine the main window was built on and the peers are
        // still there.
        shell.reset();
        window.reset();
        UpgradeWindowsTest::TearDown();
    }

    QObject *root() const { return window->quickWidget()->rootObject(); }

    // The client's own top-level window (the one that goes back to the login page) showing the main page, as after
    // a login.
    QQuickWindow *openShellOnTheMainPage()
    {
        shell = std::make_unique<QQmlApplicationEngine>();
        // The providers must be registered before load(), because the QML may ask for their images
        // while it is being loaded.
        ClientQml::addImageProviders(shell.get());
        shell->load(QUrl(QStringLiteral("qrc:/WinWindow.qml")));
        if (shell->rootObjects().isEmpty())
            return nullptr;
        auto *shellWindow = qobject_cast<QQuickWindow *>(shell->rootObjects().first());
        if (!shellWindow || !QTest::qWaitForWindowExposed(shellWindow))
            return nullptr;
        // The singleton is asked of the shell's own engine, so that the signal reaches this
        // shell's QML. An unregistered type gives no object, and the function returns null.
        const int eventsType = qmlTypeId("TivoraUIEvents", 1, 0, "MainWindowEvents");
        QObject *events = shell->singletonInstance<QObject *>(eventsType);
        if (!events || !QMetaObject::invokeMethod(events, "loginWinToMainWin"))
            return nullptr;
        // The switch to the main page takes a while after the signal, so its item is awaited
        // before the window is handed out.
        if (!waitUntil([&] { return findItem(shellWindow, "mainPage") != nullptr; }))
            return nullptr;
        return shellWindow;
    }

    void showSection(const char *moduleName)
    {
        // A QML function takes its parameters as QVariant, and the call finds it only with that
        // argument type. The result is not checked; the tests notice a missing section when they
        // wait for its items.
        QMetaObject::invokeMethod(root(), "loadMenu", Q_ARG(QVariant, QString::fromLatin1(moduleName)));
    }

    std::unique_ptr<MainWindow> window;
    std::unique_ptr<QQmlApplicationEngine> shell;
};

TEST_F(MainWindowSettingsTest, CheckUpdateOnTheGeneralPageAnswersOnce)
{
    offerVersion(Package::Sound);
    showSection("GeneralSettingPage");
    QQuickItem *check = findItem(root(), "btnCheckUpdate");
    ASSERT_TRUE(waitUntil([&] { return check->isVisible(); }));
    EXPECT_EQ(findItem(root(), "txtVersion")->property("text").toString(), QStringLiteral("V3.4.0"));
    click(check, window->quickWidget());
    auto newVersionDialogs = [] {
        return visibleWindows([](QQuickWindow *w) { return w->objectName() == QLatin1String("newVersionDialog"); });
    };
    ASSERT_TRUE(waitUntil([&] { return newVersionDialogs() >= 1; }));
    // A condition that is never true makes this a plain wait of 500 ms. Waiting for "at least one"
    // and counting again afterwards is what catches a dialog shown twice.
    waitUntil([] { return false; }, 500); // a second answer would show by now
    EXPECT_EQ(newVersionDialogs(), 1);
    saveShot(window->quickWidget()->grabFramebuffer(), QStringLiteral("settings-general.png"));
    // The list is a copy, so closing a window inside the loop does not disturb it.
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        if (w->objectName() == QLatin1String("newVersionDialog") && w->isVisible()) {
            saveShot(static_cast<QQuickWindow *>(w)->grabWindow(), QStringLiteral("settings-new-version.png"));
            w->close();
        }
    }

    // Nothing new: one "当前已是最新版本".
    web.setAnswer(kVersionPath, WebAnswer::raw(200, "[]"));
    click(check, window->quickWidget());
    auto upToDate = [] {
        return visibleWindows([](QQuickWindow *w) {
            return w->property("contentText").toString() == QStringLiteral("当前已是最新版本");
        });
    };
    ASSERT_TRUE(waitUntil([&] { return upToDate() >= 1; }));
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(upToDate(), 1);
}

TEST_F(MainWindowSettingsTest, SettingsWindowCheckWithoutAnUpgradeKeySaysTheUpdateCannotBeVerified)
{
    // The main window is already open by now, so the test also relies on the key being looked up
    // when the check is made, not once at the start.
    ASSERT_TRUE(trustTheTestsKey(false));
    offerVersion(Package::Sound);
    click(findItem(root(), "navSetting"), window->quickWidget());
    SystemSetDlg *dialog = SettingService::instance()->dialog();
    ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
    auto *check = dialog->findChild<QPushButton *>(QStringLiteral("checkUpdateButton"));
    ASSERT_NE(check, nullptr);
    QTest::mouseClick(check, Qt::LeftButton);

    QQuickWindow *said = nullptr;
    // The wait leaves the window it found in said, for the screenshot and the closing below.
    ASSERT_TRUE(waitUntil(
        [&] { return (said = shownWindowSaying(QStringLiteral("发现新版本，但无法验证更新包，不能安装"))); }));
    waitUntil([] { return false; }, 300); // the first frame is drawn
    saveShot(said->grabWindow(), QStringLiteral("settings-update-unverifiable.png"));
    EXPECT_EQ(visibleWindows([](QQuickWindow *w) { return w->objectName() == QLatin1String("newVersionDialog"); }), 0);
    // Without a key the package must not even be asked for, so the storage peer's log has to be
    // empty.
    EXPECT_TRUE(storage.requests().empty());
    said->close();
    dialog->close();
}

TEST_F(MainWindowSettingsTest, FeedbackIsSubmittedAndThanked)
{
    web.setAnswer("/v3/v1.2/Public/AddFeedBack", WebAnswer::envelope(0));
    showSection("FeedbackPage");
    QQuickItem *input = findItem(root(), "txtFeedback");
    ASSERT_TRUE(waitUntil([&] { return input->isVisible(); }));
    click(input, window->quickWidget());
    QTest::keyClicks(window->quickWidget(), QStringLiteral("very good"));
    // Checked before submitting, so that lost keyboard focus shows up here and not as a missing
    // request later.
    EXPECT_EQ(input->property("text").toString(), QStringLiteral("very good"));
    click(findItem(root(), "btnSubmitFeedback"), window->quickWidget());

    QQuickWindow *thanks = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (thanks = shownWindowSaying(QStringLiteral("提交成功，感谢您的支持！"))); }));
    // A successful submission empties the input.
    EXPECT_EQ(input->property("text").toString(), QString());
    saveShot(thanks->grabWindow(), QStringLiteral("settings-feedback-thanks.png"));
    bool posted = false;
    // The log also holds the client's other requests, so all are searched. The body is matched as
    // text, which expects JSON without a space after the colon.
    for (const auto &request : web.requests())
        posted = posted || (request.path == "/v3/v1.2/Public/AddFeedBack" &&
                            request.body.find("\"content\":\"very good\"") != std::string::npos);
    EXPECT_TRUE(posted);
}

TEST_F(MainWindowSettingsTest, LogoutButtonLogsOutThroughTheEngineBackToTheLoginPage)
{
    QQuickWindow *shellWindow = openShellOnTheMainPage();
    ASSERT_NE(shellWindow, nullptr);
    QQuickItem *mainPage = findItem(shellWindow, "mainPage");
    // Becomes null by itself when the page is deleted, so it can still be asked about after the
    // logout.
    const QPointer<QQuickItem> shownPage(mainPage);
    QMetaObject::invokeMethod(mainPage, "loadMenu", Q_ARG(QVariant, QStringLiteral("GeneralSettingPage")));
    QQuickItem *logout = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (logout = findItem(shellWindow, "btnLogout")) && logout->isVisible(); }));
    // Set up before the click, so a signal that comes quickly is not missed.
    QSignalSpy loggedOut(AccountSerivce::instance(), &AccountSerivce::logoutToUI);
    click(logout);
    EXPECT_TRUE(waitUntil([&] {
        for (const auto &request : web.requests()) {
            if (request.path == "/v3/user/logout")
                return true;
        }
        return false;
    }));
    ASSERT_TRUE(waitUntil([&] { return loggedOut.count() == 1; }));
    // The login page, with one of its login panels standing still, replaces the main page.
    EXPECT_TRUE(waitUntil([&] {
        // Pages that were let go may still be children of the window, so shownItem is used here;
        // findItem could return one of those.
        QQuickItem *stack = shownItem(shellWindow, "loginStackView");
        return stack && !stack->property("busy").toBool() &&
               (shownItem(shellWindow, "qrcodeLoginPanel") || shownItem(shellWindow, "shortcutLoginPanel"));
    }));
    // The old page may be deleted already or only detached and waiting for deletion; both count as
    // gone.
    EXPECT_TRUE(!shownPage || !shownPage->parentItem());
    EXPECT_FALSE(AccountSerivce::instance()->isLogined());
    // A logout the user asked for must not be recorded as being forced offline.
    EXPECT_FALSE(AccountSerivce::instance()->getForcedOffline());
    saveShot(shellWindow->grabWindow(), QStringLiteral("settings-logout-login-page.png"));
}

TEST_F(MainWindowSettingsTest, PrivacyPageOpensTheBlacklistWindow)
{
    showSection("PrivacySettingPage");
    QQuickItem *show = findItem(root(), "btnShowBlacklist");
    ASSERT_NE(show, nullptr);
    ASSERT_TRUE(waitUntil([&] { return show->isVisible(); }));
    click(show, window->quickWidget());
    QQuickWindow *blacklist = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWindow *w : QGuiApplication::topLevelWindows()) {
            // Waits for exposure, not just visibility, because the window is grabbed below and
            // must be on the screen for that.
            if (w->objectName() == QLatin1String("blacklistPanel") && w->isExposed())
                blacklist = qobject_cast<QQuickWindow *>(w);
        }
        return blacklist != nullptr;
    }));
    QQuickItem *title = findItem(blacklist, "blacklistTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->isVisible());
    waitUntil([] { return false; }, 300); // the first frame is drawn
    saveShot(blacklist->grabWindow(), QStringLiteral("settings-blacklist.png"));
    blacklist->close();
}

TEST_F(MainWindowSettingsTest, NavigationSettingsEntryShowsTheFilledSettingsWindow)
{
    Json::Value user(Json::objectValue);
    user["userName"] = "测试用户";
    user["userPhoto"] = "";
    Json::Value items(Json::arrayValue);
    // Custom settings travel as a list of key and value objects whose values are strings, numbers
    // and switches included.
    for (const auto &[key, value] : std::vector<std::pair<const char *, const char *>>{{"custom_field_tv_id", "880001"},
                                                                                       {"is_auto_down_file", "0"}}) {
        Json::Value item(Json::objectValue);
        item["key"] = key;
        item["value"] = value;
        items.append(item);
    }
    user["customItem"] = items;
    Json::Value data(Json::arrayValue);
    data.append(user);
    web.setAnswer("/v3/account/getUserInfo", WebAnswer::envelope(0, "", data));
    // The spy must exist before the login event. The settings arrive with the peer's answer, so
    // the signal comes during the wait and not inside the emit.
    QSignalSpy applied(SettingService::instance(), &SettingService::customItemsApplied);
    emit AccountEvents::instance()->login();
    ASSERT_TRUE(applied.wait(10000));

    QQuickItem *entry = findItem(root(), "navSetting");
    ASSERT_NE(entry, nullptr);
    click(entry, window->quickWidget());
    SystemSetDlg *dialog = SettingService::instance()->dialog();
    ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
    // Only the ending is compared, as the label may put a caption before the number; the nickname
    // below must match in full.
    EXPECT_TRUE(
        dialog->findChild<QLabel *>(QStringLiteral("tivoraNumberLabel"))->text().endsWith(QStringLiteral("880001")));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("userNicknameLabel"))->text(), QStringLiteral("测试用户"));
    saveShot(dialog->grab().toImage(), QStringLiteral("settings-window.png"));
    dialog->close();
}

} // namespace
