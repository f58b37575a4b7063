/*
 * Drives the installer's dialog through its widgets, found by object name, with simulated clicks,
 * and checks what it shows and what lands on disk. The fixture sets up a sandbox and then the
 * dialog on top of it; tests that install fill the package folder before the click and wait for
 * success or failure. A modal dialog blocks the click that opens it, so its answer is arranged
 * beforehand with a timer. Where a click should end the program, the test runs the event loop
 * itself and reads the exit code.
 */
#include "filedialog_answer.h"
#include "install_test_env.h"

#include "installdlg.h"
#include "installlabels.h"
#include "installresources.h"
#include "noticemessagebox.h"
#include "platform/instancelock/instancelock.h"
#include "program_paths.h"
#include "setupnames.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace tivora::test;

namespace {

// Global because Qt's message handler is a plain function pointer and cannot carry an object
// along. The list is not emptied between tests.
QStringList g_styleWarnings;
QtMessageHandler g_previousHandler = nullptr;

void collectStyleWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("stylesheet"), Qt::CaseInsensitive))
        g_styleWarnings << message;
    // Everything is passed on, so collecting the warnings hides nothing from the test output.
    g_previousHandler(type, context, message);
}

// Calls answer with the next modal dialog of type T once it is shown.
template<typename T> void answerNextModal(const std::function<void(T *)> &answer)
{
    // Call this before the click that opens the dialog: the click does not return while the dialog
    // is open, but the dialog's own event loop keeps this timer ticking.
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        // With no modal widget, or one of another type, the cast gives null and the timer tries
        // again 10 ms later.
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            // Stopped before the answer runs, since the answer may process events and another tick
            // would then answer twice.
            timer->stop();
            // The timer is still inside its own signal here, so it must not be deleted directly.
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start();
}

// Runs the application's event loop until something ends it, or for at most timeoutMs; returns the
// code it ended with, or -99 when the time ran out.
int runEventLoop(int timeoutMs = 15000)
{
    // Lives on the stack, so it is gone when the loop ends and cannot end a later test's loop.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-99); });
    guard.start(timeoutMs);
    // What should end the loop has to be queued beforehand, for example with a zero timer:
    // QCoreApplication::exit() has no effect while no loop is running.
    return QCoreApplication::exec();
}

class InstallDlgTest : public ::testing::Test
{
protected:
    InstallDlgTest()
    {
        // Installed before the dialog is built, so that warnings about its style sheets during
        // construction are caught too.
        g_previousHandler = qInstallMessageHandler(collectStyleWarnings);
        initInstallerResources();
        dialog = std::make_unique<InstallDlg>();
        // The same folder that makeInstallerFolder() fills. It may still be empty now, since tests
        // fill it after this constructor and before they click.
        dialog->setUp().setProgramFolder(sandbox.home + QStringLiteral("/media"));
        dialog->show();
    }
    // The body runs before the members are destroyed, so the dialog is already taken down under
    // the previous handler.
    ~InstallDlgTest() override { qInstallMessageHandler(g_previousHandler); }

