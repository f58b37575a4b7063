// The bridge against the real screenshot program, started by the watchdog in a private home under Xvfb: a
// conversation request puts the screen on the clipboard and is answered, a killed program comes back, and nothing
// of it remains once the bridge stops.
#include "../clienttest_support.h"

#include "imageproviders/desktoptooltimings.h"
#include "screenshot/screenshotoper.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cerrno>
#include <signal.h>

using namespace tivora::test;

namespace {

// Stands in for the conversation service's paste: takes the clipboard's picture as the input box would.
class ClipboardPaste : public QObject
{
    Q_OBJECT
public:
    QStringList conversations;
    QImage picture;

public slots:
    void pasteToInputMessage(QString conversationKey)
    {
        conversations.append(conversationKey);
        picture = QGuiApplication::clipboard()->image();
    }
};

// Waits for the program's greeting, then for the retries to end (the tick after the greeting) and the connection
// to stand.
bool waitForSettledConnection(ScreenshotOper *oper, QSignalSpy &received)
{
    if (!waitUntil([&] { return received.count() > 0; }, 20000))
        return false;
    waitUntil([] { return false; }, 3 * DesktopToolTimings::instance().reconnectIntervalMs);
    return waitUntil([&] { return oper->tcpClient()->socket()->state() == QAbstractSocket::ConnectedState; }, 5000);
}

bool processExists(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

TEST(ScreenshotProgramTest, TheWatchdogKeepsTheProgramAndItsRepliesPasteTheScreen)
{
    HomeSandbox home;
    DesktopToolTimings &timings = DesktopToolTimings::instance();
    timings.watchdogPeriodMs = 100;
    timings.reconnectIntervalMs = 100;
    ScreenshotOper *oper = ScreenshotOper::instance();
    oper->monitor()->setProgramPath(QStringLiteral(TIVORA_BROWSER_PATH));
    ClipboardPaste paste;
    oper->setPasteTarget(&paste);
    QSignalSpy received(oper->tcpClient(), &TCPClients::sendServerMessage);
    oper->init();

    // Started, its port found, its greeting received.
    ASSERT_TRUE(waitForSettledConnection(oper, received));
    const pid_t first = oper->monitor()->programPid();
    ASSERT_GT(first, 0);

    QSignalSpy complete(oper, &ScreenshotOper::screenshotComplete);
    oper->sendChatScreenshotsCmd(QStringLiteral("u-1"), QStringLiteral("1_u-2_0"));
    ASSERT_TRUE(complete.count() > 0 || complete.wait(15000));
    EXPECT_EQ(paste.conversations, QStringList{QStringLiteral("1_u-2_0")});
    const QScreen *screen = QGuiApplication::primaryScreen();
    EXPECT_EQ(paste.picture.size(), screen->size() * screen->devicePixelRatio());

    // Killed: started again and reconnected.
    received.clear();
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    ASSERT_TRUE(
        waitUntil([&] { return oper->monitor()->programPid() != first && oper->monitor()->programPid() > 0; }, 20000));
    const pid_t second = oper->monitor()->programPid();
    ASSERT_TRUE(waitForSettledConnection(oper, received));

    // The new program answers a new request.
    oper->sendChatScreenshotsCmd(QStringLiteral("u-1"), QStringLiteral("1_u-3_0"));
    ASSERT_TRUE(complete.count() > 1 || complete.wait(15000));
    EXPECT_EQ(paste.conversations.last(), QStringLiteral("1_u-3_0"));

    // Stopped: no program of this test remains.
    oper->stop();
    EXPECT_EQ(oper->monitor()->programPid(), 0);
    EXPECT_FALSE(processExists(first));
    EXPECT_FALSE(processExists(second));
}

} // namespace

#include "screenshotprogram_test.moc"