    template<typename T> T *child(const char *name)
    {
        T *found = dialog->findChild<T *>(QString::fromLatin1(name));
        // Names the missing widget but does not stop the test; the caller then gets null.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    void clickInstall() { QTest::mouseClick(child<QPushButton>("installButton"), Qt::LeftButton); }

    bool waitForEnd()
    {
        // Failure ends the wait as well, so a test sees a wrong outcome at once instead of running
        // into the time limit.
        return waitUntil([this] {
            const int state = dialog->setUp().setupState();
            return state == SetupStateClass::InstallSuccess || state == SetupStateClass::InstallFail;
        });
    }

    // Declared before the dialog: it exists when the constructor asks for its home folder, and it
    // outlives the dialog, as members are destroyed in reverse order.
    SetupSandbox sandbox;
    std::unique_ptr<InstallDlg> dialog;
};

TEST_F(InstallDlgTest, StartsCompactAndTheCustomLabelFoldsThePanelOpenAndShut)
{
    auto *label = child<ExpandLabel>("customInstallLabel");
    auto *panel = child<QWidget>("customPanel");
    EXPECT_EQ(dialog->height(), 424);
    EXPECT_EQ(dialog->width(), 544);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(child<QLineEdit>("folderEdit")->text(), sandbox.home + QStringLiteral("/.local/opt/tivora"));
    EXPECT_EQ(child<QPushButton>("installButton")->text(), QStringLiteral("立即安装"));

    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_TRUE(panel->isVisible());
    // The open panel adds 90 pixels: 424 + 90 = 514. Folding it shut must give exactly 424 again.
    EXPECT_EQ(dialog->height(), 514);
    EXPECT_TRUE(label->text().contains(QStringLiteral(":/images/ico_arrow_up.svg")));
    // Every style sheet of the dialog is readable, the check boxes' included.
    child<QCheckBox>("autoStartBox")->click();
    // Lets events left pending by the click run, so that warnings they cause are in the list
    // before it is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(g_styleWarnings.isEmpty()) << g_styleWarnings.join(QLatin1Char('\n')).toStdString();

    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(dialog->height(), 424);
    // Compared letter for letter, markup included, so a change to the label's HTML has to be
    // repeated here.
    EXPECT_EQ(label->text(), QStringLiteral("<html></head><body><p>自定义安装 <img src= "
                                            ":/images/ico_arrow_down.svg/></p></body></html>"));
}

// The desktop shortcut follows the box: ticking it and clearing it again leaves no shortcut.
TEST_F(InstallDlgTest, TheDesktopBoxDecidesTheDesktopShortcutBothWays)
{
    // The box starts cleared: one click ticks it and a shortcut is expected, two clicks clear it
    // again and none is.
    for (const int clicks : {1, 2}) {
        // Every round gets its own sandbox and dialog, so the shortcut of the first round cannot
        // be mistaken for one of the second. The fixture's dialog stays idle.
        SetupSandbox box;
        InstallDlg attempt;
        attempt.setUp().setProgramFolder(box.home + QStringLiteral("/media"));
        makeInstallerFolder(box);
        attempt.show();
        QTest::mouseClick(attempt.findChild<ExpandLabel *>(QStringLiteral("customInstallLabel")), Qt::LeftButton);
        auto *desktopBox = attempt.findChild<QCheckBox *>(QStringLiteral("desktopShortcutBox"));
        for (int i = 0; i < clicks; ++i)
            desktopBox->click();
        // Ticked in both rounds as a counter-check: the autostart entry must be there whatever the
        // desktop box says.
        attempt.findChild<QCheckBox *>(QStringLiteral("autoStartBox"))->click();

        QTest::mouseClick(attempt.findChild<QPushButton *>(QStringLiteral("installButton")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return attempt.setUp().setupState() == SetupStateClass::InstallSuccess; }));

        EXPECT_EQ(QFileInfo::exists(desktopShortcut()), clicks == 1) << clicks << " clicks";
        EXPECT_TRUE(QFileInfo::exists(autostartEntry()));
    }
}

TEST_F(InstallDlgTest, TheFolderChooserSetsTheFolderAndCancellingKeepsIt)
{
    const QString before = dialog->setUp().setupPath();
    QTest::mouseClick(child<ExpandLabel>("customInstallLabel"), Qt::LeftButton);
    auto *browse = child<QPushButton>("browseButton");

    answerNextModal<QFileDialog>([](QFileDialog *chooser) { chooser->reject(); });
    QTest::mouseClick(browse, Qt::LeftButton);
    // The click returned only after the chooser had closed, so the result can be checked without
    // waiting.
    EXPECT_EQ(dialog->setUp().setupPath(), before);
    EXPECT_EQ(child<QLineEdit>("folderEdit")->text(), before);

    // absolutePath() drops the last part, so the chosen folder is "apps", not "apps/x".
    const QString chosen = QFileInfo(sandbox.path(QStringLiteral("apps/x"))).absolutePath();
    QString title;
    answerNextModal<QFileDialog>([&](QFileDialog *chooser) {
        title = chooser->windowTitle();
        acceptFileDialogWith(chooser, chosen);
    });
    QTest::mouseClick(browse, Qt::LeftButton);
    EXPECT_EQ(title, QStringLiteral("选择安装目录"));
    // The installer adds its own folder to the chosen one: picking ".../apps" gives
    // ".../apps/tivora", and the field shows the same.
    EXPECT_EQ(dialog->setUp().setupPath(), chosen + QStringLiteral("/tivora"));
    EXPECT_EQ(child<QLineEdit>("folderEdit")->text(), chosen + QStringLiteral("/tivora"));
}

TEST_F(InstallDlgTest, InstallsThenOffersToStartTheClient)
{
    makeInstallerFolder(sandbox);
    QTest::mouseClick(child<ExpandLabel>("customInstallLabel"), Qt::LeftButton);
    // What is typed into the field is not where the program goes.
    QTest::keyClicks(child<QLineEdit>("folderEdit"), QStringLiteral("/typed"));
    // Read after the typing, so the check below looks for the client where the installer itself
    // says it goes.
    const QString target = dialog->setUp().setupPath();

    clickInstall();
    ASSERT_TRUE(waitForEnd());

    EXPECT_EQ(dialog->setUp().setupState(), SetupStateClass::InstallSuccess);
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/tivoraClient")));
    auto *button = child<QPushButton>("installButton");
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("开始体验"));
    EXPECT_FALSE(child<QWidget>("customPanel")->isVisible());
    EXPECT_FALSE(child<QWidget>("customInstallLabel")->isVisible());
    EXPECT_FALSE(child<QProgressBar>("progressBar")->isVisible());
    // One step per file of the package: the client, the installer, the uninstaller and
    // lib/libtivora.so make 4.
    EXPECT_EQ(child<QProgressBar>("progressBar")->maximum(), 4);
    EXPECT_EQ(dialog->height(), 424);

    // "开始体验" starts the installed client and ends the program.
    QTimer::singleShot(0, button, [this] { clickInstall(); });
    // 0 means that the click ended the program; a loop that ran out of time would return -99.
    EXPECT_EQ(runEventLoop(), 0);
    // The client is a separate process, a script that creates "started", so the file may appear
    // only after the loop has ended.
    EXPECT_TRUE(waitUntil([this] { return QFileInfo::exists(sandbox.home + QStringLiteral("/started")); }));
}

TEST_F(InstallDlgTest, AFailedInstallationShowsItsTextOnly)
{
    // The package is there but without tivoraClient, which is what leads to code 1004 in the text
    // below.
    makeInstallerFolder(sandbox, false);

    clickInstall();
    ASSERT_TRUE(waitForEnd());

    auto *error = child<QLabel>("errorLabel");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("安装错误：(安装失败(1004))请联系管理员"));
    EXPECT_FALSE(child<QPushButton>("installButton")->isVisible());
    EXPECT_FALSE(child<QWidget>("customInstallLabel")->isVisible());
}

// Another installation holds the installer's lock: "立即安装" says so instead of doing nothing without a word.
TEST_F(InstallDlgTest, AnotherInstallationHoldingTheLockIsNamed)
{
    makeInstallerFolder(sandbox);
    // Holds the lock from within the same process, and has to stay in scope until the installation
    // has been refused.
    tivora::platform::InstanceLock other;
    ASSERT_EQ(other.acquire(tivora::setup::kInstallerProgram), tivora::platform::InstanceLock::Result::Acquired);

    clickInstall();
    ASSERT_TRUE(waitForEnd());

    auto *error = child<QLabel>("errorLabel");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("安装错误：(另一个安装程序正在运行，请关闭后重试)请联系管理员"));
    EXPECT_FALSE(child<QPushButton>("installButton")->isVisible());
    // The refusal has to come before anything is written, so not even the target folder may exist.
    EXPECT_FALSE(QFileInfo::exists(dialog->setUp().setupPath()));
    // The picture goes beside the test program, not into the sandbox.
    const QString folder = QString::fromStdString(besideProgram(TIVORA_ARTIFACTS_DIR));
    QDir().mkpath(folder);
    const QImage shot = dialog->grab().toImage();
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/installer-lock-held.png")));
    // The label's red text is on the picture, not only in the widget.
    const QRect label(error->mapTo(dialog.get(), QPoint(0, 0)), error->size());
    int red = 0;
    for (int y = label.top(); y <= label.bottom(); ++y)
        for (int x = label.left(); x <= label.right(); ++x) {
            // Counts strongly red pixels: (200, 30, 30) does, while white (255, 255, 255) does not
            // because of its green and blue. Blended letter edges may fall outside the limits, so
            // just over 20 pixels are asked for.
            const QColor pixel = shot.pixelColor(x, y);
            red += pixel.red() > 180 && pixel.green() < 120 && pixel.blue() < 120;
        }
    EXPECT_GT(red, 20) << "no red text where the error label is";
}

TEST_F(InstallDlgTest, ThePercentFollowsTheCopiedFilesAndNeverDividesByZero)
{
    ::SetUp &setUp = dialog->setUp();
    // Sets the state by hand, so no files are copied and nothing but the calls below moves the
    // progress.
    setUp.setSetupState(SetupStateClass::Installing);
    auto *percent = child<QLabel>("percentLabel");
    const struct
    {
        int max;
        int value;
        // The percentage is cut, not rounded: 2 of 3 is 66.67 and shows 66. A maximum of 0 has to
        // show 0%.
        const char *text;
    } cases[] = {{4, 1, "安装中...(25%)"}, {4, 3, "安装中...(75%)"}, {3, 2, "安装中...(66%)"}, {0, 1, "安装中...(0%)"}};
    for (const auto &step : cases) {
        // The maximum goes first, so that the text is worked out from the pair of this case and
        // not from the previous maximum.
        setUp.setProgressBarMaxValue(step.max);
        setUp.setProgressBarValue(step.value);
        EXPECT_EQ(percent->text(), QString::fromUtf8(step.text)) << step.max << "/" << step.value;
    }
    EXPECT_TRUE(percent->isVisible());
    EXPECT_TRUE(child<QProgressBar>("progressBar")->isVisible());
    EXPECT_FALSE(child<QPushButton>("installButton")->isVisible());
}

// Closing while installing asks first: "继续" goes on, "关闭程序" ends the program.
TEST_F(InstallDlgTest, ClosingWhileInstallingAsksFirst)
{
    // The state alone makes the dialog ask, so no installation has to run.
    dialog->setUp().setSetupState(SetupStateClass::Installing);
    auto *closeLabel = child<SvgLabel>("closeLabel");

    QStringList texts;
    answerNextModal<NoticeMessageBox>([&](NoticeMessageBox *box) {
        // The order of the names here and in the next loop is the order of the expected list:
        // title, content, cancel button, ok button.
        for (const char *name : {"titleLabel", "contentLabel"})
            texts << box->findChild<QLabel *>(QString::fromLatin1(name))->text();
        for (const char *name : {"cancelButton", "okButton"})
            texts << box->findChild<QPushButton *>(QString::fromLatin1(name))->text();
        // A press without a release, because the press may already close the box and leave nothing
        // to release on.
        QTest::mousePress(box->findChild<QPushButton *>(QStringLiteral("okButton")), Qt::LeftButton);
    });
    QTimer::singleShot(0, closeLabel, [closeLabel] { QTest::mouseClick(closeLabel, Qt::LeftButton); });
    // Here the timeout is the expected result: nothing ended the loop in 3 seconds, so "继续" kept
    // the program going.
    EXPECT_EQ(runEventLoop(3000), -99); // still running
    EXPECT_EQ(texts, (QStringList{QStringLiteral("确定放弃安装"), QStringLiteral("正在安装中..."),
                                  QStringLiteral("关闭程序"), QStringLiteral("继续")}));

    // The button named cancelButton carries "关闭程序": it cancels the installation, not the closing.
    answerNextModal<NoticeMessageBox>([](NoticeMessageBox *box) {
        QTest::mousePress(box->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
    });
    QTimer::singleShot(0, closeLabel, [closeLabel] { QTest::mouseClick(closeLabel, Qt::LeftButton); });
    EXPECT_EQ(runEventLoop(), 0);
}

TEST_F(InstallDlgTest, ClosingWhenNotInstallingEndsAtOnce)
{
    bool asked = false;
    answerNextModal<NoticeMessageBox>([&](NoticeMessageBox *box) {
        asked = true;
        // Should a box appear after all, it is dismissed so that it cannot hold up the loop, and
        // the flag makes the test fail.
        box->reject();
    });
    auto *closeLabel = child<SvgLabel>("closeLabel");
    QTimer::singleShot(0, closeLabel, [closeLabel] { QTest::mouseClick(closeLabel, Qt::LeftButton); });
    // The dialog is still in its starting state, so the click alone has to end the loop with 0.
    EXPECT_EQ(runEventLoop(), 0);
    EXPECT_FALSE(asked);
}

} // namespace
